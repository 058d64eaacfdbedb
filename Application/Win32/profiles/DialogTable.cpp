// The dialog table, its handles and the UI's reports.
#include "Application/Win32/profiles/DialogTable.h"

#include <algorithm>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "data/json/JSONQuery.h"
#include "data/json/JSONString.h"
#include "tov/Log/Log.h"

namespace {

// Shows and hides dialogs by sending messages through the installed database, and carries the UI's
// answers back to the callers. Each handle enters a shared list when it is built and leaves it
// when it is destroyed; a report walks that list and marks the handles whose interned id matches.
// The database is held by plain pointer and not owned, so it must stay valid while installed. Two
// Lua functions offer showing and hiding to scripts.
ITQDialogDatabase* s_database = nullptr;

// Every live handle, in creation order; a handle enters at construction and
// leaves at destruction.
std::vector<TQDialogHandle*, tov::StdAllocator<TQDialogHandle*>>& OpenHandles() {
    // Built on first use, so the list exists whenever the first handle is made.
    static std::vector<TQDialogHandle*, tov::StdAllocator<TQDialogHandle*>> handles;
    return handles;
}

bool ReadFlag(const JSONObject* entry, const char* name) {
    bool value = false;
    return entry->GetBoolMember(JSONKey::Intern(name), value) && value;
}

// Calls the mark on every open handle; a copy, as a mark may release one.
template <typename Mark>
void MarkOpenHandles(const char* id, Mark mark) {
    if (id == nullptr) return;
    const JSONKeyPtr key = JSONKey::Intern(id);
    std::vector<TQDialogHandlePtr, tov::StdAllocator<TQDialogHandlePtr>> handles;
    // The counted pointers keep each handle alive until the loop is over, even if a mark drops the
    // last outside reference; the open list can then shrink without upsetting the walk.
    for (TQDialogHandle* handle : OpenHandles()) handles.emplace_back(handle);
    for (const TQDialogHandlePtr& handle : handles) mark(*handle, key.Get());
}

int ScriptShowDialog(lua_State* state) {
    // The handle returned is dropped at once, so a script can show a dialog but learns no answer
    // from it. A missing argument raises a Lua error before anything is sent.
    TQShowDialog(luaL_checkstring(state, 1));
    return 0;
}

int ScriptHideDialog(lua_State* state) {
    TQHideDialog(luaL_checkstring(state, 1));
    return 0;
}

}  // namespace

//===--- Handles --------------------------------------------------------===//

TQDialogHandle::TQDialogHandle(const char* id) : m_id(JSONKey::Intern(id != nullptr ? id : "")) {
    // The list takes no reference of its own; if it did, the count would never reach zero and no
    // handle would ever close.
    OpenHandles().push_back(this);
}

TQDialogHandle::~TQDialogHandle() {
    auto& handles = OpenHandles();
    handles.erase(std::remove(handles.begin(), handles.end(), this), handles.end());
}

int32_t TQDialogHandle::Release() const {
    // The count is copied out because the member no longer exists after the delete.
    const int32_t count = --m_count;
    if (count == 0) delete this;
    return count;
}

void TQDialogHandle::MarkShown(const JSONKey* id) {
    if (Matches(id)) m_shown = true;
}
void TQDialogHandle::MarkHidden(const JSONKey* id) {
    if (Matches(id)) m_hidden = true;
}
// The text is copied into the handle, and a later OK for the same id replaces it; null is kept as
// an empty text.
void TQDialogHandle::MarkOK(const JSONKey* id, const char* text) {
    if (!Matches(id)) return;
    m_ok = true;
    m_text = text != nullptr ? text : "";
}
void TQDialogHandle::MarkYes(const JSONKey* id) {
    if (Matches(id)) m_yes = true;
}
void TQDialogHandle::MarkNo(const JSONKey* id) {
    if (Matches(id)) m_no = true;
}
void TQDialogHandle::MarkCancel(const JSONKey* id) {
    if (Matches(id)) m_cancel = true;
}

//===--- The table ------------------------------------------------------===//

void TQSetDialogDatabase(ITQDialogDatabase* database) {
    s_database = database;
}

ITQDialogDatabase* TQGetDialogDatabase() {
    return s_database;
}

JSONObjectPtr TQFindDialogEntry(const char* id) {
    if (s_database == nullptr || id == nullptr) return nullptr;
    JSONObjectPtr root = s_database->GetDialogRoot();
    if (root == nullptr) return nullptr;
    JSONQuery entries(kJSONQueryUnsorted, root, "Dialogs.Entries", nullptr, nullptr);
    const JSONKeyPtr idKey = JSONKey::Intern("ID");
    // An entry meant for another platform does not end the search: if the first match is
    // "IsPS3Only" and a second with the same "ID" has no such flag, the second is returned.
    for (uint32_t i = 0; i < entries.GetCount(); ++i) {
        JSONValuePtr value = entries.GetAt(i);
        JSONObject* entry = value != nullptr ? value->AsObject() : nullptr;
        tov::utf8string entryId;
        if (entry == nullptr || !entry->GetStringMember(idKey, entryId) || entryId != id) continue;
        // The other platforms' dialogs; "IsWin32Only" does not matter here.
        if (ReadFlag(entry, "IsX360Only") || ReadFlag(entry, "IsPS3Only")) continue;
        return entry;
    }
    return nullptr;
}

TQDialogHandlePtr TQShowDialog(const char* id) {
    JSONObjectPtr entry = TQFindDialogEntry(id);
    if (entry != nullptr) {
        // The database needs no test here, as an entry can only have been found through one.
        s_database->SendUIMessage("ShowDialog", entry);
    } else {
        TOV_LOG(tov::kLogErr2, "dialogs: no dialog \"%s\" in the table; nothing is shown",
                id != nullptr ? id : "");
    }
    // The handle joins the open list after the message has gone out, so it receives the reports
    // that come from this point on.
    return TQDialogHandlePtr(new TQDialogHandle(id));
}

// The table is not consulted, so the message goes out even for an id that has no entry.
void TQHideDialog(const char* id) {
    if (s_database == nullptr || id == nullptr) return;
    JSONObjectPtr payload = new JSONObject();
    payload->SetStringMember(JSONKey::Intern("ID"), id);
    s_database->SendUIMessage("HideDialog", payload);
}

//===--- The UI's reports -----------------------------------------------===//

void TQOnDialogShow(const char* id) {
    MarkOpenHandles(id, [](TQDialogHandle& handle, const JSONKey* key) { handle.MarkShown(key); });
}

void TQOnDialogHide(const char* id) {
    MarkOpenHandles(id, [](TQDialogHandle& handle, const JSONKey* key) { handle.MarkHidden(key); });
}

void TQOnDialogOK(const char* id, const char* text) {
    // The text is captured as a plain pointer, which is enough because every mark runs before this
    // call returns.
    MarkOpenHandles(id, [text](TQDialogHandle& handle, const JSONKey* key) {
        handle.MarkOK(key, text);
    });
}

void TQOnDialogYes(const char* id) {
    MarkOpenHandles(id, [](TQDialogHandle& handle, const JSONKey* key) { handle.MarkYes(key); });
}

void TQOnDialogNo(const char* id) {
    MarkOpenHandles(id, [](TQDialogHandle& handle, const JSONKey* key) { handle.MarkNo(key); });
}

void TQOnDialogCancel(const char* id) {
    MarkOpenHandles(id, [](TQDialogHandle& handle, const JSONKey* key) { handle.MarkCancel(key); });
}

size_t TQCountOpenDialogHandles() {
    return OpenHandles().size();
}

void TQRegisterDialogScriptFunctions(lua_State* state) {
    if (state == nullptr) return;
    lua_getglobal(state, "json");
    // The "json" table must exist before this is called; otherwise nothing is registered, and the
    // value just pushed is popped to leave the stack as it was.
    if (!lua_istable(state, -1)) {
        lua_pop(state, 1);
        return;
    }
    lua_pushcfunction(state, &ScriptShowDialog);
    // With the function on top, the table is at -2; setting the field pops the function, so the
    // table is on top again for the next one.
    lua_setfield(state, -2, "ShowDialog");
    lua_pushcfunction(state, &ScriptHideDialog);
    lua_setfield(state, -2, "HideDialog");
    lua_pop(state, 1);
}
