// KyBSplineData: the control points of any number of B-spline channels, as
// Float32 or as 16-bit values quantised per channel with an offset and a
// half range. A channel is named by a handle, the index of its first
// element; control point k, component j of a channel of dimension d is
// element handle + k·d + j. Shared by the interpolators and evaluators that
// use it and by their clones, never cloned. Main thread.
#pragma once

#include <cstdint>

#include "engine/main/object/KyObject.h"

class KyBSplineBasisData;

class KyBSplineData : public KyObject {
    KY_DECLARE_RTTI
public:
    // The handle of a channel without control points.
    static constexpr uint32_t kInvalidHandle = 0xFFFF;

    KyBSplineData() = default;
    ~KyBSplineData() override;
    KyBSplineData(const KyBSplineData&) = delete;
    KyBSplineData& operator=(const KyBSplineData&) = delete;

    // Shared: a clone is the object itself.
    KyObject* CreateClone(KyCloneContext&) override { return this; }

    float* GetControlPoint(uint32_t handle, uint32_t index, uint32_t dimension) const {
        return m_pfControlPoints + handle + index * dimension;
    }
    int16_t* GetCompactControlPoint(uint32_t handle, uint32_t index, uint32_t dimension) const {
        return m_psCompactControlPoints + handle + index * dimension;
    }
    uint32_t GetControlPointCount() const { return m_uiControlPointCount; }
    uint32_t GetCompactControlPointCount() const { return m_uiCompactControlPointCount; }
    // Whether `points` control points of `dimension` from the handle on lie
    // inside the float (or compact) array: what a handle from a file must
    // meet before anything reads through it.
    bool HoldsChannel(uint32_t handle, uint32_t points, uint32_t dimension, bool compact) const;

    // Takes arrays from tov::Malloc (or null with a count of 0).
    void SetControlPoints(float* points, uint32_t count);
    void SetCompactControlPoints(int16_t* points, uint32_t count);

    // The channel's value at the parameter t: the four weights of the basis
    // at t times control points min .. min + 3, component by component. A
    // basis of fewer than four control points gives the first one. The
    // caller checks the handle with HoldsChannel.
    void GetValue(float t, float* values, uint32_t dimension, KyBSplineBasisData* basisData,
                  uint32_t handle) const;
    // The same over compact points decoded as offset + s × (halfRange / 32767).
    void GetCompactValue(float t, float* values, uint32_t dimension, KyBSplineBasisData* basisData,
                         uint32_t handle, float offset, float halfRange) const;

    // Counts are bounded by the bytes left.
    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    // The counts, not the values.
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    void FreeArrays();

    float* m_pfControlPoints = nullptr;
    int16_t* m_psCompactControlPoints = nullptr;
    uint32_t m_uiControlPointCount = 0;
    uint32_t m_uiCompactControlPointCount = 0;
};

// The parameter of a time over [start, end]: clamped to [0, 1]; a range of
// no length (or a time that is not a number) gives 0.
float KyBSplineParameter(float time, float start, float end);
