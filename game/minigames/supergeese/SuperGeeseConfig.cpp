// The super-geese configuration reader.
#include "game/minigames/supergeese/SuperGeeseConfig.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/minigames/common/MinigameConfig.h"
#include "game/minigames/common/MinigameNumbers.h"
#include "game/minigames/framework/MinigameServices.h"
#include "tov/Log/Log.h"
#include "tov/System/XmlText.h"

namespace {

// Frets start at 1 because 0 marks an empty cell in a grid. Lowering this bound would let a real
// entry look like a gap to HasUsableCell.
constexpr int32_t kLowestFret = 1;
constexpr int32_t kHighestFret = 20;
constexpr size_t kPatternLength = 6;

// Never returns null: a missing element and an element without text both give "", so callers can
// chain a lookup without testing it. The pointer belongs to the parsed document and is valid only
// while that document lives.
const char* TextOf(const TiXmlElement* element) {
    const char* text = element != nullptr ? element->GetText() : nullptr;
    return text != nullptr ? text : "";
}

// Accepts a null element as TextOf does, which lets ReadRanges ask for the frets of a string the
// file leaves out and get "" back.
const char* AttributeOf(const TiXmlElement* element, const char* name) {
    const char* text = element != nullptr ? element->Attribute(name) : nullptr;
    return text != nullptr ? text : "";
}

// A time, speed or distance: kept as it was when the text is not a finite,
// non-negative number.
void ReadMeasure(const char* text, const char* path, const char* name, float& slot) {
    float value = 0.0f;
    // The slot is written only after both tests pass, so a refused text leaves what the caller had
    // there. For a level that is the struct's default; for a setting of the whole configuration it
    // is the value from before this load, which may come from an earlier file.
    if (!minigames::ReadFiniteFloat(text, value) || value < 0.0f) {
        TOV_LOG(tov::kLogErr2, "%s: %s is not a finite, non-negative value, %g kept", path, name,
                double(slot));
        return;
    }
    slot = value;
}

// The song must not be null. A missing child reaches ReadMeasure as an empty text and takes the
// same path as a malformed one.
void ReadChildMeasure(const TiXmlElement* song, const char* name, const char* path, float& slot) {
    ReadMeasure(TextOf(song->FirstChildElement(name)), path, name, slot);
}

// The frets of one "AvailableFrets" text: pieces between spaces and commas,
// those of 1..20 kept, at most a row's worth.
int32_t ReadFretRow(const char* text, const char* path,
                    std::array<int32_t, TQSuperGeeseNoteRange::kColumns>& row) {
    // Clearing the row first makes the unused columns read as empty cells. Kept frets are packed
    // from column 0, since a dropped one takes no column: "1, 3,25" gives 1, 3, 0, 0 and so on,
    // and a count of 2.
    row.fill(0);
    int32_t count = 0;
    std::string piece;
    bool reported = false;
    for (const char* c = text;; ++c) {
        // The terminating zero counts as a separator, so the last piece is handled before the loop
        // ends below. Testing for the end in the loop header instead would lose that piece.
        if (*c != ' ' && *c != ',' && *c != '\t' && *c != '\0') {
            piece += *c;
            continue;
        }
        // Adjacent separators, as in ", ", leave an empty piece, which is skipped without a log
        // line.
        if (!piece.empty()) {
            const int32_t fret = minigames::ReadDecimalInt(piece.c_str());
            if (fret < kLowestFret || fret > kHighestFret) {
                TOV_LOG(tov::kLogErr2, "%s: fret %s is outside %d..%d, dropped", path,
                        piece.c_str(), kLowestFret, kHighestFret);
            } else if (count == TQSuperGeeseNoteRange::kColumns) {
                // The flag limits this message to one for each row, however many frets follow. The
                // count stops at kColumns, which also keeps the write below inside the array.
                if (!reported)
                    TOV_LOG(tov::kLogErr2, "%s: more than %d frets on a string, the rest dropped",
                            path, TQSuperGeeseNoteRange::kColumns);
                reported = true;
            } else {
                row[size_t(count++)] = fret;
            }
        }
        piece.clear();
        if (*c == '\0') break;
    }
    return count;
}

void ReadRanges(const TiXmlElement* song, const char* path, TQSuperGeeseConfig& config) {
    // Index 0 and index 5 differ only in the case of the letter, and element names are matched
    // with case, so the spelling matters. The order sets the grid's rows, and the loop below
    // relies on there being kStrings names.
    static constexpr const char* kStrings[6] = {"E-String", "A-String", "D-String",
                                                "G-String", "B-String", "e-String"};
    const TiXmlElement* ranges = song->FirstChildElement("NoteRanges");
    if (ranges == nullptr) return;
    for (const TiXmlElement* element = ranges->FirstChildElement("NoteRange"); element != nullptr;
         element = element->NextSiblingElement("NoteRange")) {
        if (config.noteRangeCount == TQSuperGeeseConfig::kMaxRanges) {
            TOV_LOG(tov::kLogErr2, "%s: more than %d note ranges, the rest ignored", path,
                    TQSuperGeeseConfig::kMaxRanges);
            break;
        }
        // The grid is built in a local and copied into the array only once accepted, so a dropped
        // one uses up no slot and the accepted ones stay contiguous and in file order. ReadLevel
        // depends on that order when it takes the first match.
        TQSuperGeeseNoteRange range;
        range.maxLevel = minigames::ReadDecimalInt(AttributeOf(element, "MaxLevel"));
        for (int32_t s = 0; s < TQSuperGeeseNoteRange::kStrings; ++s) {
            const int32_t length = ReadFretRow(
                AttributeOf(element->FirstChildElement(kStrings[s]), "AvailableFrets"), path,
                range.frets[size_t(s)]);
            if (length > 0) {
                // This ends as the highest string that has frets, not the number of such strings.
                // With frets on "D-String" alone it is 3, and rows 0 and 1 stay in the grid as
                // zeros. The list length is likewise the longest row's, so shorter rows end in
                // empty cells.
                range.stringCount = s + 1;
                range.fretListLength = std::max(range.fretListLength, length);
            }
        }
        // A grid without a fret would leave the note draw nothing to find.
        if (!range.HasUsableCell()) {
            TOV_LOG(tov::kLogErr2, "%s: a note range without frets, dropped", path);
            continue;
        }
        config.noteRanges[size_t(config.noteRangeCount++)] = range;
    }
}

// Expects a fresh level, whose defaults stand wherever a value is refused, and a configuration
// whose note ranges are already read, because the level's grid is chosen here. The index is
// 0-based; log lines show it plus one.
void ReadLevel(const TiXmlElement* element, int32_t index, const char* path,
               const TQSuperGeeseConfig& config, TQSuperGeeseLevel& level) {
    level.difficulty = minigames::ReadDecimalInt(AttributeOf(element, "difficulty"));
    level.levelUpCount = minigames::ReadDecimalInt(AttributeOf(element, "levelUpCount"));
    float interval = float(minigames::ReadDecimalInt(AttributeOf(element, "waveInterval")));
    // The attribute is read as a whole number, then turned back into text so that ReadMeasure can
    // apply its negative test and its log line. The note speeds below take the same route, while
    // noteInterval goes in as written and may carry a fraction.
    ReadMeasure(std::to_string(interval).c_str(), path, "waveInterval", level.waveInterval);
    float weights[3];
    static constexpr const char* kWeights[3] = {"R-Probability", "N-Probability", "J-Probability"};
    float sum = 0.0f;
    for (int k = 0; k < 3; ++k) {
        weights[k] = float(minigames::ReadDecimalInt(AttributeOf(element, kWeights[k])));
        if (weights[k] < 0.0f) {
            TOV_LOG(tov::kLogErr2, "%s: %s below 0 reads 0", path, kWeights[k]);
            weights[k] = 0.0f;
        }
        sum += weights[k];
    }
    // Negative weights are already 0 here, so a sum of 0 means all three are 0, and the
    // replacement avoids dividing by zero. Weights of 2, 1, 1 become 0.5, 0.25, 0.25; weights of
    // -5, 3, 1 become 0, 0.75, 0.25.
    if (sum <= 0.0f) {
        TOV_LOG(tov::kLogErr2, "%s: level %d has no walk weights, 1, 1, 1 used", path, index + 1);
        weights[0] = weights[1] = weights[2] = 1.0f;
        sum = 3.0f;
    }
    level.R = weights[0] / sum;
    level.N = weights[1] / sum;
    level.J = weights[2] / sum;
    level.waveMaxLimit = std::max(0, minigames::ReadDecimalInt(AttributeOf(element, "waveMaxLimit")));
    const TiXmlElement* first = element->FirstChildElement("wave");
    // The note interval and both speeds belong to the whole level but are taken from its first
    // wave; the same attributes on later waves are not read.
    if (first != nullptr) {
        ReadMeasure(AttributeOf(first, "noteInterval"), path, "noteInterval", level.noteInterval);
        const float speed = float(minigames::ReadDecimalInt(AttributeOf(first, "noteSpeed")));
        ReadMeasure(std::to_string(speed).c_str(), path, "noteSpeed", level.noteSpeed);
        const float enter = float(minigames::ReadDecimalInt(AttributeOf(first, "noteEnterSpeed")));
        ReadMeasure(std::to_string(enter).c_str(), path, "noteEnterSpeed", level.noteEnterSpeed);
    }
    for (const TiXmlElement* w = first; w != nullptr; w = w->NextSiblingElement("wave")) {
        if (level.waves.size() == TQSuperGeeseConfig::kMaxWaves) {
            TOV_LOG(tov::kLogErr2, "%s: more than %u waves in level %d, the rest ignored", path,
                    unsigned(TQSuperGeeseConfig::kMaxWaves), index + 1);
            break;
        }
        TQSuperGeeseWave wave;
        wave.noteCount = minigames::ReadDecimalInt(AttributeOf(w, "noteCount"));
        if (wave.noteCount < 1) {
            // Logged before the correction so that the line shows the count from the file. The
            // pattern below is logged before its cut for the same reason.
            TOV_LOG(tov::kLogErr2, "%s: a wave of %d geese reads 1", path, wave.noteCount);
            wave.noteCount = 1;
        }
        wave.pattern = AttributeOf(w, "Pattern");
        if (wave.pattern.size() > kPatternLength) {
            TOV_LOG(tov::kLogErr2, "%s: pattern \"%s\" cut to %u characters", path,
                    wave.pattern.c_str(), unsigned(kPatternLength));
            wave.pattern.resize(kPatternLength);
        }
        level.waves.push_back(std::move(wave));
    }
    if (level.waves.empty()) {
        TOV_LOG(tov::kLogErr2, "%s: level %d has no wave, one of one goose used", path, index + 1);
        level.waves.push_back(TQSuperGeeseWave{});
    }
    // One past the last range stands for no match, and RangeOf clamps it to the last range.
    level.noteRangeIndex = config.noteRangeCount;
    for (int32_t k = 0; k < config.noteRangeCount; ++k) {
        const int32_t most = config.noteRanges[size_t(k)].maxLevel;
        // The first match in file order wins, so a range with -1 hides those after it. As the
        // index is 0-based, maxLevel is the last 1-based level covered: with maxima 5, 10, -1,
        // index 4 takes range 0, index 5 takes range 1 and index 10 takes range 2.
        if (most == -1 || most > index) {
            level.noteRangeIndex = k;
            break;
        }
    }
}

void ReadThresholds(const TiXmlElement* dynamic, const char* name, const char* path,
                    std::array<float, 3>& slots) {
    const TiXmlElement* element = dynamic->FirstChildElement(name);
    // The i-th element of the name fills the i-th slot. An unreadable element still uses up its
    // slot, which keeps its value, so the later ones do not shift. Missing elements leave their
    // slots alone, extra ones are ignored, and negative values are accepted here.
    for (size_t i = 0; i < slots.size() && element != nullptr; ++i) {
        float value = 0.0f;
        if (minigames::ReadFiniteFloat(TextOf(element), value)) {
            slots[i] = value;
        } else {
            TOV_LOG(tov::kLogErr2, "%s: %s is not a finite number, %g kept", path, name,
                    double(slots[i]));
        }
        element = element->NextSiblingElement(name);
    }
}

}  // namespace

// Relies on stringCount and fretListLength staying within kStrings and kColumns, as ReadRanges
// leaves them; the array accesses have no check of their own.
bool TQSuperGeeseNoteRange::HasUsableCell() const {
    for (int32_t r = 0; r < stringCount; ++r)
        for (int32_t c = 0; c < fretListLength; ++c)
            if (frets[size_t(r)][size_t(c)] >= 1) return true;
    return false;
}

TQSuperGeeseLevel SuperGeeseBuiltInLevel() {
    TQSuperGeeseLevel level;
    level.waves.push_back(TQSuperGeeseWave{});
    return level;
}

const TQSuperGeeseLevel& TQSuperGeeseConfig::LevelAt(int32_t index) const {
    static const TQSuperGeeseLevel builtIn = SuperGeeseBuiltInLevel();
    // Must come before the clamp, whose upper bound would be -1 for an empty list, below its lower
    // bound. A negative index gives the first level. The reference points into the list, so the
    // next load invalidates it.
    if (levels.empty()) return builtIn;
    return levels[size_t(std::clamp(index, 0, int32_t(levels.size()) - 1))];
}

const TQSuperGeeseNoteRange* TQSuperGeeseConfig::RangeOf(const TQSuperGeeseLevel& level) const {
    if (noteRangeCount <= 0) return nullptr;
    // The result points into this configuration object and must not outlive it, which matters with
    // the copy that GetConfig returns.
    return &noteRanges[size_t(std::clamp(level.noteRangeIndex, 0, noteRangeCount - 1))];
}

tov::utf8string TQSuperGeeseConfigFile::GetPath(int32_t mode) {
    // Only mode 2 selects the bass file; every other value gets the guitar one.
    return minigames::ConfigPath("TQAssets/TQ_ZazoDoror/SuperGeese/",
                                 mode == 2 ? "SuperGeeseEXP_BassConfig.xml"
                                           : "SuperGeeseEXP_Config.xml");
}

bool TQSuperGeeseConfigFile::Load(ITQMinigameServices& services, int32_t mode) {
    return LoadFile(services, GetPath(mode).c_str());
}

bool TQSuperGeeseConfigFile::LoadFile(ITQMinigameServices& services, const char* path) {
    tov::utf8string text;
    TiXmlDocument document;
    // The whole text is parsed into a local document, and the song is found, before any member
    // changes. Failing at either step therefore leaves the previous configuration and spawn table
    // intact.
    if (!services.ReadTextFile(path, text) || !tov::ParseXmlText(document, text.c_str(), path)) {
        TOV_LOG(tov::kLogErr2, "%s: not read, the super-geese settings stay", path);
        return false;
    }
    const TiXmlElement* song = document.FirstChildElement("song");
    if (song == nullptr) {
        TOV_LOG(tov::kLogErr2, "%s: no song, the super-geese settings stay", path);
        return false;
    }
    TQSuperGeeseConfig& c = m_config;
    // Only the lists are emptied; single settings keep their values so that ReadMeasure has
    // something to fall back on. References and pointers obtained earlier from LevelAt or RangeOf
    // no longer hold what they did.
    c.levels.clear();
    c.noteRanges = {};
    c.noteRangeCount = 0;
    m_spawnTable.rows.clear();
    if (const TiXmlElement* artist = song->FirstChildElement("artist")) c.artist = TextOf(artist);
    ReadChildMeasure(song, "ExtendedTimePerWave", path, c.ExtendedTimePerWave);
    ReadChildMeasure(song, "GooseKillDist", path, c.GooseKillDist);
    ReadChildMeasure(song, "GooseEscapeSpeed", path, c.GooseEscapeSpeed);
    ReadChildMeasure(song, "GooseAppearCursorInSpawningFx", path, c.GooseAppearCursorInSpawningFx);
    // Unlike the measures around it, this integer is assigned whatever the reader returns, without
    // falling back on the old value.
    c.MinimumChainDisplayed =
        minigames::ReadDecimalInt(TextOf(song->FirstChildElement("MinimumChainDisplayed")));
    ReadChildMeasure(song, "GameTimeInit", path, c.GameTimeInit);
    ReadChildMeasure(song, "GameTimeLimit", path, c.GameTimeLimit);
    ReadChildMeasure(song, "RocketCoolDownTime", path, c.RocketCoolDownTime);
    ReadChildMeasure(song, "RocketSpeed", path, c.RocketSpeed);
    ReadChildMeasure(song, "GooseRotateStartLine", path, c.GooseRotateStartLine);
    ReadChildMeasure(song, "GooseQueueDistance", path, c.GooseQueueDistance);
    ReadChildMeasure(song, "FastShootingTimeOut", path, c.FastShootingTimeOut);
    ReadChildMeasure(song, "ExplosiveGooseSpawnTime", path, c.ExplosiveGooseSpawnTime);
    c.ExplosiveGooseSpawnCount =
        minigames::ReadDecimalInt(TextOf(song->FirstChildElement("ExplosiveGooseSpawnCount")));
    // Has to run before the levels, since ReadLevel searches the ranges and stores an index into
    // them.
    ReadRanges(song, path, c);
    if (const TiXmlElement* levels = song->FirstChildElement("levels")) {
        int32_t index = 0;
        for (const TiXmlElement* element = levels->FirstChildElement("level"); element != nullptr;
             element = element->NextSiblingElement("level")) {
            if (c.levels.size() == TQSuperGeeseConfig::kMaxLevels) {
                TOV_LOG(tov::kLogErr2, "%s: more than %u levels, the rest ignored", path,
                        unsigned(TQSuperGeeseConfig::kMaxLevels));
                break;
            }
            TQSuperGeeseLevel level;
            ReadLevel(element, index++, path, c, level);
            c.levels.push_back(std::move(level));
        }
    }
    if (const TiXmlElement* table = song->FirstChildElement("BTD")) {
        m_spawnTable.levelPeriod = minigames::ReadDecimalInt(AttributeOf(table, "levelPeriod"));
        m_spawnTable.timeInterval = minigames::ReadDecimalInt(AttributeOf(table, "timeInterval"));
        m_spawnTable.comboInterval = minigames::ReadDecimalInt(AttributeOf(table, "comboInterval"));
        for (const TiXmlElement* row = table->FirstChildElement("BTDLevel"); row != nullptr;
             row = row->NextSiblingElement("BTDLevel")) {
            if (m_spawnTable.rows.size() == TQSuperGeeseConfig::kMaxSpawnRows) {
                TOV_LOG(tov::kLogErr2, "%s: more than %u spawn rows, the rest ignored", path,
                        unsigned(TQSuperGeeseConfig::kMaxSpawnRows));
                break;
            }
            // The values fill the row by position, so their order must follow the field order of
            // TQSuperGeeseSpawnRow.
            m_spawnTable.rows.push_back(
                {minigames::ReadDecimalInt(AttributeOf(row, "spawnPercent")),
                 minigames::ReadDecimalInt(AttributeOf(row, "sustainPercent")),
                 minigames::ReadDecimalInt(AttributeOf(row, "slidePercent")),
                 minigames::ReadDecimalInt(AttributeOf(row, "bendPercent")),
                 minigames::ReadDecimalInt(AttributeOf(row, "tremoloPercent"))});
        }
    }
    if (const TiXmlElement* dynamic = song->FirstChildElement("SongDynamic")) {
        ReadThresholds(dynamic, "DynamicLife", path, c.DynamicLife);
        ReadThresholds(dynamic, "HighCombo", path, c.HighCombo);
    }
    if (c.levels.empty()) {
        // Play still needs a level to look up: one of one goose a wave.
        TOV_LOG(tov::kLogErr2, "%s: no level, one built-in level used", path);
        c.levels.push_back(SuperGeeseBuiltInLevel());
        // False here differs from the early failures: everything read above has already replaced
        // the old settings, and the configuration is playable with its single level.
        return false;
    }
    return true;
}
