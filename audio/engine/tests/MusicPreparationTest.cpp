// Music switches under game-sync preparation: only the children of the
// prepared switch values have their media prepared, and the children follow
// the values prepared and unprepared while the switch is.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BankTestSupport.h"
#include "EngineFixture.h"
#include "audio/engine/bank/BankCalls.h"
#include "audio/engine/bank/BankMgr.h"
#include "audio/engine/core/EngineState.h"
#include "audio/engine/core/StateMgr.h"
#include "audio/engine/music/MusicTransitionNodes.h"
#include "audio/engine/objects/AudioNode.h"
#include "tools/bankgen/BankWriter.h"
#include "tools/bankgen/ItemWriter.h"
#include "tools/bankgen/MusicItems.h"
#include "tools/bankgen/NodeBlocks.h"

namespace {

using bankgen::BankIdFromName;

constexpr const char* kPreparedGroup = "PreparedMood";
// Each value's segment plays media of its own: Calm 1, Wild 2, Dark 3.
const std::vector<std::string> kPreparedValues = {"Calm", "Wild", "Dark"};

// The music switch "Moods" on the switch group "PreparedMood": each value
// has a segment whose one track plays that value's media from memory.
bankgen::BankDescription MakePreparedSwitchBank() {
    bankgen::BankDescription bank;
    bank.bankId = BankIdFromName("PreparedMusic");
    bankgen::MusicSwitchDescription moods;
    moods.node.id = BankIdFromName("Moods");
    moods.node.nodeBlock = bankgen::PlainNodeBlock(0, false);
    moods.groupId = BankIdFromName(kPreparedGroup);
    for (uint32_t i = 0; i < kPreparedValues.size(); ++i) {
        const uint32_t mediaId = i + 1;
        const std::string& value = kPreparedValues[i];
        bank.media.push_back(bankgen::Media{mediaId, bankgen::MakeToneWave(440.0f, 4800)});
        bankgen::TrackDescription track;
        track.id = BankIdFromName(value + "_PreparedTrack");
        bankgen::SourceDescription source;
        (void)bankgen::InMemorySource(bank, mediaId, source);
        track.sources.push_back(source);
        track.clips.push_back(bankgen::ClipDescription{0, mediaId, 0.0, 0.0, 0.0, 100.0});
        track.nodeBlock = bankgen::PlainNodeBlock(0, false);
        bank.items.push_back(bankgen::MusicTrackItem(track));
        bankgen::SegmentDescription segment;
        segment.node.id = BankIdFromName(value + "_PreparedSegment");
        segment.node.nodeBlock = bankgen::PlainNodeBlock(0, false);
        segment.node.children = {track.id};
        segment.durationMs = 100.0;
        segment.markers = {{1, 0.0}, {2, 100.0}};
        bank.items.push_back(bankgen::MusicSegmentItem(segment));
        moods.node.children.push_back(segment.node.id);
        moods.entries.push_back({BankIdFromName(value), segment.node.id});
    }
    moods.defaultSwitch = moods.entries.front().switchValue;
    bank.items.push_back(bankgen::MusicSwitchItem(moods));
    return bank;
}

class MusicSwitchPreparation : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        settings.gameSyncPreparation = true;
        ASSERT_EQ(Start(), AU_Success);
        ASSERT_EQ(m_banks.Load(MakePreparedSwitchBank()), AU_Success);
        for (uint32_t mediaId = 1; mediaId <= kPreparedValues.size(); ++mediaId)
            m_bankReferences.push_back(MediaReferences(mediaId));
    }
    static AURESULT PrepareValue(const std::string& value, bool prepare) {
        return g_pStateMgr->PrepareGameSync(AuGroupType_Switch, BankIdFromName(kPreparedGroup),
                                            BankIdFromName(value), prepare);
    }
    static AURESULT PrepareSwitch() {
        tov::ScopedLock guard(AuGlobalLock());
        return AuPrepareNode(BankIdFromName("Moods"));
    }
    static void UnprepareSwitch() {
        tov::ScopedLock guard(AuGlobalLock());
        EXPECT_EQ(AuUnPrepareNode(BankIdFromName("Moods")), AU_Success);
    }
    // Calm, Wild, Dark: whether each value's media is held by a preparation
    // (the loaded bank's own references do not count).
    std::vector<bool> PreparedMedia() const {
        std::vector<bool> prepared;
        for (uint32_t mediaId = 1; mediaId <= kPreparedValues.size(); ++mediaId)
            prepared.push_back(MediaReferences(mediaId) > m_bankReferences[mediaId - 1]);
        return prepared;
    }
    static uint32_t MediaReferences(uint32_t mediaId) {
        uint32_t references = 0;
        uint32_t sources = 0;
        bool prepared = false;
        return g_pBankMgr->GetMediaInfo(mediaId, references, sources, prepared) ? references : 0;
    }

private:
    fv_bank_test::InPlaceBanks m_banks;
    std::vector<uint32_t> m_bankReferences;
};

TEST_F(MusicSwitchPreparation, OnlyTheChildrenOfPreparedValuesHaveTheirMediaPrepared) {
    ASSERT_EQ(PrepareValue("Wild", true), AU_Success);
    ASSERT_EQ(PrepareSwitch(), AU_Success);
    EXPECT_EQ(PreparedMedia(), (std::vector<bool>{false, true, false}));

    // While the switch is prepared its children follow the values.
    ASSERT_EQ(PrepareValue("Dark", true), AU_Success);
    EXPECT_EQ(PreparedMedia(), (std::vector<bool>{false, true, true}));
    ASSERT_EQ(PrepareValue("Wild", false), AU_Success);
    EXPECT_EQ(PreparedMedia(), (std::vector<bool>{false, false, true}));
    ASSERT_EQ(PrepareValue("Sunny", true), AU_Success) << "a value the table lacks";
    EXPECT_EQ(PreparedMedia(), (std::vector<bool>{false, false, true}));

    // A second preparation only counts: the first unpreparation keeps it.
    ASSERT_EQ(PrepareSwitch(), AU_Success);
    UnprepareSwitch();
    EXPECT_EQ(PreparedMedia(), (std::vector<bool>{false, false, true}));
    UnprepareSwitch();
    EXPECT_EQ(PreparedMedia(), (std::vector<bool>{false, false, false}));

    // Unprepared, the switch no longer follows the values.
    ASSERT_EQ(PrepareValue("Calm", true), AU_Success);
    EXPECT_EQ(PreparedMedia(), (std::vector<bool>{false, false, false}));
}

}  // namespace
