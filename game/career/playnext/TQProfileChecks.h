// The checks after a profile is loaded: references to content the running
// game no longer has, or has locked again, are removed or repaired for one
// player: events at venues that are gone or locked, or with songs that no
// longer ship or are locked; Play Next items that are retired or name such
// content; equipped and custom tones whose tone or pedals are gone; a
// guitar that is not in the guitar list; a bass player without the bass
// content. Each answers true when it changed anything.
//
// Saved tones, items and events are outside input: a member of the wrong
// type reads as missing; tone and pedal keys are compared without regard
// to case and are never used as paths. Main thread only.
#pragma once

#include <cstdint>

#include "game/career/playnext/TQPlayNextItems.h"

// The slot names of a tone's "PedalList", in checking order.
extern const char* const TQEquippedToneSlots[11];

// Every check below, in order, whatever the others answered.
bool TQDestroyExpiredData(ITQPlayNextWorld& world, int32_t player);
bool TQRemoveInvalidEvents(ITQPlayNextWorld& world, int32_t player);
// The item being played is never removed.
bool TQRemoveInvalidPlayNextEntries(ITQPlayNextWorld& world, int32_t player);
// The tone slots of the player's current class.
bool TQValidateEquippedTones(ITQPlayNextWorld& world, int32_t player);
// The tones of both classes (bass only with the bass content), the custom
// tones and the guitar; the guitar class cache is left as it was found.
bool TQValidateToneAndGuitarDefaults(ITQPlayNextWorld& world, int32_t player);
bool TQResetUnavailableBassClass(ITQPlayNextWorld& world, int32_t player);
