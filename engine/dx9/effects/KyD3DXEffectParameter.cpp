// The effect parameter parser and the parameter the file keeps.
//
// Index: [record and list] [helpers] [textures] [objects and predefined]
//        [attributes] [parameter]
#include "engine/dx9/effects/KyD3DXEffectParameter.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "engine/main/shaders/KyShaderConstantMap.h"
#include "engine/main/shaders/KyShaderFactory.h"

using namespace gpu;

// ---- [record and list]

void KyD3DXEffectParameterDesc::Reset() {
    // The description holds one reference to its default texture, taken in ParseTexture through
    // GetTexture. It has to go back before the assignment below overwrites the pointer, or the
    // texture would never be freed.
    if (defaultTexture != nullptr) defaultTexture->Release();
    *this = KyD3DXEffectParameterDesc();
}

// Refuses a null attribute, one without a name and one whose name is already in the list, so the
// first attribute of a name wins and Find has one answer per name.
bool KyD3DXEffectAttributeList::Add(KyShaderAttributeDesc* attribute) {
    // The reference is taken before the checks, so a new attribute that is refused is let go on
    // return when nobody else holds it.
    KyPointer<KyShaderAttributeDesc> held(attribute);
    if (attribute == nullptr || attribute->GetName() == nullptr || Find(attribute->GetName()) != nullptr) return false;
    m_kAttributes.push_back(held);
    return true;
}

// Names are compared with their case here, unlike annotation names, which go through Same: "Shine"
// and "shine" are two attributes. A null name finds nothing.
const KyShaderAttributeDesc* KyD3DXEffectAttributeList::Find(const char* name) const {
    for (const auto& attribute : m_kAttributes)
        if (name != nullptr && attribute->GetName() != nullptr && std::strcmp(attribute->GetName(), name) == 0)
            return attribute;
    return nullptr;
}

// ---- [helpers]

namespace {

// Compares without regard to case. Null equals nothing, not even another null, so callers can pass
// the result of a failed annotation or semantic lookup straight in without testing it first.
bool Same(const char* a, const char* b) { return a != nullptr && b != nullptr && strcasecmp(a, b) == 0; }

// The annotation's name, or null.
const char* AnnotationName(ID3DXEffect* effect, D3DXHANDLE annotation, D3DXPARAMETER_DESC* desc) {
    // The caller supplies the description because the returned name is one of its fields, and
    // because ReadUiAnnotations also needs the rows, columns and elements of the annotation.
    if (annotation == nullptr || FAILED(effect->GetParameterDesc(annotation, desc))) return nullptr;
    return desc->Name;
}

// Null when the annotation cannot be read as a string. The parsing loops ask for the text of every
// named annotation, numbers included, and so test it before they use it.
const char* AnnotationString(ID3DXEffect* effect, D3DXHANDLE annotation) {
    const char* text = nullptr;
    return SUCCEEDED(effect->GetString(annotation, &text)) ? text : nullptr;
}

// False when the annotation cannot be read as an integer; the callers then keep the index or size
// they had.
bool AnnotationInt(ID3DXEffect* effect, D3DXHANDLE annotation, int32_t& value) {
    return SUCCEEDED(effect->GetInt(annotation, &value));
}

// One row ties the text of an "Object" annotation to its kind. The counted flag says whether
// parameters that give no index are numbered in turn or all take index 0.
struct ObjectName {
    const char* text;
    KyD3DXEffectParser::ObjectKind kind;
    bool counted;
};
const ObjectName kObjectNames[] = {
    {"GeneralLight", KyD3DXEffectParser::kGeneralLight, true},
    {"PointLight", KyD3DXEffectParser::kPointLight, true},
    {"DirectionalLight", KyD3DXEffectParser::kDirectionalLight, true},
    {"SpotLight", KyD3DXEffectParser::kSpotLight, true},
    {"ShadowPointLight", KyD3DXEffectParser::kShadowPointLight, true},
    {"ShadowDirectionalLight", KyD3DXEffectParser::kShadowDirectionalLight, true},
    {"ShadowSpotLight", KyD3DXEffectParser::kShadowSpotLight, true},
    {"EnvironmentMap", KyD3DXEffectParser::kEnvironmentMap, false},
    {"ProjectedShadowMap", KyD3DXEffectParser::kProjectedShadowMap, true},
    {"ProjectedLightMap", KyD3DXEffectParser::kProjectedLightMap, true},
    {"FogMap", KyD3DXEffectParser::kFogMap, false},
};

// Four spellings of the same annotation: whichever one is present gives the index of the light or
// other object that the parameter refers to.
bool IsIndexAnnotation(const char* name) {
    return Same(name, "ObjectIndex") || Same(name, "RefID") || Same(name, "LightRef") || Same(name, "ParentRef");
}

// Tests by opening the file, so a relative name is looked up from the process's current directory
// and not from the effect's folder.
bool FileReadable(const char* name) {
    FILE* file = std::fopen(name, "rb");
    if (file == nullptr) return false;
    std::fclose(file);
    return true;
}

// A decimal number in the text, or -1.
int32_t IndexAfter(const char* text, size_t skip) {
    // With a skip of 5, "decal2" gives 2, while "decal" is too short and "decalx" has no digit
    // there, so both give -1. The length test comes first so that the digit pointer stays inside
    // the text.
    if (std::strlen(text) <= skip) return -1;
    const char* digits = text + skip;
    if (!std::isdigit(static_cast<unsigned char>(*digits))) return -1;
    return static_cast<int32_t>(std::strtol(digits, nullptr, 10));
}

}  // namespace

// Returns the text of the first annotation with that name, whatever its case. If that annotation
// is not a string the result is null and the search does not go on to a later one.
const char* KyD3DXEffectParser::FindAnnotationString(ID3DXEffect* effect, D3DXHANDLE parameter,
                                                     uint32_t annotationCount, const char* name) {
    for (uint32_t i = 0; i < annotationCount; ++i) {
        D3DXHANDLE annotation = effect->GetAnnotation(parameter, i);
        D3DXPARAMETER_DESC desc;
        if (Same(AnnotationName(effect, annotation, &desc), name)) return AnnotationString(effect, annotation);
    }
    return nullptr;
}

// Turns an object's text into its kind and settles its index. An index given by annotation is left
// alone and does not move the counter. Without one, two "PointLight" parameters get 0 and 1 in
// parse order, while an "EnvironmentMap" gets 0 each time. An unknown text leaves both the index
// and the counters as they were.
KyD3DXEffectParser::ObjectKind KyD3DXEffectParser::ParseObjectKind(const char* text, int32_t& index,
                                                                   bool indexGiven) {
    for (const ObjectName& object : kObjectNames) {
        if (!Same(text, object.text)) continue;
        if (!indexGiven && object.counted) index = static_cast<int32_t>(m_auiObjectCounters[object.kind]++);
        else if (!indexGiven) index = 0;
        return object.kind;
    }
    return kNoObject;
}

// The counters run on from one parameter to the next, which is what numbers the shader maps and
// objects of an effect. They have to be cleared between effects, or the second would go on from
// the first one's numbers.
void KyD3DXEffectParser::ResetCounters() {
    m_uiNextShaderMap = 0;
    for (uint32_t& counter : m_auiObjectCounters) counter = 0;
}

// Keeps NaN and infinity out of the defaults and ranges by turning them into 0. The warning takes
// the name from the current description, so the name must be set before any value is read;
// ParseParameter does that first.
float KyD3DXEffectParser::Finite(float value) {
    if (std::isfinite(value)) return value;
    KyShaderFactory::ReportError(1, 1, "KyD3DXEffectParser Warning: Attribute \"%s\" - a value that is not a "
                                       "finite number reads 0.\n",
                                 m_kDesc.name.GetText());
    return 0.0f;
}

// ---- [textures]

bool KyD3DXEffectParser::ParseTexture(ID3DXEffect* effect, D3DXHANDLE handle, const D3DXPARAMETER_DESC& desc) {
    // Fills the shared description in three stages: the annotations in the order the effect holds
    // them, then the object or semantic, which can replace the map name found so far, and last a
    // shader map for a texture that nothing else describes.
    KyD3DXEffectParameterDesc& d = m_kDesc;
    d.kind = KyD3DXEffectParameterDesc::kTexture;
    d.name = KyFixedString(desc.Name);
    bool haveType = false, texcoord = false, mapChannel = false, indexGiven = false;
    const char* objectText = nullptr;
    for (uint32_t i = 0; i < desc.Annotations; ++i) {
        D3DXHANDLE annotation = effect->GetAnnotation(handle, i);
        D3DXPARAMETER_DESC a;
        const char* name = AnnotationName(effect, annotation, &a);
        if (name == nullptr) continue;
        const char* text = AnnotationString(effect, annotation);
        int32_t number = 0;
        if (Same(name, "desc") || Same(name, "description") || Same(name, "uihelp")) {
            if (text) d.description = KyFixedString(text);
        } else if (Same(name, "hidden")) {
            BOOL hidden = FALSE;
            if (SUCCEEDED(effect->GetBool(annotation, &hidden))) d.hidden = hidden != FALSE;
        } else if (Same(name, "uiwidget")) {
            if (Same(text, "none")) d.hidden = true;
        } else if (Same(name, "name")) {
            if (text) d.fileName = KyFixedString(text);
        } else if (Same(name, "function")) {
            if (text) d.functionName = KyFixedString(text);
        } else if (Same(name, "target")) {
            if (text) d.target = KyFixedString(text);
        } else if (Same(name, "width") || Same(name, "height") || Same(name, "depth")) {
            if (AnnotationInt(effect, annotation, number))
                (Same(name, "width") ? d.width : Same(name, "height") ? d.height : d.depth) = number;
        } else if (Same(name, "type")) {
            // A type that is present but neither volume nor cube leaves dimension 0, while a
            // texture without the annotation gets 1 after the loop. The flag is what keeps the two
            // cases apart.
            haveType = true;
            d.dimension = Same(text, "volume") ? 2 : Same(text, "cube") ? 3 : 0;
        } else if (Same(name, "NTM")) {
            if (text) d.mapName = KyFixedString(text);
        } else if (Same(name, "NTMIndex")) {
            if (AnnotationInt(effect, annotation, number)) d.mapIndex = number;
        } else if (Same(name, "UIName")) {
            // An empty UIName is skipped, so it cannot replace a map name that an earlier NTM
            // annotation gave.
            if (text == nullptr || text[0] == '\0') continue;
            static const char* const kNamed[] = {"base", "detail", "dark", "bump", "gloss", "glow", "parallax", "normal"};
            bool named = false;
            for (const char* map : kNamed) {
                if (Same(text, map)) {
                    d.mapName = KyFixedString(map);
                    named = true;
                }
            }
            if (named) continue;
            if (std::strstr(text, "decal") != nullptr) {
                d.mapName = KyFixedString("decal");
                d.mapIndex = IndexAfter(text, 5);
            } else if (std::strstr(text, "shader") != nullptr) {
                d.mapName = KyFixedString("shader");
                d.mapIndex = IndexAfter(text, 6);
            } else {
                // Any other label means a shader map without a number. The index stays as it was,
                // and if it is still negative at the end the next free number is given.
                d.mapName = KyFixedString("shader");
            }
        } else if (Same(name, "Object")) {
            objectText = text;
        } else if (IsIndexAnnotation(name)) {
            if (AnnotationInt(effect, annotation, number)) {
                // The flag is needed beside the number because the object may be named by a later
                // annotation; the kind is therefore worked out only after the loop, when it is
                // known whether an index was given.
                d.objectIndex = number;
                indexGiven = true;
            }
        } else if (Same(name, "format") || Same(name, "UIObject")) {
            KyShaderFactory::ReportError(
                1, 1, "KyD3DXEffectParser Warning: Attribute \"%s\" - unsupported texture annotation \"%s\" used.\n",
                desc.Name, name);
        } else if (Same(name, "Texcoord")) {
            texcoord = true;
        } else if (Same(name, "MapChannel")) {
            mapChannel = true;
        }
    }
    if (!haveType) d.dimension = 1;
    if (mapChannel && !texcoord)
        KyShaderFactory::ReportError(1, 1,
                                     "KyD3DXEffectParser Warning: Attribute \"%s\" - texture annotation \"MapChannel\" "
                                     "used, but \"Texcoord\" annotation is missing!\n",
                                     desc.Name);
    // A texture tied to an object is chosen by kind and index, so a map name collected from the
    // annotations is dropped. If the object's text is unknown, the texture carries on below as an
    // ordinary one without a map name.
    if (objectText != nullptr) {
        int32_t index = d.objectIndex;
        d.objectKind = ParseObjectKind(objectText, index, indexGiven);
        d.objectIndex = index;
        d.mapName = KyFixedString();
    }
    // A file that cannot be opened is forgotten here, before the test below, so that the texture
    // can still become a shader map instead of keeping a name that leads nowhere.
    if (d.fileName.Exists() && !FileReadable(d.fileName.GetText())) d.fileName = KyFixedString();

    // The map text: a predefined mapping's name, else the semantic.
    const char* map = desc.Semantic;
    const char* varType = FindAnnotationString(effect, handle, desc.Annotations, "VarType");
    const char* defined = FindAnnotationString(effect, handle, desc.Annotations, "DefinedMapping");
    if (Same(varType, "PREDEFINED") && defined != nullptr && defined[0] != '\0') map = defined;
    // A known semantic overrides NTM and UIName: "DiffuseMap" on a texture with UIName "glow"
    // gives the base map. An unknown semantic only warns and leaves the earlier map name in place.
    if (Same(map, "DiffuseMap")) d.mapName = KyFixedString("base");
    else if (Same(map, "BumpMap")) d.mapName = KyFixedString("bump");
    else if (Same(map, "NormalMap")) d.mapName = KyFixedString("normal");
    else if (Same(map, "LightMap")) d.mapName = KyFixedString("dark");
    else if (map != nullptr)
        KyShaderFactory::ReportError(1, 1, "KyD3DXEffectParser Warning: Unsupported texture semantic \"%s\" used.\n",
                                     map);
    // Only a texture without file, function and object gets here. Two such textures with no
    // annotations become shader maps 0 and 1, whereas one with UIName "shader3" keeps 3 and takes
    // nothing from the counter.
    if (!d.fileName.Exists() && !d.functionName.Exists() && d.objectKind == kNoObject) {
        if (!d.mapName.Exists()) d.mapName = KyFixedString("shader");
        if (std::strcmp(d.mapName.GetText(), "shader") == 0 && d.mapIndex < 0)
            d.mapIndex = static_cast<int32_t>(m_uiNextShaderMap++);
    }
    // GetTexture adds a reference for its caller. The description keeps it until Reset, so whoever
    // needs the texture for longer must take a reference of their own, as InitFromDesc does.
    IDirect3DBaseTexture9* texture = nullptr;
    if (SUCCEEDED(effect->GetTexture(handle, &texture))) d.defaultTexture = texture;
    return true;
}

// ---- [objects and predefined]

bool KyD3DXEffectParser::ParseObject(ID3DXEffect* effect, D3DXHANDLE handle, const D3DXPARAMETER_DESC& desc,
                                     const char* mapping) {
    // Tries the parameter as a property of a scene object, such as a light's colour. Until every
    // check has passed the shared description is left untouched, because on false the caller goes
    // on to try a predefined mapping and then a plain attribute.
    const char* objectText = FindAnnotationString(effect, handle, desc.Annotations, "Object");
    if (objectText == nullptr) return false;
    const char* property = mapping;
    // An ObjectProperty annotation names the property directly and takes precedence over the
    // semantic or DefinedMapping passed in; if it is not a string the passed mapping stands.
    if (D3DXHANDLE exact = effect->GetAnnotationByName(handle, "ObjectProperty")) {
        if (const char* text = AnnotationString(effect, exact)) property = text;
    }
    if (property == nullptr) return false;
    int32_t index = 0;
    bool indexGiven = false;
    // Stops at the first index annotation that reads as an integer. One that does not is passed
    // over, and if none does the index comes from the counter.
    for (uint32_t i = 0; i < desc.Annotations && !indexGiven; ++i) {
        D3DXHANDLE annotation = effect->GetAnnotation(handle, i);
        D3DXPARAMETER_DESC a;
        if (IsIndexAnnotation(AnnotationName(effect, annotation, &a))) indexGiven = AnnotationInt(effect, annotation, index);
    }
    // Look the kind up before counting: an unknown kind takes no index.
    bool knownKind = false;
    for (const ObjectName& object : kObjectNames) knownKind = knownKind || Same(objectText, object.text);
    if (!knownKind) return false;
    uint32_t code = 0;
    if (!KyShaderConstantMap::LookUpObjectMapping(property, code)) return false;
    const std::string mappingName = property;
    const ObjectKind kind = ParseObjectKind(objectText, index, indexGiven);
    // A known property can still be one that this kind of object does not have. That is reported
    // as an error, and the parameter is then tried as something else.
    if (!KyShaderConstantMap::IsObjectMappingValid(code, kind)) {
        KyShaderFactory::ReportError(1, 0,
                                     "KyD3DXEffectParser Error: Semantic specified for incompatible object type on "
                                     "\"%s\" parameter\n",
                                     desc.Name);
        return false;
    }
    // Switches to a variant of the property when the annotation has the given value and the
    // property is the one named in "from". The comparison uses the name first asked for, not the
    // adjusted one, so adjustments do not build on each other. If the variant cannot be looked up
    // the first code stays. With Space "Model", "WorldPosition" is looked up as "ModelPosition".
    auto adjust = [&](const char* annotation, const char* value, const char* from, const char* to) {
        const char* text = FindAnnotationString(effect, handle, desc.Annotations, annotation);
        if (!Same(text, value) || !Same(mappingName.c_str(), from)) return false;
        uint32_t adjusted = 0;
        if (KyShaderConstantMap::LookUpObjectMapping(to, adjusted)) code = adjusted;
        return true;
    };
    static const char* const kUndimmed[][2] = {
        {"Ambient", "UndimmedAmbient"}, {"Diffuse", "UndimmedDiffuse"}, {"Specular", "UndimmedSpecular"}};
    static const char* const kModel[][2] = {{"WorldPosition", "ModelPosition"},
                                            {"WorldDirection", "ModelDirection"},
                                            {"WorldTransform", "ModelTransform"},
                                            {"WorldProjectionMatrix", "ModelProjectionMatrix"},
                                            {"WorldProjectionTranslation", "ModelProjectionTranslation"},
                                            {"WorldClippingPlane", "ModelClippingPlane"},
                                            {"WorldProjectionTransform", "ModelProjectionTransform"}};
    for (const auto& pair : kUndimmed) adjust("Usage", "Undimmed", pair[0], pair[1]);
    for (const auto& pair : kModel) adjust("Space", "Model", pair[0], pair[1]);
    adjust("Attenuation", "Spot", "Attenuation", "SpotAttenuation");
    KyD3DXEffectParameterDesc& d = m_kDesc;
    d.kind = KyD3DXEffectParameterDesc::kObject;
    d.name = KyFixedString(desc.Name);
    d.mappingCode = code;
    d.objectKind = kind;
    d.objectIndex = index;
    // D3DX reports 0 elements for a parameter that is not an array, and such a parameter still
    // stands for one object.
    d.elementCount = desc.Elements == 0 ? 1 : desc.Elements;
    return true;
}

// Looks the mapping up as written, and only if that fails takes apart the common ways of writing
// an inverse or transpose and builds one spelling from them. "WorldViewIT" becomes "worldview"
// with both flags, looked up as "InvworldviewTranspose"; "ViewInverse" becomes "Invview".
bool KyD3DXEffectParser::ParsePredefined(const char* mapping, uint32_t elements) {
    uint32_t code = 0, index = 0;
    bool found = KyShaderConstantMap::LookUpPredefinedMapping(mapping, code, index) && code != 0;
    if (!found) {
        std::string name = mapping;
        // The suffix tests below are in lower case. The cast to unsigned char is needed because
        // tolower is undefined for negative values, which plain char can hold.
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        auto endsWith = [&](const char* suffix) {
            const size_t length = std::strlen(suffix);
            return name.size() >= length && name.compare(name.size() - length, length, suffix) == 0;
        };
        bool inverse = false, transpose = false;
        // The transpose marker is at the very end, so it is removed before the inverse is looked
        // for: "viewinversetranspose" must first become "viewinverse". The size tests leave at
        // least one letter of the name.
        if (name.size() >= 3 && endsWith("it")) {
            inverse = transpose = true;
            name.resize(name.size() - 2);
        } else if (name.size() >= 10 && endsWith("transpose")) {
            transpose = true;
            name.resize(name.size() - 9);
        } else if (name.size() >= 6 && endsWith("trans")) {
            transpose = true;
            name.resize(name.size() - 5);
        }
        // At most one inverse marker is removed, with the prefix tried first and the single letter
        // "i" last because it is the least specific.
        if (name.size() >= 4 && name.compare(0, 3, "inv") == 0) {
            inverse = true;
            name.erase(0, 3);
        } else if (name.size() >= 8 && endsWith("inverse")) {
            inverse = true;
            name.resize(name.size() - 7);
        } else if (name.size() >= 2 && endsWith("i")) {
            inverse = true;
            name.resize(name.size() - 1);
        }
        const std::string built = std::string(inverse ? "Inv" : "") + name + (transpose ? "Transpose" : "");
        index = 0;
        found = KyShaderConstantMap::LookUpPredefinedMapping(built.c_str(), code, index) && code != 0;
    }
    // Nothing has been written to the description yet, so the caller can still treat the parameter
    // as an attribute.
    if (!found) return false;
    KyD3DXEffectParameterDesc& d = m_kDesc;
    d.kind = KyD3DXEffectParameterDesc::kPredefined;
    d.semantic = KyFixedString(mapping);
    d.mappingCode = code;
    // For codes 33 to 36 the register count follows the parameter's array size; every other
    // mapping counts as one.
    d.registerCount = code >= 33 && code <= 36 ? elements : 1;
    return true;
}

// ---- [attributes]

void KyD3DXEffectParser::ReadUiAnnotations(ID3DXEffect* effect, D3DXHANDLE handle, const D3DXPARAMETER_DESC& desc) {
    // The kind, rows, columns and elements must be set before this runs, because they decide how a
    // minimum or maximum is read. For an array the range vectors must also have their size
    // already.
    KyD3DXEffectParameterDesc& d = m_kDesc;
    const bool vector = d.kind == KyD3DXEffectParameterDesc::kVector;
    const bool array = d.kind == KyD3DXEffectParameterDesc::kFloatArray;
    // Only vectors, and arrays with four columns or a single row, can be marked as colours. On any
    // other kind the colour annotations are ignored.
    const bool colourable = vector || (array && (d.columns == 4 || d.rows == 1));
    for (uint32_t i = 0; i < desc.Annotations; ++i) {
        D3DXHANDLE annotation = effect->GetAnnotation(handle, i);
        D3DXPARAMETER_DESC a;
        const char* name = AnnotationName(effect, annotation, &a);
        if (name == nullptr) continue;
        const char* text = AnnotationString(effect, annotation);
        if (Same(name, "desc") || Same(name, "description") || Same(name, "uihelp")) {
            if (text) d.description = KyFixedString(text);
        } else if (Same(name, "hidden")) {
            BOOL hidden = FALSE;
            if (SUCCEEDED(effect->GetBool(annotation, &hidden))) d.hidden = hidden != FALSE;
        } else if (Same(name, "uiwidget")) {
            if (Same(text, "none")) d.hidden = true;
            if (colourable && (Same(text, "color") || Same(text, "colorswatch"))) d.colour = true;
        } else if (Same(name, "color") && colourable) {
            BOOL colour = FALSE;
            if (SUCCEEDED(effect->GetBool(annotation, &colour))) d.colour = colour != FALSE;
        } else if (Same(name, "uitype") && colourable) {
            if (Same(text, "color") || Same(text, "colorswatch")) d.colour = true;
        } else if (Same(name, "min") || Same(name, "uimin") || Same(name, "max") || Same(name, "uimax")) {
            const bool low = Same(name, "min") || Same(name, "uimin");
            float values[4] = {};
            // A bound is read with the type of the parameter itself. Matrices and booleans have no
            // range, so they fall to the default and their bounds are skipped.
            switch (d.kind) {
                case KyD3DXEffectParameterDesc::kFloat: {
                    float value = 0;
                    if (SUCCEEDED(effect->GetFloat(annotation, &value))) (low ? d.minimum : d.maximum) = Finite(value);
                    break;
                }
                case KyD3DXEffectParameterDesc::kUnsignedInt: {
                    int32_t value = 0;
                    if (SUCCEEDED(effect->GetInt(annotation, &value)))
                        (low ? d.unsignedMin : d.unsignedMax) = static_cast<uint32_t>(value);
                    break;
                }
                case KyD3DXEffectParameterDesc::kVector:
                    if (SUCCEEDED(effect->GetVector(annotation, values)))
                        for (int c = 0; c < 4; ++c) (low ? d.vectorMin : d.vectorMax)[c] = Finite(values[c]);
                    break;
                case KyD3DXEffectParameterDesc::kFloatArray: {
                    std::vector<float>& out = low ? d.valuesMin : d.valuesMax;
                    const uint32_t count = d.rows * d.columns * d.elements;
                    // A bound is used only if it has exactly the array's shape. Otherwise, or when
                    // the read fails, it becomes all zeros, which also clears anything a failed
                    // read left behind.
                    if (a.Rows != d.rows || a.Columns != d.columns || a.Elements != d.elements ||
                        FAILED(effect->GetFloatArray(annotation, out.data(), count)))
                        std::fill(out.begin(), out.end(), 0.0f);
                    for (float& value : out) value = Finite(value);
                    break;
                }
                default: break;
            }
        }
    }
}

// Sorts one top-level parameter into texture, object, predefined mapping, global or attribute, in
// that order of trial. Null means that the index has no parameter or the parameter is of no use
// here. The result points at the parser's own description, which the next call resets, so it must
// be used up before then.
const KyD3DXEffectParameterDesc* KyD3DXEffectParser::ParseParameter(ID3DXEffect* effect, uint32_t index) {
    m_kDesc.Reset();
    if (effect == nullptr) return nullptr;
    D3DXHANDLE handle = effect->GetParameter(nullptr, index);
    D3DXPARAMETER_DESC desc;
    if (handle == nullptr || FAILED(effect->GetParameterDesc(handle, &desc))) return nullptr;
    KyD3DXEffectParameterDesc& d = m_kDesc;
    d.name = KyFixedString(desc.Name);
    // Textures leave here because they have their own annotations and no numeric value; of the
    // other types only bool, int and float go on, which drops samplers, shaders and strings.
    if (desc.Type == D3DXPT_TEXTURE) return ParseTexture(effect, handle, desc) ? &d : nullptr;
    if (desc.Type != D3DXPT_BOOL && desc.Type != D3DXPT_INT && desc.Type != D3DXPT_FLOAT) return nullptr;
    if (Same(desc.Semantic, "StandardsGlobal")) return nullptr;

    const char* mapping = desc.Semantic;
    bool attribute = false, global = false, read = false;
    if (D3DXHANDLE varType = effect->GetAnnotationByName(handle, "VarType")) {
        if (const char* text = AnnotationString(effect, varType)) {
            // Once a VarType text has been read it decides alone, and the semantic is no longer
            // checked for ATTRIBUTE or GLOBAL. Those two semantics must match in case, while
            // VarType need not.
            read = true;
            attribute = Same(text, "ATTRIBUTE");
            global = Same(text, "GLOBAL");
            const char* defined = FindAnnotationString(effect, handle, desc.Annotations, "DefinedMapping");
            if (Same(text, "PREDEFINED") && defined != nullptr && defined[0] != '\0') mapping = defined;
        }
    }
    if (!read && mapping != nullptr) {
        attribute = std::strcmp(mapping, "ATTRIBUTE") == 0;
        global = std::strcmp(mapping, "GLOBAL") == 0;
    }
    // Neither failure ends the parse: a parameter whose semantic is missing or matches no mapping
    // falls through and becomes an attribute, just as if it had been marked as one.
    if (!attribute && !global) {
        if (ParseObject(effect, handle, desc, mapping)) return &d;
        d.kind = KyD3DXEffectParameterDesc::kFloat;
        if (mapping != nullptr && ParsePredefined(mapping, desc.Elements)) {
            d.name = KyFixedString(desc.Name);
            if (D3DXHANDLE extra = effect->GetAnnotationByName(handle, "NTMIndex")) {
                int32_t value = 0;
                if (AnnotationInt(effect, extra, value)) d.extraIndex = static_cast<uint32_t>(value);
            }
            return &d;
        }
    }
    d.global = global;
    d.rows = desc.Rows;
    d.columns = desc.Columns;
    d.elements = desc.Elements;
    // A vector of one column holds a single number, so float1 is handled as float throughout.
    const bool scalarLike =
        desc.Class == D3DXPC_SCALAR || (desc.Class == D3DXPC_VECTOR && desc.Columns == 1);
    // Only float arrays of two or more scalars or vectors are kept as arrays. An array of one
    // element goes on to the single-value cases below.
    if (desc.Type == D3DXPT_FLOAT && desc.Elements > 1 && (scalarLike || desc.Class == D3DXPC_VECTOR)) {
        if (desc.Elements > KyD3DXEffectParameterDesc::kMaxArrayElements) return nullptr;
        d.kind = KyD3DXEffectParameterDesc::kFloatArray;
        // The three buffers get the largest allowed size and not the array's own, so entries
        // beyond the array are 0. They must exist before the annotations are read, since the
        // bounds are written straight into them.
        d.values.assign(KyD3DXEffectParameterDesc::kMaxArrayValues, 0.0f);
        d.valuesMin.assign(KyD3DXEffectParameterDesc::kMaxArrayValues, 0.0f);
        d.valuesMax.assign(KyD3DXEffectParameterDesc::kMaxArrayValues, 0.0f);
        ReadUiAnnotations(effect, handle, desc);
        bool ok;
        if (scalarLike) {
            ok = SUCCEEDED(effect->GetFloatArray(handle, d.values.data(), desc.Elements));
        } else {
            // GetVectorArray writes four floats per element whatever the vector's width, so the
            // values are read into a scratch buffer and packed. For float3[2], the last component
            // goes from scratch[6] to values[5]. InitFromDesc counts on this packing when it works
            // out the element size.
            std::vector<float> scratch(4 * desc.Elements);
            ok = SUCCEEDED(effect->GetVectorArray(handle, scratch.data(), desc.Elements));
            const uint32_t width = desc.Rows == 1 ? desc.Columns : 4;
            for (uint32_t e = 0; ok && e < desc.Elements; ++e)
                for (uint32_t c = 0; c < width; ++c) d.values[e * width + c] = scratch[4 * e + c];
        }
        if (!ok) std::fill(d.values.begin(), d.values.end(), 0.0f);
        for (float& value : d.values) value = Finite(value);
        return &d;
    }
    if (desc.Class == D3DXPC_MATRIX_ROWS || desc.Class == D3DXPC_MATRIX_COLUMNS) {
        if (desc.Type != D3DXPT_FLOAT) return nullptr;
        d.kind = KyD3DXEffectParameterDesc::kMatrix;
        ReadUiAnnotations(effect, handle, desc);
        D3DMATRIX matrix;
        // The two matrix classes are read through different calls, and the result is stored row by
        // row, four floats to a row, whatever the declared size.
        const HRESULT result = desc.Class == D3DXPC_MATRIX_COLUMNS ? effect->GetMatrix(handle, &matrix)
                                                                    : effect->GetMatrixTranspose(handle, &matrix);
        // If the read fails the matrix is never looked at, since it has not been filled; the
        // identity is stored instead.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                d.matrix[4 * r + c] = SUCCEEDED(result) ? Finite(matrix.m[r][c]) : (r == c ? 1.0f : 0.0f);
        return &d;
    }
    if (desc.Class == D3DXPC_VECTOR && !scalarLike) {
        if (desc.Type != D3DXPT_FLOAT || desc.Columns > 4) return nullptr;
        d.kind = KyD3DXEffectParameterDesc::kVector;
        ReadUiAnnotations(effect, handle, desc);
        // A vector shorter than four leaves its other components at what GetVector wrote, or at 0.
        // If the read fails the description keeps the vector it had after Reset.
        float values[4] = {};
        if (SUCCEEDED(effect->GetVector(handle, values)))
            for (int c = 0; c < 4; ++c) d.vector[c] = Finite(values[c]);
        return &d;
    }
    if (scalarLike) {
        if (desc.Type == D3DXPT_FLOAT) {
            d.kind = KyD3DXEffectParameterDesc::kFloat;
            ReadUiAnnotations(effect, handle, desc);
            float value = 0;
            if (SUCCEEDED(effect->GetFloat(handle, &value))) d.value = Finite(value);
        } else if (desc.Type == D3DXPT_BOOL) {
            d.kind = KyD3DXEffectParameterDesc::kBool;
            ReadUiAnnotations(effect, handle, desc);
            BOOL value = FALSE;
            if (SUCCEEDED(effect->GetBool(handle, &value))) d.boolean = value != FALSE;
        } else {
            d.kind = KyD3DXEffectParameterDesc::kUnsignedInt;
            ReadUiAnnotations(effect, handle, desc);
            int32_t value = 0;
            if (SUCCEEDED(effect->GetInt(handle, &value))) d.unsignedValue = static_cast<uint32_t>(value);
        }
        return &d;
    }
    return nullptr;
}

// ---- [parameter]

namespace {

// A global's default goes into the parameter's own copy, which the
// factory's record points at (the record keeps the first user's).
void RegisterGlobal(const KyFixedString& name, uint32_t type, const void* bytes, uint32_t size,
                    std::vector<uint8_t>& copy) {
    // The bytes come from the parser's description or from a local variable of InitFromDesc, both
    // of which are gone or reused soon after. The record needs memory that lasts, so the copy is
    // made first and its address is registered.
    const auto* start = static_cast<const uint8_t*>(bytes);
    copy.assign(start, start + size);
    KyShaderFactory::RegisterShader(name, type, size, copy.empty() ? nullptr : copy.data());
}

// Registers a global value, or adds the attribute.
void GlobalOrAttribute(const KyD3DXEffectParameterDesc& desc, uint32_t type, const void* bytes, uint32_t size,
                       KyD3DXEffectAttributeList& attributes, std::vector<uint8_t>& globalCopy,
                       const void* low = nullptr, const void* high = nullptr, uint32_t attributeType = 0) {
    // A global has one value shared by name, so it gets no attribute, and its range and hidden
    // flag are not used.
    if (desc.global) {
        RegisterGlobal(desc.name, type, bytes, size, globalCopy);
        return;
    }
    KyPointer<KyShaderAttributeDesc> attribute = new KyShaderAttributeDesc();
    attribute->SetName(desc.name.GetText());
    attribute->SetHidden(desc.hidden);
    attribute->SetValueBytes(attributeType != 0 ? attributeType : type, bytes, size);
    // A range needs both ends; callers pass null for both when the effect gave no usable one.
    if (low != nullptr && high != nullptr) attribute->SetRange(low, high);
    attributes.Add(attribute);
}

// True if no component has its low end above its high end and at least one has room between them.
// Low (0, 0) with high (1, 0) is a range; all zeros, the result of absent bounds, is not, and
// neither is low (0, 2) with high (1, 1).
bool VectorRange(const float* low, const float* high, uint32_t count) {
    bool below = false;
    for (uint32_t i = 0; i < count; ++i) {
        if (low[i] > high[i]) return false;
        below = below || low[i] < high[i];
    }
    return below;
}

}  // namespace

KyD3DXEffectParameter::~KyD3DXEffectParameter() {
    // The global must go first: the record may still point at the texture, and ReleaseGlobal
    // compares and clears that pointer while this parameter's reference keeps the texture alive.
    ReleaseGlobal();
    if (m_pkTexture != nullptr) m_pkTexture->Release();
}

void KyD3DXEffectParameter::ReleaseTexture() {
    // A global's texture stays, because the factory's record points at it for as long as the
    // global is registered.
    if (m_bGlobal || m_pkTexture == nullptr) return;
    m_pkTexture->Release();
    m_pkTexture = nullptr;
}

void KyD3DXEffectParameter::ReleaseGlobal() {
    if (!m_bGlobal) return;
    // This parameter's use is given up first, so the query below finds a record only if others
    // still use the name.
    KyShaderFactory::ReleaseShader(m_kName);
    // Other users keep the name: the record must not point into this
    // parameter's copy any more (they read no value until one is set).
    uint32_t size = 0;
    void* data = nullptr;
    // The record can hold this parameter's pointer in two forms: the texture itself for a texture
    // global, or the start of the copied bytes for any other. A record that points at another
    // user's value does not match and is left alone.
    const void* mine = m_uiKind == KyD3DXEffectParameterDesc::kTexture ? static_cast<const void*>(m_pkTexture)
                                                                       : m_kGlobalDefault.data();
    if (mine != nullptr && KyShaderFactory::GetShaderInfo(m_kName, size, data) && data == mine)
        KyShaderFactory::SetShaderInfo(m_kName, size, nullptr);
}

// Turns the parser's description into what this parameter keeps. Plain values end up as an
// attribute or a global, while mappings and textures also set the codes that tell where the value
// comes from. False means that the description gives nothing to keep.
bool KyD3DXEffectParameter::InitFromDesc(const KyD3DXEffectParameterDesc& desc, KyD3DXEffectAttributeList& attributes) {
    using A = KyShaderAttributeDesc;
    m_uiKind = desc.kind;
    m_bGlobal = desc.global;
    m_kName = desc.name;
    switch (desc.kind) {
        case KyD3DXEffectParameterDesc::kMatrix: {
            m_uiMatrixColumns = desc.columns;
            m_uiMatrixRows = desc.rows;
            m_uiComponentCount = desc.rows * desc.columns;
            // A 3x3 matrix is stored as three rows padded to four floats, 48 bytes, with the
            // padding at 0. All other sizes pass the full 4x4 of 64 bytes, including the entries
            // outside their declared size.
            if (desc.rows == 3 && desc.columns == 3) {
                float rows[12] = {};  // three rows of four floats
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < 3; ++c) rows[4 * r + c] = desc.matrix[4 * r + c];
                GlobalOrAttribute(desc, A::kMatrix3, rows, 48, attributes, m_kGlobalDefault);
            } else {
                GlobalOrAttribute(desc, A::kMatrix4, desc.matrix, 64, attributes, m_kGlobalDefault);
            }
            return true;
        }
        case KyD3DXEffectParameterDesc::kVector: {
            m_uiComponentCount = desc.columns;
            const bool range = VectorRange(desc.vectorMin, desc.vectorMax, desc.columns);
            if (desc.colour) {
                if (desc.global) {
                    GlobalOrAttribute(desc, A::kColor, desc.vector, 4 * desc.columns, attributes, m_kGlobalDefault);
                } else if (desc.columns == 3 || desc.columns == 4) {
                    // Colour attributes have four components, so a float3 colour gets an alpha of
                    // 1: (0.2, 0.4, 0.6) becomes (0.2, 0.4, 0.6, 1).
                    float colour[4] = {desc.vector[0], desc.vector[1], desc.vector[2],
                                       desc.columns == 4 ? desc.vector[3] : 1.0f};
                    GlobalOrAttribute(desc, A::kColor, colour, 16, attributes, m_kGlobalDefault, range ? desc.vectorMin : nullptr,
                                      range ? desc.vectorMax : nullptr);
                }
                return true;
            }
            const uint32_t type = desc.rows == 1 && desc.columns == 2   ? A::kPoint2
                                  : desc.rows == 1 && desc.columns == 3 ? A::kPoint3
                                                                        : A::kPoint4;
            // The size follows the chosen type, not the column count. Reading 16 bytes is within
            // bounds for every vector because the description holds four floats.
            const uint32_t size = type == A::kPoint2 ? 8 : type == A::kPoint3 ? 12 : 16;
            GlobalOrAttribute(desc, type, desc.vector, size, attributes, m_kGlobalDefault, range ? desc.vectorMin : nullptr,
                              range ? desc.vectorMax : nullptr);
            return true;
        }
        case KyD3DXEffectParameterDesc::kFloat: {
            // Equal ends mean that no range was given, and a maximum of 0 is taken as not set. The
            // unsigned case below follows the same rule.
            const bool range = desc.minimum != desc.maximum && desc.maximum != 0.0f;
            GlobalOrAttribute(desc, A::kFloat, &desc.value, 4, attributes, m_kGlobalDefault, range ? &desc.minimum : nullptr,
                              range ? &desc.maximum : nullptr);
            return true;
        }
        case KyD3DXEffectParameterDesc::kBool: {
            const uint8_t value = desc.boolean ? 1 : 0;
            GlobalOrAttribute(desc, A::kBool, &value, 1, attributes, m_kGlobalDefault);
            return true;
        }
        case KyD3DXEffectParameterDesc::kUnsignedInt: {
            const bool range = desc.unsignedMin != desc.unsignedMax && desc.unsignedMax != 0;
            GlobalOrAttribute(desc, A::kUnsignedInt, &desc.unsignedValue, 4, attributes, m_kGlobalDefault,
                              range ? &desc.unsignedMin : nullptr, range ? &desc.unsignedMax : nullptr);
            return true;
        }
        case KyD3DXEffectParameterDesc::kTexture: {
            m_uiComponentCount = 1;
            m_uiObjectKind = desc.objectKind;
            m_uiExtraIndex = desc.objectIndex < 0 ? 0 : static_cast<uint32_t>(desc.objectIndex);
            // A texture global's value is the effect's default texture,
            // which the parameter holds while the record points at it.
            if (desc.global) {
                // The new reference is taken before the old one is dropped, so the texture
                // survives even if both are the same one. The reference is needed because the
                // description gives up its own at the next Reset.
                if (desc.defaultTexture != nullptr) desc.defaultTexture->AddRef();
                if (m_pkTexture != nullptr) m_pkTexture->Release();
                m_pkTexture = desc.defaultTexture;
                KyShaderFactory::RegisterShader(desc.name, A::kTexture, 4, m_pkTexture);
            }
            // A texture of an object is found through its kind and index, so it needs neither a
            // map code nor an attribute.
            if (desc.objectKind != 0) return true;
            if (desc.mapName.Exists()) {
                const char* map = desc.mapName.GetText();
                const uint32_t index = desc.mapIndex < 0 ? 0 : static_cast<uint32_t>(desc.mapIndex);
                static const struct {
                    const char* name;
                    uint32_t code;
                } kMaps[] = {{"base", kMapBase},   {"dark", kMapDark}, {"detail", kMapDetail},
                             {"gloss", kMapGloss}, {"glow", kMapGlow}, {"bump", kMapBump},
                             {"normal", kMapNormal}, {"parallax", kMapParallax}};
                bool named = false;
                // Starts as a shader map and is replaced if the name is known. A name that is
                // neither in the table nor "decal" therefore stays among the shader maps: index 2
                // gives kMapShader + 2. The standard maps ignore the index in their code.
                m_uiMapCode = kMapShader + index;
                for (const auto& known : kMaps) {
                    if (std::strcmp(map, known.name) == 0) {
                        m_uiMapCode = known.code;
                        named = true;
                    }
                }
                const bool decal = std::strcmp(map, "decal") == 0;
                if (decal) m_uiMapCode = kMapDecal + index;
                KyPointer<A> attribute = new A();
                attribute->SetName(desc.name.GetText());
                // The standard maps and decals are hidden whatever the effect says; only shader
                // maps follow its hidden annotation.
                attribute->SetHidden(named || decal ? true : desc.hidden);
                attribute->SetValueTexture(index, desc.fileName.Exists() ? desc.fileName.GetText() : nullptr);
                attribute->SetDescription(map);
                attributes.Add(attribute);
                return true;
            }
            // Without a map name the texture comes from a file or, failing that, is generated by a
            // texture function. The function needs a profile to compile for, and tx_1_0 is D3DX's
            // texture shader profile.
            if (desc.fileName.Exists()) {
                m_kFileName = desc.fileName;
            } else if (desc.functionName.Exists()) {
                m_kFileName = desc.functionName;
                m_kTarget = desc.target.Exists() ? desc.target : KyFixedString("tx_1_0");
            } else {
                // ParseTexture gives a shader map to any texture without object, file or function,
                // so a description that comes from it does not end here.
                return false;
            }
            m_uiDimension = desc.dimension;
            return true;
        }
        case KyD3DXEffectParameterDesc::kPredefined:
            m_uiComponentCount = 1;
            m_uiRegisterCount = desc.registerCount;
            m_uiPredefinedMapping = desc.mappingCode;
            m_uiExtraIndex = desc.extraIndex;
            return true;
        case KyD3DXEffectParameterDesc::kObject:
            m_uiComponentCount = 1;
            m_uiRegisterCount = desc.elementCount;
            m_uiObjectMapping = desc.mappingCode;
            m_uiObjectKind = desc.objectKind;
            // An index below 0 means none was given and reads as 0, as it does for textures.
            m_uiExtraIndex = desc.objectIndex < 0 ? 0 : static_cast<uint32_t>(desc.objectIndex);
            return true;
        case KyD3DXEffectParameterDesc::kFloatArray: {
            m_uiComponentCount = desc.elements;
            const uint32_t count = desc.rows * desc.columns * desc.elements;
            const bool range = VectorRange(desc.valuesMin.data(), desc.valuesMax.data(), count);
            // Must match the packing done in ParseParameter: a float3 element takes 12 bytes with
            // no padding, so float3[2] is 24 bytes.
            const uint32_t elementSize = desc.rows != 1 ? 16 : 4 * desc.columns;
            if (desc.global) {
                RegisterGlobal(desc.name, A::kArray, desc.values.data(), elementSize * desc.elements, m_kGlobalDefault);
                return true;
            }
            // The columns decide first, so the colour mark changes the type only for elements of
            // four floats; an array of float3 stays an array of points even when it is marked as a
            // colour.
            const uint32_t elementType = desc.columns == 1 && desc.rows == 1 ? A::kFloat
                                         : desc.columns == 2               ? A::kPoint2
                                         : desc.columns == 3               ? A::kPoint3
                                         : desc.colour                     ? A::kColor
                                                                           : A::kPoint4;
            KyPointer<A> attribute = new A();
            attribute->SetName(desc.name.GetText());
            attribute->SetHidden(desc.hidden);
            attribute->SetValueArray(desc.values.data(), elementType, elementSize, desc.elements,
                                     range ? desc.valuesMin.data() : nullptr, range ? desc.valuesMax.data() : nullptr);
            attributes.Add(attribute);
            return true;
        }
        default: return false;
    }
}
