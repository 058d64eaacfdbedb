/*
 * Keeps the timeline as JSON inside the profile and edits it in place, looking it up again through
 * the database service for each operation. New points are copied from static templates, wait in
 * "Pending", and move into the last entry when the session is committed. Storing a point or
 * earning career points marks the running session, and an unmarked one does not commit. The last
 * entry repeats the running session's figures. A commit therefore fills that entry, opens an empty
 * one behind it and trims the list, after which GetAndClearCurrentSession starts the next session.
 */
#include "game/career/stats/TQTimeline.h"

#include "data/database/DatabaseService.h"
#include "data/modules/TQUnlocks.h"
#include "tov/System/TextHelpers.h"

namespace {

JSONKeyPtr TKey(const char* name) { return JSONKey::Intern(name); }

// A null value gives a null object, so look-ups can be chained without a test at each step.
JSONObjectPtr ObjectOf(const JSONValuePtr& value) {
    return JSONObjectPtr(value != nullptr ? value->AsObject() : nullptr);
}
JSONArrayPtr ArrayOf(const JSONValuePtr& value) {
    return JSONArrayPtr(value != nullptr ? value->AsArray() : nullptr);
}

// A null object counts as a missing member, which lets IsKnownPointKind pass its argument on
// without testing it first.
bool StringMember(const JSONObject* object, const char* name, tov::utf8string& out) {
    return object != nullptr && object->GetStringMember(TKey(name), out);
}

// A null on either side is replaced by a literal, so the comparison never receives a null pointer.
bool SameText(const char* left, const char* right) {
    return tov::Stricmp(left != nullptr ? left : "", right != nullptr ? right : "") == 0;
}

// Without a database the total is 0, so session figures are still numbers.
uint64_t PointsTotal(const TQTimeline::Where& where) {
    DatabaseService* database = where.world.GetDatabase();
    return database != nullptr ? database->GetFretvaultPoints(where.player, where.instrument) : 0;
}

// Every stored list of points: "Pending" first, then each entry's "Points".
template <typename Visit>
bool VisitPointLists(const TQTimeline::Where& where, Visit&& visit) {
    // The visitor returns true to stop the walk, and that true becomes the result; a visitor that
    // needs every list returns false. It receives the stored lists themselves, which is how
    // RemovePoints can edit them through the same walk.
    const JSONObjectPtr timeline = TQTimeline::GetTimeline(where);
    if (timeline == nullptr) return false;
    if (const JSONArrayPtr pending = ArrayOf(timeline->GetMember(TKey("Pending"))))
        if (visit(*pending)) return true;
    const JSONArrayPtr entries = ArrayOf(timeline->GetMember(TKey("Entries")));
    if (entries == nullptr) return false;
    for (uint32_t i = 0; i < entries->GetCount(); ++i) {
        const JSONObjectPtr entry = ObjectOf(entries->GetAt(i));
        const JSONArrayPtr points =
            entry != nullptr ? ArrayOf(entry->GetMember(TKey("Points"))) : nullptr;
        // An entry that is no object or has no "Points" array is passed over, and the walk goes on
        // with the next one.
        if (points != nullptr && visit(*points)) return true;
    }
    return false;
}

template <typename Test>
bool AnyStoredPoint(const TQTimeline::Where& where, Test&& test) {
    // Stops at the first point that passes the test, so points waiting in "Pending" count as
    // stored just like those in entries.
    return VisitPointLists(where, [&](JSONArray& list) {
        for (uint32_t i = 0; i < list.GetCount(); ++i) {
            const JSONObjectPtr point = ObjectOf(list.GetAt(i));
            if (point != nullptr && test(*point)) return true;
        }
        return false;
    });
}

// The string member's text, or null when it is missing or no string.
const char* TextOf(const JSONObject& object, const JSONKeyPtr& key) {
    // The text comes back as a bare pointer into the JSON, so compare it at once and do not keep
    // it across a change to the point.
    const JSONValuePtr value = object.GetMember(key);
    const JSONString* text = value != nullptr ? value->AsString() : nullptr;
    return text != nullptr ? text->GetText() : nullptr;
}

// A point's kind compared without case; the member names are interned once
// per look-up, not once per stored point, as a look-up walks every point of
// up to 50 entries.
struct KindTest {
    // Only the two pointers are kept, so the strings passed in must outlive the test object.
    KindTest(const char* type, const char* subType) : type(type), subType(subType) {}
    bool operator()(const JSONObject& point) const {
        const char* pointType = TextOf(point, typeKey);
        // SubType is read only once Type was found. A point that lacks either text matches no
        // kind.
        const char* pointSubType = pointType != nullptr ? TextOf(point, subTypeKey) : nullptr;
        return pointSubType != nullptr && SameText(pointType, type) &&
               SameText(pointSubType, subType);
    }
    const char* type;
    const char* subType;
    JSONKeyPtr typeKey = TKey("Type");
    JSONKeyPtr subTypeKey = TKey("SubType");
};

// The number member as an integer, -1 when missing or no number.
int64_t PointNumber(const JSONObject& point, const JSONKeyPtr& key) {
    const JSONValuePtr value = point.GetMember(key);
    const JSONNumber* number = value != nullptr ? value->AsNumber() : nullptr;
    return number != nullptr ? TQCareerNumbers::ToInt64(number->GetValue()) : -1;
}

// The string member equals the text, without case.
bool TextIs(const JSONObject& point, const JSONKeyPtr& key, const char* text) {
    // The stored text is tested for null before SameText replaces nulls, so a missing member never
    // equals anything, not even a null text.
    const char* stored = TextOf(point, key);
    return stored != nullptr && SameText(stored, text);
}

// A missing or unreadable figure counts as 0, so the sums in UpdateSessionPoints and TrimEntries
// need no case for it.
double SessionNumber(const JSONObject* session, const char* name) {
    double value = 0.0;
    return TQCareerNumbers::GetNumber(session, name, value) ? value : 0.0;
}

}  // namespace

// ---- Access.

JSONObjectPtr TQTimeline::GetTimeline(const Where& where) {
    // Null when there is no database. The getters below turn that into null or 0, so callers test
    // one result rather than every step towards it.
    DatabaseService* database = where.world.GetDatabase();
    return database != nullptr ? database->GetProfileTimeline(where.player, where.instrument)
                               : nullptr;
}

JSONArrayPtr TQTimeline::GetEntries(const Where& where) {
    const JSONObjectPtr timeline = GetTimeline(where);
    return timeline != nullptr ? ArrayOf(timeline->GetMember(TKey("Entries"))) : nullptr;
}

uint32_t TQTimeline::GetEntryCount(const Where& where) {
    const JSONArrayPtr entries = GetEntries(where);
    return entries != nullptr ? entries->GetCount() : 0;
}

// The index is handed on unchecked; the callers in this file keep it below GetEntryCount.
JSONObjectPtr TQTimeline::GetEntry(const Where& where, uint32_t index) {
    const JSONArrayPtr entries = GetEntries(where);
    return entries != nullptr ? ObjectOf(entries->GetAt(index)) : nullptr;
}

JSONObjectPtr TQTimeline::GetLastEntry(const Where& where) {
    const uint32_t count = GetEntryCount(where);
    // The test for zero comes first because count - 1 is unsigned and would wrap round to
    // 4294967295 on an empty list.
    return count > 0 ? GetEntry(where, count - 1) : nullptr;
}

JSONArrayPtr TQTimeline::GetEntryPoints(const Where& where, uint32_t index) {
    const JSONObjectPtr entry = GetEntry(where, index);
    return entry != nullptr ? ArrayOf(entry->GetMember(TKey("Points"))) : nullptr;
}

JSONArrayPtr TQTimeline::GetLastEntryPoints(const Where& where) {
    const JSONObjectPtr entry = GetLastEntry(where);
    return entry != nullptr ? ArrayOf(entry->GetMember(TKey("Points"))) : nullptr;
}

JSONArrayPtr TQTimeline::GetPending(const Where& where) {
    const JSONObjectPtr timeline = GetTimeline(where);
    return timeline != nullptr ? ArrayOf(timeline->GetMember(TKey("Pending"))) : nullptr;
}

void TQTimeline::AddEntry(const Where& where) {
    const JSONArrayPtr entries = GetEntries(where);
    if (entries == nullptr) return;
    // The entry starts with an empty "Points" array and no figures; SyncLastEntryWithSession
    // writes those later. The array must be there, because StampPendingPoints moves points into it
    // and does not create it.
    JSONObjectPtr entry(new JSONObject());
    entry->SetNewArrayMember(TKey("Points"));
    entries->Append(JSONValuePtr(entry.Get()));
}

// ---- Points.

JSONObjectPtr TQTimeline::CreatePointFromTemplate(const Where& where, const char* type,
                                                  const char* subType) {
    // Null when the database, the template list or a matching template is missing, so callers must
    // test the result before setting members on it. The first template of the kind wins.
    DatabaseService* database = where.world.GetDatabase();
    const JSONObjectPtr config = database != nullptr ? database->GetStaticTimeline() : nullptr;
    const JSONArrayPtr templates =
        config != nullptr ? ArrayOf(config->GetMember(TKey("PointTemplates"))) : nullptr;
    if (templates == nullptr) return nullptr;
    const KindTest kind(type, subType);
    for (uint32_t i = 0; i < templates->GetCount(); ++i) {
        const JSONObjectPtr candidate = ObjectOf(templates->GetAt(i));
        if (candidate == nullptr || !kind(*candidate)) continue;
        // The copy keeps the static template unchanged when callers set members such as
        // "RankIndex" on the point they get.
        return ObjectOf(candidate->Clone());
    }
    return nullptr;
}

bool TQTimeline::PointMatches(const char* type, const char* subType, const JSONObject* point) {
    return point != nullptr && KindTest(type, subType)(*point);
}

bool TQTimeline::IsKnownPointKind(const Where& where, const JSONObject* point) {
    tov::utf8string type;
    tov::utf8string subType;
    if (!StringMember(point, "Type", type) || !StringMember(point, "SubType", subType))
        return false;
    // A kind is known exactly when a template copy can be made from it. Without loaded templates
    // no kind is known, and AddPoint then stores nothing and marks nothing.
    return CreatePointFromTemplate(where, type.c_str(), subType.c_str()) != nullptr;
}

void TQTimeline::AddPoint(const Where& where, const JSONObjectPtr& point) {
    if (point != nullptr && IsKnownPointKind(where, point.Get())) AppendPendingPoint(where, point);
}

void TQTimeline::AppendPendingPoint(const Where& where, const JSONObjectPtr& point) {
    // Every known kind is kept: a point that marked the session but was not
    // stored would leave an entry with nothing to show for it.
    if (point == nullptr) return;
    if (const JSONArrayPtr pending = GetPending(where)) pending->Append(JSONValuePtr(point.Get()));
    // The mark lets CommitCurrentSession go through even when the session earned no career points.
    MarkCurrentSessionForCommit(where);
}

void TQTimeline::SetPoint(const Where& where, const JSONObjectPtr& point) {
    // The kind is checked before anything is removed, so an unknown point cannot wipe stored ones.
    if (point == nullptr || !IsKnownPointKind(where, point.Get())) return;
    tov::utf8string type;
    tov::utf8string subType;
    StringMember(point.Get(), "Type", type);
    StringMember(point.Get(), "SubType", subType);
    // Earlier points of the kind go from the pending list and from all entries, leaving the new
    // one as the only one. Removing must come first, or the new point would be deleted with the
    // old.
    RemovePoints(where, type.c_str(), subType.c_str());
    AddPoint(where, point);
}

void TQTimeline::AddPointOnce(const Where& where, const JSONObjectPtr& point) {
    if (point == nullptr || !IsKnownPointKind(where, point.Get())) return;
    tov::utf8string type;
    tov::utf8string subType;
    StringMember(point.Get(), "Type", type);
    StringMember(point.Get(), "SubType", subType);
    // Looks at the kind alone: a stored point with other member values still blocks the new one.
    // AddPointIfValueNew is the variant that also compares a member.
    if (!HasPoint(where, type.c_str(), subType.c_str())) AddPoint(where, point);
}

void TQTimeline::AddPointIfValueNew(const Where& where, const JSONObjectPtr& point,
                                    const char* member, const char* value) {
    if (point == nullptr || !IsKnownPointKind(where, point.Get())) return;
    tov::utf8string type;
    tov::utf8string subType;
    StringMember(point.Get(), "Type", type);
    StringMember(point.Get(), "SubType", subType);
    // The value is compared as text without case. A stored point whose member is missing or no
    // string does not block the new one.
    if (!HasPointWithValue(where, type.c_str(), subType.c_str(), member, value))
        AddPoint(where, point);
}

bool TQTimeline::HasPoint(const Where& where, const char* type, const char* subType) {
    return AnyStoredPoint(where, KindTest(type, subType));
}

bool TQTimeline::HasPointWithValue(const Where& where, const char* type, const char* subType,
                                   const char* member, const char* value) {
    const KindTest kind(type, subType);
    // The key is interned outside the lambda, once for the whole walk.
    const JSONKeyPtr key = TKey(member != nullptr ? member : "");
    return AnyStoredPoint(where, [&](const JSONObject& point) {
        return kind(point) && TextIs(point, key, value);
    });
}

uint32_t TQTimeline::CountPoints(const Where& where, const char* type, const char* subType) {
    uint32_t count = 0;
    const KindTest kind(type, subType);
    VisitPointLists(where, [&](JSONArray& list) {
        for (uint32_t i = 0; i < list.GetCount(); ++i) {
            const JSONObjectPtr point = ObjectOf(list.GetAt(i));
            if (point != nullptr && kind(*point)) ++count;
        }
        // False keeps the walk going, so the count covers the pending list and every entry.
        return false;
    });
    return count;
}

bool TQTimeline::HasRankUpPoint(const Where& where, uint32_t rankIndex) {
    const KindTest kind("Milestone", "RankUp");
    const JSONKeyPtr key = TKey("RankIndex");
    return AnyStoredPoint(where, [&](const JSONObject& point) {
        // The index is widened to 64 bits before comparing. The largest uint32_t stays 4294967295
        // instead of becoming -1, so it cannot match the -1 that PointNumber gives for a missing
        // member.
        return kind(point) && PointNumber(point, key) == static_cast<int64_t>(rankIndex);
    });
}

bool TQTimeline::HasEventCompletedPoint(const Where& where, uint32_t eventId) {
    const KindTest kind("EventCompleted", "");
    const JSONKeyPtr key = TKey("EventId");
    return AnyStoredPoint(where, [&](const JSONObject& point) {
        return kind(point) && PointNumber(point, key) == static_cast<int64_t>(eventId);
    });
}

bool TQTimeline::HasUnlockPoint(const Where& where, const char* unlockType, const char* unlockKey,
                                const char* instanceKey) {
    // A null or empty instance key asks for the unlock in any instance. A given key must match,
    // and a point stored without "InstanceKey" then does not count.
    const bool anyInstance = instanceKey == nullptr || instanceKey[0] == '\0';
    const KindTest kind("Unlock", unlockType);
    const JSONKeyPtr keyKey = TKey("UnlockKey");
    const JSONKeyPtr instanceKeyKey = TKey("InstanceKey");
    return AnyStoredPoint(where, [&](const JSONObject& point) {
        if (!kind(point) || !TextIs(point, keyKey, unlockKey)) return false;
        return anyInstance || TextIs(point, instanceKeyKey, instanceKey);
    });
}

void TQTimeline::RemovePoints(const Where& where, const char* type, const char* subType) {
    const KindTest kind(type, subType);
    VisitPointLists(where, [&](JSONArray& list) {
        uint32_t i = 0;
        // The index moves on only when a point is kept, because a removal shifts the next point
        // into the same place. With matches at 0 and 1, both are removed while i stays 0.
        while (i < list.GetCount()) {
            const JSONObjectPtr point = ObjectOf(list.GetAt(i));
            if (point != nullptr && kind(*point))
                list.RemoveAt(i);
            else
                ++i;
        }
        return false;
    });
}

void TQTimeline::AddRankUpPoint(const Where& where, uint32_t rankIndex) {
    // One point per rank: a second report of the same rank ends here, while another rank gets its
    // own point.
    if (HasRankUpPoint(where, rankIndex)) return;
    const JSONObjectPtr point = CreatePointFromTemplate(where, "Milestone", "RankUp");
    if (point == nullptr) return;
    point->SetNumberMember(TKey("RankIndex"), rankIndex);
    AddPoint(where, point);
}

void TQTimeline::AddEventCompletedPoint(const Where& where, uint32_t eventId) {
    // A repeated event stops here, before the milestone below is considered.
    if (HasEventCompletedPoint(where, eventId)) return;
    const JSONObjectPtr point = CreatePointFromTemplate(where, "EventCompleted", "");
    if (point == nullptr) return;
    point->SetNumberMember(TKey("EventId"), eventId);
    AddPoint(where, point);
    // The milestone goes through AddPointOnce, which compares the kind only. The first event to
    // complete keeps it, and later events with other ids add just their own point.
    if (const JSONObjectPtr first = CreatePointFromTemplate(where, "Milestone", "FirstEvent")) {
        first->SetNumberMember(TKey("EventId"), eventId);
        AddPointOnce(where, first);
    }
}

void TQTimeline::AddUnlockPoint(const Where& where, const char* unlockKey,
                                const char* instanceKey) {
    DatabaseService* database = where.world.GetDatabase();
    if (database == nullptr || unlockKey == nullptr) return;
    // The static entry supplies the unlock's type, which serves as the point's SubType. A key
    // without an entry or type adds nothing.
    const JSONObjectPtr entry = TQUnlocks::GetStaticUnlockEntry(*database, unlockKey);
    tov::utf8string unlockType;
    if (entry == nullptr || !TQUnlockEntry::GetUnlockType(entry.Get(), unlockType)) return;
    const char* instance = instanceKey != nullptr ? instanceKey : "";
    if (HasUnlockPoint(where, unlockType.c_str(), unlockKey, instance)) return;
    const JSONObjectPtr point = CreatePointFromTemplate(where, "Unlock", unlockType.c_str());
    if (point == nullptr) return;
    point->SetStringMember(TKey("UnlockKey"), unlockKey);
    if (instance[0] != '\0') point->SetStringMember(TKey("InstanceKey"), instance);
    tov::utf8string text;
    // Icon and title replace the template's own values only when the entry has non-empty text for
    // them.
    if (StringMember(entry.Get(), "PresentationIcon", text) && !text.empty())
        point->SetStringMember(TKey("Icon"), text.c_str());
    // Emptied between the two reads so that the icon name cannot be carried over into the title.
    text = tov::utf8string();
    if (StringMember(entry.Get(), "TimelinePointLabel", text) && !text.empty())
        point->SetStringMember(TKey("DisplayTitle"), text.c_str());
    AddPoint(where, point);
}

// ---- Sessions.

JSONObjectPtr TQTimeline::GetCurrentSession(const Where& where) {
    const JSONObjectPtr timeline = GetTimeline(where);
    return timeline != nullptr ? ObjectOf(timeline->GetMember(TKey("CurrentSession"))) : nullptr;
}

JSONObjectPtr TQTimeline::GetLastSession(const Where& where) {
    const JSONObjectPtr timeline = GetTimeline(where);
    return timeline != nullptr ? ObjectOf(timeline->GetMember(TKey("LastSession"))) : nullptr;
}

void TQTimeline::MarkCurrentSessionForCommit(const Where& where) {
    // Does nothing without a running session, so a point added then waits in "Pending" without
    // marking anything.
    if (const JSONObjectPtr session = GetCurrentSession(where))
        session->SetBoolMember(TKey("ShouldCommitToTimeline"), true);
}

void TQTimeline::RemoveCurrentSession(const Where& where) {
    if (const JSONObjectPtr timeline = GetTimeline(where)) timeline->RemovePath("CurrentSession");
}

void TQTimeline::StartSession(const Where& where) {
    const JSONObjectPtr timeline = GetTimeline(where);
    if (timeline == nullptr) return;
    // A session still running is dropped here without a commit. The last entry is then reused: its
    // figures are overwritten by the sync below.
    RemoveCurrentSession(where);
    // Start and end begin at the same total, so the earned figure of 0 agrees with them.
    const double points = static_cast<double>(PointsTotal(where));
    JSONObjectPtr session(new JSONObject());
    session->SetNumberMember(TKey("StartFretvaultPoints"), points);
    session->SetNumberMember(TKey("StartDateTime"), where.world.NowSeconds());
    session->SetNumberMember(TKey("EndFretvaultPoints"), points);
    session->SetNumberMember(TKey("FretvaultPointsEarned"), 0.0);
    session->SetBoolMember(TKey("ShouldCommitToTimeline"), false);
    // The session must be in the timeline before the sync. On an empty timeline the sync adds the
    // first point, and that has to mark this session and not find none.
    timeline->SetMember(TKey("CurrentSession"), JSONValuePtr(session.Get()));
    SyncLastEntryWithSession(where);
}

bool TQTimeline::EnsureSession(const Where& where) {
    // Both a session and an entry are needed. A session without any entry is replaced by a new
    // one, whose sync creates the entry.
    if (GetCurrentSession(where) != nullptr && GetEntryCount(where) > 0) return false;
    StartSession(where);
    return true;
}

void TQTimeline::UpdateSessionPoints(const Where& where) {
    const JSONObjectPtr session = GetCurrentSession(where);
    if (session == nullptr) return;
    const double start = SessionNumber(session.Get(), "StartFretvaultPoints");
    const double now = static_cast<double>(PointsTotal(where));
    // Never negative: from a start of 500, a total of 620 gives 120, while a total of 450 gives 0
    // and leaves the session unmarked. The end figure takes the real total in both cases.
    const double earned = now - start > 0.0 ? now - start : 0.0;
    session->SetNumberMember(TKey("EndFretvaultPoints"), now);
    session->SetNumberMember(TKey("FretvaultPointsEarned"), earned);
    if (earned > 0.0) MarkCurrentSessionForCommit(where);
    // Runs after the figures are set, since it copies them from the session as they stand.
    SyncLastEntryWithSession(where);
}

void TQTimeline::SyncLastEntryWithSession(const Where& where) {
    if (GetTimeline(where) == nullptr) return;
    if (GetEntryCount(where) == 0) {
        AddEntry(where);
        // The first entry of a timeline brings a start point, if a template exists for it. Adding
        // it marks the running session, so the first session can commit without earning anything.
        AddPointOnce(where, CreatePointFromTemplate(where, "Start", ""));
    }
    const JSONObjectPtr session = GetCurrentSession(where);
    const JSONObjectPtr entry = GetLastEntry(where);
    if (session == nullptr || entry == nullptr) return;
    static const char* const kFigures[] = {"StartFretvaultPoints", "EndFretvaultPoints",
                                           "FretvaultPointsEarned", "StartDateTime",
                                           "EndDateTime"};
    // A figure the session lacks is removed from the entry as well. A fresh session has no
    // "EndDateTime", so an entry being reused loses the one it had.
    for (const char* figure : kFigures) {
        double value = 0.0;
        if (TQCareerNumbers::GetNumber(session.Get(), figure, value))
            entry->SetNumberMember(TKey(figure), value);
        else
            entry->RemoveMember(TKey(figure));
    }
}

void TQTimeline::StampPendingPoints(const Where& where, double time) {
    const JSONArrayPtr pending = GetPending(where);
    // Without a pending list nothing changes, and the older points keep their "IsNew" flag. An
    // existing but empty list still clears those flags below.
    if (pending == nullptr) return;
    // All points of one call share the same total and time, whenever in the session each was
    // added.
    const double points = static_cast<double>(PointsTotal(where));
    for (uint32_t i = 0; i < pending->GetCount(); ++i) {
        const JSONObjectPtr point = ObjectOf(pending->GetAt(i));
        if (point == nullptr) continue;
        point->SetNumberMember(TKey("DateTime"), time);
        point->SetNumberMember(TKey("FretvaultPoints"), points);
        point->SetBoolMember(TKey("IsNew"), true);
    }
    // Points already in entries stop being new. This must run before the move below, or the points
    // just stamped would lose their flag too.
    const uint32_t entries = GetEntryCount(where);
    for (uint32_t e = 0; e < entries; ++e) {
        const JSONArrayPtr stored = GetEntryPoints(where, e);
        if (stored == nullptr) continue;
        for (uint32_t i = 0; i < stored->GetCount(); ++i) {
            if (const JSONObjectPtr point = ObjectOf(stored->GetAt(i)))
                point->SetBoolMember(TKey("IsNew"), false);
        }
    }
    // Moves the points into the last entry, so the session they belong to must not have been
    // followed by AddEntry yet.
    if (const JSONArrayPtr last = GetLastEntryPoints(where)) last->TakeAll(pending.Get());
}

void TQTimeline::StampPendingPointsNow(const Where& where) {
    StampPendingPoints(where, where.world.NowSeconds());
}

bool TQTimeline::CommitCurrentSession(const Where& where) {
    const JSONObjectPtr session = GetCurrentSession(where);
    bool marked = false;
    // A missing or unmarked session leaves the timeline as it is: pending points stay where they
    // are for a later commit.
    if (session == nullptr ||
        !session->GetBoolMember(TKey("ShouldCommitToTimeline"), marked) || !marked)
        return false;
    // Read once, so the points' "DateTime" and the session's "EndDateTime" are equal.
    const double now = where.world.NowSeconds();
    StampPendingPoints(where, now);
    UpdateSessionPoints(where);
    // Set before the clone and the sync below, so that both the last session and the entry receive
    // the end time.
    session->SetNumberMember(TKey("EndDateTime"), now);
    // A clone, because the running session object stays in the timeline until StartSession
    // replaces it, and later changes to it must not reach the stored copy.
    if (const JSONObjectPtr timeline = GetTimeline(where))
        timeline->SetMember(TKey("LastSession"), session->Clone());
    SyncLastEntryWithSession(where);
    // The order matters: the sync fills the finished entry while it is still last, and only then
    // is the empty one for the next session added.
    AddEntry(where);
    TrimEntries(where);
    return true;
}

JSONObjectPtr TQTimeline::GetAndClearCurrentSession(const Where& where) {
    if (!CommitCurrentSession(where)) return nullptr;
    // Fetched before StartSession takes it out of the timeline; it already carries the final
    // figures and end time.
    const JSONObjectPtr committed = GetCurrentSession(where);
    StartSession(where);
    return committed;
}

void TQTimeline::TrimEntries(const Where& where) {
    const JSONArrayPtr entries = GetEntries(where);
    if (entries == nullptr) return;
    const uint32_t count = entries->GetCount();
    // At most 50 entries are kept. The rest of the function folds the oldest ones together, except
    // entry 0, which is left untouched.
    if (count <= 50) return;
    const JSONObjectPtr merged = ObjectOf(entries->GetAt(1));
    // The last entry to be folded into entry 1. With 52 entries this is index 3, so 2 and 3 are
    // absorbed and 4 to 51 stay.
    const JSONObjectPtr lastAbsorbed = ObjectOf(entries->GetAt(count - 49));
    if (merged != nullptr) {
        // Entry 1 keeps its own start and takes over the end of the last absorbed entry. With a
        // start of 100 and an end of 400 it then shows 300 earned for the whole span.
        const double end = SessionNumber(lastAbsorbed.Get(), "EndFretvaultPoints");
        merged->SetNumberMember(TKey("EndFretvaultPoints"), end);
        merged->SetNumberMember(TKey("EndDateTime"), SessionNumber(lastAbsorbed.Get(), "EndDateTime"));
        merged->SetNumberMember(TKey("FretvaultPointsEarned"),
                                end - SessionNumber(merged.Get(), "StartFretvaultPoints"));
    }
    // Removing at 2 repeatedly works because the list closes up each time. This comes last, as the
    // figures above are read from an entry it deletes.
    for (uint32_t i = 0; i < count - 50; ++i) entries->RemoveAt(2);
}
