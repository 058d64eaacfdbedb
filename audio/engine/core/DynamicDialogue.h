// Dynamic dialogue: a dialogue event picks one audio node for a list of
// argument values (each a state or switch value) from its decision tree.
//
// Thread safety: any game thread; resolving reads only the tree the bank
// gave, which never changes while a reference on its event is held.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuTypes.h"

namespace AU::SoundEngine::DynamicDialogue {

// The audio node the values lead to, or 0: the event is not loaded, the
// count is not its argument count, no branch matches, or the probability
// roll fails. Names: "" (or null) is the default branch. `candidate` is
// kept for the game's calls and changes nothing.
AuUniqueID ResolveDialogueEvent(AuUniqueID event, const AuUniqueID* values, uint32_t count,
                                uint32_t candidate = 0);
AuUniqueID ResolveDialogueEvent(const char* event, const char* const* values, uint32_t count,
                                uint32_t candidate = 0);
AuUniqueID ResolveDialogueEvent(const wchar_t* event, const wchar_t* const* values,
                                uint32_t count, uint32_t candidate = 0);

}  // namespace AU::SoundEngine::DynamicDialogue

// The draws of dialogue resolution: 0..32767 from a generator of their own,
// so that a test can seed it and the audio thread's draws never move it.
uint32_t AuDialogueRandom();
void AuSeedDialogueRandom(uint32_t seed);
