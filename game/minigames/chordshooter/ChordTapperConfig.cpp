// The chord shooter's configuration reader and its level accessors.
#include "game/minigames/chordshooter/ChordTapperConfig.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "game/minigames/common/MinigameConfig.h"
#include "game/minigames/common/MinigameNumbers.h"
#include "game/minigames/framework/MinigameServices.h"
#include "tov/Log/Log.h"
#include "tov/System/XmlText.h"

namespace {

// Both ends are allowed for a chord's notes. The frets a level makes available are held to the
// narrower 1..20 in ReadAvailableFrets.
constexpr int32_t kLowestFret = -1;
constexpr int32_t kHighestFret = 24;

// A missing attribute arrives as null. Turning it into an empty text lets the callers pass it on
// to strcmp, strchr and the string constructors, which do not take null.
const char* TextOf(const char* text) { return text != nullptr ? text : ""; }

// Covers both a missing element and an element without text, for which GetText gives null.
const char* TextOf(const TiXmlElement* element) {
    return TextOf(element != nullptr ? element->GetText() : nullptr);
}

// How a real of the file may stand: any finite value, a time (negative
// reads 0) or a probability (clamped to 0..1).
enum class Real { kAny, kTime, kProbability };

// A real that is not finite keeps the slot's value, with one log line.
void ReadReal(const char* text, const char* path, const char* name, Real kind, float& slot) {
    // Parsed into a local, so a failed read cannot disturb the slot, which holds the default the
    // caller wants kept.
    float value = 0.0f;
    if (!minigames::ReadFiniteFloat(TextOf(text), value)) {
        TOV_LOG(tov::kLogErr2, "%s: %s is not a finite number, %g kept", path, name, double(slot));
        return;
    }
    // The limits apply after the finite check: a time of -2 is stored as 0, a probability of 1.5
    // as 1. A kAny value passes through unchanged, negative ones included.
    if (kind == Real::kTime) value = std::max(value, 0.0f);
    if (kind == Real::kProbability) value = std::clamp(value, 0.0f, 1.0f);
    slot = value;
}

int32_t ReadInt(const char* text) { return minigames::ReadDecimalInt(TextOf(text)); }

// The integers of a ","-separated text, in order.
std::vector<int32_t> SplitIntegers(const char* text) {
    std::vector<int32_t> values;
    std::string piece;
    // The terminator closes a piece just as a comma does, so the last number is not lost. "3,5"
    // gives 3 and 5, and an empty text still gives one value; ReadNotes relies on the list never
    // being empty.
    for (const char* c = text;; ++c) {
        if (*c != ',' && *c != '\0') {
            piece += *c;
            continue;
        }
        values.push_back(minigames::ReadDecimalInt(piece.c_str()));
        piece.clear();
        if (*c == '\0') break;
    }
    return values;
}

// The six "fret<i>" attributes: the largest fret a string lists goes to the
// notes, the others to the alternatives. False when a fret is off the neck.
bool ReadNotes(const TiXmlElement* notes, ChordTapper_Chord& chord) {
    // Each pass adds exactly one note, so a chord read to the end has six notes, in string order 0
    // to 5.
    for (int32_t string = 0; string < 6; ++string) {
        // "fret0" to "fret5" take six bytes with the terminator.
        char name[8];
        std::snprintf(name, sizeof name, "fret%d", int(string));
        const char* text = TextOf(notes->Attribute(name));
        std::vector<int32_t> frets = SplitIntegers(text);
        for (int32_t fret : frets) {
            // Leaves the chord partly filled, since strings before this one have already added
            // their notes. The caller must discard the chord on false.
            if (fret < kLowestFret || fret > kHighestFret) return false;
        }
        // Without a comma the list has a single value, which is the note, and the string adds no
        // alternative.
        if (std::strchr(text, ',') == nullptr) {
            chord.notes.push_back({string, frets.front()});
            continue;
        }
        // Starting at -1 is enough because the range check above has refused anything lower. The
        // largest value is therefore always one of the listed frets.
        int32_t largest = -1;
        for (int32_t fret : frets) largest = std::max(largest, fret);
        chord.notes.push_back({string, largest});
        // The find cannot miss, for the reason above, so erase gets a valid position. One
        // occurrence goes: "3,5,2" gives note 5 and alternatives 3 and 2, while "5,5" gives note 5
        // and alternative 5.
        frets.erase(std::find(frets.begin(), frets.end(), largest));
        for (int32_t fret : frets) chord.alternatives.push_back({string, fret});
    }
    return true;
}

void ReadRatings(const TiXmlElement* ratings, const char* path,
                 std::map<int32_t, ChordTapperReactionMap>& slots) {
    static constexpr const char* kNames[] = {"RatingExcellent", "RatingGood", "RatingOk"};
    for (const TiXmlElement* rating = ratings->FirstChildElement("PlayerRating"); rating != nullptr;
         rating = rating->NextSiblingElement("PlayerRating")) {
        // The map starts afresh for each rating, so a value that cannot be read stays 0 instead of
        // carrying over from the rating before. The three keys exist before ReadReal takes
        // references to their values.
        ChordTapperReactionMap reactions{{kReactionExplode, 0.0f},
                                         {kReactionFallBack, 0.0f},
                                         {kReactionFallForward, 0.0f}};
        ReadReal(rating->Attribute("explode"), path, "explode", Real::kProbability,
                 reactions[kReactionExplode]);
        ReadReal(rating->Attribute("fallback"), path, "fallback", Real::kProbability,
                 reactions[kReactionFallBack]);
        ReadReal(rating->Attribute("fallforward"), path, "fallforward", Real::kProbability,
                 reactions[kReactionFallForward]);
        const char* name = TextOf(rating->Attribute("rating"));
        // The slot's key is the position in kNames: 0 for RatingExcellent, 1 for RatingGood, 2 for
        // RatingOk. A rating with another name is read but stored nowhere, and a repeated name
        // replaces the earlier entry.
        for (int32_t i = 0; i < 3; ++i) {
            if (std::strcmp(name, kNames[i]) == 0) {
                slots[i] = reactions;
                break;
            }
        }
    }
}

void ReadHitPoints(const TiXmlElement* points, const char* path,
                   std::vector<ChordTapper_HitPoint>& slots) {
    for (const TiXmlElement* point = points->FirstChildElement("Point"); point != nullptr;
         point = point->NextSiblingElement("Point")) {
        // Checked before the point is read, so a file with exactly the limit fills the list
        // without a log line.
        if (slots.size() == ChordTapper_Config::kMaxHitPoints) {
            TOV_LOG(tov::kLogErr2, "%s: more than %u hit points, the rest ignored", path,
                    unsigned(ChordTapper_Config::kMaxHitPoints));
            return;
        }
        // A real that cannot be read keeps the value the struct starts with, and the point is
        // still added.
        ChordTapper_HitPoint hit;
        hit.id = ReadInt(point->Attribute("id"));
        ReadReal(point->Attribute("weight"), path, "weight", Real::kAny, hit.weight);
        ReadReal(point->Attribute("x"), path, "x", Real::kAny, hit.x);
        ReadReal(point->Attribute("y"), path, "y", Real::kAny, hit.y);
        ReadReal(point->Attribute("angle"), path, "angle", Real::kAny, hit.angle);
        slots.push_back(hit);
    }
}

// False when the "Notes" of a kept chord is missing.
bool ReadChords(const TiXmlElement* chords, const char* path,
                std::vector<ChordTapper_ChordRef>& slots) {
    for (const TiXmlElement* element = chords->FirstChildElement("Chord"); element != nullptr;
         element = element->NextSiblingElement("Chord")) {
        auto chord = std::make_shared<ChordTapper_Chord>();
        chord->name = TextOf(element->Attribute("name"));
        chord->voidText = TextOf(element->Attribute("void"));
        // Such a chord is left out before its notes are looked at, so it may lack Notes without
        // failing the read. It is then unknown to the levels too.
        if (chord->voidText == "00000") continue;
        const TiXmlElement* notes = element->FirstChildElement("Notes");
        if (notes == nullptr) {
            TOV_LOG(tov::kLogErr2, "%s: chord %s has no Notes", path, chord->name.c_str());
            // A missing Notes element ends the whole configuration read, while a fret off the neck
            // below costs the file that one chord.
            return false;
        }
        if (!ReadNotes(notes, *chord)) {
            TOV_LOG(tov::kLogErr2, "%s: chord %s asks a fret outside %d..%d, dropped", path,
                    chord->name.c_str(), int(kLowestFret), int(kHighestFret));
            continue;
        }
        // The limit is tested after the chord has proved usable, so skipped and dropped chords do
        // not use up room. Reaching it is no failure: the chords already kept are enough to go on.
        if (slots.size() == ChordTapper_Config::kMaxChords) {
            TOV_LOG(tov::kLogErr2, "%s: more than %u chords, the rest ignored", path,
                    unsigned(ChordTapper_Config::kMaxChords));
            return true;
        }
        // The list holds the chord by shared reference. The picker's copies point at the same
        // object, so a use count changed through one of them is seen through the list.
        slots.push_back(std::move(chord));
    }
    return true;
}

// "a-b": every fret from a to b, the ends held on the neck's 1..20.
void ReadAvailableFrets(const char* text, std::vector<int32_t>& frets) {
    const char* dash = std::strchr(text, '-');
    const std::string first = dash != nullptr ? std::string(text, dash) : std::string(text);
    // Both ends are clamped before the loop, which bounds a level's list to 20 frets: "3-7" gives
    // 3, 4, 5, 6, 7 and "0-30" gives 1 to 20. A range written backwards, such as "9-4", adds
    // nothing.
    const int32_t a = std::clamp(minigames::ReadDecimalInt(first.c_str()), 1, 20);
    const int32_t b = std::clamp(dash != nullptr ? minigames::ReadDecimalInt(dash + 1) : 0, 1, 20);
    for (int32_t fret = a; fret <= b; ++fret) frets.push_back(fret);
}

// Returns a plain pointer that owns nothing; the list keeps the chord alive. The first chord wins
// where two share a name, as in the picker's FindChord.
const ChordTapper_Chord* FindByName(const std::vector<ChordTapper_ChordRef>& chords,
                                    const tov::utf8string& name) {
    for (const ChordTapper_ChordRef& chord : chords) {
        if (chord->name == name) return chord.get();
    }
    return nullptr;
}

// False when a level has no "LChords"; that level is not kept.
bool ReadLevels(const TiXmlElement* levels, const char* path, ChordTapper_Config& config) {
    // Needs the chords to be read already: both "AllChords" and the weight lookup below go by
    // config.chords.
    for (const TiXmlElement* element = levels->FirstChildElement("Level"); element != nullptr;
         element = element->NextSiblingElement("Level")) {
        if (config.levels.size() == ChordTapper_Config::kMaxLevels) {
            TOV_LOG(tov::kLogErr2, "%s: more than %u levels, the rest ignored", path,
                    unsigned(ChordTapper_Config::kMaxLevels));
            return true;
        }
        // A fresh record per element, so a time that cannot be read keeps the struct's own default
        // and not the previous level's value.
        ChordTapper_Level level;
        level.level = ReadInt(element->Attribute("level"));
        ReadReal(element->Attribute("spawntime"), path, "spawntime", Real::kTime, level.spawnTime);
        ReadReal(element->Attribute("movetime"), path, "movetime", Real::kTime, level.moveTime);
        ReadReal(element->Attribute("hinttime"), path, "hinttime", Real::kTime, level.hintTime);
        level.damage = ReadInt(element->Attribute("damage"));
        level.levelUpBonus = ReadInt(element->Attribute("levelupbonus"));
        level.notesRequired = ReadInt(element->Attribute("notesrequired"));
        level.waveRequired = ReadInt(element->Attribute("waverequired"));
        ReadReal(element->Attribute("burntime"), path, "burntime", Real::kTime, level.burnTime);
        ReadReal(element->Attribute("fakeburntime"), path, "fakeburntime", Real::kTime,
                 level.fakeBurnTime);
        ReadAvailableFrets(TextOf(element->Attribute("availablefrets")), level.availableFrets);
        const TiXmlElement* chords = element->FirstChildElement("LChords");
        if (chords == nullptr) {
            TOV_LOG(tov::kLogErr2, "%s: level %d has no LChords", path, int(level.level));
            // The levels before this one stay in the configuration, but Read as a whole then
            // fails.
            return false;
        }
        float total = 0.0f;
        for (const TiXmlElement* chord = chords->FirstChildElement("LChord"); chord != nullptr;
             chord = chord->NextSiblingElement("LChord")) {
            const tov::utf8string name = TextOf(chord->Attribute("name"));
            // Stands for every chord kept so far, added by name without a weight. These names are
            // reached by the picker's uniform choice, not through the shares, unless the level
            // also lists them singly.
            if (name == "AllChords") {
                for (const ChordTapper_ChordRef& known : config.chords) {
                    level.chordNames.push_back(known->name);
                }
                continue;
            }
            // The name is added before the lookup, so an unknown chord stays among the level's
            // names. It gets no share and its weight is not read, but the uniform choice can still
            // come upon it; PickChord then returns null.
            level.chordNames.push_back(name);
            if (FindByName(config.chords, name) == nullptr) continue;
            float weight = 0.0f;
            // Read as a time for its floor at 0. A negative weight would make the running shares
            // fall, and the picker takes the first share above its draw, so the shares must not
            // decrease.
            ReadReal(chord->Attribute("weight"), path, "weight", Real::kTime, weight);
            total += weight;
            level.weightedChords.push_back({name, weight});
        }
        // Running shares; with no weight at all every share stays 0, which
        // no draw exceeds, so the picker chooses among the names uniformly.
        float running = 0.0f;
        for (ChordTapper_WeightedChord& entry : level.weightedChords) {
            // Weights 1, 1 and 2 have the total 4 and become 0.25, 0.5 and 1.0. The width of each
            // step is the chord's chance.
            if (total > 0.0f) running += entry.weight / total;
            // The weight is replaced after it has been added to the sum; from here on the field
            // means the running share, as Draw expects.
            entry.weight = running;
        }
        config.levels.push_back(std::move(level));
    }
    return true;
}

}  // namespace

tov::utf8string ChordTapperConfigPath() {
    return minigames::ConfigPath("TQAssets/TQ_ZazoDoror/ChordTapper/", "ChordTapper_Config.xml");
}

ChordTapper_Config::ChordTapper_Config(tov::utf8string path) : path_(std::move(path)) {}

bool ChordTapper_Config::Read(ITQMinigameServices& services) {
    // Points into path_, which stays untouched during the read, so the pointer holds for all the
    // log lines below.
    const char* path = path_.c_str();
    tov::utf8string text;
    TiXmlDocument document;
    // The parse runs only when the file has been read.
    if (!services.ReadTextFile(path, text) || !tov::ParseXmlText(document, text.c_str(), path)) {
        TOV_LOG(tov::kLogErr2, "%s: not read", path);
        return false;
    }
    const TiXmlElement* root = document.FirstChildElement("ChordTapper");
    // A missing root leaves `game` null as well, so one test covers both elements.
    const TiXmlElement* game = root != nullptr ? root->FirstChildElement("GameConfig") : nullptr;
    if (game == nullptr) {
        TOV_LOG(tov::kLogErr2, "%s: no ChordTapper/GameConfig", path);
        return false;
    }
    enum class Kind { kCount16, kInt, kReal, kTime, kProbability };
    // One row per key. The kind decides which of the two pointers is written through: the counts
    // and integers use `integer`, the others `real`. A row whose kind does not match its filled
    // pointer would write through null.
    struct Key {
        const char* name;
        Kind kind;
        int32_t* integer;
        float* real;
    };
    // The game time is kept as a float but read as an integer, so it needs a place to land before
    // the conversion.
    int32_t gameTime16 = 0;
    // Starts from the present value, so a PlayerHP that is never reached leaves the life as it
    // was. The value read is tested after the loop before it replaces playerHP.
    int32_t playerHP16 = playerHP;
    const Key keys[] = {
        {"GameTime", Kind::kCount16, &gameTime16, nullptr},
        {"PlayerHP", Kind::kCount16, &playerHP16, nullptr},
        {"SocreMultiplier", Kind::kCount16, &scoreMultiplier, nullptr},
        {"SucceedTime", Kind::kTime, nullptr, &succeedTime},
        {"FailureTime", Kind::kTime, nullptr, &failureTime},
        {"WaitingTime", Kind::kTime, nullptr, &waitingTime},
        {"BaseScore", Kind::kInt, &baseScore, nullptr},
        {"MaxComboForSpeedAdjustment", Kind::kInt, &maxComboForSpeedAdjustment, nullptr},
        {"LowestZombieWalkingTime", Kind::kTime, nullptr, &lowestZombieWalkingTime},
        {"SustainSucceedFrameCount", Kind::kInt, &sustainSucceedFrameCount, nullptr},
        {"SustainFailFrameCount", Kind::kInt, &sustainFailFrameCount, nullptr},
        {"ChordsWaitingTime", Kind::kTime, nullptr, &chordsWaitingTime},
        {"ZombieStateMaxDelay", Kind::kTime, nullptr, &zombieStateMaxDelay},
        {"ChordNameCenterUIShowDelayTime", Kind::kTime, nullptr, &chordNameCenterShowDelay},
        {"ChordNameCenterUIFlyDelayTime", Kind::kTime, nullptr, &chordNameCenterFlyDelay},
        {"ChordNameBoxUIShowDelayTime", Kind::kTime, nullptr, &chordNameBoxShowDelay},
        {"MoundRiseDelayTime", Kind::kTime, nullptr, &moundRiseDelay},
        {"ZombieClimbOutDelayTime", Kind::kTime, nullptr, &zombieClimbOutDelay},
        {"ZombieEscapeDistancePercentage", Kind::kReal, nullptr, &zombieEscapeDistancePercentage},
        {"HardCoreTimeForEachChord", Kind::kTime, nullptr, &hardCoreTimeForEachChord},
        {"HardCoreLevelUpCount", Kind::kReal, nullptr, &hardCoreLevelUpCount},
        {"HitAndDieAnimProbHigh", Kind::kProbability, nullptr, &hitAndDieProbabilityHigh},
        {"HitAndDieAnimProbMedium", Kind::kProbability, nullptr, &hitAndDieProbabilityMedium},
        {"HitAndDieAnimProbLow", Kind::kProbability, nullptr, &hitAndDieProbabilityLow},
        {"DangerFlashingTime", Kind::kTime, nullptr, &dangerFlashingTime},
    };
    bool complete = true;
    // The keys are read in the table's order, wherever they stand in the file.
    for (const Key& key : keys) {
        const TiXmlElement* element = game->FirstChildElement(key.name);
        if (element == nullptr) {
            TOV_LOG(tov::kLogErr2, "%s: GameConfig has no %s", path, key.name);
            // The first missing key ends the loop. Keys earlier in the table have already been
            // stored, and later ones keep their defaults even where the file has them.
            complete = false;
            break;
        }
        const char* value = TextOf(element);
        switch (key.kind) {
            case Kind::kCount16:
                *key.integer = minigames::Modulo16(minigames::ReadDecimalInt(value));
                break;
            case Kind::kInt:
                *key.integer = minigames::ReadDecimalInt(value);
                break;
            case Kind::kReal:
                ReadReal(value, path, key.name, Real::kAny, *key.real);
                break;
            case Kind::kTime:
                ReadReal(value, path, key.name, Real::kTime, *key.real);
                break;
            case Kind::kProbability:
                ReadReal(value, path, key.name, Real::kProbability, *key.real);
                break;
        }
        // Copied as soon as its own key has been read, so the game time is set even when a later
        // key is missing.
        if (key.integer == &gameTime16) gameTime = float(gameTime16);
    }
    // A life below one point would end every game at once and leave the
    // life share without a whole.
    if (playerHP16 >= 1) {
        playerHP = playerHP16;
    } else {
        TOV_LOG(tov::kLogErr2, "%s: PlayerHP %d is below 1, %d kept", path, int(playerHP16),
                int(playerHP));
    }
    // Tested after the life has been settled, so an incomplete GameConfig still passes on a valid
    // PlayerHP.
    if (!complete) return false;

    // The sections are read one after another straight into the object, and nothing is undone when
    // a later one is missing. After a false return the object may be partly filled, so the caller
    // has to go by the result.
    const TiXmlElement* ratings = root->FirstChildElement("PlayerRatings");
    if (ratings == nullptr) {
        TOV_LOG(tov::kLogErr2, "%s: no PlayerRatings", path);
        return false;
    }
    ReadRatings(ratings, path, playerRatings);
    const TiXmlElement* points = root->FirstChildElement("HitOnScreenPoints");
    if (points == nullptr) {
        TOV_LOG(tov::kLogErr2, "%s: no HitOnScreenPoints", path);
        return false;
    }
    ReadHitPoints(points, path, hitPoints);
    const TiXmlElement* chordList = root->FirstChildElement("Chords");
    if (chordList == nullptr) {
        TOV_LOG(tov::kLogErr2, "%s: no Chords", path);
        return false;
    }
    // The chords must come before the levels, whose names and shares are resolved against this
    // list.
    if (!ReadChords(chordList, path, chords)) return false;
    const TiXmlElement* levelList = root->FirstChildElement("Levels");
    if (levelList == nullptr) {
        TOV_LOG(tov::kLogErr2, "%s: no Levels", path);
        return false;
    }
    if (!ReadLevels(levelList, path, *this)) return false;
    // A Levels element without a Level inside passes ReadLevels, so the empty list has to be
    // caught here.
    if (levels.empty()) {
        TOV_LOG(tov::kLogErr2, "%s: no Level, no game can be played", path);
        return false;
    }
    return true;
}

// Finds the record by its position in the file, not by its "level" attribute. The pointer refers
// into `levels` and holds until that list changes.
const ChordTapper_Level* ChordTapper_Config::Level(int32_t level) const {
    // Also keeps `levels.size() - 1` below from wrapping around on an empty list.
    if (levels.empty()) return nullptr;
    // Levels count from 1 and the list from 0. Level 0 or a negative one gives the first record,
    // and a level past the end gives the last: with 5 records level 9 reads index 4.
    const size_t wanted = size_t(std::clamp<int32_t>(level, 1, int32_t(kMaxLevels))) - 1;
    return &levels[std::min(wanted, levels.size() - 1)];
}

// This and the accessors below share the clamping of Level(), so a level out of range reads the
// nearest record. The answer is 0 only for want of levels or where the record itself holds 0.
float ChordTapper_Config::SpawnTime(int32_t level) const {
    const ChordTapper_Level* record = Level(level);
    return record != nullptr ? record->spawnTime : 0.0f;
}

float ChordTapper_Config::MoveTime(int32_t level) const {
    const ChordTapper_Level* record = Level(level);
    return record != nullptr ? record->moveTime : 0.0f;
}

float ChordTapper_Config::HintTime(int32_t level) const {
    const ChordTapper_Level* record = Level(level);
    return record != nullptr ? record->hintTime : 0.0f;
}

int32_t ChordTapper_Config::Damage(int32_t level) const {
    const ChordTapper_Level* record = Level(level);
    return record != nullptr ? record->damage : 0;
}

int32_t ChordTapper_Config::WaveRequired(int32_t level) const {
    const ChordTapper_Level* record = Level(level);
    return record != nullptr ? record->waveRequired : 0;
}

float ChordTapper_Config::FakeBurnTime(int32_t level) const {
    const ChordTapper_Level* record = Level(level);
    return record != nullptr ? record->fakeBurnTime : 0.0f;
}

float ChordTapper_Config::WalkTime(int32_t level, int32_t useCount) const {
    // The walk time moves in a straight line from the level's move time to lowestZombieWalkingTime
    // as the use count rises. With move time 10, lowest 4 and a maximum of 3, a count of 1 gives
    // 8, 2 gives 6, and 3 or more gives 4.
    const float move = MoveTime(level);
    // Without a positive maximum there is no share to take, and a maximum of 0 would divide by
    // zero below.
    if (maxComboForSpeedAdjustment <= 0) return move;
    // Taken as unsigned, as the counts are: a count of 0 or more reads as
    // itself, and the share never passes 1.
    const uint32_t most = uint32_t(maxComboForSpeedAdjustment);
    const uint32_t count = std::min(uint32_t(useCount), most);
    return move - (move - lowestZombieWalkingTime) * float(count) / float(most);
}

void ChordTapper_Config::ResetChordCounts() {
    // Writes through the shared references, so a chord still held by the queue starts again from 0
    // too. The level shares and the current chord's name are left as they are.
    for (const ChordTapper_ChordRef& chord : chords) chord->useCount = 0;
}
