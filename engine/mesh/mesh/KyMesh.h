// KyMesh: the render object of drawable geometry: data streams bound under
// semantic names, one primitive type for every submesh, the submesh count, a
// model bound, and up to seven mesh modifiers that compute parts of the data
// as tasks.
//
// The mesh drives its modifiers: the update pass completes the work due at
// SyncUpdate and SyncPostUpdate and submits what starts there, the culling
// pass (entering the visible set) completes SyncVisible work and, with a
// KyMeshCullingProcess, submits what starts there, drawing completes
// SyncRender, and removal or destruction completes everything first.
//
// Threads: the scene's thread. Between a modifier's submission and its
// completion the scene must not touch the data the modifier writes.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/main/containers/KyTArray.h"
#include "engine/main/scene/KyRenderObject.h"
#include "engine/mesh/data/KyDataStreamRef.h"
#include "engine/mesh/mesh/KyMeshModifier.h"
#include "engine/mesh/mesh/KySync.h"

class KySluicewayWorkflowManager;

class KyMesh : public KyRenderObject {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyMesh)
public:
    enum PrimitiveType : uint32_t {
        PRIMITIVE_TRIANGLES = 0,
        PRIMITIVE_TRISTRIPS = 1,
        PRIMITIVE_LINES = 2,
        PRIMITIVE_LINESTRIPS = 3,
        PRIMITIVE_QUADS = 4,
        PRIMITIVE_POINTS = 5,
        PRIMITIVE_MAX = 6,
    };
    static constexpr uint32_t kMaxModifiers = 7;
    static constexpr uint32_t kUnknownPrimitiveCount = 0xFFFFFFFF;

    KyMesh() = default;
    ~KyMesh() override;

    // ---- Streams.
    // A new single-element stream bound to (semantic, index); with a default
    // region, submesh 0 draws from region 0. Null when the stream cannot be
    // made.
    KyDataStreamRef* AddStream(const KyFixedString& semantic, uint32_t index, uint32_t format, uint32_t recordCount,
                               uint8_t access, uint32_t usage, const void* initialData = nullptr,
                               bool forceToolStream = false, bool addDefaultRegion = true);
    // Appends a reference: region map of the submesh count filled with 0,
    // element 0 bound to (semantic, index).
    KyDataStreamRef* AddStreamRef(KyDataStream* stream, const KyFixedString& semantic, uint32_t index,
                                  bool perInstance = false);
    // Appends an empty reference the caller binds; null when memory is out.
    KyDataStreamRef* AddStreamRef();
    // The first reference that binds (semantic, index); a format other than
    // 0 must be that element's, or nothing is found (later references are
    // not tried).
    KyDataStreamRef* FindStreamRef(const KyFixedString& semantic, uint32_t index, uint32_t format = 0,
                                   uint32_t* element = nullptr) const;
    // The index form: (reference, element) or (-1, -1).
    bool FindStreamRef(const KyFixedString& semantic, uint32_t index, uint32_t format, int32_t& reference,
                       int32_t& element) const;
    uint32_t GetStreamRefCount() const { return static_cast<uint32_t>(m_streamRefs.size()); }
    KyDataStreamRef* GetStreamRefAt(uint32_t index) const {
        return index < m_streamRefs.size() ? m_streamRefs[index] : nullptr;
    }
    void RemoveAllStreamRefs();
    // Deletes one reference; false when the mesh does not own it.
    bool RemoveStreamRef(KyDataStreamRef* ref);
    // Records of the submesh's region in the stream bound to (semantic,
    // index); 0 when none.
    uint32_t GetSubmeshElementCount(uint16_t submesh, const KyFixedString& semantic, uint32_t index) const;
    // The first per-vertex stream (usage vertex, not per instance).
    KyDataStreamRef* FindVertexStreamRef(uint32_t* position = nullptr) const;
    uint32_t GetVertexCount(uint16_t submesh) const;
    uint32_t GetSemanticCount(const KyFixedString& semantic) const;
    bool ContainsData(const KyFixedString& semantic, uint32_t index) const;

    uint16_t GetSubmeshCount() const { return m_submeshCount; }
    // Resizes every reference's region map; new entries take the fill.
    void SetSubmeshCount(uint16_t count, uint16_t fill = KyDataStreamRef::kNoRegion);
    uint32_t GetPrimitiveType() const { return m_primitiveType; }
    void SetPrimitiveType(uint32_t type) { m_primitiveType = type; }
    // Primitives of the type from an element count (0 when the count is
    // too short for one, and for an unknown type).
    uint32_t GetPrimitiveCount(uint32_t elementCount) const;
    static uint32_t PrimitiveCount(uint32_t type, uint32_t elementCount);
    static const char* GetPrimitiveTypeName(uint32_t type);
    // Submesh 0's primitives from its index region, else its positions.
    void UpdateCachedPrimitiveCount();
    uint32_t GetCachedPrimitiveCount() const { return m_cachedPrimitiveCount; }
    bool GetInstanced() const { return m_bInstanced; }
    void SetInstanced(bool instanced);
    // An instanced mesh's references (owned with the others): the transforms
    // of all instances, and those drawn (the same one when the instances
    // are not culled).
    KyDataStreamRef* GetInstanceTransforms() const { return m_pkInstanceTransforms; }
    void SetInstanceTransforms(KyDataStreamRef* ref) { m_pkInstanceTransforms = ref; }
    KyDataStreamRef* GetRenderedInstanceTransforms() const { return m_pkRenderedInstanceTransforms; }
    void SetRenderedInstanceTransforms(KyDataStreamRef* ref) { m_pkRenderedInstanceTransforms = ref; }
    // What an instanced mesh runs after its file is linked (the mesh
    // library installs its instancing set-up). Main thread, at start-up.
    using InstancingSetup = void (*)(KyMesh* mesh);
    static void SetInstancingSetup(InstancingSetup setup);
    const KyBound& GetModelBound() const { return m_kModelBound; }
    void SetModelBound(const KyBound& bound) { m_kModelBound = bound; }
    // From the "POSITION" stream; unchanged when it cannot be read.
    void RecomputeBound(bool toolLock = false);

    // ---- Modifiers.
    // False when the mesh has seven. The modifiers at and after the position
    // move up with their active bits; the new one is active when asked and
    // its requirements are met and it attaches.
    bool AddModifierAt(uint32_t position, KyMeshModifier* modifier, bool attach);
    bool AddModifier(KyMeshModifier* modifier, bool attach) { return AddModifierAt(m_modifierCount, modifier, attach); }
    // Completes and detaches an active one first.
    bool RemoveModifierAt(uint32_t position);
    bool RemoveModifier(KyMeshModifier* modifier);
    bool AttachModifier(KyMeshModifier* modifier);
    bool DetachModifier(KyMeshModifier* modifier);
    // Completes and detaches every active one; when all did, the streams'
    // task lock masks are reset.
    bool ResetModifiers();
    KyMeshModifier* GetModifierByType(const KyRTTI* rtti) const;
    KyMeshModifier* GetModifierAt(uint32_t position) const {
        return position < m_modifierCount ? m_spModifiers[position].Get() : nullptr;
    }
    uint32_t GetModifierCount() const { return m_modifierCount; }
    bool IsModifierActive(uint32_t position) const {
        return position < m_modifierCount && (m_activeModifiers & (1u << position)) != 0;
    }
    int32_t FindModifier(const KyMeshModifier* modifier) const;

    void SubmitModifierTasks(const KySyncArgs& args, KySluicewayWorkflowManager* manager);
    void CompleteModifierTasks(const KySyncArgs& args);
    // Completes the work of every mesh of the tree (SYNC_ANY on both sides
    // without args).
    static void CompleteSceneGraphModifiers(KyAVObject* root, const KySyncArgs* args = nullptr);

    // The first active modifier that answers the option decides; false
    // when none does.
    bool GetMaterialOption(const char* option) const;
    // Appends the mesh itself (mesh particle systems append theirs).
    virtual void AppendToMeshList(std::vector<KyMesh*>& meshes) { meshes.push_back(this); }

    // ---- Render object.
    // Completes the SyncRender work, runs the controllers' pre-draw hooks and
    // draws the mesh through the renderer's single-object draw.
    void RenderImmediate(KyRenderer& renderer) override;
    // Enters the visible set, completes the SyncVisible work and, when the
    // process is a KyMeshCullingProcess that submits modifiers, submits the
    // work that starts there into its workflow manager.
    void OnVisible(KyCullingProcess& culler) override;
    // The states gathered for drawing are kept; the materials ask again.
    void PushPropertiesDown(KyPropertyState* state) override;
    void PushEffectsDown(KyDynamicEffectState* state) override;

    // ---- Scene object.
    void SetUpdateSelectionFlags(bool& selective, bool transforms, bool& rigid) override;
    void UpdateDownward(KyUpdateProcess& process) override;
    void UpdateSelectedDownward(KyUpdateProcess& process) override;
    void UpdateWorldBound() override;

    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    void FinishLinks(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;
    void FixUpClone(KyCloneContext& context) override;

private:
    // Completes the update-time work due, runs the controllers, submits the
    // update-time work (when the process asks) and updates the world data.
    void UpdatePass(KyUpdateProcess& process, bool withProperties, bool worldData);
    bool Submit(uint32_t position, const KySyncArgs& args, KySluicewayWorkflowManager* manager);
    bool Complete(uint32_t position, const KySyncArgs& args);
    void SetActive(uint32_t position, bool active);
    // Requirements, then Attach.
    bool TryAttach(KyMeshModifier* modifier);

    KyBound m_kModelBound;
    std::vector<KyDataStreamRef*, tov::StdAllocator<KyDataStreamRef*>> m_streamRefs;  // owned
    KyDataStreamRef* m_pkInstanceTransforms = nullptr;          // one of m_streamRefs
    KyDataStreamRef* m_pkRenderedInstanceTransforms = nullptr;  // one of m_streamRefs
    KyPointer<KyMeshModifier> m_spModifiers[kMaxModifiers];
    bool m_bInstanced = false;
    uint8_t m_activeModifiers = 0;
    uint8_t m_modifierCount = 0;
    uint32_t m_primitiveType = PRIMITIVE_TRIANGLES;
    uint32_t m_cachedPrimitiveCount = kUnknownPrimitiveCount;
    uint16_t m_submeshCount = 1;
};

// A scoped lock of the stream bound to (semantic, index) of a mesh, with
// the submesh ranges of the bound element.
class KyDataStreamLock {
public:
    // A submesh's elements: the first, the bytes between two, and how many.
    struct Range {
        uint8_t* m_pointer = nullptr;
        uint32_t m_stride = 0;
        uint32_t m_count = 0;
    };

    KyDataStreamLock() = default;
    // Format 0 accepts any element format.
    KyDataStreamLock(const KyMesh* mesh, const KyFixedString& semantic, uint32_t index, uint32_t format,
                     uint8_t lockMask);
    ~KyDataStreamLock() { Release(); }
    KyDataStreamLock(const KyDataStreamLock& other) { *this = other; }
    // Releases this lock, then locks the other's stream again.
    KyDataStreamLock& operator=(const KyDataStreamLock& other);
    void Release();

    bool IsLocked() const { return m_buffer != nullptr; }
    // The submesh's elements; empty (null, 0) when the submesh maps to no
    // region of the stream, or nothing is locked.
    Range GetElementRange(uint16_t submesh) const;
    const KyDataStreamElement& GetElement() const { return m_element; }
    uint32_t GetFormat() const { return m_element.m_format; }
    uint16_t GetSubmeshCount() const { return m_submeshCount; }
    uint8_t GetLockMask() const { return m_lockMask; }
    // Whether the mesh had a stream for the pair, locked or not.
    bool Found() const { return m_ref != nullptr && m_ref->GetDataStream() != nullptr; }

private:
    KyDataStreamRef* m_ref = nullptr;
    KyDataStreamElement m_element;
    uint8_t* m_buffer = nullptr;
    uint16_t m_submeshCount = 0;
    uint8_t m_lockMask = 0;
};
