// Music switches: which transition rule moves the music from one child to
// another, and what is heard when the switch changes: the move on the rule's
// sync point with its fades, a second change that replaces the first, the
// same child going on, silence for a value without a child, and a long
// fade-out that leaves no earlier point.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "BankTestSupport.h"
#include "CapturedTone.h"
#include "EngineFixture.h"
#include "audio/engine/bank/BankCalls.h"
#include "audio/engine/core/AudioMgr.h"
#include "audio/engine/core/EngineState.h"
#include "audio/engine/core/GameCommands.h"
#include "audio/engine/music/MusicEngine.h"
#include "audio/engine/music/MusicNode.h"
#include "audio/engine/music/MusicRenderer.h"
#include "audio/engine/music/MusicTransition.h"
#include "audio/engine/music/MusicTransitionNodes.h"
#include "audio/engine/music/SwitchContext.h"
#include "tools/bankgen/BankWriter.h"
#include "tools/bankgen/ItemWriter.h"
#include "tools/bankgen/MusicItems.h"
#include "tools/bankgen/NodeBlocks.h"

namespace {

using bankgen::BankIdFromName;
using fv_bank_test::FindNode;

// Banks of music switches over segments that each loop one tone. The meter
// is 480 beats per minute in 4/4 at 48 kHz: beats of 6000 samples, bars of
// 24000; a segment lasts four bars unless told otherwise. Items are added
// children first, as the engine reads them.
class SwitchBankBuilder {
public:
    static constexpr double kBarMs = 500.0;

    SwitchBankBuilder() {
        m_bank.bankId = BankIdFromName("SwitchTest");
        bankgen::BusDescription master;
        master.id = BankIdFromName("Master");
        m_masterId = master.id;
        m_bank.items.push_back(bankgen::BusItem(master, false));
    }

    // A segment whose one track plays a tone of `hertz` from its start to
    // its end.
    void Segment(const std::string& name, float hertz, double durationMs = 4 * kBarMs,
                 std::vector<bankgen::MarkerDescription> markers = {}) {
        const uint32_t mediaId = static_cast<uint32_t>(m_bank.media.size()) + 1;
        const auto frames = static_cast<uint32_t>(durationMs * 48.0);
        m_bank.media.push_back(
            bankgen::Media{mediaId, bankgen::MakeToneWave(hertz, frames, 48000, 0.25f)});
        bankgen::TrackDescription track;
        track.id = BankIdFromName(name + "_Track");
        bankgen::SourceDescription source;
        (void)bankgen::InMemorySource(m_bank, mediaId, source);
        track.sources.push_back(source);
        track.clips.push_back(bankgen::ClipDescription{0, mediaId, 0.0, 0.0, 0.0, durationMs});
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

    // A playlist container over segments, played in sequence, each
    // `segmentLoops` times (0: forever), one entered on the other's sync
    // point of type `leaveOn` (grid lines `gridOffsetMs` after the bar
    // lines when given).
    void Playlist(const std::string& name, const std::vector<std::string>& segments,
                  uint16_t segmentLoops = 1, uint32_t leaveOn = AuMusicSync_ExitCue,
                  double gridOffsetMs = 0.0) {
        bankgen::MusicPlaylistDescription playlist;
        playlist.node.id = BankIdFromName(name);
        playlist.node.nodeBlock = bankgen::PlainNodeBlock(0, false);
        if (gridOffsetMs > 0.0) {
            // The switch's meter with its grid lines moved.
            playlist.node.overrideMeter = true;
            playlist.node.tempo = 480.0f;
            playlist.node.gridPeriodMs = kBarMs;
            playlist.node.gridOffsetMs = gridOffsetMs;
        }
        playlist.items.push_back(
            {0, 1, static_cast<uint32_t>(segments.size()), 0, 1, 50, 0, false});
        uint32_t itemId = 2;
        for (const std::string& segment : segments) {
            playlist.node.children.push_back(BankIdFromName(segment));
            playlist.items.push_back(
                {BankIdFromName(segment), itemId++, 0, 0, segmentLoops, 50, 0, false});
        }
        bankgen::TransitionRuleDescription leaving;
        leaving.syncType = leaveOn;
        playlist.rules.push_back(leaving);
        m_bank.items.push_back(bankgen::MusicPlaylistItem(playlist));
    }

    // A music switch on the switch group "SwitchTestGroup"; `entries` pairs
    // value names with child names, and the first value is the default one.
    // A top-level switch gets the event "Play_<name>" and its own meter;
    // `children` lists every child once.
    bankgen::MusicSwitchDescription& Switch(
        const std::string& name, const std::vector<std::string>& children,
        const std::vector<std::pair<std::string, std::string>>& entries,
        const std::vector<bankgen::TransitionRuleDescription>& rules, bool topLevel = true) {
        m_switches.emplace_back();  // a deque keeps earlier references valid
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
        if (!entries.empty()) node.defaultSwitch = BankIdFromName(entries.front().first);
        m_switchTopLevel.push_back(topLevel);
        m_switchNames.push_back(name);
        return node;
    }

    // A state group the bank defines, for switches that follow a state.
    void StateGroup(const std::string& name) {
        if (!m_bank.gameSyncs) m_bank.gameSyncs = bankgen::GameSyncs{};
        m_bank.gameSyncs->stateGroups.push_back(bankgen::StateGroup{BankIdFromName(name), 0, {}});
    }

    bankgen::BankDescription Build() const {
        bankgen::BankDescription bank = m_bank;
        for (size_t i = 0; i < m_switches.size(); ++i) {
            bank.items.push_back(bankgen::MusicSwitchItem(m_switches[i]));
            if (!m_switchTopLevel[i]) continue;
            const std::string& name = m_switchNames[i];
            bankgen::ActionDescription play;
            play.id = BankIdFromName(name + "_Play");
            play.target = m_switches[i].node.id;
            bank.items.push_back(bankgen::ActionItem(play));
            bank.items.push_back(bankgen::EventItem(BankIdFromName("Play_" + name), {play.id}));
        }
        return bank;
    }

private:
    bankgen::BankDescription m_bank;
    uint32_t m_masterId = 0;
    std::deque<bankgen::MusicSwitchDescription> m_switches;
    std::vector<bool> m_switchTopLevel;
    std::vector<std::string> m_switchNames;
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
    void Load(const bankgen::BankDescription& description) {
        ASSERT_EQ(m_banks.Load(description), AU_Success);
    }

private:
    fv_bank_test::InPlaceBanks m_banks;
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

    auto* owner = FindNode<CAuMusicSwitch>("Top");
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
        const CAuMusicNode* source = row.source ? FindNode<CAuMusicNode>(row.source) : nullptr;
        const CAuMusicNode* destination =
            row.destination ? FindNode<CAuMusicNode>(row.destination) : nullptr;
        const AuTransitionRuleMatch match = AuFindTransitionRule(*owner, source, destination);
        EXPECT_EQ(match.rule, &owner->Rule(row.rule));
        EXPECT_EQ(match.destinationAncestor,
                  row.through ? FindNode<CAuMusicNode>(row.through) : nullptr);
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

//===-- what is heard -------------------------------------------------------===//

constexpr int64_t kSwitchBar = 24000;  // samples at 480 beats per minute in 4/4
constexpr double kSwitchRate = 48000.0;
constexpr float kSwitchToneA = 480.0f;
constexpr float kSwitchToneB = 960.0f;
constexpr float kSwitchToneC = 1200.0f;

// A next-bar rule with fades of `fadeMs` on both sides.
bankgen::TransitionRuleDescription NextBarRule(uint32_t fadeMs) {
    bankgen::TransitionRuleDescription rule;
    rule.syncType = AuMusicSync_NextBar;
    rule.sourceFade.timeMs = fadeMs;
    rule.destinationFade.timeMs = fadeMs;
    return rule;
}

// The rule list of a switch: `rule` for every move, and the first child
// entered at once from silence (rules are searched from the last one).
std::vector<bankgen::TransitionRuleDescription> WithEntryFromSilence(
    const bankgen::TransitionRuleDescription& rule) {
    bankgen::TransitionRuleDescription fromSilence;
    fromSilence.sourceId = 0;
    fromSilence.syncType = AuMusicSync_Immediate;
    return {rule, fromSilence};
}

class MusicSwitches : public fv_captured_tone::CapturedEngineTest {
protected:
    static constexpr AuGameObjectID kSwitchObject = 7;

    // Loads the bank, starts the music engine and starts capturing.
    void StartSwitches(const SwitchBankBuilder& builder) {
        StartWithBank(builder.Build(), kSwitchObject);
        ASSERT_EQ(AU::MusicEngine::Init(nullptr), AU_Success);
        ASSERT_TRUE(StartCapture());
    }
    // "Top": One plays A (eight bars), Two plays B; a move waits for the
    // next bar and fades the source out over the two seconds before it.
    void StartLongSourceFadeSwitch() {
        SwitchBankBuilder builder;
        builder.Segment("A", kSwitchToneA, 8 * SwitchBankBuilder::kBarMs);
        builder.Segment("B", kSwitchToneB);
        bankgen::TransitionRuleDescription rule = NextBarRule(0);
        rule.sourceFade.timeMs = 2000;
        builder.Switch("Top", {"A", "B"}, {{"One", "A"}, {"Two", "B"}}, WithEntryFromSilence(rule));
        StartSwitches(builder);
    }
    void TearDown() override {
        // A stopped switch lets every context below it go, and itself.
        EXPECT_EQ(EndMusic(), 0u);
        CapturedEngineTest::TearDown();
    }
    static void OnEnd(AuCallbackType type, AuCallbackInfo*) {
        if (s_switchFixture != nullptr && (type & AU_CallbackKindBits) == AU_EndOfEvent) {
            s_switchFixture->ended = true;
        }
    }
    static MusicSwitches* s_switchFixture;
    bool ended = false;

    void SetValue(const char* value) {
        EXPECT_EQ(AU::SoundEngine::SetSwitch("SwitchTestGroup", value, kSwitchObject), AU_Success);
        AU::SoundEngine::RenderAudio();
    }
    // The top-level switch context (the renderer keeps it).
    static CAuMusicSwitchCtx* TopSwitch() {
        CAuMusicRenderer* renderer = CAuMusicRenderer::Get();
        CAuMusicCtx* top = renderer != nullptr ? renderer->FirstTopLevel() : nullptr;
        if (top == nullptr || top->GetNode() == nullptr ||
            top->GetNode()->NodeType() != AuNodeMusicSwitch) {
            return nullptr;
        }
        return static_cast<CAuMusicSwitchCtx*>(top);
    }
    // The node the music switch moves to last.
    static const CAuAudioNode* ComingNode() {
        CAuMusicSwitchCtx* ctx = TopSwitch();
        if (ctx == nullptr || ctx->TransitionCount() == 0) return nullptr;
        CAuChainCtx* dest = ctx->Transition(ctx->TransitionCount() - 1)->destCtx;
        return dest != nullptr ? dest->GetNode() : nullptr;
    }
    // The first sample of the music: the tones start at phase 0, so their
    // first sample is silent.
    static int64_t MusicStart(const std::vector<float>& left) {
        for (size_t i = 0; i < left.size(); ++i) {
            if (left[i] != 0.0f) return static_cast<int64_t>(i) - 1;
        }
        return -1;
    }
    static double Hertz(const fv_captured_tone::Tone& tone, int64_t from, int64_t count) {
        return fv_captured_tone::MeasureHertz(tone.left, static_cast<size_t>(from),
                                              static_cast<size_t>(count), kSwitchRate);
    }
    static double Level(const fv_captured_tone::Tone& tone, int64_t from, int64_t count) {
        return fv_captured_tone::RmsDb(tone.left, static_cast<size_t>(from),
                                       static_cast<size_t>(count));
    }
    // Plays the switch "Top", changes to each value of `changes` before the
    // buffer given with it, renders `buffers` in all and returns the capture.
    fv_captured_tone::Tone PlayAndChange(
        const std::vector<std::pair<uint32_t, const char*>>& changes, uint32_t buffers) {
        EXPECT_NE(AU::SoundEngine::PostEvent("Play_Top", object), 0u);
        AU::SoundEngine::RenderAudio();
        uint32_t rendered = 0;
        for (const auto& [buffer, value] : changes) {
            Render(buffer - rendered);
            rendered = buffer;
            SetValue(value);
        }
        Render(buffers - rendered);
        return StopCapture();
    }
};

MusicSwitches* MusicSwitches::s_switchFixture = nullptr;

TEST_F(MusicSwitches, AChangeLandsOnTheNextBarWithTheRuleFades) {
    SwitchBankBuilder builder;
    builder.Segment("A", kSwitchToneA);
    builder.Segment("B", kSwitchToneB);
    builder.Switch("Top", {"A", "B"}, {{"One", "A"}, {"Two", "B"}},
                   WithEntryFromSilence(NextBarRule(100)));
    StartSwitches(builder);
    const fv_captured_tone::Tone tone = PlayAndChange({{30, "Two"}}, 140);
    const int64_t start = MusicStart(tone.left);
    ASSERT_GE(start, 0) << "the music never sounded";
    EXPECT_LT(start, 256) << "the first child comes in from silence at once";

    // Changed 7680 samples in: the next bar leaves room for the 100 ms fade.
    const int64_t point = start + kSwitchBar;
    const double full = Level(tone, start + 2400, 4800);
    EXPECT_NEAR(Hertz(tone, start + 2400, 4800), kSwitchToneA, 2.0);
    EXPECT_NEAR(Level(tone, point - 9600, 4800), full, 0.2) << "A plays on until its fade";
    EXPECT_NEAR(Hertz(tone, point - 4800, 4800), kSwitchToneA, 2.0) << "B comes no earlier";
    // A fades out over the 100 ms before the bar, B in over the 100 ms after.
    EXPECT_LT(Level(tone, point - 2400, 2400), full - 3.0);
    EXPECT_LT(Level(tone, point, 2400), full - 3.0);
    EXPECT_NEAR(Hertz(tone, point + 1200, 3600), kSwitchToneB, 3.0);
    EXPECT_NEAR(Level(tone, point + 4800, 4800), full, 0.2);
    EXPECT_NEAR(Hertz(tone, point + 4800, 4800), kSwitchToneB, 2.0);
}

TEST_F(MusicSwitches, TwoChangesBeforeThePointKeepOnlyTheSecond) {
    SwitchBankBuilder builder;
    builder.Segment("A", kSwitchToneA);
    builder.Segment("B", kSwitchToneB);
    builder.Segment("C", kSwitchToneC);
    builder.Switch("Top", {"A", "B", "C"}, {{"One", "A"}, {"Two", "B"}, {"Three", "C"}},
                   WithEntryFromSilence(NextBarRule(0)));
    StartSwitches(builder);
    const fv_captured_tone::Tone tone = PlayAndChange({{30, "Two"}, {40, "Three"}}, 160);
    const int64_t start = MusicStart(tone.left);
    ASSERT_GE(start, 0);
    const int64_t point = start + kSwitchBar;
    EXPECT_NEAR(Hertz(tone, point - 4800, 4800), kSwitchToneA, 2.0);
    EXPECT_NEAR(Hertz(tone, point, 4800), kSwitchToneC, 2.0) << "B never plays";
    EXPECT_NEAR(Hertz(tone, point + 4800, 9600), kSwitchToneC, 2.0);
    tov::ScopedLock guard(AuGlobalLock());
    EXPECT_EQ(ComingNode(), FindNode<CAuAudioNode>("C"));
}

struct SwitchSameChildCase {
    const char* name;
    bool continuePlayback;
    bool keepsTheMusic;
};

class MusicSwitchSameChild : public MusicSwitches,
                             public testing::WithParamInterface<SwitchSameChildCase> {};

TEST_P(MusicSwitchSameChild, ContinuePlaybackKeepsTheChildThatBothValuesName) {
    const SwitchSameChildCase& row = GetParam();
    SwitchBankBuilder builder;
    builder.Segment("A", kSwitchToneA, 8 * SwitchBankBuilder::kBarMs);
    builder
        .Switch("Top", {"A"}, {{"One", "A"}, {"Two", "A"}}, WithEntryFromSilence(NextBarRule(100)))
        .continuePlayback = row.continuePlayback;
    StartSwitches(builder);
    const CAuChainCtx* before = nullptr;
    EXPECT_NE(AU::SoundEngine::PostEvent("Play_Top", object), 0u);
    AU::SoundEngine::RenderAudio();
    Render(30);
    {
        tov::ScopedLock guard(AuGlobalLock());
        ASSERT_NE(TopSwitch(), nullptr);
        before = TopSwitch()->CurrentTransition()->destCtx;
    }
    SetValue("Two");
    Render(110);
    const fv_captured_tone::Tone tone = StopCapture();
    const int64_t start = MusicStart(tone.left);
    ASSERT_GE(start, 0);
    const int64_t point = start + kSwitchBar;
    const double full = Level(tone, start + 2400, 4800);
    const double atTheBar = Level(tone, point - 2400, 4800);
    if (row.keepsTheMusic) {
        EXPECT_NEAR(atTheBar, full, 0.2) << "no fade at the bar";
    } else {
        EXPECT_LT(atTheBar, full - 3.0) << "the new context of A fades in";
    }
    tov::ScopedLock guard(AuGlobalLock());
    ASSERT_NE(TopSwitch(), nullptr);
    EXPECT_EQ(TopSwitch()->CurrentTransition()->destCtx == before, row.keepsTheMusic);
    EXPECT_EQ(TopSwitch()->CurrentValue(), BankIdFromName("Two"));
}

INSTANTIATE_TEST_SUITE_P(Rows, MusicSwitchSameChild,
                         testing::Values(SwitchSameChildCase{"Continues", true, true},
                                         SwitchSameChildCase{"StartsAgain", false, false}),
                         [](const testing::TestParamInfo<SwitchSameChildCase>& info) {
                             return info.param.name;
                         });

TEST_F(MusicSwitches, AValueWithoutAChildFadesToSilenceOnTheSyncPoint) {
    SwitchBankBuilder builder;
    builder.Segment("A", kSwitchToneA);
    builder.Switch("Top", {"A"}, {{"One", "A"}}, WithEntryFromSilence(NextBarRule(100)))
        .defaultSwitch = BankIdFromName("Nowhere");
    StartSwitches(builder);
    SetValue("One");
    const fv_captured_tone::Tone tone = PlayAndChange({{30, "Silent"}}, 160);
    const int64_t start = MusicStart(tone.left);
    ASSERT_GE(start, 0);
    const int64_t point = start + kSwitchBar;
    const double full = Level(tone, start + 2400, 4800);
    EXPECT_NEAR(Level(tone, point - 9600, 4800), full, 0.2);
    EXPECT_LT(Level(tone, point - 2400, 2400), full - 3.0);
    EXPECT_LT(Level(tone, point, 12000), -90.0) << "silence after the bar";
    tov::ScopedLock guard(AuGlobalLock());
    ASSERT_NE(TopSwitch(), nullptr) << "silence lasts until the value changes";
    ASSERT_NE(TopSwitch()->CurrentTransition()->destCtx, nullptr);
    EXPECT_TRUE(TopSwitch()->CurrentTransition()->destCtx->IsEmptyCtx());
}

TEST_F(MusicSwitches, TheMusicAndItsEventEndWithTheLastSegmentOfTheChild) {
    SwitchBankBuilder builder;
    builder.Segment("A", kSwitchToneA);
    builder.Switch("Top", {"A"}, {{"One", "A"}}, WithEntryFromSilence(NextBarRule(0)));
    StartSwitches(builder);
    ended = false;
    s_switchFixture = this;
    EXPECT_NE(AU::SoundEngine::PostEvent("Play_Top", object, AU_EndOfEvent, OnEnd), 0u);
    AU::SoundEngine::RenderAudio();
    Render(370);  // the four bars end at sample 96000, in buffer 375
    EXPECT_FALSE(ended);
    EXPECT_EQ(CAuMusicRenderer::Get()->TopLevelCount(), 1u);
    Render(10);
    EXPECT_EQ(CAuMusicRenderer::Get()->TopLevelCount(), 0u);
    EXPECT_TRUE(ended);
    s_switchFixture = nullptr;
}

TEST_F(MusicSwitches, ALongSourceFadeNeverTakesANearerSyncPoint) {
    StartLongSourceFadeSwitch();
    const fv_captured_tone::Tone tone = PlayAndChange({{30, "Two"}}, 560);
    const int64_t start = MusicStart(tone.left);
    ASSERT_GE(start, 0);
    // 7680 samples in, the fade needs 96000 more: the bar after is the fifth.
    const int64_t point = start + 5 * kSwitchBar;
    const int64_t fadeStart = point - 96000;
    const double full = Level(tone, start + 2400, 4800);
    EXPECT_NEAR(Level(tone, fadeStart - 4800, 4800), full, 0.2) << "the fade starts no earlier";
    const double halfWay = Level(tone, fadeStart + 48000 - 1200, 2400);
    EXPECT_LT(halfWay, full - 6.0) << "half-way";
    EXPECT_GT(halfWay, -90.0) << "half-way";
    EXPECT_NEAR(Hertz(tone, point - 24000, 12000), kSwitchToneA, 2.0) << "no B before the point";
    EXPECT_NEAR(Hertz(tone, point, 4800), kSwitchToneB, 2.0);
    EXPECT_NEAR(Level(tone, point, 4800), full, 0.2) << "B without a fade";
}

TEST_F(MusicSwitches, ChangingBackDuringTheFadeOutBringsTheSourceBack) {
    StartLongSourceFadeSwitch();
    // The move to B would land on the fifth bar (sample 120000) after a fade
    // from sample 24000; half-way through the fade the value comes back.
    const fv_captured_tone::Tone tone = PlayAndChange({{30, "Two"}, {200, "One"}}, 560);
    const int64_t start = MusicStart(tone.left);
    ASSERT_GE(start, 0);
    const double full = Level(tone, start + 2400, 4800);
    const int64_t back = 200 * 256;
    EXPECT_LT(Level(tone, back - 2400, 2400), full - 6.0) << "A was fading";
    // A comes back up over as long as it had faded (27200 samples).
    EXPECT_NEAR(Level(tone, back + 30000, 4800), full, 0.2);
    const int64_t point = start + 5 * kSwitchBar;
    EXPECT_NEAR(Hertz(tone, point, 12000), kSwitchToneA, 2.0) << "B never comes";
    EXPECT_NEAR(Level(tone, point, 12000), full, 0.2);
    tov::ScopedLock guard(AuGlobalLock());
    EXPECT_EQ(ComingNode(), FindNode<CAuAudioNode>("A"));
    ASSERT_NE(TopSwitch(), nullptr);
    EXPECT_FALSE(TopSwitch()->HasWaitingTransition());
}

TEST_F(MusicSwitches, ATransitionSegmentPlaysBetweenTheTwoChildren) {
    SwitchBankBuilder builder;
    builder.Segment("A", kSwitchToneA);
    builder.Segment("B", kSwitchToneB);
    builder.Segment("Bridge", kSwitchToneC, SwitchBankBuilder::kBarMs);
    bankgen::TransitionRuleDescription rule = NextBarRule(0);
    rule.hasTransitionSegment = true;
    rule.transitionSegmentId = BankIdFromName("Bridge");
    builder.Switch("Top", {"A", "B", "Bridge"}, {{"One", "A"}, {"Two", "B"}},
                   WithEntryFromSilence(rule));
    StartSwitches(builder);
    const fv_captured_tone::Tone tone = PlayAndChange({{30, "Two"}}, 300);
    const int64_t start = MusicStart(tone.left);
    ASSERT_GE(start, 0);
    // The bridge takes the next bar, B comes at the bridge's exit cue.
    EXPECT_NEAR(Hertz(tone, start + kSwitchBar - 4800, 4800), kSwitchToneA, 2.0);
    EXPECT_NEAR(Hertz(tone, start + kSwitchBar + 1200, 21600), kSwitchToneC, 2.0);
    EXPECT_NEAR(Hertz(tone, start + 2 * kSwitchBar + 1200, 21600), kSwitchToneB, 2.0);
}

TEST_F(MusicSwitches, ANestedSwitchHoldsItsChangeUntilTheEnclosingTransitionStarts) {
    SwitchBankBuilder builder;
    builder.Segment("A", kSwitchToneA);
    builder.Segment("B", kSwitchToneB);
    builder.Segment("C", kSwitchToneC);
    builder.Switch("Inner", {"C", "B"}, {{"X", "C"}, {"Y", "B"}}, {NextBarRule(0)}, false).groupId =
        BankIdFromName("InnerGroup");
    builder.Switch("Top", {"A", "Inner"}, {{"One", "A"}, {"Two", "Inner"}},
                   WithEntryFromSilence(NextBarRule(0)));
    StartSwitches(builder);
    EXPECT_NE(AU::SoundEngine::PostEvent("Play_Top", object), 0u);
    AU::SoundEngine::RenderAudio();
    Render(30);
    SetValue("Two");  // the inner switch from the next bar, with its value X
    Render(10);
    EXPECT_EQ(AU::SoundEngine::SetSwitch("InnerGroup", "Y", kSwitchObject), AU_Success);
    AU::SoundEngine::RenderAudio();
    Render(1);
    auto inner = [] {
        CAuMusicSwitchCtx* top = TopSwitch();
        if (top == nullptr || top->TransitionCount() == 0)
            return static_cast<CAuMusicSwitchCtx*>(nullptr);
        CAuChainCtx* dest = top->Transition(top->TransitionCount() - 1)->destCtx;
        if (dest == nullptr || dest->GetNode() == nullptr ||
            dest->GetNode()->NodeType() != AuNodeMusicSwitch) {
            return static_cast<CAuMusicSwitchCtx*>(nullptr);
        }
        return static_cast<CAuMusicSwitchCtx*>(dest);
    };
    {
        tov::ScopedLock guard(AuGlobalLock());
        ASSERT_NE(TopSwitch(), nullptr);
        EXPECT_TRUE(TopSwitch()->HasWaitingTransition());
        ASSERT_NE(inner(), nullptr);
        EXPECT_EQ(inner()->PendingSwitch(), BankIdFromName("Y")) << "held, not scheduled";
        EXPECT_EQ(inner()->TransitionCount(), 1u);
    }
    Render(259);
    const fv_captured_tone::Tone tone = StopCapture();
    const int64_t start = MusicStart(tone.left);
    ASSERT_GE(start, 0);
    EXPECT_NEAR(Hertz(tone, start + kSwitchBar - 4800, 4800), kSwitchToneA, 2.0);
    // Once the inner switch starts, the held change moves it at its first
    // bar line: its entry.
    EXPECT_NEAR(Hertz(tone, start + kSwitchBar + 1200, 21600), kSwitchToneB, 2.0);
    tov::ScopedLock guard(AuGlobalLock());
    ASSERT_NE(inner(), nullptr);
    EXPECT_EQ(inner()->PendingSwitch(), 0u);
    EXPECT_EQ(inner()->CurrentTransition()->destCtx->GetNode(), FindNode<CAuAudioNode>("B"));
}

TEST_F(MusicSwitches, PastSixtyFourRuleLookupsTheDefaultRuleLeavesAtAnExitCue) {
    SwitchBankBuilder builder;
    // One beat (6000 samples) and a post-exit of 1200, without user cues,
    // repeated forever: no item ever has a point for the next-user-cue rule.
    builder.Segment("Beat", kSwitchToneA, 150.0, {{1, 0.0}, {2, 125.0}});
    builder.Segment("B", kSwitchToneB);
    builder.Playlist("Loop", {"Beat"}, 0);
    bankgen::TransitionRuleDescription onACue;
    onACue.syncType = AuMusicSync_NextUserCue;
    builder.Switch("Top", {"Loop", "B"}, {{"One", "Loop"}, {"Two", "B"}},
                   WithEntryFromSilence(onACue));
    StartSwitches(builder);
    EXPECT_NE(AU::SoundEngine::PostEvent("Play_Top", object), 0u);
    AU::SoundEngine::RenderAudio();
    Render(10);
    SetValue("Two");
    Render(1);
    tov::ScopedLock guard(AuGlobalLock());
    CAuMusicSwitchCtx* top = TopSwitch();
    ASSERT_NE(top, nullptr);
    ASSERT_TRUE(top->HasWaitingTransition());
    const CAuSwitchTransition* record = top->Transition(top->TransitionCount() - 1);
    ASSERT_NE(record->destCtx, nullptr);
    EXPECT_EQ(record->destCtx->GetNode(), FindNode<CAuAudioNode>("B"));
    // The 65th repeat (anchored 64 beats after the first, which started the
    // music at sample 0) is left at its exit cue, its post-exit playing out.
    EXPECT_EQ(record->delay, 65 * 6000 - 11 * 256);
    EXPECT_EQ(record->stopOffset, 1200);
    EXPECT_EQ(record->sourceFade.time, 0u);
}

TEST_F(MusicSwitches, AMoveWithNoPointInAnEndlessPlaylistGivesUpAndTheMusicPlaysOn) {
    SwitchBankBuilder builder;
    // Two beats, each repeat entered on the grid line 3000 samples in: the
    // exit cue always lies past the next repeat, so not even the default
    // rule finds a point.
    builder.Segment("Beats", kSwitchToneA, 250.0);
    builder.Segment("B", kSwitchToneB);
    builder.Playlist("Loop", {"Beats"}, 0, AuMusicSync_NextGrid, 62.5);
    bankgen::TransitionRuleDescription onACue;
    onACue.syncType = AuMusicSync_NextUserCue;
    builder.Switch("Top", {"Loop", "B"}, {{"One", "Loop"}, {"Two", "B"}},
                   WithEntryFromSilence(onACue));
    StartSwitches(builder);
    const fv_captured_tone::Tone tone = PlayAndChange({{10, "Two"}}, 60);
    EXPECT_NEAR(Hertz(tone, 10 * 256, 12000), kSwitchToneA, 2.0);
    tov::ScopedLock guard(AuGlobalLock());
    ASSERT_NE(TopSwitch(), nullptr);
    EXPECT_FALSE(TopSwitch()->HasWaitingTransition());
    EXPECT_EQ(TopSwitch()->CurrentTransition()->destCtx->GetNode(), FindNode<CAuAudioNode>("Loop"));
}

TEST_F(MusicSwitches, AStateGroupSwitchFollowsTheGlobalState) {
    SwitchBankBuilder builder;
    builder.Segment("A", kSwitchToneA);
    builder.Segment("B", kSwitchToneB);
    auto& node = builder.Switch("Top", {"A", "B"}, {{"One", "A"}, {"Two", "B"}},
                                WithEntryFromSilence(NextBarRule(0)));
    node.groupType = AuGroupType_State;
    node.groupId = BankIdFromName("MoodState");
    builder.StateGroup("MoodState");
    StartSwitches(builder);
    EXPECT_NE(AU::SoundEngine::PostEvent("Play_Top", object), 0u);
    AU::SoundEngine::RenderAudio();
    Render(30);
    EXPECT_EQ(AU::SoundEngine::SetState("MoodState", "Two"), AU_Success);
    AU::SoundEngine::RenderAudio();
    Render(110);
    const fv_captured_tone::Tone tone = StopCapture();
    const int64_t start = MusicStart(tone.left);
    ASSERT_GE(start, 0);
    EXPECT_NEAR(Hertz(tone, start + kSwitchBar - 4800, 4800), kSwitchToneA, 2.0);
    EXPECT_NEAR(Hertz(tone, start + kSwitchBar, 4800), kSwitchToneB, 2.0) << "on the next bar";
}

}  // namespace
