// The scale climber's configuration reader and its scale table.
#include "game/minigames/climber/ScaleClimberConfig.h"

#include <algorithm>
#include <string>

#include "game/minigames/common/MinigameConfig.h"
#include "game/minigames/common/MinigameNumbers.h"
#include "game/minigames/framework/MinigameServices.h"
#include "tov/Log/Log.h"
#include "tov/System/XmlText.h"

namespace {

// Reads the climber's XML into two separate results: the scale table (keys, scales with their
// notes, speed ranges, platform types) and the tuning values. Both start at the same root element
// and take the text through the small readers below, which drop or replace bad numbers and mostly
// log them, while a missing section or tuning key ends the read with false. DeriveWidths is a
// later step, since it needs the platform types the table has read. The selection methods work on
// the filled table and answer a neutral value when the selected index is out of range. The order
// of these names is the string number stored in each note.
constexpr const char* kStringNames[6] = {"E-String", "A-String", "D-String",
                                         "G-String", "B-String", "e-String"};

// TinyXML answers null for a missing attribute or an element without text; both are read here as
// empty text.
uint16_t ReadU16(const char* text) {
    return minigames::Modulo16(minigames::ReadDecimalInt(text != nullptr ? text : ""));
}

// Comma-separated integers; an empty piece reads as 0, but an empty text is
// an empty list (a string of the scale without notes). A list longer than
// any scale's notes is cut where the file stops being one.
std::vector<int32_t> ReadList(const char* text) {
    std::vector<int32_t> values;
    if (text == nullptr || *text == '\0') return values;
    const std::string all(text);
    size_t start = 0;
    while (values.size() < climber::kMaxNotes) {
        const size_t comma = all.find(',', start);
        // After a trailing comma the start equals the text's length, which substr accepts with an
        // empty piece, so "3," gives two values, 3 and 0.
        const std::string piece =
            all.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        values.push_back(minigames::ReadDecimalInt(piece.c_str()));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return values;
}

// Null when the document has no such root, which both readers test before going on.
const TiXmlElement* Root(const TiXmlDocument& document) {
    return document.FirstChildElement("ReredAderez");
}

// Whatever is not one of the three special names counts as a note platform, including the empty
// name stored for a platform without a types attribute. The match is exact, case and spaces
// included.
bool IsNoteType(const tov::utf8string& name) {
    const std::string text = name.c_str();
    return text != "Start" && text != "Zero Long" && text != "Zero Short";
}

bool IsOpenType(const tov::utf8string& name) {
    const std::string text = name.c_str();
    return text == "Zero Long" || text == "Zero Short";
}

// Selects how ReadTuning parses an element: the first two kinds write through the row's member
// pointer, the others have a target of their own.
enum class KeyKind { kU16, kFloat, kInt, kSpeeds, kFactors };

// A row sets only the member pointer its kind uses and leaves the other null. Kind and pointer
// must agree, because ReadTuning dereferences the pointer without testing it.
struct TuningKey {
    const char* name;
    KeyKind kind;
    uint16_t ScaleClimberTuning::*u16 = nullptr;
    float ScaleClimberTuning::*real = nullptr;
};

using T = ScaleClimberTuning;
// The order matters: ReadTuning stops at the first key the file lacks, so a key inserted in the
// middle costs files without it every value after it, while one added at the end costs them only
// itself.
const TuningKey kTuningKeys[] = {
    {"StageWidth", KeyKind::kU16, &T::stageWidth},
    {"LightChangeSpeed", KeyKind::kFloat, nullptr, &T::lightChangeSpeed},
    {"ZoomInBlurFadeTime", KeyKind::kFloat, nullptr, &T::zoomInBlurFadeTime},
    {"StageLogicWidth", KeyKind::kU16, &T::stageLogicWidth},
    {"GameTime", KeyKind::kU16, &T::gameTime},
    {"PlatformXInterval", KeyKind::kU16, &T::platformXInterval},
    {"PlatformXInit", KeyKind::kU16, &T::platformXInit},
    {"PlatformYInit", KeyKind::kU16, &T::platformYInit},
    {"PlatformXOverlap", KeyKind::kU16, &T::platformXOverlap},
    {"MessageInterval", KeyKind::kU16, &T::messageInterval},
    {"MessageSpeedCountDown", KeyKind::kU16, &T::messageSpeedCountDown},
    {"MessageSpeedPositive", KeyKind::kU16, &T::messageSpeedPositive},
    {"MessageSpeedNegative", KeyKind::kU16, &T::messageSpeedNegative},
    {"MessageSpeedNormal", KeyKind::kU16, &T::messageSpeedNormal},
    {"GameSpeedArray", KeyKind::kSpeeds},
    {"TeleSpeedFactorArray", KeyKind::kFactors},
    {"TeleportTime", KeyKind::kFloat, nullptr, &T::teleportTime},
    {"NormalTeleportSpeedFactor", KeyKind::kFloat, nullptr, &T::normalTeleportSpeedFactor},
    {"OverlapTeleportSpeedFactor", KeyKind::kFloat, nullptr, &T::overlapTeleportSpeedFactor},
    {"MinTeleportDist", KeyKind::kFloat, nullptr, &T::minTeleportDist},
    {"CamFollowUpTime", KeyKind::kFloat, nullptr, &T::camFollowUpTime},
    {"NinjaFallingTime", KeyKind::kFloat, nullptr, &T::ninjaFallingTime},
    {"TextStopTime", KeyKind::kFloat, nullptr, &T::textStopTime},
    {"TextStopPointX", KeyKind::kFloat, nullptr, &T::textStopPointX},
    {"TextHeight", KeyKind::kFloat, nullptr, &T::textHeight},
    {"TextHighSpeed", KeyKind::kFloat, nullptr, &T::textHighSpeed},
    {"TextLowSpeed", KeyKind::kFloat, nullptr, &T::textLowSpeed},
    {"PlayedNoteBufferSize", KeyKind::kInt},
};

// A real from outside: a text that is not a finite number keeps `slot`.
void ReadReal(const char* text, const char* path, const char* what, float& slot) {
    // Parsed into a local first, so a text that fails cannot disturb the value already in the
    // slot.
    float value = 0.0f;
    if (!minigames::ReadFiniteFloat(text != nullptr ? text : "", value)) {
        TOV_LOG(tov::kLogErr2, "%s: %s is not a finite number, %g kept", path, what,
                double(slot));
        return;
    }
    slot = value;
}

// A level attribute inside 1..40, or 0 for one the arrays do not hold.
int32_t ReadLevel(const TiXmlElement* element) {
    const char* text = element->Attribute("level");
    if (text == nullptr) return 0;
    const int32_t level = minigames::ReadDecimalInt(text);
    return level >= 1 && level <= climber::kMaxSpeedLevel ? level : 0;
}

void ReadSpeeds(const TiXmlElement* holder, const char* path, ScaleClimberTuning& tuning) {
    for (const TiXmlElement* element = holder->FirstChildElement("GameSpeed"); element != nullptr;
         element = element->NextSiblingElement("GameSpeed")) {
        const int32_t level = ReadLevel(element);
        // Skipped entries leave their level's speed as it was. When a level appears twice, the
        // later entry wins.
        if (level == 0 || element->Attribute("speed") == nullptr) continue;
        float& speed = tuning.gameSpeed[size_t(level)];
        ReadReal(element->Attribute("speed"), path, "a GameSpeed speed", speed);
        // A runner cannot run backwards along the wall.
        speed = std::max(0.0f, speed);
    }
}

void ReadFactors(const TiXmlElement* holder, const char* path, ScaleClimberTuning& tuning) {
    for (const TiXmlElement* element = holder->FirstChildElement("Factor"); element != nullptr;
         element = element->NextSiblingElement("Factor")) {
        const int32_t level = ReadLevel(element);
        if (level == 0) continue;
        // The two attributes are independent: an entry may give just one, and the other factor
        // keeps its value. Testing for null first also keeps ReadReal from logging an attribute
        // that was simply left out.
        if (element->Attribute("factor") != nullptr) {
            ReadReal(element->Attribute("factor"), path, "a Factor factor",
                     tuning.teleportFactor[size_t(level)]);
        }
        if (element->Attribute("overlapfactor") != nullptr) {
            ReadReal(element->Attribute("overlapfactor"), path, "a Factor overlapfactor",
                     tuning.overlapTeleportFactor[size_t(level)]);
        }
    }
}

// The notes of one scale, string by string; `seq` counts every note kept.
void ReadNotes(const TiXmlElement* scale, const char* path, int32_t stringCount,
               ScaleClimberScale& out) {
    // Counts from 1, the value the table's step restarts at, and runs on across the strings. It
    // advances only for kept notes, so dropped frets leave no gap: frets 3, -1, 5 on the first
    // string become numbers 1 and 2.
    uint16_t seq = 1;
    for (int32_t s = 0; s < 6; ++s) {
        // Strings are looked up by name in the table's order, so the numbering does not depend on
        // the order of the elements in the file. Just the first element of each name is read, and
        // an absent string has no notes.
        const TiXmlElement* string = scale->FirstChildElement(kStringNames[s]);
        if (string == nullptr) continue;
        // With a string count of 4, the elements for indices 4 and 5 are logged and skipped.
        if (s >= stringCount) {
            TOV_LOG(tov::kLogErr2, "%s: %s is past the instrument's strings, its notes dropped",
                    path, kStringNames[s]);
            continue;
        }
        for (int32_t fret : ReadList(string->Attribute("AvailableFrets"))) {
            if (fret < 0 || fret > climber::kMaxFret) {
                TOV_LOG(tov::kLogErr2, "%s: fret %d is off the fretboard, dropped", path, fret);
                continue;
            }
            // Tested before the push, so the limit itself is still reached. Unlike a bad fret,
            // this ends the whole scale, not just the current string.
            if (out.notes.size() == climber::kMaxNotes) {
                TOV_LOG(tov::kLogErr2, "%s: a scale of more than %u notes, the rest ignored", path,
                        unsigned(climber::kMaxNotes));
                return;
            }
            out.notes.push_back({uint16_t(s), uint16_t(fret), seq});
            ++seq;
        }
    }
}

}  // namespace

// Reads Keys, Scales, BonusJumpRange and Platforms in that order and gives up at the first one
// missing. What was read before that point stays in the table, so the contents are complete only
// after true.
bool ScaleClimberScaleTable::Read(const TiXmlDocument& document, ITQMinigameServices* services,
                                  int32_t stringCount, const char* path) {
    scales.clear();
    speedRanges.clear();
    platformTypes.clear();
    step = 1;
    nextPlatformId = 0;
    const TiXmlElement* root = Root(document);
    if (root == nullptr) return false;
    const TiXmlElement* keyList = root->FirstChildElement("Keys");
    if (keyList == nullptr) return false;
    for (const TiXmlElement* key = keyList->FirstChildElement("Key"); key != nullptr;
         key = key->NextSiblingElement("Key")) {
        if (keys.size() == climber::kMaxKeys) {
            TOV_LOG(tov::kLogErr2, "%s: more than %u keys, the rest ignored", path,
                    unsigned(climber::kMaxKeys));
            break;
        }
        const char* name = key->Attribute("name");
        // The 16 bits are taken again as signed, so 65533 becomes -3 and a key can lie below the
        // reference as well as above it.
        keys.push_back({tov::utf8string(name != nullptr ? name : ""),
                        int32_t(int16_t(ReadU16(key->Attribute("offset"))))});
    }
    const TiXmlElement* scaleList = root->FirstChildElement("Scales");
    if (scaleList == nullptr) return false;
    bool complete = true;
    for (const TiXmlElement* element = scaleList->FirstChildElement("Scale"); element != nullptr;
         element = element->NextSiblingElement("Scale")) {
        const char* name = element->Attribute("scalename");
        const char* locid = element->Attribute("locid");
        const char* frets = element->Attribute("frets_array");
        // One scale without any of these attributes fails the whole read, and later scales are not
        // looked at. An empty frets_array is accepted and gives a scale without fret columns.
        if (name == nullptr || locid == nullptr || frets == nullptr) {
            complete = false;
            break;
        }
        ScaleClimberScale scale;
        scale.name = name;
        scale.locid = locid;
        for (int32_t fret : ReadList(frets)) {
            // Checked before the cast to unsigned, which would turn -1 into 65535. A bad column is
            // dropped and the scale is kept.
            if (fret >= 0 && fret <= climber::kMaxFret) {
                scale.frets.push_back(uint16_t(fret));
            } else {
                TOV_LOG(tov::kLogErr2, "%s: fret column %d is off the fretboard, dropped", path,
                        fret);
            }
        }
        ReadNotes(element, path, stringCount, scale);
        scales.push_back(std::move(scale));
    }
    // Leaves before the names are localized, so after this failure the scales already read still
    // carry their scalename.
    if (!complete) return false;
    // Replaces each name with the localized text for its locid; a locid of 12 is asked for as
    // $[12]. Without services the scalename from the file stays.
    if (services != nullptr) {
        for (ScaleClimberScale& scale : scales) {
            scale.name = services->Localize(
                tov::utf8string(("$[" + std::string(scale.locid.c_str()) + "]").c_str()));
        }
    }
    const TiXmlElement* ranges = root->FirstChildElement("BonusJumpRange");
    if (ranges == nullptr) return false;
    for (const TiXmlElement* element = ranges->FirstChildElement("NinjaSpeed"); element != nullptr;
         element = element->NextSiblingElement("NinjaSpeed")) {
        const std::vector<int32_t> range = ReadList(element->Attribute("range"));
        ScaleClimberSpeedRange entry;
        entry.speed = ReadU16(element->Attribute("speed"));
        // A range of "40,80" gives low 40 and high 80. A bound that is not listed keeps the
        // entry's default, and numbers after the second are ignored.
        if (!range.empty()) entry.low = minigames::Modulo16(range[0]);
        if (range.size() > 1) entry.high = minigames::Modulo16(range[1]);
        speedRanges.push_back(entry);
    }
    const TiXmlElement* platforms = root->FirstChildElement("Platforms");
    if (platforms == nullptr) return false;
    for (const TiXmlElement* element = platforms->FirstChildElement("Platform");
         element != nullptr; element = element->NextSiblingElement("Platform")) {
        const char* types = element->Attribute("types");
        platformTypes.push_back({tov::utf8string(types != nullptr ? types : ""),
                                 ReadU16(element->Attribute("x")),
                                 ReadU16(element->Attribute("y")),
                                 ReadU16(element->Attribute("z"))});
    }
    return true;
}

// The index is stored unchecked; SelectedScale does the checking, so an index outside the list
// means no scale is selected. The sequence restarts so that progress in the previous scale does
// not carry over.
void ScaleClimberScaleTable::SelectScale(int32_t index) {
    selectedScale = index;
    RestartSequence();
}

void ScaleClimberScaleTable::RestartSequence() {
    step = 1;
    nextPlatformId = 0;
}

// The pointer leads into the scales vector and is good only until that vector changes, for example
// through another Read.
const ScaleClimberScale* ScaleClimberScaleTable::SelectedScale() const {
    if (selectedScale < 0 || size_t(selectedScale) >= scales.size()) return nullptr;
    return &scales[size_t(selectedScale)];
}

// Without a valid key the answer is 0, which callers cannot tell from a key whose offset is 0.
int32_t ScaleClimberScaleTable::SelectedKeyOffset() const {
    if (selectedKey < 0 || size_t(selectedKey) >= keys.size()) return 0;
    return keys[size_t(selectedKey)].offset;
}

size_t ScaleClimberScaleTable::GetFretCount(int32_t index) const {
    if (index < 0 || size_t(index) >= scales.size()) return 0;
    return scales[size_t(index)].frets.size();
}

// Last minus first in the order given, without sorting: 5, 7, 8 gives 3, while a descending list
// gives a negative span.
int32_t ScaleClimberScaleTable::GetFretSpan(const std::vector<uint16_t>& frets) {
    return frets.empty() ? 0 : int32_t(frets.back()) - int32_t(frets.front());
}

bool ScaleClimberScaleTable::HasOpenStringNote() const {
    const ScaleClimberScale* scale = SelectedScale();
    if (scale == nullptr) return false;
    return std::any_of(scale->notes.begin(), scale->notes.end(),
                       [](const ScaleClimberNote& note) { return note.fret == 0; });
}

// Returns a copy, which stays valid when the table is read again or another scale is selected.
std::vector<ScaleClimberNote> ScaleClimberScaleTable::GetSelectedNotes() const {
    const ScaleClimberScale* scale = SelectedScale();
    return scale != nullptr ? scale->notes : std::vector<ScaleClimberNote>{};
}

namespace climber {

// True means that every key was present, not that every value was good: an unreadable number keeps
// its default and the read goes on. After a missing key, the values before it have already been
// written and the derived platformYInit below is not computed.
bool ReadTuning(const TiXmlDocument& document, ScaleClimberTuning& tuning, const char* path) {
    const TiXmlElement* root = Root(document);
    const TiXmlElement* config = root != nullptr ? root->FirstChildElement("GameConfig") : nullptr;
    if (config == nullptr) {
        TOV_LOG(tov::kLogErr2, "%s: GameConfig is missing, every tuning value keeps its default",
                path);
        return false;
    }
    for (const TuningKey& key : kTuningKeys) {
        const TiXmlElement* element = config->FirstChildElement(key.name);
        if (element == nullptr) {
            TOV_LOG(tov::kLogErr2, "%s: %s is missing, it and the keys after it keep their defaults",
                    path, key.name);
            return false;
        }
        const char* text = element->GetText();
        switch (key.kind) {
            case KeyKind::kU16: tuning.*key.u16 = ReadU16(text); break;
            case KeyKind::kFloat: ReadReal(text, path, key.name, tuning.*key.real); break;
            case KeyKind::kSpeeds: ReadSpeeds(element, path, tuning); break;
            case KeyKind::kFactors: ReadFactors(element, path, tuning); break;
            case KeyKind::kInt: {
                const int32_t size = minigames::ReadDecimalInt(text != nullptr ? text : "");
                // Also the path of a zero or negative size; the previous size is kept so that the
                // buffer can hold at least one note.
                if (size < 1) {
                    TOV_LOG(tov::kLogErr2, "%s: PlayedNoteBufferSize %d holds no note, %d kept",
                            path, size, tuning.playedNoteBufferSize);
                } else {
                    tuning.playedNoteBufferSize = size;
                }
                break;
            }
        }
    }
    // Replaces the value read for PlatformYInit with the margin that centres the logic width in
    // the stage: 1000 and 800 give 100. It has to follow the loop, which supplies both widths.
    tuning.platformYInit =
        uint16_t((int32_t(tuning.stageWidth) - int32_t(tuning.stageLogicWidth)) / 2);
    return true;
}

// Takes the largest size among the platform types, with width from y, length from x and height
// from z. Note types of y 20 and 30 give a platform width of 30. Everything starts from 0, so a
// repeated call keeps nothing of an earlier list, and a group without types stays 0. Open types
// count for their own width only, and Start counts for nothing.
void DeriveWidths(const std::vector<ScaleClimberPlatformType>& types, ScaleClimberTuning& tuning) {
    tuning.platformWidth = 0;
    tuning.platformLength = 0;
    tuning.platformHeight = 0;
    tuning.openPlatformWidth = 0;
    for (const ScaleClimberPlatformType& type : types) {
        if (IsOpenType(type.types)) {
            tuning.openPlatformWidth = std::max(tuning.openPlatformWidth, type.y);
        } else if (IsNoteType(type.types)) {
            tuning.platformWidth = std::max(tuning.platformWidth, type.y);
            tuning.platformLength = std::max(tuning.platformLength, type.x);
            tuning.platformHeight = std::max(tuning.platformHeight, type.z);
        }
    }
}

// Bass and guitar differ in the file name only; the folder is shared.
tov::utf8string ConfigPath(bool bass) {
    return minigames::ConfigPath("TQAssets/TQ_ZazoDoror/Ninjia/",
                                 bass ? "ReredAderez_BassConfig.xml" : "ReredAderez_Config.xml");
}

}  // namespace climber
