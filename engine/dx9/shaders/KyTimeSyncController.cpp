// The time-sync controller: the animation time into "ZQL_UpdateTime".
#include "engine/dx9/shaders/KyTimeSyncController.h"

#include <new>

#include "engine/main/object/KyDebugStrings.h"
#include "engine/main/object/KyObjectNET.h"
#include "engine/main/scene/KyRenderObject.h"

// Copies the update time into a float extra data on the controller's target. SetTarget finds or
// adds that data and keeps a counted pointer to it, and Update writes through the pointer, so
// nothing is written before a target has been set. The interned name is separate static state:
// InitName and ShutdownName bracket its life, and SetTarget builds its own copy of the name rather
// than rely on it.
KY_IMPLEMENT_RTTI(KyTimeSyncController, KyShaderTimeController)
KY_IMPLEMENT_CLONING(KyTimeSyncController)

const char* const KyTimeSyncController::kTimeExtraDataName = "ZQL_UpdateTime";

namespace {

KyFixedString* s_timeName = nullptr;

}  // namespace

// The reference may be to the interned string, so it must not be kept past ShutdownName.
const KyFixedString& KyTimeSyncController::GetTimeExtraDataName() {
    static const KyFixedString kEmpty;
    return s_timeName != nullptr ? *s_timeName : kEmpty;
}

void KyTimeSyncController::InitName() {
    // A second call keeps the first string, so references already handed out stay good.
    if (s_timeName == nullptr) s_timeName = new (std::nothrow) KyFixedString(kTimeExtraDataName);
}

void KyTimeSyncController::ShutdownName() {
    delete s_timeName;
    s_timeName = nullptr;
}

KyTimeSyncController::KyTimeSyncController() {
    SetKeyRange(0.0f, 0.0f);
    // The given time is the shader's time: no scaling into the key range.
    SetBit(kComputeScaledTime, false);
}

KyTimeSyncController::~KyTimeSyncController() = default;

// m_spTimeData is not copied here; a clone gets its own from SetTarget.
void KyTimeSyncController::CopyMembers(KyTimeSyncController* clone, KyCloneContext& context) {
    KyShaderTimeController::CopyMembers(clone, context);
}

void KyTimeSyncController::Update(float time) {
    if (GetTarget() == nullptr || !m_spTimeData) return;
    float passed = time;
    if (!ShouldUpdate(time, passed)) return;
    // Without the scaled-time step the base never records the time; the
    // next update compares against it.
    m_fLastTime = time;
    m_spTimeData->SetValue(time);
}

void KyTimeSyncController::SetTarget(KyObjectNET* target) {
    KyTimeController::SetTarget(target);
    if (target == nullptr) return;
    const KyFixedString name(kTimeExtraDataName);
    KyExtraData* existing = target->GetExtraData(name);
    if (existing != nullptr) {
        if (existing->GetRTTI()->IsKindOf(&KyFloatExtraData::ms_RTTI)) {
            if (existing != m_spTimeData.Get()) m_spTimeData = static_cast<KyFloatExtraData*>(existing);
        } else {
            // Drops the data of an earlier target, which Update would otherwise go on writing to.
            m_spTimeData = nullptr;
        }
        return;
    }
    KyPointer<KyFloatExtraData> made = new (std::nothrow) KyFloatExtraData(0.0f);
    if (!made) return;
    made->SetName(name);
    // Kept only if the target took it; after a refusal the pointer is null and Update does
    // nothing.
    m_spTimeData = target->AddExtraData(made) ? made : nullptr;
}

bool KyTimeSyncController::CheckTargetType(KyObjectNET* target) const {
    return target != nullptr && target->GetRTTI()->IsKindOf(&KyRenderObject::ms_RTTI);
}

bool KyTimeSyncController::RegisterForSave(KyStream& stream) {
    // This controller does not register itself, but the rest of the chain behind it must still be
    // reached.
    if (KyTimeController* next = GetNext()) next->RegisterForSave(stream);
    return true;
}

void KyTimeSyncController::GetDebugStrings(KyDebugStringArray& strings) const {
    strings.Add(KyGetDebugStringHeader(GetRTTI()->GetName()));
}
