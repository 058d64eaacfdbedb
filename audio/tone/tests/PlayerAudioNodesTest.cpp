// The player audio nodes file: configurations, slots and default events.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "audio/tone/PlayerAudioNodes.h"

namespace {

// Turns the slots into plain pairs in their stored order, because the tests compare whole lists
// and the order decides which slot a tone takes first.
std::vector<std::pair<uint32_t, uint32_t>> Slots(const TQPlayerAudioConfig& config) {
    std::vector<std::pair<uint32_t, uint32_t>> slots;
    for (const TQPedalSlot& slot : config.effectSlots) slots.emplace_back(slot.nodeId, slot.effectIndex);
    return slots;
}

}  // namespace

TEST(PlayerAudioNodes, CountedNodesGiveFourSlotsEachInFileOrder) {
    // The first player mixes in an unknown attribute, a child element and the largest 32-bit id,
    // none of which may disturb the slots. The other two have exactly three nodes and fewer than
    // three.
    const char* text =
        "<nodes>"
        " <player>"
        "  <audio_node id=\"1\"/><audio_node id=\"2\"/>"
        "  <audio_node id=\"100\"/><audio_node id=\"200\" other=\"x\"><child/></audio_node>"
        "  <audio_node id=\"4294967295\"/>"
        " </player>"
        " <player><audio_node id=\"7\"/><audio_node id=\"8\"/><audio_node/></player>"
        " <player><audio_node id=\"9\"/></player>"
        "</nodes>";
    TQPlayerAudioConfigList configs;
    ASSERT_TRUE(TQReadPlayerAudioNodes(text, "test", configs));
    ASSERT_EQ(configs.size(), 3u);

    // Nodes stay in file order while the index counts down from 3 to 0 within each node; the first
    // two nodes do not appear.
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {
        {100, 3}, {100, 2}, {100, 1}, {100, 0}, {200, 3}, {200, 2},
        {200, 1}, {200, 0}, {0xFFFFFFFFu, 3}, {0xFFFFFFFFu, 2}, {0xFFFFFFFFu, 1}, {0xFFFFFFFFu, 0}};
    EXPECT_EQ(Slots(configs[0]), expected);
    // Tones take slots from the end: the first effect lands on the last node's
    // index 0, the fifth on the node before it, index 0.
    EXPECT_EQ(Slots(configs[0])[11], std::make_pair(0xFFFFFFFFu, 0u));
    EXPECT_EQ(Slots(configs[0])[7], std::make_pair(200u, 0u));

    // A node without id is node 0; two nodes or fewer give no slots.
    const std::vector<std::pair<uint32_t, uint32_t>> nodeZero = {{0, 3}, {0, 2}, {0, 1}, {0, 0}};
    EXPECT_EQ(Slots(configs[1]), nodeZero);
    EXPECT_TRUE(configs[2].effectSlots.empty());
    for (const TQPlayerAudioConfig& config : configs) EXPECT_EQ(config.reserved, 0);
}

TEST(PlayerAudioNodes, SinglePlayerHasOneEventPairMultiplayerTwo) {
    TQPlayerAudioConfigList configs;
    // Players without any audio nodes still count as configurations and get their events.
    ASSERT_TRUE(TQReadPlayerAudioNodes("<r><player/><player/><player/></r>", "test", configs));
    ASSERT_EQ(configs.size(), 3u);
    ASSERT_EQ(configs[0].inputEvents.size(), 1u);
    EXPECT_EQ(configs[0].inputEvents[0].playEvent, "Play_Player1_Input");
    EXPECT_EQ(configs[0].inputEvents[0].stopEvent, "Stop_Player1_Input");
    // The position decides: configuration 0 is the single player, and the ones after it are
    // multiplayer.
    for (size_t i = 1; i < configs.size(); ++i) {
        ASSERT_EQ(configs[i].inputEvents.size(), 2u);
        EXPECT_EQ(configs[i].inputEvents[0].playEvent, "Play_Multi_P1");
        EXPECT_EQ(configs[i].inputEvents[0].stopEvent, "Stop_Multi_P1");
        EXPECT_EQ(configs[i].inputEvents[1].playEvent, "Play_Multi_P2");
        EXPECT_EQ(configs[i].inputEvents[1].stopEvent, "Stop_Multi_P2");
    }
    // One player element: no multiplayer configuration at all.
    ASSERT_TRUE(TQReadPlayerAudioNodes("<r><player/></r>", "test", configs));
    // The list held three entries from the read before, so a size of 1 also shows that a read
    // replaces the list and does not append to it.
    EXPECT_EQ(configs.size(), 1u);
}

TEST(PlayerAudioNodes, BadInputIsRefusedWholeAndLeavesNothing) {
    struct Case {
        const char* name;
        const char* text;
    };
    // 40000 open elements: a parser that recursed without a bound could run out of stack here
    // instead of returning false.
    std::string deep;
    for (int i = 0; i < 40000; ++i) deep += "<r>";
    // Past its end, bytes that would finish the file with one player.
    const std::string cut = "<?xml version='1.0' encoding='UTF-8'?><r a='\xE2" +
                            std::string("\0x'><player/></r>", 17);
    // c_str() ends at the embedded null, right after E2, which opens a three-byte UTF-8 sequence.
    // A decoder that took two more bytes unchecked would step over the terminator into text that
    // completes the file. cut and deep must outlive this array, which keeps only their pointers.
    const Case cases[] = {
        {"ends inside a UTF-8 sequence", cut.c_str()},
        {"nested past the bound", deep.c_str()},
        {"empty text", ""},
        {"no element", "<!-- nothing -->"},
        {"unclosed element", "<r><player><audio_node id=\"1\"/>"},
        {"id not a number", "<r><player><a/><audio_node/><audio_node/><audio_node id=\"x1\"/></player></r>"},
        {"negative id", "<r><player><audio_node/><audio_node/><audio_node id=\"-5\"/></player></r>"},
        {"id past 32 bits", "<r><player><audio_node/><audio_node/><audio_node id=\"4294967296\"/></player></r>"},
        {"empty id", "<r><player><audio_node/><audio_node/><audio_node id=\"\"/></player></r>"},
        {"bad id in a later player",
         "<r><player><audio_node/><audio_node/><audio_node id=\"3\"/></player>"
         "<player><audio_node/><audio_node/><audio_node id=\"3z\"/></player></r>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts with two entries so that the empty list afterwards proves the refusal cleared it.
        // In the last case this also means a good first player is dropped with the bad second one.
        TQPlayerAudioConfigList configs(2);
        EXPECT_FALSE(TQReadPlayerAudioNodes(c.text, "test", configs));
        EXPECT_TRUE(configs.empty());
    }
}

TEST(PlayerAudioNodes, FileIsReadFromItsPathAndAMissingOneGivesNothing) {
    // Only the path text is compared; this file is not opened, and the reading below uses a
    // temporary one.
    EXPECT_EQ(TQMakeDataFilePath(kPlayerAudioNodesFile),
              "Data\\TQ\\Media\\Effects\\PlayerAudioNodes.xml");

    // The process id keeps test runs going on at the same time from sharing the file.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("fv_nodes_" + std::to_string(::getpid()) + ".xml");
    {
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fputs("<r><player><audio_node/><audio_node/><audio_node id=\"42\"/></player></r>", file);
        // Closed before loading, since the text may still sit in the stream's buffer until then.
        std::fclose(file);
    }
    TQPlayerAudioConfigList configs;
    EXPECT_TRUE(TQLoadPlayerAudioNodesFile(path.c_str(), configs));
    ASSERT_EQ(configs.size(), 1u);
    EXPECT_EQ(configs[0].effectSlots.size(), 4u);
    std::filesystem::remove(path);

    // configs still holds the entry from the successful load, so finding it empty shows that a
    // missing file clears it too.
    EXPECT_FALSE(TQLoadPlayerAudioNodesFile(path.c_str(), configs));
    EXPECT_TRUE(configs.empty());
}
