// The baseball game's configuration reader.
#include "game/minigames/baseball/BaseballConfig.h"

#include <algorithm>
#include <cctype>

#include "game/minigames/common/MinigameConfig.h"
#include "game/minigames/common/MinigameNumbers.h"
#include "game/minigames/framework/MinigameServices.h"
#include "tov/Log/Log.h"
#include "tov/Math/Random.h"
#include "tov/System/XmlText.h"

namespace {

// Reads the baseball XML file into timing caps, flight times, delays and note ranges, and answers
// the game's questions about them. Load fills the scalar values first and then the range table. A
// range is stored only if it holds a fret that can be pitched, and when none is left a built-in
// range takes its place. FindNoteRange picks a range by the player's level, and PickTempoLevel
// draws a tempo from it. That tempo goes through BaseballTempoRatio to give the ratio by which the
// cap methods shrink the timing windows.
constexpr const char* kStringNames[TQBaseballNoteRange::kStrings] = {
    "E-String", "A-String", "D-String", "G-String", "B-String", "e-String"};

// A time of the file (cap, fly time, delay): refused with one log line when
// it is not a finite, non-negative number, and the slot keeps its value.
void ReadSeconds(const TiXmlElement* element, const char* name, const char* path, float& slot) {
    // The text is parsed into a local, so a refused value cannot disturb the slot. Load does not
    // clear the slots beforehand: what is kept is zero on a first load and the earlier value on a
    // later one.
    float value = 0.0f;
    const char* text = element != nullptr ? element->Attribute(name) : nullptr;
    if (!minigames::ReadFiniteFloat(text, value) || value < 0.0f) {
        TOV_LOG(tov::kLogErr2, "%s: %s is not a finite time of 0 or more, %g kept", path, name,
                double(slot));
        return;
    }
    slot = value;
}

int32_t ReadInteger(const TiXmlElement* element, const char* name) {
    return minigames::ReadDecimalInt(element != nullptr ? element->Attribute(name) : nullptr);
}

bool IsDelimiter(char c) {
    return c == ' ' || c == ',';
}

// A token that starts as a base-10 number: an optional sign, then a digit.
bool StartsAsNumber(const std::string& token) {
    size_t i = 0;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
    return i < token.size() && std::isdigit(static_cast<unsigned char>(token[i])) != 0;
}

void ReadRange(const TiXmlElement* element, const char* path, TQBaseballNoteRange& range) {
    // The slot may hold remains of a range that Load dropped, because a dropped range does not
    // advance rangeCount and the next element reuses its slot. Without this reset old frets and
    // counts could show through.
    range = TQBaseballNoteRange{};
    range.maxLevel = ReadInteger(element, "MaxLevel");
    for (int32_t s = 0; s < TQBaseballNoteRange::kStrings; ++s) {
        // The first and last string names differ only in the case of the letter, so the lookup
        // relies on element names being case-sensitive.
        const TiXmlElement* string = element->FirstChildElement(kStringNames[s]);
        int32_t listed[TQBaseballNoteRange::kMaxFrets] = {};
        const int32_t count =
            TQParseIntList(string != nullptr ? string->Attribute("AvailableFrets") : nullptr,
                           listed, TQBaseballNoteRange::kMaxFrets);
        int32_t kept = 0;
        for (int32_t i = 0; i < count; ++i) {
            if (listed[i] < 0 || listed[i] > TQBaseballNoteRange::kHighestFret) {
                TOV_LOG(tov::kLogErr2, "%s: %s fret %d is off the neck, dropped", path,
                        kStringNames[s], listed[i]);
                continue;
            }
            // Kept frets are packed together, so the first fretCounts entries of a row are the
            // valid ones. The list "0,3,99,5" becomes 0, 3, 5 with a count of 3. The index stays
            // in bounds because no more than kMaxFrets values were parsed.
            range.frets[size_t(s)][size_t(kept++)] = listed[i];
        }
        range.fretCounts[s] = kept;
        if (kept > 0) {
            // This is the last listed string plus one, not the number of listed strings. Frets on
            // strings 0 and 3 alone give 4, with strings 1 and 2 at a count of 0, so a reader must
            // check fretCounts before picking from a string.
            range.stringCount = s + 1;
            range.maxFretCount = std::max(range.maxFretCount, kept);
        }
    }
    const int32_t tempoA =
        std::clamp(ReadInteger(element, "MinTempoLevel"), 1, kBaseballTempoLevels);
    const int32_t tempoB =
        std::clamp(ReadInteger(element, "MaxTempoLevel"), 1, kBaseballTempoLevels);
    // Sorting the two ends lets a file with them swapped still work: a minimum of 12 and a maximum
    // of 4 give 4..12. PickTempoLevel relies on this order.
    range.minTempoLevel = std::min(tempoA, tempoB);
    range.maxTempoLevel = std::max(tempoA, tempoB);
    // The upper limit is 101 because the roll runs from 1 to 100 and must be below this value: 101
    // makes every pitch a curve ball, while 0 and 1 make none.
    range.curveBallPercent = std::clamp(ReadInteger(element, "CurveBallPer"), 0, 101);
    const TiXmlElement* bend = element->FirstChildElement("BendLevelPercent");
    range.bendLevelOne = std::clamp(ReadInteger(bend, "LevelOne"), 0, 100);
    range.bendLevelTwo = std::clamp(ReadInteger(bend, "LevelTwo"), 0, 100);
    range.bendLevelThree = std::clamp(ReadInteger(bend, "LevelThree"), 0, 100);
}

}  // namespace

// Level 1 gives 60 / 70, about 0.857 s, and level 19 gives 60 / 142, about 0.423 s.
float BaseballBeatPeriod(int32_t tempoLevel) {
    if (tempoLevel < 1 || tempoLevel > kBaseballTempoLevels) return 0.0f;
    return 60.0f / float(66 + 4 * tempoLevel);
}

// The ratio falls as the tempo rises, to about 0.493 at level 19. A level outside the table gives
// 0, which must not reach code that divides by the ratio, such as the pitcher's animation speed.
float BaseballTempoRatio(int32_t tempoLevel) {
    // The period of level 1 as the float the tables hold.
    return BaseballBeatPeriod(tempoLevel) / 0.8571428656578064f;
}

int32_t TQBaseballNoteRange::PickBendLevel() const {
    // With chances of 50, 30 and 10, rolls 1..50 give one half step, 51..80 two, 81..90 three and
    // 91..100 none. If the sum passes 100 the later levels lose out: with 80 and 50, level two
    // gets only 81..100 and level three nothing.
    const int32_t r = (tov::CRand() % 100) + 1;
    if (r <= bendLevelOne) return 1;
    if (r <= bendLevelOne + bendLevelTwo) return 2;
    if (r <= bendLevelOne + bendLevelTwo + bendLevelThree) return 3;
    return 0;
}

bool TQBaseballNoteRange::HasPitchableFret() const {
    for (int32_t s = 0; s < stringCount && s < kStrings; ++s) {
        for (int32_t i = 0; i < fretCounts[s]; ++i) {
            // An open string, fret 0, may stay in the list but does not make a range usable on its
            // own.
            if (frets[size_t(s)][size_t(i)] >= 1) return true;
        }
    }
    return false;
}

int32_t TQParseIntList(const char* text, int32_t* out, int32_t capacity) {
    if (text == nullptr || out == nullptr || capacity <= 0) return 0;
    int32_t count = 0;
    int32_t dropped = 0;
    std::string token;
    // The loop has no end condition because the terminator must first close the last token like a
    // delimiter does, and only then end the loop. "3, 5,x,7" gives 3, 5 and 7: the empty token
    // after the comma and the "x" both fail StartsAsNumber.
    for (const char* c = text;; ++c) {
        if (*c != '\0' && !IsDelimiter(*c)) {
            token += *c;
            continue;
        }
        if (StartsAsNumber(token)) {
            if (count < capacity) {
                out[count++] = minigames::ReadDecimalInt(token.c_str());
            } else {
                ++dropped;
            }
        }
        token.clear();
        if (*c == '\0') break;
    }
    if (dropped > 0) {
        TOV_LOG(tov::kLogErr2, "number list: %d values past the first %d dropped", dropped,
                capacity);
    }
    return count;
}

tov::utf8string TQBaseballConfig::Path(bool bass) {
    return minigames::ConfigPath("TQAssets/TQ_ZazoDoror/BaseBall/",
                                 bass ? "Baseball_BassConfig.xml" : "Baseball_Config.xml");
}

void TQBaseballConfig::UseBuiltInRange() {
    // Slow, low frets of the lowest string, no curve balls: a game that can
    // be played whatever the file lacked.
    TQBaseballNoteRange range;
    // With -1 FindNoteRange answers this range for every level. Curve and bend chances keep their
    // default of 0.
    range.maxLevel = -1;
    range.minTempoLevel = 1;
    range.maxTempoLevel = 1;
    range.frets[0][0] = 1;
    range.frets[0][1] = 3;
    range.frets[0][2] = 5;
    range.fretCounts[0] = 3;
    range.stringCount = 1;
    range.maxFretCount = 3;
    ranges[0] = range;
    rangeCount = 1;
}

bool TQBaseballConfig::Load(ITQMinigameServices& services, const char* path) {
    // Each way out of Load that leaves no range goes through UseBuiltInRange, so rangeCount is at
    // least 1 afterwards.
    rangeCount = 0;
    tov::utf8string text;
    TiXmlDocument document;
    if (!services.ReadTextFile(path, text) || !tov::ParseXmlText(document, text.c_str(), path)) {
        TOV_LOG(tov::kLogErr2, "%s: not read, the baseball game plays its built-in range", path);
        UseBuiltInRange();
        return false;
    }
    const TiXmlElement* song = document.FirstChildElement("song");
    if (song == nullptr) {
        TOV_LOG(tov::kLogErr2, "%s: no song, the baseball game plays its built-in range", path);
        UseBuiltInRange();
        return false;
    }
    // Missing parents are passed on as null down to ReadSeconds and ReadInteger, which check for
    // it, so a file without one of these sections still gets its other sections read.
    const TiXmlElement* game = song->FirstChildElement("BaseballConfig");
    ReadSeconds(game, "InputDelay", path, inputDelay);
    ReadSeconds(game, "BendInputDelay", path, bendInputDelay);
    beatHintTimes = ReadInteger(game, "BeatHintTimes");
    const TiXmlElement* fly = game != nullptr ? game->FirstChildElement("BallFlyTime") : nullptr;
    ReadSeconds(fly, "Single", path, flySingle);
    ReadSeconds(fly, "Double", path, flyDouble);
    ReadSeconds(fly, "Triple", path, flyTriple);
    ReadSeconds(fly, "Homerun", path, flyHomerun);

    const TiXmlElement* caps = song->FirstChildElement("TimeCapConfig");
    const TiXmlElement* normal =
        caps != nullptr ? caps->FirstChildElement("NormalDetectionForFastBall") : nullptr;
    ReadSeconds(normal, "HomeRunTimeCap", path, homeRunCap);
    ReadSeconds(normal, "TripleTimeCap", path, tripleCap);
    ReadSeconds(normal, "DoubleTimeCap", path, doubleCap);
    ReadSeconds(normal, "SingleTimeCap", path, singleCap);
    const TiXmlElement* bend =
        caps != nullptr ? caps->FirstChildElement("BendDetectionForCurveBall") : nullptr;
    ReadSeconds(bend, "HomeRunTimeCap", path, bendHomeRunCap);
    ReadSeconds(bend, "TripleTimeCap", path, bendTripleCap);
    ReadSeconds(bend, "DoubleTimeCap", path, bendDoubleCap);
    ReadSeconds(bend, "SingleTimeCap", path, bendSingleCap);

    const TiXmlElement* list = song->FirstChildElement("NoteRanges");
    int32_t ignored = 0;
    for (const TiXmlElement* element = list != nullptr ? list->FirstChildElement("NoteRange")
                                                       : nullptr;
         element != nullptr; element = element->NextSiblingElement("NoteRange")) {
        if (rangeCount == kMaxRanges) {
            ++ignored;
            continue;
        }
        TQBaseballNoteRange& range = ranges[size_t(rangeCount)];
        ReadRange(element, path, range);
        if (!range.HasPitchableFret()) {
            // A pitch needs a fret of 1 or more; such a range could never
            // give one.
            TOV_LOG(tov::kLogErr2, "%s: NoteRange %d has no fret of 1 or more, dropped", path,
                    rangeCount + ignored + 1);
            continue;
        }
        // The count advances only for an accepted range; until then the slot is scratch space.
        ++rangeCount;
    }
    if (ignored > 0) {
        TOV_LOG(tov::kLogErr2, "%s: %d NoteRange elements past %d ignored", path, ignored,
                kMaxRanges);
    }
    if (rangeCount == 0) {
        TOV_LOG(tov::kLogErr2, "%s: no usable NoteRange, the built-in range is played", path);
        // The caps, flight times and delays read above stay in force; only the ranges are
        // replaced. A false result therefore does not mean that the whole file was discarded.
        UseBuiltInRange();
        return false;
    }
    return true;
}

// With a ratio from BaseballTempoRatio the window shrinks along with the beat. A cap of 0.2 s
// stays 0.2 s at tempo level 1 and becomes about 0.099 s at level 19.
float TQBaseballConfig::SingleCap(float ratio, bool curve) const {
    return (curve ? bendSingleCap : singleCap) * ratio;
}
float TQBaseballConfig::DoubleCap(float ratio, bool curve) const {
    return (curve ? bendDoubleCap : doubleCap) * ratio;
}
float TQBaseballConfig::TripleCap(float ratio, bool curve) const {
    return (curve ? bendTripleCap : tripleCap) * ratio;
}
float TQBaseballConfig::HomeRunCap(float ratio, bool curve) const {
    return (curve ? bendHomeRunCap : homeRunCap) * ratio;
}

float TQBaseballConfig::FlyTime(int32_t kind) const {
    switch (kind) {
        case 1:
            return flySingle;
        case 2:
            return flyDouble;
        case 3:
            return flyTriple;
        case 4:
            return flyHomerun;
        default:
            return 0.0f;
    }
}

// The first match wins, so file order matters. With maxLevel 5, 10 and -1, level 7 gets the second
// range and level 11 the third; a -1 range placed first would hide those after it. The reference
// points into ranges, so its contents change with the next Load.
const TQBaseballNoteRange& TQBaseballConfig::FindNoteRange(int32_t level) const {
    const int32_t count = std::clamp(rangeCount, 1, kMaxRanges);
    for (int32_t i = 0; i < count; ++i) {
        const TQBaseballNoteRange& range = ranges[size_t(i)];
        if (range.maxLevel == -1 || range.maxLevel >= level) return range;
    }
    return ranges[size_t(count - 1)];
}

int32_t TQBaseballConfig::PickTempoLevel(int32_t level) const {
    const TQBaseballNoteRange& range = FindNoteRange(level);
    // A range of 4..6 has a span of 3 and gives 4 plus 0, 1 or 2. The minimum of 1 keeps the
    // remainder from dividing by zero.
    const int32_t span = std::max(1, range.maxTempoLevel - range.minTempoLevel + 1);
    return range.minTempoLevel + tov::CRand() % span;
}
