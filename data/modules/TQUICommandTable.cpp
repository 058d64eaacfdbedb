// The UI command table.
#include "data/modules/TQUICommandTable.h"

#include <cmath>
#include <cstring>
#include <strings.h>

#include "data/database/DatabaseScriptTable.h"
#include "data/database/DatabaseService.h"
#include "data/json/JSONNumber.h"
#include "data/json/JSONPathHelpers.h"
#include "data/modules/TQModulePorts.h"
#include "data/modules/TQOptions.h"
#include "runtime/tun/Behavior/BehaviorAPI.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Models/FlatModel.h"
#include "tov/Files/File.h"
#include "tov/Files/FilePath.h"
#include "tov/Files/NativePath.h"
#include "tov/Log/Log.h"

namespace {

// ---- Arguments.

bool Text(const JSONObject& command, const char* name, tov::utf8string& out) {
    return JSONGetStringAtPath(name, &command, out);
}

// A finite number that fits 32 bits, truncated toward zero.
bool Integer(const JSONObject& command, const char* name, int32_t& out) {
    const JSONValue* member = command.FindPathConst(name);
    const JSONNumber* number = member != nullptr ? member->AsNumber() : nullptr;
    // A member that is absent and one of another type, such as the text "3", are refused alike,
    // and out keeps the caller's value. Handlers with optional arguments build their defaults on
    // that.
    if (number == nullptr) return false;
    // Truncation comes before the range test, so 2147483647.9 is accepted as 2147483647 while
    // 2147483648.0 is refused. It also turns -0.5 into 0, which Index then takes as slot 0.
    const double value = std::trunc(number->GetValue());
    // This must stay ahead of the cast: converting a double outside the int32_t range is undefined
    // behaviour in C++.
    if (!std::isfinite(value) || value < -2147483648.0 || value > 2147483647.0) return false;
    out = static_cast<int32_t>(value);
    return true;
}

// A slot: an integer that is 0 or more.
bool Index(const JSONObject& command, const char* name, int32_t& out) {
    int32_t value = 0;
    // The number is read into a local first, so a negative slot is refused without touching out.
    if (!Integer(command, name, value) || value < 0) return false;
    out = value;
    return true;
}

bool Float(const JSONObject& command, const char* name, float& out) {
    const JSONValue* member = command.FindPathConst(name);
    const JSONNumber* number = member != nullptr ? member->AsNumber() : nullptr;
    if (number == nullptr) return false;
    // Narrowing comes before the finite test. A double such as 1e300 is finite but becomes
    // infinite as a float, and testing the double would let it through.
    const float value = static_cast<float>(number->GetValue());
    if (!std::isfinite(value)) return false;
    out = value;
    return true;
}

// ---- Debug dumps.

bool DebugAllowed(const char* name) {
    if (TQSession().AreDebugCommandsAllowed()) return true;
    TOV_LOG(tov::kLogErr2, "ui commands: %s refused (TQ.DebugUICommands is off)", name);
    return false;
}

// The dump file's path, or empty with a log line.
tov::utf8string DumpPath(const char* command, const char* fileName) {
    // The name is judged before the folder is asked for, because GetDumpFolder creates the folder;
    // a refused name leaves the disk as it was.
    if (!TQUICommandTable::IsSafeDumpName(fileName)) {
        TOV_LOG(tov::kLogErr2, "ui commands: %s refused the dump name \"%s\"", command, fileName);
        return tov::utf8string();
    }
    const tov::utf8string folder = TQUICommandTable::GetDumpFolder();
    // Without this return an empty folder would make the result a bare file name, which opens
    // relative to the current directory.
    if (folder.empty()) return folder;
    // The two texts are joined as they are, so the folder has to end in a separator.
    return folder + fileName;
}

void DebugDumpDatabase(const char* name, JSONObjectPtr) {
    DatabaseService* database = GetDatabaseService();
    if (database == nullptr || !DebugAllowed(name)) return;
    // The file name is fixed in code, yet it goes through DumpPath like the others, because that
    // call also finds and creates the folder.
    const tov::utf8string path = DumpPath(name, "runtime.json");
    if (!path.empty()) database->DumpToFile(path);
}

void DebugDumpDatabaseToFile(const char* name, JSONObjectPtr command) {
    DatabaseService* database = GetDatabaseService();
    tov::utf8string fileName;
    // The gate is asked last since it logs its refusal: a command without a "Filename", or one
    // that comes while there is no service, does nothing and leaves no log line.
    if (database == nullptr || !Text(*command, "Filename", fileName) || !DebugAllowed(name)) return;
    const tov::utf8string path = DumpPath(name, fileName.c_str());
    if (!path.empty()) database->DumpValuesToFile(path);
}

void DebugDumpDatabaseFormatToFile(const char* name, JSONObjectPtr command) {
    DatabaseService* database = GetDatabaseService();
    tov::utf8string fileName;
    if (database == nullptr || !Text(*command, "Filename", fileName) || !DebugAllowed(name)) return;
    const tov::utf8string path = DumpPath(name, fileName.c_str());
    if (!path.empty()) database->DumpTypesToFile(path);
}

void RelockSteamAchievements(const char* name, JSONObjectPtr) {
    if (DebugAllowed(name)) TQSession().ResetAllStats();
}

// ---- Dialogs and the autosave indicator.

void ShowDialogTest(const char*, JSONObjectPtr command) {
    DatabaseService* database = GetDatabaseService();
    if (database == nullptr) return;
    // The message gets a clone, so the object sent on is not the command that Dispatch still holds
    // and hands to further matching entries.
    JSONValuePtr copy = command->Clone();
    database->SendMessage("UI", "ShowDialog", copy);
}

void TestShowAutosaveUI(const char*, JSONObjectPtr) { TQSession().TestShowAutosave(); }
void TestHideAutosaveUI(const char*, JSONObjectPtr) { TQSession().TestHideAutosave(); }
void TestTriggerAutosave(const char*, JSONObjectPtr) { TQSession().TriggerAutosaveTest(); }

void OnDialogOK(const char*, JSONObjectPtr command) {
    tov::utf8string id;
    tov::utf8string result;
    if (!Text(*command, "ID", id)) return;
    // The result is optional. Its absence is ignored and the dialog is still answered, with result
    // as it was declared above.
    Text(*command, "Result", result);
    TQSession().DialogOK(id.c_str(), result.c_str());
}

void OnDialogYes(const char*, JSONObjectPtr command) {
    tov::utf8string id;
    if (Text(*command, "ID", id)) TQSession().DialogYes(id.c_str());
}

void OnDialogNo(const char*, JSONObjectPtr command) {
    tov::utf8string id;
    if (Text(*command, "ID", id)) TQSession().DialogNo(id.c_str());
}

void OnDialogCancel(const char*, JSONObjectPtr command) {
    tov::utf8string id;
    if (Text(*command, "ID", id)) TQSession().DialogCancel(id.c_str());
}

// The autosave indicator counts its minimum display time from the moment
// the movie really shows its dialog.
void OnDialogShow(const char*, JSONObjectPtr command) {
    tov::utf8string id;
    if (Text(*command, "ID", id)) TQSession().DialogShow(id.c_str());
    // This comparison is exact in case and comes after the general DialogShow call, so the
    // autosave dialog gets both reports, the dialog's own first.
    if (id == "AutosaveSaving") TQSession().AutosaveIndicatorShown();
}

void OnDialogHide(const char*, JSONObjectPtr command) {
    tov::utf8string id;
    if (Text(*command, "ID", id)) TQSession().DialogHide(id.c_str());
}

// ---- Sound and tones.

void PlaySound(const char*, JSONObjectPtr command) {
    tov::utf8string event;
    if (Text(*command, "EventName", event)) TQSession().PlaySound(event.c_str());
}

// Profiles are players 0 and 1 only.
void SetCustomTone(const char*, JSONObjectPtr command) {
    int32_t player = 0;
    // The range is tested just when a number was read. A missing "PlayerIndex" means player 0, an
    // index of 2 ends the command, and a text "1" counts as missing and so also means player 0.
    if (Integer(*command, "PlayerIndex", player) && (player < 0 || player > 1)) return;
    int32_t slot = 0;
    tov::utf8string key;
    if (!Index(*command, "Slot", slot) || !Text(*command, "Key", key)) return;
    JSONObjectPtr pedalList;
    // The pedal list is required and must be an object; without it no part of the tone is set.
    if (!command->GetObjectMember(JSONKey::Intern("PedalList"), pedalList)) return;
    // Unlike the pedal list, the volume is not tested here: the session gets whatever the lookup
    // gave, a null pointer for a missing member included.
    JSONValuePtr volume = command->GetMember(JSONKey::Intern("Volume"));
    TQSession().SetCustomTone(key.c_str(), player, slot, pedalList, volume);
}

void OnCustomizeModeStart(const char*, JSONObjectPtr command) {
    int32_t slot = 0;
    // The tone is activated for player 0 whatever the command holds; just the slot comes from it.
    if (Index(*command, "Slot", slot)) TQSession().ActivateToneSlot(0, slot);
}

void OnCustomizeModeEnd(const char*, JSONObjectPtr) { TQSession().DeactivateTones(-1); }

// The focus reports of the customize screen carry nothing the game uses.
void OnCustomizeFocus(const char*, JSONObjectPtr command) {
    int32_t slot = 0;
    tov::utf8string knob;
    (void)Index(*command, "EffectSlot", slot);
    (void)Text(*command, "KnobName", knob);
}

void OnKnobValueUpdated(const char*, JSONObjectPtr command) {
    int32_t slot = 0;
    tov::utf8string knob;
    float value = 0.0f;
    // The three arguments are required together, so the session is not called with a default slot
    // or value. Note that SetKnobValue takes the value before the knob name.
    if (!Index(*command, "EffectSlot", slot) || !Text(*command, "KnobName", knob) ||
        !Float(*command, "Value", value)) {
        return;
    }
    TQSession().SetKnobValue(slot, value, knob.c_str());
}

// ---- Music service.

void StartGuitarInputSelection(const char*, JSONObjectPtr) {
    TQSession().StartGuitarInputSelection();
}

void PlayAudioPreview(const char*, JSONObjectPtr command) {
    tov::utf8string songKey;
    if (!Text(*command, "SongKey", songKey) || songKey.empty()) return;
    // Both limits start at -1 and keep it when Integer refuses the member. A command with "Start"
    // 12.7 and no "End" therefore asks for a preview from 12 to -1.
    int32_t start = -1;
    int32_t end = -1;
    tov::utf8string arrangement;
    Integer(*command, "Start", start);
    Integer(*command, "End", end);
    Text(*command, "ArrID", arrangement);
    TQSession().PlaySongPreview(songKey.c_str(), arrangement.c_str(), start, end);
}

void StopAudioPreview(const char*, JSONObjectPtr command) {
    tov::utf8string songKey;
    // The song key merely decides whether the command counts. It is not passed on, so the stop is
    // not tied to that song.
    if (Text(*command, "SongKey", songKey) && !songKey.empty()) TQSession().StopSongPreview();
}

void SelectHeadstock(const char*, JSONObjectPtr command) {
    tov::utf8string type;
    if (!Text(*command, "Type", type)) return;
    int32_t player = 0;
    // The return value is ignored on purpose: a missing or unfit index leaves player 0 chosen.
    Integer(*command, "PlayerIndex", player);
    // The text "3+3" picks the first guitar, and whatever else "Type" holds picks the second, so
    // an unknown type is not an error.
    const char* key =
        strcasecmp(type.c_str(), "3+3") == 0 ? "Halden_Junior_Vintage" : "Halden_Westmoor";
    TQSession().SelectPlayerGuitar(key, player);
}

void SelectGuitarHand(const char*, JSONObjectPtr command) {
    tov::utf8string hand;
    if (!Text(*command, "Hand", hand)) return;
    int32_t player = 0;
    Integer(*command, "PlayerIndex", player);
    // The option is written for either hand. "left" in any case stores true and other text stores
    // false, which is how a player switches back.
    TQOptions::SetPlayerOption(player, "LeftHandGuitar", strcasecmp(hand.c_str(), "Left") == 0);
}

void OnMultiplayerEnter(const char*, JSONObjectPtr) { TQSession().SetMultiplayerMode(true); }
void OnMultiplayerExit(const char*, JSONObjectPtr) { TQSession().SetMultiplayerMode(false); }

// New rows go before the null row, which ends the walk in Dispatch. Rows sharing a name run from
// top to bottom, and one handler may serve several names, as OnCustomizeFocus does for three.
constexpr TQUICommandTable::Entry kEntries[] = {
    {"DebugDumpDatabase", &DebugDumpDatabase},
    {"DebugDumpDatabaseToFile", &DebugDumpDatabaseToFile},
    {"DebugDumpDatabaseFormatToFile", &DebugDumpDatabaseFormatToFile},
    {"ShowDialogTest", &ShowDialogTest},
    {"TestShowAutosaveUI", &TestShowAutosaveUI},
    {"TestHideAutosaveUI", &TestHideAutosaveUI},
    {"TestTriggerAutosave", &TestTriggerAutosave},
    {"OnDialogOK", &OnDialogOK},
    {"OnDialogYes", &OnDialogYes},
    {"OnDialogNo", &OnDialogNo},
    {"OnDialogCancel", &OnDialogCancel},
    {"OnDialogShow", &OnDialogShow},
    {"OnDialogHide", &OnDialogHide},
    {"PlaySound", &PlaySound},
    {"SetCustomTone", &SetCustomTone},
    {"OnCustomizeModeStart", &OnCustomizeModeStart},
    {"OnCustomizeModeEnd", &OnCustomizeModeEnd},
    {"OnCustomizeEffectSlotFocus", &OnCustomizeFocus},
    {"OnCustomizeEffectKnobFocus", &OnCustomizeFocus},
    {"OnCustomizeEffectKnobUnFocus", &OnCustomizeFocus},
    {"OnKnobValueUpdated", &OnKnobValueUpdated},
    {"StartGuitarInputSelection", &StartGuitarInputSelection},
    {"PlayAudioPreview", &PlayAudioPreview},
    {"StopAudioPreview", &StopAudioPreview},
    {"SelectHeadstock", &SelectHeadstock},
    {"SelectGuitarHand", &SelectGuitarHand},
    {"OnMultiplayerEnter", &OnMultiplayerEnter},
    {"OnMultiplayerExit", &OnMultiplayerExit},
    {"RelockSteamAchievements", &RelockSteamAchievements},
    {nullptr, nullptr},
};

}  // namespace

namespace TQUICommandTable {

// The array has static storage, so the pointer stays valid for the life of the program and the
// caller frees nothing.
const Entry* GetEntries() { return kEntries; }

void Dispatch(const char* name, JSONObject* command) {
    if (name == nullptr || command == nullptr) return;
    // The counted reference keeps the command alive until the loop ends, even if a handler makes
    // its sender let go of it.
    const JSONObjectPtr held(command);
    // The handler is tested rather than the name, and before the name is read: the last row's name
    // is null and could not be dereferenced. The walk goes on after a match, so a repeated name
    // would run again.
    for (const Entry* entry = kEntries; entry->handler != nullptr; ++entry) {
        // The first letters tell nearly every name apart without a call.
        if (entry->name[0] == name[0] && std::strcmp(entry->name, name) == 0)
            entry->handler(name, held);
    }
}

bool IsSafeDumpName(const char* name) {
    // Null has to be caught first, as strpbrk and strstr need a real string.
    if (name == nullptr || name[0] == '\0') return false;
    // A separator would lead into another folder, and on Windows a ':' can name a drive or a file
    // stream.
    if (std::strpbrk(name, "/\\:") != nullptr) return false;
    // Two dots in a row are refused wherever they stand, so "a..b.json" fails although it is a
    // plain file name, while "a.b.json" passes.
    return std::strstr(name, "..") == nullptr;
}

tov::utf8string GetDumpFolder() {
    // Four bytes for each path character leave room for the longest UTF-8 form.
    char folder[tov::File::kMaxPath * 4];
    if (!tov::FilePath::GetExecutableDirectory(folder, sizeof(folder))) return tov::utf8string();
    // "Tmp" is appended directly, so the program folder must come back with its closing separator.
    // The path is spelled with backslashes and ToNativePath turns it into the system's form.
    const tov::utf8string dumps = tov::ToNativePath((tov::utf8string(folder) + "Tmp\\Dumps\\").c_str());
    tov::File::CreateDirectoryRecursive(dumps.c_str());
    return dumps;
}

void DispatchToCommandHandlers(tun::EntityManager* entities) {
    constexpr tun::BehaviorID kHandleDatabaseCommand = 0x8AF489D5;
    constexpr tun::FlatModelID kCommandHandlerMixin = 0x5E34E34B;
    if (entities == nullptr) return;
    BehaviorAPI::EntityIDList ids;
    BehaviorAPI::FindEntitiesByModel("DatabaseCommandHandler", ids);
    // An entity whose model lacks the behaviour is passed over by the call.
    for (const tun::EntityID id : ids) {
        // The ids are resolved one at a time, right before the call, because the behaviour of an
        // earlier entity may have removed a later one. Such an id finds no entity and is skipped,
        // where a stored pointer would dangle.
        if (tun::Entity* entity = entities->LookupEntity(id))
            entity->CallImmediateBehavior(kHandleDatabaseCommand, kCommandHandlerMixin, nullptr, 0, 0);
    }
}

}  // namespace TQUICommandTable
