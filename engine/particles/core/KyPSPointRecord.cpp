/*
 * Streams a point as x, y, z, the same order in both directions, so a change to one function must
 * be matched in the other.
 */
#include "engine/particles/core/KyPSPointRecord.h"

#include "engine/main/stream/KyStream.h"

void KyPSReadPoint(KyStream& stream, KyPoint3& point) {
    stream.Read(point.x);
    stream.Read(point.y);
    stream.Read(point.z);
}

void KyPSWritePoint(KyStream& stream, const KyPoint3& point) {
    stream.Write(point.x);
    stream.Write(point.y);
    stream.Write(point.z);
}

char* KyPSPointString(const char* label, const KyPoint3& p) {
    return KyGetDebugStringFormatted(160, "%s = (%g, %g, %g)", label, p.x, p.y, p.z);
}
