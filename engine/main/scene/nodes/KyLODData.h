// Level-of-detail data: how a KyLODNode picks its child. A level comes from
// the camera (by distance ranges, or by the share of the screen a bound
// covers); the level then names the child index.
//
//   KyRangeLODData   [near, far) distance ranges along the camera's view
//                    direction, one per child; -1 (nothing) outside them
//   KyScreenLODData  screen-size thresholds, largest first; n thresholds
//                    choose among n + 1 children
#pragma once

#include <cstdint>

#include "engine/main/math/KyMath.h"
#include "engine/main/object/KyObject.h"

class KyCamera;
class KyLODNode;

class KyLODData : public KyObject {
    KY_DECLARE_RTTI
public:
    virtual int32_t GetLODLevel(const KyCamera* camera, const KyLODNode* node) const = 0;
    virtual void UpdateWorldData(const KyLODNode* node) = 0;
    // A new object of the same class and contents.
    virtual KyLODData* Duplicate() const = 0;
    virtual int32_t GetLODIndex(int32_t level) const = 0;

protected:
    // Counts of file arrays: 16-bit, and not past the bytes left.
    static uint32_t ReadArrayCount(KyStream& stream, uint32_t elementSize);
};

class KyRangeLODData : public KyLODData {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyRangeLODData)
    struct Range {
        float nearDistance;
        float farDistance;
        float worldNear;   // scaled by the node's world scale
        float worldFar;
    };

    KyRangeLODData() = default;
    ~KyRangeLODData() override;

    const KyPoint3& GetCenter() const { return m_kCenter; }
    void SetCenter(const KyPoint3& center) { m_kCenter = center; }
    uint32_t GetRangeCount() const { return m_uiRangeCount; }
    const Range& GetRange(uint32_t index) const { return m_pkRanges[index]; }
    // False when no room can be had (the ranges stay as they were).
    bool SetRanges(const float* nearFar, uint32_t count);

    // The first range holding the distance along the view direction (times
    // the camera's LOD adjust); -1 for none or no ranges.
    int32_t GetLODLevel(const KyCamera* camera, const KyLODNode* node) const override;
    void UpdateWorldData(const KyLODNode* node) override;
    KyLODData* Duplicate() const override;
    // -1 below 0, else the level kept below the range count.
    int32_t GetLODIndex(int32_t level) const override;

    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    KyPoint3 m_kCenter;
    KyPoint3 m_kWorldCenter;
    Range* m_pkRanges = nullptr;
    uint32_t m_uiRangeCount = 0;
};

class KyScreenLODData : public KyLODData {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyScreenLODData)
    KyScreenLODData() = default;
    ~KyScreenLODData() override;

    // A radius of 0 lets the world update take the children's bound.
    const KyBound& GetBound() const { return m_kBound; }
    void SetBound(const KyBound& bound) { m_kBound = bound; }
    const KyBound& GetWorldBound() const { return m_kWorldBound; }
    void SetWorldBound(const KyBound& bound) { m_kWorldBound = bound; }
    uint32_t GetProportionCount() const { return m_uiProportionCount; }
    float GetProportion(uint32_t index) const { return m_pfProportions[index]; }
    bool SetProportions(const float* proportions, uint32_t count);

    // The index of the first threshold at or below the bound's share of the
    // screen; the count when none is; 0 with the camera inside the bound.
    int32_t GetLODLevel(const KyCamera* camera, const KyLODNode* node) const override;
    // The level for a screen share (what GetLODLevel measures).
    int32_t GetLevelForProportion(float proportion) const;
    void UpdateWorldData(const KyLODNode* node) override;
    KyLODData* Duplicate() const override;
    // 0 below 0, else the level kept at most at the threshold count.
    int32_t GetLODIndex(int32_t level) const override;

    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    KyBound m_kBound;
    KyBound m_kWorldBound;
    float* m_pfProportions = nullptr;
    uint32_t m_uiProportionCount = 0;
};
