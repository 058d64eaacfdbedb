// KyGeometryData: the model data of older scene-graph files' geometry: the
// vertex arrays (positions, normals with their binormals and tangents,
// colours, texture coordinate sets), the model bound and the data flags.
// KyTriBasedGeomData adds the triangle counts of the triangle families.
//
// Loaded, saved, compared and cloned here, never drawn: the mesh library
// converts it after a load. Arrays of an object that belongs to an
// allocation group are carved from the group's block in load order and go
// back with the group; the others are allocated one by one.
//
// Threads: one at a time, like its tree; only the id counter is shared.
#pragma once

#include <cstdint>

#include "engine/main/math/KyMath.h"
#include "engine/main/object/KyObject.h"

class KyAdditionalGeometryData;
class KyAllocationGroup;

class KyGeometryData : public KyObject {
    KY_DECLARE_RTTI
public:
    // Data flags: bits 0-5 the texture set count, bits 12-15 the
    // normal/binormal/tangent method (any value: binormals and tangents
    // follow the normals).
    static constexpr uint16_t kTextureSetMask = 0x003F;
    static constexpr uint16_t kTangentMethodMask = 0xF000;
    // Consistency (bits 12-15 of the consistency flags); bits 0-11 are
    // run-time bits, never stored.
    enum Consistency : uint16_t { MUTABLE = 0x0000, STATIC = 0x4000, VOLATILE = 0x8000 };
    static constexpr uint16_t kConsistencyMask = 0xF000;

    KyGeometryData();
    ~KyGeometryData() override;

    // ---- Counts and flags.
    uint16_t GetVertexCount() const { return m_usVertices; }
    uint16_t GetActiveVertexCount() const { return m_usActiveVertices; }
    virtual void SetActiveVertexCount(uint16_t count) {}
    // The vertex count and the active vertex count.
    virtual void SetVertexCount(uint16_t count);
    uint16_t GetID() const { return m_usID; }
    uint16_t GetDataFlags() const { return m_usDataFlags; }
    uint16_t GetTextureSetCount() const { return m_usDataFlags & kTextureSetMask; }
    bool HasTangents() const { return (m_usDataFlags & kTangentMethodMask) != 0; }
    uint16_t GetConsistency() const { return m_usConsistencyFlags & kConsistencyMask; }
    void SetConsistency(uint16_t consistency) {
        m_usConsistencyFlags = static_cast<uint16_t>((m_usConsistencyFlags & ~kConsistencyMask) |
                                                     (consistency & kConsistencyMask));
    }
    uint8_t GetKeepFlags() const { return m_ucKeepFlags; }
    const KyBound& GetBound() const { return m_kBound; }
    void SetBound(const KyBound& bound) { m_kBound = bound; }

    // ---- Arrays (null when absent).
    KyPoint3* GetVertices() const { return m_pkVertices; }
    // n entries, or 3n (normals, binormals, tangents) with tangents.
    KyPoint3* GetNormals() const { return m_pkNormals; }
    KyColorA* GetColors() const { return m_pkColors; }
    KyPoint2* GetTextures() const { return m_pkTextures; }
    // Set n of the texture coordinates; null without the array or past the
    // set count.
    KyPoint2* GetTextureSet(uint32_t set) const;
    // Replaces the arrays with copies of the given ones (null: none) for
    // `count` vertices; the data flags give the set count and the normal
    // layout. Any group the object had is left.
    bool SetData(uint16_t count, const KyPoint3* vertices, const KyPoint3* normals, const KyColorA* colors,
                 const KyPoint2* textures, uint16_t dataFlags);

    KyAdditionalGeometryData* GetAdditionalGeometryData() const { return m_spAdditionalData; }

    uint32_t GetGroupAllocationSize() const override;
    KyAllocationGroup* GetAllocationGroup() const override { return m_spGroup; }
    void SetAllocationGroup(KyAllocationGroup* group) override;

    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

    // The process-wide id counter's next value (wraps at 65,536).
    static uint16_t TakeNextID();

protected:
    // `bytes` for one array: from the group when the object has one (a
    // carve past the group's block marks the file damaged), else allocated.
    // Null for 0 bytes and on failure. Sets the array's bit in `owned` when
    // it was allocated.
    void* TakeArray(KyStream& stream, uint32_t bytes, uint32_t ownedBit);
    // Frees an array unless it was carved from the group.
    void FreeArray(void* array, uint32_t ownedBit);
    // Bit of each array this object allocated itself (not carved).
    uint32_t m_uiOwnedArrays = 0;
    static constexpr uint32_t kOwnVertices = 0x1;
    static constexpr uint32_t kOwnNormals = 0x2;
    static constexpr uint32_t kOwnColors = 0x4;
    static constexpr uint32_t kOwnTextures = 0x8;
    // Subclasses' own bits start here.
    static constexpr uint32_t kOwnFirstSubclassBit = 0x100;

    uint16_t m_usActiveVertices = 0;
    // The vertex count alone (the active count stays).
    void SetFullVertexCount(uint16_t count) { m_usVertices = count; }

private:
    void FreeArrays();
    uint32_t NormalCount() const { return HasTangents() ? 3u * m_usVertices : m_usVertices; }

    KyPointer<KyAllocationGroup> m_spGroup;
    uint16_t m_usVertices = 0;
    uint16_t m_usID;
    KyBound m_kBound;
    KyPoint3* m_pkVertices = nullptr;
    KyPoint3* m_pkNormals = nullptr;
    KyColorA* m_pkColors = nullptr;
    KyPoint2* m_pkTextures = nullptr;
    uint16_t m_usDataFlags = 0;
    uint16_t m_usConsistencyFlags = MUTABLE;
    uint8_t m_ucKeepFlags = 0;
    uint8_t m_ucCompressFlags = 0;
    KyPointer<KyAdditionalGeometryData> m_spAdditionalData;
};

// The data of the triangle families: the triangle count and the active one.
class KyTriBasedGeomData : public KyGeometryData {
    KY_DECLARE_RTTI
public:
    uint16_t GetTriangleCount() const { return m_usTriangles; }
    uint16_t GetActiveTriangleCount() const { return m_usActiveTriangles; }
    virtual void SetActiveTriangleCount(uint16_t count) {}
    // False (the indices untouched) for a triangle the data does not hold.
    virtual bool GetTriangleIndices(uint16_t triangle, uint16_t& i0, uint16_t& i1, uint16_t& i2) const {
        return false;
    }
    // The triangle count and the active triangle count.
    virtual void SetTriangleCount(uint16_t count);

    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

protected:
    uint16_t m_usTriangles = 0;
    uint16_t m_usActiveTriangles = 0;
};

// Reading arrays of older geometry: whether `count` elements of `size`
// bytes fit the bytes left of the record; marks the file damaged when not.
bool KyGeometryFits(KyStream& stream, uint64_t count, uint32_t size);
