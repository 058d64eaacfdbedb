// The local profile list: reading a list with damaged elements, its order on
// the disk, names and the save files' names.
#include <gtest/gtest.h>

#include <string>

#include "data/json/JSONWriter.h"
#include "data/saves/LocalProfileList.h"
#include "data/tests/Support/JsonEnvironment.h"

namespace {

// Tests the local profile list from both sides: parsing hand-written JSON, and serializing entries
// built in memory. Entry makes an entry told apart by the first byte of its id, and Element writes
// the text of one stored element. The later tests check name rules, file names and the link
// between a profile and the user playing it. Lists are local to their test, so no state carries
// over.
TQLocalProfile Entry(const char* name, double modified, uint8_t idByte) {
    TQLocalProfile entry;
    entry.uniqueId.bytes[0] = idByte;
    entry.playerName = name;
    entry.lastModified = modified;
    return entry;
}

// A null time leaves the member out altogether. Values go in unescaped, and the time without
// quotes, so "-1" becomes a JSON number.
std::string Element(const char* id, const char* name, const char* modified) {
    std::string element = "{\"UniqueID\" : \"" + std::string(id) + "\", \"PlayerName\" : \"" + name + "\"";
    if (modified != nullptr) element += ", \"LastModified\" : " + std::string(modified);
    return element + "}";
}

// The fourth pair of digits is byte 0 of the id, as the file name test below shows, so these three
// differ in the same byte that Entry sets.
const char* const kIdA = "000000AA000000000000000000000000";
const char* const kIdB = "000000BB000000000000000000000000";
const char* const kIdC = "000000CC000000000000000000000000";

TEST(LocalProfileList, SkipsBadElementsAndKeepsTheGoodOnes) {
    struct Case {
        const char* name;
        std::string text;
        size_t entries;
        uint32_t skipped;
    };
    // Parse succeeds in all four rows, even where it drops everything it reads. A repeated id does
    // not count as skipped: two elements with kIdA leave one entry and a count of 0.
    const Case cases[] = {
        {"a third entry without its time",
         "{\"Profiles\" : [" + Element(kIdA, "Ann", "5") + ", " + Element(kIdB, "Bob", "6") +
             ", " + Element(kIdC, "Cy", nullptr) + "]}",
         2, 1},
        {"a number between two entries",
         "{\"Profiles\" : [" + Element(kIdA, "Ann", "5") + ", 7, " + Element(kIdB, "Bob", "6") +
             "]}",
         2, 1},
        {"an empty name, a zero id, a bad id, a negative time",
         "{\"Profiles\" : [" + Element(kIdA, "", "5") + ", " +
             Element("00000000000000000000000000000000", "Zed", "5") + ", " +
             Element("xyz", "Bad", "5") + ", " + Element(kIdB, "Bob", "-1") + "]}",
         0, 4},
        {"the same id twice", "{\"Profiles\" : [" + Element(kIdA, "Ann", "5") + ", " +
                                  Element(kIdA, "Anna", "6") + "]}",
         1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TQLocalProfileList list;
        // Starts at a number no row expects, so the check also proves that Parse writes a count of
        // 0.
        uint32_t skipped = 99;
        EXPECT_TRUE(list.Parse(c.text.c_str(), &skipped));
        EXPECT_EQ(list.GetEntries().size(), c.entries);
        EXPECT_EQ(skipped, c.skipped);
    }
    TQLocalProfileList list;
    // Gives the failing parse something to clear: the old entry must be gone afterwards.
    list.Add(Entry("Kept", 1, 1));
    EXPECT_FALSE(list.Parse("not json"));
    EXPECT_TRUE(list.GetEntries().empty());
    EXPECT_FALSE(list.Parse("{\"Profiles\" : 3}"));
}

TEST(LocalProfileList, StoresTheNewestFirstAndReadsItBack) {
    TQLocalProfileList list;
    list.Add(Entry("Five", 5, 1));
    list.Add(Entry("Nine", 9, 2));
    list.Add(Entry("Seven", 7, 3));
    list.Add(Entry("AlsoSeven", 7, 4));
    // Puts Five in use. The index must not reach the stored text, and it is what keeps Five out of
    // the document of unused profiles at the end.
    list.GetEntries()[0].userIndex = 2;
    TQSaveBytes bytes;
    list.Serialize(bytes);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.back(), 0);
    // Relies on the final zero byte just checked to end the string.
    const std::string text(reinterpret_cast<const char*>(bytes.data()));
    const size_t nine = text.find("Nine");
    // The leading quote keeps the search from stopping at the Seven inside AlsoSeven.
    const size_t seven = text.find("\"Seven");
    const size_t alsoSeven = text.find("AlsoSeven");
    const size_t five = text.find("Five");
    EXPECT_LT(nine, seven);
    // Both have the time 7, so the one added first must stay in front.
    EXPECT_LT(seven, alsoSeven);
    EXPECT_LT(alsoSeven, five);
    EXPECT_EQ(text.find("userIndex"), std::string::npos);

    TQLocalProfileList read;
    ASSERT_TRUE(read.Parse(text.c_str()));
    ASSERT_EQ(read.GetEntries().size(), 4u);
    EXPECT_EQ(read.GetEntries()[0].playerName, "Nine");
    EXPECT_EQ(read.GetEntries()[0].lastModified, 9.0);
    // Five is the oldest and comes back last; its index 2 was not stored, so it reads as the
    // unused value -1.
    EXPECT_EQ(read.GetEntries()[3].userIndex, -1);

    // Only the profiles nobody uses, when asked.
    JSONObjectPtr unused = list.BuildDocument(true);
    tov::utf8string unusedText;
    JSONWriteToString(unused, unusedText);
    EXPECT_EQ(unusedText.find("Five"), tov::utf8string::npos);
}

TEST(LocalProfileList, ChecksAndSuggestsNames) {
    TQLocalProfileList list;
    list.Add(Entry("player0", 1, 1));
    list.Add(Entry("Player1", 1, 2));
    list.Add(Entry("BOB", 1, 3));
    // Both player0 and Player1 count as taken whatever their case, which makes 2 the first free
    // number.
    EXPECT_EQ(list.GenerateNewName(), "Player2");
    struct Case {
        const char* name;
        TQProfileNameCheck check;
    };
    // Case is ignored when looking for a taken name, so bob collides with BOB. The blanks and line
    // ends around Alice do not count against it.
    const Case cases[] = {
        {"   ", TQProfileNameCheck::kInvalid},     {"My Name_2", TQProfileNameCheck::kValid},
        {"Bob!", TQProfileNameCheck::kInvalid},    {"bob", TQProfileNameCheck::kTaken},
        {" \tAlice\r\n", TQProfileNameCheck::kValid}, {"", TQProfileNameCheck::kInvalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(list.CheckNewName(c.name), c.check);
    }
    EXPECT_EQ(TQLocalProfileList::TrimName(" \tAlice\r\n"), "Alice");

    TQLocalProfileList full;
    // Uses up the numbered names, in capitals, so the generator has to fall back to the bare name.
    for (int i = 0; i < TQLocalProfileList::kGeneratedNames; ++i) {
        TQLocalProfile entry = Entry(
            tov::utf8string(tov::utf8string::kFormatted, "PLAYER%d", i).c_str(), 1, uint8_t(i));
        // Byte 0 holds the low eight bits of i; without the high bits here, entry 256 would repeat
        // the id of entry 0.
        entry.uniqueId.bytes[1] = static_cast<uint8_t>(i >> 8);
        full.Add(entry);
    }
    EXPECT_EQ(full.GenerateNewName(), "Player");
}

TEST(LocalProfileList, NamesTheFilesOfAProfileByItsId) {
    tov::ID128 id;
    for (uint8_t i = 0; i < 16; ++i) id.bytes[i] = i;
    // The first three groups print their bytes in reverse: 00 01 02 03 becomes 03020100, 04 05
    // becomes 0504 and 06 07 becomes 0706. The last eight bytes keep their order.
    EXPECT_EQ(TQMakeSaveFileName(&id, "PROFILE"), "030201000504070608090A0B0C0D0E0F_PROFILE");
    EXPECT_EQ(TQMakeSaveFileName(nullptr, TQLocalProfileList::kFileName), "LocalProfiles.json");

    TQLocalProfileList list;
    list.Add(Entry("Ann", 1, 1));
    list.Add(Entry("Bob", 1, 2));
    list.GetEntries()[0].userIndex = 0;
    list.GetEntries()[1].userIndex = 0;
    // Two entries hold index 0, and the first in the list wins.
    EXPECT_EQ(list.FindByUserIndex(0)->playerName, "Ann");
    EXPECT_EQ(list.FindByUserIndex(-1), nullptr);
    list.ReleaseUserIndex(0);
    // Releasing must clear both entries; with Ann alone released, Bob would be found here.
    EXPECT_EQ(list.FindByUserIndex(0), nullptr);
    EXPECT_TRUE(list.Remove(list.GetEntries()[0].uniqueId));
    EXPECT_FALSE(list.Remove(tov::ID128()));
}

}  // namespace
