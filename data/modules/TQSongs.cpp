// The song popup and the songs script table.
#include "data/modules/TQSongs.h"

#include <cstring>
#include <lua.hpp>

#include "data/database/DatabaseScriptTable.h"
#include "data/database/DatabaseService.h"
#include "data/json/JSONArray.h"
#include "data/json/JSONKey.h"
#include "data/json/JSONPathHelpers.h"
#include "data/modules/TQModulePorts.h"
#include "data/modules/TQOptions.h"
#include "data/modules/TQScriptTables.h"
#include "data/modules/TQSongLookups.h"

namespace {

// Interns the name anew on each call. The popup's keys are not held between calls, unlike those of
// the info panels.
JSONKeyPtr PopupKey(const char* name) {
    return JSONKey::Intern(name);
}

// The member is spelled "SongId" here but "SongID" in the popup record. They are two different
// keys, so keep each spelling.
JSONObjectPtr Command(const char* command, const char* songId) {
    JSONObjectPtr object(new JSONObject());
    object->SetStringMember(PopupKey("Command"), command);
    object->SetStringMember(PopupKey("SongId"), songId);
    return object;
}

JSONObjectPtr Sound(const char* eventName) {
    JSONObjectPtr object(new JSONObject());
    object->SetStringMember(PopupKey("Command"), "PlaySound");
    object->SetStringMember(PopupKey("EventName"), eventName);
    return object;
}

// An exact comparison that heeds letter case. "ArticulationBass" and an empty name are not in the
// list and get no label.
bool IsLabelled(const char* name) {
    for (const char* labelled : {"Lead", "Rhythm", "Combo", "Bass"})
        if (std::strcmp(name, labelled) == 0) return true;
    return false;
}

tov::utf8string PopupText(const JSONObject* object, const char* name) {
    tov::utf8string text;
    TQReadText(object, name, text);
    return text;
}

}  // namespace

JSONObjectPtr TQSongs::BuildSongPopupRecord(DatabaseService& database, bool songOnly,
                                            const tov::ID128& arrangement) {
    // The zero id is not looked up. The record is still built in full, with empty header texts and
    // without the label, because an empty name is never labelled.
    const JSONObjectPtr attributes =
        arrangement.IsZero() ? nullptr : database.GetSongAttributes(arrangement);
    const tov::utf8string id = arrangement.ToString();
    const tov::utf8string name = PopupText(attributes.Get(), "ArrangementName");
    const bool label = !songOnly && IsLabelled(name.c_str());
    JSONObjectPtr record(new JSONObject());
    record->SetStringMember(PopupKey("SongID"), id.c_str());
    record->SetStringMember(PopupKey("Header"),
                            TQLocalizeText(PopupText(attributes.Get(), "SongName").c_str()).c_str());
    record->SetStringMember(PopupKey("SubHeader"),
                            TQLocalizeText(PopupText(attributes.Get(), "ArtistName").c_str()).c_str());
    // "Type" and the label members go together: the three "ArrangementLabel" members exist only
    // when the type is 2. Change the two places together.
    record->SetNumberMember(PopupKey("Type"), label ? 2 : 0);
    if (label) {
        int32_t partition = 0;
        TQGetSongPartition(attributes.Get(), partition);
        // The raw text: the overlay shows the bass's plucking as the content spells it.
        const tov::utf8string plucking = std::strcmp(name.c_str(), "Bass") == 0
                                             ? PopupText(attributes.Get(), "PluckedType")
                                             : tov::utf8string();
        record->SetStringMember(PopupKey("ArrangementLabelName"),
                                TQGetArrangementFullName(name.c_str(), partition).c_str());
        record->SetNumberMember(PopupKey("ArrangementLabelType"), 0);
        record->SetStringMember(PopupKey("ArrangementLabelPluckingStyle"), plucking.c_str());
    }
    JSONObjectPtr sounds(new JSONObject());
    // Each sound started at the beginning of a phase is stopped by its counterpart at the end of
    // that phase: "PanelPopUp" plays at OnShowStart and stops at OnShowStop, "PanelRetract" does
    // the same for hiding.
    sounds->SetMember(PopupKey("OnShowStart"), JSONValuePtr(Sound("Play_Generic_PanelPopUp").Get()));
    sounds->SetMember(PopupKey("OnHideStart"), JSONValuePtr(Sound("Play_Generic_PanelRetract").Get()));
    sounds->SetMember(PopupKey("OnHideStop"), JSONValuePtr(Sound("Stop_Generic_PanelRetract").Get()));
    sounds->SetMember(PopupKey("OnShowStop"), JSONValuePtr(Sound("Stop_Generic_PanelPopUp").Get()));
    record->SetMember(PopupKey("AudioEvents"), JSONValuePtr(sounds.Get()));
    // Both commands carry the arrangement's id, so whoever handles them can tell which song's
    // dialog has finished showing or hiding.
    record->SetMember(PopupKey("OnShowStopCommand"),
                      JSONValuePtr(Command("SongDialogShowEnd", id.c_str()).Get()));
    record->SetMember(PopupKey("OnHideStopCommand"),
                      JSONValuePtr(Command("SongDialogHideEnd", id.c_str()).Get()));
    return record;
}

JSONObjectPtr TQSongs::BuildSongPopupList(DatabaseService& database, bool songOnly,
                                          const tov::ID128& arrangement) {
    JSONObjectPtr list(new JSONObject());
    list->SetNumberMember(PopupKey("Yposition"), 150);
    // The array already belongs to the list when it is returned, so appending to it fills the list
    // directly. With the zero id it stays there empty.
    JSONArrayPtr songs = list->SetNewArrayMember(PopupKey("Songs"));
    if (!arrangement.IsZero())
        songs->Append(JSONValuePtr(BuildSongPopupRecord(database, songOnly, arrangement).Get()));
    return list;
}

void TQSongs::ShowSongPopup(DatabaseService& database, bool songOnly,
                            const tov::ID128& arrangement) {
    const JSONObjectPtr list = BuildSongPopupList(database, songOnly, arrangement);
    // Sending and storing do not depend on each other: without a message system the copy is still
    // stored, and without a transient root the message is still sent.
    if (DatabaseMessageSystem* messages = database.GetMessageSystem())
        messages->SendMessage("HUD", tov::utf8string("ShowSongPopup"), list.Get());
    // Stores a clone, so later changes to the list that was sent do not reach the stored one.
    if (const JSONObjectPtr transient = database.GetTransientRoot())
        transient->AddMember(PopupKey("ShowSongPopup"), list->Clone());
}

void TQSongs::HideSongPopup(DatabaseService& database) {
    // Only sends the message, with no payload. The copy stored when the popup was shown is not
    // touched.
    if (DatabaseMessageSystem* messages = database.GetMessageSystem())
        messages->SendMessage("HUD", tov::utf8string("HideSongPopup"), nullptr);
}

void TQSongs::BinarizeAllSongs() {
    // An empty setting means every song is prepared; otherwise only the arrangement whose
    // "PersistentID" equals the text exactly, letter case included.
    const tov::utf8string exclusive = TQSession().GetConfigText("TQ.Songs.ExclusiveBinarizeSongID");
    DatabaseService* database = GetDatabaseService();
    const JSONObjectPtr songs = database != nullptr ? database->GetSongs() : nullptr;
    const JSONObjectPtr entries =
        songs != nullptr ? JSONObjectPtr(JSONGetObjectAtPath("Entries", songs.Get())) : nullptr;
    // The callback captures nothing and gets its state through the user pointer. Both this struct
    // and the text it points to are locals that outlive the walk.
    struct Walk {
        const tov::utf8string* exclusive;
    } walk{&exclusive};
    if (entries != nullptr) {
        entries->ForEachMember(
            [](const JSONObject::Member&, JSONValue* value, void* user) {
                // Each path of the callback returns true, also those that skip an entry, so one
                // unusable entry does not keep the later ones from being prepared.
                const Walk& walk = *static_cast<Walk*>(user);
                const JSONObject* entry = TQObjectOf(value);
                tov::utf8string id;
                tov::utf8string name;
                tov::utf8string display;
                if (!TQReadText(entry, "Attributes.PersistentID", id) || id.empty()) return true;
                TQReadText(entry, "Attributes.ArrangementName", name);
                TQReadText(entry, "Attributes.DisplayName", display);
                if (!walk.exclusive->empty() &&
                    std::strcmp(walk.exclusive->c_str(), id.c_str()) != 0)
                    return true;
                // The arrangement is prepared by its display name, so an entry without one cannot
                // be handed over.
                if (display.empty()) return true;
                // One arrangement is treated as bass by its id, whatever its name says. Unlike the
                // popup's label test, this one also takes "ArticulationBass".
                const bool bass = std::strcmp(name.c_str(), "Bass") == 0 ||
                                  std::strcmp(name.c_str(), "ArticulationBass") == 0 ||
                                  std::strcmp(id.c_str(), "B0F0B19B9F6C4F9C8FAF9C5700A4B4AD") == 0;
                // The class has to be selected before the call below, as each arrangement is
                // prepared under the class then in force for player 0.
                TQOptions::SelectGuitarClass(bass ? "Bass" : "Standard", 0);
                TQSession().PrepareArrangement(display.c_str());
                return true;
            },
            &walk);
    }
    // Stands outside the block above, so it also runs when there was no database or no entry.
    TQOptions::SelectGuitarClass("Standard", 0);
}

namespace {

// Takes no arguments from the script and returns no values to it.
int LuaBinarizeAllSongs(lua_State*) {
    TQSongs::BinarizeAllSongs();
    return 0;
}

}  // namespace

void TQSongs::RegisterLuaFunctions(lua_State* state) {
    // The entry of two nulls ends the list, as usual for a luaL_Reg array; new functions go before
    // it.
    static const luaL_Reg kFunctions[] = {
        {"BinarizeAllSongs", &LuaBinarizeAllSongs},
        {nullptr, nullptr},
    };
    TQRegisterScriptTable(state, "songs", kFunctions);
}
