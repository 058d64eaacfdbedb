// Walks the playlist tree of a music playlist container: groups that pick
// their children in sequence or at random, continuously or one per visit,
// each with its loops, weights, avoid-repeat window and shuffle; segment
// items that repeat. The iterator says which segment plays next.
//
// Step groups keep their selection state on the container, so it carries
// over from play to play. While a play is only planned (a switch lays a
// playlist out ahead of its transition) the first change to such a state
// saves a copy, so that an abandoned plan disturbs nothing.
//
// Thread safety: the audio thread, under the engine's global lock.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuArray.h"
#include "audio/engine/core/AuTypes.h"

class CAuMusicPlaylistCntr;
class CAuPlaylistState;
class CAuRandomState;
class CAuSequenceState;
struct AuMusicPlaylistItem;

class CAuPlaylistIterator {
public:
    // The container outlives the iterator (its context holds a reference).
    explicit CAuPlaylistIterator(CAuMusicPlaylistCntr& container);
    // An iterator still planning puts the step states back.
    ~CAuPlaylistIterator();
    CAuPlaylistIterator(const CAuPlaylistIterator&) = delete;
    CAuPlaylistIterator& operator=(const CAuPlaylistIterator&) = delete;

    // Starts planning and finds the first segment. AU_Fail when the tree has
    // none to play or memory runs out.
    [[nodiscard]] AURESULT Start();
    // Moves past the current segment: the same one while its loops last,
    // else the next the groups select. With nothing left the iterator keeps
    // no segment and stays valid, so that the music can end after the last
    // one. AU_Fail without memory (the iterator is then no longer valid).
    AURESULT Advance();
    // Goes back over the plan, then continues from the item of that id as
    // though every group above it had just selected it. AU_Fail when no item
    // has the id or nothing can play from there.
    [[nodiscard]] AURESULT JumpTo(AuUniqueID playlistItemId);
    // Puts back the step states as they were before planning changed them.
    void Rollback();
    // The plan is real: the saved states are dropped and planning ends.
    void Commit();

    bool IsValid() const { return m_valid; }
    // The music cannot go on (a segment is missing): nothing more follows.
    void Invalidate() { m_valid = false; }
    bool IsPlanning() const { return m_planning; }
    // 0 once the playlist has ended.
    AuUniqueID SegmentId() const { return m_segmentId; }

private:
    static constexpr uint8_t kCounting = 1;  // the group counts its loops
    static constexpr uint8_t kEndless = 2;   // the group never ends by itself

    // One group being walked.
    struct Frame {
        uint32_t group;      // item index in the container's tree
        uint16_t loopsLeft;  // from the group's loop count
        uint8_t flags;       // kCounting, kEndless
        // Continuous groups: the frame's own state, released with the frame.
        // Step groups: null; their state is the container's.
        CAuPlaylistState* ownState;
    };
    // A step state as it was before planning first changed it.
    struct Backup {
        uint32_t group;
        CAuPlaylistState* saved;  // owned; null: the group had none
    };
    enum class Walked { Segment, Ended, Failed };
    enum class Picked { Child, Done, Failed };

    const AuMusicPlaylistItem& Item(uint32_t index) const;
    uint32_t ChildOf(const AuMusicPlaylistItem& group, uint32_t n) const;
    bool IsStepGroup(const AuMusicPlaylistItem& item) const;
    // Groups with no segment anywhere below them are passed over.
    bool CanPlay(uint32_t item) const;
    void MakeCurrent(uint32_t item);
    void ClearCurrent();

    [[nodiscard]] bool PushFrame(uint32_t group);
    void PopFrame();
    void ReleaseStack();
    // The state a selection in `frame` changes; a step group's is made on
    // first use and saved first while planning. Null without memory.
    CAuPlaylistState* StateToChange(Frame& frame);
    [[nodiscard]] bool SaveBeforeChange(uint32_t group);
    CAuPlaylistState* NewState(const AuMusicPlaylistItem& group) const;

    // Selects in the top frame until a segment becomes current. `returning`:
    // the top frame's last child has just finished, so a step group's visit
    // may be over.
    Walked Walk(bool returning);
    Picked Select(Frame& frame, uint32_t& position);
    Picked SelectInSequence(Frame& frame, CAuSequenceState& state, uint32_t& position) const;
    Picked SelectAtRandom(Frame& frame, CAuRandomState& state, uint32_t& position);
    // False without memory.
    [[nodiscard]] bool RecordRandomPick(const AuMusicPlaylistItem& group, CAuRandomState& state,
                                        uint32_t position);
    uint32_t ChildWeight(const AuMusicPlaylistItem& group, uint32_t position) const;
    // The child at `position` counts as the one just played.
    [[nodiscard]] bool AlignTo(Frame& frame, uint32_t position);

    CAuMusicPlaylistCntr& m_container;
    AuArray<Frame> m_frames;
    AuArray<Backup> m_backups;
    AuUniqueID m_segmentId = 0;  // 0: none
    AuUniqueID m_playlistItemId = 0;
    uint16_t m_leafLoopsLeft = 0;  // 0: the segment repeats forever
    bool m_valid = false;
    bool m_planning = false;
};
