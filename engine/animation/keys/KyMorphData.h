// KyMorphData: the morph targets of a morphing mesh, per target a name and
// one position per vertex, read from files for the legacy morph controller
// and its conversion. Files carry it; a save writes it back in the current
// form (names by string index, no legacy weight), so a loaded file that is
// saved loads again. Main thread.
#pragma once

#include <cstdint>

#include "engine/main/math/KyMath.h"
#include "engine/main/object/KyObject.h"
#include "tov/Strings/InternedString.h"

class KyMorphData : public KyObject {
    KY_DECLARE_RTTI
public:
    class MorphTarget {
    public:
        MorphTarget() = default;
        ~MorphTarget() { delete[] m_pkTargetVerts; }
        MorphTarget(const MorphTarget&) = delete;
        MorphTarget& operator=(const MorphTarget&) = delete;

        const KyFixedString& GetName() const { return m_kName; }
        const KyPoint3* GetTargetVerts() const { return m_pkTargetVerts; }
        float GetLegacyWeight() const { return m_fLegacyWeight; }

        KyPoint3* m_pkTargetVerts = nullptr;  // vertices-per-target points, owned
        KyFixedString m_kName;
        // Only from files of 10.1.0.104 up to 20.1.0.2.
        float m_fLegacyWeight = 0.0f;
    };

    KyMorphData() = default;
    ~KyMorphData() override;

    uint32_t GetNumTargets() const { return m_uiNumTargets; }
    uint32_t GetNumVertsPerTarget() const { return m_uiNumVertsPerTarget; }
    bool GetRelativeTargets() const { return m_bRelativeTargets; }
    const MorphTarget* GetTarget(uint32_t index) const {
        return index < m_uiNumTargets ? &m_aMorphTargets[index] : nullptr;
    }

    // Replaces the targets by `targets` unnamed ones of `vertices` points
    // at the origin; false (no targets) when memory is out. For tools and
    // tests that make morph data without a file.
    bool SetTargets(uint32_t targets, uint32_t vertices, bool relative);
    MorphTarget* GetTargetForWrite(uint32_t index) {
        return index < m_uiNumTargets ? &m_aMorphTargets[index] : nullptr;
    }

    // u32 targets T, u32 vertices V, u8 relative flag (true only for 1), then
    // per target its name, the legacy weight where the version has it and V
    // points. T × V points beyond the record's bytes damage the file.
    void LoadBinary(KyStream& stream) override;
    // The record LoadBinary reads, in the current version's form.
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    // The counts and the relative flag; vertices and names are not compared.
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

    static constexpr uint32_t kVersionLegacyWeightFirst = 0x0A010068;  // 10.1.0.104
    static constexpr uint32_t kVersionLegacyWeightLast = 0x14010002;   // 20.1.0.2
    static constexpr uint32_t kVersionNameIndex = 0x14010001;          // 20.1.0.1

private:
    void Release();

    uint32_t m_uiNumTargets = 0;
    uint32_t m_uiNumVertsPerTarget = 0;
    MorphTarget* m_aMorphTargets = nullptr;  // owned
    bool m_bRelativeTargets = false;
};
