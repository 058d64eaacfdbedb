/*
 * Exercises how a player's options choose an instrument class, an entry of the guitar table, and
 * the body, pegs, inlays and highway model made from them. The tests edit a test world directly
 * (its options, guitar entries, locked keys and loaded models), call the TQ functions with it, and
 * check the returned values or the model and asset of the entity they name. Entity id 0 stands for
 * nothing spawned. The class cached per player is set without a world, so it outlasts a test
 * unless it is cleared.
 */
#include "game/presentation/highway/InstrumentChoice.h"

#include "game/presentation/tests/HighwayTestWorld.h"

namespace {

using hwtest::Entry;

class InstrumentChoiceTest : public hwtest::HighwayTest {
protected:
    void SetUp() override {
        HighwayTest::SetUp();
        // One test leaves class 1 cached for player 0. The cache wins over the "GuitarClass"
        // option, so without this call a later test that sets the option to "Bass" would still get
        // 1.
        TQClearCachedGuitarClass(0);
        // The entries differ in what they lack, and the tests lean on those gaps: "Lefty" has no
        // unlock key, right-hand asset, peg or inlays, "RightOnly" has no left-hand asset or
        // headstock style, and the bass has a peg but no hand asset or style. Filling a gap here
        // changes expected counts and fallbacks below.
        world.guitars = {Entry({{"Key", "Halden_Junior_Vintage"}, {"GuitarClass", "Standard"}, {"UnlockKey", "u1"},
                                {"HeadstockPegStyle", "Inline"}, {"DecorativeRightHand", "urn:right"},
                                {"DecorativeLeftHand", "urn:left"}, {"Peg", "urn:peg"},
                                {"DecorativeInlays", "urn:inlay"}}),
                         Entry({{"Key", "Lefty"}, {"GuitarClass", "Standard"}, {"DecorativeLeftHand", "urn:only-left"},
                                {"HeadstockPegStyle", "Split"}}),
                         Entry({{"Key", "RightOnly"}, {"GuitarClass", "Standard"}, {"UnlockKey", "u2"},
                                {"DecorativeRightHand", "urn:only-right"}}),
                         Entry({{"Key", "Halden_Stormbird_Bass"}, {"GuitarClass", "Bass"}, {"UnlockKey", "u3"},
                                {"Peg", "urn:bass-peg"}})};
    }
    std::string AssetOf(tun::EntityID id) { return world.At(id).assets[kTQAssetProperty]; }
    hwtest::TestWorld world;
};

TEST_F(InstrumentChoiceTest, ClassNamesAndArrangements) {
    EXPECT_EQ(TQGuitarClassFromName("Standard"), 1u);
    EXPECT_EQ(TQGuitarClassFromName("Bass"), 2u);
    // Names match by exact case, and 255 is the class of a name that matches none.
    EXPECT_EQ(TQGuitarClassFromName("standard"), 255u);
    EXPECT_STREQ(TQGuitarClassName(7), "Unknown");
    EXPECT_EQ(TQArrangementGuitarClass("Lead"), 1u);
    EXPECT_EQ(TQArrangementGuitarClass("ArticulationBass"), 2u);
    const std::vector<std::string> names = {"Lead", "Bass"};
    // The list holds arrangement names: "Bass" maps to class 2, so the list has it. A null list
    // has no class at all.
    EXPECT_TRUE(TQListHasGuitarClass(2, &names));
    EXPECT_FALSE(TQListHasGuitarClass(2, nullptr));
}

TEST_F(InstrumentChoiceTest, PlayerClassFromTheCacheThenTheOptionThenStandard) {
    EXPECT_EQ(TQGetPlayerGuitarClass(world, 0), 1u);
    world.options["GuitarClass"] = "Bass";
    // The earlier read returned 1 without caching it, otherwise the new option could not show
    // through here.
    EXPECT_EQ(TQGetPlayerGuitarClass(world, 0), 2u);
    TQSetCachedGuitarClass(0, 1);
    EXPECT_EQ(TQGetPlayerGuitarClass(world, 0), 1u);
    TQSetCachedGuitarClass(5, 2);  // no such player: nothing written
    EXPECT_FALSE(TQIsGuitarSimulated(world, 0));
    EXPECT_TRUE(TQToggleGuitarSimulated(world, 0));
    EXPECT_TRUE(TQIsGuitarSimulated(world, 0));
}

// The option is present but empty, which must count as no choice. The key it falls back to names a
// Standard entry while class 2 is asked for, so the entry is looked up by key and not rejected for
// its class.
TEST_F(InstrumentChoiceTest, BassWithAnEmptyBassKeyUsesTheGuitarKey) {
    world.options["GuitarKey"] = "Halden_Junior_Vintage";
    world.options["GuitarBassKey"] = "";
    const tun::EntityID body = TQSpawnInstrument(world, 2, 0, "", "");
    ASSERT_NE(body, 0u);
    EXPECT_EQ(world.At(body).model, kTQBodyOwnHandModel);
    EXPECT_EQ(AssetOf(body), "urn:right");
}

// A left-handed player without a left-hand asset gets the right-hand one on the other-hand model,
// but a right-handed player gets no body from a left-only entry. The primary argument acts as a
// right-hand asset and the secondary as a left-hand one; given as a "urn:" name they replace the
// entry's own, and "plain-name" is ignored. With both given, the left-handed player gets the
// secondary. An unknown key gives no body whatever the arguments say.
TEST_F(InstrumentChoiceTest, BodyModelAndAssetByHandAndArguments) {
    struct Case {
        const char* key;
        bool leftHanded;
        const char* primary;
        const char* secondary;
        uint32_t model;  // 0: no body
        const char* asset;
    } cases[] = {
        {"Lefty", false, "", "", 0, ""},
        {"Lefty", true, "", "", kTQBodyOwnHandModel, "urn:only-left"},
        {"RightOnly", true, "", "", kTQBodyOtherHandModel, "urn:only-right"},
        {"RightOnly", false, "plain-name", "", kTQBodyOwnHandModel, "urn:only-right"},
        {"RightOnly", false, "", "urn:second", kTQBodyOtherHandModel, "urn:second"},
        {"RightOnly", true, "urn:first", "urn:second", kTQBodyOwnHandModel, "urn:second"},
        {"RightOnly", true, "urn:first", "", kTQBodyOtherHandModel, "urn:first"},
        {"NoSuchKey", false, "urn:first", "", 0, ""},
    };
    for (const Case& c : cases) {
        // Both options are written for each row, so no row inherits the hand or key of the one
        // before.
        world.options["GuitarKey"] = c.key;
        world.options["LeftHandGuitar"] = c.leftHanded ? "1" : "0";
        const tun::EntityID body = TQSpawnInstrument(world, 1, 0, c.primary, c.secondary);
        if (c.model == 0) {
            EXPECT_EQ(body, 0u) << c.key << c.leftHanded;
            continue;
        }
        ASSERT_NE(body, 0u) << c.key << c.leftHanded;
        EXPECT_EQ(world.At(body).model, c.model) << c.key << c.leftHanded << c.primary;
        EXPECT_EQ(AssetOf(body), c.asset) << c.key << c.leftHanded << c.primary;
    }
}

TEST_F(InstrumentChoiceTest, SelectStoresKeyAndHeadstockStyleOnlyForAKnownEntry) {
    TQSelectGuitar(world, 0, "Halden_Junior_Vintage");
    // The entry's style is translated when stored: "Inline" becomes "6-IN-LINE" and "Split"
    // becomes "3+3".
    EXPECT_EQ(world.options["GuitarTypeMP"], "6-IN-LINE");
    TQSelectGuitar(world, 0, "Lefty");
    EXPECT_EQ(world.options["GuitarKey"], "Lefty");
    EXPECT_EQ(world.options["GuitarTypeMP"], "3+3");
    // Comes after "Lefty" was stored, so that an unchanged option can be told from one that was
    // overwritten or emptied.
    TQSelectGuitar(world, 0, "Nobody");
    EXPECT_EQ(world.options["GuitarKey"], "Lefty");
    TQSelectBass(world, 0, "Halden_Stormbird_Bass");  // no style: nothing changes
    // Counted rather than read with [], which would itself create the key.
    EXPECT_EQ(world.options.count("GuitarBassKey"), 0u);
}

TEST_F(InstrumentChoiceTest, CountsOnlyEntriesWithAnUnlockKeyAndAddsToTheCounters) {
    world.locked = {"u2"};
    // Both counters start at 1 to show that the call adds. Class 1 has two entries with an unlock
    // key, u1 and u2, so the total becomes 1 + 2 = 3; u2 is locked, so unlocked becomes 1 + 1 = 2.
    // "Lefty" has no key and the bass is of another class.
    uint32_t unlocked = 1, total = 1;
    TQCountGuitars(world, 0, 1, unlocked, total);
    EXPECT_EQ(total, 3u);
    EXPECT_EQ(unlocked, 2u);
}

TEST_F(InstrumentChoiceTest, PegsAndInlaysFromThePlayersOrTheDefaultEntry) {
    world.options["GuitarKey"] = "Lefty";
    // The last argument allows the fallback: "Lefty" has no peg, so false gives nothing and true
    // gives the default entry's peg.
    EXPECT_EQ(TQSpawnPegOrDefault(world, 1, 0, false), 0u);
    const tun::EntityID peg = TQSpawnPegOrDefault(world, 1, 0, true);
    ASSERT_NE(peg, 0u);
    EXPECT_EQ(world.At(peg).model, kTQPegModel);
    EXPECT_EQ(AssetOf(peg), "urn:peg");
    // The default depends on the class asked for, so class 2 gets the bass entry's peg and not the
    // Standard one.
    const tun::EntityID bassPeg = TQSpawnPegOrDefault(world, 2, 0, true);
    ASSERT_NE(bassPeg, 0u);
    EXPECT_EQ(AssetOf(bassPeg), "urn:bass-peg");
    // Without the guitar record the default entry is gone too, so even the fallback yields 0.
    world.hasGuitars = false;
    EXPECT_EQ(TQSpawnInlaysOrDefault(world, 1, 0, true), 0u);
}

TEST_F(InstrumentChoiceTest, InlaysAndPegOfThePlayersOwnEntry) {
    struct Case {
        const char* key;
        const char* inlays;  // asset, or null for no entity
        const char* peg;
    };
    const Case cases[] = {
        {"Halden_Junior_Vintage", "urn:inlay", "urn:peg"},
        {"Lefty", nullptr, nullptr},
        {"Nobody", nullptr, nullptr},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.key);
        world.options["GuitarKey"] = row.key;
        const tun::EntityID inlays = TQSpawnInlays(world, 1, 0);
        const tun::EntityID peg = TQSpawnPeg(world, 1, 0);
        // Null covers two cases, an entry without the asset ("Lefty") and a key with no entry
        // ("Nobody"). These calls do not fall back to a default.
        if (row.inlays == nullptr) {
            EXPECT_EQ(inlays, 0u);
        } else {
            ASSERT_NE(inlays, 0u);
            EXPECT_EQ(world.At(inlays).model, kTQInlaysModel);
            EXPECT_EQ(AssetOf(inlays), row.inlays);
        }
        if (row.peg == nullptr) {
            EXPECT_EQ(peg, 0u);
        } else {
            ASSERT_NE(peg, 0u);
            EXPECT_EQ(world.At(peg).model, kTQPegModel);
            EXPECT_EQ(AssetOf(peg), row.peg);
        }
    }
}

TEST_F(InstrumentChoiceTest, EntriesAreFoundByExactKeyOrIgnoringCaseAndGiveTheirUnlockKey) {
    struct Row {
        const char* name;
        bool exact, noCase;
        const char* key;       // the entry found
        const char* unlock;    // its "UnlockKey"; null for none
    };
    const Row rows[] = {
        {"Halden_Junior_Vintage", true, true, "Halden_Junior_Vintage", "u1"},
        {"halden_junior_VINTAGE", false, true, "Halden_Junior_Vintage", "u1"},
        {"Lefty", true, true, "Lefty", nullptr},
        {"Halden", false, false, nullptr, nullptr},
        {"", false, false, nullptr, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TQGuitarEntry entry;
        EXPECT_EQ(TQFindGuitarEntry(world, row.name, entry), row.exact);
        // A second entry object, so the result of the exact search cannot pass for that of the
        // search ignoring case.
        TQGuitarEntry folded;
        ASSERT_EQ(TQFindGuitarEntryNoCase(world, row.name, folded), row.noCase);
        if (!row.noCase) continue;
        ASSERT_NE(folded.Find("Key"), nullptr);
        // The entry keeps its stored spelling, whatever case was asked for.
        EXPECT_EQ(*folded.Find("Key"), row.key);
        // For "Lefty", which has no unlock key, the call must return false and leave this text as
        // it was.
        std::string unlock = "kept";
        EXPECT_EQ(TQGetGuitarEntryUnlockKey(folded, unlock), row.unlock != nullptr);
        EXPECT_EQ(unlock, row.unlock != nullptr ? row.unlock : "kept");
    }
    // Without a "Guitars" record nothing is found.
    world.hasGuitars = false;
    TQGuitarEntry entry;
    EXPECT_FALSE(TQFindGuitarEntry(world, "Lefty", entry));
    EXPECT_FALSE(TQFindGuitarEntryNoCase(world, "Lefty", entry));
}

TEST_F(InstrumentChoiceTest, TheModelListsOfAGuitarAndABassAndThePlayersClassName) {
    const std::vector<const char*>& guitar = TQInstrumentModelNames(1);
    const std::vector<const char*>& bass = TQInstrumentModelNames(2);
    ASSERT_EQ(guitar.size(), 9u);
    ASSERT_EQ(bass.size(), 10u);
    EXPECT_STREQ(guitar[2], "TQGuitarInteractiveLeftHandStandard");
    EXPECT_STREQ(guitar[8], "TQGuitarFrameAssetMPStandard3x3");
    EXPECT_STREQ(bass[5], "TQGuitarStringBass");
    EXPECT_STREQ(bass[9], "TQGuitarFrameAssetMPBassAllignedLH");
    // The pieces both share stand in the same places.
    for (size_t i : {0u, 1u, 4u, 7u}) EXPECT_STREQ(guitar[i], bass[i]) << i;
    // Any class but the bass builds a guitar.
    EXPECT_EQ(&TQInstrumentModelNames(255), &guitar);

    EXPECT_EQ(TQGetPlayerGuitarClassName(world, 0), "Standard");
    world.options["GuitarClass"] = "Bass";
    EXPECT_EQ(TQGetPlayerGuitarClassName(world, 0), "Bass");
    // An option that names no class gives "Unknown"; Standard is used only when the option is
    // absent.
    world.options["GuitarClass"] = "Ukulele";
    EXPECT_EQ(TQGetPlayerGuitarClassName(world, 0), "Unknown");
}

TEST_F(InstrumentChoiceTest, PlayerInstrumentHoldsClassAndSimulation) {
    TQPlayerInstrument instrument;
    // Both fields start with values the call must not return, which shows that it overwrites them
    // even when no option is set.
    instrument.guitarClass = 99;
    instrument.simulated = true;
    ASSERT_TRUE(TQGetPlayerInstrument(world, 0, instrument));
    EXPECT_EQ(instrument.guitarClass, 1u);
    EXPECT_FALSE(instrument.simulated);
    world.options["GuitarClass"] = "Bass";
    world.options["GuitarSimulated"] = "1";
    ASSERT_TRUE(TQGetPlayerInstrument(world, 0, instrument));
    EXPECT_EQ(instrument.guitarClass, 2u);
    EXPECT_TRUE(instrument.simulated);
}

TEST_F(InstrumentChoiceTest, PreloadAsksOnlyForMissingModelsAndHighwayModelGetsTheHandFlags) {
    world.loadedModels = {"TQGuitarInlay", "TQPegDecorative"};
    TQPreloadInstrumentModels(world, 2);
    // The bass list has 10 names and 2 are already loaded, so 8 are requested.
    EXPECT_EQ(world.requested.size(), 8u);
    EXPECT_FALSE(TQAreInstrumentModelsLoaded(world, 2));
    for (const std::string& name : world.requested) world.loadedModels.insert(name);
    EXPECT_TRUE(TQAreInstrumentModelsLoaded(world, 2));
    // The guitar shares only some pieces with the bass, so loading the whole bass list leaves its
    // own pieces missing.
    EXPECT_FALSE(TQAreInstrumentModelsLoaded(world, 1));

    world.options["LeftHandGuitar"] = "1";
    world.options["InvertGuitarStrings"] = "1";
    const tun::EntityID highway = TQSpawnHighwayModel(world, 2, 0);
    EXPECT_EQ(world.At(highway).model, 0x48C490DAu);
    EXPECT_TRUE(world.At(highway).bools[kTQLeftHandProperty]);
    EXPECT_TRUE(world.At(highway).bools[kTQInvertedStringsProperty]);
}

}  // namespace
