// What the shader system's tests share: the library started (pools,
// factories, creators), a renderer on the simulating device, meshes of
// data streams the tests describe, HLSL programs made through the program
// factory, and the shader factory's error lines.
#pragma once

#include <string>
#include <vector>

#include "engine/dx9/programs/KyD3DShaderProgramFactory.h"
#include "engine/dx9/shaders/KyD3DShader.h"
#include "engine/dx9/shaders/KyDX9ShaderSystem.h"
#include "engine/dx9/tests/KyDX9TestSupport.h"
#include "engine/mesh/mesh/KyMesh.h"

namespace dx9test {

// One element of a test stream: its format and the semantic it is bound to.
struct ElementSpec {
    uint32_t format;
    const char* semantic;
    uint32_t index;
};

class ShaderTest : public DX9Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A stream of the elements, `records` long, GPU-readable vertex data
    // unless said otherwise, added to the mesh with a region per submesh. A
    // tool stream keeps its access as given (the renderer's adds GPU reads
    // to vertex data).
    KyDataStreamRef* AddStream(KyMesh& mesh, const std::vector<ElementSpec>& elements, uint32_t records,
                               uint8_t access = KyDataStream::CPU_WRITE_STATIC | KyDataStream::GPU_READ,
                               uint32_t usage = KyDataStream::USAGE_VERTEX, bool toolStream = false);
    // A triangle list of positions (and an index stream of `indices`).
    KyPointer<KyMesh> TriangleMesh(uint32_t vertices, uint32_t indices);
    KyD3DVertexShader* VertexProgram(const char* name, const char* text);
    KyD3DPixelShader* PixelProgram(const char* name, const char* text);
    // Error lines of the shader factory since SetUp.
    static std::vector<std::string>& FactoryErrors();
    // The report flag each of those lines was made with.
    static std::vector<uint32_t>& FactoryReportFlags();

    std::vector<KyPointer<KyGPUProgram>> programs;
};

// A vertex program that reads a position and hands a colour through.
extern const char* const kPositionProgram;
extern const char* const kColorPixelProgram;

}  // namespace dx9test
