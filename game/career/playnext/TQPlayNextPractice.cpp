/*
 * Turns a saved play-next item into a practice record checked against the song's chart, and
 * carries the result of the run back to that item. SetupRiffFromItem branches on the item's model:
 * phrase and section items have their own set-up, which takes times and limits from the chart,
 * while interval and song items need no chart lookup. After the run ReportPlayedItem writes the
 * success to the item and then, depending on mode and result, cleans the item up and adds a
 * practice song.
 */
#include "game/career/playnext/TQPlayNextPractice.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

#include "data/json/JSON.h"

namespace TQPlayNext {

namespace ids = playnextids;

namespace {

template <typename List>
bool InList(int64_t index, const List& list) {
    return index >= 0 && static_cast<uint64_t>(index) < list.size();
}

int32_t AtLeastZero(int32_t value) {
    return value < 1 ? 0 : value;
}

// Goes from the iteration to its phrase and takes that phrase's limit. An index outside either
// list gives 0; a negative limit in the chart is returned as it is, so callers clamp it where they
// need to.
int32_t MaxDifficultyOfIteration(const TQSongData& chart, int32_t iteration) {
    if (!InList(iteration, chart.phraseIterations)) return 0;
    const int32_t phrase = chart.phraseIterations[static_cast<size_t>(iteration)].phrase;
    return InList(phrase, chart.phrases) ? chart.phrases[static_cast<size_t>(phrase)].maxDifficulty
                                         : 0;
}

// The stored levels in the numeric order of their keys; keys that are not
// decimal numbers are skipped.
std::vector<int32_t> StoredLevels(tun::Entity& item) {
    tun::PropertyKeyList keys;
    item.GetPropertyKeys(ids::kSectionPhraseLevels, keys);
    // Ordering by number puts key "10" after "2", which text order would not. The result holds
    // ranks, not key numbers: keys 0, 2 and 10 land at positions 0, 1 and 2.
    std::map<unsigned long, int32_t> ordered;
    for (const tov::utf8string& key : keys) {
        const char* text = key.c_str();
        char* end = nullptr;
        // strtoul also accepts leading blanks and signs, and would turn "-1" into a huge number,
        // so the first character must be a digit.
        if (text[0] < '0' || text[0] > '9') continue;
        const unsigned long number = std::strtoul(text, &end, 10);
        if (end == nullptr || *end != '\0') continue;
        int32_t level = 0;
        if (item.GetPropertyValueByKey(ids::kSectionPhraseLevels, key, &level,
                                       tun::SInt32Type::kDataType) == 0)
            ordered[number] = level;
    }
    std::vector<int32_t> levels;
    for (const auto& entry : ordered) levels.push_back(entry.second);
    return levels;
}

bool PhraseSetup(RiffKind kind, const TQSongData& chart, tun::Entity& item,
                 const std::vector<int32_t>* phraseLevels, TQRiffPractice& out) {
    // All ones becomes -1 in the signed cast below, so an index that was never filled in fails the
    // range test instead of selecting phrase 0.
    uint32_t phraseIndex = 0xFFFFFFFFu;
    ReadUInt32(item, ids::kPhraseIndex, phraseIndex);
    uint32_t levelValue = 0;
    ReadUInt32(item, ids::kPhraseLevel, levelValue);
    const int64_t phrase = static_cast<int32_t>(phraseIndex);
    if (phrase < 0 || !InList(phrase, chart.phrases)) return false;
    // Capping before the cast keeps a large unsigned value from turning into a negative level.
    int32_t level = static_cast<int32_t>(std::min<uint32_t>(levelValue, 0x7FFFFFFFu));
    int32_t iteration = -1;
    // The search uses the item's own level; the leveller's adjustment further down changes the
    // level played, not the iteration chosen.
    if (!chart.FindIterationOfPhraseInLevel(level, static_cast<int32_t>(phrase), iteration) ||
        !InList(iteration, chart.phraseIterations))
        return false;
    const size_t i = static_cast<size_t>(iteration);
    out.start = chart.phraseIterations[i].startTime;
    // An iteration lasts until the next one starts. The last one has no successor and gets a far
    // end of 100000 seconds.
    out.end = i + 1 < chart.phraseIterations.size() ? chart.phraseIterations[i + 1].startTime
                                                    : 100000.0f;
    out.name = ChartName(chart.phrases[static_cast<size_t>(phrase)].name);
    const int32_t maximum = MaxDifficultyOfIteration(chart, iteration);
    // The leveller takes the higher of the item's level and the player's state, then caps it at
    // the phrase's limit: item 3, state 5, limit 4 gives 4. Other kinds keep the item's level,
    // even above the limit.
    if (kind == RiffKind::Leveller) {
        if (phraseLevels != nullptr && InList(phrase, *phraseLevels))
            level = std::max(level, (*phraseLevels)[static_cast<size_t>(phrase)]);
        level = std::min(level, maximum);
    }
    out.isPhrase = true;
    out.phrase = static_cast<int32_t>(phrase);
    out.level = level < 0 ? 0 : level;
    // One past the practised iteration; ToRiffSection subtracts the 1 again, so the two must
    // change together.
    out.position = iteration + 1;
    out.maxLevel = maximum < 0 ? 0 : maximum;
    return true;
}

bool SectionSetup(RiffKind kind, const TQSongData& chart, tun::Entity& item,
                  TQRiffPractice& out) {
    uint32_t sectionValue = 0xFFFFFFFFu;
    ReadUInt32(item, ids::kSectionIndex, sectionValue);
    const int64_t s = static_cast<int32_t>(sectionValue);
    if (!InList(s, chart.sections)) return false;
    const TQChartSection& section = chart.sections[static_cast<size_t>(s)];
    const std::vector<int32_t> stored = StoredLevels(item);
    out.storedLevels.clear();
    out.maxLevels.clear();
    // The leveller's two lists stay the same length: entry k of both belongs to iteration
    // firstIteration + k, and pairing stops at the first iteration the chart lacks. The values are
    // kept raw here, negative ones included.
    if (kind == RiffKind::Leveller) {
        for (size_t k = 0; k < stored.size(); ++k) {
            // The sum is done in 64 bits so that a large firstIteration cannot overflow before it
            // is checked.
            const int64_t iteration = int64_t(section.firstIteration) + int64_t(k);
            if (!InList(iteration, chart.phraseIterations)) break;
            out.storedLevels.push_back(stored[k]);
            out.maxLevels.push_back(MaxDifficultyOfIteration(chart, static_cast<int32_t>(iteration)));
        }
    } else {
        // For the other kinds the two lists are built independently and may differ in length:
        // every stored level is kept, while the limits cover the section's iterations, last one
        // included. Negative values become 0 in both.
        for (int32_t level : stored) out.storedLevels.push_back(AtLeastZero(level));
        for (int64_t i = section.firstIteration; i >= 0 && i <= section.lastIteration; ++i) {
            if (!InList(i, chart.phraseIterations)) break;
            out.maxLevels.push_back(AtLeastZero(MaxDifficultyOfIteration(chart, static_cast<int32_t>(i))));
        }
    }
    out.name.sprintf("%s #%d", ChartName(section.name).c_str(), section.number);
    out.start = section.startTime;
    out.end = section.endTime;
    out.isSection = true;
    out.first = section.firstIteration;
    out.last = section.lastIteration;
    return true;
}

tun::Entity* LookUp(ITQPlayNextWorld& world, tun::EntityID id) {
    if (TQIsNullEntityRef(id) || world.GetEntities() == nullptr) return nullptr;
    return world.GetEntities()->LookupEntity(id);
}

uint32_t ModelOf(tun::Entity& item) {
    return item.GetModel() != nullptr ? item.GetModel()->GetID() : 0;
}

// A whole number in [0, 2^31).
bool ReadIndex(const JSONObject& command, const char* name, int32_t& out) {
    const JSONValuePtr value = command.GetMember(JSONKey::Intern(name));
    const JSONNumber* number = value != nullptr ? value->AsNumber() : nullptr;
    if (number == nullptr) return false;
    const double index = number->GetValue();
    // Written as a negated comparison so that NaN is refused too. The upper bound has to be tested
    // before the cast, since converting a double that does not fit int32_t is undefined. So 2.0
    // gives 2, while 2.5 and -1 are refused.
    if (!(index >= 0.0) || index >= 2147483648.0 || std::floor(index) != index) return false;
    out = static_cast<int32_t>(index);
    return true;
}

bool SectionOfIteration(const TQSongData& chart, int32_t iteration, int32_t& section) {
    if (!InList(iteration, chart.phraseIterations)) return false;
    const float t = chart.phraseIterations[static_cast<size_t>(iteration)].startTime;
    for (size_t s = 0; s < chart.sections.size(); ++s) {
        // The start is inclusive and the end exclusive, so an iteration on a boundary belongs to
        // the later section: with sections 0 to 10 and 10 to 20, a start time of 10 gives section
        // 1. If sections overlap, the first match wins.
        if (t >= chart.sections[s].startTime && t < chart.sections[s].endTime) {
            section = static_cast<int32_t>(s);
            return true;
        }
    }
    return false;
}

}  // namespace

bool SetupRiffFromItem(ITQPlayNextWorld& world, RiffKind kind, const TQSongData& chart,
                       tun::EntityID itemId, const std::vector<int32_t>* phraseLevels,
                       TQRiffPractice& out) {
    tun::Entity* item = LookUp(world, itemId);
    if (item == nullptr) return false;
    item->ResetProperty(ids::kSuccessfulPerformance);
    // Filled locally and moved out only at the end, so a failed set-up leaves the caller's record
    // as it was.
    TQRiffPractice practice;
    switch (ModelOf(*item)) {
        case ids::kIntervalItemModel: {
            float start = 0.0f;
            float end = 0.0f;
            // Each end falls back to 0 on its own, so an interval item without readable times
            // still succeeds, with the range 0 to 0.
            if (item->GetPropertyValue(ids::kIntervalStart, &start, tun::Float32Type::kDataType) != 0)
                start = 0.0f;
            if (item->GetPropertyValue(ids::kIntervalEnd, &end, tun::Float32Type::kDataType) != 0)
                end = 0.0f;
            practice.start = start;
            practice.end = end;
            practice.name.sprintf("Interval %f to %f", static_cast<double>(start),
                                  static_cast<double>(end));
            break;
        }
        case ids::kSongItemModel: practice.wholeSong = true; break;
        case ids::kPhraseItemModel:
            if (!PhraseSetup(kind, chart, *item, phraseLevels, practice)) return false;
            break;
        case ids::kSectionItemModel:
            if (!SectionSetup(kind, chart, *item, practice)) return false;
            break;
        default: return false;
    }
    out = std::move(practice);
    return true;
}

bool SetupChordTeacherFromItem(ITQPlayNextWorld& world, tun::EntityID itemId, int32_t& chordId,
                               tov::utf8string& chordName) {
    tun::Entity* item = LookUp(world, itemId);
    if (item == nullptr) return false;
    item->ResetProperty(ids::kSuccessfulPerformance);
    int32_t chord = -1;
    tov::utf8string name;
    // Both the id and a non-empty name are required, and -1 counts as no chord. The outputs are
    // written only after all the tests, so they keep their old values on failure.
    if (ModelOf(*item) != ids::kChordItemModel ||
        item->GetPropertyValue(ids::kChordId, &chord, tun::SInt32Type::kDataType) != 0 ||
        chord == -1 || !ReadText(*item, ids::kChordName, name) || name.empty())
        return false;
    chordId = chord;
    chordName = name;
    return true;
}

bool GetGameStartPhraseIteration(const TQSongData& chart, const JSONObject* command,
                                 int32_t& section) {
    int32_t start = 0;
    int32_t end = 0;
    // SongAssetId only has to be present; its value is not compared with the chart's song.
    if (command == nullptr || !ReadIndex(*command, "StartPhraseIterationIndex", start) ||
        !ReadIndex(*command, "EndPhraseIterationIndex", end) ||
        command->GetMember(JSONKey::Intern("SongAssetId")) == nullptr)
        return false;
    int32_t startSection = -1;
    int32_t endSection = -1;
    // The end iteration must lie in a section too, although only the start's section is returned.
    if (!SectionOfIteration(chart, start, startSection) ||
        !SectionOfIteration(chart, end, endSection))
        return false;
    section = startSection;
    return true;
}

// Hands the lookup's result on unchecked, so CleanItem can receive a null item here, or a null
// profile from the caller. CleanDependencies tests both first.
void CleanItemByIds(ITQPlayNextWorld& world, tun::Entity* profile, tun::EntityID item) {
    CleanItem(world, profile, LookUp(world, item));
}

void CleanDependencies(ITQPlayNextWorld& world, tun::EntityID profile, tun::EntityID item) {
    tun::Entity* container = LookUp(world, profile);
    tun::Entity* entity = LookUp(world, item);
    if (container != nullptr && entity != nullptr) CleanItem(world, container, entity);
}

void AddPracticeSongForPlayedSong(ITQPlayNextWorld& world, tun::Entity* profile,
                                  const tov::ID128& song) {
    if (profile != nullptr && !song.IsZero()) AddPracticeSong(world, song, profile, profile);
}

void ReportPlayedItem(ITQPlayNextWorld& world, const TQPlayedItem& played) {
    if (played.item == 0) return;
    bool success = true;
    bool always = true;  // steps 2 and 3 run whatever the success
    switch (played.mode) {
        case PracticeMode::Techniques:
        case PracticeMode::ChordTeacher: break;
        case PracticeMode::Leveller:
            // A leveller run without a level-up leaves the item untouched: not even a failure is
            // recorded.
            if (!played.levelledUp) return;
            break;
        case PracticeMode::Accelerator:
            success = played.fullSpeedCompleted;
            always = false;
            break;
        case PracticeMode::FreeSpeed:
            // An exact comparison: 99.5 percent counts as a failure. ReportPracticeRun relies on
            // this by passing exactly 100 or 0.
            success = played.finalSpeed == 100.0f;
            always = false;
            break;
    }
    SetSuccessfulPerformance(world.GetEntities(), success, played.item);
    // A failed accelerator or free speed run has its failure recorded above but stops here, so the
    // item is not cleaned up and no practice song is added.
    if (!always && !success) return;
    CleanItemByIds(world, played.profile, played.item);
    AddPracticeSongForPlayedSong(world, played.profile, played.song);
}

}  // namespace TQPlayNext
