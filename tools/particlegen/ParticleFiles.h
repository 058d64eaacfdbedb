// fv_particlegen's scene files: every scene written as a scene-graph file
// under its root node's name, the older spray layouts beside them, and the
// checks that load, save, reload, clone and play them against the scenes
// built in code. Main thread.
#pragma once

#include <string>
#include <vector>

#include "tools/particlegen/ParticleScenes.h"

namespace particlegen {

struct FileEntry {
    std::string file;   // name in the folder
    std::string scene;  // the scene built in code ("" for none)
    uint32_t version;   // 0: the stream's own
    bool bigEndian;
    bool meshSystem = false;  // an older file of a mesh particle system
};

// The files `write` makes, in order.
std::vector<FileEntry> FileTable();
// Writes every file of the table into the folder; false with the reason.
bool WriteFiles(const std::string& folder, std::string* error);
// Checks every file of the folder's table; prints one line per failed
// check and the summary, answers the number that differ.
uint32_t CheckFiles(const std::string& folder, uint32_t* files, uint32_t* checks);
// A scene loaded from a file: its root, the particle system named after
// the root (or the first found) and the camera of the code scene of that
// name (else one looking at the origin). False with the reason.
bool LoadSceneFile(const std::string& path, Scene& scene, std::string* reason);

}  // namespace particlegen
