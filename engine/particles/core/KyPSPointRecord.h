// A point's file form (three floats read one at a time, so a record cut
// short keeps the components it has) and its debug line, kept alike by the
// forces and colliders. Any thread.
#pragma once

#include "engine/main/math/KyMath.h"
#include "engine/main/object/KyDebugStrings.h"

class KyStream;

void KyPSReadPoint(KyStream& stream, KyPoint3& point);
void KyPSWritePoint(KyStream& stream, const KyPoint3& point);
// "label = (x, y, z)"; the caller's string array owns the result.
char* KyPSPointString(const char* label, const KyPoint3& p);
