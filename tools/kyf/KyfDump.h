// Listings of a loaded scene-graph file: its tables, every object's debug
// strings and its cameras' projections, or its hierarchy after an update at
// time 0.
#pragma once

#include <string>
#include <vector>

class KyStream;

namespace kyf {

// The stream must have loaded with its object table kept. Ends with the
// cameras (ListCameras).
std::string ListFile(const KyStream& stream);
// After a full update of the top-level trees at t = 0: each camera's
// world-to-camera matrix, and where each node's centre (its world position)
// falls in the camera's viewport.
std::string ListCameras(const KyStream& stream);
// Each top-level placed object and its subtree: class, name, world
// translation, scale and bound, after a full update at t = 0.
std::string ListTree(const KyStream& stream);
// The source textures of files loaded through one texture table: each
// texture once, with the file objects that resolve to it ("shared" when
// more than one file does).
std::string ListTextures(const std::vector<const KyStream*>& streams, const std::vector<std::string>& names);

}  // namespace kyf
