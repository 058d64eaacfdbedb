// Banks that carry motion: every kind of node item read with its feedback
// block when the bank declares motion data, and the master motion bus kept
// across bank loads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BankTestSupport.h"
#include "EngineFixture.h"
#include "audio/engine/bank/BankCalls.h"
#include "audio/engine/core/EngineState.h"
#include "audio/engine/core/ObjectIndex.h"
#include "audio/engine/objects/MotionBus.h"
#include "audio/engine/objects/PropertyNode.h"
#include "audio/engine/objects/Sound.h"
#include "tools/bankgen/BankBytes.h"
#include "tools/bankgen/BankWriter.h"
#include "tools/bankgen/ContainerItems.h"
#include "tools/bankgen/ItemWriter.h"
#include "tools/bankgen/MotionItems.h"
#include "tools/bankgen/MusicItems.h"
#include "tools/bankgen/NodeBlocks.h"

namespace {

using bankgen::BankIdFromName;
using fv_bank_test::FindNode;

// Writes banks in memory with the bankgen helpers, loads them into a started engine and checks the
// nodes that come out. One bank gives every node the same node block, with an audio bus, a motion
// bus and a feedback volume, and the test reads these back from each kind together with data
// stored after the block. The other test loads four small banks in a row and follows which motion
// bus holds the master slot. Both load through the fixture, so each load meets the state the
// earlier ones left.
constexpr float kMotionBankFeedbackDb = -4.0f;

class MotionBank : public EngineTest {
protected:
    // The base fixture comes first because Start needs what it sets up. A failed assertion here
    // makes gtest skip the test body, so no bank is loaded into an engine that did not start.
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(Start(), AU_Success);
    }
    AURESULT Load(const bankgen::BankDescription& description, AuBankID* bankId = nullptr) {
        return m_banks.Load(description, bankId);
    }
    // The getter adds a reference, which is given back at once so that asking leaves the count as
    // it was. The result is good for comparing pointers; it does not keep the bus alive. Null
    // means the slot is empty.
    static CAuAudioNode* MasterMotionBus() {
        tov::ScopedLock guard(AuGlobalLock());
        CAuAudioNode* master = AuGetDefaultMotionBusAndAddRef();
        if (master != nullptr) master->Release();
        return master;
    }

private:
    // One holder serves all the loads of a test. As a fixture member it is destroyed after
    // TearDown, so it outlives the engine's end there.
    fv_bank_test::InPlaceBanks m_banks;
};

// A node block that sends the node's motion to `motionBus` at the test's
// feedback volume; the bank must declare motion data.
std::vector<uint8_t> MotionBankNodeBlock(uint32_t outputBus, uint32_t motionBus) {
    bankgen::ActorNodeBase base;
    base.outputBusId = outputBus;
    base.feedback.busId = motionBus;
    base.feedback.volume.value = kMotionBankFeedbackDb;
    bankgen::BankBytes block;
    // The last argument writes the feedback fields into the block. It has to agree with the bank's
    // motionData, or the reader would take the bytes after the block from the wrong place.
    bankgen::AppendActorNodeBase(block, base, true);
    return block.Take();
}

bankgen::SourceDescription MotionBankSource() {
    bankgen::SourceDescription source;
    source.pluginKey = bankgen::kCodecPcm;
    // The clip made for the music tracks carries the same 9, so the two change together.
    source.mediaId = 9;
    source.inMemorySize = 48000;
    return source;
}

// Every kind of node with a feedback block, each container over a sound of
// its own and each music node over a segment or track of its own.
bankgen::BankDescription MotionBankOfEveryNode() {
    bankgen::BankDescription bank;
    bank.bankId = BankIdFromName("EveryNode");
    // Goes with the feedback block in each node and with the true passed to both bus items; the
    // bus banks further down leave it unset and pass false.
    bank.motionData = 1;
    // Ids are made from names so that the test can look each node up by the same string.
    const uint32_t audioBus = BankIdFromName("Fb_Audio_Bus");
    const uint32_t motionBus = BankIdFromName("Fb_Motion_Bus");
    bankgen::BusDescription audio;
    audio.id = audioBus;
    bank.items.push_back(bankgen::BusItem(audio, true));
    bankgen::BusDescription motion;
    motion.id = motionBus;
    bank.items.push_back(bankgen::MotionBusItem(motion, true));
    auto block = [&] { return MotionBankNodeBlock(audioBus, motionBus); };
    // Adds the finished sound to the bank and returns its id. Called inside a parent's child list,
    // it puts the child in the bank ahead of the parent, whose own item is pushed later.
    auto sound = [&](const std::string& name) {
        bankgen::SoundDescription description;
        description.id = BankIdFromName(name);
        description.source = MotionBankSource();
        description.nodeBlock = block();
        // Stored after the node block, so it reads back as 3 only when the reader took exactly the
        // block's length.
        description.loopCount = 3;
        bank.items.push_back(bankgen::SoundItem(description));
        return description.id;
    };

    bankgen::RanSeqDescription ranSeq;
    ranSeq.id = BankIdFromName("Fb_RanSeq");
    ranSeq.nodeBlock = block();
    ranSeq.children = {sound("Fb_Sound_RanSeq")};
    // Needs the children filled in first, since the playlist entry names the sound by children[0].
    ranSeq.playlist = {{ranSeq.children[0], 50}};
    bank.items.push_back(bankgen::RanSeqContainerItem(ranSeq));
    bankgen::SwitchDescription switchContainer;
    switchContainer.id = BankIdFromName("Fb_Switch");
    switchContainer.nodeBlock = block();
    switchContainer.children = {sound("Fb_Sound_Switch")};
    bank.items.push_back(bankgen::SwitchContainerItem(switchContainer));
    bankgen::ActorMixerDescription mixer;
    mixer.id = BankIdFromName("Fb_Mixer");
    mixer.nodeBlock = block();
    mixer.children = {sound("Fb_Sound_Mixer")};
    bank.items.push_back(bankgen::ActorMixerItem(mixer));
    bankgen::LayerContainerDescription layers;
    layers.id = BankIdFromName("Fb_Layers");
    layers.nodeBlock = block();
    layers.children = {sound("Fb_Sound_Layers")};
    bank.items.push_back(bankgen::LayerContainerItem(layers));

    // Pushes a track and then the segment that holds it, and returns the segment's id. The track
    // is called after the segment, so "Fb_Segment" also yields "Fb_Segment_Track", which the test
    // looks up.
    auto segment = [&](const std::string& name) {
        bankgen::TrackDescription track;
        track.id = BankIdFromName(name + "_Track");
        track.sources.push_back(MotionBankSource());
        track.clips.push_back(bankgen::ClipDescription{0, 9, 0.0, 0.0, 0.0, 1000.0});
        track.nodeBlock = block();
        bank.items.push_back(bankgen::MusicTrackItem(track));
        bankgen::SegmentDescription description;
        description.node.id = BankIdFromName(name);
        description.node.nodeBlock = block();
        description.node.children = {track.id};
        description.durationMs = 1000.0;
        // The last marker, the duration and the clip's last number are all 1000, so the segment's
        // pieces agree on where it ends.
        description.markers = {{1, 0.0}, {2, 1000.0}};
        bank.items.push_back(bankgen::MusicSegmentItem(description));
        return description.node.id;
    };
    // Stands alone without a parent; the id is dropped because the test finds it by name.
    segment("Fb_Segment");
    bankgen::MusicSwitchDescription musicSwitch;
    musicSwitch.node.id = BankIdFromName("Fb_Music_Switch");
    musicSwitch.node.nodeBlock = block();
    musicSwitch.node.children = {segment("Fb_Segment_Switch")};
    musicSwitch.rules.emplace_back();
    bank.items.push_back(bankgen::MusicSwitchItem(musicSwitch));
    bankgen::MusicPlaylistDescription playlist;
    playlist.node.id = BankIdFromName("Fb_Playlist");
    playlist.node.nodeBlock = block();
    playlist.node.children = {segment("Fb_Segment_Playlist")};
    playlist.rules.emplace_back();
    bankgen::PlaylistItemDescription group;
    group.playlistItemId = 1;
    group.childCount = 1;
    bankgen::PlaylistItemDescription leaf;
    leaf.segmentId = playlist.node.children[0];
    leaf.playlistItemId = 2;
    // The tree is written flat: the group announces one child, and the leaf right behind it is
    // that child, so the order counts.
    playlist.items = {group, leaf};
    bank.items.push_back(bankgen::MusicPlaylistItem(playlist));
    return bank;
}

// If the feedback block of some kind were read at the wrong length, the fields after it would come
// out wrong. That is why each row also checks a child count, and the sound at the end its loop
// count.
TEST_F(MotionBank, EveryNodeKindReadsItsFeedbackBlockAndWhatFollowsIt) {
    ASSERT_EQ(Load(MotionBankOfEveryNode()), AU_Success);
    CAuAudioNode* motionBus = FindNode("Fb_Motion_Bus");
    ASSERT_NE(motionBus, nullptr);
    const struct {
        const char* name;
        uint32_t children;  // read after the node block
    } rows[] = {{"Fb_Sound_RanSeq", 0}, {"Fb_RanSeq", 1},       {"Fb_Switch", 1},
                {"Fb_Mixer", 1},        {"Fb_Layers", 1},       {"Fb_Segment_Track", 0},
                {"Fb_Segment", 1},      {"Fb_Music_Switch", 1}, {"Fb_Playlist", 1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CAuAudioNode* node = FindNode(row.name);
        ASSERT_NE(node, nullptr);
        // Taken anew for each row and let go at the end of the turn, so FindNode always runs
        // before the test itself holds the lock.
        tov::ScopedLock guard(AuGlobalLock());
        EXPECT_EQ(node->FeedbackBus(), motionBus);
        ASSERT_NE(node->AsPropertyNode(), nullptr);
        EXPECT_FLOAT_EQ(node->AsPropertyNode()->GetFeedbackVolume(AU_INVALID_GAME_OBJECT),
                        kMotionBankFeedbackDb);
        EXPECT_EQ(node->ChildCount(), row.children);
    }
    // The cast holds because this id was written as a sound item.
    auto* sound = static_cast<CAuLeafNode*>(FindNode("Fb_Sound_Mixer"));
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->LoopCount(), 3) << "the loop count follows the node block";
}

// A bank of one motion bus, with an audio bus before it when asked, or of a
// lone sound.
bankgen::BankDescription MotionBankOfBuses(const std::string& name, bool audioBus, bool motionBus) {
    bankgen::BankDescription bank;
    bank.bankId = BankIdFromName(name);
    if (audioBus) {
        bankgen::BusDescription audio;
        audio.id = BankIdFromName(name + "_Audio");
        bank.items.push_back(bankgen::BusItem(audio, false));
    }
    if (motionBus) {
        bankgen::BusDescription motion;
        motion.id = BankIdFromName(name + "_Motion");
        bank.items.push_back(bankgen::MotionBusItem(motion, false));
    }
    // Gives the bank one item when neither bus is asked for. Its node block is a plain one without
    // feedback, since motionData stays unset here.
    if (!audioBus && !motionBus) {
        bankgen::SoundDescription sound;
        sound.id = BankIdFromName(name + "_Sound");
        sound.source = MotionBankSource();
        sound.nodeBlock = bankgen::PlainNodeBlock(0);
        bank.items.push_back(bankgen::SoundItem(sound));
    }
    return bank;
}

// The rows are one story on one engine, so their order is part of the test. "Early" has a motion
// bus but no audio bus and does not count as a bus bank; that is why "Init", which has both, may
// still replace its master, while "Later" may not.
TEST_F(MotionBank, TheFirstBusBankMakesItsMotionBusMasterAndLaterBanksDoNot) {
    const struct {
        const char* bank;
        bool audioBus;
        bool motionBus;
        const char* master;  // after the load
    } rows[] = {
        {"Early", false, true, "Early_Motion"},
        {"Sounds", false, false, "Early_Motion"},  // put back: the bank brought none
        {"Init", true, true, "Init_Motion"},       // the first bus bank's takes over
        {"Later", false, true, "Init_Motion"},     // once a bus bank is in, the master stays
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.bank);
        ASSERT_EQ(Load(MotionBankOfBuses(row.bank, row.audioBus, row.motionBus)), AU_Success);
        // Looked up after the load. In the "Sounds" and "Later" rows the name belongs to an
        // earlier bank, which therefore has to stay loaded.
        CAuAudioNode* expected = FindNode(std::string(row.master));
        ASSERT_NE(expected, nullptr);
        EXPECT_EQ(MasterMotionBus(), expected);
    }
}

}  // namespace
