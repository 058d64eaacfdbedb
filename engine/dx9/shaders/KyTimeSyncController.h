// KyTimeSyncController: writes the animation time it is updated with into
// its render object's float extra data "ZQL_UpdateTime", which shaders that
// read time take their time parameter from. A shader library attaches one
// to each object it draws with such a shader; the object's controller chain
// then updates it every frame. It passes the time through unscaled and is
// never saved. Scene-update thread.
#pragma once

#include "engine/main/controllers/KyShaderTimeController.h"
#include "engine/main/extradata/KyExtraData.h"

class KyTimeSyncController : public KyShaderTimeController {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyTimeSyncController)
    // The extra data the time goes to.
    static const char* const kTimeExtraDataName;  // "ZQL_UpdateTime"
    // The same name interned once while the shader library is up (its Init
    // and Shutdown), for readers that look it up every draw; empty before.
    static const KyFixedString& GetTimeExtraDataName();
    static void InitName();
    static void ShutdownName();

    KyTimeSyncController();
    ~KyTimeSyncController() override;

    // The time becomes the extra data's value when there is a target and
    // the base update rule lets this time through (the same time twice is
    // written once, unless forced).
    void Update(float time) override;
    // Moves to the object's chain and finds its float "ZQL_UpdateTime", or
    // adds one with value 0. A name already taken by extra data of another
    // class cannot be shared: then nothing is written. Null keeps the data.
    void SetTarget(KyObjectNET* target) override;
    bool CheckTargetType(KyObjectNET* target) const override;
    bool IsStreamable() const override { return false; }
    bool RegisterForSave(KyStream& stream) override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

    KyFloatExtraData* GetTimeData() const { return m_spTimeData; }

private:
    KyPointer<KyFloatExtraData> m_spTimeData;
};
