// The ids of the entity framework. Model, property and behaviour ids come from
// the flat-model files and are only compared; entity and event ids are drawn
// by the generators of IdGenerators.h.
#pragma once

#include <cstdint>

namespace tun {

// 0 is the invalid entity id.
using EntityID = uint64_t;
// Id of every event message and pending behaviour; 0 asks for a fresh one.
using EventID = uint64_t;
// 0 means "none" for the three file ids.
using FlatModelID = uint32_t;
using PropertyID = uint32_t;
using BehaviorID = uint32_t;

constexpr EntityID kInvalidEntityID = 0;

}  // namespace tun
