// KyMeshScreenElements: flat screen-space geometry (glyph quads, overlays,
// interface pieces): a growable set of polygons, each a run of vertices and
// triangles in the mesh's shared position, normal, colour, texture and
// index streams, reached through handles that Insert hands out.
//
// Counts are 16 bits: an Insert whose vertices, indices or polygons would
// pass 65,535 is refused. RemoveAll frees every handle.
//
// Threads: the scene's thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/mesh/mesh/KyMesh.h"

class KyMeshScreenElements : public KyMesh {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyMeshScreenElements)
public:
    static constexpr uint16_t kFreeHandle = 0xFFFF;
    static constexpr uint32_t kMaxCount = 0xFFFF;

    struct Polygon {
        uint16_t m_usNumVertices = 0;
        uint16_t m_usVOffset = 0;
        uint16_t m_usNumTriangles = 0;
        uint16_t m_usIOffset = 0;
        bool operator==(const Polygon&) const = default;
    };

    // Empty: no streams (the loader's and the clone's form).
    KyMeshScreenElements();
    // Every count and step at least 1; indices are three per triangle. The
    // streams take the access mask; colours are BGRA bytes when asked or on
    // the Direct3D 9 renderer, else four floats. Normals start at (0,0,-1).
    KyMeshScreenElements(bool normals, bool colors, uint16_t textureSets, uint16_t maxPolygons,
                         uint16_t polygonGrowBy, uint16_t maxVertices, uint16_t vertexGrowBy, uint16_t maxTriangles,
                         uint16_t triangleGrowBy, uint8_t access = 0x15, bool bgraColors = false);
    ~KyMeshScreenElements() override;

    // A polygon of V vertices and T triangles (T = 0: a fan over the
    // vertices; with T > 0 the indices, three a triangle, count from the
    // polygon's first vertex). Its handle, or -1 for V < 3, for T > 0
    // without indices, and when a count would pass 65,535.
    int32_t Insert(uint16_t vertices, uint16_t triangles = 0, const uint32_t* indices = nullptr);
    // Empties the polygons and frees every handle.
    void RemoveAll();
    // Four-vertex polygons: corners (x, y), (x, y + h), (x + w, y + h),
    // (x + w, y).
    bool SetRectangle(int32_t handle, float x, float y, float width, float height);
    bool SetTextureRectangle(int32_t handle, uint16_t set, float left, float top, float right, float bottom);
    // One (u, v) pair per vertex of the polygon.
    bool SetTexCoords(int32_t handle, uint16_t set, const float* coordinates);
    bool IsBoundDirty() const { return m_bBoundDirty; }
    // The bound of the vertices in use.
    void UpdateBound();

    // Locks every stream with the mask and keeps the pointers: until
    // UnlockAll the operations write through them.
    bool LockAll(uint8_t mask);
    void UnlockAll();
    bool IsAllLocked() const { return m_bAllLocked; }

    KyDataStream* GetPositionStream() const { return StreamOf(kPositionSemantic, 0, E::F_FLOAT32_3); }
    KyDataStream* GetNormalStream() const { return StreamOf(kNormalSemantic, 0, E::F_FLOAT32_3); }
    KyDataStream* GetColorStream() const { return StreamOf(kColorSemantic, 0, m_eColorFormat); }
    KyDataStream* GetTexCoordStream(uint16_t set) const { return StreamOf(kTexCoordSemantic, set, E::F_FLOAT32_2); }
    KyDataStream* GetIndexStream() const { return StreamOf(kIndexSemantic, 0, E::F_UINT16_1); }
    virtual uint16_t GetTextureSetCount() const { return m_usTextureSets; }

    uint16_t GetPolygonCount() const { return m_usPQuantity; }
    uint16_t GetPolygonCapacity() const { return m_usMaxPQuantity; }
    uint16_t GetVertexCapacity() const { return m_usMaxVQuantity; }
    uint16_t GetIndexCapacity() const { return m_usMaxIQuantity; }
    uint32_t GetVertexCount() const;
    uint32_t GetIndexCount() const;
    uint32_t GetColorFormat() const { return m_eColorFormat; }
    // The polygon of a handle; null for a free or unknown one.
    const Polygon* GetPolygon(int32_t handle) const;

    // ---- The conversion of older screen elements (plain stores).
    void SetPolygonCapacity(uint16_t capacity) { m_usMaxPQuantity = capacity; }
    void SetPolygonCount(uint16_t count) { m_usPQuantity = count; }
    void SetVertexCapacity(uint16_t capacity) { m_usMaxVQuantity = capacity; }
    void SetIndexCapacity(uint16_t capacity) { m_usMaxIQuantity = capacity; }
    // Growth steps, each at least one, as a file's record holds them.
    void SetGrowth(uint16_t polygons, uint16_t vertices, uint16_t indices);
    uint16_t GetPolygonGrowth() const { return m_usPGrowBy; }
    uint16_t GetVertexGrowth() const { return m_usVGrowBy; }
    uint16_t GetIndexGrowth() const { return m_usIGrowBy; }
    // n = 0 changes nothing.
    void SetPolygons(const Polygon* polygons, uint16_t count);
    void SetHandles(const uint16_t* handles, uint16_t count);
    // The polygon and handle slots made as many as the polygon capacity
    // (free slots added, extra ones dropped), as a file's record holds them.
    void FitSlotsToCapacity();
    // What a file's screen elements must hold to be read back: no more
    // polygons than their room, handles that name polygons, capacities and
    // polygons inside the streams they write.
    bool IsConsistent() const;

    void LoadBinary(KyStream& stream) override;
    void FinishLinks(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    using E = KyDataStreamElement;
    static constexpr uint32_t kPositionSemantic = 1, kNormalSemantic = 2, kTexCoordSemantic = 5,
                              kColorSemantic = 8, kIndexSemantic = 16;

    KyDataStream* StreamOf(uint32_t semantic, uint32_t index, uint32_t format) const;
    // The polygon slot of a handle, or -1.
    int32_t Slot(int32_t handle) const;
    // Grows the polygon arrays by the step; false past 65,535.
    bool GrowPolygons();
    // Resizes the vertex (index) streams to hold `needed`; false past 65,535.
    bool GrowVertices(uint32_t needed);
    bool GrowIndices(uint32_t needed);
    static uint32_t GrownCapacity(uint32_t capacity, uint32_t growBy, uint32_t needed);
    static bool ResizeKeeping(KyDataStream* stream, uint32_t records);
    void SetInUse(uint32_t vertices, uint32_t indices);
    // The stream's data for writing: the kept pointer when all are locked.
    uint8_t* Begin(KyDataStream* stream, uint8_t* kept);
    void End(KyDataStream* stream);
    void DeriveStreamFlags();
    bool LiesInsideStreams() const;

    std::vector<Polygon, tov::StdAllocator<Polygon>> m_akPolygon;
    std::vector<uint16_t, tov::StdAllocator<uint16_t>> m_ausPIndexer;
    uint16_t m_usMaxPQuantity = 0;
    uint16_t m_usPGrowBy = 1;  // growth adds at least one
    uint16_t m_usPQuantity = 0;
    uint16_t m_usMaxVQuantity = 0;
    uint16_t m_usVGrowBy = 1;  // growth adds at least one
    uint16_t m_usMaxIQuantity = 0;
    uint16_t m_usIGrowBy = 1;  // growth adds at least one
    uint32_t m_eColorFormat = E::F_FLOAT32_4;
    bool m_bBoundDirty = false;
    bool m_bHasNormals = false;
    bool m_bHasColors = false;
    uint16_t m_usTextureSets = 0;
    // Valid while all streams are locked.
    uint8_t* m_pPositions = nullptr;
    uint8_t* m_pColors = nullptr;
    uint8_t* m_pNormals = nullptr;
    std::vector<uint8_t*, tov::StdAllocator<uint8_t*>> m_apTexCoords;
    uint8_t* m_pIndices = nullptr;
    uint8_t m_lockMask = 0;
    bool m_bAllLocked = false;
};
