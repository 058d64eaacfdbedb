// The scale climber's test file: a configuration text with any tuning key
// replaced or left out and any section replaced, parsed into a document.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tov/System/XmlText.h"

namespace climbertest {

// Builds the climber's configuration as text and parses it into a document for the tests. The
// parts hold the stock sections and the tuning keys to change; ClimberFile joins them into one
// file, and Document parses the result when it is constructed. A test changes the parts first,
// since later changes do not reach a document already built.
struct FileParts {
    std::map<std::string, std::string> settings;  // GameConfig text by key; "-" leaves it out
    std::string speeds = "<GameSpeed level=\"1\" speed=\"100\"/><GameSpeed level=\"2\" speed=\"200\"/>";
    std::string factors = "<Factor level=\"1\" factor=\"1.5\" overlapfactor=\"2.5\"/>";
    std::string keys = "<Key name=\"C\" offset=\"3\"/><Key name=\"D\" offset=\"5\"/>";
    std::string scales =
        "<Scale scalename=\"Four\" locid=\"100\" frets_array=\"2,4,5,7\">"
        "<E-String AvailableFrets=\"2,4\"/><A-String AvailableFrets=\"5,7\"/>"
        "<D-String AvailableFrets=\"\"/><G-String/><B-String/><e-String/></Scale>";
    std::string ranges = "<NinjaSpeed speed=\"1\" range=\"0,10\"/>";
    std::string platforms =
        "<Platform types=\"Zero Long\" x=\"6\" y=\"2\" z=\"4\"/>"
        "<Platform types=\"Zero Short\" x=\"3\" y=\"3\" z=\"4\"/>"
        "<Platform types=\"Long\" x=\"8\" y=\"3\" z=\"5\"/>"
        "<Platform types=\"Short\" x=\"4\" y=\"2\" z=\"6\"/>"
        "<Platform types=\"Start\" x=\"12\" y=\"9\" z=\"9\"/>";
    // False leaves the whole element out of the file, whereas an empty `ranges` string would still
    // write an empty element.
    bool withRanges = true;
    bool withPlatforms = true;
};

// The map in ClimberFile sorts its keys by name, so this list sets the order in the file. Which
// values come after a missing key depends on it. A setting whose key is not listed here is not
// written.
inline const char* const kTuningOrder[] = {
    "StageWidth", "LightChangeSpeed", "ZoomInBlurFadeTime", "StageLogicWidth", "GameTime",
    "PlatformXInterval", "PlatformXInit", "PlatformYInit", "PlatformXOverlap", "MessageInterval",
    "MessageSpeedCountDown", "MessageSpeedPositive", "MessageSpeedNegative",
    "MessageSpeedNormal", "GameSpeedArray", "TeleSpeedFactorArray", "TeleportTime",
    "NormalTeleportSpeedFactor", "OverlapTeleportSpeedFactor", "MinTeleportDist",
    "CamFollowUpTime", "NinjaFallingTime", "TextStopTime", "TextStopPointX", "TextHeight",
    "TextHighSpeed", "TextLowSpeed", "PlayedNoteBufferSize"};

inline std::string ClimberFile(const FileParts& parts) {
    std::map<std::string, std::string> values = {
        {"StageWidth", "30"},         {"LightChangeSpeed", "0.01"}, {"ZoomInBlurFadeTime", "0.5"},
        {"StageLogicWidth", "20"},    {"GameTime", "90"},           {"PlatformXInterval", "2"},
        {"PlatformXInit", "30"},       {"PlatformYInit", "11"},      {"PlatformXOverlap", "1"},
        {"MessageInterval", "3"},     {"MessageSpeedCountDown", "1"},
        {"MessageSpeedPositive", "2"}, {"MessageSpeedNegative", "3"},
        {"MessageSpeedNormal", "4"},  {"TeleportTime", "0.3"},
        {"NormalTeleportSpeedFactor", "1.1"}, {"OverlapTeleportSpeedFactor", "1.9"},
        {"MinTeleportDist", "40"},    {"CamFollowUpTime", "0.2"},   {"NinjaFallingTime", "0.5"},
        {"TextStopTime", "0.6"},      {"TextStopPointX", "700"},    {"TextHeight", "6"},
        {"TextHighSpeed", "9000"},    {"TextLowSpeed", "150"},      {"PlayedNoteBufferSize", "6"}};
    // Stored before the settings are applied, so a setting for either array replaces the section
    // or, as "-", removes it.
    values["GameSpeedArray"] = parts.speeds;
    values["TeleSpeedFactorArray"] = parts.factors;
    for (const auto& [key, value] : parts.settings) values[key] = value;
    std::string game;
    for (const char* key : kTuningOrder) {
        if (values[key] == "-") continue;
        // Values go in as raw markup. The two arrays need that for their nested elements, and a
        // test value with special characters has to be escaped by the test.
        game += std::string("<") + key + ">" + values[key] + "</" + key + ">";
    }
    std::string file = "<ReredAderez><GameConfig>" + game + "</GameConfig><Keys>" + parts.keys +
                       "</Keys><Scales>" + parts.scales + "</Scales>";
    if (parts.withRanges) file += "<BonusJumpRange>" + parts.ranges + "</BonusJumpRange>";
    if (parts.withPlatforms) file += "<Platforms>" + parts.platforms + "</Platforms>";
    return file + "</ReredAderez>";
}

struct Document {
    TiXmlDocument document;
    explicit Document(const FileParts& parts = FileParts{}) {
        const std::string text = ClimberFile(parts);
        // A fatal assertion cannot be used in a constructor, as it returns a value-less `return`
        // from a void function. A parse failure is therefore reported and the test carries on with
        // what the document holds.
        EXPECT_TRUE(tov::ParseXmlText(document, text.c_str(), "climber test"));
    }
};

}  // namespace climbertest
