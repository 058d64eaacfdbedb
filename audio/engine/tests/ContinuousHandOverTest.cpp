// What one item of a continuous play hands to the next, heard through the
// engine: running fades, pauses not yet resumed, the branches of a layer,
// and the end of each dynamic-sequence item reported to the game.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "CapturedTone.h"
#include "audio/engine/core/DynamicSequence.h"
#include "audio/engine/core/PathMgr.h"
#include "audio/engine/core/PendingActions.h"
#include "audio/engine/core/PlayingMgr.h"
#include "audio/engine/core/UpperEngine.h"
#include "audio/engine/core/VoiceVolumes.h"
#include "audio/engine/objects/Path.h"
#include "audio/engine/objects/PlaybackInstance.h"
#include "audio/engine/objects/Sound.h"
#include "tools/bankgen/BankWriter.h"
#include "tools/bankgen/ContainerItems.h"
#include "tools/bankgen/ItemWriter.h"
#include "tools/bankgen/NodeBlocks.h"
#include "tools/bankgen/WaveWriter.h"

namespace {

constexpr AuGameObjectID kHandOverObject = 14;
constexpr uint32_t kHandOverRate = 48000;
constexpr uint32_t kItemFrames = kHandOverRate / 10;  // 100 ms
constexpr int16_t kItemLevel = 4000;
constexpr uint32_t kGapMs = 40;

using bankgen::BankIdFromName;

// Media ids by level and length: every sample tells whose it is.
uint32_t HandOverMedia(int16_t level, uint32_t frames) {
    return static_cast<uint32_t>(level) * 10 + frames / kItemFrames;
}

struct HandOverBank {
    bankgen::BankDescription bank;
    uint32_t masterId = 0;

    HandOverBank() {
        using namespace bankgen;
        bank = NamedBank("HandOver");
        BusDescription master;
        master.id = masterId = BankIdFromName("Master");
        bank.items.push_back(BusItem(master, false));
    }
    uint32_t Sound(const std::string& name, int16_t level, uint32_t frames) {
        using namespace bankgen;
        const uint32_t media = HandOverMedia(level, frames);
        const bool known = std::any_of(bank.media.begin(), bank.media.end(),
                                       [&](const Media& each) { return each.mediaId == media; });
        if (!known) {
            WaveDescription wave;
            wave.sampleRate = kHandOverRate;
            wave.frames.assign(frames, level);
            bank.media.push_back(Media{media, WriteWave(wave)});
        }
        SoundDescription sound;
        sound.id = BankIdFromName(name);
        EXPECT_TRUE(InMemorySource(bank, media, sound.source));
        sound.nodeBlock = PlainNodeBlock(0, false);
        bank.items.push_back(SoundItem(sound));
        return sound.id;
    }
    void Sequence(const std::string& name, uint8_t mode, float timeMs,
                  const std::vector<uint32_t>& children) {
        using namespace bankgen;
        RanSeqDescription sequence;
        sequence.id = BankIdFromName(name);
        sequence.nodeBlock = PlainNodeBlock(masterId, true);
        sequence.mode = 1;
        sequence.continuous = true;
        sequence.transitionMode = mode;
        sequence.transitionTimeMs = timeMs;
        sequence.children = children;
        for (uint32_t child : children) sequence.playlist.push_back(PlaylistEntry{child, 50});
        bank.items.push_back(RanSeqContainerItem(sequence));
    }
    void Event(const std::string& name, uint32_t typeWord, const std::string& target,
               uint32_t fadeMs, uint32_t flag) {
        using namespace bankgen;
        ActionDescription action;
        action.id = BankIdFromName(name + "_Action");
        action.typeWord = typeWord;
        action.target = BankIdFromName(target);
        action.bankId = bank.bankId;
        action.fadeMs = fadeMs;
        action.flag = flag;
        bank.items.push_back(ActionItem(action));
        bank.items.push_back(EventItem(BankIdFromName(name), {action.id}));
    }
};

// Two sequences of two equal items, one joined in a voice, one with a gap;
// and sequences whose middle item plays a short and a long sound at once.
bankgen::BankDescription HandOverBankDescription() {
    HandOverBank made;
    for (const auto& [name, mode, timeMs] : {std::tuple{"Joined", uint8_t{0}, 0.0f},
                                             std::tuple{"Gapped", uint8_t{3}, float{kGapMs}}}) {
        const std::string container = name;
        made.Sequence(container, mode, timeMs,
                      {made.Sound(container + "_A", kItemLevel, kItemFrames),
                       made.Sound(container + "_B", kItemLevel, kItemFrames)});
        made.Event("Play_" + container, 0x4011, container, 0, 1);
        made.Event("FadeIn_" + container, 0x4011, container, 300, 1);
        made.Event("Stop_" + container, 0x1011, container, mode == 0 ? 60 : 30, 1);
        for (uint32_t fadeMs : {70u, 100u, 150u}) {
            made.Event("Pause" + std::to_string(fadeMs) + "_" + container, 0x2011, container,
                       fadeMs, 1);
        }
        // Not a master resume: each undoes one pause.
        made.Event("Resume_" + container, 0x3011, container, 0, 0);
    }
    // The same play through a layer and through a switch container whose
    // (default) list holds both children.
    for (const char* name : {"Layered", "Switched"}) {
        const std::string container = name;
        const uint32_t first = made.Sound(container + "_First", 1000, kItemFrames);
        const uint32_t shortChild = made.Sound(container + "_Short", 2000, kItemFrames);
        const uint32_t longChild = made.Sound(container + "_Long", 4000, 2 * kItemFrames);
        const uint32_t last = made.Sound(container + "_Last", 8000, kItemFrames);
        const uint32_t middle = BankIdFromName(container + "_Middle");
        if (container == "Layered") {
            bankgen::LayerContainerDescription layers;
            layers.id = middle;
            layers.nodeBlock = bankgen::PlainNodeBlock(0, false);
            layers.children = {shortChild, longChild};
            made.bank.items.push_back(bankgen::LayerContainerItem(layers));
        } else {
            bankgen::SwitchDescription choice;
            choice.id = middle;
            choice.nodeBlock = bankgen::PlainNodeBlock(0, false);
            choice.defaultValue = BankIdFromName("Both");
            choice.children = {shortChild, longChild};
            choice.values = {{choice.defaultValue, {shortChild, longChild}}};
            made.bank.items.push_back(bankgen::SwitchContainerItem(choice));
        }
        made.Sequence(container, 0, 0.0f, {first, middle, last});
        made.Event("Play_" + container, 0x4011, container, 0, 1);
    }
    // A layer of a short and a long sound, then a last one: timed, the
    // sequence goes on from the start of the layer; overlapping, only
    // once the layer has ended.
    for (const auto& [name, mode, timeMs] : {std::tuple{"TimedLayer", uint8_t{5}, 150.0f},
                                             std::tuple{"OverlapLayer", uint8_t{1}, 50.0f}}) {
        const std::string container = name;
        bankgen::LayerContainerDescription layers;
        layers.id = BankIdFromName(container + "_Layer");
        layers.nodeBlock = bankgen::PlainNodeBlock(0, false);
        layers.children = {made.Sound(container + "_Short", 2000, kItemFrames),
                           made.Sound(container + "_Long", 4000, 2 * kItemFrames)};
        made.bank.items.push_back(bankgen::LayerContainerItem(layers));
        made.Sequence(container, mode, timeMs,
                      {layers.id, made.Sound(container + "_Last", 8000, kItemFrames)});
        made.Event("Play_" + container, 0x4011, container, 0, 1);
    }
    // Sequences whose children follow the container's path: 500 ms from
    // the left to the right, one path object for the whole playlist.
    for (const auto& [name, mode, timeMs] : {std::tuple{"PathJoined", uint8_t{0}, 0.0f},
                                             std::tuple{"PathGapped", uint8_t{3}, float{kGapMs}}}) {
        const std::string container = name;
        const std::vector<uint32_t> children = {
            made.Sound(container + "_A", kItemLevel, kItemFrames),
            made.Sound(container + "_B", kItemLevel, kItemFrames)};
        bankgen::ActorNodeBase base;
        base.outputBusId = made.masterId;
        base.positioning.overrideParent = true;
        base.positioning.threeD = true;
        base.positioning.kind = 2;
        base.positioning.pathMode = AuPathMode_Continuous;
        base.positioning.vertices = {{-100.0f, 0.0f, 0.0f, 500}, {100.0f, 0.0f, 0.0f, 0}};
        base.positioning.items = {{0, 2, 0, 0}};
        bankgen::RanSeqDescription sequence;
        sequence.id = BankIdFromName(container);
        sequence.nodeBlock = bankgen::ActorNodeBlock(base);
        sequence.mode = 1;
        sequence.continuous = true;
        sequence.transitionMode = mode;
        sequence.transitionTimeMs = timeMs;
        sequence.children = children;
        for (uint32_t child : children) sequence.playlist.push_back({child, 50});
        made.bank.items.push_back(bankgen::RanSeqContainerItem(sequence));
        made.Event("Play_" + container, 0x4011, container, 0, 1);
    }
    // A middle item whose instance cannot start: its attenuation is unknown.
    {
        bankgen::ActorNodeBase base;
        base.positioning.overrideParent = true;
        base.positioning.threeD = true;
        base.positioning.attenuationId = BankIdFromName("NoSuchAttenuation");
        const uint32_t broken = made.Sound("Broken_Bad", kItemLevel, kItemFrames);
        made.bank.items.back() = [&] {
            bankgen::SoundDescription sound;
            sound.id = broken;
            EXPECT_TRUE(bankgen::InMemorySource(made.bank, HandOverMedia(kItemLevel, kItemFrames),
                                                sound.source));
            sound.nodeBlock = bankgen::ActorNodeBlock(base);
            return bankgen::SoundItem(sound);
        }();
        made.Sequence("Broken", 0, 0.0f,
                      {made.Sound("Broken_First", kItemLevel, kItemFrames), broken,
                       made.Sound("Broken_Good", kItemLevel, kItemFrames)});
        made.Event("Play_Broken", 0x4011, "Broken", 0, 1);
        made.Event("FadeIn_Broken", 0x4011, "Broken", 300, 1);
    }
    return made.bank;
}

// The level of a constant sample of `level` at full volume in the capture.
float FullLevel(int16_t level) {
    return static_cast<float>(level) / 32768.0f * fv_captured_tone::LeftGainOfCentredMono();
}

size_t FramesOf(double ms) {
    return static_cast<size_t>(ms * kHandOverRate / 1000.0);
}

float LoudestIn(const std::vector<float>& samples, size_t from, size_t to) {
    float loudest = 0.0f;
    for (size_t i = from; i < std::min(to, samples.size()); ++i)
        loudest = std::max(loudest, std::fabs(samples[i]));
    return loudest;
}

class ContinuousHandOver : public fv_captured_tone::CapturedEngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        StartWithBank(HandOverBankDescription(), kHandOverObject);
    }
    // Renders until `ms` after the capture began.
    void RenderUntil(double ms) {
        const uint32_t target = static_cast<uint32_t>(FramesOf(ms) / AU_NUM_SAMPLES_PER_FRAME);
        if (target > rendered) Render(target - rendered);
        rendered = std::max(rendered, target);
    }
    uint32_t rendered = 0;
};

TEST_F(ContinuousHandOver, AFadeInRunningOnOneItemGoesOnOnTheNext) {
    for (const char* container : {"Joined", "Gapped"}) {
        SCOPED_TRACE(container);
        // A 300 ms fade-in over two items of 100 ms: the second one starts
        // where the first one left the fade and ends before it is over.
        const fv_captured_tone::Tone tone =
            Capture(("FadeIn_" + std::string(container)).c_str(), 60);
        ASSERT_TRUE(tone.heard);
        const float full = FullLevel(kItemLevel);
        size_t lastSound = 0;
        float largestStep = 0.0f;
        for (size_t i = 1; i < tone.left.size(); ++i) {
            if (tone.left[i] == 0.0f) continue;
            lastSound = i;
            if (tone.left[i - 1] != 0.0f)
                largestStep = std::max(largestStep, std::fabs(tone.left[i] - tone.left[i - 1]));
        }
        // Both items played...
        EXPECT_GT(lastSound - tone.start, 2 * kItemFrames - 2 * AU_NUM_SAMPLES_PER_FRAME);
        // ...on one rising fade that never reached full level,
        EXPECT_LT(LoudestIn(tone.left, 0, tone.left.size()), 0.8f * full);
        EXPECT_GT(tone.left[lastSound], 0.4f * full);
        // without a jump where the second item began.
        EXPECT_LT(largestStep, 0.02f * full);
        Render(10);
        EXPECT_EQ(CAuUpperEngine::Count(), 0u);
    }
}

TEST_F(ContinuousHandOver, AStopFadeOverTheChangeEndsTheNextItemWithIt) {
    const struct {
        const char* container;
        double stopMs;  // after the capture began
        uint32_t fadeMs;
    } rows[] = {
        // The fade ends inside the second item, which stops then.
        {"Joined", 60.0, 60},
        // The fade ends in the gap: the second item never starts.
        {"Gapped", 85.0, 30},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.container);
        ASSERT_TRUE(StartCapture());
        rendered = 0;
        Post((std::string("Play_") + row.container).c_str());
        RenderUntil(row.stopMs);
        Post((std::string("Stop_") + row.container).c_str());
        RenderUntil(260.0);
        const fv_captured_tone::Tone tone = StopCapture();
        ASSERT_TRUE(tone.heard);
        const size_t stop = FramesOf(row.stopMs);
        const float atStop = LoudestIn(tone.left, stop - AU_NUM_SAMPLES_PER_FRAME, stop);
        EXPECT_GT(atStop, 0.9f * FullLevel(kItemLevel));
        // Nothing after the stop is louder than the item it faded, and
        // nothing sounds once the fade is over.
        EXPECT_LE(LoudestIn(tone.left, stop, tone.left.size()), atStop * 1.01f);
        const size_t over = FramesOf(row.stopMs + row.fadeMs) + 2 * AU_NUM_SAMPLES_PER_FRAME;
        EXPECT_EQ(LoudestIn(tone.left, over, tone.left.size()), 0.0f);
        EXPECT_EQ(CAuUpperEngine::Count(), 0u);
        EXPECT_EQ(g_pPendingActions->Pending().Count() + g_pPendingActions->Paused().Count(), 0u);
    }
}

}  // namespace

namespace {

TEST_F(ContinuousHandOver, APauseFadeAndPausesNotResumedGoOnAcrossTheChange) {
    const struct {
        const char* container;
        uint32_t fadeMs;
        bool actionPaused;  // the fade ends in the gap, while the next item waits
    } rows[] = {
        {"Joined", 100, false},
        {"Gapped", 150, false},
        {"Gapped", 70, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.container) + " " + std::to_string(row.fadeMs));
        const std::string name = row.container;
        ASSERT_TRUE(StartCapture());
        rendered = 0;
        Post(("Play_" + name).c_str());
        RenderUntil(40.0);
        // Paused twice with a fade that outlasts the first item, resumed
        // once: the fade and one pause go on with the second item.
        const std::string pause = "Pause" + std::to_string(row.fadeMs) + "_" + name;
        Post(pause.c_str());
        Post(pause.c_str());
        RenderUntil(50.0);
        Post(("Resume_" + name).c_str());
        RenderUntil(250.0);
        EXPECT_EQ(g_pPendingActions->Paused().Count(), row.actionPaused ? 1u : 0u);
        Post(("Resume_" + name).c_str());
        RenderUntil(420.0);
        const fv_captured_tone::Tone tone = StopCapture();
        ASSERT_TRUE(tone.heard);
        const float full = FullLevel(kItemLevel);
        // The fade went down over the first item and on over the second...
        const float atChange = LoudestIn(tone.left, FramesOf(90.0), FramesOf(100.0));
        EXPECT_LT(atChange, 0.8f * full);
        EXPECT_LE(LoudestIn(tone.left, FramesOf(100.0), FramesOf(240.0)), atChange);
        // ...which then stayed paused until the second resume.
        const size_t paused = FramesOf(40.0 + row.fadeMs + 20.0);
        EXPECT_EQ(LoudestIn(tone.left, paused, FramesOf(240.0)), 0.0f);
        EXPECT_NEAR(LoudestIn(tone.left, FramesOf(250.0), FramesOf(420.0)), full, 0.01f * full);
        EXPECT_EQ(CAuUpperEngine::Count(), 0u);
    }
}

// The level in the capture in steps of the quietest sound's, with the
// steps that last a while, in order.
std::vector<int> HandOverPlateaus(const std::vector<float>& samples) {
    const float unit = FullLevel(1000);
    std::vector<int> plateaus;
    int current = 0;
    size_t length = 0;
    for (size_t i = 0; i <= samples.size(); ++i) {
        const int step = i < samples.size() ? static_cast<int>(std::lround(samples[i] / unit)) : -1;
        if (step == current) {
            ++length;
            continue;
        }
        if (current != 0 && length >= 64 && (plateaus.empty() || plateaus.back() != current))
            plateaus.push_back(current);
        current = step;
        length = 1;
    }
    return plateaus;
}

TEST_F(ContinuousHandOver, BothChildrenOfALayerOrSwitchPlayAndTheSequenceMovesOnOnce) {
    for (const char* container : {"Layered", "Switched"}) {
        SCOPED_TRACE(container);
        // First (1), then the short (2) and long (4) children together, the
        // long one alone, and the last item (8) once the long one ended.
        const fv_captured_tone::Tone tone = Capture(("Play_" + std::string(container)).c_str(), 90);
        ASSERT_TRUE(tone.heard);
        EXPECT_EQ(HandOverPlateaus(tone.left), (std::vector<int>{1, 6, 4, 8}));
        Render(10);
        EXPECT_EQ(CAuUpperEngine::Count(), 0u);
        EXPECT_EQ(g_pPendingActions->Pending().Count(), 0u);
    }
}

TEST_F(ContinuousHandOver, ALayerHandsItsSequenceOnEarlyOnlyWhenTheSequenceIsTimed) {
    const struct {
        const char* container;
        std::vector<int> plateaus;
    } rows[] = {
        // Short and long (2 + 4), the long one alone, the last item (8)
        // 150 ms after the layer began, over the long one's end.
        {"TimedLayer", {6, 4, 12, 8}},
        // The last item follows the long one's end without a crossfade.
        {"OverlapLayer", {6, 4, 8}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.container);
        const fv_captured_tone::Tone tone =
            Capture(("Play_" + std::string(row.container)).c_str(), 70);
        ASSERT_TRUE(tone.heard);
        EXPECT_EQ(HandOverPlateaus(tone.left), row.plateaus);
        Render(10);
        EXPECT_EQ(CAuUpperEngine::Count(), 0u);
        EXPECT_EQ(g_pPendingActions->Pending().Count(), 0u);
    }
}

// Where sound is in the capture: [first, last + 1) of each run.
std::vector<std::pair<size_t, size_t>> SoundRuns(const std::vector<float>& samples) {
    std::vector<std::pair<size_t, size_t>> runs;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (samples[i] == 0.0f) continue;
        if (runs.empty() || runs.back().second != i) runs.emplace_back(i, i);
        runs.back().second = i + 1;
    }
    return runs;
}

TEST_F(ContinuousHandOver, AnItemThatCannotStartLeavesRoomBeforeTheNextAndHandsItsFadeOn) {
    for (const char* event : {"Play_Broken", "FadeIn_Broken"}) {
        SCOPED_TRACE(event);
        const fv_captured_tone::Tone tone = Capture(event, 50);
        ASSERT_TRUE(tone.heard);
        // The first item, a silence, the last item.
        const auto runs = SoundRuns(tone.left);
        ASSERT_EQ(runs.size(), 2u);
        // The middle item was announced two buffers before the first one
        // ended; the last one keeps the distance of an item broken off
        // from then.
        const double gap = static_cast<double>(runs[1].first - runs[0].second);
        EXPECT_NEAR(gap, 2560.0 - 2 * AU_NUM_SAMPLES_PER_FRAME, AU_NUM_SAMPLES_PER_FRAME + 1);
        // It goes on with the fade-in the play began with.
        const float full = FullLevel(kItemLevel);
        const float start =
            LoudestIn(tone.left, runs[1].first, runs[1].first + AU_NUM_SAMPLES_PER_FRAME);
        if (std::string(event) == "Play_Broken") {
            EXPECT_NEAR(start, full, 0.01f * full);
        } else {
            EXPECT_GE(start, LoudestIn(tone.left, runs[0].first, runs[0].second));
            EXPECT_LT(start, 0.8f * full);
        }
        Render(30);
        EXPECT_EQ(CAuUpperEngine::Count(), 0u);
    }
}

// Where the emitter of the playing instance of `node` stands along x, or
// NaN while none plays.
float HandOverEmitterX(AuUniqueID node) {
    tov::ScopedLock guard(AuGlobalLock());
    for (CAuPlaybackInstance* each = CAuUpperEngine::First(); each != nullptr;
         each = each->nextInEngine) {
        if (each->Node() == nullptr || each->Node()->ID() != node) continue;
        AuVoicePositioning positioning;
        each->GetVoicePositioning(positioning);
        if (positioning.positionCount == 0) return std::nanf("");
        return positioning.positions[0].position.x;
    }
    return std::nanf("");
}

TEST_F(ContinuousHandOver, TheNextItemGoesOnAlongThePathOfTheOneBefore) {
    for (const char* container : {"PathJoined", "PathGapped"}) {
        SCOPED_TRACE(container);
        const std::string name = container;
        Post(("Play_" + name).c_str());
        // The last buffers of the first item, then the first of the second.
        float lastOfFirst = std::nanf("");
        float firstOfSecond = std::nanf("");
        for (uint32_t buffer = 0; buffer < 60 && std::isnan(firstOfSecond); ++buffer) {
            Render(1);
            const float first = HandOverEmitterX(BankIdFromName(name + "_A"));
            if (!std::isnan(first)) lastOfFirst = first;
            firstOfSecond = HandOverEmitterX(BankIdFromName(name + "_B"));
        }
        ASSERT_FALSE(std::isnan(lastOfFirst));
        ASSERT_FALSE(std::isnan(firstOfSecond));
        // 100 ms into the 500 ms path, not back at its start.
        EXPECT_GT(lastOfFirst, -80.0f);
        EXPECT_GE(firstOfSecond, lastOfFirst);
        EXPECT_LT(firstOfSecond, lastOfFirst + 25.0f);
        Render(60);
        EXPECT_EQ(CAuUpperEngine::Count(), 0u);
        EXPECT_EQ(g_pPathMgr->NumPaths(), 0u);
    }
}

std::vector<std::pair<uintptr_t, AuUniqueID>> g_endedItems;

void RecordEndedItem(AuCallbackType type, AuCallbackInfo* info) {
    if (type != AU_EndOfDynamicSequenceItem) return;
    auto* item = static_cast<AuDynamicSequenceItemCallbackInfo*>(info);
    g_endedItems.emplace_back(reinterpret_cast<uintptr_t>(item->customInfo), item->audioNodeID);
}

// One item of a dynamic sequence the tests open: its node and callback data.
struct HandOverSequenceItem {
    AuUniqueID node = 0;
    uintptr_t customInfo = 0;
};

// Opens a sequence of `type` on the hand-over object whose item ends go to
// `callback`, with `items` in its playlist; 0 when a step fails.
AuPlayingID OpenHandOverSequence(AuCallbackFunc callback,
                                 AU::SoundEngine::DynamicSequence::DynamicSequenceType type,
                                 const std::vector<HandOverSequenceItem>& items) {
    namespace Sequence = AU::SoundEngine::DynamicSequence;
    const AuPlayingID id =
        Sequence::Open(kHandOverObject, AU_EndOfDynamicSequenceItem, callback, nullptr, type);
    if (id == 0) return 0;
    Sequence::Playlist* playlist = Sequence::LockPlaylist(id);
    if (playlist == nullptr) return 0;
    for (const HandOverSequenceItem& item : items) {
        if (playlist->Enqueue(item.node, 0, reinterpret_cast<void*>(item.customInfo)) != AU_Success)
            return 0;
    }
    if (Sequence::UnlockPlaylist(id) != AU_Success) return 0;
    return id;
}

// Opens a sample-accurate sequence of `nodes`, each item with `customInfo`.
AuPlayingID OpenSampleAccurateSequence(AuCallbackFunc callback,
                                       const std::vector<AuUniqueID>& nodes, uintptr_t customInfo) {
    std::vector<HandOverSequenceItem> items;
    for (AuUniqueID node : nodes) items.push_back({node, customInfo});
    return OpenHandOverSequence(
        callback, AU::SoundEngine::DynamicSequence::DynamicSequenceType_SampleAccurate, items);
}

TEST_F(ContinuousHandOver, EachDynamicSequenceItemReportsItsEnd) {
    namespace Sequence = AU::SoundEngine::DynamicSequence;
    for (const auto type : {Sequence::DynamicSequenceType_SampleAccurate,
                            Sequence::DynamicSequenceType_NormalTransition}) {
        SCOPED_TRACE(type);
        g_endedItems.clear();
        const AuPlayingID id = OpenHandOverSequence(
            RecordEndedItem, type,
            {{BankIdFromName("Joined_A"), 1}, {BankIdFromName("Joined_B"), 2}});
        ASSERT_NE(id, 0u);
        ASSERT_EQ(Sequence::Play(id), AU_Success);
        AU::SoundEngine::RenderAudio();
        Render(20);
        EXPECT_EQ(g_endedItems.size(), 1u);
        Render(30);
        const std::vector<std::pair<uintptr_t, AuUniqueID>> expected = {
            {1, BankIdFromName("Joined_A")}, {2, BankIdFromName("Joined_B")}};
        EXPECT_EQ(g_endedItems, expected);
        EXPECT_EQ(Sequence::Close(id), AU_Success);
        AU::SoundEngine::RenderAudio();
        Render(2);
    }
}

TEST_F(ContinuousHandOver, ADynamicSequenceItemThatCannotStartIsReportedOnce) {
    namespace Sequence = AU::SoundEngine::DynamicSequence;
    for (const auto type : {Sequence::DynamicSequenceType_SampleAccurate,
                            Sequence::DynamicSequenceType_NormalTransition}) {
        SCOPED_TRACE(type);
        g_endedItems.clear();
        const AuPlayingID id = OpenHandOverSequence(RecordEndedItem, type,
                                                    {{BankIdFromName("Broken_Bad"), 1},
                                                     {BankIdFromName("Joined_A"), 2},
                                                     {BankIdFromName("Joined_A"), 3}});
        ASSERT_NE(id, 0u);
        ASSERT_TRUE(StartCapture());
        ASSERT_EQ(Sequence::Play(id), AU_Success);
        AU::SoundEngine::RenderAudio();
        Render(60);
        const fv_captured_tone::Tone tone = StopCapture();
        // The good items play one after the other, never together.
        EXPECT_LE(LoudestIn(tone.left, 0, tone.left.size()), FullLevel(kItemLevel) * 1.01f);
        const std::vector<std::pair<uintptr_t, AuUniqueID>> expected = {
            {1, BankIdFromName("Broken_Bad")},
            {2, BankIdFromName("Joined_A")},
            {3, BankIdFromName("Joined_A")}};
        EXPECT_EQ(g_endedItems, expected);
        EXPECT_EQ(Sequence::Close(id), AU_Success);
        AU::SoundEngine::RenderAudio();
        Render(2);
    }
}

}  // namespace

namespace {

// Each report of an item's end: its callback data, its node, and how many
// items the game still found in the playlist then.
struct FetchReport {
    uintptr_t customInfo = 0;
    AuUniqueID node = 0;
    uint32_t itemsLeft = 0;
    bool operator==(const FetchReport&) const = default;
};
std::vector<FetchReport> g_fetchReports;
AuPlayingID g_fetchSequence = 0;

void RecordFetchReport(AuCallbackType type, AuCallbackInfo* info) {
    if (type != AU_EndOfDynamicSequenceItem) return;
    namespace Sequence = AU::SoundEngine::DynamicSequence;
    auto* item = static_cast<AuDynamicSequenceItemCallbackInfo*>(info);
    FetchReport report{reinterpret_cast<uintptr_t>(item->customInfo), item->audioNodeID, 0};
    if (Sequence::Playlist* playlist = Sequence::LockPlaylist(g_fetchSequence)) {
        report.itemsLeft = playlist->Length();
        (void)Sequence::UnlockPlaylist(g_fetchSequence);
    }
    g_fetchReports.push_back(report);
}

TEST_F(ContinuousHandOver, ADynamicSequenceItemWithCallbackDataIsFollowedOnlyOnceItEnded) {
    namespace Sequence = AU::SoundEngine::DynamicSequence;
    const AuUniqueID first = BankIdFromName("Joined_A");
    const AuUniqueID second = BankIdFromName("Joined_B");
    const struct {
        uintptr_t customInfo;
        uint32_t itemsLeftAtFirstEnd;  // the second item was not taken yet
        size_t runs;                   // 1: the second item follows the first sample-accurately
    } rows[] = {
        {0, 0, 1},
        {7, 1, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.customInfo);
        g_fetchReports.clear();
        g_fetchSequence =
            OpenSampleAccurateSequence(RecordFetchReport, {first, second}, row.customInfo);
        ASSERT_NE(g_fetchSequence, 0u);
        ASSERT_TRUE(StartCapture());
        ASSERT_EQ(Sequence::Play(g_fetchSequence), AU_Success);
        AU::SoundEngine::RenderAudio();
        Render(60);
        const fv_captured_tone::Tone tone = StopCapture();
        const std::vector<FetchReport> expected = {{row.customInfo, first, row.itemsLeftAtFirstEnd},
                                                   {row.customInfo, second, 0}};
        EXPECT_EQ(g_fetchReports, expected);
        // (A voice's first sample rises from silence.)
        const auto runs = SoundRuns(tone.left);
        ASSERT_EQ(runs.size(), row.runs);
        if (row.runs == 1) {
            EXPECT_NEAR(runs[0].second - runs[0].first, 2 * kItemFrames, 1);
        } else {
            // The second item starts once the first one's voice is gone.
            EXPECT_NEAR(runs[0].second - runs[0].first, kItemFrames, 1);
            EXPECT_NEAR(runs[1].second - runs[1].first, kItemFrames, 1);
            EXPECT_LT(runs[1].first - runs[0].second, 4 * AU_NUM_SAMPLES_PER_FRAME);
        }
        EXPECT_EQ(CAuUpperEngine::Count(), 0u);
        EXPECT_EQ(Sequence::Close(g_fetchSequence), AU_Success);
        AU::SoundEngine::RenderAudio();
        Render(2);
    }
}

}  // namespace

namespace {

TEST_F(ContinuousHandOver, ContinuousPlaysRunningWhenTheEngineStopsEndWithoutGoingOn) {
    namespace Sequence = AU::SoundEngine::DynamicSequence;
    g_endedItems.clear();
    // Two sample-accurate sequences: one whose items wait for their ends,
    // one whose second item already waits in the first one's voice.
    std::vector<AuPlayingID> sequences;
    const std::vector<std::pair<std::vector<AuUniqueID>, uintptr_t>> playlists = {
        {{BankIdFromName("Joined_A"), BankIdFromName("Joined_B")}, 1},
        {{BankIdFromName("Gapped_A"), BankIdFromName("Gapped_B")}, 0}};
    for (const auto& [nodes, customInfo] : playlists) {
        const AuPlayingID id = OpenSampleAccurateSequence(RecordEndedItem, nodes, customInfo);
        ASSERT_NE(id, 0u);
        sequences.push_back(id);
    }
    // The gapped sequence waits between its items when the engine stops, the
    // joined one has its next item waiting in its voice.
    ASSERT_EQ(Sequence::Play(sequences[0]), AU_Success);
    Post("Play_Gapped");
    RenderUntil(20.0);
    ASSERT_EQ(Sequence::Play(sequences[1]), AU_Success);
    Post("Play_Joined");
    RenderUntil(115.0);
    {
        tov::ScopedLock guard(AuGlobalLock());
        ASSERT_GE(g_pPendingActions->Pending().Count(), 1u);
        ASSERT_GE(CAuUpperEngine::Count(), 4u);
    }
    const std::vector<std::pair<uintptr_t, AuUniqueID>> beforeStop = {
        {1, BankIdFromName("Joined_A")}};
    ASSERT_EQ(g_endedItems, beforeStop);

    AU::MusicEngine::Term();
    AU::SoundEngine::Term();
    // Cut off: no item reports its end again, and none that never ended.
    EXPECT_EQ(g_endedItems, beforeStop);

    // Nothing of the plays comes back with the next engine.
    std::free(bank);
    bank = nullptr;
    StartWithBank(HandOverBankDescription(), kHandOverObject);
    for (AuPlayingID id : sequences) EXPECT_EQ(Sequence::Play(id), AU_Fail);
    rendered = 0;
    ASSERT_TRUE(StartCapture());
    RenderUntil(300.0);
    const fv_captured_tone::Tone tone = StopCapture();
    EXPECT_FALSE(tone.heard);
    EXPECT_EQ(CAuUpperEngine::Count(), 0u);
    EXPECT_EQ(g_pPendingActions->Pending().Count() + g_pPendingActions->Paused().Count(), 0u);
    EXPECT_EQ(g_endedItems, beforeStop);
}

}  // namespace
