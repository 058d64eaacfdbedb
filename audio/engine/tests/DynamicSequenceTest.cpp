// Dynamic sequences: the game's calls, the playlist read on the audio thread,
// the items' notifications, pauses and closing.
#include <gtest/gtest.h>

#include "PendingTestSupport.h"
#include "audio/engine/core/DynamicSequence.h"
#include "audio/engine/core/EngineActionHost.h"
#include "audio/engine/core/ExternalSources.h"

namespace {

namespace DS = AU::SoundEngine::DynamicSequence;

// Drives dynamic sequences through the game's calls and checks what reaches the node player and
// the callback. Calls such as Play, Pause and Stop queue work that RunCommands lets the audio
// manager carry out, so results are checked after it. RecordPlay stands in for real playback and
// logs here, Heard logs notifications in the fixture, and Find looks up the sequence for its state
// and pause count. The play log is global because the node player is a plain function; SetUp
// clears it for each test.
std::vector<std::string> g_sequencePlays;
std::vector<AuUniqueID> g_refusedNodes;

// Refusing comes before logging, so a refused node never shows in the play log. The chain id is
// logged as 1 or 0, set or not, rather than by its value.
AURESULT RecordPlay(CAuAudioNode& node, const AuActionPlayRequest& request) {
    for (AuUniqueID refused : g_refusedNodes) {
        if (refused == node.ID()) return AU_Fail;
    }
    g_sequencePlays.push_back(std::to_string(node.ID()) + " after " +
                              std::to_string(request.startOffset) + " chain " +
                              std::to_string(request.chainId != 0 ? 1 : 0));
    return AU_Success;
}

class DynamicSequenceTest : public PendingActionsTest {
protected:
    void SetUp() override {
        PendingActionsTest::SetUp();
        ASSERT_EQ(audio.Init(4 * CAuCommandQueue::kChunkSize), AU_Success);
        g_pAudioMgr = &audio;
        g_pPendingActions = &pending;
        AuInstallDynamicSequenceHandlers();
        AuSetNodePlayer(&RecordPlay);
        g_sequencePlays.clear();
        g_refusedNodes.clear();
        for (AuUniqueID id : {301u, 302u, 303u}) Actor(id);
    }
    void TearDown() override {
        AuSetNodePlayer(nullptr);
        audio.Term();
        g_pAudioMgr = nullptr;
        PendingActionsTest::TearDown();
    }
    void RunCommands() {
        ASSERT_EQ(audio.RenderAudio(), AU_Success);
        ASSERT_EQ(audio.ProcessCommands(), AU_Success);
    }
    AuPlayingID OpenSequence() {
        AuPlayingID id = DS::Open(5, AU_EndOfEvent | AU_EndOfDynamicSequenceItem, &Heard, this);
        EXPECT_NE(id, 0u);
        return id;
    }
    void Fill(AuPlayingID id, std::vector<std::pair<AuUniqueID, int32_t>> items) {
        DS::Playlist* playlist = DS::LockPlaylist(id);
        ASSERT_NE(playlist, nullptr);
        for (auto [node, delay] : items) {
            // The custom info is the node id plus one: node 301 carries 302 and node 0 carries 1,
            // so the callback log shows that each item's own pointer came through.
            ASSERT_EQ(playlist->Enqueue(node, delay, reinterpret_cast<void*>(uintptr_t{node + 1})),
                      AU_Success);
        }
        EXPECT_EQ(DS::UnlockPlaylist(id), AU_Success);
    }
    // Gives a borrowed pointer: the reference is dropped before returning, so it holds only while
    // the sequence stays open.
    CAuDynamicSequence* Find(AuPlayingID id) {
        auto* sequence = static_cast<CAuDynamicSequence*>(
            g_pIndex->GetPtrAndAddRef(AuIdxDynamicSequence, id));
        if (sequence != nullptr) sequence->Release();  // the open one keeps it alive
        return sequence;
    }
    static void Heard(AuCallbackType type, AuCallbackInfo* info) {
        // The cookie is the fixture passed to Open. Open asked for two callback types, so whatever
        // is not the end of the event is an item notification.
        auto* self = static_cast<DynamicSequenceTest*>(info->cookie);
        if (type == AU_EndOfEvent) {
            self->heard.push_back("end");
        } else {
            auto* item = static_cast<AuDynamicSequenceItemCallbackInfo*>(info);
            self->heard.push_back("item " + std::to_string(item->audioNodeID) + " info " +
                                  std::to_string(reinterpret_cast<uintptr_t>(item->customInfo)));
        }
    }

    CAuAudioMgr audio;
    std::vector<std::string> heard;
};

TEST_F(DynamicSequenceTest, ItemsPlayInOrderWithTheirDelayAndNodeZeroItemsOnlyNotify) {
    AuPlayingID id = OpenSequence();
    Fill(id, {{0, 0}, {301, 10}, {302, 0}});
    EXPECT_EQ(DS::Play(id), AU_Success);
    RunCommands();
    // 10 ms at 48 kHz: 480 samples late; type 0 chains its items.
    EXPECT_EQ(g_sequencePlays, (std::vector<std::string>{"301 after 480 chain 1"}));
    // Node 0 plays nothing and is notified at once; 301 is playing, so it has no notification yet.
    EXPECT_EQ(heard, (std::vector<std::string>{"item 0 info 1"}));
    CAuDynamicSequence* sequence = Find(id);
    ASSERT_NE(sequence, nullptr);
    EXPECT_EQ(sequence->GetState(), CAuDynamicSequence::Playing);

    int32_t delay = -1;
    void* info = nullptr;
    AuExternalSourceArray* sources = nullptr;
    // Asked by hand for what follows 301: 302 comes out, then 0 from the empty playlist, which
    // turns the state to Waiting.
    EXPECT_EQ(sequence->NextItem(delay, info, sources), 302u);
    EXPECT_EQ(sequence->NextItem(delay, info, sources), 0u);
    EXPECT_EQ(sequence->GetState(), CAuDynamicSequence::Waiting);
}

TEST_F(DynamicSequenceTest, AnItemThatCannotPlayIsNotifiedAndTheNextTried) {
    // 301 is loaded but its play fails; 999 has no actor in this fixture. One Play passes over
    // both to reach 303.
    g_refusedNodes = {301, 999};
    AuPlayingID id = OpenSequence();
    Fill(id, {{301, 0}, {999, 0}, {303, 0}});
    DS::Play(id);
    RunCommands();
    EXPECT_EQ(g_sequencePlays, (std::vector<std::string>{"303 after 0 chain 1"}));
    EXPECT_EQ(heard, (std::vector<std::string>{"item 301 info 302", "item 999 info 1000"}));
}

TEST_F(DynamicSequenceTest, AWaitingSequenceStartsWhenItemsArrive) {
    AuPlayingID id = OpenSequence();
    DS::Play(id);
    RunCommands();
    CAuDynamicSequence* sequence = Find(id);
    ASSERT_NE(sequence, nullptr);
    EXPECT_EQ(sequence->GetState(), CAuDynamicSequence::Waiting);
    Fill(id, {});  // still empty: it keeps waiting
    RunCommands();
    EXPECT_EQ(sequence->GetState(), CAuDynamicSequence::Waiting);
    Fill(id, {{302, 0}});
    RunCommands();
    EXPECT_EQ(g_sequencePlays, (std::vector<std::string>{"302 after 0 chain 1"}));
    EXPECT_EQ(sequence->GetState(), CAuDynamicSequence::Playing);
}

TEST_F(DynamicSequenceTest, TwoPausesNeedTwoResumes) {
    AuPlayingID id = OpenSequence();
    Fill(id, {{301, 0}});
    DS::Play(id);
    DS::Pause(id);
    DS::Pause(id);
    DS::Resume(id);
    // One play, two pauses and a resume are carried out together here, leaving 2 - 1 = 1 pause.
    RunCommands();
    CAuDynamicSequence* sequence = Find(id);
    ASSERT_NE(sequence, nullptr);
    EXPECT_EQ(sequence->PauseCount(), 1u);
    DS::Resume(id);
    RunCommands();
    EXPECT_EQ(sequence->PauseCount(), 0u);
    // Object-wide actions count the same way.
    AuActionRecord pause;
    pause.kind = AuActionPause;
    // Called directly, not queued, so no RunCommands is needed. With no game object set, the
    // action reaches this sequence, which was opened on object 5; with object 6 it does not.
    AuDynamicSequencesOnObjectAction(pause);
    pause.gameObject = 6;  // another object: nothing
    AuDynamicSequencesOnObjectAction(pause);
    EXPECT_EQ(sequence->PauseCount(), 1u);
}

TEST_F(DynamicSequenceTest, ClosingRefusesFurtherCommandsAndEndsThePlayingIdOnce) {
    AuPlayingID id = OpenSequence();
    Fill(id, {{0, 0}});
    DS::Play(id);
    EXPECT_EQ(DS::Close(id), AU_Success);
    // Refused at once, before any command has run, while the Play queued earlier still takes
    // effect: its item is notified before the end.
    EXPECT_EQ(DS::Close(id), AU_Fail);
    EXPECT_EQ(DS::Play(id), AU_Fail);
    RunCommands();
    EXPECT_EQ(heard, (std::vector<std::string>{"item 0 info 1", "end"}));
    EXPECT_EQ(Find(id), nullptr);
    EXPECT_EQ(DS::Stop(id), AU_Fail);
    EXPECT_EQ(DS::LockPlaylist(id), nullptr);
    EXPECT_EQ(DS::UnlockPlaylist(id), AU_Fail);
}

TEST_F(DynamicSequenceTest, StopForgetsTheItemAndPendingActionsOfThePlayingId) {
    AuPlayingID id = OpenSequence();
    Fill(id, {{301, 0}, {302, 0}});
    DS::Play(id);
    RunCommands();
    // An action still pending for this playing id; Stop has to remove it along with the playing
    // item.
    Schedule(Action("item", 512, 301), 5, id);
    DS::Stop(id);
    RunCommands();
    EXPECT_EQ(pending.Pending().Count(), 0u);
    CAuDynamicSequence* sequence = Find(id);
    ASSERT_NE(sequence, nullptr);
    EXPECT_EQ(sequence->GetState(), CAuDynamicSequence::Stopped);
    DS::Play(id);  // the playlist goes on from where it was
    RunCommands();
    EXPECT_EQ(g_sequencePlays,
              (std::vector<std::string>{"301 after 0 chain 1", "302 after 0 chain 1"}));
}

TEST_F(DynamicSequenceTest, PlaylistItemsKeepTheirOwnExternalSources) {
    const uint32_t before = UsedBytes();
    {
        // The inner scope destroys the playlist before the bytes are counted again.
        DS::Playlist playlist;
        ASSERT_EQ(playlist.Enqueue(301), AU_Success);
        ASSERT_EQ(playlist.Enqueue(302), AU_Success);
        AuExternalSourceInfo source;
        source.fileName = L"line_07.wem";
        ASSERT_EQ(playlist.SetExternalSources(0, 1, &source), AU_Success);
        ASSERT_EQ(playlist.SetExternalSources(1, 1, &source), AU_Success);
        ASSERT_NE(playlist[0].externalSources, nullptr);
        // Removing 301 moves 302 to index 0, and 301's sources must go with it or the byte count
        // at the end is off.
        playlist.Remove(0);
        EXPECT_EQ(playlist[0].audioNodeID, 302u);
        ASSERT_EQ(playlist.SetExternalSources(0, 0, nullptr), AU_Success);
        EXPECT_EQ(playlist[0].externalSources, nullptr);
        // Sources are set once more so that the playlist's destructor has some to free.
        ASSERT_EQ(playlist.SetExternalSources(0, 1, &source), AU_Success);
    }
    EXPECT_EQ(UsedBytes(), before);
}

}  // namespace
