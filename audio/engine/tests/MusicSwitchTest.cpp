// Music switches: which transition rule moves the music from one child to
// another.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "audio/engine/bank/BankCalls.h"
#include "audio/engine/core/EngineState.h"
#include "audio/engine/music/MusicNode.h"
#include "audio/engine/music/MusicTransition.h"
#include "audio/engine/music/MusicTransitionNodes.h"
#include "tools/bankgen/BankWriter.h"
#include "tools/bankgen/ItemWriter.h"
#include "tools/bankgen/MusicItems.h"
#include "tools/bankgen/NodeBlocks.h"

namespace {

using bankgen::BankIdFromName;

// Banks of music switches over segments that each loop one tone. The meter
// is 480 beats per minute in 4/4 at 48 kHz: beats of 6000 samples, bars of
// 24000; a segment lasts four bars unless told otherwise. Items are added
// children first, as the engine reads them.
class SwitchBankBuilder {
public:
    static constexpr double kBarMs = 500.0;
    static constexpr double kBeatMs = 125.0;

    SwitchBankBuilder() {
        m_bank.bankId = BankIdFromName("SwitchTest");
        bankgen::BusDescription master;
        master.id = BankIdFromName("Master");
        m_masterId = master.id;
        m_bank.items.push_back(bankgen::BusItem(master, false));
    }

    // A segment whose one track loops a tone of `hertz` (a whole number of
    // periods per beat, so the loop is seamless) from its start to its end.
    void Segment(const std::string& name, float hertz, double durationMs = 4 * kBarMs,
                 std::vector<bankgen::MarkerDescription> markers = {}) {
        const uint32_t mediaId = static_cast<uint32_t>(m_bank.media.size()) + 1;
        constexpr uint32_t kBeatFrames = 6000;
        m_bank.media.push_back(
            bankgen::Media{mediaId, bankgen::MakeToneWave(hertz, kBeatFrames, 48000, 0.25f)});
        bankgen::TrackDescription track;
        track.id = BankIdFromName(name + "_Track");
        bankgen::SourceDescription source;
        (void)bankgen::InMemorySource(m_bank, mediaId, source);
        track.sources.push_back(source);
        track.clips.push_back(
            bankgen::ClipDescription{0, mediaId, 0.0, 0.0, durationMs - kBeatMs, kBeatMs});
        track.nodeBlock = bankgen::PlainNodeBlock(0, false);
        m_bank.items.push_back(bankgen::MusicTrackItem(track));

        bankgen::SegmentDescription segment;
        segment.node.id = BankIdFromName(name);
        segment.node.nodeBlock = bankgen::PlainNodeBlock(0, false);
        segment.node.children = {track.id};
        segment.durationMs = durationMs;
        segment.markers = markers.empty()
                              ? std::vector<bankgen::MarkerDescription>{{1, 0.0}, {2, durationMs}}
                              : std::move(markers);
        m_bank.items.push_back(bankgen::MusicSegmentItem(segment));
    }

    // A playlist container over segments, played in sequence.
    void Playlist(const std::string& name, const std::vector<std::string>& segments) {
        bankgen::MusicPlaylistDescription playlist;
        playlist.node.id = BankIdFromName(name);
        playlist.node.nodeBlock = bankgen::PlainNodeBlock(0, false);
        playlist.items.push_back(
            {0, 1, static_cast<uint32_t>(segments.size()), 0, 1, 50, 0, false});
        uint32_t itemId = 2;
        for (const std::string& segment : segments) {
            playlist.node.children.push_back(BankIdFromName(segment));
            playlist.items.push_back({BankIdFromName(segment), itemId++, 0, 0, 1, 50, 0, false});
        }
        playlist.rules.push_back(bankgen::TransitionRuleDescription{});
        m_bank.items.push_back(bankgen::MusicPlaylistItem(playlist));
    }

    // A music switch on the switch group "SwitchTestGroup" (the state group
    // of that name with `stateGroup`); `entries` pairs value names with child
    // names. A top-level switch gets the event "Play_<name>" and its own
    // meter; `children` lists every child once.
    bankgen::MusicSwitchDescription& Switch(
        const std::string& name, const std::vector<std::string>& children,
        const std::vector<std::pair<std::string, std::string>>& entries,
        const std::vector<bankgen::TransitionRuleDescription>& rules, bool topLevel = true) {
        m_switches.emplace_back();
        bankgen::MusicSwitchDescription& node = m_switches.back();
        node.node.id = BankIdFromName(name);
        node.node.nodeBlock = bankgen::PlainNodeBlock(topLevel ? m_masterId : 0, topLevel);
        for (const std::string& child : children)
            node.node.children.push_back(BankIdFromName(child));
        if (topLevel) {
            node.node.overrideMeter = true;
            node.node.tempo = 480.0f;
            node.node.gridPeriodMs = kBarMs;
        }
        node.rules = rules;
        node.groupId = BankIdFromName("SwitchTestGroup");
        for (const auto& [value, child] : entries) {
            node.entries.push_back({BankIdFromName(value), BankIdFromName(child)});
        }
        m_switchTopLevel.push_back(topLevel);
        return node;
    }

    bankgen::BankDescription Build() const {
        bankgen::BankDescription bank = m_bank;
        for (size_t i = 0; i < m_switches.size(); ++i) {
            bank.items.push_back(bankgen::MusicSwitchItem(m_switches[i]));
            if (!m_switchTopLevel[i]) continue;
            const uint32_t id = m_switches[i].node.id;
            bankgen::ActionDescription play;
            play.id = id + 1;
            play.target = id;
            bank.items.push_back(bankgen::ActionItem(play));
            bank.items.push_back(bankgen::EventItem(id + 2, {play.id}));
        }
        return bank;
    }

private:
    bankgen::BankDescription m_bank;
    uint32_t m_masterId = 0;
    std::vector<bankgen::MusicSwitchDescription> m_switches;
    std::vector<bool> m_switchTopLevel;
};

bankgen::TransitionRuleDescription SwitchRule(uint32_t source, uint32_t destination) {
    bankgen::TransitionRuleDescription rule;
    rule.sourceId = source;
    rule.destinationId = destination;
    return rule;
}

class MusicSwitchBank : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(Start(), AU_Success);
    }
    void TearDown() override {
        AU::SoundEngine::Term();
        std::free(m_image);
        EngineTest::TearDown();
    }
    void Load(const bankgen::BankDescription& description) {
        const std::vector<uint8_t> bytes = bankgen::WriteBank(description);
        m_image = static_cast<uint8_t*>(std::aligned_alloc(16, (bytes.size() + 15) / 16 * 16));
        ASSERT_NE(m_image, nullptr);
        std::memcpy(m_image, bytes.data(), bytes.size());
        AuBankID id = 0;
        ASSERT_EQ(AU::SoundEngine::LoadBank(m_image, static_cast<uint32_t>(bytes.size()), id),
                  AU_Success);
    }
    // The node table keeps the node.
    template <class Node>
    static Node* Find(const std::string& name) {
        tov::ScopedLock guard(AuGlobalLock());
        CAuIndexedObject* object = g_pIndex->GetPtrAndAddRef(AuIdxAudioNode, BankIdFromName(name));
        if (object == nullptr) return nullptr;
        object->Release();
        return static_cast<Node*>(object);
    }

private:
    uint8_t* m_image = nullptr;
};

TEST_F(MusicSwitchBank, RulesNameSegmentsOrTheirAncestorsBelowTheSwitch) {
    SwitchBankBuilder builder;
    for (const char* name : {"A", "B", "C", "D"}) builder.Segment(name, 480.0f);
    builder.Playlist("P", {"B", "C"});
    builder.Switch("N", {"D"}, {{"Deep", "D"}},
                   {SwitchRule(AuTransitionRule::kAny, AuTransitionRule::kAny)}, false);
    const uint32_t a = BankIdFromName("A");
    const uint32_t c = BankIdFromName("C");
    const uint32_t p = BankIdFromName("P");
    const uint32_t n = BankIdFromName("N");
    const uint32_t top = BankIdFromName("Top");
    builder.Switch(
        "Top", {"A", "P", "N"}, {{"One", "A"}, {"Two", "P"}, {"Three", "N"}},
        {
            SwitchRule(12345, 12345),                 // 0: names nothing played
            SwitchRule(a, p),                         // 1: into the playlist
            SwitchRule(AuTransitionRule::kAny, c),    // 2
            SwitchRule(0, AuTransitionRule::kAny),    // 3: from silence
            SwitchRule(n, a),                         // 4: out of the nested switch
            SwitchRule(top, AuTransitionRule::kAny),  // 5: the switch is no ancestor here
        });
    Load(builder.Build());

    auto* owner = Find<CAuMusicSwitch>("Top");
    ASSERT_NE(owner, nullptr);
    struct Case {
        const char* source;  // null: an empty item
        const char* destination;
        uint32_t rule;
        const char* through;  // the ancestor the destination matched by
    };
    const Case cases[] = {
        {"A", "B", 1, "P"},     {"A", "C", 2, nullptr}, {nullptr, "B", 3, nullptr},
        {"D", "A", 4, nullptr}, {"B", "A", 0, nullptr}, {"C", nullptr, 0, nullptr},
    };
    tov::ScopedLock guard(AuGlobalLock());
    for (const Case& row : cases) {
        SCOPED_TRACE(std::string(row.source ? row.source : "empty") + " to " +
                     (row.destination ? row.destination : "empty"));
        const CAuMusicNode* source = row.source ? Find<CAuMusicNode>(row.source) : nullptr;
        const CAuMusicNode* destination =
            row.destination ? Find<CAuMusicNode>(row.destination) : nullptr;
        const AuTransitionRuleMatch match = AuFindTransitionRule(*owner, source, destination);
        EXPECT_EQ(match.rule, &owner->Rule(row.rule));
        EXPECT_EQ(match.destinationAncestor,
                  row.through ? Find<CAuMusicNode>(row.through) : nullptr);
    }
    // Past the lookup limit: leave at the exit cue after the post-exit and
    // enter at the entry cue, with no fades.
    const AuTransitionRule& fallback = AuDefaultTransitionRule();
    EXPECT_EQ(fallback.syncType, uint32_t{AuMusicSync_ExitCue});
    EXPECT_TRUE(fallback.playPostExit);
    EXPECT_EQ(fallback.entryType, uint32_t{AuMusicEntry_EntryCue});
    EXPECT_EQ(fallback.sourceFade.time, 0u);
    EXPECT_FALSE(fallback.hasTransitionSegment);
}

}  // namespace
