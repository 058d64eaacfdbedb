// Data-driven dialogs: warnings, errors and progress notes are entries of the
// content database's array "Dialogs.Entries", found by their "ID". Showing one
// sends the whole entry to the UI as "ShowDialog" and gives the caller a
// handle; the UI's commands "OnDialogShow", "OnDialogHide", "OnDialogOK",
// "OnDialogYes", "OnDialogNo" and "OnDialogCancel" set the flags of every open
// handle of that id, which is how the caller learns the player's answer.
//
// An id with no entry still gives a handle (callers wait on it), sends
// nothing and says so in the log.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "data/json/JSONKey.h"
#include "data/json/JSONObject.h"
#include "tov/Object/CountedPointer.h"
#include "tov/Strings/utf8string.h"

struct lua_State;

// One showing of a dialog. Flags are set by the UI's commands for the
// handle's id only, and never cleared.
class TQDialogHandle {
public:
    TOV_DECLARE_ALLOCATION

    explicit TQDialogHandle(const char* id);
    ~TQDialogHandle();
    TQDialogHandle(const TQDialogHandle&) = delete;
    TQDialogHandle& operator=(const TQDialogHandle&) = delete;

    int32_t AddRef() const { return ++m_count; }
    int32_t Release() const;

    void MarkShown(const JSONKey* id);
    void MarkHidden(const JSONKey* id);
    void MarkOK(const JSONKey* id, const char* text);
    void MarkYes(const JSONKey* id);
    void MarkNo(const JSONKey* id);
    void MarkCancel(const JSONKey* id);

    bool WasShownAndHidden() const { return m_shown && m_hidden; }
    bool IsShown() const { return m_shown; }
    bool IsHidden() const { return m_hidden; }
    bool IsOK() const { return m_ok; }
    bool IsYes() const { return m_yes; }
    bool IsNo() const { return m_no; }
    bool IsCancel() const { return m_cancel; }
    // The text that came with "OnDialogOK" (an entered name, say).
    const tov::utf8string& GetText() const { return m_text; }
    const char* GetID() const { return JSONKeyText(m_id); }

private:
    bool Matches(const JSONKey* id) const { return id != nullptr && id == m_id.Get(); }

    mutable int32_t m_count = 0;  // 16 bits are plenty; a plain count, main thread
    JSONKeyPtr m_id;              // interned: compared by identity
    bool m_shown = false;
    bool m_hidden = false;
    bool m_ok = false;
    bool m_yes = false;
    bool m_no = false;
    bool m_cancel = false;
    tov::utf8string m_text;
};

using TQDialogHandlePtr = tov::CountedPointer<TQDialogHandle, tov::AddRefCounting>;

// Where the dialog table finds its entries and sends to the UI: the content
// database in the program; tests install their own.
class ITQDialogDatabase {
public:
    virtual ~ITQDialogDatabase() = default;
    // The database's root object (null while there is none).
    virtual JSONObjectPtr GetDialogRoot() = 0;
    // A named message to the "UI" handlers.
    virtual void SendUIMessage(const char* message, JSONValue* payload) = 0;
};

// The database the free functions below use; null: none (nothing is found,
// nothing is sent). The session installs it.
void TQSetDialogDatabase(ITQDialogDatabase* database);
ITQDialogDatabase* TQGetDialogDatabase();

// The first entry of "Dialogs.Entries" whose "ID" is the id and which is
// neither "IsX360Only" nor "IsPS3Only"; null when none.
JSONObjectPtr TQFindDialogEntry(const char* id);
// Sends the entry as "ShowDialog" and answers a new open handle for the id.
TQDialogHandlePtr TQShowDialog(const char* id);
// Sends "HideDialog" with {"ID": id}; open handles are not touched.
void TQHideDialog(const char* id);

// The UI's reports, for every open handle of the id.
void TQOnDialogShow(const char* id);
void TQOnDialogHide(const char* id);
void TQOnDialogOK(const char* id, const char* text);
void TQOnDialogYes(const char* id);
void TQOnDialogNo(const char* id);
void TQOnDialogCancel(const char* id);
// How many handles are open (tests).
size_t TQCountOpenDialogHandles();

// Adds "ShowDialog" and "HideDialog" (each taking the id string) to the
// scripts' existing "json" table.
void TQRegisterDialogScriptFunctions(lua_State* state);
