// The movies' views of content-database queries and bindings: ActionScript
// objects whose methods run native code (GFxQuery: "GetCount", "GetItem",
// "GetItemKey", "GetAllItems", "IsValid", "IsAtEnd", "Seek", "GetIndex";
// GFxBinding: "GetTarget", "IsValid"), and which tell an ActionScript
// listener object of changes through its methods "inserted", "deleted",
// "changed", "valid" and "invalid" (each only when the listener has it).
//
// Thread: the main thread: notifications arrive while the database applies a
// change, methods run inside the movie's ActionScript.
#pragma once

#include <cstdint>
#include <memory>

#include "data/bridge/GFxNativeObject.h"
#include "data/json/JSONPathBinding.h"
#include "data/json/JSONQuery.h"

// Sends a notification to a listener value: only to an object, array or
// display object that has a member of that name; `index` < 0: no argument.
void GFxNotifyListener(uikit::Value& listener, const char* method, int64_t index = -1);

class GFxQuery : public GFxNativeMethodObject<GFxQuery>, public JSONQueryListener {
public:
    // Gives `result` the methods, takes the query (owned from now on), copies
    // the listener, links into `list` and tells the listener "valid" or
    // "invalid". The caller drops its count after construction.
    GFxQuery(uikit::Value& result, uikit::MovieView* movie, const uikit::Value& listener,
             JSONQuery* query, GFxLiveObjects* list);
    ~GFxQuery() override;

    // ---- The ActionScript methods (each sets its result to null first).
    // The cursor methods are virtual: the iterable query replaces them.
    virtual void GetCount(const Params& params);
    virtual void GetItem(const Params& params);
    void GetItemKey(const Params& params);
    void GetAllItems(const Params& params);
    void IsValid(const Params& params);
    virtual void IsAtEnd(const Params& params);
    virtual void Seek(const Params& params);
    virtual void GetIndex(const Params& params);

    // ---- The query's notifications.
    void OnQueryDestroyed(JSONQuery*) override {}
    void OnResultInserted(JSONQuery*, uint32_t index, JSONValue*) override;
    void OnResultRemoved(JSONQuery*, JSONValue*, uint32_t index) override;
    void OnSourceLost(JSONQuery*) override;
    void OnSourceFound(JSONQuery*) override;
    void OnSourceChanged(JSONQuery*) override;

    JSONQuery* GetQuery() const { return m_query.get(); }
    GFxLiveObjects::Link& GetLink() { return m_link; }
    // The entry at a script's index: the number plus 0.5 truncated; null for
    // an index that is negative, not finite or not below the count.
    JSONValuePtr EntryAt(const uikit::Value& index) const;

private:
    std::unique_ptr<JSONQuery> m_query;
    GFxLiveObjects::Link m_link;
    uikit::Value m_listener;  // undefined: none; holds one count
    uikit::Ptr<GFxLiveObjects> m_list;
};

class GFxBinding : public GFxNativeMethodObject<GFxBinding>, public JSONPathBindingListener {
public:
    GFxBinding(uikit::MovieView* movie, uikit::Value& result, const uikit::Value& listener,
               GFxLiveObjects* list, JSONPathBinding* binding);
    ~GFxBinding() override;

    void GetTarget(const Params& params);
    void IsValid(const Params& params);

    void OnBindingDestroyed(JSONPathBinding*) override {}
    void OnBindingTargetFound(JSONPathBinding*, JSONValue*) override;
    void OnBindingTargetLost(JSONPathBinding*, JSONValue*) override;
    void OnBindingTargetChanged(JSONPathBinding*, JSONValue*, JSONValue*) override;

    JSONPathBinding* GetBinding() const { return m_binding.get(); }
    GFxLiveObjects::Link& GetLink() { return m_link; }

private:
    std::unique_ptr<JSONPathBinding> m_binding;
    GFxLiveObjects::Link m_link;
    uikit::Value m_listener;
    uikit::Ptr<GFxLiveObjects> m_list;
};
