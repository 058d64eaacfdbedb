// The points timeline of a player and instrument: one entry per play
// session with the points it earned and the notable moments ("points") in
// it, the running session and the rule that commits it. Instrument 2 is the
// profile's "TimelineBass", any other code "Timeline". Plain profile JSON.
#pragma once

#include <cstdint>

#include "game/career/TQCareerWorld.h"

namespace TQTimeline {

struct Where {
    ITQCareerWorld& world;
    int32_t player;
    int32_t instrument;
};

JSONObjectPtr GetTimeline(const Where& where);
JSONArrayPtr GetEntries(const Where& where);
uint32_t GetEntryCount(const Where& where);
JSONObjectPtr GetEntry(const Where& where, uint32_t index);
JSONObjectPtr GetLastEntry(const Where& where);
JSONArrayPtr GetEntryPoints(const Where& where, uint32_t index);
JSONArrayPtr GetLastEntryPoints(const Where& where);
JSONArrayPtr GetPending(const Where& where);
void AddEntry(const Where& where);

// ---- Points. A kind (Type and SubType, compared without case) exists when
// the static "Timeline"."PointTemplates" has a template for it.
JSONObjectPtr CreatePointFromTemplate(const Where& where, const char* type, const char* subType);
bool PointMatches(const char* type, const char* subType, const JSONObject* point);
bool IsKnownPointKind(const Where& where, const JSONObject* point);
void AddPoint(const Where& where, const JSONObjectPtr& point);
void AppendPendingPoint(const Where& where, const JSONObjectPtr& point);
void SetPoint(const Where& where, const JSONObjectPtr& point);
void AddPointOnce(const Where& where, const JSONObjectPtr& point);
void AddPointIfValueNew(const Where& where, const JSONObjectPtr& point, const char* member,
                        const char* value);
bool HasPoint(const Where& where, const char* type, const char* subType);
bool HasPointWithValue(const Where& where, const char* type, const char* subType,
                       const char* member, const char* value);
uint32_t CountPoints(const Where& where, const char* type, const char* subType);
bool HasRankUpPoint(const Where& where, uint32_t rankIndex);
bool HasEventCompletedPoint(const Where& where, uint32_t eventId);
bool HasUnlockPoint(const Where& where, const char* unlockType, const char* unlockKey,
                    const char* instanceKey);
void RemovePoints(const Where& where, const char* type, const char* subType);
void AddRankUpPoint(const Where& where, uint32_t rankIndex);
void AddEventCompletedPoint(const Where& where, uint32_t eventId);
void AddUnlockPoint(const Where& where, const char* unlockKey, const char* instanceKey);

// ---- Sessions.
JSONObjectPtr GetCurrentSession(const Where& where);
JSONObjectPtr GetLastSession(const Where& where);
void MarkCurrentSessionForCommit(const Where& where);
void RemoveCurrentSession(const Where& where);
void StartSession(const Where& where);
// True when it started one.
bool EnsureSession(const Where& where);
void UpdateSessionPoints(const Where& where);
void SyncLastEntryWithSession(const Where& where);
void StampPendingPoints(const Where& where, double time);
void StampPendingPointsNow(const Where& where);
// True when it committed.
bool CommitCurrentSession(const Where& where);
// The committed session, replaced by a fresh one; null when nothing was
// worth committing.
JSONObjectPtr GetAndClearCurrentSession(const Where& where);
void TrimEntries(const Where& where);

}  // namespace TQTimeline
