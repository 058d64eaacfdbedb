// The bridge handlers of the song, practice and info menus: section tests,
// song and arrangement names, techniques and the info panels. Everything
// is read through the song lookups and panels of the data modules; a song
// key that does not parse is a song that is not there, and a section number
// that is not finite or does not fit 32 bits names no section. The phrase
// levels and the running game are the session's (its port); without a
// session there are no profile records and no game.
#include <cmath>
#include <cstring>
#include <optional>

#include "data/bridge/DatabaseCommandHandler.h"
#include "data/bridge/FlashJSONConversion.h"
#include "data/json/JSONArray.h"
#include "data/json/JSONKey.h"
#include "data/json/JSONPathHelpers.h"
#include "data/json/JSONQuery.h"
#include "data/modules/TQModulePorts.h"
#include "data/modules/TQSongLookups.h"
#include "data/modules/TQSongPanels.h"
#include "game/play/PhraseLevels.h"
#include "game/play/RiffGame.h"

namespace {

// A finite Number truncated toward zero that fits 32 bits.
bool SongWholeNumber(const GFxBridgeArguments& arguments, uint32_t index, int32_t* out) {
    double number = 0.0;
    if (!arguments.FiniteNumber(index, &number)) return false;
    number = std::trunc(number);
    // The range test runs after the truncation, so 2147483647.9 is taken as 2147483647 while
    // 2147483648.0 is refused. It has to come before the cast, which is undefined in C++ for a
    // double that does not fit the target. On refusal *out is not written and keeps the caller's
    // value.
    if (number < -2147483648.0 || number > 2147483647.0) return false;
    *out = static_cast<int32_t>(number);
    return true;
}

// What ReadSectionCall collects for one handler call. The two texts are borrowed pointers and
// nothing here frees them. The player stays 0 when the call is read with `anyPlayer`, so only
// handlers that do not use the player may read it that way.
struct SectionCall {
    int32_t player = 0;
    const char* songKey = nullptr;
    const char* name = nullptr;
    int32_t number = 0;
};

// Player, song key, section name, section number. `anyPlayer`: the player
// need only be a Number (it is not used).
bool ReadSectionCall(const GFxBridgeArguments& arguments, bool anyPlayer, SectionCall& call) {
    // Four is a minimum, not an exact count: further arguments are ignored. The chain below stops
    // at the first argument that does not read and leaves the later fields at their defaults, so a
    // caller may use `call` only after a true answer.
    if (arguments.Count() < 4) return false;
    const bool player = anyPlayer ? arguments.At(0).IsNumber() : arguments.PlayerIndex(0, &call.player);
    return player && arguments.NonEmptyString(1, &call.songKey) &&
           arguments.NonEmptyString(2, &call.name) && SongWholeNumber(arguments, 3, &call.number);
}

void ReturnText(const uikit::FunctionHandler::Params& params, const tov::utf8string& text) {
    *params.result = uikit::Value(text.c_str());
}

// A section's figure (mastery, accuracy) of the player as a Number; null when
// the call or the section does not read.
using SectionFigure = bool (*)(DatabaseService&, const char*, const char*, int32_t, int32_t,
                               float&);

// The shared body of the mastery and the speed handler, which differ only in the function they
// pass. `figure` takes the player before the section number; both are int32_t, so the compiler
// would not notice them swapped.
void ReturnSectionFigure(DatabaseService* service, const uikit::FunctionHandler::Params& params,
                         SectionFigure figure) {
    // Null is set first so that an early return answers null. A section that reads but has nothing
    // played yet answers the Number 0, and the menu can tell the two apart.
    params.result->SetNull();
    SectionCall call;
    float value = 0;
    if (!service || !ReadSectionCall(GFxBridgeArguments(params), false, call) ||
        !figure(*service, call.songKey, call.name, call.player, call.number, value))
        return;
    *params.result = uikit::Value(static_cast<double>(value));
}

// The running riff practice game; null when none runs or another game does.
TQGame_PlaySong_Riff* CurrentRiffGame() {
    // dynamic_cast of a null pointer is null again, so "no game" and "a game of another type" come
    // out as the same null and callers need one test.
    return dynamic_cast<TQGame_PlaySong_Riff*>(TQSession().GetCurrentGame());
}

// A reset of the player's phrase levels; true when the profile records were
// reached (the levels of a player without a profile stay as they were).
void ResetPhraseLevels(const uikit::FunctionHandler::Params& params, bool highest) {
    *params.result = uikit::Value(false);
    int32_t player = 0;
    ITQResultsData* data = TQSession().GetResultsData();
    // Both tests must pass: an index that is no player (2, or the text "0") ends here before any
    // record is asked for, and `data` is dereferenced below.
    if (!GFxBridgeArguments(params).PlayerIndex(0, &player) || data == nullptr) return;
    if (highest)
        TQPhraseLevels::ResetToHighest(*data, player);
    else
        TQPhraseLevels::ResetToLowest(*data, player);
    *params.result = uikit::Value(true);
}

}  // namespace

void DatabaseCommandHandler::IsSongSectionVisible(const Params& params) {
    *params.result = uikit::Value(false);
    SectionCall call;
    // `true` lets a player such as 5 pass, because visibility does not depend on who asks. A call
    // that does not read answers false, the same as a section that is not visible.
    if (!m_service || !ReadSectionCall(GFxBridgeArguments(params), true, call)) return;
    *params.result =
        uikit::Value(TQIsSectionVisible(*m_service, call.songKey, call.name, call.number));
}

void DatabaseCommandHandler::IsSongSectionLocked(const Params& params) {
    *params.result = uikit::Value(false);
    SectionCall call;
    // Here the player must be a real index, since the lock is looked up for that player. A call
    // that does not read answers false, which the menu sees as not locked.
    if (!m_service || !ReadSectionCall(GFxBridgeArguments(params), false, call)) return;
    *params.result = uikit::Value(
        TQIsSectionLocked(*m_service, call.songKey, call.name, call.player, call.number));
}

void DatabaseCommandHandler::ComputeSongSectionMastery(const Params& params) {
    ReturnSectionFigure(m_service.Get(), params, &TQComputeSectionMastery);
}

void DatabaseCommandHandler::ComputeSongSectionSpeed(const Params& params) {
    // The Number returned is what TQGetSectionAccuracy gives for the section and the player.
    ReturnSectionFigure(m_service.Get(), params, &TQGetSectionAccuracy);
}

void DatabaseCommandHandler::GetSongAssociatedTechniques(const Params& params) {
    params.result->SetNull();
    const GFxBridgeArguments arguments(params);
    int32_t player = 0;
    const char* songKey = nullptr;
    if (!m_service || !arguments.PlayerIndex(0, &player) || !arguments.NonEmptyString(1, &songKey))
        return;
    // The list is wrapped in an object, so Flash receives it as the member `entries` and not as a
    // bare array.
    JSONObjectPtr answer(new JSONObject());
    answer->SetMember(JSONKey::Intern("entries"),
                      JSONValuePtr(TQGetAssociatedTechniques(*m_service, songKey, player).Get()));
    GFxReturnJSON(params, answer.Get());
}

void DatabaseCommandHandler::IsSongUsingChords(const Params& params) {
    *params.result = uikit::Value(false);
    const char* songKey = nullptr;
    if (!m_service || !GFxBridgeArguments(params).NonEmptyString(0, &songKey)) return;
    // This pointer has to live to the end of the function: `chords` below points into the object
    // it holds.
    const JSONObjectPtr attributes = TQGetSongAttributes(*m_service, songKey);
    tov::utf8string name;
    // A bass arrangement answers false even if it has chord templates, and so does a song whose
    // arrangement name does not read. The comparison is exact in letter case.
    if (!TQGetArrangementName(attributes.Get(), name) || std::strcmp(name.c_str(), "Bass") == 0)
        return;
    const JSONArray* chords = JSONGetArrayAtPath("ChordTemplates", attributes.Get());
    *params.result = uikit::Value(chords != nullptr && chords->GetCount() > 0);
}

void DatabaseCommandHandler::HasGuitarClassArrangements(const Params& params) {
    *params.result = uikit::Value(false);
    const GFxBridgeArguments arguments(params);
    const char* songKey = nullptr;
    const char* className = nullptr;
    if (!m_service || !arguments.CountIs(2) || !arguments.NonEmptyString(0, &songKey) ||
        !arguments.String(1, &className))
        return;
    const JSONObjectPtr root = m_service->GetRoot();
    if (root == nullptr) return;
    // Only the exact word "Bass" selects class 2. Other text, "bass" included, falls to class 1,
    // so an unknown class name is answered as if a guitar had been asked for.
    const int32_t guitarClass = std::strcmp(className, "Bass") == 0 ? 2 : 1;
    JSONQuery query(kJSONQueryUnsorted, root, "Songs.Entries", "", "");
    for (uint32_t i = 0; i < query.GetCount(); ++i) {
        const JSONObject* entry = TQObjectOf(query.GetAt(i).Get());
        tov::utf8string key;
        // The key compared is the text in Attributes.SongKey, not the name the entry is stored
        // under. Several arrangements may share it, so an entry with the right key but the wrong
        // class does not end the search; the first one that fits both does.
        if (TQReadText(entry, "Attributes.SongKey", key) &&
            std::strcmp(key.c_str(), songKey) == 0 &&
            TQArrangementFitsGuitarClass(guitarClass, entry)) {
            *params.result = uikit::Value(true);
            return;
        }
    }
}

void DatabaseCommandHandler::GetSongObject(const Params& params) {
    params.result->SetNull();
    const GFxBridgeArguments arguments(params);
    const char* songKey = nullptr;
    // Exactly one argument is required. A key that names no song makes the lookup return a null
    // object, and the answer is then null.
    if (!m_service || !arguments.CountIs(1) || !arguments.String(0, &songKey)) return;
    GFxReturnJSON(params, TQGetSongAttributes(*m_service, songKey).Get());
}

void DatabaseCommandHandler::GetSongAlbumArtPath(const Params& params) {
    params.result->SetNull();
    const GFxBridgeArguments arguments(params);
    const char* songKey = nullptr;
    tov::utf8string path;
    // The order of the terms matters: songKey is filled by the third term and used by the last,
    // which also fills `path`.
    if (!m_service || !arguments.CountIs(1) || !arguments.String(0, &songKey) ||
        !TQGetAlbumArtPath(*m_service, songKey, path))
        return;
    ReturnText(params, path);
}

void DatabaseCommandHandler::GetSongPluckingStyleUIName(const Params& params) {
    params.result->SetNull();
    const char* songKey = nullptr;
    tov::utf8string text;
    // The attributes are a temporary that lives until the condition has been evaluated; `text` is
    // a string of its own, so it can be used afterwards.
    if (!m_service || !GFxBridgeArguments(params).NonEmptyString(0, &songKey) ||
        !TQGetPluckingStyleText(TQGetSongAttributes(*m_service, songKey).Get(), text))
        return;
    ReturnText(params, text);
}

void DatabaseCommandHandler::GetSongArrangementFullName(const Params& params) {
    params.result->SetNull();
    const char* songKey = nullptr;
    if (!m_service || !GFxBridgeArguments(params).NonEmptyString(0, &songKey)) return;
    const JSONObjectPtr attributes = TQGetSongAttributes(*m_service, songKey);
    tov::utf8string name;
    int32_t partition = 0;
    // The results of both reads are ignored. A song without a name or partition leaves the initial
    // values, and the full name is still built from them, so this handler returns a text even
    // where the lookup found nothing.
    TQGetArrangementName(attributes.Get(), name);
    TQGetSongPartition(attributes.Get(), partition);
    ReturnText(params, TQGetArrangementFullName(name.c_str(), partition));
}

void DatabaseCommandHandler::GetArrangementFullName(const Params& params) {
    params.result->SetNull();
    const GFxBridgeArguments arguments(params);
    const char* name = nullptr;
    int32_t partition = 0;
    // Everything comes from the arguments, so no database service is needed: "Rhythm" with 3 gives
    // "Chord 3". A partition of NaN answers null.
    if (!arguments.NonEmptyString(0, &name) || !SongWholeNumber(arguments, 1, &partition)) return;
    ReturnText(params, TQGetArrangementFullName(name, partition));
}

void DatabaseCommandHandler::GetSectionFullName(const Params& params) {
    params.result->SetNull();
    const GFxBridgeArguments arguments(params);
    const char* name = nullptr;
    // The second argument has to be there as a Number although its value is not used:
    // "$[1]Riff[1]" with 0 gives "Riff", without it the answer is null.
    if (!arguments.NonEmptyString(0, &name) || !arguments.At(1).IsNumber()) return;
    ReturnText(params, TQGetSectionFullName(name));
}

void DatabaseCommandHandler::GetUISongInfoPanel(const Params& params) {
    params.result->SetNull();
    const GFxBridgeArguments arguments(params);
    int32_t player = 0;
    const char* songKey = nullptr;
    if (!m_service || !arguments.PlayerIndex(0, &player) || !arguments.NonEmptyString(1, &songKey))
        return;
    std::optional<int32_t> eventIndex;
    int32_t index = 0;
    // A third argument that is absent or does not read leaves eventIndex empty and the panel is
    // built without it. The optional keeps that case apart from index 0.
    if (arguments.Count() >= 3 && SongWholeNumber(arguments, 2, &index)) eventIndex = index;
    GFxReturnJSON(params, TQBuildSongInfoPanel(*m_service, songKey, player, eventIndex).Get());
}

void DatabaseCommandHandler::GetUITechniquesInfoPanel(const Params& params) {
    params.result->SetNull();
    const GFxBridgeArguments arguments(params);
    int32_t player = 0;
    const char* songKey = "";
    if (!m_service || !arguments.PlayerIndex(0, &player)) return;
    // An argument that is not text puts back the same default as an absent one, so a wrong second
    // argument does not cost the menu its panel.
    if (arguments.Count() >= 2 && !arguments.String(1, &songKey)) songKey = "";
    GFxReturnJSON(params, TQBuildTechniqueListPanel(*m_service, songKey, player).Get());
}

void DatabaseCommandHandler::GetUITechniqueInfoPanel(const Params& params) {
    params.result->SetNull();
    const GFxBridgeArguments arguments(params);
    int32_t player = 0;
    const char* name = nullptr;
    if (!m_service || !arguments.PlayerIndex(0, &player) || !arguments.NonEmptyString(1, &name))
        return;
    // The name is searched among the techniques of the player's own class, so the same name can be
    // found for one player and not for the other. The pointer holds the technique while the panel
    // is built from it.
    const JSONObjectPtr technique =
        TQFindTechniqueByName(*m_service, TQGetPlayerClass(*m_service, player), name);
    if (technique == nullptr) return;
    GFxReturnJSON(params, TQBuildTechniqueInfoPanel(*m_service, technique.Get(), player).Get());
}

void DatabaseCommandHandler::GetUIEventInfoPanel(const Params& params) {
    params.result->SetNull();
    const GFxBridgeArguments arguments(params);
    int32_t first = 0;
    int32_t second = 0;
    const char* text = "";
    // Both numbers are required, the text is optional. The panel is the career's, so the database
    // service is not tested here.
    if (!SongWholeNumber(arguments, 0, &first) || !SongWholeNumber(arguments, 1, &second)) return;
    if (arguments.Count() >= 3 && !arguments.String(2, &text)) text = "";
    GFxReturnJSON(params, TQCareer().BuildEventInfoPanel(first, second, text).Get());
}

void DatabaseCommandHandler::ResetPhraseLevelsToLowest(const Params& params) {
    ResetPhraseLevels(params, false);
}

void DatabaseCommandHandler::ResetPhraseLevelsToHighest(const Params& params) {
    ResetPhraseLevels(params, true);
}

// The mastery the section would have with every iteration at that level.
void DatabaseCommandHandler::CalculateRiffDifficultyRatioFromDifficultyIndex(const Params& params) {
    *params.result = uikit::Value(0.0);
    int32_t index = 0;
    TQGame_PlaySong_Riff* riff = CurrentRiffGame();
    int32_t percent = 0;
    // The sign is tested before the cast: -1 as uint32_t would be 4294967295, a very high level.
    // With iterations of 3 and 5 levels, index 2 gives (2 + 2) / 8, so 50.
    if (riff == nullptr || !SongWholeNumber(GFxBridgeArguments(params), 0, &index) || index < 0 ||
        !riff->GetMasteryAtLevel(static_cast<uint32_t>(index), percent))
        return;
    *params.result = uikit::Value(static_cast<double>(percent));
}

// The number of levels of the section: the index the menu's level list
// starts from.
void DatabaseCommandHandler::GetRiffCurrentDifficultyIndex(const Params& params) {
    TQGame_PlaySong_Riff* riff = CurrentRiffGame();
    *params.result = uikit::Value(riff != nullptr ? static_cast<double>(riff->GetLevelCount()) : 0.0);
}

// The song's speed in percent (100 at full speed), truncated.
void DatabaseCommandHandler::GetRiffCurrentSpeed(const Params& params) {
    *params.result = uikit::Value(0.0);
    // The cast is to the song game, not the riff game, so a riff game answers as well, while the
    // tuner leaves 0.
    const auto* song = dynamic_cast<TQGame_PlaySong*>(TQSession().GetCurrentGame());
    // Written as "not greater than" so that NaN is refused together with zero and negative factors
    // before the division. A factor of 1.0 gives 100, one of 1.5 gives 66.67, cut to 66.
    if (song == nullptr || !(song->GetTimeFactor() > 0.0f)) return;
    *params.result = uikit::Value(std::trunc(100.0 / static_cast<double>(song->GetTimeFactor())));
}

void DatabaseCommandHandler::DoGameSupportInGameMenu(const Params& params) {
    params.result->SetNull();
    TQGame* game = TQSession().GetCurrentGame();
    // Without a running game the answer stays null, which is not the same as a game that answers
    // false.
    if (game != nullptr) *params.result = uikit::Value(game->DoGameSupportInGameMenu());
}
