// Continuous playback: a random or sequence container in continuous mode
// plays one child after another without a new event for each. What comes
// next travels with the play in a follow-on list; each item's instance asks
// it for the next child when its voice nears its end or ends, and posts a
// play-and-continue action that starts it.
//
// Thread safety: the audio thread under the engine's global lock; a list's
// reference count is atomic.
#pragma once

#include <atomic>
#include <cstdint>

#include "audio/engine/objects/InternalActions.h"
#include "audio/engine/objects/PlaybackInstance.h"
#include "audio/engine/objects/RanSeqContainer.h"

// A stack of the continuous containers of one play, the innermost last. A
// branch (one child of a layer or switch container inside the play) starts
// with an item that leads back to the list it split from.
class CAuFollowOnList final : public IAuFollowOnList {
public:
    struct Item {
        CAuRandomSequenceContainer* container = nullptr;  // referenced
        CAuPlaylistState* cursor = nullptr;               // owned
        AuLoopRecord loops;
        // A branch's way back: the container that split the play, whose
        // branch table counts this branch, and the list the branch rejoins.
        // Both referenced; releasing the item gives the branch's use back.
        CAuMultiPlayContainer* provider = nullptr;
        CAuFollowOnList* argument = nullptr;
    };

    // One reference, the caller's; null without memory.
    static CAuFollowOnList* Create();

    void AddRef() override { m_refs.fetch_add(1, std::memory_order_relaxed); }
    void Release() override;
    uint32_t NumItems() const override { return m_items.Length(); }
    bool SelectContinuous(uint32_t index, AuGameObjectID object, AuUniqueID& child,
                          uint16_t& position) override;
    void PopItem() override;

    // AU_InsufficientMemory when the stack cannot grow.
    AURESULT PushContainer(CAuRandomSequenceContainer& container);
    // The item of a new branch of `parent`, split by `provider` (which has
    // counted the branch's use already).
    AURESULT PushBranch(CAuMultiPlayContainer& provider, CAuFollowOnList& parent);
    // Pops the top item, a branch's: the list it rejoins when this was the
    // branch's last use (a reference, the caller's), else null.
    CAuFollowOnList* TakeBranch();
    Item& Top() { return m_items[m_items.Length() - 1]; }
    uint32_t RefCount() const { return m_refs.load(std::memory_order_relaxed); }

    CAuFollowOnList();
    ~CAuFollowOnList();

private:
    static void ReleaseItem(Item& item);

    AuArray<Item> m_items;
    std::atomic<uint32_t> m_refs{1};
};

// The instance of one item of a continuous play.
class CAuContinuousPlaybackInstance : public CAuPlaybackInstance {
public:
    // Item flags.
    enum : uint8_t { kCreatorFlag = 1 << 0, kFollowOn = 1 << 1, kFetched = 1 << 2 };

    explicit CAuContinuousPlaybackInstance(const AuInstanceCreateInfo& info);
    ~CAuContinuousPlaybackInstance() override;

    // The base Init, then the fades handed over by the item before: the
    // instance joins them as a further user, and one that already ended
    // leaves its stop or pause behind. Pauses not resumed yet start the
    // instance paused.
    AURESULT Init() override;
    void Term() override;
    void StopNow(uint32_t reason, bool silent) override;
    void PlayToEnd(CAuAudioNode* node) override;
    // Refused while a random or sequence container above overlaps or times
    // its children (modes 1, 2, 5; 4 unless the creator allowed it).
    void SeekByTime(int32_t ms, bool snap) override;
    void SeekByPercent(float percent, bool snap) override;
    void PrepareNextPlay(uint32_t msLeft) override;
    void SetFollowOnFlag(bool /*set*/) override { m_itemFlags |= kFollowOn; }
    void OnVoiceEnding() override;
    uint32_t EndNoticeFrames() override;
    // The next child of the list into the next id, the mode and the time;
    // `onlyIfTimed` leaves a branch's list alone unless it is timed.
    virtual void FetchNextItem(bool onlyIfTimed);

    AuUniqueID NextID() const { return m_nextId; }
    uint8_t ItemFlags() const { return m_itemFlags; }
    const AuPlayHistory& History() const { return m_history; }
    IAuFollowOnList* FollowOn() const { return m_followOn; }

    CAuAudioNode* Owner() const { return m_owner; }

private:
    // How the next item is launched.
    struct Launch {
        uint32_t delaySamples = 0;
        int32_t crossfadeMs = 0;    // this item fades out while the next fades in
        uint32_t chainId = 0;       // the next item continues this voice
        bool playStopFade = false;  // handed over
        bool pauseResumeFade = false;
        bool startPaused = false;  // the action waits among the paused ones
        bool afterBreak = false;
    };

    bool SeekAllowed() const;
    void ReleaseFollowOn();
    void DropDepth();
    // Joins a fade taken from the continuation record (`fadeOutBit` of the
    // fade flags, `pending` the request it leaves when it has ended).
    void JoinTakenFade(CAuTransition*& handle, uint8_t fadeOutBit, uint8_t pending);
    // Whether the next item may wait in this voice for its end.
    bool NextJoinsVoice() const;
    // Posts the play-and-continue action for the next id; false when nothing
    // was posted.
    bool PostNext(const Launch& launch);

    CAuFollowOnList* m_followOn = nullptr;  // one reference
    CAuAudioNode* m_owner = nullptr;        // the container played; one reference
    // The path handed over, from construction to Init (the action holds it).
    CAuPath* m_takenPath = nullptr;
    AuPlayHistory m_history;
    float m_transitionMs = 0.0f;
    AuUniqueID m_nextId = 0;
    int8_t m_mode = 0;
    uint8_t m_itemFlags = 0;
};

// An item of a dynamic sequence: when it ends (or, when the items share one
// voice and the game gave the item no callback data, nears its end) the
// sequence plays its next item.
class CAuDynamicSequencePlaybackInstance final : public CAuContinuousPlaybackInstance {
public:
    explicit CAuDynamicSequencePlaybackInstance(const AuInstanceCreateInfo& info);
    ~CAuDynamicSequencePlaybackInstance() override;
    // The game hears that the item ended (unless it was cut off), then the
    // sequence goes on.
    void Term() override;
    void FetchNextItem(bool onlyIfTimed) override;
    uint32_t EndNoticeFrames() override;

private:
    // Whether the next item waits for this one's Term: the item's user
    // value, the callback data the game gave it, is set.
    bool WaitsForItsEnd() const { return m_itemCustomInfo != nullptr; }

    CAuDynamicSequence* m_sequence;  // one reference
    // The item's callback data, as the sequence had them when it played it.
    void* m_itemCustomInfo = nullptr;
    AuUniqueID m_itemNode = 0;
    bool m_moreItems = true;
    bool m_oneVoice;
};

// What the leaf nodes make for an item of a continuous play.
CAuPlaybackInstance* AuCreateContinuousInstance(const AuInstanceCreateInfo& info);

// Installs (or, with false, removes) continuous playback in the containers.
void AuInstallContinuousPlayback(bool install);

// Milliseconds to samples at the output rate, to the nearest.
uint32_t AuContinuousMsToSamples(float ms);
