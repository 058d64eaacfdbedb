// Describing objects as JSON and building them back.
//
// [SECTION] Writing   JSON text of each described class
// [SECTION] Reading   objects from the parsed description, then their links
// [SECTION] Fields    the classes described through one exchange for both
//                     directions (properties, lights, boxes, the switch,
//                     LOD, sort-adjust, BSP and billboard nodes, LOD data,
//                     palettes, texturing properties, texture effects)
#include "tools/kyf/KyfDescription.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "data/json/JSON.h"
#include "engine/main/controllers/KyTimeController.h"
#include "engine/main/effects/KyLight.h"
#include "engine/main/effects/KyTextureEffect.h"
#include "engine/main/extradata/KyExtraData.h"
#include "engine/main/materials/KyMaterial.h"
#include "engine/main/properties/KyAlphaProperty.h"
#include "engine/main/properties/KyFogProperty.h"
#include "engine/main/properties/KyMaterialProperty.h"
#include "engine/main/properties/KyPlainProperties.h"
#include "engine/main/properties/KyStencilProperty.h"
#include "engine/main/properties/KySwitchProperties.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/properties/KyVertexColorProperty.h"
#include "engine/main/properties/KyZBufferProperty.h"
#include "engine/main/render/KyCamera.h"
#include "engine/main/render/KySourceTexture.h"
#include "engine/main/scene/KyDynamicEffect.h"
#include "engine/main/scene/KyDynamicEffectState.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/scene/KyProperty.h"
#include "engine/main/scene/nodes/KyAVObjectPalette.h"
#include "engine/main/scene/nodes/KyBSPNode.h"
#include "engine/main/scene/nodes/KyBillboardNode.h"
#include "engine/main/scene/nodes/KyLODNode.h"
#include "engine/main/scene/nodes/KySortAdjustNode.h"
#include "engine/main/stream/KyStream.h"
#include "tools/kyf/FVBox.h"

namespace kyf {
namespace {

// =====================================================================
// [SECTION] Writing
// =====================================================================

class JsonOut {
public:
    // A key counts as the start of its value: m_fresh is set again after the colon, so the value's
    // own Separate adds no comma. Key("a"), Number(1), Key("b"), Number(2) gives "a": 1, "b": 2.
    // One value has to follow each key.
    void Key(const char* key) {
        Separate();
        Quoted(key);
        m_text += ": ";
        m_fresh = true;
    }
    // Values go through here and not straight to Quoted, which writes no separator; two calls of
    // Quoted in a row would run the texts together.
    void String(const char* text) {
        Separate();
        Quoted(text);
    }
    // The next value starts a new line.
    void Newline() { m_newline = true; }
    void Quoted(const char* text) {
        // A null text becomes the bare word null and not an empty string. The reading side then
        // finds a value that is not a text, and so keeps a missing name apart from an empty one.
        if (text == nullptr) {
            m_text += "null";
            return;
        }
        m_text += '"';
        for (const char* c = text; *c != '\0'; ++c) {
            // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative
            // there and fall under the test for control bytes. As unsigned it is copied through
            // unchanged.
            const unsigned char byte = static_cast<unsigned char>(*c);
            if (byte == '"' || byte == '\\') {
                m_text += '\\';
                m_text += *c;
            } else if (byte < 0x20) {
                char escape[8];
                // Six characters and the terminator, 7 of the 8 bytes: a line feed is written as a
                // backslash and u000a.
                snprintf(escape, sizeof(escape), "\\u%04x", byte);
                m_text += escape;
            } else {
                m_text += *c;
            }
        }
        m_text += '"';
    }
    void Number(double value) {
        Separate();
        char text[40];
        // Nine significant digits bring every float back exactly.
        snprintf(text, sizeof(text), "%.9g", value);
        m_text += text;
    }
    void Bool(bool value) {
        Separate();
        m_text += value ? "true" : "false";
    }
    // Sets m_fresh so that the first element gets no comma before it.
    void Open(char bracket) {
        Separate();
        m_text += bracket;
        m_fresh = true;
    }
    // Clearing m_fresh makes the closed list or object count as a finished value, so what follows
    // gets a comma. That also covers an empty list, where no element has cleared it.
    void Close(char bracket) {
        m_text += bracket;
        m_fresh = false;
    }
    void Floats(const float* values, uint32_t count) {
        Open('[');
        for (uint32_t i = 0; i < count; ++i) Number(values[i]);
        Close(']');
    }
    void Ids(const std::vector<int64_t>& ids) {
        Open('[');
        for (int64_t id : ids) Number(static_cast<double>(id));
        Close(']');
    }
    std::string& Text() { return m_text; }

private:
    // Runs before each key and value. It puts a comma unless a bracket or a key came just before,
    // then a line break if Newline asked for one, or else a space. Both flags are used up here, so
    // a line break applies to one value only.
    void Separate() {
        if (!m_fresh) m_text += ",";
        if (m_newline) m_text += "\n  ";
        else if (!m_fresh) m_text += " ";
        m_fresh = false;
        m_newline = false;
    }
    std::string m_text;
    bool m_fresh = true;
    bool m_newline = false;
};

// Link ids of the described objects.
class Ids {
public:
    // An object's id is its place in the stream's loaded list. DescribeFile writes the objects in
    // that same order, so an id is also the position in the "objects" array that the building side
    // indexes. Null entries get no id, but they still use up their number.
    explicit Ids(const KyStream& stream) {
        for (uint32_t i = 0; i < stream.GetLoadedObjectCount(); ++i)
            if (const KyObject* object = stream.GetLoadedObject(i)) m_ids[object] = i;
    }
    // -1 stands for a null pointer and for an object outside the loaded list alike; the two cannot
    // be told apart in the text.
    int64_t Of(const KyObject* object) const {
        auto found = m_ids.find(object);
        return found != m_ids.end() ? found->second : -1;
    }

private:
    std::map<const KyObject*, int64_t> m_ids;
};

// The part shared by all named objects. The ids under "extraData" and "controller" are not read
// along with the name when building: they wait for the last pass of BuildFromDescription, when the
// objects they point to have been filled in.
void DescribeNamed(JsonOut& out, const KyObjectNET& object, const Ids& ids) {
    out.Key("name");
    out.String(object.GetName().GetText());
    std::vector<int64_t> extra;
    for (uint16_t i = 0; i < object.GetExtraDataSize(); ++i) extra.push_back(ids.Of(object.GetExtraDataAt(i)));
    out.Key("extraData");
    out.Ids(extra);
    out.Key("controller");
    // One id is enough here: building hands the same single object to SetControllers.
    out.Number(static_cast<double>(ids.Of(object.GetControllers())));
}

// Writes the named part first, then the local transform. "translate" and "rotate" are required
// again when a placed object is built, while "flags" and "scale" may be left out there.
void DescribePlaced(JsonOut& out, const KyAVObject& object, const Ids& ids) {
    DescribeNamed(out, object, ids);
    out.Key("flags");
    out.Number(object.GetFlags());
    out.Key("translate");
    out.Floats(&object.GetTranslate().x, 3);
    out.Key("rotate");
    // Nine floats in one run from m[0][0], row after row; building puts value r * 3 + c back into
    // m[r][c].
    out.Floats(&object.GetRotate().m[0][0], 9);
    out.Key("scale");
    out.Number(object.GetScale());
    std::vector<int64_t> properties;
    // Walks from head to tail. The building side attaches this list from its last id to its first,
    // so the two loops belong together: turning one round means turning the other.
    for (auto* node = object.GetPropertyList().GetHead(); node != nullptr; node = node->next)
        properties.push_back(ids.Of(node->item));
    out.Key("properties");
    out.Ids(properties);
}

// The positions in both arrays are the contract with ReadCamera, which passes them on by index:
// left, right, top, bottom, near, far for the frustum and left, right, top, bottom for the
// viewport.
void DescribeCamera(JsonOut& out, const KyCamera& camera) {
    const KyFrustum& f = camera.GetViewFrustum();
    const float frustum[6] = {f.m_fLeft, f.m_fRight, f.m_fTop, f.m_fBottom, f.m_fNear, f.m_fFar};
    out.Key("frustum");
    out.Floats(frustum, 6);
    out.Key("orthographic");
    out.Bool(f.m_bOrtho);
    const KyRect& p = camera.GetViewPort();
    const float port[4] = {p.m_left, p.m_right, p.m_top, p.m_bottom};
    out.Key("viewport");
    out.Floats(port, 4);
    out.Key("lodAdjust");
    out.Number(camera.GetLODAdjust());
}

// The value's key and shape depend on the class, and ReadExtra tests the same classes with the
// same keys, so a new class needs a branch in both. A single value goes under "value", arrays
// under "values", raw data under "bytes".
bool DescribeExtra(JsonOut& out, const KyExtraData& item) {
    out.Key("name");
    out.String(item.GetName().GetText());
    if (auto* color = KyDynamicCast<KyColorExtraData>(&item)) {
        out.Key("value");
        out.Floats(&color->GetValue().r, 4);
    } else if (auto* number = KyDynamicCast<KyFloatExtraData>(&item)) {
        out.Key("value");
        out.Number(number->GetValue());
    } else if (auto* floats = KyDynamicCast<KyFloatsExtraData>(&item)) {
        out.Key("values");
        out.Floats(floats->GetArray(), floats->GetSize());
    } else if (auto* boolean = KyDynamicCast<KyBooleanExtraData>(&item)) {
        out.Key("value");
        out.Bool(boolean->GetValue());
    } else if (auto* integer = KyDynamicCast<KyIntegerExtraData>(&item)) {
        out.Key("value");
        out.Number(integer->GetValue());
    } else if (auto* integers = KyDynamicCast<KyIntegersExtraData>(&item)) {
        out.Key("values");
        out.Open('[');
        for (uint32_t i = 0; i < integers->GetSize(); ++i) out.Number(integers->GetArray()[i]);
        out.Close(']');
    } else if (auto* vector = KyDynamicCast<KyVectorExtraData>(&item)) {
        out.Key("value");
        out.Floats(vector->GetValue(), 4);
    } else if (auto* text = KyDynamicCast<KyStringExtraData>(&item)) {
        out.Key("value");
        out.String(text->GetValue().GetText());
    } else if (auto* strings = KyDynamicCast<KyStringsExtraData>(&item)) {
        out.Key("values");
        out.Open('[');
        for (uint32_t i = 0; i < strings->GetSize(); ++i) out.String(strings->GetValue(i));
        out.Close(']');
        // Tested inside the branch for string lists, since an object that passes both casts has
        // the list as well as the index. A separate else-if further down would not be reached for
        // it.
        if (auto* switched = KyDynamicCast<KySwitchStringExtraData>(&item)) {
            out.Key("index");
            out.Number(switched->GetIndex());
        }
    } else if (auto* binary = KyDynamicCast<KyBinaryExtraData>(&item)) {
        std::string hex;
        for (uint32_t i = 0; i < binary->GetSize(); ++i) {
            char pair[3];
            // Two digits for each byte, with a leading zero: 0x0a gives "0a". ReadExtra steps
            // through the text two characters at a time, so a single digit would shift all that
            // follows.
            snprintf(pair, sizeof(pair), "%02x", binary->GetData()[i]);
            hex += pair;
        }
        out.Key("bytes");
        out.String(hex.c_str());
    } else if (!item.IsExactKindOf(&KyExtraData::ms_RTTI) && !item.IsExactKindOf(&KyVertWeightsExtraData::ms_RTTI)) {
        return false;
    }
    return true;
}

// =====================================================================
// [SECTION] Reading
// =====================================================================

class Reader {
public:
    explicit Reader(std::string& error) : m_error(error) {}

    // Gives a raw pointer, null when the key is missing. m_keep holds a counted reference to the
    // latest member only, and the next lookup through this Reader replaces it; code that goes on
    // to read nested values holds its own JSONValuePtr, as Builder::Records does.
    JSONValue* Member(const JSONObject* object, const char* key) const {
        m_keep = object->GetMember(JSONKey::Intern(key));
        return m_keep.Get();
    }
    // With `required` false a missing key succeeds and leaves `value` as the caller set it, so
    // callers load the default first. A key that is present must still be a finite number,
    // required or not.
    bool Number(const JSONObject* object, const char* key, double& value, bool required = true) {
        const JSONValue* member = Member(object, key);
        if (member == nullptr && !required) return true;
        if (member == nullptr || member->AsNumber() == nullptr) return Fail(key, "is not a number");
        value = member->AsNumber()->GetValue();
        if (!std::isfinite(value)) return Fail(key, "is not finite");
        return true;
    }
    bool Float(const JSONObject* object, const char* key, float& value) {
        double number = 0;
        if (!Number(object, key, number, false)) return false;
        // Number succeeds for a missing key too, so a second lookup decides whether there is
        // anything to store. Without it a missing key would overwrite the caller's default with 0.
        if (Member(object, key) != nullptr) value = static_cast<float>(number);
        return true;
    }
    // `count` 0 takes an array of any length and lets the key be missing, leaving `values`
    // untouched. Any other count makes the key required and the length exact, so callers may index
    // up to count - 1 without a check of their own.
    bool Floats(const JSONObject* object, const char* key, std::vector<float>& values, size_t count = 0) {
        const JSONValue* member = Member(object, key);
        if (member == nullptr) return count == 0 || Fail(key, "is missing");
        const JSONArray* array = member->AsArray();
        if (array == nullptr) return Fail(key, "is not an array");
        if (count != 0 && array->GetCount() != count) return Fail(key, "has the wrong length");
        values.clear();
        for (uint32_t i = 0; i < array->GetCount(); ++i) {
            JSONValuePtr element = array->GetAt(i);
            if (element->AsNumber() == nullptr || !std::isfinite(element->AsNumber()->GetValue()))
                return Fail(key, "holds something other than numbers");
            values.push_back(static_cast<float>(element->AsNumber()->GetValue()));
        }
        return true;
    }
    bool Ids(const JSONObject* object, const char* key, std::vector<int64_t>& ids, size_t objectCount) {
        std::vector<float> unused;
        const JSONValue* member = Member(object, key);
        ids.clear();
        // A missing list is an empty list, not an error, so a description can leave out links it
        // does not use.
        if (member == nullptr) return true;
        const JSONArray* array = member->AsArray();
        if (array == nullptr) return Fail(key, "is not an array");
        for (uint32_t i = 0; i < array->GetCount(); ++i) {
            JSONValuePtr element = array->GetAt(i);
            if (element->AsNumber() == nullptr) return Fail(key, "holds something other than ids");
            const double id = element->AsNumber()->GetValue();
            // With 3 objects the ids -1, 0, 1 and 2 pass; 3, -2 and 1.5 do not. NaN fails the
            // first test, as it equals nothing. After this a caller need only tell -1 from the
            // rest before indexing.
            if (id != std::floor(id) || id < -1 || id >= static_cast<double>(objectCount))
                return Fail(key, "names an object that is not there");
            ids.push_back(static_cast<int64_t>(id));
        }
        return true;
    }
    // Returns false so that a check can report and leave in one statement. A later call replaces
    // the text, so when an outer check refuses again, its message is the one that stays.
    bool Fail(const char* key, const char* what) {
        m_error = std::string("\"") + key + "\" " + what;
        return false;
    }

private:
    // The caller's own text, held by reference: it must outlive the Reader, and it is written only
    // on failure.
    std::string& m_error;
    mutable JSONValuePtr m_keep;
};

// A texture of an external image file: its name and preferences.
bool ReadTexture(Reader& in, const JSONObject* description, KySourceTexture& texture) {
    // The file name is the one key that must be there. The preferences and "static" are optional,
    // and without them the texture gets the defaults of a fresh request and keeps its own static
    // setting.
    const JSONValue* file = in.Member(description, "file");
    if (file == nullptr || file->AsString() == nullptr) return in.Fail("file", "is not a text");
    KyTexture::FormatRequest request;
    // Loaded with the defaults before reading, because an optional Number leaves its target alone
    // when the key is missing.
    double layout = request.m_ePixelLayout, alpha = request.m_eAlphaFormat, mipmap = request.m_eMipMapped;
    if (!in.Number(description, "layout", layout, false) || !in.Number(description, "alpha", alpha, false) ||
        !in.Number(description, "mipmap", mipmap, false))
        return false;
    // Only whole numbers from 0 to the last enumerator pass, which makes the casts to uint32_t
    // below exact. The three preferences share one message, so the error names "layout" whichever
    // of them was wrong.
    auto within = [](double value, uint32_t last) { return value >= 0 && value <= last && value == std::floor(value); };
    if (!within(layout, KyTexture::LAYOUT_SINGLE_4) || !within(alpha, KyTexture::ALPHA_AUTO) ||
        !within(mipmap, KyTexture::MIPMAP_AUTO))
        return in.Fail("layout", "or another preference is out of range");
    request.m_ePixelLayout = static_cast<uint32_t>(layout);
    request.m_eAlphaFormat = static_cast<uint32_t>(alpha);
    request.m_eMipMapped = static_cast<uint32_t>(mipmap);
    const JSONValue* isStatic = in.Member(description, "static");
    if (isStatic != nullptr && isStatic->AsBoolean() == nullptr) return in.Fail("static", "is not a boolean");
    // The setters come after the last check, so a refused description leaves the texture's name
    // and preferences as they were.
    texture.SetFileName(KyFixedString(file->AsString()->GetText()));
    texture.SetFormatRequest(request);
    if (isStatic != nullptr) texture.SetStatic(isStatic->AsBoolean()->GetValue());
    return true;
}

// A camera's frustum goes through its near-plane rules like any other set.
bool ReadCamera(Reader& in, const JSONObject* description, KyCamera& camera) {
    std::vector<float> frustum, port;
    float lodAdjust = camera.GetLODAdjust();
    // "frustum" and "viewport" are required with 6 and 4 values, which is what allows the fixed
    // indices below. "lodAdjust" falls back to the camera's present value.
    if (!in.Floats(description, "frustum", frustum, 6) || !in.Floats(description, "viewport", port, 4) ||
        !in.Float(description, "lodAdjust", lodAdjust))
        return false;
    const JSONValue* orthographic = in.Member(description, "orthographic");
    if (orthographic != nullptr && orthographic->AsBoolean() == nullptr)
        return in.Fail("orthographic", "is not a boolean");
    // Left out, "orthographic" means a perspective frustum. The frustum is assembled first and
    // handed over in one call, so the camera sees the whole set at once and not six separate
    // changes.
    KyFrustum set;
    set.Set(frustum[0], frustum[1], frustum[2], frustum[3], frustum[4], frustum[5],
            orthographic != nullptr && orthographic->AsBoolean()->GetValue());
    camera.SetViewFrustum(set);
    camera.SetViewPort({port[0], port[1], port[2], port[3]});
    camera.SetLODAdjust(lodAdjust);
    return true;
}

// The reverse of DescribeExtra, branch for branch. The object already has its class from the
// loader, and that class picks the branch; the keys in the description do not. A class with no
// branch succeeds with nothing read, which is right for items that carry a name alone.
bool ReadExtra(Reader& in, const JSONObject* description, KyExtraData& item) {
    if (auto* color = KyDynamicCast<KyColorExtraData>(&item)) {
        std::vector<float> v;
        if (!in.Floats(description, "value", v, 4)) return false;
        color->SetValue(v[0], v[1], v[2], v[3]);
    } else if (auto* number = KyDynamicCast<KyFloatExtraData>(&item)) {
        // Without a "value" the number is set to 0; only a value that is present and not a finite
        // number fails.
        float value = 0;
        if (!in.Float(description, "value", value)) return false;
        number->SetValue(value);
    } else if (auto* floats = KyDynamicCast<KyFloatsExtraData>(&item)) {
        std::vector<float> v;
        // No length is asked for, so a missing "values" leaves `v` empty and the item gets an
        // array of no elements.
        if (!in.Floats(description, "values", v)) return false;
        floats->SetArray(static_cast<uint32_t>(v.size()), v.data());
    } else if (auto* boolean = KyDynamicCast<KyBooleanExtraData>(&item)) {
        const JSONValue* value = in.Member(description, "value");
        if (value == nullptr || value->AsBoolean() == nullptr) return in.Fail("value", "is not a boolean");
        boolean->SetValue(value->AsBoolean()->GetValue());
    } else if (auto* integer = KyDynamicCast<KyIntegerExtraData>(&item)) {
        double value = 0;
        if (!in.Number(description, "value", value)) return false;
        integer->SetValue(JSONTruncateToInt32(value));
    } else if (auto* integers = KyDynamicCast<KyIntegersExtraData>(&item)) {
        std::vector<float> unused;
        const JSONValue* member = in.Member(description, "values");
        const JSONArray* array = member != nullptr ? member->AsArray() : nullptr;
        if (array == nullptr) return in.Fail("values", "is not an array");
        std::vector<int32_t> values;
        for (uint32_t i = 0; i < array->GetCount(); ++i) {
            JSONValuePtr element = array->GetAt(i);
            if (element->AsNumber() == nullptr) return in.Fail("values", "holds something other than numbers");
            values.push_back(JSONTruncateToInt32(element->AsNumber()->GetValue()));
        }
        integers->SetArray(static_cast<uint32_t>(values.size()), values.data());
    } else if (auto* vector = KyDynamicCast<KyVectorExtraData>(&item)) {
        std::vector<float> v;
        if (!in.Floats(description, "value", v, 4)) return false;
        vector->SetValue(v[0], v[1], v[2], v[3]);
    } else if (auto* text = KyDynamicCast<KyStringExtraData>(&item)) {
        const JSONValue* value = in.Member(description, "value");
        // Anything but a text, including the null that JsonOut writes for a null string, leaves
        // the item's value as it was created.
        if (value != nullptr && value->AsString() != nullptr) text->SetValue(KyFixedString(value->AsString()->GetText()));
    } else if (auto* strings = KyDynamicCast<KyStringsExtraData>(&item)) {
        const JSONValue* member = in.Member(description, "values");
        const JSONArray* array = member != nullptr ? member->AsArray() : nullptr;
        if (array == nullptr) return in.Fail("values", "is not an array");
        // Sized before the loop and never grown, because `pointers` holds the c_str() of its
        // elements. With push_back a reallocation could move short strings and leave the earlier
        // pointers dangling.
        std::vector<std::string> texts(array->GetCount());
        std::vector<const char*> pointers(array->GetCount(), nullptr);
        for (uint32_t i = 0; i < array->GetCount(); ++i) {
            JSONValuePtr element = array->GetAt(i);
            // An entry that is not a text stays a null pointer. This is how a null string in the
            // list survives: it is written as null and comes back as null, while "" comes back as
            // an empty text.
            if (element->AsString() == nullptr) continue;
            texts[i] = element->AsString()->GetText();
            pointers[i] = texts[i].c_str();
        }
        strings->SetArray(static_cast<uint32_t>(pointers.size()), pointers.data());
        if (auto* switched = KyDynamicCast<KySwitchStringExtraData>(&item)) {
            // A list without an "index" gets -1.
            double index = -1;
            if (!in.Number(description, "index", index, false)) return false;
            switched->SetIndex(JSONTruncateToInt32(index));
        }
    } else if (auto* binary = KyDynamicCast<KyBinaryExtraData>(&item)) {
        const JSONValue* member = in.Member(description, "bytes");
        // A missing "bytes", or one that is not a text, reads as no data.
        const char* hex = member != nullptr && member->AsString() != nullptr ? member->AsString()->GetText() : "";
        std::vector<uint8_t> bytes;
        // Takes two characters for each byte and looks at both for the terminator, so the step of
        // 2 cannot jump past the end. "0aff" gives the bytes 10 and 255.
        for (const char* c = hex; c[0] != '\0' && c[1] != '\0'; c += 2) {
            unsigned value = 0;
            if (sscanf(c, "%2x", &value) != 1) return in.Fail("bytes", "is not hexadecimal");
            bytes.push_back(static_cast<uint8_t>(value));
        }
        binary->SetData(static_cast<uint32_t>(bytes.size()), bytes.data());
    }
    return true;
}

// =====================================================================
// [SECTION] Fields
// =====================================================================

// One direction of a class's fields: describing writes each value, building
// reads it back (a key that is missing keeps what the object holds).
class Fields {
public:
    virtual ~Fields() = default;
    // The shared Exchange functions follow one pattern: copy the object's values into locals, pass
    // the locals through these calls, and call the setters only when this is true. When
    // describing, the locals come back unchanged and the object is not written.
    virtual bool IsBuilding() const = 0;
    // One value is a number, more an array of exactly that length.
    virtual bool Floats(const char* key, float* values, uint32_t count) = 0;
    // Any length is allowed, so a rule about it, such as 7 values or an even number, is for the
    // calling function to check after reading.
    virtual bool FloatList(const char* key, std::vector<float>& values) = 0;
    // A whole number from `low` to `high`.
    virtual bool Whole(const char* key, int64_t& value, int64_t low, int64_t high) = 0;
    virtual bool Boolean(const char* key, bool& value) = 0;
    // An id in the text and a pointer in memory, with -1 for null. The class of the object is not
    // looked at here; TypedLink adds that.
    virtual bool Link(const char* key, KyObject*& object) = 0;
    // Building replaces the whole list and keeps null entries in place, so positions still match
    // those in the text.
    virtual bool Links(const char* key, std::vector<KyObject*>& objects) = 0;
    virtual bool Texts(const char* key, std::vector<std::string>& texts) = 0;
    // A list of records under the key, each through `record` with its own
    // fields: describing writes `count` of them; building reads as many as
    // the list holds and sets `count` (a missing key reads none).
    virtual bool Records(const char* key, uint32_t& count, const std::function<bool(Fields&, uint32_t)>& record) = 0;
    // Refuses what was read; always false.
    virtual bool Refuse(const char* key, const char* what) = 0;
};

// Arrays of files count in 16 bits.
constexpr size_t kMaxFileArray = 65535;

// Carries an integer of any width through the 64-bit call, with the type's own limits as the
// range. For a uint8_t 255 passes and 256 is refused before the cast could turn it into 0. `value`
// is assigned only on success.
template <typename T>
bool Whole(Fields& fields, const char* key, T& value) {
    int64_t whole = value;
    if (!fields.Whole(key, whole, std::numeric_limits<T>::min(), std::numeric_limits<T>::max())) return false;
    value = static_cast<T>(whole);
    return true;
}

bool Float(Fields& fields, const char* key, float& value) {
    return fields.Floats(key, &value, 1);
}

// Passes r, g and b as one run of three floats starting at color.r, so the three members have to
// lie side by side in that order.
bool Color(Fields& fields, const char* key, KyColor& color) {
    return fields.Floats(key, &color.r, 3);
}

// Adds the class check to a plain link. A null link is accepted; an object that is not a T is
// refused. On that failure `typed` is already null, so callers must stop at false and not use the
// pointer.
template <typename T>
bool TypedLink(Fields& fields, const char* key, T*& typed) {
    KyObject* object = typed;
    if (!fields.Link(key, object)) return false;
    typed = KyDynamicCast<T>(object);
    return object == nullptr || typed != nullptr || fields.Refuse(key, "names an object of another class");
}

// Writes each value at once and ignores ranges, since what it writes comes from a live object. The
// order of calls in an Exchange function is therefore the order of keys in the text, while
// building finds keys by name and does not depend on it.
class Describer : public Fields {
public:
    Describer(JsonOut& out, const Ids& ids) : m_out(out), m_ids(ids) {}
    bool IsBuilding() const override { return false; }
    bool Floats(const char* key, float* values, uint32_t count) override {
        m_out.Key(key);
        // One value is written bare and not as an array of one, because the building side reads a
        // count of 1 as a plain number.
        if (count == 1) m_out.Number(values[0]);
        else m_out.Floats(values, count);
        return true;
    }
    bool FloatList(const char* key, std::vector<float>& values) override {
        m_out.Key(key);
        m_out.Floats(values.data(), static_cast<uint32_t>(values.size()));
        return true;
    }
    // The range is left unnamed because it limits only what is read from a description.
    bool Whole(const char* key, int64_t& value, int64_t, int64_t) override {
        m_out.Key(key);
        m_out.Number(static_cast<double>(value));
        return true;
    }
    bool Boolean(const char* key, bool& value) override {
        m_out.Key(key);
        m_out.Bool(value);
        return true;
    }
    bool Link(const char* key, KyObject*& object) override {
        m_out.Key(key);
        m_out.Number(static_cast<double>(m_ids.Of(object)));
        return true;
    }
    bool Links(const char* key, std::vector<KyObject*>& objects) override {
        std::vector<int64_t> ids;
        for (const KyObject* object : objects) ids.push_back(m_ids.Of(object));
        m_out.Key(key);
        m_out.Ids(ids);
        return true;
    }
    bool Texts(const char* key, std::vector<std::string>& texts) override {
        m_out.Key(key);
        m_out.Open('[');
        for (const std::string& text : texts) m_out.String(text.c_str());
        m_out.Close(']');
        return true;
    }
    bool Records(const char* key, uint32_t& count, const std::function<bool(Fields&, uint32_t)>& record) override {
        m_out.Key(key);
        m_out.Open('[');
        // The same Describer serves the nested records: its output is one running text, and the
        // brackets alone set the record apart. The building side needs a new Builder for each
        // record instead, as its keys are looked up in another JSON object.
        for (uint32_t i = 0; i < count; ++i) {
            m_out.Open('{');
            if (!record(*this, i)) return false;
            m_out.Close('}');
        }
        m_out.Close(']');
        return true;
    }
    bool Refuse(const char*, const char*) override { return false; }

private:
    JsonOut& m_out;
    const Ids& m_ids;
};

// Reads the keys of one JSON object. A missing key succeeds and leaves the caller's variable
// alone, so the value the object was created with goes back in unchanged. A key that is present
// but wrong fails, and the error text names it.
class Builder : public Fields {
public:
    Builder(Reader& in, const JSONObject* description, const std::vector<KyPointer<KyObject>>& objects)
        : m_in(in), m_description(description), m_objects(objects) {}
    bool IsBuilding() const override { return true; }
    bool Floats(const char* key, float* values, uint32_t count) override {
        if (count == 1) return m_in.Float(m_description, key, values[0]);
        // Needed before the call below, which treats a missing key as an error when it is given a
        // length. Here a missing key means that the default stays.
        if (!Present(key)) return true;
        std::vector<float> read;
        if (!m_in.Floats(m_description, key, read, count)) return false;
        std::copy(read.begin(), read.end(), values);
        return true;
    }
    bool FloatList(const char* key, std::vector<float>& values) override {
        if (!Present(key)) return true;
        if (!m_in.Floats(m_description, key, values)) return false;
        // The limit is that of the file format's 16-bit counts, tested here while the key can
        // still be named in the error.
        return values.size() <= kMaxFileArray || Refuse(key, "has more than 65535 values");
    }
    bool Whole(const char* key, int64_t& value, int64_t low, int64_t high) override {
        double number = 0;
        if (!Present(key)) return true;
        if (!m_in.Number(m_description, key, number)) return false;
        // Refuses fractions before the cast would drop them: 2.5 is an error and not 2. Number has
        // already turned away infinities and NaN.
        if (number != std::floor(number) || number < static_cast<double>(low) || number > static_cast<double>(high))
            return Refuse(key, "is not a whole number in its range");
        value = static_cast<int64_t>(number);
        return true;
    }
    bool Boolean(const char* key, bool& value) override {
        if (!Present(key)) return true;
        const JSONValue* member = m_in.Member(m_description, key);
        if (member->AsBoolean() == nullptr) return Refuse(key, "is not a boolean");
        value = member->AsBoolean()->GetValue();
        return true;
    }
    bool Link(const char* key, KyObject*& object) override {
        int64_t id = -1;
        if (!Present(key)) return true;
        // With 4 objects the range is -1 to 3. The second refusal replaces the message about whole
        // numbers with one that speaks of objects.
        if (!Whole(key, id, -1, static_cast<int64_t>(m_objects.size()) - 1))
            return Refuse(key, "names an object that is not there");
        // The objects were all created before any field is read, so a link may point forward to
        // one whose own fields have not been filled in yet.
        object = id < 0 ? nullptr : m_objects[static_cast<size_t>(id)].Get();
        return true;
    }
    bool Links(const char* key, std::vector<KyObject*>& objects) override {
        if (!Present(key)) return true;
        std::vector<int64_t> ids;
        if (!m_in.Ids(m_description, key, ids, m_objects.size())) return false;
        // Tested before `objects` is cleared, so a refused list leaves the caller's as it was.
        if (ids.size() > kMaxFileArray) return Refuse(key, "has more than 65535 entries");
        objects.clear();
        for (int64_t id : ids) objects.push_back(id < 0 ? nullptr : m_objects[static_cast<size_t>(id)].Get());
        return true;
    }
    bool Texts(const char* key, std::vector<std::string>& texts) override {
        if (!Present(key)) return true;
        const JSONArray* array = m_in.Member(m_description, key)->AsArray();
        if (array == nullptr) return Refuse(key, "is not an array");
        if (array->GetCount() > kMaxFileArray) return Refuse(key, "has more than 65535 entries");
        texts.clear();
        for (uint32_t i = 0; i < array->GetCount(); ++i) {
            JSONValuePtr element = array->GetAt(i);
            // Stricter than the string lists of extra data: a null entry is an error here, because
            // std::string has no way to keep it.
            if (element->AsString() == nullptr) return Refuse(key, "holds something other than texts");
            texts.push_back(element->AsString()->GetText());
        }
        return true;
    }
    bool Records(const char* key, uint32_t& count, const std::function<bool(Fields&, uint32_t)>& record) override {
        // Set before the lookup, since here a missing key means no records and not the number the
        // caller came with.
        count = 0;
        if (!Present(key)) return true;
        // Needs a reference of its own. The record callback looks up its keys through the same
        // Reader, and its first lookup replaces what m_keep holds, so `array` must not depend on
        // m_keep alone.
        JSONValuePtr list = m_in.Member(m_description, key);
        const JSONArray* array = list->AsArray();
        if (array == nullptr) return Refuse(key, "is not an array");
        if (array->GetCount() > kMaxFileArray) return Refuse(key, "has more than 65535 entries");
        count = array->GetCount();
        for (uint32_t i = 0; i < count; ++i) {
            JSONValuePtr element = array->GetAt(i);
            if (element->AsObject() == nullptr) return Refuse(key, "holds something other than objects");
            // A Builder over the element, with the same Reader and object list: keys are looked up
            // inside the record, while link ids still count through the whole file. `element`
            // holds the record for as long as the callback runs.
            Builder fields(m_in, element->AsObject(), m_objects);
            if (!record(fields, i)) return false;
        }
        return true;
    }
    bool Refuse(const char* key, const char* what) override { return m_in.Fail(key, what); }

private:
    // Tells a missing key from a wrong one; the methods that keep defaults ask this first.
    bool Present(const char* key) const { return m_in.Member(m_description, key) != nullptr; }

    Reader& m_in;
    const JSONObject* m_description;
    // A reference to the list in BuildFromDescription, which is complete before the first Builder
    // is made and does not change while one is in use.
    const std::vector<KyPointer<KyObject>>& m_objects;
};

// The flags word of every property class that keeps one.
template <typename... T>
bool ExchangeFlags(Fields& fields, KyObject& object) {
    // Tries the casts of the listed classes one after another. An object that is none of them
    // writes and reads no "flags" key and still succeeds; after a failed exchange the remaining
    // classes are skipped.
    bool exchanged = true;
    auto one = [&](auto* property) {
        if (property == nullptr || !exchanged) return;
        uint16_t flags = property->GetFlags();
        exchanged = Whole(fields, "flags", flags);
        // The setter runs only when building; this guard is what lets DescribeFile pass an object
        // it holds as const.
        if (exchanged && fields.IsBuilding()) property->SetFlags(flags);
    };
    (one(KyDynamicCast<T>(&object)), ...);
    return exchanged;
}

// A map's texture, sampler flags, anisotropy, transform (translate u v,
// rotate, scale u v, centre u v; none when empty) and its class's fields.
bool ExchangeMap(Fields& fields, KyTexturingProperty::Map& map) {
    const bool building = fields.IsBuilding();
    KyTexture* texture = map.GetTexture();
    uint16_t flags = map.GetFlags(), anisotropy = map.GetMaxAnisotropy();
    // Stays empty when the map has no transform, and the empty array is what the text then shows.
    // The order set up here is the one the indices 0 to 6 take apart again below.
    std::vector<float> transform;
    // The method used when the description gives a transform without naming one. It is written
    // even when there is no transform, and building then has no use for it.
    uint32_t method = KyTextureTransform::kFlipV;
    if (const KyTextureTransform* t = map.GetTextureTransform()) {
        transform = {t->GetTranslate()[0], t->GetTranslate()[1], t->GetRotate(), t->GetScale()[0],
                     t->GetScale()[1],     t->GetCenter()[0],    t->GetCenter()[1]};
        method = t->GetMethod();
    }
    // All common fields are read before the first setter, so a bad value among them leaves the map
    // untouched.
    if (!TypedLink(fields, "texture", texture) || !Whole(fields, "flags", flags) ||
        !Whole(fields, "anisotropy", anisotropy) || !fields.FloatList("transform", transform) ||
        !Whole(fields, "transformMethod", method))
        return false;
    if (building) {
        // The length can only be judged here, after FloatList has taken any number of values: 0
        // means no transform and 7 a whole one. Without this test the indices up to 6 would run
        // past a shorter list.
        if (!transform.empty() && transform.size() != 7) return fields.Refuse("transform", "does not hold 7 values");
        map.SetTexture(texture);
        map.SetFlags(flags);
        map.SetMaxAnisotropy(anisotropy);
        if (!transform.empty()) {
            const float translate[2] = {transform[0], transform[1]}, scale[2] = {transform[3], transform[4]},
                        center[2] = {transform[5], transform[6]};
            map.SetTextureTransform(new (std::nothrow) KyTextureTransform(translate, transform[2], scale, center, method));
        }
    }
    // ClassCode picks the static casts below, so a map class must answer with the code of its own
    // branch. Plain maps match none of the three and end with the common fields.
    if (map.ClassCode() == 1) {
        auto* bump = static_cast<KyTexturingProperty::BumpMap*>(&map);
        float luma[2] = {bump->GetLumaScale(), bump->GetLumaOffset()};
        float matrix[4] = {bump->GetBumpMat()[0], bump->GetBumpMat()[1], bump->GetBumpMat()[2], bump->GetBumpMat()[3]};
        if (!fields.Floats("luma", luma, 2) || !fields.Floats("bumpMatrix", matrix, 4)) return false;
        if (building) {
            bump->SetLumaScale(luma[0]);
            bump->SetLumaOffset(luma[1]);
            bump->SetBumpMat(matrix[0], matrix[1], matrix[2], matrix[3]);
        }
    } else if (map.ClassCode() == 2) {
        auto* parallax = static_cast<KyTexturingProperty::ParallaxMap*>(&map);
        float offset = parallax->GetOffset();
        if (!Float(fields, "offset", offset)) return false;
        if (building) parallax->SetOffset(offset);
    } else if (map.ClassCode() == 3) {
        auto* shader = static_cast<KyTexturingProperty::ShaderMap*>(&map);
        uint32_t id = shader->GetID();
        if (!Whole(fields, "id", id)) return false;
        if (building) shader->SetID(id);
    }
    return true;
}

// The apply mode, the maps by slot (a bump map at 5, a parallax map at 7,
// plain maps elsewhere) and the shader maps by index.
bool ExchangeTexturing(Fields& fields, KyTexturingProperty& texturing) {
    // `building` splits the two record callbacks below: describing looks up a map that exists,
    // building makes one and gives it to the property.
    const bool building = fields.IsBuilding();
    int64_t apply = texturing.GetApplyMode();
    // Restricted to 0 to 7, so the cast to uint32_t below cannot change the value.
    if (!fields.Whole("applyMode", apply, 0, 7)) return false;
    if (building) texturing.SetApplyMode(static_cast<uint32_t>(apply));
    // Only filled slots are written, each with its number: maps at 0 and 5 become two records with
    // "slot" 0 and "slot" 5. Empty slots leave no trace, and the order of the records carries no
    // meaning for building.
    std::vector<uint32_t> slots, indices;
    for (uint32_t i = 0; i < texturing.GetMapCount(); ++i)
        if (texturing.GetMap(i) != nullptr) slots.push_back(i);
    for (uint32_t i = 0; i < texturing.GetShaderMapCount(); ++i)
        if (texturing.GetShaderMap(i) != nullptr) indices.push_back(i);
    uint32_t mapCount = static_cast<uint32_t>(slots.size()), shaderCount = static_cast<uint32_t>(indices.size());
    auto map = [&](Fields& record, uint32_t i) {
        // When describing, `i` counts records and slots[i] turns it into the slot. When building,
        // the slot starts at 0 and comes from the record, so a record without the key goes to slot
        // 0.
        int64_t slot = building ? 0 : slots[i];
        if (!record.Whole("slot", slot, 0, static_cast<int64_t>(kMaxFileArray) - 1)) return false;
        if (!building) return ExchangeMap(record, *texturing.GetMap(static_cast<uint32_t>(slot)));
        // The slot decides the class, so it has to be read before the map can be made, and the
        // fields of that class are read after that. Fields of another class in the record are not
        // looked at.
        KyTexturingProperty::Map* made = slot == KyTexturingProperty::kBump ? new (std::nothrow) KyTexturingProperty::BumpMap()
                                         : slot == KyTexturingProperty::kParallax
                                             ? new (std::nothrow) KyTexturingProperty::ParallaxMap()
                                             : new (std::nothrow) KyTexturingProperty::Map();
        // SetMap comes last, so the property never holds a half-read map. Until it succeeds the
        // map belongs to this function, which deletes it on each failure; deleting the null of a
        // failed allocation does nothing.
        if (made == nullptr || !ExchangeMap(record, *made) || !texturing.SetMap(static_cast<uint32_t>(slot), made)) {
            delete made;
            return record.Refuse("slot", "cannot hold the map");
        }
        return true;
    };
    auto shaderMap = [&](Fields& record, uint32_t i) {
        int64_t index = building ? 0 : indices[i];
        if (!record.Whole("index", index, 0, static_cast<int64_t>(kMaxFileArray) - 1)) return false;
        if (!building) return ExchangeMap(record, *texturing.GetShaderMap(static_cast<uint32_t>(index)));
        auto* made = new (std::nothrow) KyTexturingProperty::ShaderMap();
        // The same ownership rule as for the maps: only a successful SetShaderMap ends this
        // function's claim to the object.
        if (made == nullptr || !ExchangeMap(record, *made) || !texturing.SetShaderMap(static_cast<uint32_t>(index), made)) {
            delete made;
            return record.Refuse("index", "cannot hold the shader map");
        }
        return true;
    };
    // The records of both lists run inside these calls, so the locals that the callbacks capture
    // by reference are still alive.
    return fields.Records("maps", mapCount, map) && fields.Records("shaderMaps", shaderCount, shaderMap);
}

// Copies the whole state into locals, exchanges it in one chain and sets it in one block. The
// chain stops at its first failure, before any setter has run.
bool ExchangeTextureEffect(Fields& fields, KyTextureEffect& effect) {
    KyMatrix3 matrix = effect.GetModelProjectionMatrix();
    KyPoint3 translation = effect.GetModelProjectionTranslation();
    int64_t filter = effect.GetTextureFilter(), clamp = effect.GetTextureClamp(),
            generation = effect.GetCoordinateGenerationType();
    uint16_t anisotropy = effect.GetMaxAnisotropy();
    uint32_t type = static_cast<uint32_t>(effect.GetTextureType());
    KyTexture* texture = effect.GetEffectTexture();
    bool planeEnable = effect.GetClippingPlaneEnable();
    const KyPlane& plane = effect.GetModelClippingPlane();
    // The plane travels as x, y, z of the normal and then the constant, and is put together again
    // in that order at the end.
    float planeValues[4] = {plane.normal.x, plane.normal.y, plane.normal.z, plane.constant};
    // The ranges from the first to the last enumerator are what make the enum casts below valid.
    // &matrix.m[0][0] lets nine floats be read straight into the local copy of the matrix.
    if (!fields.Floats("projection", &matrix.m[0][0], 9) || !fields.Floats("projectionTranslation", &translation.x, 3) ||
        !fields.Whole("filter", filter, KyTexturingProperty::kFilterNearest, KyTexturingProperty::kFilterAnisotropic) ||
        !fields.Whole("clamp", clamp, KyTexturingProperty::kClampSClampT, KyTexturingProperty::kWrapSWrapT) ||
        !fields.Whole("coordinateGeneration", generation, KyTextureEffect::kWorldParallel,
                      KyTextureEffect::kDiffuseCubeMap) ||
        !Whole(fields, "anisotropy", anisotropy) || !Whole(fields, "textureType", type) ||
        !TypedLink(fields, "texture", texture) || !fields.Boolean("clippingPlane", planeEnable) ||
        !fields.Floats("plane", planeValues, 4))
        return false;
    if (!fields.IsBuilding()) return true;
    effect.SetModelProjectionMatrix(matrix);
    effect.SetModelProjectionTranslation(translation);
    effect.SetTextureFilter(static_cast<KyTexturingProperty::FilterMode>(filter));
    effect.SetTextureClamp(static_cast<KyTexturingProperty::ClampMode>(clamp));
    effect.SetCoordinateGenerationType(static_cast<KyTextureEffect::CoordGenType>(generation));
    effect.SetMaxAnisotropy(anisotropy);
    effect.SetTextureType(type);
    effect.SetEffectTexture(texture);
    effect.SetClippingPlaneEnable(planeEnable);
    effect.SetModelClippingPlane({{planeValues[0], planeValues[1], planeValues[2]}, planeValues[3]});
    return true;
}

// Does the flags first, for the classes that have them, and then the fields of the one class that
// matches. Classes with flags alone, or with nothing of their own, fall through to the final true.
bool ExchangeProperty(Fields& fields, KyProperty& property) {
    if (!ExchangeFlags<KyAlphaProperty, KyDitherProperty, KyFogProperty, KyShadeProperty, KySpecularProperty,
                       KyStencilProperty, KyVertexColorProperty, KyWireframeProperty, KyZBufferProperty>(fields,
                                                                                                         property))
        return false;
    const bool building = fields.IsBuilding();
    if (auto* alpha = KyDynamicCast<KyAlphaProperty>(&property)) {
        // Read as uint8_t, so Whole limits it to 0 to 255.
        uint8_t reference = alpha->GetTestRef();
        if (!Whole(fields, "testRef", reference)) return false;
        if (building) alpha->SetTestRef(reference);
    } else if (auto* fog = KyDynamicCast<KyFogProperty>(&property)) {
        float depth = fog->GetDepth();
        KyColor color = fog->GetFogColor();
        if (!Float(fields, "depth", depth) || !Color(fields, "color", color)) return false;
        if (building) {
            fog->SetDepth(depth);
            fog->SetFogColor(color);
        }
    } else if (auto* material = KyDynamicCast<KyMaterialProperty>(&property)) {
        KyColor ambient = material->GetAmbientColor(), diffuse = material->GetDiffuseColor(),
                specular = material->GetSpecularColor(), emissive = material->GetEmittance();
        float shine = material->GetShineness(), alpha = material->GetAlpha();
        // Each colour is exchanged as three values; the material's alpha has a key of its own. A
        // missing key leaves that local at the material's present value, and the setter below
        // writes the same value back.
        if (!Color(fields, "ambient", ambient) || !Color(fields, "diffuse", diffuse) ||
            !Color(fields, "specular", specular) || !Color(fields, "emissive", emissive) ||
            !Float(fields, "shine", shine) || !Float(fields, "alpha", alpha))
            return false;
        if (building) {
            material->SetAmbientColor(ambient);
            material->SetDiffuseColor(diffuse);
            material->SetSpecularColor(specular);
            material->SetEmittance(emissive);
            material->SetShineness(shine);
            material->SetAlpha(alpha);
        }
    } else if (auto* texturing = KyDynamicCast<KyTexturingProperty>(&property)) {
        return ExchangeTexturing(fields, *texturing);
    } else if (auto* stencil = KyDynamicCast<KyStencilProperty>(&property)) {
        uint32_t reference = stencil->GetStencilReference(), mask = stencil->GetStencilMask();
        if (!Whole(fields, "reference", reference) || !Whole(fields, "mask", mask)) return false;
        if (building) {
            stencil->SetStencilReference(reference);
            stencil->SetStencilMask(mask);
        }
    }
    return true;
}

// The switch and the unaffected nodes come first for all effects, then the fields by class. These
// common setters run before the class's fields are read, so a later failure leaves this object
// partly set; BuildFromDescription then gives up the whole build.
bool ExchangeEffect(Fields& fields, KyDynamicEffect& effect) {
    const bool building = fields.IsBuilding();
    bool on = effect.GetSwitch();
    std::vector<KyObject*> unaffected;
    // Walks from tail to head, while building attaches the ids in the order written. The same
    // pairing is used for a node's effects, and both directions have to change together.
    for (auto* entry = effect.GetUnaffectedNodeList().GetTail(); entry != nullptr; entry = entry->previous)
        unaffected.push_back(entry->item);
    if (!fields.Boolean("on", on) || !fields.Links("unaffected", unaffected)) return false;
    if (building) {
        effect.SetSwitch(on);
        for (KyObject* object : unaffected) {
            // Links takes any object, so the class is checked here. A null entry does not count as
            // a node either.
            auto* node = KyDynamicCast<KyNode>(object);
            if (node == nullptr) return fields.Refuse("unaffected", "names something other than a node");
            effect.AttachUnaffectedNode(node);
        }
    }
    // A texture effect has no light colours, so it leaves before the part for lights.
    if (auto* texture = KyDynamicCast<KyTextureEffect>(&effect)) return ExchangeTextureEffect(fields, *texture);
    auto* light = KyDynamicCast<KyLight>(&effect);
    if (light == nullptr) return true;
    float dimmer = light->GetDimmer();
    KyColor ambient = light->GetAmbientColor(), diffuse = light->GetDiffuseColor(), specular = light->GetSpecularColor();
    if (!Float(fields, "dimmer", dimmer) || !Color(fields, "ambient", ambient) || !Color(fields, "diffuse", diffuse) ||
        !Color(fields, "specular", specular))
        return false;
    if (building) {
        light->SetDimmer(dimmer);
        light->SetAmbientColor(ambient);
        light->SetDiffuseColor(diffuse);
        light->SetSpecularColor(specular);
    }
    // This test and the one for spot lights are separate and not an else-if: a light that passes
    // both casts exchanges its attenuation and its cone.
    if (auto* point = KyDynamicCast<KyPointLight>(light)) {
        float attenuation[3] = {point->GetConstantAttenuation(), point->GetLinearAttenuation(),
                                point->GetQuadraticAttenuation()};
        if (!fields.Floats("attenuation", attenuation, 3)) return false;
        if (building) {
            point->SetConstantAttenuation(attenuation[0]);
            point->SetLinearAttenuation(attenuation[1]);
            point->SetQuadraticAttenuation(attenuation[2]);
        }
    }
    if (auto* spot = KyDynamicCast<KySpotLight>(light)) {
        float outer = spot->GetSpotAngle(), inner = spot->GetInnerSpotAngle(), exponent = spot->GetSpotExponent();
        // Angles and exponent pass through as the object keeps them, without any conversion of
        // units.
        if (!Float(fields, "spotAngle", outer) || !Float(fields, "innerSpotAngle", inner) ||
            !Float(fields, "spotExponent", exponent))
            return false;
        if (building) {
            spot->SetSpotAngle(outer);
            spot->SetInnerSpotAngle(inner);
            spot->SetSpotExponent(exponent);
        }
    }
    return true;
}

// Materials by name (a name nothing knows makes the single-shader material
// of that name, as loading does) and which one is active.
bool ExchangeRenderObject(Fields& fields, KyRenderObject& object) {
    std::vector<std::string> materials;
    for (uint32_t i = 0; i < object.GetMaterialCount(); ++i) {
        const KyMaterial* material = object.GetMaterialInstance(i)->GetMaterial();
        // A missing material or name is written as "", so the list keeps one entry for each
        // instance and "activeMaterial" still counts correctly.
        materials.push_back(material != nullptr && material->GetName().Exists() ? material->GetName().GetText() : "");
    }
    int32_t active = object.GetActiveMaterialIndex();
    if (!fields.Texts("materials", materials) || !Whole(fields, "activeMaterial", active)) return false;
    if (fields.IsBuilding()) {
        for (const std::string& name : materials) {
            const KyFixedString fixed(name.c_str());
            // Looks for a known material first and creates one only when there is none, so a name
            // that already stands for a material keeps that material.
            KyPointer<KyMaterial> material = KyMaterial::GetMaterial(fixed);
            if (!material) material = KyMaterial::GetOrCreateMaterial(fixed);
            object.ApplyMaterial(material);
        }
        // The index counts the instances, so it can be used only after the loop above has applied
        // them. -1 becomes 4294967295 in the cast; when the lookup gives no instance, the active
        // material is set to null.
        const KyMaterialInstance* instance = object.GetMaterialInstance(static_cast<uint32_t>(active));
        object.SetActiveMaterial(instance != nullptr ? instance->GetMaterial() : nullptr);
    }
    if (auto* box = KyDynamicCast<FVBox>(&object)) {
        KyPoint3 half = box->GetHalfExtents();
        if (!fields.Floats("halfExtents", &half.x, 3)) return false;
        // Goes through the setter, so extents from a description are clamped like those from a
        // file.
        if (fields.IsBuilding()) box->SetHalfExtents(half);
    }
    return true;
}

// Covers what a node has beyond its placement. Children and effects are written by DescribeFile
// and linked in the last pass of BuildFromDescription, not here.
bool ExchangeNode(Fields& fields, KyNode& node) {
    const bool building = fields.IsBuilding();
    // Stands apart from the chain that follows, so a LOD node that is also a switch node goes on
    // to exchange its index and switch flags there.
    if (auto* lod = KyDynamicCast<KyLODNode>(&node)) {
        bool active = lod->GetLODActive();
        KyLODData* data = lod->GetLODData();
        if (!fields.Boolean("lodActive", active) || !TypedLink(fields, "lodData", data)) return false;
        if (building) {
            lod->SetLODActive(active);
            lod->SetLODData(data);
        }
    }
    if (auto* switched = KyDynamicCast<KySwitchNode>(&node)) {
        int32_t index = switched->GetIndex();
        uint16_t flags = switched->GetSwitchFlags();
        if (!Whole(fields, "index", index) || !Whole(fields, "switchFlags", flags)) return false;
        if (building) {
            switched->SetIndex(index);
            switched->SetSwitchFlags(flags);
        }
    } else if (auto* sorting = KyDynamicCast<KySortAdjustNode>(&node)) {
        int64_t mode = sorting->GetSortingMode();
        // The enumerators' range makes the cast below valid; a mode outside it fails with the
        // key's name.
        if (!fields.Whole("sortingMode", mode, KySortAdjustNode::kSortingInherit, KySortAdjustNode::kSortingOff))
            return false;
        if (building) sorting->SetSortingMode(static_cast<KySortAdjustNode::SortingMode>(mode));
    } else if (auto* bsp = KyDynamicCast<KyBSPNode>(&node)) {
        const KyPlane& plane = bsp->GetModelPlane();
        float values[4] = {plane.normal.x, plane.normal.y, plane.normal.z, plane.constant};
        if (!fields.Floats("plane", values, 4)) return false;
        if (building) bsp->SetModelPlane({{values[0], values[1], values[2]}, values[3]});
    } else if (auto* billboard = KyDynamicCast<KyBillboardNode>(&node)) {
        int64_t mode = billboard->GetMode();
        if (!fields.Whole("mode", mode, KyBillboardNode::kAlwaysFaceCamera, KyBillboardNode::kRigidFaceCenter))
            return false;
        if (building) billboard->SetMode(static_cast<KyBillboardNode::FaceMode>(mode));
    }
    return true;
}

// Handles the two kinds of LOD data one after the other. Data that is neither has nothing to
// exchange and succeeds.
bool ExchangeLODData(Fields& fields, KyLODData& data) {
    if (auto* ranges = KyDynamicCast<KyRangeLODData>(&data)) {
        KyPoint3 center = ranges->GetCenter();
        // Flattens the ranges into one list, two numbers to each: (0, 10) and (10, 50) become 0,
        // 10, 10, 50. Building divides the length by 2 to get the count back.
        std::vector<float> nearFar;
        for (uint32_t i = 0; i < ranges->GetRangeCount(); ++i) {
            nearFar.push_back(ranges->GetRange(i).nearDistance);
            nearFar.push_back(ranges->GetRange(i).farDistance);
        }
        if (!fields.Floats("center", &center.x, 3) || !fields.FloatList("ranges", nearFar)) return false;
        if (!fields.IsBuilding()) return true;
        // An odd length would leave the last near distance without its far one, and the division
        // below would drop it unseen.
        if (nearFar.size() % 2 != 0) return fields.Refuse("ranges", "is not a list of near and far pairs");
        ranges->SetCenter(center);
        // The setter can itself refuse the ranges, and its false becomes an error with the key's
        // name.
        return ranges->SetRanges(nearFar.data(), static_cast<uint32_t>(nearFar.size() / 2)) ||
               fields.Refuse("ranges", "could not be kept");
    }
    auto* screen = KyDynamicCast<KyScreenLODData>(&data);
    if (screen == nullptr) return true;
    const KyBound& bound = screen->GetBound();
    // The centre's x, y, z and then the radius, taken apart in the same order below.
    float sphere[4] = {bound.center.x, bound.center.y, bound.center.z, bound.radius};
    std::vector<float> proportions;
    for (uint32_t i = 0; i < screen->GetProportionCount(); ++i) proportions.push_back(screen->GetProportion(i));
    if (!fields.Floats("bound", sphere, 4) || !fields.FloatList("proportions", proportions)) return false;
    if (!fields.IsBuilding()) return true;
    screen->SetBound({{sphere[0], sphere[1], sphere[2]}, sphere[3]});
    return screen->SetProportions(proportions.data(), static_cast<uint32_t>(proportions.size())) ||
           fields.Refuse("proportions", "could not be kept");
}

// Writes the palette as two lists that run side by side: names[i] belongs to objects[i]. The link
// to the scene is separate from them.
bool ExchangePalette(Fields& fields, KyDefaultAVObjectPalette& palette) {
    KyAVObject* scene = palette.GetScene();
    std::vector<std::string> names;
    std::vector<KyObject*> objects;
    // One callback fills both lists, which is what keeps them in step.
    palette.ForEach([&](const char* name, KyAVObject* object) {
        names.push_back(name);
        objects.push_back(object);
    });
    if (!TypedLink(fields, "scene", scene) || !fields.Texts("names", names) || !fields.Links("objects", objects))
        return false;
    if (!fields.IsBuilding()) return true;
    // The lists are read on their own and may differ in length, and the loop below indexes both by
    // the length of `names`.
    if (names.size() != objects.size()) return fields.Refuse("objects", "does not pair with the names");
    palette.SetScene(scene);
    for (size_t i = 0; i < names.size(); ++i) {
        auto* placed = KyDynamicCast<KyAVObject>(objects[i]);
        // A bad entry stops the loop with the earlier ones already in the palette; the failed
        // build then ends before the stream is given anything.
        if (placed == nullptr) return fields.Refuse("objects", "names something other than a placed object");
        palette.SetAVObject(names[i].c_str(), placed);
    }
    return true;
}

// The one entry point for both directions, with a Describer or a Builder as `fields`. The first
// family that matches takes the object. An object of no family, such as a camera, succeeds with
// nothing exchanged, since its fields are handled by the callers.
bool ExchangeFields(Fields& fields, KyObject& object) {
    if (auto* property = KyDynamicCast<KyProperty>(&object)) return ExchangeProperty(fields, *property);
    if (auto* effect = KyDynamicCast<KyDynamicEffect>(&object)) return ExchangeEffect(fields, *effect);
    if (auto* renderObject = KyDynamicCast<KyRenderObject>(&object)) return ExchangeRenderObject(fields, *renderObject);
    if (auto* node = KyDynamicCast<KyNode>(&object)) return ExchangeNode(fields, *node);
    if (auto* data = KyDynamicCast<KyLODData>(&object)) return ExchangeLODData(fields, *data);
    if (auto* palette = KyDynamicCast<KyDefaultAVObjectPalette>(&object)) return ExchangePalette(fields, *palette);
    return true;
}

// The classes a description holds besides extra data. A subclass of one of
// them may keep more than its description would say, so classes match
// exactly.
bool IsDescribed(const KyObject& object) {
    static const KyRTTI* const kClasses[] = {
        &KyNode::ms_RTTI, &KyCamera::ms_RTTI, &KyAlphaProperty::ms_RTTI, &KyDitherProperty::ms_RTTI,
        &KyFogProperty::ms_RTTI, &KyMaterialProperty::ms_RTTI, &KyRendererSpecificProperty::ms_RTTI,
        &KyShadeProperty::ms_RTTI, &KySpecularProperty::ms_RTTI, &KyStencilProperty::ms_RTTI,
        &KyVertexColorProperty::ms_RTTI, &KyWireframeProperty::ms_RTTI, &KyZBufferProperty::ms_RTTI,
        &KyCustomProperty::ms_RTTI, &KyTexturingProperty::ms_RTTI, &KyTextureEffect::ms_RTTI, &KyAmbientLight::ms_RTTI, &KyDirectionalLight::ms_RTTI,
        &KyPointLight::ms_RTTI, &KySpotLight::ms_RTTI, &FVBox::ms_RTTI, &KySwitchNode::ms_RTTI,
        &KyLODNode::ms_RTTI, &KySortAdjustNode::ms_RTTI, &KyBSPNode::ms_RTTI, &KyBillboardNode::ms_RTTI,
        &KyRangeLODData::ms_RTTI, &KyScreenLODData::ms_RTTI, &KyDefaultAVObjectPalette::ms_RTTI,
    };
    // Compares the exact type and not the base classes, so a class is described only when it is
    // listed here. A new one needs its entry here as well as its branch in an Exchange function.
    for (const KyRTTI* type : kClasses)
        if (object.IsExactKindOf(type)) return true;
    return false;
}

}  // namespace

// Writes into a local text and copies it to `json` only at the end, so a failure leaves the
// caller's string as it was and sets `error` alone. The first object without a description ends
// the whole call: a file is described completely or not at all.
bool DescribeFile(const KyStream& stream, std::string& json, std::string& error) {
    JsonOut out;
    // Built over the whole list before anything is written, so that links to later objects have
    // their ids too.
    const Ids ids(stream);
    out.Open('{');
    out.Key("objects");
    out.Open('[');
    for (uint32_t i = 0; i < stream.GetLoadedObjectCount(); ++i) {
        const KyObject* object = stream.GetLoadedObject(i);
        // A gap cannot be skipped: the ids are positions, and leaving one out would shift all the
        // objects behind it.
        if (object == nullptr) {
            error = "object " + std::to_string(i) + " was not loaded";
            return false;
        }
        out.Newline();
        out.Open('{');
        out.Key("class");
        out.String(object->GetRTTI()->GetName());
        // Extra data has its own pair of functions and leaves the loop early, so it never reaches
        // the class list of IsDescribed.
        if (const auto* item = KyDynamicCast<KyExtraData>(object)) {
            if (!DescribeExtra(out, *item)) {
                error = std::string("no description for ") + object->GetRTTI()->GetName();
                return false;
            }
            out.Close('}');
            continue;
        }
        // Only a texture that is exactly this class and refers to an external file is written
        // here. One that carries pixels or renderer data falls through to IsDescribed, which does
        // not list the class, and ends in the error below; its pixels would otherwise be lost
        // without notice.
        if (const auto* texture = KyDynamicCast<KySourceTexture>(object);
            texture != nullptr && texture->IsExactKindOf(&KySourceTexture::ms_RTTI) &&
            texture->GetSourcePixelData() == nullptr && texture->GetPersistentSourceRendererData() == nullptr) {
            DescribeNamed(out, *texture, ids);
            const KyTexture::FormatRequest& request = texture->GetFormatRequest();
            out.Key("file");
            out.String(texture->GetFileName().GetText());
            out.Key("layout");
            out.Number(request.m_ePixelLayout);
            out.Key("alpha");
            out.Number(request.m_eAlphaFormat);
            out.Key("mipmap");
            out.Number(request.m_eMipMapped);
            out.Key("static");
            out.Bool(texture->GetStatic());
            out.Close('}');
            continue;
        }
        if (!IsDescribed(*object)) {
            error = std::string("no description for ") + object->GetRTTI()->GetName();
            return false;
        }
        // Placed objects are tried first, because DescribePlaced already writes the named part.
        // LOD data and the like that pass neither cast go straight to their fields and get no
        // "name".
        if (const auto* placed = KyDynamicCast<KyAVObject>(object)) DescribePlaced(out, *placed, ids);
        else if (const auto* named = KyDynamicCast<KyObjectNET>(object)) DescribeNamed(out, *named, ids);
        if (const auto* camera = KyDynamicCast<KyCamera>(object)) DescribeCamera(out, *camera);
        if (const auto* node = KyDynamicCast<KyNode>(object)) {
            std::vector<int64_t> children;
            // Walks the slots, empty ones included: a null child gives -1, so the position in this
            // list is the slot number that building passes to SetAt.
            for (uint32_t c = 0; c < node->GetArrayCount(); ++c) children.push_back(ids.Of(node->GetAt(c)));
            out.Key("children");
            out.Ids(children);
            std::vector<int64_t> effects;
            // From tail to head; building attaches the effects in the order written here.
            for (auto* entry = node->GetEffectList().GetTail(); entry != nullptr; entry = entry->previous)
                effects.push_back(ids.Of(entry->item));
            out.Key("effects");
            out.Ids(effects);
        }
        // Describing only reads: the exchange writes to the object when building.
        Describer fields(out, ids);
        ExchangeFields(fields, const_cast<KyObject&>(*object));
        out.Close('}');
    }
    // Added to the text directly, so the closing bracket stands on a line of its own without a
    // comma before it.
    out.Text() += "\n";
    out.Close(']');
    std::vector<int64_t> top;
    for (uint32_t i = 0; i < stream.GetObjectCount(); ++i) top.push_back(ids.Of(stream.GetObjectAt(i)));
    out.Key("top");
    out.Ids(top);
    out.Close('}');
    json = out.Text() + "\n";
    return true;
}

// Works in three passes over the same list: create the objects, fill in their own fields, then
// attach them to each other. The stream is touched only by the last loop, so a description that
// fails earlier inserts nothing into it.
bool BuildFromDescription(const char* json, KyStream& stream, std::string& error) {
    const char* cursor = json;
    JSONValuePtr root = JSONParseText(&cursor, nullptr);
    if (!root || root->AsObject() == nullptr) {
        error = "the description is not a JSON object";
        return false;
    }
    Reader in(error);
    const JSONObject* top = root->AsObject();
    // Held by a counted pointer, because `list` is used across many lookups through `in`.
    JSONValuePtr objectsValue = top->GetMember(JSONKey::Intern("objects"));
    const JSONArray* list = objectsValue ? objectsValue->AsArray() : nullptr;
    if (list == nullptr) return in.Fail("objects", "is not an array");

    // Every object first, then their links.
    std::vector<KyPointer<KyObject>> objects;
    // Plain pointers into the parsed tree, one for each object at the same index. `root` must stay
    // in scope until the last pass is done with them.
    std::vector<JSONObject*> descriptions;
    for (uint32_t i = 0; i < list->GetCount(); ++i) {
        JSONValuePtr element = list->GetAt(i);
        JSONObject* description = element->AsObject();
        if (description == nullptr) return in.Fail("objects", "holds something other than objects");
        const JSONValue* className = in.Member(description, "class");
        if (className == nullptr || className->AsString() == nullptr) return in.Fail("class", "is missing");
        // The class is found by the name its loader is registered under, so a description with an
        // FVBox needs RegisterBoxLoader to have been called. A name without a loader and a loader
        // that gives no object end in the same error.
        KyObjectCreateFunction create = KyStream::GetLoader(className->AsString()->GetText());
        KyPointer<KyObject> object = create != nullptr ? create(nullptr, 0) : nullptr;
        if (!object) {
            error = std::string("cannot create ") + className->AsString()->GetText();
            return false;
        }
        objects.push_back(object);
        descriptions.push_back(description);
    }
    // Runs after the whole list has been created, so the links among an object's own fields can
    // name any object, before or after it.
    for (size_t i = 0; i < objects.size(); ++i) {
        const JSONObject* description = descriptions[i];
        const JSONValue* name = in.Member(description, "name");
        // A missing name, or the null that describing writes for one, makes a fixed string from a
        // null pointer and not from "".
        const KyFixedString fixedName(name != nullptr && name->AsString() != nullptr ? name->AsString()->GetText() : nullptr);
        // The same early exits as in DescribeFile, and in the same order: extra data, then
        // textures, then the class list.
        if (auto* item = KyDynamicCast<KyExtraData>(objects[i].Get())) {
            item->SetName(fixedName);
            if (!ReadExtra(in, description, *item)) return false;
            continue;
        }
        if (auto* texture = KyDynamicCast<KySourceTexture>(objects[i].Get())) {
            texture->SetName(fixedName);
            if (!ReadTexture(in, description, *texture)) return false;
            continue;
        }
        // A registered loader is not enough: the class must also be one whose fields the Exchange
        // functions know. This refuses a known class that would otherwise be built with its data
        // silently missing.
        if (!IsDescribed(*objects[i])) {
            error = std::string("no description for ") + objects[i]->GetRTTI()->GetName();
            return false;
        }
        if (auto* named = KyDynamicCast<KyObjectNET>(objects[i].Get())) named->SetName(fixedName);
        Builder fields(in, description, objects);
        if (!ExchangeFields(fields, *objects[i])) return false;
        auto* placed = KyDynamicCast<KyAVObject>(objects[i].Get());
        if (placed == nullptr) continue;
        double flags = placed->GetFlags();
        std::vector<float> translate, rotate;
        float scale = 1.0f;
        // Both required arrays fail here when they are missing, which makes the indices below
        // valid. "flags" keeps the object's own value and "scale" takes 1 when left out.
        if (!in.Number(description, "flags", flags, false) || !in.Floats(description, "translate", translate, 3) ||
            !in.Floats(description, "rotate", rotate, 9) || !in.Float(description, "scale", scale))
            return false;
        placed->SetFlags(static_cast<uint16_t>(flags));
        placed->SetTranslate({translate[0], translate[1], translate[2]});
        KyMatrix3 matrix;
        // Row by row: r = 1 and c = 2 take rotate[5], the order in which DescribePlaced wrote the
        // nine values.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) matrix.m[r][c] = rotate[r * 3 + c];
        placed->SetRotate(matrix);
        placed->SetScale(scale);
        // Cameras are placed objects without an Exchange function, so their fields are read here,
        // after the transform.
        if (auto* camera = KyDynamicCast<KyCamera>(placed); camera != nullptr && !ReadCamera(in, description, *camera))
            return false;
    }
    // Turns an id into an object, and -1 into null. It does no bounds check, so only ids that Ids
    // or an explicit test has passed may come here.
    auto at = [&objects](int64_t id) { return id < 0 ? nullptr : objects[static_cast<size_t>(id)].Get(); };
    // A pass of its own, because the cycle test below walks the parent links that earlier rounds
    // have made. By now each object also has its name, fields and transform.
    for (size_t i = 0; i < objects.size(); ++i) {
        auto* named = KyDynamicCast<KyObjectNET>(objects[i].Get());
        // Extra data or LOD data that is no named object has nothing to attach; links of its own
        // were set with its fields.
        if (named == nullptr) continue;
        const JSONObject* description = descriptions[i];
        std::vector<int64_t> extra, properties, children, effects;
        double controller = -1;
        // The lists are read and checked for all named objects, before it is known whether the
        // object is a node. A bad id under "children" is therefore an error even on an object that
        // cannot have children.
        if (!in.Ids(description, "extraData", extra, objects.size()) ||
            !in.Ids(description, "properties", properties, objects.size()) ||
            !in.Ids(description, "children", children, objects.size()) ||
            !in.Ids(description, "effects", effects, objects.size()) ||
            !in.Number(description, "controller", controller, false))
            return false;
        for (int64_t id : extra) named->AddExtraData(KyDynamicCast<KyExtraData>(at(id)));
        // -1 means no controller. An id outside the list also sets nothing, and the test keeps it
        // from reaching `at`.
        if (controller >= 0 && controller < static_cast<double>(objects.size()))
            named->SetControllers(KyDynamicCast<KyTimeController>(at(static_cast<int64_t>(controller))));
        auto* placed = KyDynamicCast<KyAVObject>(named);
        if (placed == nullptr) continue;
        // From the last id to the first, the counterpart of DescribePlaced, which walks the
        // property list from its head.
        for (auto id = properties.rbegin(); id != properties.rend(); ++id)
            placed->AttachProperty(KyDynamicCast<KyProperty>(at(*id)));
        auto* node = KyDynamicCast<KyNode>(named);
        if (node == nullptr) continue;
        for (size_t c = 0; c < children.size(); ++c) {
            auto* child = KyDynamicCast<KyAVObject>(at(children[c]));
            // A child that already has a parent keeps it: when two nodes list the same object, the
            // one earlier in the file gets it and the other's slot is passed over. Ids of -1 and
            // objects that cannot be placed are passed over as well.
            if (child == nullptr || child->GetParent() != nullptr) continue;
            bool ancestor = false;
            // Starts at the node itself, so a node that lists itself is caught too. If A lists B
            // and B lists A, A takes B in its round; in B's round the walk goes from B up to A and
            // finds the child there. Letting it through would close a ring, and a walk up the
            // parents, like this one, would never end.
            for (const KyAVObject* walk = node; walk != nullptr && !ancestor; walk = walk->GetParent())
                ancestor = walk == child;
            if (ancestor) {
                error = "object " + std::to_string(i) + " lists an object above it as a child";
                return false;
            }
            // Uses the position in the list as the slot, so passed-over entries leave their slots
            // alone and the later children keep their numbers.
            node->SetAt(static_cast<uint32_t>(c), child);
        }
        for (int64_t id : effects) node->AttachEffect(KyDynamicCast<KyDynamicEffect>(at(id)));
    }
    std::vector<int64_t> tops;
    if (!in.Ids(top, "top", tops, objects.size())) return false;
    // Only the top objects are inserted here, in the order of the "top" list. They come last, when
    // the links below them are complete.
    for (int64_t id : tops) stream.InsertObject(at(id));
    return true;
}

}  // namespace kyf
