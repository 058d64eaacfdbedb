// Chain-driven music contexts: the base of every context that plans its
// music as a segment chain (single segments, music switches, playlists),
// and the context of one segment played by itself, which can also seek.
//
// Thread safety: the audio thread under the engine's global lock.
#pragma once

#include <cstdint>

#include "audio/engine/music/MusicChain.h"
#include "audio/engine/music/MusicContext.h"

class CAuMusicInstance;
class CAuMusicSegment;
class CAuSwitchTransition;

class CAuChainCtx : public CAuMusicCtx {
public:
    CAuChainCtx() = default;

    // With a parent: joins it and shares its music instance. Without: the
    // renderer takes the context as top-level music and gives it a music
    // instance for `gameObject` and `params`.
    [[nodiscard]] AURESULT Init(CAuMusicCtx* parent, CAuRegisteredObj* gameObject,
                                const AuMusicUserParams& params);

    // The music instance of the top-level context above (or this one).
    CAuMusicInstance* MusicInstance() const;
    IAuMusicInstance* CreateInstance() override;

    // --- what the chain-driven contexts add, in their order ---
    // A planned start is now real (switches and playlists keep a plan they
    // could still take back until then).
    virtual void CommitPlanning() {}
    AURESULT SeekByTime(int32_t& milliseconds, bool snapToMarker) override;
    AURESULT SeekByPercent(float& fraction, bool snapToMarker) override;
    // From the current item of the chain; AU_Fail without chain or item.
    AURESULT GetSegmentInfo(AuSegmentInfo& out) override;
    // One frame's last `frameLength` samples.
    virtual void Process(uint32_t frameLength);
    // A destination before its transition point: the items' part of the
    // window with the first anchor at `anchor`, nothing consumed.
    virtual void ProcessChainOnly(int32_t anchor, uint32_t frameLength);
    virtual CAuMusicChain* GetChain() { return nullptr; }
    virtual bool IsEmptyCtx() const { return false; }
    // A held-back switch change gets its turn.
    virtual void ApplyPendingChange() {}
    // Whether a waiting transition from this context's music may still go.
    virtual bool CanStartTransition(CAuSwitchTransition* /*record*/) { return true; }
    // The transition is over (or cancelled): holds it put here are released.
    virtual void OnTransitionDone(CAuSwitchTransition* /*record*/) {}
};

// Starts a playlist's or switch's context just created (null without
// memory) under `parent`, or as top-level music, and hands back its first
// item. A context that cannot start is stopped and goes; one that started
// holds itself through what it planned, so the creation's reference is let go.
template <class Ctx>
CAuChainCtx* AuStartCreatedCtx(Ctx* ctx, CAuMusicCtx* parent, CAuRegisteredObj* gameObject,
                               const AuMusicUserParams& params, CAuChainItem*& firstItem) {
    firstItem = nullptr;
    if (ctx == nullptr) return nullptr;
    ctx->AddRef();
    if (ctx->Init(parent, gameObject, params, firstItem) != AU_Success) {
        firstItem = nullptr;
        (void)ctx->Stop(AuMusicFade{}, -1);
        ctx->Release();
        return nullptr;
    }
    ctx->Release();
    return ctx;
}

class CAuSingleSegmentCtx final : public CAuChainCtx {
public:
    // Null without memory. Takes a reference on the segment.
    static CAuSingleSegmentCtx* Create(CAuMusicSegment& segment);
    explicit CAuSingleSegmentCtx(CAuMusicSegment& segment);
    ~CAuSingleSegmentCtx() override;

    // Joins `parent` or becomes top-level music, then plans the whole
    // segment, pre-entry included. AU_Fail when there is nothing to play or
    // an item cannot be made.
    [[nodiscard]] AURESULT Init(CAuMusicCtx* parent, CAuRegisteredObj* gameObject,
                                const AuMusicUserParams& params);

    CAuAudioNode* GetNode() const override;
    CAuMusicChain* GetChain() override { return &m_chain; }
    void Process(uint32_t frameLength) override;
    void ProcessChainOnly(int32_t anchor, uint32_t frameLength) override;
    void OnStopped(int32_t frameOffset) override;
    // The first item, from the head, that holds a segment context.
    AURESULT GetSegmentInfo(AuSegmentInfo& out) override;
    // Both stop what plays at once and start again from the new position
    // (from the entry cue). The snapped value comes back when asked.
    AURESULT SeekByTime(int32_t& milliseconds, bool snapToMarker) override;
    AURESULT SeekByPercent(float& fraction, bool snapToMarker) override;

    CAuMusicSegment& Segment() const { return *m_pSegment; }

private:
    // The chain from `position` (from the entry cue) to the segment's end.
    AURESULT Start(int32_t position);
    AURESULT SeekTo(int32_t position);

    CAuMusicSegment* m_pSegment;  // one reference
    CAuMusicChain m_chain;
};
