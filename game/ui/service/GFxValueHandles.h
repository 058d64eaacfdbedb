// Handles of Flash values that scripts are given in place of addresses: an
// ExternalInterface call's arguments travel to the entity's behaviour as
// one handle each, valid during the call. A handle that was never given
// out, or whose value went, finds nothing. It is the one table of the
// program: the game's script built-ins resolve their Flash handles here too.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "platform/uikit/Kit.h"

namespace GFxValueHandles {

// A copy of the value under a fresh handle (never 0, never reused); the
// movie it came from is held while the handle lives.
uint64_t Register(const uikit::Value& value, uint32_t owner, uikit::MovieView* movie = nullptr);
void Unregister(uint64_t handle);
// Null for a handle that names nothing.
const uikit::Value* Find(uint64_t handle, uint32_t* owner = nullptr);
// The movie of the handle's value; null for a handle that names nothing or
// was given without one.
uikit::MovieView* FindMovie(uint64_t handle);
uint32_t GetLiveCount();

}  // namespace GFxValueHandles
