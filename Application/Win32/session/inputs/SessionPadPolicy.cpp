// The session's choice of the pads the movies hear.
#include "Application/Win32/session/inputs/SessionPadPolicy.h"

#include "Application/Win32/profiles/ProfileService.h"
#include "Application/Win32/session/inputs/PlayerInputs.h"

// Settles each pad in a fixed order: no current inputs refuses it, extended pad management accepts
// it without asking the profiles, and otherwise it needs a non-negative player who is signed in.
bool TQSessionPadPolicy::AcceptsPad(int32_t padIndex) const {
    const TQPlayerInputs* inputs = TQPlayerInputs::GetCurrent();
    if (inputs == nullptr) return false;
    if (inputs->HasExtendedPadManagement()) return true;
    if (m_profiles == nullptr) return false;
    const int32_t player = m_profiles->GetPadPlayer(padIndex);
    return player >= 0 && m_profiles->IsPlayerSignedIn(player);
}

bool TQSessionPadPolicy::ClaimsPadKey(int32_t, uint32_t, bool) const { return false; }
