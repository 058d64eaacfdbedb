// The binary shader library: the registry of loaded files, scans, the
// description of the shaders, the choice of implementation, the making of
// shaders and their cache; the module that registers the library.
#include "engine/dx9/binary/KyBinaryShaderLibrary.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "engine/dx9/binary/KyBinaryShaderConversion.h"
#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/main/shaders/KyShaderAttributeDesc.h"
#include "engine/main/shaders/KyShaderDeclaration.h"
#include "engine/main/shaders/KyShaderFactory.h"
#include "engine/dx9/shaders/KyShaderSupport.h"
#include "tov/Files/NativePath.h"
#include "tov/System/StaticDataManager.h"

namespace {

// Points at the library constructed last, without owning it. The constructor sets it, and
// LoadKSBShaders reuses it instead of making a second library.
KyBinaryShaderLibrary* s_library = nullptr;
// Made by the first GetInstance and deleted by the Release that brings its reference count to 0.
KSBShaderLibrary* s_registry = nullptr;
// Held while the registry is created, counted or deleted.
std::recursive_mutex s_registryLock;
// Never null: SetCreateFunction puts the default back when it is given null.
KyBinaryShaderLibrary::CreateFunction s_create = &KyBinaryShaderLibrary::DefaultCreateKyBinaryShader;
constexpr const char* kCreateFunction = "KyBinaryShaderLibrary::CreateKyBinaryShaderFromKSBShader";

const char* Text(const KyD3DString& text) { return text.c_str(); }

// The file name without folder and extension.
KyD3DString BaseName(const char* path) {
    // The path must not be null. The dot is searched for in the last path part only, so a dot in a
    // folder name cuts nothing, and only the last extension goes: "fx.d/Water.v2.ksb" gives
    // "Water.v2".
    const char* name = path;
    for (const char* c = path; *c != '\0'; ++c)
        if (*c == '/' || *c == '\\') name = c + 1;
    const char* dot = std::strrchr(name, '.');
    return dot != nullptr ? KyD3DString(name, static_cast<size_t>(dot - name)) : KyD3DString(name);
}

bool IsKSBFile(const std::string& name) {
    // The length test comes first because the pointer arithmetic needs at least four characters. A
    // name that is nothing but the extension is not taken; case does not matter.
    return name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".ksb") == 0;
}

// The implementation's requirements with every 0 given its default.
KSBRequirements Effective(const KSBImplementation& implementation) {
    // Works on a copy, so the loaded record keeps its zeros. ValidateImplementation and
    // FindBestImplementation both go through here and therefore judge the same numbers. Versions
    // are compared as whole 32-bit words, so a 0 left in place would fall below any minimum above
    // 0.
    KSBRequirements r = implementation.m_pkRequirements ? *implementation.m_pkRequirements : KSBRequirements();
    if (r.m_uiVertexVersion == 0) r.m_uiVertexVersion = 0xFFFE0000;
    if (r.m_uiGeometryVersion == 0) r.m_uiGeometryVersion = 0xFFFD0000;
    if (r.m_uiPixelVersion == 0) r.m_uiPixelVersion = 0xFFFF0000;
    if (r.m_uiUserVersion == 0) r.m_uiUserVersion = 0xFFFE0000;
    return r;
}

// One row ties a value of bits 20 to 23 of the texture flags to the attribute name and the map
// name it stands for.
struct TextureMapName {
    uint32_t flags;
    const char* attribute;
    const char* map;
};
constexpr TextureMapName kTextureMaps[] = {
    {0x200000, "BaseMap", "base"},     {0x300000, "DarkMap", "dark"},   {0x400000, "DetailMap", "detail"},
    {0x500000, "GlossMap", "gloss"},   {0x600000, "GlowMap", "glow"},   {0x700000, "BumpMap", "bump"},
    {0x800000, "NormalMap", "normal"}, {0x900000, "ParallaxMap", "parallax"},
};

// The texture attribute a stage's texture flags name, or false.
bool TextureAttributeOf(uint32_t flags, const char*& attribute, const char*& map, uint32_t& slot) {
    // The top four bits play no part in the choice. The outputs are written only when the result
    // is true.
    const uint32_t select = flags & 0x0FFFFFFF;
    // For this kind the low 16 bits are the slot, so 0x01000002 gives "DecalMap", map "decal",
    // slot 2.
    if ((select & 0x0F000000) == 0x01000000) {
        attribute = "DecalMap";
        map = "decal";
        slot = select & 0xFFFF;
        return true;
    }
    if ((select & 0x0F000000) != 0) return false;
    // Every bit outside 20 to 23 must be clear: 0x200000 names "BaseMap", while 0x200001 matches
    // no row and returns false.
    for (const TextureMapName& known : kTextureMaps)
        if ((select & 0x00F00000) == known.flags && (select & ~0x00F00000u) == 0) {
            attribute = known.attribute;
            map = known.map;
            slot = 0;
            return true;
        }
    return false;
}

// Two texture attributes count as the same when map name and slot agree; the attribute name is not
// compared. Decals in slots 0 and 1 are therefore two attributes, although both are called
// "DecalMap".
bool HasTextureAttribute(const KyShaderDesc& desc, uint32_t slot, const char* map) {
    for (uint32_t i = 0; i < desc.GetDescriptionCount(); ++i) {
        // The list holds descriptions of a base type, so entries of another kind give null here
        // and are skipped.
        const auto* attribute = dynamic_cast<const KyShaderAttributeDesc*>(desc.GetDescriptionAt(i));
        if (attribute == nullptr || attribute->GetType() != KyShaderAttributeDesc::kTexture) continue;
        uint32_t held = 0;
        if (attribute->GetMapName() != nullptr && std::strcmp(attribute->GetMapName(), map) == 0 &&
            attribute->GetValueBytes(KyShaderAttributeDesc::kTexture, &held, 4) && held == slot)
            return true;
    }
    return false;
}

// Called for each stage and each pass texture, so the same flags arrive many times; the check for
// an existing attribute keeps one per map and slot. Flags that name no texture add nothing.
void AddTextureAttribute(KyShaderDesc& desc, uint32_t flags) {
    const char* name = nullptr;
    const char* map = nullptr;
    uint32_t slot = 0;
    if (!TextureAttributeOf(flags, name, map, slot) || HasTextureAttribute(desc, slot, map)) return;
    KyPointer<KyShaderAttributeDesc> attribute = new (std::nothrow) KyShaderAttributeDesc;
    if (!attribute) return;
    attribute->SetName(name);
    attribute->SetValueTexture(slot, map);
    attribute->SetHidden(true);
    desc.AddDescription(attribute);
}

// The file's attribute in the renderer's description, or null.
KyPointer<KyShaderAttributeDesc> ConvertAttribute(const KSBAttributeDesc& source) {
    // Null comes back when memory runs out or the type is unknown, and GetShaderDescription then
    // leaves the attribute out of the description.
    KyPointer<KyShaderAttributeDesc> attribute = new (std::nothrow) KyShaderAttributeDesc;
    if (!attribute) return nullptr;
    attribute->SetName(Text(source.m_kName));
    attribute->SetDescription(source.m_kDescription.empty() ? nullptr : Text(source.m_kDescription));
    // The file keeps its range bit in bit 0 and hidden in bit 1; the
    // description keeps hidden in bit 0 and learns of a range from the range
    // set below. The bits above carry over as they stand.
    attribute->SetFlags(source.m_uiFlags & ~0x3u);
    // File flags of 0x6 thus pass 0x4 to SetFlags above and hide the attribute here.
    attribute->SetHidden((source.m_uiFlags & 0x2u) != 0);
    const bool ranged = source.HasRange();
    switch (source.m_uiType) {
        case kKSBBool: {
            // The file keeps a whole 32-bit word. It is reduced to a bool first, because the size
            // passed on is that of a bool.
            const bool value = source.m_auiValue[0] != 0;
            attribute->SetValueBytes(kKSBBool, &value, sizeof(value));
            return attribute;
        }
        case kKSBString: attribute->SetValueString(Text(source.m_kString)); return attribute;
        case kKSBUnsigned:
        case kKSBFloat:
        case kKSBPoint2:
        case kKSBPoint3:
        case kKSBPoint4:
        case kKSBMatrix3:
        case kKSBMatrix4:
        case kKSBColor: {
            // The unsigned type is a single word and is kept apart from the float types, whose
            // length comes from GetFloatCount. The byte size is the word count times 4.
            const uint32_t words = source.m_uiType == kKSBUnsigned ? 1 : KSBAttributeDesc::GetFloatCount(source.m_uiType);
            attribute->SetValueBytes(source.m_uiType, source.m_auiValue, words * 4);
            // A range bit on an unsigned value or a matrix is ignored; only the float, point and
            // colour types pass their limits on.
            if (ranged && source.m_uiType != kKSBUnsigned && source.m_uiType != kKSBMatrix3 &&
                source.m_uiType != kKSBMatrix4)
                attribute->SetRange(source.m_auiLow, source.m_auiHigh);
            return attribute;
        }
        case kKSBTexture: attribute->SetValueTexture(source.m_uiTextureSlot, Text(source.m_kMapName)); return attribute;
        case kKSBArray: {
            // The limits are stored as raw data and reinterpreted as floats. They are handed over
            // only if the file marks a range; otherwise both go in as null.
            const auto* low = reinterpret_cast<const float*>(source.m_kArrayLow.data());
            const auto* high = reinterpret_cast<const float*>(source.m_kArrayHigh.data());
            attribute->SetValueArray(source.m_kArray.data(), source.m_uiElementType, source.m_uiElementSize,
                                     source.m_uiElementCount, ranged ? low : nullptr, ranged ? high : nullptr);
            return attribute;
        }
        // The half-filled attribute is freed by its smart pointer on the way out.
        default: return nullptr;
    }
}

}  // namespace

// =====================================================================
// [SECTION] Registry
// =====================================================================

KSBShaderLibrary* KSBShaderLibrary::GetInstance() {
    // Every call that returns a registry adds a reference, which the caller has to give back with
    // one Release. The result is null only when the allocation failed.
    std::lock_guard<std::recursive_mutex> lock(s_registryLock);
    if (s_registry == nullptr) s_registry = new (std::nothrow) KSBShaderLibrary;
    if (s_registry != nullptr) ++s_registry->m_uiReferences;
    return s_registry;
}

// Works on the shared registry and not on an object, and does nothing if there is none. Once the
// last reference goes, pointers obtained earlier from GetInstance, Peek or FindShader must not be
// used.
void KSBShaderLibrary::Release() {
    std::lock_guard<std::recursive_mutex> lock(s_registryLock);
    if (s_registry == nullptr || --s_registry->m_uiReferences != 0) return;
    delete s_registry;
    s_registry = nullptr;
}

// Adds no reference and may return null, so the pointer holds only as long as someone else keeps
// the registry alive.
KSBShaderLibrary* KSBShaderLibrary::Peek() { return s_registry; }

// Appends to the list and never clears it. Subfolders are entered at their place in the sorted
// order, so "a.ksb", "b" and "c.ksb" list a.ksb, then the content of b, then c.ksb. The collected
// paths use backslashes; the native form serves only to open the folder and query its entries.
void KSBShaderLibrary::ScanDirectory(const char* directory, bool recurse,
                                     std::vector<KyD3DString, tov::StdAllocator<KyD3DString>>& paths) {
    if (directory == nullptr || directory[0] == '\0') return;
    // At most 259 characters of the folder name are used. The test above guarantees at least one,
    // which back() on the next line relies on.
    KyD3DString prefix(directory, strnlen(directory, 259));
    if (prefix.back() != '\\' && prefix.back() != '/') prefix += '\\';
    for (char& c : prefix)
        if (c == '/') c = '\\';
    const tov::utf8string native = tov::ToNativePath(prefix.c_str());
    DIR* folder = opendir(native.c_str());
    // A folder that cannot be opened adds no paths and gives no message.
    if (folder == nullptr) return;
    // The system's order differs between file systems; this one does not.
    std::vector<std::string> names;
    while (dirent* entry = readdir(folder)) names.emplace_back(entry->d_name);
    // All names are read and the handle is closed before any subfolder is entered, so a deep tree
    // does not hold one open handle per level.
    closedir(folder);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        // Without this a recursive scan would enter the same folder again and again.
        if (name == "." || name == "..") continue;
        const KyD3DString path = prefix + name.c_str();
        struct stat status;
        const std::string nativePath = std::string(native.c_str()) + "/" + name;
        // Directories never reach the extension test, even if their name ends in ".ksb". An entry
        // whose status can't be read is treated as a file and judged by its name.
        if (stat(nativePath.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
            if (recurse) ScanDirectory((path + "\\").c_str(), recurse, paths);
            continue;
        }
        if (IsKSBFile(name)) paths.push_back(path);
    }
}

// True when at least one file was newly loaded, so scanning a folder whose shaders are all known
// already returns false. m_kPaths keeps growing over the calls; paths listed earlier come up again
// and are turned away by LoadFile.
bool KSBShaderLibrary::LoadDirectory(const char* directory, bool recurse) {
    if (directory == nullptr || directory[0] == '\0') return false;
    ScanDirectory(directory, recurse, m_kPaths);
    bool loaded = false;
    // Copied: a load may scan again.
    const auto paths = m_kPaths;
    for (const KyD3DString& path : paths) {
        if (path.empty()) break;
        // LoadFile has to stand on the left: with the operands exchanged, the first success would
        // short-circuit the rest and no further file would be loaded.
        loaded = LoadFile(path.c_str()) || loaded;
    }
    return loaded;
}

bool KSBShaderLibrary::LoadFile(const char* path) {
    if (path == nullptr || path[0] == '\0') return false;
    // Compares the file name before the file is read, which spares loading a shader that is
    // already there. InsertShader tests again with the name the loaded shader carries.
    if (FindShader(BaseName(path).c_str()) != nullptr) return false;
    KyPointer<KSBShader> shader = new (std::nothrow) KSBShader;
    if (!shader || !shader->Load(path)) return false;
    return InsertShader(shader);
}

// The first shader of a name wins and a later one is refused. The registry holds its own
// reference, so the caller's pointer may go afterwards.
bool KSBShaderLibrary::InsertShader(KSBShader* shader) {
    if (shader == nullptr || FindShader(shader->m_kName.c_str()) != nullptr) return false;
    m_kShaders.push_back(KyPointer<KSBShader>(shader));
    return true;
}

// A linear search in load order. The pointer returned is not counted and belongs to the registry.
KSBShader* KSBShaderLibrary::FindShader(const char* name) const {
    if (name == nullptr) return nullptr;
    for (const auto& shader : m_kShaders)
        if (shader->m_kName == name) return shader;
    return nullptr;
}

// =====================================================================
// [SECTION] Capabilities and the choice of implementation
// =====================================================================

KyBinaryShaderCaps KyBinaryShaderCaps::FromRenderer(const KyDX9Renderer* renderer) {
    // Without a renderer the defaults of the structure are returned. With one, only the vertex and
    // pixel versions come from the device, and maximum and current are equal; the remaining fields
    // keep their defaults.
    KyBinaryShaderCaps caps;
    if (renderer == nullptr) return caps;
    const gpu::D3DCAPS9& device = renderer->GetDeviceCaps();
    caps.vertexMax = caps.vertexCurrent = device.VertexShaderVersion;
    caps.pixelMax = caps.pixelCurrent = device.PixelShaderVersion;
    return caps;
}

// 0 means unusable, 1 usable, and 2 that all four versions equal the current ones. A null
// implementation counts as unusable.
uint32_t KyBinaryShaderLibrary::ValidateImplementation(const KSBImplementation* implementation,
                                                       const KyBinaryShaderCaps& caps, bool* usesSoftware) {
    if (usesSoftware != nullptr) *usesSoftware = false;
    if (implementation == nullptr) return 0;
    const KSBRequirements r = Effective(*implementation);
    // Flags of 0 put no limit on the platform; otherwise a single common bit is enough.
    if (r.m_uiPlatformFlags != 0 && (r.m_uiPlatformFlags & caps.platformFlags) == 0) return 0;
    if (r.m_uiPixelVersion > caps.pixelMax) return 0;
    // Software processing comes in when it is demanded, or when the vertex version is too high and
    // it is tolerated. With a maximum of 0xFFFE0200, a requirement of 0xFFFE0300 that tolerates it
    // goes this way, and one that does not is refused by the branch below.
    if (r.m_bSoftwareVPRequired || (r.m_uiVertexVersion > caps.vertexMax && r.m_bSoftwareVPAcceptable)) {
        if (!caps.softwareVertexProcessing) return 0;
        // Set before the remaining tests, which may still return 0, so the flag means something
        // only together with a result other than 0.
        if (usesSoftware != nullptr) *usesSoftware = true;
    } else if (r.m_uiVertexVersion > caps.vertexMax) {
        return 0;
    }
    // The geometry version is held to its minimum here; its upper limit is compared in
    // FindBestImplementation.
    if (r.m_uiVertexVersion < caps.vertexMin || r.m_uiGeometryVersion < caps.geometryMin ||
        r.m_uiPixelVersion < caps.pixelMin)
        return 0;
    if (r.m_uiUserVersion < caps.userMin || r.m_uiUserVersion > caps.userMax) return 0;
    const bool exact = r.m_uiVertexVersion == caps.vertexCurrent && r.m_uiGeometryVersion == caps.geometryCurrent &&
                       r.m_uiPixelVersion == caps.pixelCurrent && r.m_uiUserVersion == caps.userCurrent;
    return exact ? 2 : 1;
}

// Takes the first implementation that fits, so the order in the shader is the order of preference.
// Its limits are the current versions, where ValidateImplementation allows the vertex and pixel
// versions up to the maximum.
KSBImplementation* KyBinaryShaderLibrary::FindBestImplementation(const KSBShader& shader,
                                                                 const KyBinaryShaderCaps& caps) {
    for (const auto& implementation : shader.m_kImplementations) {
        bool software = false;
        if (ValidateImplementation(implementation, caps, &software) == 0) continue;
        const KSBRequirements r = Effective(*implementation);
        // A vertex version above the current one is let through only if validation chose software
        // processing and the capabilities offer it.
        const bool fits = r.m_uiVertexVersion >= caps.vertexMin && r.m_uiGeometryVersion >= caps.geometryMin &&
                          r.m_uiGeometryVersion <= caps.geometryCurrent && r.m_uiPixelVersion >= caps.pixelMin &&
                          r.m_uiPixelVersion <= caps.pixelCurrent && r.m_uiUserVersion >= caps.userMin &&
                          r.m_uiUserVersion <= caps.userCurrent &&
                          (r.m_uiVertexVersion <= caps.vertexCurrent || (caps.softwareVertexProcessing && software));
        if (fits) return implementation;
    }
    // Reported whenever nothing fits, also when the caller goes on with an implementation it asked
    // for by number.
    KyShaderFactory::ReportError(1, 0, "* ERROR: Unable to find usable implementation for %s\n", Text(shader.m_kName));
    return nullptr;
}

// =====================================================================
// [SECTION] Descriptions
// =====================================================================

KyShaderDesc* KyBinaryShaderLibrary::GetShaderDescription(KSBShader& shader) {
    // Built once and kept on the shader. AddToDescription recognises a shader by this pointer, so
    // a new object on each call would list the shader several times.
    if (shader.m_spDesc) return shader.m_spDesc;
    KyPointer<KyShaderDesc> desc = new (std::nothrow) KyShaderDesc;
    if (!desc) return nullptr;
    desc->SetName(Text(shader.m_kName));
    desc->SetDescription(shader.m_kDescription.empty() ? nullptr : Text(shader.m_kDescription));
    for (uint32_t i = 0; i < KSBShader::kRequirementCount; ++i) {
        // Without implementations the minimum and maximum are not passed on.
        if (shader.m_kImplementations.empty()) break;
        desc->AddRequirement(i, shader.m_auiMinimum[i]);
        desc->AddRequirement(i, shader.m_auiMaximum[i]);
    }
    desc->SetFlags(shader.m_uiPlatformFlags, true);
    desc->SetImplementationCount(static_cast<uint32_t>(shader.m_kImplementations.size()));
    // The skinning and tangent-frame set-up of the first implementation
    // speaks for the shader.
    if (!shader.m_kImplementations.empty() && shader.m_kImplementations[0]->m_pkRequirements) {
        // If the first implementation has no requirements, the setters are not called and the
        // description keeps its own defaults, even when a later implementation has some.
        const KSBRequirements& first = *shader.m_kImplementations[0]->m_pkRequirements;
        desc->SetBonesPerPartition(first.m_uiBonesPerPartition);
        desc->SetBinormalTangentMethod(first.m_uiBinormalTangentMethod);
        desc->SetBinormalTangentUVSource(first.m_uiBinormalTangentUVSource);
    }
    // Collects the textures from all implementations before the file's own attributes are added
    // further down, so the duplicate check compares only attributes made here.
    for (const auto& implementation : shader.m_kImplementations)
        for (const auto& pass : implementation->m_kPasses) {
            for (const auto& stage : pass->m_kStages)
                if (stage) AddTextureAttribute(*desc, stage->m_uiTextureFlags);
            for (const KSBTexture& texture : pass->m_kTextures) AddTextureAttribute(*desc, texture.m_uiTextureFlags);
        }
    for (uint32_t i = 0; i < shader.m_kImplementations.size(); ++i) {
        const KSBImplementation& implementation = *shader.m_kImplementations[i];
        // The raw numbers are used, not those of Effective: a version the file leaves at 0 is
        // described as 0, although validation judges it by its default.
        const KSBRequirements r =
            implementation.m_pkRequirements ? *implementation.m_pkRequirements : KSBRequirements();
        KyPointer<KyShaderRequirementDesc> requirement = new (std::nothrow) KyShaderRequirementDesc;
        // The others still land in their own slots, because each is stored under i and not
        // appended.
        if (!requirement) continue;
        requirement->SetName(Text(implementation.m_kName));
        requirement->SetDescription(implementation.m_kDescription.empty() ? nullptr : Text(implementation.m_kDescription));
        // The position in this array is the requirement index, the same one m_auiMinimum and
        // m_auiMaximum use. The order must not change, and kRequirementCount must not exceed the
        // six values.
        const uint32_t values[] = {r.m_uiVertexVersion, r.m_uiGeometryVersion, r.m_uiPixelVersion,
                                   r.m_uiVersionA,      r.m_uiVersionB,        r.m_uiUserVersion};
        for (uint32_t range = 0; range < KSBShader::kRequirementCount; ++range)
            requirement->AddRequirement(range, values[range]);
        requirement->SetFlags(r.m_uiPlatformFlags, true);
        requirement->SetBonesPerPartition(r.m_uiBonesPerPartition);
        requirement->SetBinormalTangentMethod(r.m_uiBinormalTangentMethod);
        requirement->SetBinormalTangentUVSource(r.m_uiBinormalTangentUVSource);
        requirement->SetSoftwareVPAcceptable(r.m_bSoftwareVPAcceptable);
        requirement->SetSoftwareVPRequired(r.m_bSoftwareVPRequired);
        desc->SetImplementationDesc(i, requirement);
    }
    for (const KSBAttributeDesc& attribute : shader.m_kAttributes)
        if (KyPointer<KyShaderAttributeDesc> converted = ConvertAttribute(attribute)) desc->AddDescription(converted);
    // Stored only when complete. This reference also keeps the object alive after the local
    // pointer is gone, which makes the plain pointer returned here valid.
    shader.m_spDesc = desc;
    return desc;
}

// =====================================================================
// [SECTION] Library
// =====================================================================

KyBinaryShaderLibrary::KyBinaryShaderLibrary() : KyShaderLibrary(kLibraryName) {
    // Publishing the object here is what LoadKSBShaders relies on. The registry may be null if
    // memory ran out, so the methods that load or look up test for it.
    s_library = this;
    m_pkRegistry = KSBShaderLibrary::GetInstance();
}

// The created shaders are dropped first, since giving back the registry may delete the source
// shaders they were made from. The global pointer is cleared only if it still names this library
// and not one constructed later.
KyBinaryShaderLibrary::~KyBinaryShaderLibrary() {
    m_kCreated.clear();
    if (m_pkRegistry != nullptr) KSBShaderLibrary::Release();
    m_pkRegistry = nullptr;
    if (s_library == this) s_library = nullptr;
}

KyBinaryShaderLibrary* KyBinaryShaderLibrary::GetInstance() { return s_library; }

void KyBinaryShaderLibrary::SetCreateFunction(CreateFunction function) {
    s_create = function != nullptr ? function : &DefaultCreateKyBinaryShader;
}

// The plain shader is returned even if a class name was asked for; the warning tells that no
// function was set to make that class.
KyBinaryShader* KyBinaryShaderLibrary::DefaultCreateKyBinaryShader(const char* className) {
    if (className != nullptr && className[0] != '\0')
        KyRenderer::Warning("KyBinaryShaderLibrary::DefaultCreateKyBinaryShader called for class name %s\n"
                            "   Did you intend to have a callback set for this???\n",
                            className);
    return new (std::nothrow) KyBinaryShader;
}

KyBinaryShaderLibrary* KyBinaryShaderLibrary::LoadKSBShaders(uint32_t count, const char* const* directories,
                                                             bool recurse) {
    // The result is dropped on purpose, as the constructor stores the object in s_library. If the
    // allocation fails, s_library stays null and the next line returns null.
    if (s_library == nullptr) new (std::nothrow) KyBinaryShaderLibrary;
    if (s_library == nullptr || s_library->m_pkRegistry == nullptr) return nullptr;
    // A null list is accepted with any count, and null names in it are passed over. A folder that
    // loads nothing causes a warning only; the library is returned all the same.
    for (uint32_t i = 0; directories != nullptr && i < count; ++i) {
        if (directories[i] == nullptr) continue;
        if (!s_library->LoadShaderDirectory(directories[i], recurse))
            KyRenderer::Warning("LoadKSBShaders failed on %s\n", directories[i]);
    }
    return s_library;
}

// The form in which RegisterLibraryCreator takes it. A second call returns the same library with
// the new folders added and the renderer replaced; on failure the output is null.
bool KyBinaryShaderLibrary::Create(KyRenderer* renderer, uint32_t directoryCount, const char* const* directories,
                                   bool recurse, KyShaderLibrary*& library) {
    library = nullptr;
    KyBinaryShaderLibrary* made = LoadKSBShaders(directoryCount, directories, recurse);
    if (made == nullptr) return false;
    made->SetRenderer(renderer);
    library = made;
    return true;
}

// The type is checked before the cast because the library may have been given another kind of
// renderer. In that case, or with none set, the current Direct3D 9 renderer is used; FromRenderer
// copes if that is null too.
KyDX9Renderer* KyBinaryShaderLibrary::DX9Renderer() const {
    KyRenderer* renderer = GetRenderer();
    if (renderer != nullptr && renderer->GetRTTI()->IsKindOf(&KyDX9Renderer::ms_RTTI))
        return static_cast<KyDX9Renderer*>(renderer);
    return KyDX9Renderer::GetCurrent();
}

// Every shader in the registry is offered to the description, not just the new ones, so shaders
// loaded before this library existed are described as well. This happens even if the folder added
// nothing.
bool KyBinaryShaderLibrary::LoadShaderDirectory(const char* directory, bool recurse) {
    if (m_pkRegistry == nullptr) return false;
    const bool loaded = m_pkRegistry->LoadDirectory(directory, recurse);
    for (uint32_t i = 0; i < m_pkRegistry->GetShaderCount(); ++i) AddToDescription(*m_pkRegistry->GetShaderAt(i));
    return loaded;
}

// BaseName is called only after LoadFile has succeeded, and so has refused a null path. The
// description is added if the shader is registered under the file's base name.
bool KyBinaryShaderLibrary::LoadShader(const char* path) {
    if (m_pkRegistry == nullptr || !m_pkRegistry->LoadFile(path)) return false;
    if (KSBShader* shader = m_pkRegistry->FindShader(BaseName(path).c_str())) AddToDescription(*shader);
    return true;
}

void KyBinaryShaderLibrary::AddToDescription(KSBShader& shader) {
    if (GetShaderLibraryDesc() == nullptr) {
        KyPointer<KyShaderLibraryDesc> desc = new (std::nothrow) KyShaderLibraryDesc;
        SetShaderLibraryDesc(desc);
    }
    // Read back instead of using the object made above, since that allocation may have failed.
    KyShaderLibraryDesc* library = GetShaderLibraryDesc();
    KyShaderDesc* desc = GetShaderDescription(shader);
    if (library == nullptr || desc == nullptr) return;
    // Each shader once, however many scans list it.
    for (uint32_t i = 0; i < library->GetDescriptionCount(); ++i)
        if (library->GetDescriptionAt(i) == desc) return;
    library->AddDescription(desc);
    library->Absorb(*desc);
}

// Null covers three cases: a name never built, a number past the end of its list, and a slot that
// is empty because that implementation was not built or was released.
KyBinaryShader* KyBinaryShaderLibrary::FindCachedShader(const char* name, uint32_t implementation) const {
    if (name == nullptr) return nullptr;
    const auto found = m_kCreated.find(std::string_view(name));
    if (found == m_kCreated.end() || implementation >= found->second.size()) return nullptr;
    return found->second[implementation];
}

// Tries the cache first, then the registry, and builds the shader only if both leave it no choice.
// A name the registry does not know gives null without a message.
KyShader* KyBinaryShaderLibrary::GetShader(KyRenderer* renderer, const char* name, uint32_t implementation) {
    if (renderer == nullptr || renderer->GetRendererID() == 3 || renderer->GetRendererID() == 6) return nullptr;
    if (name == nullptr || m_pkRegistry == nullptr) return nullptr;
    // The first renderer that asks becomes the library's own; later ones do not replace it.
    if (GetRenderer() == nullptr) SetRenderer(renderer);
    if (KyBinaryShader* cached = FindCachedShader(name, implementation)) return cached;
    KSBShader* shader = m_pkRegistry->FindShader(name);
    if (shader == nullptr) return nullptr;
    return CreateKyBinaryShaderFromKSBShader(*shader, implementation);
}

// Works because creation gives the shader the same name and implementation number under which it
// is cached.
bool KyBinaryShaderLibrary::ReleaseShader(KyShader* shader) {
    if (shader == nullptr) return false;
    return ReleaseShader(shader->GetName().GetText(), shader->GetImplementation());
}

bool KyBinaryShaderLibrary::ReleaseShader(const char* name, uint32_t implementation) {
    if (name == nullptr) return false;
    const auto found = m_kCreated.find(std::string_view(name));
    if (found == m_kCreated.end() || implementation >= found->second.size() || !found->second[implementation])
        return false;
    // Only the cache's reference goes; a shader still held elsewhere lives on, and the next
    // GetShader builds a new one. The slot stays in the list, so the other implementations keep
    // their numbers.
    found->second[implementation] = nullptr;
    return true;
}

// Copies the requirements, constant maps, render states and adapter table into the shader and then
// builds the passes. It must run while the global texture-stage variables are registered. After
// false the shader is partly filled and the caller discards it.
bool KyBinaryShaderLibrary::SetupKyBinaryShaderFromKSBImplementation(KyBinaryShader& shader,
                                                                      const KSBImplementation& implementation,
                                                                      const KSBShader& source) {
    if (const KSBRequirements* r = implementation.m_pkRequirements.get()) {
        shader.SetUsesRenderState(r->m_bUsesEngineRenderState);
        shader.SetUsesLightState(r->m_bUsesEngineLightState);
        shader.SetBonesPerPartition(r->m_uiBonesPerPartition);
        shader.SetBinormalTangent(r->m_uiBinormalTangentMethod, r->m_uiBinormalTangentUVSource);
        shader.SetRequirementValues(r->m_uiValueC, r->m_uiValueD);
    } else {
        shader.SetUsesRenderState(false);
        shader.SetUsesLightState(false);
        shader.SetBonesPerPartition(0);
        shader.SetBinormalTangent(0, 0xFFFF);
        shader.SetRequirementValues(0, 0);
    }
    const KSBMapList& vertexMaps = implementation.m_akMaps[kKSBVertex];
    const KSBMapList& pixelMaps = implementation.m_akMaps[kKSBPixel];
    // Only the first map of each list is used. The constructed map is held by a temporary that
    // ends with this statement, so the setter has to take its own reference during the call.
    shader.SetVertexConstantMap(vertexMaps.empty() ? nullptr
                                                   : KyBinaryShader::ConstructConstantMap(*vertexMaps[0], source).Get());
    shader.SetPixelConstantMap(pixelMaps.empty() ? nullptr
                                                 : KyBinaryShader::ConstructConstantMap(*pixelMaps[0], source).Get());
    // An empty group is skipped here because ConvertRenderStates answers false for it, which would
    // fail the whole set-up.
    if (implementation.m_pkRenderStates && !implementation.m_pkRenderStates->m_kEntries.empty()) {
        KyD3DRenderStateGroup* group = KyD3DRenderStateGroup::Acquire();
        if (group == nullptr) return false;
        if (!ConvertRenderStates(*implementation.m_pkRenderStates, *group)) {
            // The shader has not been given the group yet, so it must be returned here or it would
            // be lost.
            KyD3DRenderStateGroup::Release(group);
            return false;
        }
        shader.SetRenderStateGroup(group);
    }
    const bool hasTable = !implementation.m_kAdapterTable.empty();
    if (hasTable) {
        KySemanticAdapterTable& table = shader.GetSemanticAdapterTable();
        // The size is set before the loop, which then writes the entries by index.
        table.SetNumEntries(static_cast<uint32_t>(implementation.m_kAdapterTable.size()));
        for (uint32_t i = 0; i < implementation.m_kAdapterTable.size(); ++i) {
            const KSBAdapterEntry& entry = implementation.m_kAdapterTable[i];
            // The four bytes have fixed places: the first goes with the stream semantic, the
            // second with the shader semantic, the third is the component count and the fourth the
            // shared position.
            table.SetStreamSemantic(i, KyFixedString(tov::InternedString(Text(entry.m_kGeneric))), entry.m_aucValues[0]);
            table.SetShaderSemantic(i, KyFixedString(tov::InternedString(Text(entry.m_kRenderer))), entry.m_aucValues[1]);
            table.SetComponentCount(i, entry.m_aucValues[2]);
            table.SetSharedPosition(i, entry.m_aucValues[3]);
        }
    }
    const bool noPacking = implementation.m_kPackingDefName.empty();
    for (uint32_t p = 0; p < implementation.m_kPasses.size(); ++p) {
        KSBPass empty;
        // A missing pass is set up from an empty record instead of being left out, so the later
        // passes keep their numbers.
        const KSBPass& record = implementation.m_kPasses[p] ? *implementation.m_kPasses[p] : empty;
        KyPointer<KyD3DRenderPass> pass = KyD3DRenderPass::Acquire();
        if (!pass || !shader.SetupPass(record, *pass, p, source) || !shader.InsertPass(p, pass)) return false;
        // A vertex program needs an adapter table or a packing definition to be matched with
        // vertex data. A pass that names no vertex program file is accepted without either.
        if (!hasTable && noPacking && !record.GetProgram(kKSBDX9Slot, kKSBVertex).m_kFileName.empty()) {
            KyShaderFactory::ReportError(1, 0,
                                         "* ERROR: %s\n    Failed to find packing definition or semantic adapter "
                                         "table for an implementation that uses vertex shaders.\nShader %s, "
                                         "implementation %s\n",
                                         "KyBinaryShaderLibrary::SetupKyBinaryShaderFromKSBImplementation",
                                         Text(source.m_kName), Text(implementation.m_kName));
            return false;
        }
    }
    return true;
}

// Chooses the implementation, creates and fills the shader, settles the vertex layout, initialises
// and caches it. The cache is touched only at the end, so a failure on the way leaves no entry,
// and the smart pointer frees the shader.
KyBinaryShader* KyBinaryShaderLibrary::CreateKyBinaryShaderFromKSBShader(KSBShader& source, uint32_t requested) {
    const KyBinaryShaderCaps caps = KyBinaryShaderCaps::FromRenderer(DX9Renderer());
    const char* name = Text(source.m_kName);
    KSBImplementation* implementation = nullptr;
    bool best = false;
    // A number past the end falls back to the best implementation silently; one that exists but
    // does not validate does so with a warning.
    if (requested != kBestImplementation && requested < source.m_kImplementations.size()) {
        KSBImplementation* asked = source.m_kImplementations[requested];
        if (ValidateImplementation(asked, caps) != 0) {
            implementation = asked;
        } else {
            KyRenderer::Warning("%s - %s - Requested implementation (%d) invalid on operating hardware.\n",
                                kCreateFunction, name, static_cast<int>(requested));
        }
    }
    // Needed even if the requested implementation is valid, because the shader is told below
    // whether it is also the best one.
    KSBImplementation* chosen = FindBestImplementation(source, caps);
    if (implementation == nullptr) {
        implementation = chosen;
        if (implementation == nullptr) {
            KyRenderer::Warning("%s - %s - Unable to find valid implementation for hardware.\n", kCreateFunction, name);
            return nullptr;
        }
    }
    best = implementation == chosen;

    KyPointer<KyBinaryShader> shader = s_create(Text(implementation->m_kClassName));
    // A function set from outside may return null; the plain class then takes its place.
    if (!shader) shader = new (std::nothrow) KyBinaryShader;
    if (!shader) return nullptr;
    shader->SetRenderer(DX9Renderer());
    shader->SetName(KyFixedString(tov::InternedString(name)));
    // The implementation's own index and not the requested number, since the two differ after a
    // fallback. ReleaseShader finds the cache slot by it.
    shader->SetImplementation(implementation->m_uiIndex);
    shader->SetBestImplementation(best);
    shader->SetShaderUserData(source.m_spUserData);
    shader->SetImplementationUserData(implementation->m_spUserData);
    for (uint32_t p = 0; p < implementation->m_kPasses.size(); ++p)
        if (implementation->m_kPasses[p]) shader->SetPassUserData(p, implementation->m_kPasses[p]->m_spUserData);

    // Must come before the set-up, in which the stages look for the globals they name. A failure
    // is only reported, and the set-up is still tried.
    if (!KyBinaryShader::RegisterGlobalTextureStageVariables(source, *implementation))
        KyRenderer::Warning("%s - %s - Failed to register global texture stage variables.\n", kCreateFunction, name);
    // The result is kept and tested later, so that the globals are released after a failed set-up
    // too.
    const bool setUp = SetupKyBinaryShaderFromKSBImplementation(*shader, *implementation, source);
    // The stages took their own references to the globals they name.
    if (!KyBinaryShader::ReleaseGlobalTextureStageVariables(source, *implementation))
        KyRenderer::Warning("%s - %s - Failed to release global texture stage variables.\n", kCreateFunction, name);
    if (!setUp) {
        KyRenderer::Error("%s - %s - Failed to setup the binary shader.\n", kCreateFunction, name);
        return nullptr;
    }
    // Asks the finished shader how many entries were filled. A table takes precedence over a
    // packing definition, and with neither a default table is made.
    const bool hasTable = shader->GetSemanticAdapterTable().GetNumFilledTableEntries() > 0;
    const bool hasPacking = !implementation->m_kPackingDefName.empty();
    if (hasTable && hasPacking) {
        KyRenderer::Warning("%s - %s - Both a SemanticAdapterTable and a PackingDef are present in the '%s' "
                            "implementation. The PackingDef will be ignored.\n",
                            kCreateFunction, Text(implementation->m_kName), name);
    } else if (hasPacking) {
        const KSBPackingDef* definition = source.FindPackingDef(Text(implementation->m_kPackingDefName));
        if (definition == nullptr) {
            KyRenderer::Error("%s - %s - Failed to find packing definition for implementation.\n", kCreateFunction, name);
            return nullptr;
        }
        // The caller counts the new declaration, so this pointer frees it at the end of the branch
        // unless the shader keeps a reference.
        KyPointer<KyShaderDeclaration> declaration = ConvertPackingDefinition(*definition);
        if (!declaration) {
            KyRenderer::Error("%s - %s - Failed to convert packing definition to KyShaderDeclaration.\n",
                              kCreateFunction, name);
            return nullptr;
        }
        shader->CreateSemanticAdapterTable(declaration);
        if (DeclarationHasColorBlendIndices(*declaration)) shader->SetConvertBlendIndices(true);
    } else if (!hasTable) {
        KyRenderer::Warning("%s - %s - Neither a PackingDef or a SemanticAdapterTable was present, constructing a "
                            "default SemanticAdapterTable containing only POSITION0.\n",
                            kCreateFunction, name);
        shader->CreateSemanticAdapterTable(nullptr);
    }
    // Comes last because it needs the adapter table in place, whichever of the branches above
    // supplied it.
    if (!shader->Initialize()) {
        KyRenderer::Warning("%s - %s -  Failed to initialize shader.\n", kCreateFunction, name);
        return nullptr;
    }
    auto& cached = m_kCreated[KyD3DString(name)];
    const uint32_t index = implementation->m_uiIndex;
    // Gaps are filled with null: if implementation 2 is the first one built, the list grows to
    // three and slots 0 and 1 read as not cached.
    if (index >= cached.size()) cached.resize(index + 1);
    // The cache's reference keeps the shader alive after the local pointer ends, so the plain
    // pointer returned stays valid until the entry is released or replaced.
    cached[index] = shader;
    return shader;
}

// =====================================================================
// [SECTION] Module
// =====================================================================

namespace {

// Makes repeated calls harmless: Init registers once, and Shutdown acts only after an Init.
bool s_moduleInitialised = false;
uint32_t s_registrations = 0;
// Constructed during static initialisation, which hands Init and Shutdown over without any call
// from the rest of the program.
const tov::LibraryRegistration s_module(s_registrations, "KyBinaryShaderLib", &KyBinaryShaderModule::Init,
                                        &KyBinaryShaderModule::Shutdown, nullptr, nullptr, "KyMain KySluiceway");

}  // namespace

namespace KyBinaryShaderModule {

void Init() {
    if (s_moduleInitialised) return;
    s_moduleInitialised = true;
    // Both names lead to the same creator and, through s_library, to the same library object.
    KyShaderFactory::RegisterLibraryCreator(KyBinaryShaderLibrary::kLibraryName, &KyBinaryShaderLibrary::Create);
    KyShaderFactory::RegisterLibraryCreator("KSBShaderLib", &KyBinaryShaderLibrary::Create);
}

void Shutdown() {
    if (!s_moduleInitialised) return;
    s_moduleInitialised = false;
    KyShaderSetGlobalString(nullptr);
    // One entry per name went in; each removal takes out one.
    KyShaderFactory::UnregisterLibraryCreator(&KyBinaryShaderLibrary::Create);
    KyShaderFactory::UnregisterLibraryCreator(&KyBinaryShaderLibrary::Create);
}

}  // namespace KyBinaryShaderModule
