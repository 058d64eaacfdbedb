// KyGeomMorpherController: the older files' morph controller (before
// 20.3.0.10), kept as far as loading needs: the morph data, one
// interpolator and weight per target, and whether normals follow. After
// such a file loads (and while the mesh library converts older geometry),
// ConvertAll gives the mesh its morph target streams, "MORPHWEIGHTS" and a
// KyMorphMeshModifier, and puts a KyMorphWeightsController in the old
// controller's place. Main thread (the loading thread, inside the load).
#pragma once

#include <vector>

#include "engine/animation/controllers/KyInterpController.h"
#include "engine/animation/keys/KyMorphData.h"

class KyMesh;
class KyStream;

class KyGeomMorpherController : public KyInterpController {
    KY_DECLARE_RTTI
public:
    static constexpr uint16_t kUpdateNormals = 0x0001;
    // Files from here on store a weight beside each interpolator.
    static constexpr uint32_t kVersionWeights = 0x14010003;  // 20.1.0.3
    // Files after this one list the interpolators.
    static constexpr uint32_t kVersionNoLinks = 0x0A010067;  // 10.1.0.103

    KyGeomMorpherController() = default;
    ~KyGeomMorpherController() override = default;

    uint16_t GetMorpherFlags() const { return m_uMorpherFlags; }
    void SetMorpherFlags(uint16_t flags) { m_uMorpherFlags = flags; }
    KyMorphData* GetMorphData() const { return m_spMorphData; }
    // Sizes the interpolator and weight arrays to the data's targets.
    void SetMorphData(KyMorphData* data);
    float GetWeight(uint32_t index) const { return index < m_kWeights.size() ? m_kWeights[index] : 0.0f; }
    void SetWeight(uint32_t index, float weight) {
        if (index < m_kWeights.size()) m_kWeights[index] = weight;
    }
    bool GetAlwaysUpdate() const { return m_bAlwaysUpdate; }
    void SetAlwaysUpdate(bool always) { m_bAlwaysUpdate = always; }

    // The stream's post-load function (files below 20.3.0.10, while the
    // mesh library's older-geometry conversion is on).
    static void ConvertAll(KyStream& stream, std::vector<KyPointer<KyObject>>& topObjects);
    static void ConvertAll(uint32_t fileVersion, std::vector<KyPointer<KyObject>>& topObjects);
    // Converts this controller of the mesh; false (the mesh keeps the
    // controller, nothing else changes) when the morph data does not fit.
    bool ConvertOne(KyMesh* mesh);

    void Update(float) override {}
    bool CheckTargetType(KyObjectNET* target) const override;
    uint16_t GetInterpolatorCount() const override;
    const char* GetInterpolatorID(uint16_t index) const override;
    uint16_t GetInterpolatorIndex(const char* id) const override;
    KyInterpolator* GetInterpolator(uint16_t index) const override;
    void SetInterpolator(KyInterpolator* interpolator, uint16_t index) override;
    bool ResetTimeExtrema() override;
    KyEvaluator* CreatePoseEvaluator(uint16_t) override { return nullptr; }
    KyInterpolator* CreatePoseInterpolator(uint16_t) override { return nullptr; }
    void SynchronizePoseInterpolator(KyInterpolator*, uint16_t) override {}
    KyBlendInterpolator* CreateBlendInterpolator(uint16_t, bool, float, uint8_t) const override { return nullptr; }
    void GuaranteeTimeRange(float start, float end) override;
    bool InterpolatorIsCorrectType(KyInterpolator* interpolator, uint16_t index) const override;

    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    // Never saved: a file holds the converted form.
    bool RegisterForSave(KyStream&) override { return false; }
    void SaveBinary(KyStream&) override {}
    bool IsStreamable() const override { return false; }
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    uint16_t m_uMorpherFlags = 0;
    KyPointer<KyMorphData> m_spMorphData;
    std::vector<KyPointer<KyInterpolator>> m_kInterpolators;
    std::vector<float> m_kWeights;
    bool m_bAlwaysUpdate = false;
    uint32_t m_uiLinkCount = 0;  // interpolator links read, taken back at link time
};
