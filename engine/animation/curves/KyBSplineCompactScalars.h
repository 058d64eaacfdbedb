// The (offset, half range) pairs of a compact B-spline form, in channel
// order: one record kept alike by the compact interpolators and evaluators.
// Unset values are FLT_MAX. Main thread.
#pragma once

#include <cfloat>
#include <cstdint>

class KyStream;

template <uint16_t kChannels>
struct KyBSplineCompactScalars {
    float m_afValues[2 * kChannels];

    KyBSplineCompactScalars() {
        for (float& value : m_afValues) value = FLT_MAX;
    }
    bool Get(uint16_t channel, float& offset, float& halfRange) const {
        if (channel >= kChannels) return false;
        offset = m_afValues[2 * channel];
        halfRange = m_afValues[2 * channel + 1];
        return true;
    }
    float GetOffset(uint16_t channel) const {
        return channel < kChannels ? m_afValues[2 * channel] : FLT_MAX;
    }
    float GetHalfRange(uint16_t channel) const {
        return channel < kChannels ? m_afValues[2 * channel + 1] : FLT_MAX;
    }
    // Other channels are ignored by the setters.
    void Set(uint16_t channel, float offset, float halfRange) {
        if (channel >= kChannels) return;
        m_afValues[2 * channel] = offset;
        m_afValues[2 * channel + 1] = halfRange;
    }
    void SetOffset(uint16_t channel, float offset) {
        if (channel < kChannels) m_afValues[2 * channel] = offset;
    }
    void SetHalfRange(uint16_t channel, float halfRange) {
        if (channel < kChannels) m_afValues[2 * channel + 1] = halfRange;
    }
    bool operator==(const KyBSplineCompactScalars&) const = default;
    void LoadBinary(KyStream& stream);
    void SaveBinary(KyStream& stream) const;
};

// The members a compact form adds to its plain record, alike for the
// interpolators and the evaluators: the scalars are copied, streamed after
// the plain record and compared, and the debug strings gain the class name.
#define KY_BSPLINE_COMPACT_MEMBERS(classname, plain)                              \
    void classname::CopyMembers(classname* clone, KyCloneContext& context) {      \
        plain::CopyMembers(clone, context);                                       \
        clone->m_kScalars = m_kScalars;                                           \
    }                                                                             \
    void classname::LoadBinary(KyStream& stream) {                                \
        plain::LoadBinary(stream);                                                \
        m_kScalars.LoadBinary(stream);                                            \
    }                                                                             \
    void classname::SaveBinary(KyStream& stream) {                                \
        plain::SaveBinary(stream);                                                \
        m_kScalars.SaveBinary(stream);                                            \
    }                                                                             \
    bool classname::IsEqual(const KyObject* other) const {                        \
        if (!plain::IsEqual(other)) return false;                                 \
        const auto* same = KyDynamicCast<classname>(other);                       \
        return same != nullptr && same->m_kScalars == m_kScalars;                 \
    }                                                                             \
    void classname::GetDebugStrings(KyDebugStringArray& strings) const {          \
        plain::GetDebugStrings(strings);                                          \
        strings.Add(KyGetDebugStringHeader(classname::ms_RTTI.GetName()));        \
    }
