// Segment chains: the music a chain-driven context has planned ahead, as a
// list of nodes each anchored at a sample time. Items hold a segment
// context and the timed events of that segment (play it, stop it, start or
// end a stinger, post a held-back state change); transition records of
// music switches sit between items. The owning context advances its chain
// once per audio frame.
//
// Times: an item's delay is the time from now to its anchor, or from the
// previous item's anchor while that one has not been reached; its events
// are timed from its own anchor.
//
// Thread safety: the audio thread under the engine's global lock.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuArray.h"
#include "audio/engine/core/AuTypes.h"
#include "audio/engine/music/SegmentContext.h"

class CAuChainCtx;
class CAuChainItem;
class CAuMusicChain;
struct AuPendingStateChange;
struct AuStingerRecord;

// One element of a chain: a segment item, or a switch's transition record.
class CAuChainNode {
public:
    CAuChainNode(const CAuChainNode&) = delete;
    CAuChainNode& operator=(const CAuChainNode&) = delete;
    virtual ~CAuChainNode() = default;

    // Whether the chain may drop the node.
    virtual bool IsDone() const = 0;
    // Frees a node the chain has unlinked.
    virtual void Destroy() = 0;
    // The item that follows this node as `ctx` sees the music, with its
    // delay (from now once this node's anchor has come). Past the last node
    // the chain is asked to generate one; null when there is none.
    virtual CAuChainItem* GetNext(CAuChainCtx* ctx, CAuMusicChain& chain, int32_t& nextDelay) = 0;
    // The node's events of the window: `anchor` is where its anchor lies
    // from the window's start, `frameLength` the window (the last samples
    // of the frame).
    virtual void ProcessEvents(int32_t anchor, uint32_t frameLength) = 0;

    // Items are active; transition records are driven by their switch.
    bool IsActive() const { return m_active; }
    int32_t Delay() const { return m_delay; }
    void SetDelay(int32_t delay) { m_delay = delay; }
    CAuChainNode* Next() const { return m_pNext; }

protected:
    explicit CAuChainNode(bool active) : m_active(active) {}
    // The item at or after `node` as `ctx` sees it (records answer for
    // themselves); generates one past the end of the chain.
    static CAuChainItem* Follow(CAuChainNode* node, CAuChainCtx* ctx, CAuMusicChain& chain,
                                int32_t& nextDelay);

private:
    friend class CAuMusicChain;
    CAuChainNode* m_pNext = nullptr;
    int32_t m_delay = 0;
    bool m_active;
};

// A timed event of an item besides its segment's play and stop.
struct AuChainCommand {
    enum Kind : uint32_t {
        kStinger = 0,      // plays the stinger, then (time moved on) marks its end
        kStateChange = 1,  // posts a held-back state change
    };
    int32_t time = 0;  // from the item's anchor
    Kind kind = kStinger;
    AuStingerRecord* stinger = nullptr;           // kStinger
    AuPendingStateChange* stateChange = nullptr;  // kStateChange
};

// The segment item: one segment context (or none: an empty item that only
// marks a time) and its events.
class CAuChainItem final : public CAuChainNode, public IAuSegmentCtxOwner {
public:
    // Null without memory. Takes a reference on `segmentCtx` (may be null)
    // and becomes its owner item.
    static CAuChainItem* Create(int32_t delay, CAuSegmentCtx* segmentCtx);
    CAuChainItem(int32_t delay, CAuSegmentCtx* segmentCtx);
    ~CAuChainItem() override;

    bool IsDone() const override;
    void Destroy() override;
    CAuChainItem* GetNext(CAuChainCtx* ctx, CAuMusicChain& chain, int32_t& nextDelay) override;
    void ProcessEvents(int32_t anchor, uint32_t frameLength) override;

    // The item's part of a frame: its playing segment processes the window,
    // its due events run, and its delay moves on by `consumed`.
    void ProcessFrame(int32_t anchor, uint32_t frameLength, int32_t consumed);

    // --- positioning (items that hold a segment context) ---
    // The first item of a top-level chain: `position` (from the entry cue,
    // negative in the pre-entry) sits at the anchor, the look-ahead and the
    // part of the pre-entry before it come first.
    void SetStartTopLevel(int32_t position);
    // A segment entered at `entryPosition`: with a fade-in the segment
    // starts where the fade's offset says; with `playPreEntry` the whole
    // pre-entry plays before the anchor. The play carries no fade (SetPlay).
    void SetStart(int32_t entryPosition, const AuMusicFade& fadeIn, bool playPreEntry);
    void SetPlay(const AuMusicFade& fade, int32_t time);
    // A stop before the play moves to the play, its fade shortened by as much.
    void SetStop(const AuMusicFade& fade, int32_t time);

    // --- commands ---
    // AU_InsufficientMemory.
    [[nodiscard]] AURESULT AddCommand(const AuChainCommand& command);
    // Moves to `out` the commands due after `after` (from the anchor),
    // started stingers left in place (their command marks their end).
    // AU_InsufficientMemory when `out` cannot grow (what was moved stays moved).
    [[nodiscard]] AURESULT ExtractCommands(int32_t after, AuArray<AuChainCommand>& out);
    uint32_t CommandCount() const { return m_commands.Length(); }
    const AuChainCommand& Command(uint32_t index) const { return m_commands[index]; }

    // The first point of `syncType` in the segment at or after the item's
    // position now plus `lead` samples, raised to at least the item's start
    // position; from the anchor. AU_Fail when the segment has none, or it
    // lies after `limit` (the next item's anchor, from this anchor). An
    // empty item knows only the immediate type.
    [[nodiscard]] AURESULT FindSyncPoint(int32_t lead, uint32_t syncType, bool allowPreEntry,
                                         int32_t limit, int32_t& point) const;
    // The item's position now, from the entry cue, raised to 0 and to its
    // start position: where a search for a sync point starts.
    int32_t SearchStart() const;

    // The segment context stopped (at `frameOffset` of this frame, -1 at
    // once): its play and stop are over, the commands after that time go
    // (state changes back to the renderer), the context is let go and the
    // item becomes terminal.
    void OnSegmentStopped(int32_t frameOffset) override;

    CAuSegmentCtx* SegmentCtx() const { return m_pSegmentCtx; }
    int32_t StartPosition() const { return m_startPosition; }
    int32_t PlayTime() const { return m_playTime; }
    int32_t StopTime() const { return m_stopTime; }
    const AuMusicFade& FadeIn() const { return m_fadeIn; }
    const AuMusicFade& FadeOut() const { return m_fadeOut; }
    bool IsStopPending() const { return m_stopPending; }
    int32_t Earliest() const { return m_earliest; }
    bool IsTerminal() const { return m_terminal; }
    void SetTerminal() { m_terminal = true; }
    // Holds of a switch transition: while held, the item's play waits.
    uint16_t HoldCount() const { return m_holdCount; }
    void SetHoldCount(uint16_t count) { m_holdCount = count; }
    bool IsPlayDeferred() const { return m_playDeferred; }
    void SetPlayDeferred(bool deferred) { m_playDeferred = deferred; }

private:
    // The earliest of the events still to come; 0 when none is.
    void UpdateEarliest();
    // Hands a command that will not run back: a state change to the
    // renderer, a stinger's context let go.
    static void DropCommand(const AuChainCommand& command);
    void RemoveCommandAt(uint32_t index);

    CAuSegmentCtx* m_pSegmentCtx;  // one reference, or null
    int32_t m_startPosition = 0;   // the segment position at the anchor, from the entry cue
    int32_t m_playTime = 0;        // from the anchor
    int32_t m_stopTime = 0;        // from the anchor
    AuMusicFade m_fadeIn;
    AuMusicFade m_fadeOut;
    AuArray<AuChainCommand> m_commands;
    int32_t m_earliest = 0;
    uint16_t m_holdCount = 0;
    bool m_playPending = false;
    bool m_stopPending = false;
    bool m_playDeferred = false;
    bool m_terminal = false;
};

class CAuMusicChain {
public:
    // A walk processes at most this many nodes a frame; past them the chain
    // stops generating.
    static constexpr uint32_t kMaxNodesPerFrame = 65;

    explicit CAuMusicChain(CAuChainCtx* owner) : m_pOwner(owner) {}
    CAuMusicChain(const CAuMusicChain&) = delete;
    CAuMusicChain& operator=(const CAuMusicChain&) = delete;
    virtual ~CAuMusicChain();

    // Produces and appends the item after the last one; null (delay -1)
    // when the music has no more.
    virtual CAuChainItem* GenerateNext(int32_t& delay);
    // `item` became current, entered at `entryPosition`.
    virtual void OnItemBecameCurrent(CAuChainItem* item, int32_t entryPosition);
    virtual CAuChainCtx* GetOwnerCtx() const { return m_pOwner; }
    virtual void StopGenerating() {}

    // Null without memory.
    CAuChainItem* AppendItem(int32_t delay, CAuSegmentCtx* segmentCtx);
    void InsertAfter(CAuChainNode* node, CAuChainNode* newNode);
    // One frame's window of `frameLength` samples (the last ones of the
    // frame): anchors that come make their item current, items and records
    // move on, done nodes go.
    void Process(uint32_t frameLength);
    // The items' part of the window as it would be with the chain's first
    // anchor at `anchor`, nothing consumed: a destination before its
    // transition point.
    void ProcessChainOnly(int32_t anchor, uint32_t frameLength);
    void Clear();
    // Every item's segment is told it stopped (offset 0), then all go.
    void StopAndClear();
    // In a top-level chain, no event may lie in the past: the first item
    // waits long enough, behind an empty current item.
    AURESULT PrependStartMarker();

    CAuChainNode* Head() const { return m_pHead; }
    CAuChainNode* Tail() const { return m_pTail; }
    uint32_t Count() const { return m_count; }
    CAuChainItem* Current() const { return m_pCurrent; }
    void SetCurrent(CAuChainItem* item) { m_pCurrent = item; }
    // The first item, or null.
    CAuChainItem* FirstItem() const;
    // The first item that holds a segment context, or null.
    CAuChainItem* FirstSegmentItem() const;
    // The largest lead any item's events need: what the first item's delay
    // must at least be for none of them to lie in the past.
    int32_t ComputeLead() const;

protected:
    void Append(CAuChainNode* node);

private:
    void Unlink(CAuChainNode* previous, CAuChainNode* node);
    void RemoveDoneNodes();

    CAuChainCtx* m_pOwner;
    CAuChainNode* m_pHead = nullptr;
    CAuChainNode* m_pTail = nullptr;
    CAuChainItem* m_pCurrent = nullptr;
    uint32_t m_count = 0;
};
