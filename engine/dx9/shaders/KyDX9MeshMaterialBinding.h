// How a mesh's data streams feed the vertex inputs a shader expects. The
// shader's semantic adapter table names, per input, the mesh semantic that
// fills it; KyMeshMaterialBinding::CreateBinding walks the mesh's streams
// against the table and reports each input it can build to a context, and
// the Direct3D 9 binding turns the reports into a vertex declaration and
// the list of mesh streams to set on each device stream. A binding is made
// when a shader first prepares a mesh and is kept as the material
// instance's shader data (counted by the shader).
//
// Device thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/main/object/KySharedObject.h"
#include "platform/gpu/D3D9.h"
#include "tov/Memory/Memory.h"
#include "tov/Strings/InternedString.h"

class KyDataStream;
class KyDataStreamRef;
class KyMesh;
class KySemanticAdapterTable;

class KyMeshMaterialBinding {
public:
    // What CreateBinding reports each input to.
    class BindingContext {
    public:
        virtual ~BindingContext() = default;
        // One input: the stream reference that holds it, the first element's
        // offset and format, the combined format of the elements that fill
        // it together, the renderer semantic and the component count the
        // shader expects. False fails the binding.
        virtual bool CallBack_EndOfElementLoop(uint32_t streamRefIndex, const KyDataStreamRef& streamRef,
                                               uint32_t elementOffset, uint32_t elementFormat,
                                               uint32_t combinedFormat, const KyFixedString& rendererSemantic,
                                               uint32_t rendererIndex, uint32_t componentCount,
                                               uint32_t byteOffset) = 0;

        const KyMesh* m_pkMesh = nullptr;
        uint32_t m_uiCurrentStream = 0;   // device streams used so far
        uint32_t m_uiElementCount = 0;    // inputs reported so far
    };

    // Reports every input; false (with the reasons as renderer warnings)
    // when the table does not fit the mesh.
    static bool CreateBinding(BindingContext& context, const KySemanticAdapterTable& table);
    // Shared positions fill at most this many places of one input.
    static constexpr uint32_t kMaxSharedPositions = 4;
};

class KyDX9MeshMaterialBinding : public KySharedObject {
public:
    // Elements a declaration holds besides its end marker.
    static constexpr uint32_t kMaxElements = 64;

    // A binding with one reference for the caller; null (warnings said why)
    // when the table does not fit the mesh or the device refuses the
    // declaration.
    static KyDX9MeshMaterialBinding* Create(const KyMesh* mesh, const KySemanticAdapterTable& table,
                                            bool convertBlendIndices);
    // The declaration leaves the render state's cache and goes to the
    // deferred release.
    ~KyDX9MeshMaterialBinding() override;

    gpu::IDirect3DVertexDeclaration9* GetVertexDeclaration() const { return m_pkDeclaration; }
    // Per device stream, the index of the mesh stream reference feeding it.
    const std::vector<uint16_t, tov::StdAllocator<uint16_t>>& GetStreamsToSet() const { return m_kStreamsToSet; }
    uint32_t GetStreamCount() const { return static_cast<uint32_t>(m_kStreamsToSet.size()); }
    KyDataStream* GetIndexStream() const { return m_pkIndexStream; }
    // The declaration's elements, end marker included.
    const std::vector<gpu::D3DVERTEXELEMENT9, tov::StdAllocator<gpu::D3DVERTEXELEMENT9>>& GetElements() const {
        return m_kElements;
    }

    // The device type of an engine element format, and its components;
    // false for formats the device does not take.
    static bool GetDeclarationType(uint32_t format, uint32_t& type, uint32_t& components);
    // The device usage of a renderer semantic name; false for names it lacks.
    static bool GetDeclarationUsage(const char* name, uint32_t& usage);

private:
    KyDX9MeshMaterialBinding() = default;

    gpu::IDirect3DVertexDeclaration9* m_pkDeclaration = nullptr;  // one reference
    std::vector<uint16_t, tov::StdAllocator<uint16_t>> m_kStreamsToSet;
    std::vector<gpu::D3DVERTEXELEMENT9, tov::StdAllocator<gpu::D3DVERTEXELEMENT9>> m_kElements;
    KyDataStream* m_pkIndexStream = nullptr;  // the mesh's, not counted
};
