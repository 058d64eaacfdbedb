// Music nodes from banks the bank generator wrote: segments with meters,
// stingers and markers, tracks with clips, music switches with rules and
// entries, nested playlists; refused items that leave other banks loaded;
// clips with nothing to play; meters taken from an ancestor.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <string>
#include <vector>

#include "BankTestSupport.h"
#include "EngineFixture.h"
#include "audio/engine/bank/BankCalls.h"
#include "audio/engine/core/EngineState.h"
#include "audio/engine/music/MusicNode.h"
#include "audio/engine/music/MusicTrack.h"
#include "audio/engine/music/MusicTransitionNodes.h"
#include "tools/bankgen/BankWriter.h"
#include "tools/bankgen/ItemWriter.h"
#include "tools/bankgen/MusicBank.h"
#include "tools/bankgen/MusicItems.h"
#include "tools/bankgen/NodeBlocks.h"

namespace {

using bankgen::BankIdFromName;
using fv_bank_test::FindNode;

std::vector<uint8_t> MusicTestNodeBlock() {
    // Every node in these tests starts from the default ActorNodeBase, so a test that needs other
    // node parameters has to replace nodeBlock itself, as the one with NaN ranges does.
    return bankgen::ActorNodeBlock(bankgen::ActorNodeBase{});
}

// One source and one clip that plays all of it. The clip finds its source by media id, so the 9 in
// both places must agree. The bank built from this track carries no media, which does not stop the
// track from loading. Times are in milliseconds and come out as samples at 48 per millisecond: the
// 1000.0 here becomes a clip of 48000 samples.
bankgen::TrackDescription MusicTestTrack(const std::string& name) {
    bankgen::TrackDescription track;
    track.id = BankIdFromName(name);
    bankgen::SourceDescription source;
    source.pluginKey = bankgen::kCodecPcm;
    source.mediaId = 9;
    source.inMemorySize = 48000;
    track.sources.push_back(source);
    track.clips.push_back(bankgen::ClipDescription{0, 9, 0.0, 0.0, 0.0, 1000.0});
    track.nodeBlock = MusicTestNodeBlock();
    return track;
}

// A childless segment of one second with markers at its start, middle and end. The marker test
// counts on there being exactly three, because it finds their count by stepping back from the end
// of the item.
bankgen::SegmentDescription MusicTestSegment(const std::string& name) {
    bankgen::SegmentDescription segment;
    segment.node.id = BankIdFromName(name);
    segment.node.nodeBlock = MusicTestNodeBlock();
    segment.durationMs = 1000.0;
    segment.markers = {{1, 0.0}, {2, 500.0}, {3, 1000.0}};
    return segment;
}

// Starts a fresh engine for each test and loads generated banks into it. Loads are made without
// the global lock held; tests take the lock afterwards, for as long as they use the node pointers
// they looked up.
class MusicNodeBank : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // A fatal failure here keeps the test body from running, so no test calls into an engine
        // that did not start.
        ASSERT_EQ(Start(), AU_Success);
    }
    AURESULT Load(const bankgen::BankDescription& description, AuBankID* bankId = nullptr) {
        return m_banks.Load(description, bankId);
    }
    // The bank id is derived from the name, so banks that are to be loaded side by side in one
    // test need different names.
    static bankgen::BankDescription Bank(const std::string& name,
                                         std::vector<bankgen::Item> items) {
        bankgen::BankDescription bank;
        bank.bankId = BankIdFromName(name);
        bank.items = std::move(items);
        return bank;
    }

    // What the music bank of the bank generator holds, node by node.
    static void ExpectMusicBankNodes();

private:
    fv_bank_test::InPlaceBanks m_banks;
};

TEST_F(MusicNodeBank, TheMusicBankLinksEveryKindOfNodeAndUnloadsThem) {
    AuBankID bankId = 0;
    ASSERT_EQ(Load(bankgen::MakeMusicBank(), &bankId), AU_Success);
    // The helper holds the global lock only while it runs, so the unload below is made without it.
    // An ASSERT that fails inside the helper returns from the helper alone, and the unload is
    // still checked.
    ExpectMusicBankNodes();
    ASSERT_EQ(AU::SoundEngine::UnloadBank(bankId, nullptr), AU_Success);
    // The lookup goes through the common base class, so one loop covers the switch, segment, track
    // and playlist alike.
    for (const char* name : {"Mood", "Calm", "Calm_Track", "Song", "Verse"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(FindNode<CAuAudioNode>(name), nullptr);
    }
}

void MusicNodeBank::ExpectMusicBankNodes() {
    tov::ScopedLock guard(AuGlobalLock());

    auto* mood = FindNode<CAuMusicSwitch>("Mood");
    ASSERT_NE(mood, nullptr);
    EXPECT_EQ(mood->NodeType(), AuNodeMusicSwitch);
    EXPECT_EQ(mood->ChildCount(), 2u);
    EXPECT_EQ(mood->GroupId(), BankIdFromName(bankgen::kMusicSwitchGroup));
    EXPECT_EQ(mood->EntryCount(), 2u);
    AuUniqueID node = 0;
    EXPECT_EQ(mood->GetSwitchNode(BankIdFromName(bankgen::kMusicSwitchTense), node), AU_Success);
    EXPECT_EQ(node, BankIdFromName("Tense"));
    // A value without an entry is not an error: the call still returns AU_Success and gives the
    // node of the default value.
    EXPECT_EQ(mood->GetSwitchNode(BankIdFromName("Elsewhere"), node), AU_Success);
    EXPECT_EQ(node, BankIdFromName("Calm"));  // the default value's
    ASSERT_EQ(mood->RuleCount(), 1u);
    const AuTransitionRule& rule = mood->Rule(0);
    EXPECT_EQ(rule.sourceId, AuTransitionRule::kAny);
    EXPECT_EQ(rule.syncType, uint32_t{AuMusicSync_NextBar});
    EXPECT_EQ(rule.sourceFade.time, 100u);
    EXPECT_FALSE(rule.hasTransitionSegment);
    ASSERT_EQ(mood->StingerCount(), 1u);
    EXPECT_EQ(mood->Stinger(0).triggerId, BankIdFromName("Hit"));
    EXPECT_EQ(mood->Stinger(0).segmentId, BankIdFromName("Sting"));
    EXPECT_EQ(mood->Stinger(0).dontRepeatTime, 1000u);

    auto* calm = FindNode<CAuMusicSegment>("Calm");
    ASSERT_NE(calm, nullptr);
    EXPECT_EQ(calm->Parent(), mood);
    EXPECT_EQ(calm->Grid().GetDuration(), 96000);
    EXPECT_EQ(calm->Grid().GetActiveDuration(), 96000);
    // The segment has no meter of its own: the switch's.
    EXPECT_FALSE(calm->OwnMeter().hasOwnMeter);
    const AuMusicMeter meter = calm->EffectiveMeter();
    // 24000 samples are half a second, which is 120 beats per minute. Four such beats make the bar
    // of 96000, and the grid is one bar long.
    EXPECT_EQ(meter.beatDuration, 24000);
    EXPECT_EQ(meter.barDuration, 96000);
    EXPECT_EQ(meter.gridPeriod, 96000);

    auto* track = FindNode<CAuMusicTrack>("Calm_Track");
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->Parent(), calm);
    EXPECT_EQ(track->NodeCategory(), 8u);
    ASSERT_EQ(track->SourceCount(), 1u);
    // 4800 samples are 100 ms. The look-ahead belongs to the track and is also written to its
    // source, so both places must show the same number.
    EXPECT_EQ(track->LookAhead(), 4800);
    EXPECT_EQ(track->Source(0)->lookAhead, 4800);
    ASSERT_EQ(track->ClipCount(), 1u);
    const AuTrackClip& clip = track->Clip(0);
    EXPECT_EQ(clip.startPosition, 0);
    // The clip is four times as long as its source: 96000 / 24000 = 4 passes of the tone.
    EXPECT_EQ(clip.clipLength, 96000);  // the tone looped over the bar
    EXPECT_EQ(clip.sourceDuration, 24000);
    EXPECT_EQ(clip.sourceOffset, 0);

    auto* song = FindNode<CAuMusicPlaylistCntr>("Song");
    ASSERT_NE(song, nullptr);
    // The playlist is a tree kept in a flat array: the root at index 0, its two children, and the
    // two children of the inner group, 1 + 2 + 2 = 5. PlaylistChild turns a parent and a child
    // number into an index for PlaylistItem, and an item's parent is such an index too.
    ASSERT_EQ(song->PlaylistItemCount(), 5u);
    const AuMusicPlaylistItem& root = song->PlaylistItem(0);
    EXPECT_EQ(root.parent, AuMusicPlaylistItem::kNoParent);
    EXPECT_EQ(root.loopCount, 2);
    ASSERT_EQ(root.childCount, 2u);
    EXPECT_FALSE(root.usesWeights);
    EXPECT_EQ(song->PlaylistItem(song->PlaylistChild(root, 0)).segmentId, BankIdFromName("Verse"));
    const AuMusicPlaylistItem& group = song->PlaylistItem(song->PlaylistChild(root, 1));
    // A group names no segment, so its segment id is 0; only the leaves carry one.
    EXPECT_EQ(group.segmentId, 0u);
    EXPECT_EQ(group.rsType, 3u);
    EXPECT_EQ(group.parent, 0u);
    EXPECT_TRUE(group.usesWeights);
    ASSERT_EQ(group.childCount, 2u);
    EXPECT_EQ(song->PlaylistItem(song->PlaylistChild(group, 0)).segmentId,
              BankIdFromName("Chorus"));
    EXPECT_EQ(song->PlaylistItem(song->PlaylistChild(group, 1)).weight, 30);
}

}  // namespace

namespace {

void PatchMusicCount(bankgen::Item& item, size_t offset, uint32_t value) {
    // The four bytes must lie within the body. On failure this returns from the helper only,
    // leaving the item unpatched.
    ASSERT_LE(offset + 4, item.body.size());
    // Counts are stored low byte first: a value of 4 is written as 04 00 00 00. The body keeps its
    // size, so only the count changes and the data behind it stays as it was.
    for (int i = 0; i < 4; ++i) item.body[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Where the stinger count lies in the body of a segment, switch or playlist.
size_t StingerCountOffset(const bankgen::MusicNodeDescription& node) {
    // The body begins with the node block, then a four-byte child count and four bytes for each
    // child id. Another 23 bytes of fixed size precede the stinger count. With no children the
    // offset is the node block's size + 27. A change to this layout in the bank writer has to be
    // followed here.
    return node.nodeBlock.size() + 4 + 4 * node.children.size() + 23;
}

// Two default rules and two entries, each a switch value followed by a node id. No node with the
// id 2 or 4 exists in these tests, and the switch loads all the same, so entries need not name
// loaded nodes. The fixed number of entries is what lets a test find their count from the end of
// the item.
bankgen::MusicSwitchDescription MusicTestSwitch(const std::string& name) {
    bankgen::MusicSwitchDescription node;
    node.node.id = BankIdFromName(name);
    node.node.nodeBlock = MusicTestNodeBlock();
    node.rules.resize(2);
    node.entries = {{1, 2}, {3, 4}};
    return node;
}

// Items are given as segment id, item id and number of children: a root with two children, then
// the leaves for segments 5 and 6. Those segments are not loaded either, which does not keep the
// playlist from loading.
bankgen::MusicPlaylistDescription MusicTestPlaylist(const std::string& name) {
    bankgen::MusicPlaylistDescription node;
    node.node.id = BankIdFromName(name);
    node.node.nodeBlock = MusicTestNodeBlock();
    node.rules.resize(1);
    node.items = {{0, 1, 2}, {5, 2}, {6, 3}};
    return node;
}

TEST_F(MusicNodeBank, CountsThatRunPastTheirItemAreRefusedAndOtherBanksStay) {
    // A good bank goes in first, so that each refusal below can be checked for leaving it alone.
    ASSERT_EQ(Load(Bank("Keeper", {bankgen::MusicSegmentItem(MusicTestSegment("Keeper"))})),
              AU_Success);

    struct Row {
        const char* name;
        bankgen::Item item;
    };
    std::vector<Row> rows;
    {
        bankgen::SegmentDescription segment = MusicTestSegment("Bad_Markers");
        bankgen::Item item = bankgen::MusicSegmentItem(segment);
        // Markers end the item and take 12 bytes each, so their count lies 12 * 3 + 4 = 40 bytes
        // before the end. Claiming 4 markers asks for 48 bytes where 36 are left.
        PatchMusicCount(item, item.body.size() - 12 * 3 - 4, 4);
        rows.push_back({"a marker count", item});
    }
    {
        bankgen::SegmentDescription segment = MusicTestSegment("Bad_Stingers");
        segment.node.stingers.resize(1);
        bankgen::Item item = bankgen::MusicSegmentItem(segment);
        // The largest 32-bit count: adding to it or multiplying it in 32 bits would wrap round to
        // something small, so this row also covers a length check that overflows.
        PatchMusicCount(item, StingerCountOffset(segment.node), 0xFFFFFFFF);
        rows.push_back({"a stinger count", item});
    }
    {
        bankgen::TrackDescription track = MusicTestTrack("Bad_Clips");
        bankgen::Item item = bankgen::MusicTrackItem(track);
        bankgen::BankBytes source;
        bankgen::AppendSourceDescription(source, track.sources[0]);
        // A track's body begins with a four-byte source count and the sources themselves, and the
        // clip count comes next. The source is serialised again on its own just to learn its size.
        PatchMusicCount(item, 4 + source.Size(), 2);
        rows.push_back({"a clip count", item});
    }
    {
        bankgen::MusicSwitchDescription node = MusicTestSwitch("Bad_Rules");
        bankgen::Item item = bankgen::MusicSwitchItem(node);
        // The node has no stingers, so the rule count follows directly after the four bytes of the
        // stinger count. Multiplied by an element size of 16, this count would be exactly 2^32,
        // which is 0 in 32 bits.
        PatchMusicCount(item, StingerCountOffset(node.node) + 4, 0x10000000);
        rows.push_back({"a rule count", item});
    }
    {
        bankgen::MusicSwitchDescription node = MusicTestSwitch("Bad_Entries");
        bankgen::Item item = bankgen::MusicSwitchItem(node);
        // Entries come last at 8 bytes each, so the count lies 8 * 2 + 4 = 20 bytes before the
        // end. A third entry would start where the body stops.
        PatchMusicCount(item, item.body.size() - 8 * 2 - 4, 3);
        rows.push_back({"a switch-entry count", item});
    }
    {
        bankgen::MusicPlaylistDescription node = MusicTestPlaylist("Bad_Playlist");
        bankgen::Item item = bankgen::MusicPlaylistItem(node);
        // Playlist items come last at 24 bytes each, so their count lies 24 * 3 + 4 = 76 bytes
        // before the end.
        PatchMusicCount(item, item.body.size() - 24 * 3 - 4, 4);
        rows.push_back({"a playlist count", item});
    }
    {
        bankgen::MusicPlaylistDescription node = MusicTestPlaylist("Bad_Children");
        // No count is patched here, as the item count of 3 is true. The tree itself asks for too
        // much: the root claims one child and that group two, which takes 1 + 1 + 2 = 4 items.
        node.items = {{0, 1, 1}, {0, 2, 2}, {5, 3}};  // the inner group lacks a child
        rows.push_back({"playlist children past the items", bankgen::MusicPlaylistItem(node)});
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Load(Bank(row.name, {row.item})), AU_BankReadShort);
        EXPECT_EQ(FindNode<CAuAudioNode>(row.name), nullptr);
        // Looked up after every row, so a refusal that took away more than its own bank shows at
        // the row that caused it.
        EXPECT_NE(FindNode<CAuMusicSegment>("Keeper"), nullptr);
    }
    // The same items with their true counts load.
    bankgen::MusicPlaylistDescription nested = MusicTestPlaylist("Nested");
    // The tree of the refused playlist with its fourth item added, which shows that nesting as
    // such is accepted.
    nested.items = {{0, 1, 1}, {0, 2, 2}, {5, 3}, {6, 4}};
    EXPECT_EQ(Load(Bank("Good", {bankgen::MusicTrackItem(MusicTestTrack("Good_Track")),
                                 bankgen::MusicSwitchItem(MusicTestSwitch("Good_Switch")),
                                 bankgen::MusicPlaylistItem(MusicTestPlaylist("Good_List")),
                                 bankgen::MusicPlaylistItem(nested)})),
              AU_Success);
}

TEST_F(MusicNodeBank, ClipsWithNothingToPlayAreDroppedAndOffsetsWrapIntoTheSource) {
    bankgen::TrackDescription track = MusicTestTrack("Clips");
    // Each clip is given as subtrack, media id, start, begin trim, end trim and source duration.
    // Its length is duration - begin trim + end trim, so the second row gives 1000 - 500 - 500 = 0
    // and the third -300. The fourth is over 100 ms long, but its source of 0.005 ms is 0.24
    // samples, which leaves nothing to loop.
    track.clips = {
        {0, 9, 0.0, 0.0, 0.0, 1000.0},        // the whole source
        {0, 9, 0.0, 500.0, -500.0, 1000.0},   // length 0
        {0, 9, 0.0, 500.0, -800.0, 1000.0},   // length below 0
        {0, 9, 0.0, 0.0, 100.0, 0.005},       // a source shorter than a sample
        {1, 9, 1000.0, -250.0, 0.0, 1000.0},  // starts a quarter second before the source
    };
    track.subtrackCount = 2;
    ASSERT_EQ(Load(Bank("ClipBank", {bankgen::MusicTrackItem(track)})), AU_Success);
    tov::ScopedLock guard(AuGlobalLock());
    auto* clips = FindNode<CAuMusicTrack>("Clips");
    ASSERT_NE(clips, nullptr);
    EXPECT_EQ(clips->SubtrackCount(), 2u);
    ASSERT_EQ(clips->ClipCount(), 2u);
    const AuTrackClip& whole = clips->Clip(0);
    EXPECT_EQ(whole.clipLength, 48000);
    EXPECT_EQ(whole.sourceOffset, 0);
    const AuTrackClip& early = clips->Clip(1);
    EXPECT_EQ(early.subtrack, 1u);
    // The begin trim moves the start as well: 1000 - 250 = 750 ms, or 36000 samples. The length
    // grows to 1000 + 250 = 1250 ms, or 60000 samples. The offset of -250 ms wraps into the source
    // of 1000 ms and becomes 750 ms, again 36000.
    EXPECT_EQ(early.startPosition, 36000);
    EXPECT_EQ(early.clipLength, 60000);
    EXPECT_EQ(early.sourceDuration, 48000);
    EXPECT_EQ(early.sourceOffset, 36000);
}

// A track whose pitch (and other) random ranges are not numbers plays with
// finite values: no NaN pitch reaches its voices' resampler.
TEST_F(MusicNodeBank, ATracksRangesThatAreNotNumbersDrawFiniteValues) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    bankgen::TrackDescription track = MusicTestTrack("NaNRanges");
    bankgen::ActorNodeBase base;
    // Pitch is NaN throughout, while volume mixes a NaN with finite numbers, so both a wholly and
    // a partly unusable range are drawn from.
    base.params.pitch = {nan, nan, nan};
    base.params.volume = {0.0f, nan, 3.0f};
    track.nodeBlock = bankgen::ActorNodeBlock(base);
    ASSERT_EQ(Load(Bank("NaNBank", {bankgen::MusicTrackItem(track)})), AU_Success);
    tov::ScopedLock guard(AuGlobalLock());
    auto* node = FindNode<CAuMusicTrack>("NaNRanges");
    ASSERT_NE(node, nullptr);
    // Ranges are drawn at random, so several draws are made. A NaN in either the parameters or the
    // offsets makes their sum NaN, so checking the sum covers both.
    for (int draw = 0; draw < 4; ++draw) {
        AuAudioParams params;
        AuAudioParams offsets;
        ASSERT_EQ(node->GetAudioParameters(params, AuMaskAll, nullptr, AU_INVALID_GAME_OBJECT,
                                           true, &offsets, false),
                  AU_Success);
        EXPECT_TRUE(std::isfinite(params.pitch + offsets.pitch));
        EXPECT_TRUE(std::isfinite(params.volume + offsets.volume));
    }
}

TEST_F(MusicNodeBank, ANodeWithAnInvalidMeterPlaysByItsAncestorsOrTheDefault) {
    struct Row {
        const char* name;
        float tempo;
        uint8_t beatsPerBar;
        uint8_t beatValue;
        double gridPeriodMs;
    };
    // Each row spoils one part of the meter and leaves the others usable, so every part has to be
    // checked for itself.
    const Row rows[] = {{"tempo 0", 0.0f, 4, 4, 1000.0},
                        {"no beats per bar", 90.0f, 0, 4, 1000.0},
                        {"no beat value", 90.0f, 4, 0, 1000.0},
                        {"no grid", 90.0f, 4, 4, 0.0}};
    uint32_t index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Node ids come from names, and loading a known id again keeps the existing node, so each
        // row needs names of its own.
        const std::string suffix = std::to_string(++index);
        bankgen::SegmentDescription inner = MusicTestSegment("Inner" + suffix);
        inner.node.overrideMeter = true;
        inner.node.tempo = row.tempo;
        inner.node.beatsPerBar = row.beatsPerBar;
        inner.node.beatValue = row.beatValue;
        inner.node.gridPeriodMs = row.gridPeriodMs;
        // The same invalid meter on a segment that no node lists as a child: with no ancestor to
        // ask, it has to fall back to the default.
        bankgen::SegmentDescription lonely = inner;
        lonely.node.id = BankIdFromName("Lonely" + suffix);
        // 60 beats per minute in 3/4 with a grid of one second.
        bankgen::MusicSwitchDescription outer = MusicTestSwitch("Outer" + suffix);
        outer.node.children = {inner.node.id};
        outer.node.overrideMeter = true;
        outer.node.tempo = 60.0f;
        outer.node.beatsPerBar = 3;
        outer.node.gridPeriodMs = 1000.0;
        ASSERT_EQ(Load(Bank("Meters" + suffix,
                            {bankgen::MusicSegmentItem(inner), bankgen::MusicSegmentItem(lonely),
                             bankgen::MusicSwitchItem(outer)})),
                  AU_Success);
        // Taken after the load and released at the end of each round, so the next row's bank is
        // loaded without the lock held.
        tov::ScopedLock guard(AuGlobalLock());
        const AuMusicMeter fromOuter = FindNode<CAuMusicSegment>("Inner" + suffix)->EffectiveMeter();
        // At 60 beats per minute a beat is one second, 48000 samples. Three make the bar of
        // 144000, and the grid of 1000 ms is again 48000. None of these equals the default below,
        // so the two cases cannot be mistaken for each other.
        EXPECT_EQ(fromOuter.beatDuration, 48000);
        EXPECT_EQ(fromOuter.barDuration, 144000);
        EXPECT_EQ(fromOuter.gridPeriod, 48000);
        const AuMusicMeter fallback = FindNode<CAuMusicSegment>("Lonely" + suffix)->EffectiveMeter();
        // The default meter is 120 beats per minute in bars of four, with a grid of one bar.
        EXPECT_EQ(fallback.beatDuration, 24000);
        EXPECT_EQ(fallback.barDuration, 96000);
        EXPECT_EQ(fallback.gridPeriod, 96000);
    }
}

// The second bank describes the same track id with every setting changed. Sources, clips and the
// subtrack count follow the second bank; look-ahead, loop count and track type stay as the first
// bank set them.
TEST_F(MusicNodeBank, ATrackNamedAgainTakesTheNewSourcesAndClipsOnly) {
    bankgen::TrackDescription first = MusicTestTrack("Shared");
    first.lookAheadMs = 100;
    first.loopCount = 3;
    first.trackType = 2;
    first.subtrackCount = 3;
    bankgen::TrackDescription second = first;
    second.sources.push_back(second.sources[0]);
    second.sources[1].mediaId = 10;
    second.clips = {{0, 10, 0.0, 0.0, 0.0, 500.0}, {1, 9, 500.0, 0.0, 0.0, 500.0}};
    second.subtrackCount = 2;
    second.lookAheadMs = 500;
    second.loopCount = 7;
    second.trackType = 1;
    ASSERT_EQ(Load(Bank("First", {bankgen::MusicTrackItem(first)})), AU_Success);
    ASSERT_EQ(Load(Bank("Second", {bankgen::MusicTrackItem(second)})), AU_Success);
    tov::ScopedLock guard(AuGlobalLock());
    auto* track = FindNode<CAuMusicTrack>("Shared");
    ASSERT_NE(track, nullptr);
    // Media 9 is in both banks and counts once; only media 10 is added. The clips are replaced,
    // not appended, or there would be three.
    ASSERT_EQ(track->SourceCount(), 2u);
    // The new source takes the track's look-ahead of 100 ms, 4800 samples, and not the 24000 that
    // the second bank's 500 ms would give.
    EXPECT_EQ(track->FindSource(10)->lookAhead, 4800);  // the first bank's look-ahead
    EXPECT_EQ(track->ClipCount(), 2u);
    EXPECT_EQ(track->SubtrackCount(), 2u);
    EXPECT_EQ(track->LookAhead(), 4800);
    EXPECT_EQ(track->LoopCount(), 3);
    EXPECT_EQ(track->Type(), CAuMusicTrack::Sequence);
}

TEST_F(MusicNodeBank, ASequenceTrackWalksItsSubtracksAcrossPlays) {
    bankgen::TrackDescription track = MusicTestTrack("Walker");
    track.trackType = 2;
    track.subtrackCount = 3;
    ASSERT_EQ(Load(Bank("Walk", {bankgen::MusicTrackItem(track)})), AU_Success);
    tov::ScopedLock guard(AuGlobalLock());
    auto* walker = FindNode<CAuMusicTrack>("Walker");
    ASSERT_NE(walker, nullptr);
    std::vector<uint32_t> played;
    // The position is kept in the node between calls and wraps after the last subtrack. Subtracks
    // 1 and 2 have no clips here and still get their turn.
    for (int i = 0; i < 5; ++i) played.push_back(walker->SelectSubtrack());
    EXPECT_EQ(played, (std::vector<uint32_t>{0, 1, 2, 0, 1}));
}

TEST_F(MusicNodeBank, EachMusicNodeTakesOnlyItsKindsOfChildren) {
    tov::ScopedLock guard(AuGlobalLock());
    CAuMusicSegment* segment = CAuMusicSegment::Create(101);
    CAuMusicSegment* other = CAuMusicSegment::Create(102);
    CAuMusicTrack* track = CAuMusicTrack::Create(103);
    CAuMusicSwitch* musicSwitch = CAuMusicSwitch::Create(104);
    CAuMusicPlaylistCntr* playlist = CAuMusicPlaylistCntr::Create(105);
    CAuSound* sound = CAuSound::Create(106);
    CAuMusicSwitch* inner = CAuMusicSwitch::Create(107);
    CAuMusicSwitch* lone = CAuMusicSwitch::Create(108);
    struct Row {
        const char* name;
        CAuAudioNode* parent;
        AuUniqueID child;
        AURESULT expected;
    };
    // The rows share their nodes and depend on their order. Segment 102 has to join the playlist
    // before the switch can refuse it for having a parent. Track 103 already has one when the
    // switch is asked, yet the answer is AU_NotCompatible, so the kind is checked before the
    // parent. Switch 107 is still free after the playlist refused it.
    const Row rows[] = {
        {"a segment takes a track", segment, 103, AU_Success},
        {"a segment takes no sound", segment, 106, AU_NotCompatible},
        {"a segment takes no segment", segment, 102, AU_NotCompatible},
        {"a playlist takes no switch", playlist, 107, AU_NotCompatible},
        {"a playlist takes a segment", playlist, 102, AU_Success},
        {"a switch takes no segment with a parent", musicSwitch, 102, AU_ChildAlreadyHasAParent},
        {"a switch takes no track", musicSwitch, 103, AU_NotCompatible},
        {"a switch takes a switch", musicSwitch, 107, AU_Success},
        {"a switch takes a playlist", musicSwitch, 105, AU_Success},
        {"a switch takes itself not", lone, 108, AU_CannotAddItselfAsAChild},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.parent->AddChild(row.child), row.expected);
    }
    // Each node gives back the reference its Create returned, still under the lock, with parents
    // listed before their children.
    for (CAuIndexedObject* node : std::vector<CAuIndexedObject*>{
             musicSwitch, playlist, segment, other, track, sound, inner, lone}) {
        node->Release();
    }
}

}  // namespace
