// The extra-data controllers: the named extra data, its record, and what
// each member reads and writes.
#include "engine/animation/controllers/KyExtraDataControllers.h"

#include <cstdio>

#include "engine/main/object/KyObjectNET.h"
#include "engine/main/stream/KyStream.h"

// Binds an animated value to a piece of extra data that the target holds under a name. The base
// class keeps the name and a cached pointer, refreshed when the name or the target changes, when a
// file's links are finished and when a clone is fixed up. The typed classes work through that
// pointer: UpdateValue writes a value in and GetTargetValue reads the current one back, both
// casting first because the lookup ignores the class. The float-array classes add an element
// index, which is saved, compared and cloned with the name and forms part of their id.
KY_IMPLEMENT_RTTI(KyExtraDataController, KySingleInterpController)
KY_IMPLEMENT_RTTI(KyFloatExtraDataController, KyExtraDataController)
KY_IMPLEMENT_RTTI(KyColorExtraDataController, KyExtraDataController)
KY_IMPLEMENT_RTTI(KyFloatsExtraDataController, KyExtraDataController)
KY_IMPLEMENT_RTTI(KyFloatsExtraDataPoint3Controller, KyExtraDataController)
KY_IMPLEMENT_CLONING(KyFloatExtraDataController)
KY_IMPLEMENT_CLONING(KyColorExtraDataController)
KY_IMPLEMENT_CLONING(KyFloatsExtraDataController)
KY_IMPLEMENT_CLONING(KyFloatsExtraDataPoint3Controller)

// ---- KyExtraDataController

void KyExtraDataController::SetExtraDataName(const KyFixedString& name) {
    m_kExtraDataName = name;
    CacheExtraData();
}

// Clears the pointer before looking, so a missing target or name leaves null rather than the
// previous extra data. Whatever its class, the extra data found is kept; the typed classes sort
// that out when they cast.
void KyExtraDataController::CacheExtraData() {
    m_spExtraData = nullptr;
    if (m_pkTarget != nullptr && m_kExtraDataName.Exists())
        m_spExtraData = m_pkTarget->GetExtraData(m_kExtraDataName);
}

// The old target's extra data is let go first, and the lookup comes last because it reads
// m_pkTarget, which the base call sets.
void KyExtraDataController::SetTarget(KyObjectNET* target) {
    m_spExtraData = nullptr;
    KySingleInterpController::SetTarget(target);
    CacheExtraData();
}

// Asks the given target afresh instead of using m_spExtraData, since the target tested need not be
// the current one. An empty name is refused as well as an absent one. Extra data of an unsuitable
// class still passes.
bool KyExtraDataController::InterpTargetIsCorrectType(KyObjectNET* target) const {
    return target != nullptr && m_kExtraDataName.Exists() && m_kExtraDataName.GetLength() != 0 &&
           target->GetExtraData(m_kExtraDataName) != nullptr;
}

void KyExtraDataController::LoadBinary(KyStream& stream) {
    KySingleInterpController::LoadBinary(stream);
    if (stream.GetFileVersion() >= kVersionNameIndex) stream.LoadFixedString(m_kExtraDataName);
    else stream.LoadCStringToFixedString(m_kExtraDataName);
}

// The lookup waits until here because LoadBinary has only the name, and the target's extra data is
// linked later. The base call then tests the target and may drop the interpolator; the pointer
// cached here stays either way.
void KyExtraDataController::FinishLinks(KyStream& stream) {
    CacheExtraData();
    KySingleInterpController::FinishLinks(stream);
}

bool KyExtraDataController::RegisterForSave(KyStream& stream) {
    if (!KySingleInterpController::RegisterForSave(stream)) return false;
    stream.RegisterFixedString(m_kExtraDataName);
    return true;
}

void KyExtraDataController::SaveBinary(KyStream& stream) {
    KySingleInterpController::SaveBinary(stream);
    stream.SaveFixedString(m_kExtraDataName);
}

bool KyExtraDataController::IsEqual(const KyObject* other) const {
    if (!KySingleInterpController::IsEqual(other)) return false;
    const auto* controller = static_cast<const KyExtraDataController*>(other);
    // Negating both pointers compares only their presence: one null and one set is unequal, while
    // two nulls go on to the name.
    if (!m_spExtraData != !controller->m_spExtraData) return false;
    if (m_spExtraData && !m_spExtraData->IsEqual(controller->m_spExtraData)) return false;
    return m_kExtraDataName == controller->m_kExtraDataName;
}

void KyExtraDataController::GetDebugStrings(KyDebugStringArray& strings) const {
    KySingleInterpController::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyExtraDataController::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringText("Extra Data Name", m_kExtraDataName));
}

// Copies the name but not the pointer, which would tie the clone to the original's extra data.
// FixUpClone fills it in once the clone map is complete.
void KyExtraDataController::CopyMembers(KyExtraDataController* clone, KyCloneContext& context) {
    KySingleInterpController::CopyMembers(clone, context);
    clone->m_kExtraDataName = m_kExtraDataName;
}

// Runs on the original and reaches its clone through the map. The clone's pointer becomes the
// extra data's own clone, or null when that extra data was not cloned along with it.
void KyExtraDataController::FixUpClone(KyCloneContext& context) {
    KySingleInterpController::FixUpClone(context);
    KyObject* clone = nullptr;
    if (!context.m_cloneMap.GetAt(this, clone)) return;
    auto* controller = static_cast<KyExtraDataController*>(clone);
    KyObject* extraClone = nullptr;
    controller->m_spExtraData = m_spExtraData && context.m_cloneMap.GetAt(m_spExtraData.Get(), extraClone)
                                    ? static_cast<KyExtraData*>(extraClone)
                                    : nullptr;
}

// ---- Float and colour

void KyFloatExtraDataController::CopyMembers(KyFloatExtraDataController* clone, KyCloneContext& context) {
    KyExtraDataController::CopyMembers(clone, context);
}
// True means the float overload is handled, not that something was written: missing extra data or
// another class also gives true.
bool KyFloatExtraDataController::UpdateValue(float, float value, uint16_t) {
    if (auto* extra = KyDynamicCast<KyFloatExtraData>(m_spExtraData.Get())) extra->SetValue(value);
    return true;
}
// On false `value` is left as the caller had it, unlike the float-array version, which sets it to
// zero.
bool KyFloatExtraDataController::GetTargetValue(float& value) const {
    const auto* extra = KyDynamicCast<KyFloatExtraData>(m_spExtraData.Get());
    if (extra == nullptr) return false;
    value = extra->GetValue();
    return true;
}
void KyFloatExtraDataController::GetDebugStrings(KyDebugStringArray& strings) const {
    KyExtraDataController::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyFloatExtraDataController::ms_RTTI.GetName()));
}

void KyColorExtraDataController::CopyMembers(KyColorExtraDataController* clone, KyCloneContext& context) {
    KyExtraDataController::CopyMembers(clone, context);
}
bool KyColorExtraDataController::UpdateValue(float, const KyColorA& value, uint16_t) {
    if (auto* extra = KyDynamicCast<KyColorExtraData>(m_spExtraData.Get()))
        extra->SetValue(value.r, value.g, value.b, value.a);
    return true;
}
bool KyColorExtraDataController::GetTargetValue(KyColorA& value) const {
    const auto* extra = KyDynamicCast<KyColorExtraData>(m_spExtraData.Get());
    if (extra == nullptr) return false;
    value = extra->GetValue();
    return true;
}
void KyColorExtraDataController::GetDebugStrings(KyDebugStringArray& strings) const {
    KyExtraDataController::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyColorExtraDataController::ms_RTTI.GetName()));
}

// ---- Float arrays

template <typename Kind>
const char* KyFloatsExtraDataControllerBase<Kind>::GetCtlrID() {
    const KyFixedString& name = this->m_kExtraDataName;
    if (!name.Exists() || name.GetLength() == 0) return m_acCtlrID;
    if (m_acCtlrID[0] == '\0')
        std::snprintf(m_acCtlrID, sizeof(m_acCtlrID), "%.200s[%d]", static_cast<const char*>(name),
                      m_iFloatsExtraDataIndex);
    return m_acCtlrID;
}
template <typename Kind>
void KyFloatsExtraDataControllerBase<Kind>::LoadBinary(KyStream& stream) {
    KyExtraDataController::LoadBinary(stream);
    stream.Read(m_iFloatsExtraDataIndex);
}
template <typename Kind>
void KyFloatsExtraDataControllerBase<Kind>::SaveBinary(KyStream& stream) {
    KyExtraDataController::SaveBinary(stream);
    stream.Write(m_iFloatsExtraDataIndex);
}
template <typename Kind>
bool KyFloatsExtraDataControllerBase<Kind>::IsEqual(const KyObject* other) const {
    return KyExtraDataController::IsEqual(other) &&
           static_cast<const KyFloatsExtraDataControllerBase*>(other)->m_iFloatsExtraDataIndex ==
               m_iFloatsExtraDataIndex;
}
template <typename Kind>
void KyFloatsExtraDataControllerBase<Kind>::GetDebugStrings(KyDebugStringArray& strings) const {
    KyExtraDataController::GetDebugStrings(strings);
    // Takes the name from the object's own RTTI because this one body serves two classes.
    strings.Add(KyGetDebugStringHeader(this->GetRTTI()->GetName()));
    strings.Add(KyGetDebugStringInt("m_iFloatsExtraDataIndex", m_iFloatsExtraDataIndex));
}
// The template's members are defined in this .cpp, so other sources can link only against the
// kinds instantiated here. A further kind needs its own line.
template class KyFloatsExtraDataControllerBase<KyFloatControllerKind>;
template class KyFloatsExtraDataControllerBase<KyPoint3ControllerKind>;

void KyFloatsExtraDataController::CopyMembers(KyFloatsExtraDataController* clone, KyCloneContext& context) {
    KyExtraDataController::CopyMembers(clone, context);
    // The id buffer is not copied; the clone makes its own on first use.
    clone->m_iFloatsExtraDataIndex = m_iFloatsExtraDataIndex;
}
bool KyFloatsExtraDataController::UpdateValue(float, float value, uint16_t) {
    // The array's setter ignores an index past its end.
    if (KyFloatsExtraData* floats = Floats()) floats->SetValue(Index(), value);
    return true;
}
// False only when there is no float array. An index past the end still returns true, with 0.0 as
// the value.
bool KyFloatsExtraDataController::GetTargetValue(float& value) const {
    const KyFloatsExtraData* floats = Floats();
    value = floats != nullptr ? floats->GetValue(Index()) : 0.0f;
    return floats != nullptr;
}

void KyFloatsExtraDataPoint3Controller::CopyMembers(KyFloatsExtraDataPoint3Controller* clone,
                                                    KyCloneContext& context) {
    KyExtraDataController::CopyMembers(clone, context);
    clone->m_iFloatsExtraDataIndex = m_iFloatsExtraDataIndex;
}
// Each component is tested on its own, so a triple that overhangs the end is written in part: with
// 6 floats and index 4, x goes to element 4, y to 5 and z is dropped.
bool KyFloatsExtraDataPoint3Controller::UpdateValue(float, const KyPoint3& value, uint16_t) {
    KyFloatsExtraData* floats = Floats();
    if (floats == nullptr) return true;
    // Index −1 plus one must not wrap round to element 0.
    const uint64_t index = Index();
    const float components[3] = {value.x, value.y, value.z};
    for (uint64_t k = 0; k < 3; ++k)
        if (index + k < floats->GetSize()) floats->SetValue(static_cast<uint32_t>(index + k), components[k]);
    return true;
}
// Starts from a default point, so components past the array's end keep their default. The result
// is true whenever the array exists, even if no component lay inside it.
bool KyFloatsExtraDataPoint3Controller::GetTargetValue(KyPoint3& value) const {
    const KyFloatsExtraData* floats = Floats();
    value = KyPoint3();
    if (floats == nullptr) return false;
    const uint64_t index = Index();
    float* components[3] = {&value.x, &value.y, &value.z};
    for (uint64_t k = 0; k < 3; ++k)
        if (index + k < floats->GetSize()) *components[k] = floats->GetValue(static_cast<uint32_t>(index + k));
    return true;
}
