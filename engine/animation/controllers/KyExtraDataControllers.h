// Controllers of values kept as named extra data on their target: one
// float, one float or three consecutive floats of a float array, and a
// colour. KyExtraDataController names the extra data and finds it on the
// target whenever the target changes; the lookup is by name only, so every
// write first checks the extra data's class, and one of another class is
// left unchanged. Main thread.
#pragma once

#include "engine/animation/controllers/KyTypedInterpControllers.h"
#include "engine/main/extradata/KyExtraData.h"

class KyExtraDataController : public KySingleInterpController {
    KY_DECLARE_RTTI
public:
    // Files after 20.1.0.0 store the name as a string-table index.
    static constexpr uint32_t kVersionNameIndex = 0x14010001;

    const KyFixedString& GetExtraDataName() const { return m_kExtraDataName; }
    void SetExtraDataName(const KyFixedString& name);
    KyExtraData* GetExtraData() const { return m_spExtraData; }

    void SetTarget(KyObjectNET* target) override;
    bool InterpTargetIsCorrectType(KyObjectNET* target) const override;
    const char* GetCtlrID() override { return m_kExtraDataName; }

    void LoadBinary(KyStream& stream) override;
    void FinishLinks(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;
    void FixUpClone(KyCloneContext& context) override;

protected:
    KyExtraDataController() = default;
    void CopyMembers(KyExtraDataController* clone, KyCloneContext& context);
    void CacheExtraData();

    KyFixedString m_kExtraDataName;
    KyPointer<KyExtraData> m_spExtraData;
};

class KyFloatExtraDataController
    : public KyTypedInterpController<KyFloatControllerKind, KyExtraDataController> {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyFloatExtraDataController)
public:
    KyFloatExtraDataController() = default;
    using KyInterpController::UpdateValue;
    bool UpdateValue(float time, float value, uint16_t index) override;
    bool GetTargetValue(float& value) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;
};

class KyColorExtraDataController
    : public KyTypedInterpController<KyColorControllerKind, KyExtraDataController> {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyColorExtraDataController)
public:
    KyColorExtraDataController() = default;
    using KyInterpController::UpdateValue;
    bool UpdateValue(float time, const KyColorA& value, uint16_t index) override;
    bool GetTargetValue(KyColorA& value) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;
};

// The element index and the "name[index]" id of the two float-array
// controllers. The index is taken as unsigned: −1 (the default) and any
// index past the array read 0.0 and write nothing.
template <typename Kind>
class KyFloatsExtraDataControllerBase : public KyTypedInterpController<Kind, KyExtraDataController> {
public:
    int32_t GetFloatsExtraDataIndex() const { return m_iFloatsExtraDataIndex; }
    void SetFloatsExtraDataIndex(int32_t index) {
        m_iFloatsExtraDataIndex = index;
        m_acCtlrID[0] = '\0';
    }
    const char* GetCtlrID() override;

    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

protected:
    KyFloatsExtraDataControllerBase() = default;
    KyFloatsExtraData* Floats() const { return KyDynamicCast<KyFloatsExtraData>(this->m_spExtraData.Get()); }
    uint32_t Index() const { return static_cast<uint32_t>(m_iFloatsExtraDataIndex); }

    int32_t m_iFloatsExtraDataIndex = -1;
    // Made on first use; names are at most 200 bytes of it.
    char m_acCtlrID[216] = {};
};

class KyFloatsExtraDataController : public KyFloatsExtraDataControllerBase<KyFloatControllerKind> {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyFloatsExtraDataController)
public:
    KyFloatsExtraDataController() = default;
    using KyInterpController::UpdateValue;
    bool UpdateValue(float time, float value, uint16_t index) override;
    bool GetTargetValue(float& value) const override;
};

class KyFloatsExtraDataPoint3Controller : public KyFloatsExtraDataControllerBase<KyPoint3ControllerKind> {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyFloatsExtraDataPoint3Controller)
public:
    KyFloatsExtraDataPoint3Controller() = default;
    using KyInterpController::UpdateValue;
    bool UpdateValue(float time, const KyPoint3& value, uint16_t index) override;
    bool GetTargetValue(KyPoint3& value) const override;
};
