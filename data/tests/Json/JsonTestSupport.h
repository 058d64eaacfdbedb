// Helpers of the JSON tests: parsing and describing trees, and listeners that
// record what they hear as text.
#pragma once

#include <string>
#include <vector>

#include "data/json/JSON.h"

namespace jsontest {

// Parses the whole text (null when it fails).
JSONValuePtr Parse(const char* text);
JSONPtr<JSONObject> ParseObject(const char* text);
// Compact text of a value with object members sorted by name, so expectations
// read naturally; "<none>" for null.
std::string Describe(const JSONValue* value);
// The written text (tab indentation).
std::string Write(const JSONValue* value);
JSONKeyPtr Key(const char* text);

// Records every announcement it hears, one line each.
class Recorder : public JSONArrayListener,
                 public JSONObjectListener,
                 public JSONPathBindingListener,
                 public JSONQueryListener {
public:
    explicit Recorder(std::string name = "") : m_name(std::move(name)) {}

    std::vector<std::string> events;
    // Called after recording, to let a test act inside an announcement.
    void (*onEvent)(Recorder& recorder) = nullptr;
    void* context = nullptr;

    void OnArrayDestroyed(JSONArray*) override { Record("array destroyed"); }
    void OnElementInserted(JSONArray*, uint32_t index, JSONValue* value) override;
    void OnElementRemoved(JSONArray*, uint32_t index, JSONValue* value) override;
    void OnElementReplaced(JSONArray*, uint32_t index, JSONValue* oldValue,
                           JSONValue* newValue) override;
    void OnElementMoved(JSONArray*, uint32_t from, uint32_t to) override;

    void OnObjectDestroyed(JSONObject*) override { Record("object destroyed"); }
    void OnMemberAdded(JSONObject*, JSONKey* key, JSONValue* value) override;
    void OnMemberRemoved(JSONObject*, JSONKey* key, JSONValue* value) override;
    void OnMemberChanged(JSONObject*, JSONKey* key, JSONValue* newValue,
                         JSONValue* oldValue) override;

    void OnBindingDestroyed(JSONPathBinding*) override { Record("binding destroyed"); }
    void OnBindingTargetFound(JSONPathBinding*, JSONValue* target) override;
    void OnBindingTargetLost(JSONPathBinding*, JSONValue* lostTarget) override;
    void OnBindingTargetChanged(JSONPathBinding*, JSONValue* newTarget,
                                JSONValue* oldTarget) override;

    void OnQueryDestroyed(JSONQuery*) override { Record("query destroyed"); }
    void OnResultInserted(JSONQuery*, uint32_t index, JSONValue* value) override;
    void OnResultRemoved(JSONQuery*, JSONValue* value, uint32_t index) override;
    void OnSourceLost(JSONQuery*) override { Record("source lost"); }
    void OnSourceFound(JSONQuery*) override { Record("source found"); }
    void OnSourceChanged(JSONQuery*) override { Record("source changed"); }

private:
    void Record(const std::string& event);
    std::string m_name;
};

// The results of a query, described one by one.
std::vector<std::string> Results(const JSONQuery& query);

}  // namespace jsontest
