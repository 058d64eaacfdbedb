// What the profile service and its sign-in flow ask of the game around them:
// the session (its profile save records, whether saving is possible, the
// menus' readiness), the content database (UI messages, transient values,
// the players' profile bindings and package lists), the dialog table, the
// downloadable-content service and the settings. The program's answers are
// SessionProfiles.h; tests install their own.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "Application/Win32/profiles/DialogTable.h"
#include "data/database/DatabaseService.h"
#include "tov/Strings/utf8string.h"

class TQProfileSaveSlots;

class ITQProfileNeighbours {
public:
    virtual ~ITQProfileNeighbours() = default;

    // ---- Session.
    // The music service's records; null without a session.
    virtual TQProfileSaveSlots* GetSaveSlots() = 0;
    // The flat models, the detection hosts, the scripts' entities and their
    // preloader's readiness are there.
    virtual bool IsSavingPossible() = 0;
    // The UI has said its menus are up ("NotifyMenuIsInitialized").
    virtual bool IsMenuInitialized() = 0;
    virtual void OnPlayerSignedOut(int32_t player) = 0;
    // The session refreshes what it shows of the players.
    virtual void RefreshSession() = 0;

    // ---- Content database.
    virtual void SendUIMessage(const char* message, JSONValue* payload) = 0;
    // "UI.ControllerMap.Player<player>" of the transient root; a negative
    // pad removes it.
    virtual void SetControllerMapValue(int32_t player, int32_t pad) = 0;
    virtual void SetProfileReady(int32_t player, bool ready) = 0;
    virtual void RefreshProfileBinding(int32_t player) = 0;
    virtual void GetPackageDependencies(int32_t player, DatabaseStringSet& content,
                                        DatabaseStringSet& platform) = 0;
    // Every package the player's data references is mounted.
    virtual bool AreReferencedPackagesMounted(int32_t player) = 0;

    // ---- Dialogs (DialogTable.h).
    virtual TQDialogHandlePtr ShowDialog(const char* id) = 0;
    virtual void HideDialog(const char* id) = 0;

    // ---- Downloadable content; without the service nothing waits.
    virtual bool HasContentService() = 0;
    virtual void RequestProfileContent(const DatabaseStringSet& content,
                                       const DatabaseStringSet& platform) = 0;
    virtual bool IsContentReady() = 0;
    // True once after the bass content has come in (taking it clears it).
    virtual bool TakeBassContentReadyNotice() = 0;
    // The player's equipped tones, custom tones and guitar checked again
    // now that the bass content is in.
    virtual void CheckToneAndGuitarDefaults(int32_t player) = 0;

    // ---- Settings and the wall clock.
    // Empty when not set.
    virtual tov::utf8string GetSetting(const char* path) = 0;
    // Seconds since 1970-01-01 UTC.
    virtual double GetWallClock() = 0;
};
