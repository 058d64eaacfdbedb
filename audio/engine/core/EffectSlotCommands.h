// Commands 40 and 41: an effect put into a slot of a sound object or bus,
// shared (a bank effect) or a clone made for that slot.
//
// Thread safety: audio thread, under the engine's global lock.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuTypes.h"

// Node kinds from buses to music switches take effects; others, or a node
// not loaded, change nothing. A clone the slot does not take is released,
// since nothing else holds it.
void AuExecuteSetEffect(AuUniqueID node, uint32_t slot, AuUniqueID effect, bool shared);
// Installs the handlers of types 40 and 41; at engine start.
void AuInstallEffectSlotHandlers();
