// The playlist context: plays a music playlist container. Its iterator says
// which segment comes next; its chain is kept filled a few items ahead, each
// segment anchored on the previous one's sync point by the container's
// transition rules (fades, entry points, transition segments). A switch
// above can make it jump to a playlist item; a switch's holds on its items
// keep waiting transitions from being taken back.
//
// Thread safety: the audio thread under the engine's global lock.
#pragma once

#include <cstdint>

#include "audio/engine/music/ChainContext.h"
#include "audio/engine/music/PlaylistIterator.h"

class CAuMusicPlaylistCntr;
struct AuTransitionRuleMatch;

class CAuPlaylistCtx final : public CAuChainCtx {
public:
    // Null without memory. Takes a reference on the container.
    static CAuPlaylistCtx* Create(CAuMusicPlaylistCntr& container);
    explicit CAuPlaylistCtx(CAuMusicPlaylistCntr& container);
    ~CAuPlaylistCtx() override;

    // Joins `parent` or becomes top-level music, starts the walk and plans
    // the first segments; `firstItem` is the first of them. AU_Fail when
    // nothing can play.
    [[nodiscard]] AURESULT Init(CAuMusicCtx* parent, CAuRegisteredObj* gameObject,
                                const AuMusicUserParams& params, CAuChainItem*& firstItem);
    // The plan becomes what plays: the step groups keep their new states.
    void CommitPlanning() override;
    // For a switch rule: the music starts over from the playlist item of
    // that id (0: stays as planned). The first item, or null when nothing
    // plays from there (the chain is then empty).
    CAuChainItem* JumpTo(AuUniqueID playlistItemId);

    CAuAudioNode* GetNode() const override;
    CAuMusicChain* GetChain() override { return &m_chain; }
    void OnStopped(int32_t frameOffset) override;
    // A switch transition waiting on this music cannot be taken back once
    // it holds items of this chain; done, it lets them go.
    bool CanStartTransition(CAuSwitchTransition* record) override;
    void OnTransitionDone(CAuSwitchTransition* record) override;

    const CAuPlaylistIterator& Iterator() const { return m_iterator; }

private:
    // One side of a rule, as a move from one segment to the next uses it.
    struct LeavingPart {
        AuMusicFade fade;
        uint32_t syncType;
        bool playPostExit;
    };
    struct EnteringPart {
        AuMusicFade fade;
        uint32_t entryType;
        bool playPreEntry;
    };

    // The chain of a playlist makes its own next items.
    class PlaylistChain final : public CAuMusicChain {
    public:
        explicit PlaylistChain(CAuPlaylistCtx& owner) : CAuMusicChain(&owner), m_owner(owner) {}
        CAuChainItem* GenerateNext(int32_t& delay) override;
        void OnItemBecameCurrent(CAuChainItem* item, int32_t entryPosition) override;
        void StopGenerating() override;

    private:
        CAuPlaylistCtx& m_owner;
    };

    // The last item of the chain, or null.
    CAuChainItem* LastItem() const;
    // Plans the iterator's next segment after the last item; the first item
    // it added, or null when it added none.
    CAuChainItem* Generate();
    // Appends `segmentId` after `previous` by the rule between them, through
    // its transition segment when it has one; the first item added.
    CAuChainItem* AppendByRule(CAuChainItem* previous, AuUniqueID segmentId);
    // Appends `segmentId` (0 or not loaded: an empty item where the music
    // ends) after `previous`, which is given its stop.
    CAuChainItem* AppendSegment(CAuChainItem* previous, AuUniqueID segmentId,
                                const LeavingPart& leaving, const EnteringPart& entering);
    // Where the next segment is anchored, from `previous`'s anchor.
    int32_t LeavingPoint(const CAuChainItem& previous, const LeavingPart& leaving) const;
    // Keeps `count` items ahead of `item` planned.
    void FillAhead(CAuChainItem* item, int32_t entryPosition);

    CAuMusicPlaylistCntr* m_pContainer;  // one reference
    PlaylistChain m_chain;
    CAuPlaylistIterator m_iterator;
};

// A switch rule that reached the destination through a playlist container
// above `first`'s segment makes the playlist context holding that segment
// jump to the rule's item; `first` becomes the first item from there. False
// when nothing plays from there (`first` is then null and the destination
// should be dropped); true and nothing changed for any other rule.
bool AuJumpPlaylistForRule(const AuTransitionRuleMatch& match, CAuChainItem*& first);
