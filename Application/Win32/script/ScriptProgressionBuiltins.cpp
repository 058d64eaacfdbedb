// The progression, save and online built-ins: loads and saves of the
// players' profiles, the deferred save, the career's play-next list and
// statistics, leaderboards, achievements and feeds.
#include "Application/Win32/script/ScriptFamilies.h"
#include "Application/Win32/script/ScriptProgression.h"
#include "Application/Win32/script/ScriptWorld.h"
#include "game/play/Game.h"

namespace {
namespace progression_builtins {

// Script calls about profiles, the play-next list, statistics and online features are checked and
// passed on to the progression interface of the world, which does the actual work. The checks
// differ by group: play-next steps need save slots and existing entities, online steps need the
// service or the platform, and a few calls go straight through. A deferred save takes two calls
// that share a captured flag kept behind the interface. The handlers hold no state of their own,
// and the table at the end binds them to their script names.
ITQScriptProgression& G(TQScriptWorld& w) {
    return w.Progression();
}

// The career's steps need the slots and every entity they name.
bool EntitiesExist(TQScriptWorld& w, std::initializer_list<uint64_t> ids) {
    if (!G(w).HasSaveSlots()) return false;
    for (uint64_t id : ids) {
        if (id == 0 || !G(w).EntityExists(id)) return false;
    }
    return true;
}

// Binds the profile entities to the slots; no other loading step is started from here.
void Load(TQScriptWorld& w, TQScriptCall&) {
    if (G(w).HasSaveSlots()) G(w).BindProfileEntities();
}
// The one save call that does not ask for slots first; the request is passed on as it is.
void Save(TQScriptWorld& w, TQScriptCall&) {
    G(w).RequestProfileSave();
}
// First half of the deferred save: it captures both players and asks for no save yet.
// ProcessDeferredSaveRequest does that later.
void RequestDeferredSave(TQScriptWorld& w, TQScriptCall&) {
    if (G(w).HasSaveSlots() && G(w).IsAnyProfileSaveBusy()) G(w).CaptureBoth();
}
void ProcessDeferredSaveRequest(TQScriptWorld& w, TQScriptCall&) {
    // TakeCaptured clears the flag as it reads it, so several requests before this call lead to
    // one save and a second call does nothing. The slots are tested first, which leaves the flag
    // set when there are none.
    if (G(w).HasSaveSlots() && G(w).TakeCaptured()) G(w).RequestProfileSave();
}
// The script gets 0 when there are no slots, the same value that ForceClean and Clean take as "no
// profile".
void GetProfile(TQScriptWorld& w, TQScriptCall& c) {
    c.ReturnInteger(G(w).HasSaveSlots() ? static_cast<int64_t>(G(w).GetProfileEntityID(c.UInt(0)))
                                        : 0);
}
void GetProfileName(TQScriptWorld& w, TQScriptCall& c) {
    tov::utf8string name = G(w).HasSaveSlots() ? G(w).GetProfileName(c.UInt(0)) : tov::utf8string();
    // Missing slots and an empty name both end in the same fallback. Players count from 0 but are
    // shown from 1, so player 0 becomes "player #1".
    if (name.empty()) {
        name = tov::utf8string(tov::utf8string::kFormatted, "player #%d",
                               static_cast<int32_t>(c.UInt(0)) + 1);
    }
    c.ReturnString(name);
}
void AddNewSongs(TQScriptWorld& w, TQScriptCall& c) {
    if (EntitiesExist(w, {c.U64(0)})) G(w).AddNewSongs(c.U64(0));
}
// Both ids must exist before the call is made. The order, owner first and event second, is the
// order of the script's arguments.
void AddEvent(TQScriptWorld& w, TQScriptCall& c) {
    if (EntitiesExist(w, {c.U64(0), c.U64(1)})) G(w).AddEvent(c.U64(0), c.U64(1));
}
void AddEventUnqualifiedSong(TQScriptWorld& w, TQScriptCall& c) {
    if (EntitiesExist(w, {c.U64(0), c.U64(1), c.U64(2)})) {
        G(w).AddEventUnqualifiedSong(c.U64(0), c.U64(1), c.U64(2));
    }
}
void AddEventUntriedSong(TQScriptWorld& w, TQScriptCall& c) {
    if (EntitiesExist(w, {c.U64(0), c.U64(1), c.U64(2)})) {
        G(w).AddEventUntriedSong(c.U64(0), c.U64(1), c.U64(2));
    }
}
// Only the entity is checked; the text goes through as given, even when empty.
void MarkSuccessfull(TQScriptWorld& w, TQScriptCall& c) {
    if (EntitiesExist(w, {c.U64(0)})) G(w).MarkSuccessful(c.U64(0), c.Text(1));
}
// Takes a player index and not an entity id, so the profile is looked up first, and an id of 0
// ends the call. Clean works the same way.
void ForceClean(TQScriptWorld& w, TQScriptCall& c) {
    const uint64_t profile = G(w).HasSaveSlots() ? G(w).GetProfileEntityID(c.UInt(0)) : 0;
    if (profile != 0) G(w).ForceClean(profile, c.Text(1));
}
void Clean(TQScriptWorld& w, TQScriptCall& c) {
    const uint64_t profile = G(w).HasSaveSlots() ? G(w).GetProfileEntityID(c.UInt(0)) : 0;
    if (profile != 0) G(w).Clean(profile, c.Text(1));
}
void SelectNextMasterEvent(TQScriptWorld& w, TQScriptCall& c) {
    if (EntitiesExist(w, {c.U64(0)})) G(w).SelectNextMasterEvent(c.U64(0));
}
// The index is not checked against the number of events here.
void SelectMasterEvent(TQScriptWorld& w, TQScriptCall& c) {
    if (EntitiesExist(w, {c.U64(0)})) G(w).SelectMasterEvent(c.U64(0), c.UInt(1));
}
void CleanDependencies(TQScriptWorld& w, TQScriptCall& c) {
    if (EntitiesExist(w, {c.U64(0), c.U64(1)})) G(w).CleanDependencies(c.U64(0), c.U64(1));
}
void MarkCurrentPlayNextsNonNew(TQScriptWorld& w, TQScriptCall& c) {
    G(w).MarkCurrentPlayNextsNonNew(c.UInt(0));
}
void UpdateEventCompletedStats(TQScriptWorld& w, TQScriptCall& c) {
    G(w).UpdateEventCompletedStats(c.UInt(0));
}
// One body for the plain and the "once" row; the template flag is the only difference between
// them.
template <bool Once>
void AddPoints(TQScriptWorld& w, TQScriptCall& c) {
    G(w).AddPointsFromTemplate(c.UInt(0), c.Text(1), Once);
}
// Joins two sources: the guitar class comes from the options of the same player the check is for.
// The options take a signed index, hence the cast.
void CheckUnlockTonePeddlerAchievement(TQScriptWorld& w, TQScriptCall& c) {
    G(w).CheckTonePeddlerAchievement(c.UInt(0),
                                     w.Options().GetGuitarClass(static_cast<int32_t>(c.UInt(0))));
}

// Always in this order.
constexpr const char* kLeaderboardScopes[] = {"MyScore", "Friends", "World"};

// Sends three requests, one for each scope, for whatever is being played. Without a current game
// or the online service it sends nothing, and the service is required even when the platform route
// is taken.
void RequestLeaderboardData(TQScriptWorld& w, TQScriptCall& c) {
    TQGame* game = w.Session().GetCurrentGame();
    if (game == nullptr || !G(w).HasOnlineService()) return;
    const bool minigame = game->IsMinigame();
    // The kind and the id below hang on the same flag, so a minigame's name goes with "game" and
    // an arrangement's id with "song".
    const char* kind = minigame ? "game" : "song";
    const tov::utf8string id =
        minigame ? G(w).GetMinigameBoardName(game) : G(w).GetArrangementIdText(game);
    // Decided once before the loop, so all three scopes take the same route even if the platform's
    // state changes meanwhile.
    const bool platform = G(w).HasPlatform() && G(w).IsPlatformReady();
    for (const char* scope : kLeaderboardScopes) {
        if (platform) {
            // The two calls order their arguments differently: here id, scope, kind, below kind
            // first and scope after the id. Scope and kind are both plain strings, so the compiler
            // would not notice a swap. The player index goes only with the second form.
            G(w).RequestPlatformLeaderboard(id, scope, kind, true);
        } else {
            G(w).RequestLeaderboard(kind, c.UInt(0), id, scope, true);
        }
    }
}
// Asks for the platform, whereas the two stacked calls below ask for the online service.
void ObtainAchievement(TQScriptWorld& w, TQScriptCall& c) {
    if (G(w).HasPlatform()) G(w).UnlockAchievement(c.UInt(0), c.Int(1));
}
void StackAchievement(TQScriptWorld& w, TQScriptCall& c) {
    // The player first, then the achievement.
    if (G(w).HasOnlineService()) G(w).StackAchievement(c.UInt(0), c.Int(1));
}
void ObtainStackedAchievements(TQScriptWorld& w, TQScriptCall& c) {
    if (G(w).HasOnlineService()) G(w).ObtainStackedAchievements(c.UInt(0));
}
void ReloadActivityFeeds(TQScriptWorld& w, TQScriptCall&) {
    // Two separate tests, so either feed is reloaded when the other side is absent.
    if (G(w).HasOnlineService()) G(w).ReloadActivityFeeds();
    if (G(w).HasPlatform()) G(w).ReloadPlatformFeeds();
}
void PublishFeed(TQScriptWorld& w, TQScriptCall& c) {
    // The row takes two strings and only the second is published.
    if (G(w).HasOnlineService()) G(w).PublishFeed(c.Text(1));
}
// Lets a script name stay callable without any effect; the table uses it for ShowSignInWindow and
// SetMenuRichPresence.
void Nothing(TQScriptWorld&, TQScriptCall&) {}

using namespace TQArg;
namespace R = TQResult;

// The first column holds the names as scripts write them, so renaming a handler does not require
// touching it. Both counts match the listed argument kinds, and the handlers index their arguments
// in that order. Player indices are UInt here, while entity ids are U64 or Entity and are read
// with U64 in both cases.
const TQBuiltinSpec kProgressionRows[] = {
    {"TQMusicService_SaveGame_Load", 0, 0, {}, R::None, &Load},
    {"TQMusicService_SaveGame_Save", 0, 0, {}, R::None, &Save},
    {"TQMusicService_SaveGame_RequestDeferredSave", 0, 0, {}, R::None, &RequestDeferredSave},
    {"TQMusicService_SaveGame_ProcessDeferredSaveRequest", 0, 0, {}, R::None,
     &ProcessDeferredSaveRequest},
    {"TQMusicService_SaveGame_GetProfile", 1, 1, {UInt}, R::Integer, &GetProfile},
    {"TQMusicService_SaveGame_GetProfileName", 1, 1, {UInt}, R::String, &GetProfileName},
    {"SaveGame_PlayNext_AddNewSongs", 1, 1, {U64}, R::None, &AddNewSongs},
    {"SaveGame_PlayNext_AddEvent", 2, 2, {U64, Entity}, R::None, &AddEvent},
    {"SaveGame_PlayNext_AddEventUnqualifiedSong", 3, 3, {U64, Entity, Entity}, R::None,
     &AddEventUnqualifiedSong},
    {"SaveGame_PlayNext_AddEventUntriedSong", 3, 3, {U64, Entity, Entity}, R::None,
     &AddEventUntriedSong},
    {"SaveGame_PlayNext_MarkSuccessfull", 2, 2, {U64, String}, R::None, &MarkSuccessfull},
    {"SaveGame_PlayNext_ForceClean", 2, 2, {UInt, String}, R::None, &ForceClean},
    {"SaveGame_PlayNext_Clean", 2, 2, {UInt, String}, R::None, &Clean},
    {"SaveGame_PlayNext_SelectNextMasterEvent", 1, 1, {U64}, R::None, &SelectNextMasterEvent},
    {"SaveGame_PlayNext_SelectMasterEvent", 2, 2, {U64, UInt}, R::None, &SelectMasterEvent},
    {"SaveGame_PlayNext_CleanDependencies", 2, 2, {U64, Entity}, R::None, &CleanDependencies},
    {"SaveGame_PlayNext_MarkCurrentPlayNextsNonNew", 1, 1, {UInt}, R::None,
     &MarkCurrentPlayNextsNonNew},
    {"Stats_UpdateEventCompletedStats", 1, 1, {UInt}, R::None, &UpdateEventCompletedStats},
    {"Stats_AddFretvaultPoints", 2, 2, {UInt, String}, R::None, &AddPoints<false>},
    {"Stats_AddFretvaultPointsOnce", 2, 2, {UInt, String}, R::None, &AddPoints<true>},
    {"Stats_CheckUnlockTonePeddlerAchievement", 1, 1, {UInt}, R::None,
     &CheckUnlockTonePeddlerAchievement},
    {"ShowSignInWindow", 0, 0, {}, R::None, &Nothing},
    {"TQOnlineService_RequestLeaderboardData", 1, 1, {UInt}, R::None, &RequestLeaderboardData},
    {"TQOnlineService_ObtainAchievement", 2, 2, {UInt, Int}, R::None, &ObtainAchievement},
    {"TQOnlineService_StackAchievement", 2, 2, {UInt, Int}, R::None, &StackAchievement},
    {"TQOnlineService_ObtainStackedAchievements", 1, 1, {UInt}, R::None,
     &ObtainStackedAchievements},
    {"TQOnlineService_ReloadActivityFeeds", 0, 0, {}, R::None, &ReloadActivityFeeds},
    {"TQOnlineService_PublishFeed", 2, 2, {String, String}, R::None, &PublishFeed},
    {"SetMenuRichPresence", 0, 0, {}, R::None, &Nothing},
};

}  // namespace progression_builtins
}  // namespace

// Hands out the static table with its own size, so rows can be added without keeping a count by
// hand.
TQBuiltinFamily TQProgressionBuiltins() {
    return {progression_builtins::kProgressionRows,
            std::size(progression_builtins::kProgressionRows)};
}
