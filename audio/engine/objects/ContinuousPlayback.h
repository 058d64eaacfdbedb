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

// A stack of the continuous containers of one play, the innermost last.
class CAuFollowOnList final : public IAuFollowOnList {
public:
    // Gives the list an item continues with (with a reference), or null.
    using Provider = CAuFollowOnList* (*)(CAuFollowOnList* argument);

    struct Item {
        CAuRandomSequenceContainer* container = nullptr;  // referenced
        CAuPlaylistState* cursor = nullptr;               // owned
        AuLoopRecord loops;
        Provider provider = nullptr;
        CAuFollowOnList* argument = nullptr;  // the provider's; referenced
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
    AURESULT PushProvider(Provider provider, CAuFollowOnList* argument);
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
    int8_t TransitionMode() const { return m_mode; }
    float TransitionTime() const { return m_transitionMs; }
    uint8_t ItemFlags() const { return m_itemFlags; }
    const AuPlayHistory& History() const { return m_history; }
    IAuFollowOnList* FollowOn() const { return m_followOn; }
    uint32_t PlayNumber() const { return m_playNumber; }

private:
    bool SeekAllowed() const;
    void ReleaseFollowOn();
    void DropDepth();
    // Posts the play-and-continue action for the next id; false when nothing
    // was posted.
    bool PostNext(uint32_t delaySamples, int32_t crossfadeMs, uint32_t chainId);

    CAuFollowOnList* m_followOn = nullptr;  // one reference
    AuPlayHistory m_history;
    float m_transitionMs = 0.0f;
    AuUniqueID m_nextId = 0;
    int8_t m_mode = 0;
    uint8_t m_itemFlags = 0;
};

// An item of a dynamic sequence: when it ends (or, when the items share one
// voice, nears its end) the sequence plays its next item.
class CAuDynamicSequencePlaybackInstance final : public CAuContinuousPlaybackInstance {
public:
    explicit CAuDynamicSequencePlaybackInstance(const AuInstanceCreateInfo& info);
    ~CAuDynamicSequencePlaybackInstance() override;
    void FetchNextItem(bool onlyIfTimed) override;
    uint32_t EndNoticeFrames() override;

private:
    CAuDynamicSequence* m_sequence;  // one reference
    bool m_moreItems = true;
    bool m_oneVoice;
};

// What the leaf nodes make for an item of a continuous play.
CAuPlaybackInstance* AuCreateContinuousInstance(const AuInstanceCreateInfo& info);

// Installs (or, with false, removes) continuous playback in the containers.
void AuInstallContinuousPlayback(bool install);

// Milliseconds to samples at the output rate, to the nearest.
uint32_t AuContinuousMsToSamples(float ms);
