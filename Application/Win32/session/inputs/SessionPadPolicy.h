// Which pads the movies hear in the program: the pad of a signed-in player,
// or any pad while the session manages the pads itself (extended pad
// management). Without a session no pad does. The session claims none of
// the pads' keys for itself: an accepted pad's keys all reach the movies.
#pragma once

#include <cstdint>

#include "game/ui/manager/KyGFxInputRouter.h"

class TQProfileService_Win32;

class TQSessionPadPolicy final : public KyGFxPadPolicy {
public:
    // The profile service must outlive the policy; null: no player is
    // signed in.
    explicit TQSessionPadPolicy(const TQProfileService_Win32* profiles) : m_profiles(profiles) {}

    bool AcceptsPad(int32_t padIndex) const override;
    bool ClaimsPadKey(int32_t padIndex, uint32_t flashKey, bool press) const override;

private:
    const TQProfileService_Win32* m_profiles;
};
