/*
 * Streams the pairs as plain floats in array order, for the one- and three-channel records
 * instantiated below; another channel count needs its own line there.
 */
#include "engine/animation/curves/KyBSplineCompactScalars.h"

#include "engine/main/stream/KyStream.h"

template <uint16_t kChannels>
void KyBSplineCompactScalars<kChannels>::LoadBinary(KyStream& stream) {
    for (float& value : m_afValues) stream.Read(value);
}

template <uint16_t kChannels>
void KyBSplineCompactScalars<kChannels>::SaveBinary(KyStream& stream) const {
    for (float value : m_afValues) stream.Write(value);
}

template struct KyBSplineCompactScalars<1>;
template struct KyBSplineCompactScalars<3>;
