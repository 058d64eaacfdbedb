// Objects: members kept sorted by the hash of their interned names, announced
// to listeners on every change, and reached by dotted paths.
#pragma once

#include <cstdint>
#include <vector>

#include "data/json/JSONKey.h"
#include "data/json/JSONListeners.h"
#include "data/json/JSONTreeArena.h"
#include "data/json/JSONValue.h"
#include "tov/Strings/utf8string.h"

class JSONArray;
class JSONTextReader;

class JSONObject final : public JSONContainer, public JSONBindingListener {
public:
    struct Member {
        JSONKeyPtr key;
        JSONValuePtr value;
    };
    using MemberVector = std::vector<Member, JSONStorageAllocator<Member>>;
    // Returns false to stop the walk.
    using MemberCallback = bool (*)(const Member& member, JSONValue* value, void* userData);

    JSONObject() : JSONContainer(kJSONTypeObject) {}

    // Every operation that takes a key consumes that reference. Binding-value
    // members read as their target, or their placeholder null while unresolved.
    JSONValuePtr GetMember(const JSONKeyPtr& key) const;
    // The same read in place: borrowed (valid while the object is unchanged),
    // no count taken, the key not consumed; null for a null key.
    const JSONValue* FindMemberValue(const JSONKey* key) const;
    bool GetObjectMember(const JSONKeyPtr& key, JSONPtr<JSONObject>& out) const;
    bool GetStringMember(const JSONKeyPtr& key, tov::utf8string& out) const;
    // The number truncated toward zero to 64 bits, of which the low 32 are kept.
    bool GetIntMember(const JSONKeyPtr& key, int32_t& out) const;
    bool GetBoolMember(const JSONKeyPtr& key, bool& out) const;
    // The key of the first member that stores this very value (no resolution).
    bool FindKeyOfValue(const JSONValue* value, JSONKeyPtr& out) const;
    bool GetKeyTextOfValue(const JSONValue* value, tov::utf8string& out) const;
    // Walks a snapshot of the members in member order.
    void ForEachMember(MemberCallback callback, void* userData) const;

    uint32_t GetMemberCount() const { return static_cast<uint32_t>(m_members.size()); }
    // Room for `count` members, so that a writer that knows how many it adds
    // grows the member table once.
    void ReserveMembers(size_t count) { m_members.reserve(count); }
    const MemberVector& GetMembers() const { return m_members; }

    void SetMember(JSONKeyPtr key, JSONValuePtr value);
    // False, changing nothing, when a member with the key exists.
    bool AddMember(JSONKeyPtr key, JSONValuePtr value);
    bool RemoveMember(JSONKeyPtr key);
    // Moves the source's members here; on deeper levels existing values win.
    void Merge(JSONObject* source, bool overwrite);
    // Stores under a dotted path, creating the objects on the way.
    void SetPath(JSONKeyPtr path, JSONValuePtr value);
    void SetPath(const char* path, JSONValuePtr value);
    bool RemovePath(JSONKeyPtr path);
    bool RemovePath(const char* path);

    // Each returns the value created; an Add form returns null when the key
    // existed.
    JSONValuePtr SetStringMember(JSONKeyPtr key, const char* text);
    JSONValuePtr SetNumberMember(JSONKeyPtr key, double value);
    JSONValuePtr SetBoolMember(JSONKeyPtr key, bool value);
    JSONValuePtr SetNullMember(JSONKeyPtr key);
    JSONPtr<JSONObject> SetNewObjectMember(JSONKeyPtr key);
    JSONPtr<JSONArray> SetNewArrayMember(JSONKeyPtr key);
    JSONValuePtr SetBindingMember(JSONKeyPtr key, JSONObject* root, const char* path);
    JSONValuePtr AddStringMember(JSONKeyPtr key, const char* text);
    JSONValuePtr AddNumberMember(JSONKeyPtr key, double value);
    JSONValuePtr AddTrueMember(JSONKeyPtr key);
    JSONPtr<JSONObject> AddNewObjectMember(JSONKeyPtr key);
    JSONPtr<JSONArray> AddNewArrayMember(JSONKeyPtr key);

    void AddListener(JSONObjectListener* listener);
    void RemoveListener(JSONObjectListener* listener);

    // Inserts at the sorted place, in front of members with an equal key,
    // without a duplicate check, announcements, parent or listener changes:
    // for merging.
    void InsertMember(JSONKeyPtr key, JSONValuePtr value);
    // Moves members in as if each were inserted with InsertMember in their
    // order (so of equal keys the last comes first), sorting them once: for
    // the parser, whose objects may hold thousands of members. inMemberOrder
    // says the caller found every key to sort after the one before it (text
    // the writer wrote is so), which spares the sort; the caller checks it
    // as it reads the names.
    // Returns the object's members, where the parser puts its numbers in
    // once it has made them.
    Member* TakeParsedMembers(Member* first, Member* last, bool inMemberOrder);

    int32_t GetType() const override { return kJSONTypeObject; }
    JSONValuePtr Clone() const override;
    const JSONValue* FindPathConst(const char* path) const override;
    JSONValue* FindPath(const char* path) override;
    JSONValue* FindByKeys(const JSONKeyPtr* first, const JSONKeyPtr* last) override;
    const JSONObject* AsObject() const override { return this; }
    JSONObject* AsObject() override { return this; }
    void WriteText(JSONWriteFunc write, JSONIndentFunc indent, void* userData,
                   int32_t depth) const override;
    bool RemoveChild(JSONValue* child) override;
    void GetChildren(JSONValueVector& out) const override;
    void Clear() override;

    void OnTargetFound(JSONBindingValue* binding, JSONValue* target) override;
    void OnTargetLost(JSONBindingValue* binding, JSONValue* lostTarget) override;
    void OnTargetChanged(JSONBindingValue* binding, JSONValue* newTarget,
                         JSONValue* oldTarget) override;

    static JSONPtr<JSONObject> ParseText(const char** cursor, JSONContainer* parent);
    static JSONPtr<JSONObject> ParseReader(JSONTextReader& reader, JSONContainer* parent);

    ~JSONObject() override;

private:
    using ListenerSet = JSONListenerSet<JSONObjectListener>;

    MemberVector::const_iterator LowerBound(const JSONKey* key) const;
    // The first member with this very key, or the end.
    MemberVector::const_iterator FindMember(const JSONKey* key) const;
    MemberVector::const_iterator FindValue(const JSONValue* value) const;
    JSONValue* FindSegment(const char* bytes, size_t byteCount) const;
    void EraseMember(MemberVector::const_iterator member);
    // Erases the member, leaves its value and announces the removal.
    void RemoveFoundMember(MemberVector::const_iterator member);
    void Adopt(JSONValue* value);
    void Disown(JSONValue* value);
    template <typename Call>
    void Announce(Call&& call) {
        ListenerSet::Notify(m_listeners, call);
    }

    MemberVector m_members;
    // Created by the first AddListener, freed when the last listener leaves.
    ListenerSet* m_listeners = nullptr;
};

using JSONObjectPtr = JSONPtr<JSONObject>;
