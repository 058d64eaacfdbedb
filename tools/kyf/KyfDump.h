// Listings of a loaded scene-graph file: its tables and every object's debug
// strings, or its hierarchy after an update at time 0.
#pragma once

#include <string>

class KyStream;

namespace kyf {

// The stream must have loaded with its object table kept.
std::string ListFile(const KyStream& stream);
// Each top-level placed object and its subtree: class, name, world
// translation, scale and bound, after a full update at t = 0.
std::string ListTree(const KyStream& stream);

}  // namespace kyf
