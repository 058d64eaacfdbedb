// The Flash and JSON value conversions.
#include "data/bridge/FlashJSONConversion.h"

#include <vector>

#include "data/json/JSONArray.h"
#include "data/json/JSONBindingValue.h"
#include "data/json/JSONBoolean.h"
#include "data/json/JSONKey.h"
#include "data/json/JSONNull.h"
#include "data/json/JSONNumber.h"
#include "data/json/JSONObject.h"
#include "data/json/JSONString.h"

namespace {

// The kit objects being converted, outermost first.
using Path = std::vector<const uikit::KitObject*>;

bool OnPath(const Path& path, const uikit::Value& value) {
    for (const uikit::KitObject* object : path)
        if (object == value.GetObject()) return true;
    return false;
}

JSONValuePtr NewNull() { return JSONValuePtr(new JSONNull()); }

JSONValuePtr ToJSON(const uikit::Value& value, Path& path);

class MemberConverter final : public uikit::Value::MemberVisitor {
public:
    MemberConverter(JSONObject* object, Path& path) : m_object(object), m_path(path) {}
    void Visit(const char* name, const uikit::Value& value) override {
        m_object->SetMember(JSONKey::Intern(name), ToJSON(value, m_path));
    }

private:
    JSONObject* m_object;
    Path& m_path;
};

class ElementConverter final : public uikit::Value::ArrayVisitor {
public:
    ElementConverter(JSONArray* array, Path& path) : m_array(array), m_path(path) {}
    void Visit(uint32_t index, const uikit::Value& value) override { m_array->InsertAt(ToJSON(value, m_path), index); }

private:
    JSONArray* m_array;
    Path& m_path;
};

JSONValuePtr ToJSON(const uikit::Value& value, Path& path) {
    switch (value.GetKind()) {
        case uikit::kValueBoolean: return JSONValuePtr(JSONBoolean::Get(value.GetBool()));
        case uikit::kValueNumber: return JSONNumber::Create(value.GetNumber());
        case uikit::kValueString: return JSONValuePtr(new JSONString(value.GetString()));
        case uikit::kValueObject:
        case uikit::kValueArray: {
            // A member that leads back to an object being converted, or one
            // past the depth limit, is null: the walk always ends.
            if (OnPath(path, value) || path.size() >= kMaxConversionDepth) return NewNull();
            path.push_back(value.GetObject());
            JSONValuePtr result;
            if (value.GetKind() == uikit::kValueObject) {
                JSONPtr<JSONObject> object(new JSONObject());
                MemberConverter members(object.Get(), path);
                value.VisitMembers(&members);
                result = JSONValuePtr(object.Get());
            } else {
                JSONPtr<JSONArray> array(new JSONArray());
                ElementConverter elements(array.Get(), path);
                value.VisitElements(&elements, 0);
                result = JSONValuePtr(array.Get());
            }
            path.pop_back();
            return result;
        }
        default: return NewNull();  // undefined, null, wide strings, display objects
    }
}

void ToFlash(uikit::Value* out, uikit::MovieView* movie, const JSONValue* value, uint32_t depth) {
    out->SetUndefined();
    if (value == nullptr) return;
    switch (value->GetType()) {
        case kJSONTypeBoolean: *out = uikit::Value(value->AsBoolean()->GetValue()); return;
        case kJSONTypeNull: out->SetNull(); return;
        case kJSONTypeNumber: *out = uikit::Value(value->AsNumber()->GetValue()); return;
        case kJSONTypeString: movie->CreateString(out, value->AsString()->GetText()); return;
        case kJSONTypeArray: {
            // A binding can lead back into its own tree; the depth bounds it.
            if (depth >= kMaxConversionDepth) {
                out->SetNull();
                return;
            }
            const JSONArray* array = value->AsArray();
            movie->CreateArray(out);
            out->SetArraySize(array->GetCount());
            // One value carries every element in turn: the array keeps a copy.
            uikit::Value element;
            for (uint32_t i = 0; i < array->GetCount(); ++i) {
                ToFlash(&element, movie, array->GetStoredAt(i), depth + 1);
                out->SetElement(i, element);
            }
            return;
        }
        case kJSONTypeObject: {
            if (depth >= kMaxConversionDepth) {
                out->SetNull();
                return;
            }
            movie->CreateObject(out, nullptr, nullptr, 0);
            // Likewise one value for every member.
            uikit::Value converted;
            for (const JSONObject::Member& member : value->AsObject()->GetMembers()) {
                ToFlash(&converted, movie, member.value.Get(), depth + 1);
                out->SetMember(JSONKeyText(member.key), converted);
            }
            return;
        }
        case kJSONTypeBindingValue: {
            const JSONBindingValue* binding = value->AsBindingValue();
            const JSONValue* target = binding->GetTarget();
            if (target == nullptr || target == binding->GetPlaceholder()) return;  // nothing bound: undefined
            ToFlash(out, movie, target, depth + 1);
            return;
        }
        default: return;
    }
}

}  // namespace

JSONValuePtr FlashValueToJSON(const uikit::Value& value) {
    Path path;
    return ToJSON(value, path);
}

void JSONToFlashValue(uikit::Value* out, uikit::MovieView* movie, const JSONValue* value) {
    if (out == nullptr) return;
    if (movie == nullptr) {
        out->SetUndefined();
        return;
    }
    ToFlash(out, movie, value, 0);
}

namespace {

JSONValuePtr* g_capture = nullptr;

}  // namespace

void GFxCaptureJSONResult(JSONValuePtr* slot) {
    g_capture = slot;
}

void GFxReturnJSON(const uikit::FunctionHandler::Params& params, const JSONValue* value) {
    if (value == nullptr) return;
    if (params.movie == nullptr && g_capture != nullptr) {
        *g_capture = value->Clone();
        return;
    }
    JSONToFlashValue(params.result, params.movie, value);
}

void GFxReturnText(const uikit::FunctionHandler::Params& params, const char* text) {
    if (params.movie != nullptr) {
        params.movie->CreateString(params.result, text != nullptr ? text : "");
    } else if (g_capture != nullptr) {
        *g_capture = new JSONString(text != nullptr ? text : "");
    }
}
