// What the online service asks of the program around it, in one narrow port
// that the application fills: the transient database root and the database
// messages, the song records, the profiles selected for the players and
// their names, the text-entry dialogs, the interface language, the wall
// clock, and the platform's achievement unlock. TQOnlineDatabasePort
// (OnlineService.h) serves the database part from the service manager's
// database service; the rest answers "none" until the application
// overrides it. Main thread only.
#pragma once

#include <cstdint>

#include "data/json/JSONObject.h"
#include "tov/Math/ID128.h"
#include "tov/Strings/utf8string.h"

class IDatabaseMessageHandler;

// A shown text-entry dialog as the UI's commands leave it.
class ITQOnlineDialog {
public:
    virtual ~ITQOnlineDialog() = default;
    virtual bool IsConfirmed() const = 0;  // "OnDialogOK"
    virtual bool IsCancelled() const = 0;  // "OnDialogCancel"
    // The entered text ("Result" of the confirmation).
    virtual tov::utf8string GetResultText() const = 0;
};

class ITQOnlinePort {
public:
    virtual ~ITQOnlinePort() = default;

    // ---- The content database.
    // The "Transient" root; null without a database.
    virtual JSONObject* GetTransientRoot() = 0;
    // The service state of the database service as the manager knows it:
    // 0 not registered, 1 or 2 starting, above that initialised.
    virtual int32_t GetDatabaseState() = 0;
    virtual void SendMessage(const char* destination, const char* message, JSONValue* payload) = 0;
    virtual void RegisterHandler(const char* destination, IDatabaseMessageHandler* handler) = 0;
    virtual void UnregisterHandler(const char* destination, IDatabaseMessageHandler* handler) = 0;
    // The song's attribute record, or null.
    virtual JSONObjectPtr GetSongAttributes(const tov::ID128& songId) = 0;

    // ---- Profiles.
    virtual bool HasProfileService() { return false; }
    // The profile selected for the player; -1 when none.
    virtual int32_t GetPlayerProfileID(uint32_t player) { return -1; }
    // The profile's player name; empty when it is not found.
    virtual tov::utf8string FindProfileName(int32_t profileId) { return {}; }
    virtual bool ShowProfileSelector() { return false; }

    // ---- The session: dialogs and the language.
    virtual bool HasMusicService() { return false; }
    // The dialog shown, owned by the caller; null when it could not be.
    virtual ITQOnlineDialog* ShowDialog(const char* id) { return nullptr; }
    virtual void HideDialog(const char* id) {}
    virtual tov::utf8string GetLanguageText() { return {}; }

    // ---- The wall clock (seconds since 1970) and the platform.
    virtual double GetSystemTime();
    // The platform service's unlock; false without one.
    virtual bool ObtainAchievement(int32_t profileId, int32_t achievementId);
    virtual bool HasPlatformService();
};
