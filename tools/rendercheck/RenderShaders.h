// fv_rendercheck's shader-system checks. "compile": an HLSL file compiled
// into a .vso or .pso program file (the device layer's compiled form, the
// form the object creator reads back). "shaders": a frame of two cubes on
// the renderer: one lit through an HLSL program pair read from program
// files (the vertex program from its .hlsl source, the pixel program from
// a .pso compiled by "compile"), with WorldViewProj, MaterialDiffuse, a
// directional light's object constants and an operator entry in its
// constant map; the other drawn by a fragment shader whose programs come
// from the material's GPU program caches in FOLDER/cache (compiled on the
// first run, read from the cache files afterwards).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/main/math/KyMath.h"
#include "engine/mesh/mesh/KyMesh.h"

class KyDX9Renderer;

namespace rendercheck {

// Compiles `source` for `profile` ("vs_..." or "ps_...", chosen by the
// output's extension when null) from `entry`; writes the code whole.
bool CompileProgramFile(const std::string& source, const std::string& output, const char* entry, const char* profile,
                        std::vector<std::string>* report, std::string* error);

// A box of the half extents: four corners a face with the face's normal,
// colour and texture coordinates (POSITION, NORMAL, COLOR, TEXCOORD; the
// whole 0..1 square on each face), 36 indices; static, GPU-read streams.
KyPointer<KyMesh> MakeCubeMesh(const KyPoint3& halfExtents);

struct ShadersOutcome {
    uint32_t compiledPrograms = 0;   // the caches' compiles this run
    uint32_t cachedPrograms = 0;     // programs the cache files held at start
    bool litCubeDrawn = false;       // its centre is neither background nor black
    bool fragmentCubeDrawn = false;
};

// Draws the frame into FOLDER/shaders.png.
bool DrawShaders(KyDX9Renderer& renderer, const std::string& folder, ShadersOutcome& outcome,
                 std::vector<std::string>* report, std::string* error);

}  // namespace rendercheck
