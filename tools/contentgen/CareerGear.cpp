// The career's gear, tones, guitars, techniques and arcade games in a
// generated folder: what the records, gear counts and technique challenges
// read after a song.
#include <string>

#include "tools/contentgen/ContentWriter.h"

namespace {

// Nothing is escaped, so the text must hold no quotes, backslashes or control characters. The
// table entries and the hexadecimal song ids passed here meet that.
std::string GearQuote(const std::string& text) {
    return "\"" + text + "\"";
}

std::string GearFlag(bool value) {
    return value ? "true" : "false";
}

// The key names the item in the manifest and in a preset's pedal list. The unlock key ties the
// item to its reward entry, so both manifests and unlock entries are built from the same row.
struct Gear {
    const char* key;
    const char* type;
    const char* unlockKey;
    bool rare;
    bool bassPack;
};

// Pedals and amplifiers of both classes, one rare; the cabinets in
// families ("Cabinet_<family>_<n>_<variant>"): a family is won with any of
// its cabinets.
constexpr Gear kGear[] = {
    {"Pedal001", "Pedal", "Pedal_Drive", false, false},
    {"Pedal002", "Pedal", "Pedal_Echo", true, false},
    {"Pedal003", "Pedal", "Pedal_BassFuzz", false, true},
    {"Amp001", "Amp", "Amp_Clean", false, false},
    {"Amp002", "Amp", "Amp_BassStack", false, true},
    {"Cabinet001", "Cabinet", "Cabinet_Clean_1_A", false, false},
    {"Cabinet002", "Cabinet", "Cabinet_Clean_1_B", false, false},
    {"Cabinet003", "Cabinet", "Cabinet_Clean_2_A", false, false},
    {"Cabinet004", "Cabinet", "Cabinet_Bass_1_A", false, true},
};

// Up to three items of gear, with null for an unused place. Each name must be a key in the gear
// table; nothing checks this.
struct Preset {
    const char* key;
    const char* unlockKey;
    const char* pedals[3];
};

// "Clean" is the tone every generated song names.
constexpr Preset kPresets[] = {
    {"Clean", "Tone_Clean", {"Amp001", "Cabinet001", "Pedal001"}},
    {"Crunch", "Tone_Crunch", {"Pedal002", "Cabinet003", nullptr}},
};

struct Guitar {
    const char* key;
    const char* guitarClass;
    const char* category;
    const char* unlockKey;
};

// The position in the table becomes the "Order" in the manifest, so a new row in the middle
// renumbers those after it.
constexpr Guitar kGuitars[] = {
    {"Guitar001", "Standard", "Solid", "Guitar_Starter"},
    {"Guitar002", "Standard", "Hollow", "Guitar_Road"},
    {"Guitar003", "Bass", "Solid", "Guitar_BassStarter"},
};

// A game without one of the keys holds an empty string, not null, because the unlock entries read
// the first character of each key.
struct Game {
    const char* name;
    const char* unlockKey;
    const char* completedKey;
    const char* playNextKey;
};

constexpr Game kGames[] = {
    {"ChordTapper", "MinigameChordTapper", "StrumfairChordTapperCompleted", ""},
    {"ScaleClimber", "MinigameScaleClimber", "", "StrumfairScaleClimberNext"},
};

// The entries must bring their own separators. With none the result is still valid JSON, an empty
// array.
std::string GearManifest(const char* model, const std::string& entries) {
    return "{\n\t\"ModelName\" : " + GearQuote(model) + ",\n\t\"Entries\" : [" + entries + "\n\t]\n}\n";
}

// The comma goes before every entry but the first, so no entry needs to know whether it is the
// last.
std::string GearSeparator(bool first) {
    return first ? "\n\t\t" : ",\n\t\t";
}

// The key serves as both member name and "UnlockKey". The text ends in a comma, so something must
// follow it within the object; MakeCareerTables adds its venue and song entries after these.
std::string GearReward(const std::string& key, bool instanced = false) {
    return "\t\t\t" + GearQuote(key) + " : { \"UnlockKey\" : " + GearQuote(key) +
           ", \"UnlockType\" : \"Reward\", " + (instanced ? "\"IsInstanced\" : true, " : "") +
           "\"PresentationType\" : \"None\" },\n";
}

}  // namespace

std::string MakeCareerPedalsManifest() {
    std::string entries;
    // Counts from 0 and serves both as the "Order" and as the test for the first entry: Pedal001
    // gets 0 and Cabinet004, the ninth, gets 8.
    int order = 0;
    for (const Gear& gear : kGear) {
        entries += GearSeparator(order == 0) + "{ \"Key\" : " + GearQuote(gear.key) +
                   ", \"Name\" : " + GearQuote(gear.key) + ", \"Order\" : " + std::to_string(order) +
                   ", \"Type\" : " + GearQuote(gear.type) + ", \"Rare\" : " + GearFlag(gear.rare) +
                   ", \"IsBassPackItem\" : " + GearFlag(gear.bassPack) +
                   ", \"UnlockKey\" : " + GearQuote(gear.unlockKey) + " }";
        ++order;
    }
    return GearManifest("TQPedal", entries);
}

std::string MakeCareerTonePresetsManifest() {
    std::string entries;
    int order = 0;
    for (const Preset& preset : kPresets) {
        // Collected apart from the entry so that its being empty tells whether a comma is due.
        // Crunch skips its null place and lists two pedals, Pedal002 and Cabinet003.
        std::string pedals;
        for (const char* pedal : preset.pedals)
            if (pedal != nullptr)
                pedals += std::string(pedals.empty() ? "" : ", ") + "{ \"PedalKey\" : " +
                          GearQuote(pedal) + " }";
        entries += GearSeparator(order == 0) + "{ \"Key\" : " + GearQuote(preset.key) +
                   ", \"Name\" : " + GearQuote(preset.key) + ", \"Order\" : " + std::to_string(order) +
                   ", \"UnlockKey\" : " + GearQuote(preset.unlockKey) + ", \"PedalList\" : [ " +
                   pedals + " ] }";
        ++order;
    }
    return GearManifest("TQTonePreset", entries);
}

// All the guitars share the "Career" reward category, so it is written here and has no column in
// the table.
std::string MakeCareerGuitarsManifest() {
    std::string entries;
    int order = 0;
    for (const Guitar& guitar : kGuitars) {
        entries += GearSeparator(order == 0) + "{ \"Key\" : " + GearQuote(guitar.key) +
                   ", \"Name\" : " + GearQuote(guitar.key) + ", \"Order\" : " + std::to_string(order) +
                   ", \"GuitarClass\" : " + GearQuote(guitar.guitarClass) +
                   ", \"Category\" : " + GearQuote(guitar.category) +
                   ", \"RewardCategory\" : \"Career\", \"UnlockKey\" : " + GearQuote(guitar.unlockKey) +
                   " }";
        ++order;
    }
    return GearManifest("TQGuitarManifest", entries);
}

// Returns two members, "Techniques" and "Strumfair", without the braces around them;
// WriteContentFolder puts them under "Static". The song count is unsigned, so with no songs the
// test for zero keeps the index from wrapping to 4294967295, and the challenge then names an empty
// id. With 12 songs it names index 11, by the same function that gives the songs manifest its ids.
std::string MakeCareerChallengeTables(const ContentOptions& options) {
    // The last song of the folder is the hammer-on challenge's song.
    const std::string challenge =
        options.songCount > 0 ? SongPersistentID(options, options.songCount - 1) : std::string();
    const std::string scores =
        "\"BronzeScore\" : 50000, \"SilverScore\" : 80000, \"GoldScore\" : 100000";
    return "\t\t\"Techniques\" : { \"Entries\" : [\n"
           "\t\t\t{ \"Name\" : \"Hammer On\", \"CompatibleGuitars\" : [\"Standard\"], " +
           scores + ", \"SongAssetID\" : " + GearQuote(challenge) +
           ", \"UnlockKeyGameChallenge\" : \"TechniqueChallengeHammerOn\" },\n"
           "\t\t\t{ \"Name\" : \"Bend\", \"CompatibleGuitars\" : [\"Standard\"], " +
           scores +
           " },\n"
           "\t\t\t{ \"Name\" : \"BassSlap\", \"CompatibleGuitars\" : [\"Bass\"], " +
           scores + " }\n\t\t] },\n" + [] {
               // This lambda is called on the spot so that a loop can run inside the return
               // expression. The first game is found by comparing addresses, which needs the loop
               // variable to be a reference.
               std::string games;
               for (const Game& game : kGames)
                   games += std::string(&game == kGames ? "\n" : ",\n") +
                            "\t\t\t{ \"Name\" : " + GearQuote(game.name) +
                            ", \"UnlockKey\" : " + GearQuote(game.unlockKey) +
                            ", \"OnGameCompletedUnlockKey\" : " + GearQuote(game.completedKey) +
                            ", \"PlayNextUnlockKey\" : " + GearQuote(game.playNextKey) + " }";
               return "\t\t\"Strumfair\" : { \"Games\" : { \"Entries\" : [" + games +
                      "\n\t\t] } }\n";
           }();
}

// The result goes into one JSON object, so the unlock keys must differ across all four tables. It
// ends in a comma and cannot close the object.
std::string MakeCareerGearUnlockEntries() {
    std::string unlocks;
    for (const Gear& gear : kGear) unlocks += GearReward(gear.unlockKey);
    for (const Preset& preset : kPresets) unlocks += GearReward(preset.unlockKey);
    for (const Guitar& guitar : kGuitars) unlocks += GearReward(guitar.unlockKey);
    // Empty keys are passed over. ChordTapper adds only its completed key, since its unlock key is
    // skipped, and ScaleClimber adds its unlock and play-next keys.
    for (const Game& game : kGames)
        for (const char* key : {game.unlockKey, game.completedKey, game.playNextKey})
            // The chord tapper's key is among the records' rewards already.
            if (key[0] != '\0' && std::string(key) != "MinigameChordTapper")
                unlocks += GearReward(key);
    // Must stay spelt as in the hammer-on entry of MakeCareerChallengeTables.
    unlocks += GearReward("TechniqueChallengeHammerOn");
    return unlocks;
}
