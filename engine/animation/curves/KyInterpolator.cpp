// The interpolator bases: defaults of every value kind, time ranges and the
// base's file form.
#include "engine/animation/curves/KyInterpolator.h"

#include "engine/main/stream/KyStream.h"

KY_IMPLEMENT_RTTI(KyInterpolator, KyObject)
KY_IMPLEMENT_RTTI(KyKeyBasedInterpolator, KyInterpolator)

bool KyInterpolator::Update(float, KyObjectNET*, KyQuatTransform&) {
    return false;
}
bool KyInterpolator::Update(float, KyObjectNET*, KyColorA&) {
    return false;
}
bool KyInterpolator::Update(float, KyObjectNET*, KyPoint3&) {
    return false;
}
bool KyInterpolator::Update(float, KyObjectNET*, tov::Quaternion&) {
    return false;
}
bool KyInterpolator::Update(float, KyObjectNET*, float&) {
    return false;
}
bool KyInterpolator::Update(float, KyObjectNET*, bool&) {
    return false;
}

void KyInterpolator::GetActiveTimeRange(float& begin, float& end) const {
    begin = 0.0f;
    end = 0.0f;
}

// The range is ignored here, because this base holds no keys to cut. A null from Clone passes
// through the cast as null.
KyInterpolator* KyInterpolator::GetSequenceInterpolator(float, float) {
    return static_cast<KyInterpolator*>(Clone());
}

void KyInterpolator::LoadBinary(KyStream& stream) {
    KyObject::LoadBinary(stream);
    // One released version wrote four bytes here that nothing reads.
    if (stream.GetFileVersion() == kVersionWithPadding) {
        // The bytes have to be consumed although they are dropped: a derived LoadBinary continues
        // at the current stream position and would otherwise read its first field four bytes
        // early.
        uint8_t padding[4];
        stream.ReadBytes(padding, sizeof(padding));
    }
}

void KyInterpolator::GetDebugStrings(KyDebugStringArray& strings) const {
    KyObject::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyInterpolator::ms_RTTI.GetName()));
}

void KyInterpolator::CopyMembers(KyInterpolator* clone, KyCloneContext& context) {
    KyObject::CopyMembers(clone, context);
}

// The helper looks only at the first and last key of each channel, so the keys must be sorted by
// time. Channels spanning 0.5 to 2 and 1 to 3 give 0.5 to 3.
void KyKeyBasedInterpolator::GetActiveTimeRange(float& begin, float& end) const {
    KyKeyChannelsTimeRange(*this, begin, end);
}

// Only a missing array is caught. The index is not compared with GetKeyCount, so the caller must
// keep it below that count.
KyAnimationKey* KyKeyBasedInterpolator::GetKeyAt(uint32_t index, uint16_t channel) const {
    KyAnimationKey* keys = GetKeyArray(channel);
    return keys != nullptr ? KyAnimationKey::GetKeyAt(keys, index, GetKeyStride(channel)) : nullptr;
}

void KyKeyBasedInterpolator::CopyMembers(KyKeyBasedInterpolator* clone, KyCloneContext& context) {
    KyInterpolator::CopyMembers(clone, context);
}
