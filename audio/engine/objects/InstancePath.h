// The position path of one playing instance: made from the instance's
// positioning copy when it is initialised, started with its voice, paused
// and resumed with it, and let go when it stops. The path writes the
// copy's emitter position, which the voice volumes read as the sound's
// place relative to the listener.
//
// Thread safety: audio thread (or the bank thread for Init), under the
// engine's global lock, like the instance that holds it.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuTypes.h"
#include "audio/engine/objects/Path.h"

struct CAuPositioningRecord;

class CAuInstancePath final : public IAuPathUser {
public:
    CAuInstancePath() = default;
    ~CAuInstancePath() { Release(); }
    CAuInstancePath(const CAuInstancePath&) = delete;
    CAuInstancePath& operator=(const CAuInstancePath&) = delete;

    // A path on the copy's playlist, when the copy is a path kind with one
    // and the path manager can make it; otherwise the instance plays
    // without a path. `saved` is the node's step-mode state (may be null).
    // The copy must outlive the path (Release first).
    void Attach(CAuPositioningRecord& copy, AuPathState* saved, AuUniqueID nodeId,
                AuPlayingID playingId);
    // With the voice: the path starts moving the emitter.
    void Start(AuPathState* saved);
    void Pause();
    void Resume();
    // The copy's loop flag reaches the path; a continuous path that looped
    // off its end starts again (or writes its last position once more).
    void FollowLoop(bool loop, AuPathState* saved);
    // Leaves the path; the path manager removes it with its last user.
    void Release();

    // The path for the next item of a continuous play to go on with (it
    // keeps its own playlist from now on), or null.
    CAuPath* HandOver();
    // Goes on with a path the item before handed over, in place of this
    // instance's own, when it runs the same playlist as `copy` and the copy
    // does not ask for a path per instance. False leaves the own path.
    bool Adopt(CAuPath* path, CAuPositioningRecord& copy);

    CAuPath* Path() const { return m_path; }

    void SetPathPosition(float x, float y, float z) override;

private:
    CAuPath* m_path = nullptr;
    float* m_emitter = nullptr;  // the copy's three position values
};
