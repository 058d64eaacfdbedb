// Describing objects as JSON and building them back.
//
// [SECTION] Writing   JSON text of each described class
// [SECTION] Reading   objects from the parsed description, then their links
#include "tools/kyf/KyfDescription.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

#include "data/json/JSON.h"
#include "engine/main/controllers/KyTimeController.h"
#include "engine/main/extradata/KyExtraData.h"
#include "engine/main/render/KyCamera.h"
#include "engine/main/render/KySourceTexture.h"
#include "engine/main/scene/KyDynamicEffect.h"
#include "engine/main/scene/KyDynamicEffectState.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/scene/KyProperty.h"
#include "engine/main/stream/KyStream.h"

namespace kyf {
namespace {

// =====================================================================
// [SECTION] Writing
// =====================================================================

class JsonOut {
public:
    void Key(const char* key) {
        Separate();
        Quoted(key);
        m_text += ": ";
        m_fresh = true;
    }
    void String(const char* text) {
        Separate();
        Quoted(text);
    }
    // The next value starts a new line.
    void Newline() { m_newline = true; }
    void Quoted(const char* text) {
        if (text == nullptr) {
            m_text += "null";
            return;
        }
        m_text += '"';
        for (const char* c = text; *c != '\0'; ++c) {
            const unsigned char byte = static_cast<unsigned char>(*c);
            if (byte == '"' || byte == '\\') {
                m_text += '\\';
                m_text += *c;
            } else if (byte < 0x20) {
                char escape[8];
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
    void Open(char bracket) {
        Separate();
        m_text += bracket;
        m_fresh = true;
    }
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
    explicit Ids(const KyStream& stream) {
        for (uint32_t i = 0; i < stream.GetLoadedObjectCount(); ++i)
            if (const KyObject* object = stream.GetLoadedObject(i)) m_ids[object] = i;
    }
    int64_t Of(const KyObject* object) const {
        auto found = m_ids.find(object);
        return found != m_ids.end() ? found->second : -1;
    }

private:
    std::map<const KyObject*, int64_t> m_ids;
};

void DescribeNamed(JsonOut& out, const KyObjectNET& object, const Ids& ids) {
    out.Key("name");
    out.String(object.GetName().GetText());
    std::vector<int64_t> extra;
    for (uint16_t i = 0; i < object.GetExtraDataSize(); ++i) extra.push_back(ids.Of(object.GetExtraDataAt(i)));
    out.Key("extraData");
    out.Ids(extra);
    out.Key("controller");
    out.Number(static_cast<double>(ids.Of(object.GetControllers())));
}

void DescribePlaced(JsonOut& out, const KyAVObject& object, const Ids& ids) {
    DescribeNamed(out, object, ids);
    out.Key("flags");
    out.Number(object.GetFlags());
    out.Key("translate");
    out.Floats(&object.GetTranslate().x, 3);
    out.Key("rotate");
    out.Floats(&object.GetRotate().m[0][0], 9);
    out.Key("scale");
    out.Number(object.GetScale());
    std::vector<int64_t> properties;
    for (auto* node = object.GetPropertyList().GetHead(); node != nullptr; node = node->next)
        properties.push_back(ids.Of(node->item));
    out.Key("properties");
    out.Ids(properties);
}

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
        if (auto* switched = KyDynamicCast<KySwitchStringExtraData>(&item)) {
            out.Key("index");
            out.Number(switched->GetIndex());
        }
    } else if (auto* binary = KyDynamicCast<KyBinaryExtraData>(&item)) {
        std::string hex;
        for (uint32_t i = 0; i < binary->GetSize(); ++i) {
            char pair[3];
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

    JSONValue* Member(const JSONObject* object, const char* key) const {
        m_keep = object->GetMember(JSONKey::Intern(key));
        return m_keep.Get();
    }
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
        if (Member(object, key) != nullptr) value = static_cast<float>(number);
        return true;
    }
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
        if (member == nullptr) return true;
        const JSONArray* array = member->AsArray();
        if (array == nullptr) return Fail(key, "is not an array");
        for (uint32_t i = 0; i < array->GetCount(); ++i) {
            JSONValuePtr element = array->GetAt(i);
            if (element->AsNumber() == nullptr) return Fail(key, "holds something other than ids");
            const double id = element->AsNumber()->GetValue();
            if (id != std::floor(id) || id < -1 || id >= static_cast<double>(objectCount))
                return Fail(key, "names an object that is not there");
            ids.push_back(static_cast<int64_t>(id));
        }
        return true;
    }
    bool Fail(const char* key, const char* what) {
        m_error = std::string("\"") + key + "\" " + what;
        return false;
    }

private:
    std::string& m_error;
    mutable JSONValuePtr m_keep;
};

// A texture of an external image file: its name and preferences.
bool ReadTexture(Reader& in, const JSONObject* description, KySourceTexture& texture) {
    const JSONValue* file = in.Member(description, "file");
    if (file == nullptr || file->AsString() == nullptr) return in.Fail("file", "is not a text");
    KyTexture::FormatRequest request;
    double layout = request.m_ePixelLayout, alpha = request.m_eAlphaFormat, mipmap = request.m_eMipMapped;
    if (!in.Number(description, "layout", layout, false) || !in.Number(description, "alpha", alpha, false) ||
        !in.Number(description, "mipmap", mipmap, false))
        return false;
    auto within = [](double value, uint32_t last) { return value >= 0 && value <= last && value == std::floor(value); };
    if (!within(layout, KyTexture::LAYOUT_SINGLE_4) || !within(alpha, KyTexture::ALPHA_AUTO) ||
        !within(mipmap, KyTexture::MIPMAP_AUTO))
        return in.Fail("layout", "or another preference is out of range");
    request.m_ePixelLayout = static_cast<uint32_t>(layout);
    request.m_eAlphaFormat = static_cast<uint32_t>(alpha);
    request.m_eMipMapped = static_cast<uint32_t>(mipmap);
    const JSONValue* isStatic = in.Member(description, "static");
    if (isStatic != nullptr && isStatic->AsBoolean() == nullptr) return in.Fail("static", "is not a boolean");
    texture.SetFileName(KyFixedString(file->AsString()->GetText()));
    texture.SetFormatRequest(request);
    if (isStatic != nullptr) texture.SetStatic(isStatic->AsBoolean()->GetValue());
    return true;
}

// A camera's frustum goes through its near-plane rules like any other set.
bool ReadCamera(Reader& in, const JSONObject* description, KyCamera& camera) {
    std::vector<float> frustum, port;
    float lodAdjust = camera.GetLODAdjust();
    if (!in.Floats(description, "frustum", frustum, 6) || !in.Floats(description, "viewport", port, 4) ||
        !in.Float(description, "lodAdjust", lodAdjust))
        return false;
    const JSONValue* orthographic = in.Member(description, "orthographic");
    if (orthographic != nullptr && orthographic->AsBoolean() == nullptr)
        return in.Fail("orthographic", "is not a boolean");
    KyFrustum set;
    set.Set(frustum[0], frustum[1], frustum[2], frustum[3], frustum[4], frustum[5],
            orthographic != nullptr && orthographic->AsBoolean()->GetValue());
    camera.SetViewFrustum(set);
    camera.SetViewPort({port[0], port[1], port[2], port[3]});
    camera.SetLODAdjust(lodAdjust);
    return true;
}

bool ReadExtra(Reader& in, const JSONObject* description, KyExtraData& item) {
    if (auto* color = KyDynamicCast<KyColorExtraData>(&item)) {
        std::vector<float> v;
        if (!in.Floats(description, "value", v, 4)) return false;
        color->SetValue(v[0], v[1], v[2], v[3]);
    } else if (auto* number = KyDynamicCast<KyFloatExtraData>(&item)) {
        float value = 0;
        if (!in.Float(description, "value", value)) return false;
        number->SetValue(value);
    } else if (auto* floats = KyDynamicCast<KyFloatsExtraData>(&item)) {
        std::vector<float> v;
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
        if (value != nullptr && value->AsString() != nullptr) text->SetValue(KyFixedString(value->AsString()->GetText()));
    } else if (auto* strings = KyDynamicCast<KyStringsExtraData>(&item)) {
        const JSONValue* member = in.Member(description, "values");
        const JSONArray* array = member != nullptr ? member->AsArray() : nullptr;
        if (array == nullptr) return in.Fail("values", "is not an array");
        std::vector<std::string> texts(array->GetCount());
        std::vector<const char*> pointers(array->GetCount(), nullptr);
        for (uint32_t i = 0; i < array->GetCount(); ++i) {
            JSONValuePtr element = array->GetAt(i);
            if (element->AsString() == nullptr) continue;
            texts[i] = element->AsString()->GetText();
            pointers[i] = texts[i].c_str();
        }
        strings->SetArray(static_cast<uint32_t>(pointers.size()), pointers.data());
        if (auto* switched = KyDynamicCast<KySwitchStringExtraData>(&item)) {
            double index = -1;
            if (!in.Number(description, "index", index, false)) return false;
            switched->SetIndex(JSONTruncateToInt32(index));
        }
    } else if (auto* binary = KyDynamicCast<KyBinaryExtraData>(&item)) {
        const JSONValue* member = in.Member(description, "bytes");
        const char* hex = member != nullptr && member->AsString() != nullptr ? member->AsString()->GetText() : "";
        std::vector<uint8_t> bytes;
        for (const char* c = hex; c[0] != '\0' && c[1] != '\0'; c += 2) {
            unsigned value = 0;
            if (sscanf(c, "%2x", &value) != 1) return in.Fail("bytes", "is not hexadecimal");
            bytes.push_back(static_cast<uint8_t>(value));
        }
        binary->SetData(static_cast<uint32_t>(bytes.size()), bytes.data());
    }
    return true;
}

}  // namespace

bool DescribeFile(const KyStream& stream, std::string& json, std::string& error) {
    JsonOut out;
    const Ids ids(stream);
    out.Open('{');
    out.Key("objects");
    out.Open('[');
    for (uint32_t i = 0; i < stream.GetLoadedObjectCount(); ++i) {
        const KyObject* object = stream.GetLoadedObject(i);
        if (object == nullptr) {
            error = "object " + std::to_string(i) + " was not loaded";
            return false;
        }
        out.Newline();
        out.Open('{');
        out.Key("class");
        out.String(object->GetRTTI()->GetName());
        if (const auto* item = KyDynamicCast<KyExtraData>(object)) {
            if (!DescribeExtra(out, *item)) {
                error = std::string("no description for ") + object->GetRTTI()->GetName();
                return false;
            }
        } else if (const auto* texture = KyDynamicCast<KySourceTexture>(object);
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
        } else if (const auto* camera = KyDynamicCast<KyCamera>(object);
                   camera != nullptr && camera->IsExactKindOf(&KyCamera::ms_RTTI)) {
            DescribePlaced(out, *camera, ids);
            DescribeCamera(out, *camera);
        } else if (const auto* node = KyDynamicCast<KyNode>(object); node != nullptr && node->IsExactKindOf(&KyNode::ms_RTTI)) {
            DescribePlaced(out, *node, ids);
            std::vector<int64_t> children;
            for (uint32_t c = 0; c < node->GetArrayCount(); ++c) children.push_back(ids.Of(node->GetAt(c)));
            out.Key("children");
            out.Ids(children);
            std::vector<int64_t> effects;
            for (auto* entry = node->GetEffectList().GetTail(); entry != nullptr; entry = entry->previous)
                effects.push_back(ids.Of(entry->item));
            out.Key("effects");
            out.Ids(effects);
        } else {
            error = std::string("no description for ") + object->GetRTTI()->GetName();
            return false;
        }
        out.Close('}');
    }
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

bool BuildFromDescription(const char* json, KyStream& stream, std::string& error) {
    const char* cursor = json;
    JSONValuePtr root = JSONParseText(&cursor, nullptr);
    if (!root || root->AsObject() == nullptr) {
        error = "the description is not a JSON object";
        return false;
    }
    Reader in(error);
    const JSONObject* top = root->AsObject();
    JSONValuePtr objectsValue = top->GetMember(JSONKey::Intern("objects"));
    const JSONArray* list = objectsValue ? objectsValue->AsArray() : nullptr;
    if (list == nullptr) return in.Fail("objects", "is not an array");

    // Every object first, then their links.
    std::vector<KyPointer<KyObject>> objects;
    std::vector<JSONObject*> descriptions;
    for (uint32_t i = 0; i < list->GetCount(); ++i) {
        JSONValuePtr element = list->GetAt(i);
        JSONObject* description = element->AsObject();
        if (description == nullptr) return in.Fail("objects", "holds something other than objects");
        const JSONValue* className = in.Member(description, "class");
        if (className == nullptr || className->AsString() == nullptr) return in.Fail("class", "is missing");
        KyObjectCreateFunction create = KyStream::GetLoader(className->AsString()->GetText());
        KyPointer<KyObject> object = create != nullptr ? create(nullptr, 0) : nullptr;
        if (!object) {
            error = std::string("cannot create ") + className->AsString()->GetText();
            return false;
        }
        objects.push_back(object);
        descriptions.push_back(description);
    }
    for (size_t i = 0; i < objects.size(); ++i) {
        const JSONObject* description = descriptions[i];
        const JSONValue* name = in.Member(description, "name");
        const KyFixedString fixedName(name != nullptr && name->AsString() != nullptr ? name->AsString()->GetText() : nullptr);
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
        auto* placed = KyDynamicCast<KyAVObject>(objects[i].Get());
        if (placed == nullptr) {
            error = std::string("no description for ") + objects[i]->GetRTTI()->GetName();
            return false;
        }
        placed->SetName(fixedName);
        double flags = placed->GetFlags();
        std::vector<float> translate, rotate;
        float scale = 1.0f;
        if (!in.Number(description, "flags", flags, false) || !in.Floats(description, "translate", translate, 3) ||
            !in.Floats(description, "rotate", rotate, 9) || !in.Float(description, "scale", scale))
            return false;
        placed->SetFlags(static_cast<uint16_t>(flags));
        placed->SetTranslate({translate[0], translate[1], translate[2]});
        KyMatrix3 matrix;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) matrix.m[r][c] = rotate[r * 3 + c];
        placed->SetRotate(matrix);
        placed->SetScale(scale);
        if (auto* camera = KyDynamicCast<KyCamera>(placed); camera != nullptr && !ReadCamera(in, description, *camera))
            return false;
    }
    auto at = [&objects](int64_t id) { return id < 0 ? nullptr : objects[static_cast<size_t>(id)].Get(); };
    for (size_t i = 0; i < objects.size(); ++i) {
        auto* named = KyDynamicCast<KyObjectNET>(objects[i].Get());
        if (named == nullptr) continue;
        const JSONObject* description = descriptions[i];
        std::vector<int64_t> extra, properties, children, effects;
        double controller = -1;
        if (!in.Ids(description, "extraData", extra, objects.size()) ||
            !in.Ids(description, "properties", properties, objects.size()) ||
            !in.Ids(description, "children", children, objects.size()) ||
            !in.Ids(description, "effects", effects, objects.size()) ||
            !in.Number(description, "controller", controller, false))
            return false;
        for (int64_t id : extra) named->AddExtraData(KyDynamicCast<KyExtraData>(at(id)));
        if (controller >= 0 && controller < static_cast<double>(objects.size()))
            named->SetControllers(KyDynamicCast<KyTimeController>(at(static_cast<int64_t>(controller))));
        auto* placed = KyDynamicCast<KyAVObject>(named);
        if (placed == nullptr) continue;
        for (auto id = properties.rbegin(); id != properties.rend(); ++id)
            placed->AttachProperty(KyDynamicCast<KyProperty>(at(*id)));
        auto* node = KyDynamicCast<KyNode>(named);
        if (node == nullptr) continue;
        for (size_t c = 0; c < children.size(); ++c) {
            auto* child = KyDynamicCast<KyAVObject>(at(children[c]));
            if (child == nullptr || child->GetParent() != nullptr) continue;
            bool ancestor = false;
            for (const KyAVObject* walk = node; walk != nullptr && !ancestor; walk = walk->GetParent())
                ancestor = walk == child;
            if (ancestor) {
                error = "object " + std::to_string(i) + " lists an object above it as a child";
                return false;
            }
            node->SetAt(static_cast<uint32_t>(c), child);
        }
        for (int64_t id : effects) node->AttachEffect(KyDynamicCast<KyDynamicEffect>(at(id)));
    }
    std::vector<int64_t> tops;
    if (!in.Ids(top, "top", tops, objects.size())) return false;
    for (int64_t id : tops) stream.InsertObject(at(id));
    return true;
}

}  // namespace kyf
