// The records a song can set, their timeline points, and what a score
// brings after a song (mastery milestones, achievements, song mastery and
// the technique challenge).
#include "data/modules/TQUnlocks.h"
#include "game/career/stats/TQStats.h"
#include "game/career/stats/TQStatsReads.h"
#include "game/career/stats/TQTimeline.h"
#include "tov/Math/ID128.h"

namespace Reads = TQStatsReads;

namespace {

// How a point enters the timeline: kReplace is for records that a better result supersedes, kOnce
// for milestones reached a single time, kOncePerSong for milestones each song can bring.
enum class Commit { kReplace, kOnce, kOncePerSong };

// A missing threshold is out of reach, so its point is never written.
int32_t Threshold(ITQCareerWorld& world, const char* key) {
    return Reads::Int32At(Reads::Config(world).Get(), key, INT32_MAX);
}

// The point of that kind filled by `fill`, committed as the record says; no
// template, no point.
template <typename Fill>
void WritePoint(const TQTimeline::Where& where, const char* type, const char* subType,
                const tov::utf8string& songText, Commit commit, Fill fill) {
    const JSONObjectPtr point = TQTimeline::CreatePointFromTemplate(where, type, subType);
    if (point == nullptr) return;
    // The point must be complete before it is committed, so `fill` runs first. It also runs before
    // this function returns, which is why callers may pass lambdas that capture their locals by
    // reference.
    fill(*point);
    // Has to precede the commit: kOncePerSong tells songs apart by this very member and text.
    point->SetStringMember(JSONKey::Intern("Song_AssetDataFileIdStr"), songText.c_str());
    switch (commit) {
        case Commit::kReplace:
            TQTimeline::SetPoint(where, point);
            break;
        case Commit::kOnce:
            TQTimeline::AddPointOnce(where, point);
            break;
        case Commit::kOncePerSong:
            TQTimeline::AddPointIfValueNew(where, point, "Song_AssetDataFileIdStr",
                                           songText.c_str());
            break;
    }
}

JSONObjectPtr LastSong(ITQCareerWorld& world, int32_t player) {
    DatabaseService* database = world.GetDatabase();
    return database != nullptr ? database->GetLastSongData(player) : nullptr;
}

void Achieve(ITQCareerWorld& world, int32_t player, int32_t id) {
    (void)world.ObtainAchievement(player, id);
}

}  // namespace

// The record, the first-time points and the last song's data are handled one after another and do
// not depend on each other. A streak that is no record still reaches the last two.
void TQStats::RecordBestStreak(ITQCareerWorld& world, int32_t player, uint32_t streak,
                               const tov::ID128& song) {
    const int32_t guitarClass = world.GetPlayerGuitarClass(player);
    const JSONObjectPtr stats = Reads::Stats(world, player, guitarClass);
    const tov::utf8string songText = Reads::SongText(song);
    // An equal streak is no new record, so the song that set it first keeps its place.
    if (streak > Reads::UInt32At(stats.Get(), "BestStreak.Streak") && stats != nullptr) {
        Reads::SetNumber(*stats, "BestStreak.Streak", streak);
        Reads::SetText(*stats, "BestStreak.Song_DataFileIdStr", songText.c_str());
        // The statistics take any new best, the timeline only one that reaches the configured
        // minimum. With a best of 40 and a minimum of 50, a streak of 45 changes the statistics
        // alone.
        if (int64_t(streak) >= Threshold(world, "MinimumStreakForTimelineLongestStreak"))
            WritePoint({world, player, guitarClass}, "NewRecord", "LongestStreak", songText,
                       Commit::kReplace, [&](JSONObject& point) {
                           point.SetNumberMember(JSONKey::Intern("Streak"), streak);
                       });
    }
    // Exactly 100 is not enough, 101 is. This stands outside the record block, so a long streak
    // qualifies even when it is no new best.
    if (streak > 100) AddPointsFromTemplate(world, player, "100NoteStreak_FirstTime");
    if (const JSONObjectPtr last = LastSong(world, player))
        last->SetNumberMember(JSONKey::Intern("LongestStreak"), streak);
}

void TQStats::RecordHighestPhraseLevel(ITQCareerWorld& world, int32_t player, uint32_t level,
                                       const char* phraseName, const tov::ID128& song) {
    const int32_t guitarClass = world.GetPlayerGuitarClass(player);
    const JSONObjectPtr stats = Reads::Stats(world, player, guitarClass);
    const tov::utf8string songText = Reads::SongText(song);
    // A missing name becomes empty text, so the statistics and the points below are never handed a
    // null string.
    const char* phrase = phraseName != nullptr ? phraseName : "";
    if (level > Reads::UInt32At(stats.Get(), "HighestPhraseLevel.Level") && stats != nullptr) {
        Reads::SetNumber(*stats, "HighestPhraseLevel.Level", level);
        Reads::SetText(*stats, "HighestPhraseLevel.Song_DataFileIdStr", songText.c_str());
        Reads::SetText(*stats, "HighestPhraseLevel.PhraseName", phrase);
        // One lambda serves both points, so they carry the same level and phrase name.
        const auto fill = [&](JSONObject& point) {
            point.SetNumberMember(JSONKey::Intern("Level"), level);
            point.SetStringMember(JSONKey::Intern("PhraseName"), phrase);
        };
        const TQTimeline::Where where{world, player, guitarClass};
        // Signed: a negative threshold is reached by any level.
        if (int64_t(level) >= Threshold(world, "MinimumPhraseLevelForTimelineFirstRiff"))
            WritePoint(where, "Milestone", "FirstRiff", songText, Commit::kOnce, fill);
        // This threshold is separate from the first riff's, so one record can write both points.
        // The best riff is replaced by each later record that reaches the minimum, while the first
        // riff is committed only once.
        if (int64_t(level) >= Threshold(world, "MinimumPhraseLevelForTimelineBestRiff"))
            WritePoint(where, "NewRecord", "BestRiff", songText, Commit::kReplace, fill);
    }
    // Any level above 0 unlocks this, record or not.
    if (level > 0) Reads::Unlock(world, player, "LevelUpPhraseIntroVO");
}

void TQStats::RecordSoloSectionLevel(ITQCareerWorld& world, int32_t player, uint32_t level,
                                     const char* sectionName, int32_t sectionNumber,
                                     const tov::ID128& song) {
    const int32_t guitarClass = world.GetPlayerGuitarClass(player);
    const JSONObjectPtr stats = Reads::Stats(world, player, guitarClass);
    // Here everything depends on a new record, so an equal or lower level, or missing statistics,
    // ends the call before anything is written.
    if (stats == nullptr || level <= Reads::UInt32At(stats.Get(), "HighestSoloSectionLevel.Level"))
        return;
    const tov::utf8string songText = Reads::SongText(song);
    const char* name = sectionName != nullptr ? sectionName : "";
    Reads::SetNumber(*stats, "HighestSoloSectionLevel.Level", level);
    Reads::SetText(*stats, "HighestSoloSectionLevel.Song_DataFileIdStr", songText.c_str());
    Reads::SetText(*stats, "HighestSoloSectionLevel.SectionName", name);
    Reads::SetNumber(*stats, "HighestSoloSectionLevel.SectionNumber", sectionNumber);
    const auto fill = [&](JSONObject& point) {
        point.SetNumberMember(JSONKey::Intern("Level"), level);
        point.SetStringMember(JSONKey::Intern("SectionName"), name);
        point.SetNumberMember(JSONKey::Intern("SectionNumber"), sectionNumber);
    };
    const TQTimeline::Where where{world, player, guitarClass};
    // With a minimum of 3 for the first solo and 5 for the best one, a record level of 4 writes
    // only the first solo.
    if (int64_t(level) >= Threshold(world, "MinimumSectionLevelForTimelineFirstSolo"))
        WritePoint(where, "Milestone", "FirstSolo", songText, Commit::kOnce, fill);
    if (int64_t(level) >= Threshold(world, "MinimumSectionLevelForTimelineBestSolo"))
        WritePoint(where, "NewRecord", "BestSolo", songText, Commit::kReplace, fill);
}

// Takes a finished song's score through records, timeline, achievements, mastery and technique,
// and ends with the last song's data. The previous and current high scores are only passed on to
// that data; they decide nothing here.
void TQStats::ProcessSongScore(ITQCareerWorld& world, int32_t player, const tov::ID128& song,
                               double scoreIn, double previousHigh, double currentHigh) {
    // Converted once at the top, so the tests below all see the same whole number.
    const int32_t score = TQCareerNumbers::ToInt32(scoreIn);
    const int32_t guitarClass = world.GetPlayerGuitarClass(player);
    DatabaseService* database = world.GetDatabase();
    const bool techniqueSong =
        database != nullptr && database->FindTechniqueBySongAssetID(song) != nullptr;
    const tov::utf8string songText = Reads::SongText(song);
    const TQTimeline::Where where{world, player, guitarClass};
    const auto fillScore = [&](JSONObject& point) {
        point.SetNumberMember(JSONKey::Intern("Score"), score);
    };

    const JSONObjectPtr stats = Reads::Stats(world, player, guitarClass);
    // This is the best over all songs of the guitar class, not the song's own high score.
    if (stats != nullptr && score > Reads::Int32At(stats.Get(), "HighestScore.Score")) {
        Reads::SetNumber(*stats, "HighestScore.Score", score);
        Reads::SetText(*stats, "HighestScore.Song_DataFileIdStr", songText.c_str());
        if (score >= Threshold(world, "MinimumHighScoreForTimelineBestScore"))
            WritePoint(where, "NewRecord", "HighestScore", songText, Commit::kReplace, fillScore);
    }
    // Both milestones are tested by themselves: 150000 writes this one, 210000 writes this and the
    // next. A song that reaches them again adds no second point. Technique songs take part here.
    if (score >= 100000)
        WritePoint(where, "Milestone", "ArrangementMastered", songText, Commit::kOncePerSong,
                   fillScore);
    if (score >= 200000)
        WritePoint(where, "Milestone", "UnpluggedArrangementMastered", songText,
                   Commit::kOncePerSong, fillScore);

    const JSONObjectPtr attributes =
        database != nullptr ? database->GetSongAttributes(song) : nullptr;
    const tov::utf8string arrangement = Reads::Text(attributes.Get(), "ArrangementName");
    // Technique songs earn none of these achievements, whatever they score. The other songs earn
    // the one for their arrangement, and an unknown arrangement earns none.
    if (!techniqueSong && score >= 100000) {
        if (Reads::Named(arrangement, "Lead"))
            Achieve(world, player, 18);
        else if (Reads::Named(arrangement, "Rhythm"))
            Achieve(world, player, 19);
        else if (Reads::Named(arrangement, "Combo"))
            Achieve(world, player, 20);
        else if (Reads::Named(arrangement, "Bass"))
            Achieve(world, player, 53);
    }
    // Needs only a rhythm arrangement, not a score. RecordTechniqueScore opens the same key for
    // one technique.
    if (Reads::Named(arrangement, "Rhythm")) Reads::Unlock(world, player, "MinigameChordTapper");
    if (Reads::Named(arrangement, "Bass")) {
        // Playing a bass arrangement is enough for this one; the second achievement comes on top
        // when the player's option is set.
        Achieve(world, player, 51);
        if (world.GetPlayerOptionBool(player, "GuitarSimulated")) Achieve(world, player, 52);
    }
    // A negative score is raised to 0 before the cast. Otherwise -1 would turn into 4294967295 and
    // pass every mastery threshold.
    ProcessSongMastery(world, player, guitarClass, score < 0 ? 0u : static_cast<uint32_t>(score),
                       song);
    // Gets the signed score, and returns without effect when the song belongs to no technique.
    RecordTechniqueScore(world, player, score, song);
    if (const JSONObjectPtr last = LastSong(world, player)) {
        last->SetNumberMember(JSONKey::Intern("Score"), score);
        last->SetNumberMember(JSONKey::Intern("CurrentHighScore"),
                              TQCareerNumbers::ToInt32(currentHigh));
        last->SetNumberMember(JSONKey::Intern("PreviousHighScore"),
                              TQCareerNumbers::ToInt32(previousHigh));
    }
}
