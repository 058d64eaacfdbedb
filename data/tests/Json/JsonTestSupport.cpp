// Test helpers, and the JSON library's start-up for the test program.
#include "JsonTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "data/tests/Support/JsonEnvironment.h"

namespace jsontest {

JSONValuePtr Parse(const char* text) {
    const char* cursor = text;
    return JSONParseText(&cursor, nullptr);
}

JSONPtr<JSONObject> ParseObject(const char* text) {
    JSONValuePtr value = Parse(text);
    return value != nullptr ? JSONPtr<JSONObject>(value->AsObject()) : nullptr;
}

std::string Describe(const JSONValue* value) {
    if (value == nullptr) return "<none>";
    switch (value->GetType()) {
        case kJSONTypeArray: {
            std::string text = "[";
            const JSONArray* array = value->AsArray();
            for (uint32_t i = 0; i < array->GetCount(); ++i) {
                if (i > 0) text += ",";
                text += Describe(array->GetAt(i));
            }
            return text + "]";
        }
        case kJSONTypeObject: {
            std::vector<std::pair<std::string, std::string>> members;
            for (const JSONObject::Member& member : value->AsObject()->GetMembers()) {
                members.emplace_back(member.key->GetText(),
                                     Describe(JSONResolved(member.value.Get())));
            }
            std::stable_sort(members.begin(), members.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            std::string text = "{";
            for (size_t i = 0; i < members.size(); ++i) {
                if (i > 0) text += ",";
                text += members[i].first + ":" + members[i].second;
            }
            return text + "}";
        }
        case kJSONTypeBoolean:
            return value->AsBoolean()->GetValue() ? "true" : "false";
        case kJSONTypeNull:
            return "null";
        case kJSONTypeNumber: {
            char text[64];
            std::snprintf(text, sizeof(text), "%.17g", value->AsNumber()->GetValue());
            return text;
        }
        case kJSONTypeString: {
            const char* text = value->AsString()->GetText();
            return std::string("\"") + (text != nullptr ? text : "") + "\"";
        }
        case kJSONTypeBindingValue:
            return "binding(" + Describe(static_cast<const JSONBindingValue*>(value)->GetTarget()) +
                   ")";
    }
    return "?";
}

std::string Write(const JSONValue* value) {
    tov::utf8string text;
    JSONWriteToString(value, text);
    return std::string(text.data(), text.size());
}

JSONKeyPtr Key(const char* text) {
    return JSONKey::Intern(text);
}

void Recorder::Record(const std::string& event) {
    events.push_back(m_name.empty() ? event : m_name + ": " + event);
    if (onEvent != nullptr) onEvent(*this);
}

void Recorder::OnElementInserted(JSONArray*, uint32_t index, JSONValue* value) {
    Record("inserted " + std::to_string(index) + " " + Describe(value));
}

void Recorder::OnElementRemoved(JSONArray*, uint32_t index, JSONValue* value) {
    Record("removed " + std::to_string(index) + " " + Describe(value));
}

void Recorder::OnElementReplaced(JSONArray*, uint32_t index, JSONValue* oldValue,
                                 JSONValue* newValue) {
    Record("replaced " + std::to_string(index) + " " + Describe(oldValue) + " -> " +
           Describe(newValue));
}

void Recorder::OnElementMoved(JSONArray*, uint32_t from, uint32_t to) {
    Record("moved " + std::to_string(from) + " -> " + std::to_string(to));
}

void Recorder::OnMemberAdded(JSONObject*, JSONKey* key, JSONValue* value) {
    Record(std::string("added ") + key->GetText() + " " + Describe(value));
}

void Recorder::OnMemberRemoved(JSONObject*, JSONKey* key, JSONValue* value) {
    Record(std::string("removed ") + key->GetText() + " " + Describe(value));
}

void Recorder::OnMemberChanged(JSONObject*, JSONKey* key, JSONValue* newValue,
                               JSONValue* oldValue) {
    Record(std::string("changed ") + key->GetText() + " " + Describe(oldValue) + " -> " +
           Describe(newValue));
}

void Recorder::OnBindingTargetFound(JSONPathBinding*, JSONValue* target) {
    Record("found " + Describe(target));
}

void Recorder::OnBindingTargetLost(JSONPathBinding*, JSONValue* lostTarget) {
    Record("lost " + Describe(lostTarget));
}

void Recorder::OnBindingTargetChanged(JSONPathBinding*, JSONValue* newTarget,
                                      JSONValue* oldTarget) {
    Record("target changed " + Describe(oldTarget) + " -> " + Describe(newTarget));
}

void Recorder::OnResultInserted(JSONQuery*, uint32_t index, JSONValue* value) {
    Record("result inserted " + std::to_string(index) + " " + Describe(value));
}

void Recorder::OnResultRemoved(JSONQuery*, JSONValue* value, uint32_t index) {
    Record("result removed " + std::to_string(index) + " " + Describe(value));
}

std::vector<std::string> Results(const JSONQuery& query) {
    std::vector<std::string> results;
    for (uint32_t i = 0; i < query.GetCount(); ++i) results.push_back(Describe(query.GetAt(i)));
    return results;
}

}  // namespace jsontest
