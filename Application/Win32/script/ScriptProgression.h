// The neighbours of the progression, save and online built-ins: the
// session's profile-save slots, the career's play-next list and statistics,
// the online service and the online platform. The program's side
// (ProgramProgression) reaches the session, the career's play-next items and
// the online services; every body here is the null object (nothing
// happens, 0 or empty answers).
//
// Index: [Saves] [Career] [Statistics] [Online]
#pragma once

#include <cstdint>

#include "tov/Strings/utf8string.h"

class TQGame;

class ITQScriptProgression {
public:
    virtual ~ITQScriptProgression() = default;

    //===-- [Saves] -------------------------------------------------------===//
    virtual bool HasSaveSlots() { return false; }
    // Both players' profile entities bound, player 0 first.
    virtual void BindProfileEntities() {}
    virtual void RequestProfileSave() {}
    // The profile service exists and a signed-in player's save is enabled.
    virtual bool IsAnyProfileSaveBusy() { return false; }
    // Both players captured (0 first) and the captured flag set.
    virtual void CaptureBoth() {}
    // The captured flag, cleared as it is read.
    virtual bool TakeCaptured() { return false; }
    virtual uint64_t GetProfileEntityID(uint32_t player) { return 0; }
    // The profile's name; empty when the slots or the name are missing.
    virtual tov::utf8string GetProfileName(uint32_t player) { return {}; }
    virtual bool EntityExists(uint64_t entityId) { return false; }

    //===-- [Career] ------------------------------------------------------===//
    virtual void AddNewSongs(uint64_t eventId) {}
    virtual void AddEvent(uint64_t ownerId, uint64_t eventId) {}
    virtual void AddEventUnqualifiedSong(uint64_t ownerId, uint64_t eventId, uint64_t songId) {}
    virtual void AddEventUntriedSong(uint64_t ownerId, uint64_t eventId, uint64_t songId) {}
    virtual void MarkSuccessful(uint64_t eventId, const tov::utf8string& name) {}
    virtual void ForceClean(uint64_t profileId, const tov::utf8string& name) {}
    virtual void Clean(uint64_t profileId, const tov::utf8string& name) {}
    virtual void SelectNextMasterEvent(uint64_t eventId) {}
    virtual void SelectMasterEvent(uint64_t eventId, uint32_t index) {}
    virtual void CleanDependencies(uint64_t ownerId, uint64_t eventId) {}
    virtual void MarkCurrentPlayNextsNonNew(uint32_t player) {}

    //===-- [Statistics] --------------------------------------------------===//
    virtual void UpdateEventCompletedStats(uint32_t player) {}
    virtual void AddPointsFromTemplate(uint32_t player, const tov::utf8string& key, bool once) {}
    virtual void CheckTonePeddlerAchievement(uint32_t player, int32_t guitarClass) {}

    //===-- [Online] ------------------------------------------------------===//
    virtual bool HasOnlineService() { return false; }
    // The platform object exists and is ready.
    virtual bool IsPlatformReady() { return false; }
    virtual bool HasPlatform() { return false; }
    virtual void RequestPlatformLeaderboard(const tov::utf8string& id, const char* scope,
                                            const char* kind, bool flag) {}
    virtual void RequestLeaderboard(const char* kind, uint32_t requester, const tov::utf8string& id,
                                    const char* scope, bool flag) {}
    // The board of the current game: a minigame's name, else the text of the
    // arrangement's persistent id.
    virtual tov::utf8string GetMinigameBoardName(TQGame* game) { return {}; }
    virtual tov::utf8string GetArrangementIdText(TQGame* game) { return {}; }
    virtual void UnlockAchievement(uint32_t player, int32_t achievement) {}
    virtual void StackAchievement(uint32_t player, int32_t achievement) {}
    virtual void ObtainStackedAchievements(uint32_t player) {}
    virtual void ReloadActivityFeeds() {}
    virtual void ReloadPlatformFeeds() {}
    virtual void PublishFeed(const tov::utf8string& text) {}
};
