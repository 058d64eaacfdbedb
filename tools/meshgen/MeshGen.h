// What fv_meshgen makes and runs: procedural meshes of every primitive type
// in float and half positions (with normals, texture coordinates and
// colours) and screen elements, the check that they survive a .kyf round trip with their bounds
// and normals, and a run of three-stage workflows on the task system.
// The engine's libraries must be started.
#pragma once

#include <cstdint>
#include <string>

#include "engine/main/scene/KyNode.h"

namespace meshgen {

// A node holding the twelve meshes, named "<type>_<float|half>", and the
// screen elements "screen_elements".
KyPointer<KyNode> BuildScene();

struct CheckResult {
    bool equal = false;       // the loaded tree equals the built one
    uint32_t meshes = 0;
    uint32_t boundsEqual = 0;  // bounds recomputed from the loaded positions
    uint32_t normalMeshes = 0;
    uint32_t normalsEqual = 0;  // normals recomputed from the loaded positions
    std::string error;
};
// Saves the scene into memory, loads it back and compares.
CheckResult Check();

struct TaskRunResult {
    uint32_t workflows = 0;
    uint32_t inOrder = 0;  // workflows whose last stage saw both earlier ones
    double seconds = 0.0;
};
// Restarts the task system with `workers` (0: immediate mode) and runs
// `count` workflows of three dependent tasks, `inFlight` at a time.
TaskRunResult RunWorkflows(uint32_t workers, uint32_t count, uint32_t inFlight);

}  // namespace meshgen
