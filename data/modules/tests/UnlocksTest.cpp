// Unlock keys on a started database: the bookkeeping of records and pending
// entries, the presentation follow-ups, the rule passes, the operations and
// the "unlocks" script table.
#include <cmath>
#include <limits>

#include "data/json/JSONArray.h"
#include "data/json/JSONKey.h"
#include "data/json/JSONPathHelpers.h"
#include "data/json/JSONString.h"
#include "data/modules/tests/UnlockTestSupport.h"

namespace {

using unlocktest::UnlockRig;

// Adds nothing to the rig; it gives these tests a suite name of their own.
class Unlocks : public UnlockRig {};

// Gives null for a null object as well as for a member that cannot be read as an object, so calls
// can be nested without a check in between.
JSONObjectPtr Member(const JSONObjectPtr& object, const char* name) {
    JSONObjectPtr member;
    if (object != nullptr) object->GetObjectMember(JSONKey::Intern(name), member);
    return member;
}

std::string StringOf(const JSONObject* object, const char* name) {
    // The marker stays when the member cannot be read, which keeps an absent text apart from an
    // empty one. Several tests depend on that difference.
    tov::utf8string text("<missing>");
    if (object != nullptr) object->GetStringMember(JSONKey::Intern(name), text);
    return text.c_str();
}

bool Has(const JSONObject* object, const char* name) {
    return object != nullptr && object->GetMember(JSONKey::Intern(name)) != nullptr;
}

// ---- Bookkeeping.

TEST_F(Unlocks, AnEmptyKeyIsNeverLocked) {
    // Empty and null keys mean that nothing has to be unlocked. "Anything" has neither a static
    // entry nor a record, and an unknown key counts as locked.
    EXPECT_FALSE(Locked(""));
    EXPECT_FALSE(TQUnlocks::IsLocked(Database(), 0, nullptr, ""));
    EXPECT_TRUE(Locked("Anything"));
}

TEST_F(Unlocks, UnlockAllFollowsTheStaticEntriesAndIsReadOncePerService) {
    SetEntries(R"({"Venue": {"UnlockKey": "Venue"}})");
    // The flag has to be set before the first lock test of the test, because that is when the
    // service reads it.
    Database().GetConfig()->SetBoolMember(JSONKey::Intern("UnlockAll"), true);
    JSONObjectPtr records = Member(TQUnlocks::GetUnlocksRecord(Database(), 0), "UnlocksEntries");
    // "Orphan" gets a member among the player's records but has no static entry. Under "UnlockAll"
    // the static entries decide, so "Venue" is open without a record and "Orphan" stays locked.
    records->SetNullMember(JSONKey::Intern("Orphan"));
    EXPECT_FALSE(Locked("Venue"));
    EXPECT_TRUE(Locked("Orphan"));
    // Later changes of the configuration are not seen by this service.
    Database().GetConfig()->SetBoolMember(JSONKey::Intern("UnlockAll"), false);
    EXPECT_FALSE(Locked("Venue"));
}

TEST_F(Unlocks, ARecordMatchesItsExactCaseAPendingEntryAnyCase) {
    SetEntries(R"({"Stage": {}, "Mode": {}})");
    TQUnlocks::GrantQuietly(Database(), 0, "Stage", "");
    EXPECT_FALSE(Locked("Stage"));
    // The record's name is "Stage", so the lower-case key misses it. The pending "Mode" below is
    // found as "MODE" too, but for player 0 alone.
    EXPECT_TRUE(Locked("stage"));
    ASSERT_TRUE(TQUnlocks::AddPendingEntry(Database(), 0, "Mode", "") != nullptr);
    EXPECT_FALSE(Locked("Mode"));
    EXPECT_FALSE(Locked("MODE"));
    EXPECT_TRUE(Locked("Mode", "", 1));
}

// A walk's lock test answers as the lock test of each key: records by
// their exact case (a dot in a name stays in it), pending entries in any
// case, instances, the empty key, and another player's records.
TEST_F(Unlocks, AWalksLockTestAnswersAsEachKeysLockTest) {
    // Player 0 gets records for "Stage", "A|B" and "Dot.Key" and a pending "Mode"; player 1 gets a
    // record for "Mode". The same key is thus open by two different routes.
    SetEntries(R"({"Stage": {}, "Mode": {}, "A": {"IsInstanced": true}, "Dot.Key": {}})");
    TQUnlocks::GrantQuietly(Database(), 0, "Stage", "");
    TQUnlocks::GrantQuietly(Database(), 0, "A", "B");
    TQUnlocks::GrantQuietly(Database(), 0, "Dot.Key", "");
    TQUnlocks::GrantQuietly(Database(), 1, "Mode", "");
    ASSERT_TRUE(TQUnlocks::AddPendingEntry(Database(), 0, "Mode", "") != nullptr);
    // The locked column holds for player 0. "Dot" is there to catch a lookup that splits "Dot.Key"
    // at its dot, and "A" without an instance to show that the record "A|B" does not open the bare
    // key.
    const struct Case {
        const char* key;
        const char* instance;
        bool locked;
    } cases[] = {
        {"Stage", "", false}, {"stage", "", true},  {"Mode", "", false},   {"MODE", "", false},
        {"A", "B", false},    {"A", "C", true},     {"A", "", true},       {"Dot.Key", "", false},
        {"Dot", "", true},    {"", "", false},      {nullptr, "", false},  {"Unknown", "", true},
    };
    for (int32_t player : {0, 1}) {
        // Built after all grants and used for every case of one player, the way a walk over many
        // entries uses it.
        TQUnlockLockTest walk(Database(), player);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(player) + " " + (c.key != nullptr ? c.key : "(null)") +
                         "|" + c.instance);
            const bool alone = TQUnlocks::IsLocked(Database(), player, c.key, c.instance);
            // For player 1 agreement with the single test is all that is checked, as the column
            // was not written for that player.
            EXPECT_EQ(walk.IsLocked(c.key, c.instance), alone);
            if (player == 0) {
                EXPECT_EQ(alone, c.locked);
            }
        }
    }
}

TEST_F(Unlocks, AnInstancedUnlockIsRecordedUnderKeyBarInstance) {
    SetEntries(R"({"A": {"IsInstanced": true, "UnlockName": "Per song"}})");
    // An empty instance adds no bar, so a plain key passes through unchanged.
    EXPECT_EQ(TQUnlocks::MakeInstancedKey("A", "B"), tov::utf8string("A|B"));
    EXPECT_EQ(TQUnlocks::MakeInstancedKey("A", ""), tov::utf8string("A"));
    // The static lookup drops the part after the bar: "A|B" finds the entry "A", since static data
    // has one entry for all instances.
    EXPECT_EQ(StringOf(TQUnlocks::GetStaticUnlockEntry(Database(), "A|B").Get(), "UnlockName"),
              "Per song");
    ASSERT_TRUE(TQUnlocks::AddPendingEntry(Database(), 0, "A", "B") != nullptr);
    // Flushing turns the pending entry into a record named "A|B". Instance "C" of the same entry
    // remains locked.
    EXPECT_TRUE(TQUnlocks::FlushPending(Database(), 0, "A", "B"));
    EXPECT_TRUE(Recorded("A|B"));
    EXPECT_FALSE(Locked("A", "B"));
    EXPECT_TRUE(Locked("A", "C"));
}

TEST_F(Unlocks, AddingTwiceGivesTheSameEntryOnce) {
    SetEntries(R"({"Mode": {}})");
    const JSONObjectPtr first = TQUnlocks::AddPendingEntry(Database(), 0, "Mode", "");
    const JSONObjectPtr second = TQUnlocks::AddPendingEntry(Database(), 0, "mode", "");
    ASSERT_TRUE(first != nullptr);
    // The same object must come back, not an equal one: the second call finds the pending entry in
    // any case and returns it instead of appending another.
    EXPECT_EQ(first.Get(), second.Get());
    EXPECT_EQ(PendingCount(), 1u);
}

TEST_F(Unlocks, ThePendingEntryMustFitTheEntrysInstancing) {
    SetEntries(R"({"Per": {"IsInstanced": true}, "Once": {}})");
    struct Case {
        const char* key;
        const char* instance;
        bool made;
    };
    // An instanced entry needs an instance, a plain one must have none, and a key without a static
    // entry gets nothing.
    for (const Case& c : {Case{"Per", "", false}, Case{"Per", "song", true},
                          Case{"Once", "song", false}, Case{"Once", "", true},
                          Case{"Missing", "", false}}) {
        SCOPED_TRACE(std::string(c.key) + "|" + c.instance);
        // CreatePendingEntry takes no player and just builds the entry; AddPendingEntry also
        // queues it. That is why the lock test below follows the second call: an entry that was
        // made opens the key for player 1.
        EXPECT_EQ(TQUnlocks::CreatePendingEntry(Database(), c.key, c.instance) != nullptr, c.made);
        EXPECT_EQ(TQUnlocks::AddPendingEntry(Database(), 1, c.key, c.instance) != nullptr, c.made);
        EXPECT_EQ(Locked(c.key, c.instance, 1), !c.made);
    }
}

TEST_F(Unlocks, PendingEntriesCopyTextsOrNoneAndPlayNextOnlyWhenTrue) {
    SetEntries(R"({
        "Bare": {"PlayNextEnabled": false, "UnlockName": ""},
        "Full": {"UnlockType": "GameMode", "UnlockName": "Riffs", "UnlockDescription": "Play",
                 "PlayNextEnabled": true, "PresentationType": "", "PresentationLocation": "Main",
                 "PresentationPriority": 3}})");
    const JSONObjectPtr bare = TQUnlocks::CreatePendingEntry(Database(), "Bare", "");
    ASSERT_TRUE(bare != nullptr);
    EXPECT_EQ(StringOf(bare.Get(), "UnlockKey"), "Bare");
    // "UnlockName" is empty in the static entry and the other two are absent; both cases become
    // the placeholder text.
    for (const char* name : {"UnlockType", "UnlockName", "UnlockDescription"})
        EXPECT_EQ(StringOf(bare.Get(), name), "{NONE}") << name;
    // A false "PlayNextEnabled" is left out rather than copied, and "PlayNextPerformed" goes with
    // it. For the true one further down, "PlayNextPerformed" is added as false, although the
    // static entry does not have it.
    EXPECT_FALSE(Has(bare.Get(), "PlayNextEnabled"));
    EXPECT_FALSE(Has(bare.Get(), "PlayNextPerformed"));
    EXPECT_FALSE(Has(bare.Get(), "PresentationType"));
    double time = 0.0;
    EXPECT_TRUE(JSONGetNumberAtPath("DateTime", bare.Get(), time));
    EXPECT_EQ(time, 1700000000.0);

    const JSONObjectPtr full = TQUnlocks::CreatePendingEntry(Database(), "Full", "");
    ASSERT_TRUE(full != nullptr);
    EXPECT_EQ(StringOf(full.Get(), "UnlockName"), "Riffs");
    bool flag = false;
    EXPECT_TRUE(JSONGetBoolAtPath("PlayNextEnabled", full.Get(), flag) && flag);
    EXPECT_TRUE(JSONGetBoolAtPath("PlayNextPerformed", full.Get(), flag) && !flag);
    // Presentation texts are treated differently from the unlock texts: an empty one is copied as
    // empty, and an absent one, as in "Bare", stays absent without a placeholder.
    EXPECT_EQ(StringOf(full.Get(), "PresentationType"), "");
    EXPECT_EQ(StringOf(full.Get(), "PresentationLocation"), "Main");
    double priority = 0.0;
    EXPECT_TRUE(JSONGetNumberAtPath("PresentationPriority", full.Get(), priority));
    EXPECT_EQ(priority, 3.0);
}

TEST_F(Unlocks, APriorityThatIsNoFiniteNumberIsNotCopied) {
    SetEntries(R"({"Odd": {}})");
    JSONObjectPtr entry = TQUnlocks::GetStaticUnlockEntry(Database(), "Odd");
    // JSON text has no way to write a NaN, so the number is put straight into the entry. This
    // works because the lookup returns the live static object, not a copy.
    entry->SetNumberMember(JSONKey::Intern("PresentationPriority"),
                           std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE(Has(TQUnlocks::CreatePendingEntry(Database(), "Odd", "").Get(),
                     "PresentationPriority"));
}

TEST_F(Unlocks, FlushingARecordedKeyDropsTheEntryAndKeepsOneRecord) {
    SetEntries(R"({"Mode": {}})");
    TQUnlocks::GrantQuietly(Database(), 0, "Mode", "");
    ASSERT_TRUE(Recorded("Mode"));
    // A pending entry beside the record, as a restored profile may hold.
    TQUnlocks::GetPendingEntries(Database(), 0)
        ->Append(JSONValuePtr(TQUnlocks::CreatePendingEntry(Database(), "Mode", "").Get()));
    // The flush succeeds although the key is already recorded: the entry leaves the list and the
    // records still hold one member. The repeat at the end finds nothing pending and answers
    // false.
    EXPECT_TRUE(TQUnlocks::FlushPending(Database(), 0, "Mode", ""));
    EXPECT_EQ(PendingCount(), 0u);
    EXPECT_EQ(Member(TQUnlocks::GetUnlocksRecord(Database(), 0), "UnlocksEntries")->GetMemberCount(),
              1u);
    EXPECT_FALSE(TQUnlocks::FlushPending(Database(), 0, "Mode", ""));
}

TEST_F(Unlocks, FlushPendingsRecordsTheValidEntriesAndDropsTheRest) {
    SetEntries(R"({"A": {}, "B": {}})");
    ASSERT_TRUE(TQUnlocks::AddPendingEntry(Database(), 0, "A", "") != nullptr);
    JSONArrayPtr pending = TQUnlocks::GetPendingEntries(Database(), 0);
    // The list is the live one, so the stray text lands between "A" and "B". The flush has to pass
    // over it and still reach "B", and must leave nothing of it behind.
    pending->Append(JSONValuePtr(new JSONString("stray")));
    ASSERT_TRUE(TQUnlocks::AddPendingEntry(Database(), 0, "B", "") != nullptr);
    ASSERT_EQ(PendingCount(), 3u);
    TQUnlocks::FlushPendings(Database(), 0);
    EXPECT_EQ(PendingCount(), 0u);
    EXPECT_TRUE(Recorded("A"));
    EXPECT_TRUE(Recorded("B"));
}

TEST_F(Unlocks, WithoutUnlockDataNothingIsWrittenAndInitRestoresIt) {
    SetEntries(R"({"A": {}})");
    // Takes away the whole unlock branch of player 0. Adding and recording must then fail quietly
    // instead of making the branch anew; that is left to InitProfileUnlocks.
    Database().GetProfile(0)->RemoveMember(JSONKey::Intern("Unlocks"));
    EXPECT_TRUE(TQUnlocks::AddPendingEntry(Database(), 0, "A", "") == nullptr);
    EXPECT_FALSE(TQUnlocks::RecordUnlock(Database(), 0,
                                         TQUnlocks::CreatePendingEntry(Database(), "A", "").Get()));
    EXPECT_TRUE(TQUnlocks::GetUnlocksRecord(Database(), 0) == nullptr);
    // There is no profile record for player 2, so the answer is null here as well.
    EXPECT_TRUE(TQUnlocks::GetUnlocksRecord(Database(), 2) == nullptr);
    TQUnlocks::InitProfileUnlocks(Database());
    // SetUp has already made this call once, so this is the third time. The count below proves
    // that "Unlocks" is still listed a single time among the persisted members.
    TQUnlocks::InitProfileUnlocks(Database());
    ASSERT_TRUE(Member(TQUnlocks::GetUnlocksRecord(Database(), 0), "UnlocksEntries") != nullptr);
    int listed = 0;
    for (const auto& name : Database().GetPersistedProfileMembers())
        listed += std::string(name.c_str()) == "Unlocks" ? 1 : 0;
    EXPECT_EQ(listed, 1);
}

TEST_F(Unlocks, ARecordedKeyComesBackLockedOnlyByRelock) {
    SetEntries(R"({"A": {"PresentationType": "Reward"}})");
    // The reward presentation leaves the key pending, so the first Relock has to remove a pending
    // entry. SilentUnlock then records the key, and the second Relock has to remove a record.
    TQUnlocks::Unlock(Database(), 0, "A", "");
    ASSERT_EQ(PendingCount(), 1u);
    TQUnlocks::Relock(Database(), 0, "A", "");
    EXPECT_TRUE(Locked("A"));
    EXPECT_EQ(PendingCount(), 0u);
    TQUnlocks::SilentUnlock(Database(), 0, "A", "");
    ASSERT_TRUE(Recorded("A"));
    TQUnlocks::Relock(Database(), 0, "A", "");
    EXPECT_TRUE(Locked("A"));
}

// ---- Presentation.

TEST_F(Unlocks, ThePresentationTypeDecidesTimelinePointAndFlush) {
    struct Case {
        const char* entry;
        bool timeline;
        bool pending;
    };
    // Types are matched in any case. No type at all gives a timeline point and a record, while a
    // reward gives the point but waits. An empty type or "None" gives no point unless an icon or a
    // label is present. An unknown type such as "Shelf" waits without a point.
    const Case cases[] = {
        {R"({})", true, false},
        {R"({"PresentationType": "rEwArD"})", true, true},
        {R"({"PresentationType": ""})", false, false},
        {R"({"PresentationType": "", "PresentationIcon": "star"})", true, false},
        {R"({"PresentationType": "None", "TimelinePointLabel": "New"})", true, false},
        {R"({"PresentationType": "Shelf"})", false, true},
        {R"({"PresentationType": "NONE"})", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        SetStatic("Unlocks.Entries.K", c.entry);
        // The previous row left "K" open, and unlocking an open key does nothing, so each row must
        // lock it first. The recorded calls are cleared for the same reason.
        TQUnlocks::Relock(Database(), 0, "K", "");
        career.calls.clear();
        TQUnlocks::Unlock(Database(), 0, "K", "");
        EXPECT_EQ(career.Count("timeline 0 K"), c.timeline ? 1 : 0);
        EXPECT_EQ(PendingCount(), c.pending ? 1u : 0u);
        EXPECT_EQ(Recorded("K"), !c.pending);
        // Pending or recorded, the key is open at once; the presentation decides when the record
        // is made, not whether the player has the unlock.
        EXPECT_FALSE(Locked("K"));
    }
}

TEST_F(Unlocks, ThePresentationAccessorsOfANullEntry) {
    // All three flags answer true without an entry, even the two that look like opposites, so a
    // caller cannot conclude from one of them that an entry exists.
    EXPECT_TRUE(TQUnlockEntry::IsPlayNextEnabled(nullptr));
    EXPECT_TRUE(TQUnlockEntry::IsRewardPresentation(nullptr));
    EXPECT_TRUE(TQUnlockEntry::IsNonePresentation(nullptr));
    tov::utf8string text;
    EXPECT_FALSE(TQUnlockEntry::GetUnlockKey(nullptr, text));
    SetEntries(
        R"({"E": {"FretvaultPointsAward": "", "PresentationModel": "", "PresentationAsset": "box"}})");
    const JSONObjectPtr entry = TQUnlocks::GetStaticUnlockEntry(Database(), "E");
    // An empty points award counts as present, whereas an empty model counts as absent. The
    // success of the call, not the text, tells the two apart.
    EXPECT_TRUE(TQUnlockEntry::GetFretvaultPointsAward(entry.Get(), text));
    EXPECT_FALSE(TQUnlockEntry::GetPresentationModel(entry.Get(), text));
    EXPECT_TRUE(TQUnlockEntry::GetPresentationAsset(entry.Get(), text));
    EXPECT_EQ(text, tov::utf8string("box"));
}

TEST_F(Unlocks, PointsAreTruncatedAndBadNumbersGrantNothing) {
    struct Case {
        double points;
        const char* granted;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // 250.9 is cut to 250, not rounded to 251. Zero, a negative number, NaN, infinity and 1e300,
    // which no 64-bit amount can hold, must lead to no AddPoints call at all.
    for (const Case& c : {Case{250.9, "points 0 250"}, Case{0.0, nullptr}, Case{nan, nullptr},
                          Case{inf, nullptr}, Case{1e300, nullptr}, Case{-5.0, nullptr}}) {
        SCOPED_TRACE(c.points);
        SetStatic("Unlocks.Entries.P", R"({"PresentationType": "None"})");
        // Set on the live entry because NaN and infinity cannot be written in JSON text.
        TQUnlocks::GetStaticUnlockEntry(Database(), "P")
            ->SetNumberMember(JSONKey::Intern("FretvaultPoints"), c.points);
        TQUnlocks::Relock(Database(), 0, "P", "");
        career.calls.clear();
        TQUnlocks::Unlock(Database(), 0, "P", "");
        // A bad number costs the points, not the unlock.
        ASSERT_FALSE(Locked("P"));
        int grants = 0;
        // Counts by prefix, so a grant with a wrong amount is caught as well; an exact line would
        // miss it.
        for (const std::string& call : career.calls) grants += call.rfind("points", 0) == 0;
        EXPECT_EQ(grants, c.granted != nullptr ? 1 : 0);
        if (c.granted != nullptr) {
            EXPECT_EQ(career.Count(c.granted), 1);
        }
    }
}

TEST_F(Unlocks, APointsTemplateIsGrantedByItsKey) {
    SetEntries(R"({"T": {"FretvaultPointsAward": "Big", "PresentationType": "None"}})");
    TQUnlocks::Unlock(Database(), 0, "T", "");
    EXPECT_EQ(career.Count("template 0 Big"), 1);
}

TEST_F(Unlocks, ThePlayNextReactionFollowsTheExactType) {
    // The unlock key of a "NewVenue" is not the venue's own key: "OpenClub" leads to the entry
    // that carries it, and the event is recorded for its "VenueKey", "Club".
    SetStatic("Venues", R"({"Entries": [{"VenueKey": "Club", "UnlockKey": "OpenClub"}]})");
    SetEntries(R"({
        "Riff": {"UnlockType": "GameMode", "PresentationType": "None"},
        "riff2": {"UnlockType": "gamemode", "PresentationType": "None"},
        "Amp1": {"UnlockType": "Amp", "PresentationType": "None"},
        "OpenClub": {"UnlockType": "NewVenue", "PresentationType": "None"},
        "Quiet": {"UnlockType": "Guitar", "PlayNextEnabled": false, "PresentationType": "None"}})");
    for (const char* key : {"Riff", "riff2", "Amp1", "OpenClub", "Quiet"})
        TQUnlocks::Unlock(Database(), 0, key, "");
    EXPECT_EQ(career.Count("recommend 0 Riff"), 1);
    // "gamemode" differs from "GameMode" by case alone and gets no recommendation, unlike
    // presentation types, which match in any case.
    EXPECT_EQ(career.Count("recommend 0 riff2"), 0);
    EXPECT_EQ(career.Count("recommend 0 Amp1"), 0);
    EXPECT_EQ(career.Count("venue event 0 Club"), 1);
    // The pending entry carries no "PlayNextEnabled" for a false one, so an
    // explicit unlock still reacts; a rule pass reads the static entry.
    EXPECT_EQ(career.Count("recommend 0 Quiet"), 1);
}

// ---- Rules.

TEST_F(Unlocks, AnAutoUnlockEntryPassesWhateverItsRules) {
    SetEntries(R"({"Auto": {"UnlockKey": "Auto", "AutoUnlock": true, "PresentationType": "None",
                             "Rules": [{"Kind": "Fail"}]}})");
    // The failing rule is not decisive for an automatic entry. Once the key is recorded the same
    // question is answered with false, as there is nothing left to unlock.
    EXPECT_TRUE(TQUnlocks::IsUnlockable(Database(), 0, "Auto"));
    EXPECT_TRUE(TQUnlocks::ProcessUnlockRules(Database(), 0));
    EXPECT_TRUE(Recorded("Auto"));
    EXPECT_FALSE(TQUnlocks::IsUnlockable(Database(), 0, "Auto"));
}

TEST_F(Unlocks, AnEntryWithoutRulesIsUnlockableButNotUnlockedByRules) {
    // The rule port returns null for this kind, so the entry ends up with no rule at all. It may
    // then be unlocked explicitly, but a rule pass must not treat the lack of rules as rules that
    // passed.
    SetEntries(R"({"Open": {"UnlockKey": "Open", "Rules": [{"Kind": "Unknown"}]}})");
    EXPECT_TRUE(TQUnlocks::IsUnlockable(Database(), 0, "Open"));
    EXPECT_FALSE(TQUnlocks::ProcessUnlockRules(Database(), 0));
    EXPECT_TRUE(Locked("Open"));
}

TEST_F(Unlocks, ManualAndInstancedEntriesAreLeftToExplicitUnlocks) {
    // Both entries would qualify by "AutoUnlock", and "Manual" by its rule too, so what holds them
    // back is the manual flag and the instancing. The explicit Unlock at the end shows that
    // "Manual" itself is not blocked.
    SetEntries(R"({
        "Manual": {"UnlockKey": "Manual", "UseManualRuleProcessing": true, "AutoUnlock": true,
                   "Rules": [{"Kind": "Pass"}]},
        "Per": {"UnlockKey": "Per", "IsInstanced": true, "AutoUnlock": true}})");
    EXPECT_FALSE(TQUnlocks::ProcessUnlockRules(Database(), 0));
    EXPECT_TRUE(Locked("Manual"));
    EXPECT_TRUE(Locked("Per", "x"));
    TQUnlocks::Unlock(Database(), 0, "Manual", "");
    EXPECT_FALSE(Locked("Manual"));
}

TEST_F(Unlocks, ADependencyMetEarlierInTheListTakesThreePasses) {
    // Entries are walked in member order: the dependent one is made the one
    // walked first.
    SetEntries(R"({"First": {}, "Second": {}})");
    // The member order of an object need not be the order of the text, so the test asks which name
    // comes first and then builds the rules around the answer. Both texts use the same two names.
    const JSONObjectPtr entries = Database().GetUnlockEntries();
    tov::utf8string walked;
    entries->GetKeyTextOfValue(entries->GetMembers()[0].value.Get(), walked);
    const std::string early = walked.c_str();
    const std::string late = early == "First" ? "Second" : "First";
    const std::string text = "{\"" + early + "\": {\"UnlockKey\": \"" + early +
                             "\", \"PresentationType\": \"None\", \"Rules\": [{\"Kind\": "
                             "\"Unlocked\", \"Key\": \"" + late + "\"}]}, \"" + late +
                             "\": {\"UnlockKey\": \"" + late +
                             "\", \"PresentationType\": \"None\", \"Rules\": [{\"Kind\": "
                             "\"Pass\"}]}}";
    SetEntries(text.c_str());
    // Starts the count from zero, so that it covers the passes of this run and nothing before it.
    career.contexts = 0;
    EXPECT_TRUE(TQUnlocks::ProcessUnlockRules(Database(), 0));
    EXPECT_FALSE(Locked("First"));
    EXPECT_FALSE(Locked("Second"));
    // In pass one the early entry fails, since the late one is still locked, and the late one is
    // unlocked. Pass two unlocks the early one. Pass three changes nothing, which ends the run.
    EXPECT_EQ(career.contexts, 3);
}

TEST_F(Unlocks, AKeyUnlockedEarlierInAPassIsNotUnlockedAgainByAnotherEntry) {
    // Two entries name one key: whichever is walked first unlocks it, and
    // the other, later in the same pass, finds it open (its points are
    // granted once), also when that first unlock made the player's records.
    SetEntries(R"({
        "Dup": {"UnlockKey": "Dup", "AutoUnlock": true, "PresentationType": "None",
                "FretvaultPoints": 10},
        "Again": {"UnlockKey": "Dup", "AutoUnlock": true, "PresentationType": "None"}})");
    // Without this member the first unlock has to make the record object during the pass. A lock
    // test that kept hold of the earlier state would not see the new record and would let the
    // second entry through.
    ASSERT_TRUE(TQUnlocks::GetUnlocksRecord(Database(), 0)->RemoveMember(JSONKey::Intern("UnlocksEntries")));
    career.calls.clear();
    EXPECT_TRUE(TQUnlocks::ProcessUnlockRules(Database(), 0));
    EXPECT_FALSE(Locked("Dup"));
    EXPECT_EQ(career.Count("points 0 10"), 1);
}

TEST_F(Unlocks, AnEntryWhoseKeyGetsNoPendingEntryEndsTheRun) {
    // "NoSuchEntry" has no static entry, and "Per|x" is a whole key without a separate instance
    // for an instanced entry. Neither gets a pending entry, so neither may count as progress;
    // otherwise another pass would always follow.
    SetEntries(R"({
        "Broken": {"UnlockKey": "NoSuchEntry", "AutoUnlock": true},
        "PerKey": {"UnlockKey": "Per|x", "AutoUnlock": true},
        "Per": {"UnlockKey": "Per", "IsInstanced": true}})");
    // Should the passes not end, the rig makes the entries manual after a
    // few, so that the test fails instead of hanging.
    career.onContext = [this](int contexts) {
        if (contexts < 10) return;
        for (const char* name : {"Broken", "PerKey"})
            TQUnlocks::GetStaticUnlockEntry(Database(), name)
                ->SetBoolMember(JSONKey::Intern("UseManualRuleProcessing"), true);
    };
    EXPECT_FALSE(TQUnlocks::ProcessUnlockRules(Database(), 0));
    // One pass, which unlocked nothing, is enough to end the run.
    EXPECT_EQ(career.contexts, 1);
    EXPECT_TRUE(Locked("NoSuchEntry"));
}

TEST_F(Unlocks, AnInstancedKeyFindsNoRuleEntry) {
    SetEntries(R"({"A": {"AutoUnlock": true}})");
    EXPECT_TRUE(TQUnlocks::CanRulesUnlock(Database(), 0, "A"));
    // The rule lookup takes the key as it stands. GetStaticUnlockEntry would find "A" for "A|B",
    // so the two lookups are not interchangeable.
    EXPECT_FALSE(TQUnlocks::CanRulesUnlock(Database(), 0, "A|B"));
    EXPECT_FALSE(TQUnlocks::CanRulesUnlock(Database(), 0, "Missing"));
}

TEST_F(Unlocks, UnlockUnlockablesNeedsASignedInPlayer) {
    // The empty text and the number are in the list to be passed over; "Gift" is the one usable
    // key.
    SetStatic("Unlocks.AutoUnlocks", R"(["Gift", "", 7])");
    SetEntries(R"({"Gift": {"PresentationType": "Reward"},
                   "Auto": {"UnlockKey": "Auto", "AutoUnlock": true, "PresentationType": "None"}})");
    session.signedIn[0] = false;
    TQUnlocks::UnlockUnlockables(Database(), 0);
    EXPECT_TRUE(Locked("Gift"));
    EXPECT_TRUE(Locked("Auto"));
    TQUnlocks::UnlockUnlockables(Database(), 2);
    // The session port would answer true for player -1, because the mask leads to slot 1. The last
    // check of this test shows that nothing was unlocked for player 1.
    TQUnlocks::UnlockUnlockables(Database(), -1);
    session.signedIn[0] = true;
    TQUnlocks::UnlockUnlockables(Database(), 0);
    // The gift is silent: final at once, whatever its presentation.
    EXPECT_TRUE(Recorded("Gift"));
    EXPECT_TRUE(Recorded("Auto"));
    EXPECT_TRUE(Locked("Gift", "", 1));
}

// ---- Operations.

TEST_F(Unlocks, UnlockingAPendingOrRecordedKeyChangesNothing) {
    SetEntries(R"({"R": {"FretvaultPoints": 5, "PresentationType": "Reward"},
                   "N": {"FretvaultPoints": 5, "PresentationType": "None"}})");
    TQUnlocks::Unlock(Database(), 0, "R", "");
    TQUnlocks::Unlock(Database(), 0, "N", "");
    // One grant for each entry. "R" is now pending and "N" recorded, so the repeats below cover
    // both ways in which a key can be open.
    ASSERT_EQ(career.Count("points 0 5"), 2);
    TQUnlocks::Unlock(Database(), 0, "R", "");
    TQUnlocks::Unlock(Database(), 0, "N", "");
    TQUnlocks::SilentUnlock(Database(), 0, "N", "");
    EXPECT_EQ(career.Count("points 0 5"), 2);
    EXPECT_EQ(PendingCount(), 1u);
}

TEST_F(Unlocks, FailingRulesStopUnlockButNotSilentUnlock) {
    SetEntries(R"({"Hard": {"FretvaultPoints": 9, "PresentationType": "Reward",
                            "Rules": [{"Kind": "Fail"}]}})");
    TQUnlocks::Unlock(Database(), 0, "Hard", "");
    EXPECT_TRUE(Locked("Hard"));
    // SilentUnlock skips the rules and the wait for the reward, but still grants the points.
    // GrantQuietly is the call that grants none.
    TQUnlocks::SilentUnlock(Database(), 0, "Hard", "");
    EXPECT_TRUE(Recorded("Hard"));
    EXPECT_EQ(PendingCount(), 0u);
    EXPECT_EQ(career.Count("points 0 9"), 1);
}

TEST_F(Unlocks, ARewardWaitsUntilItIsFlushed) {
    SetEntries(R"({"Box": {"PresentationType": "Reward"}})");
    TQUnlocks::Unlock(Database(), 0, "Box", "");
    EXPECT_FALSE(Recorded("Box"));
    EXPECT_EQ(PendingCount(), 1u);
    EXPECT_TRUE(TQUnlocks::FlushPending(Database(), 0, "Box", ""));
    EXPECT_TRUE(Recorded("Box"));
}

TEST_F(Unlocks, GrantQuietlyGivesNoPointsTimelineOrReaction) {
    SetEntries(R"({"Badge": {"UnlockType": "GameMode", "FretvaultPoints": 3,
                             "PresentationType": "Reward"}})");
    TQUnlocks::GrantQuietly(Database(), 0, "Badge", "");
    EXPECT_TRUE(Recorded("Badge"));
    // Type, points and presentation would each cause a call under Unlock, so an empty list shows
    // that all the follow-ups were skipped.
    EXPECT_TRUE(career.calls.empty());
}

TEST_F(Unlocks, UnlockAllNormallyQueuesOnceSkippingGearButNotRarePedals) {
    SetStatic("Tones.Pedals", R"({"Entries": [{"Key": "Fuzz", "Rare": true, "UnlockKey": "Fuzz"},
                                              {"Key": "Echo", "Rare": false, "UnlockKey": "Echo"}]})");
    SetEntries(R"({
        "Mode": {"UnlockKey": "Mode", "UnlockType": "GameMode"},
        "Amp": {"UnlockKey": "Amp", "UnlockType": "Amp"},
        "Cab": {"UnlockKey": "Cab", "UnlockType": "Cabinet"},
        "Fuzz": {"UnlockKey": "Fuzz", "UnlockType": "Pedal"},
        "Echo": {"UnlockKey": "Echo", "UnlockType": "Pedal"},
        "Plain": {"UnlockKey": "Plain"},
        "Per": {"UnlockKey": "Per|song1", "UnlockType": "SongArrangement", "IsInstanced": true},
        "Alias": {"UnlockKey": "Mode", "UnlockType": "GameMode"}})");
    TQUnlocks::UnlockAllNormally(Database(), 0);
    // The second run finds its keys pending and adds nothing.
    TQUnlocks::UnlockAllNormally(Database(), 0);
    // The three are "Mode", "Fuzz" and "Per|song1". "Alias" names "Mode" again and is not queued
    // twice. Amps, cabinets, pedals that are not rare and entries without a type are passed over.
    EXPECT_EQ(PendingCount(), 3u);
    EXPECT_FALSE(Locked("Mode"));
    // The unlock key "Per|song1" was taken apart into key and instance; as a whole key it would
    // get no pending entry.
    EXPECT_FALSE(Locked("Per", "song1"));
    EXPECT_FALSE(Locked("Fuzz"));
    for (const char* key : {"Amp", "Cab", "Echo", "Plain"}) EXPECT_TRUE(Locked(key)) << key;
    EXPECT_TRUE(career.calls.empty());
}

TEST_F(Unlocks, OnlyListedSongKeysAreLockedSongs) {
    SetEntries(R"({"SongA": {}, "SongB": {}})");
    SetStatic("Unlocks.SongKeys", R"(["SongA", 4])");
    EXPECT_TRUE(TQUnlocks::IsSongLocked(Database(), 0, "SongA"));
    // "SongB" has no record either, but it is not in the list, so it is not treated as a song. The
    // number in the list is ignored.
    EXPECT_FALSE(TQUnlocks::IsSongLocked(Database(), 0, "SongB"));
    TQUnlocks::GrantQuietly(Database(), 0, "SongA", "");
    EXPECT_FALSE(TQUnlocks::IsSongLocked(Database(), 0, "SongA"));
}

TEST_F(Unlocks, EventVenuesNeedEventsAllowedAndAnOpenKey) {
    SetEntries(R"({"OpenA": {}, "OpenB": {}})");
    SetStatic("Venues", R"({"Entries": [
        {"VenueKey": "A", "EventAllowed": true, "UnlockKey": "OpenA"},
        {"VenueKey": "B", "EventAllowed": true, "UnlockKey": "OpenB"},
        {"VenueKey": "C", "EventAllowed": false, "UnlockKey": "OpenA"},
        {"VenueKey": "D", "EventAllowed": true}]})");
    TQUnlocks::GrantQuietly(Database(), 0, "OpenA", "");
    // Starts with two null elements, so the size check below also proves that the call empties the
    // vector before filling it.
    std::vector<JSONObjectPtr> venues(2);
    EXPECT_TRUE(TQUnlocks::CollectUnlockedEventVenues(Database(), 0, venues));
    // "B" fails by its locked key and "C" by its flag, although its key is open. "D" has no unlock
    // key and is left out, even though an empty key is never locked.
    ASSERT_EQ(venues.size(), 1u);
    EXPECT_EQ(StringOf(venues[0].Get(), "VenueKey"), "A");
    Database().GetRoot()->RemoveMember(JSONKey::Intern("Venues"));
    // Without venue data the call answers false and still clears the result of the earlier call.
    EXPECT_FALSE(TQUnlocks::CollectUnlockedEventVenues(Database(), 0, venues));
    EXPECT_TRUE(venues.empty());
}

TEST_F(Unlocks, UnlockTextsNeedAllThree) {
    SetEntries(R"({"Full": {"UnlockType": "GameMode", "UnlockName": "N", "UnlockDescription": "D"},
                   "Part": {"UnlockType": "GameMode", "UnlockName": "N"}})");
    tov::utf8string type, name, description;
    EXPECT_TRUE(TQUnlocks::GetUnlockTexts(Database(), "Full", type, name, description));
    EXPECT_EQ(description, tov::utf8string("D"));
    // One missing text is enough for false, so the three results belong together and are to be
    // used when the call succeeds.
    EXPECT_FALSE(TQUnlocks::GetUnlockTexts(Database(), "Part", type, name, description));
}

TEST_F(Unlocks, TheFirstEncounterEndsOnceButRepeatsItsMilestone) {
    SetEntries(R"({"FirstEncounterComplete": {"FretvaultPoints": 100, "PresentationType": "None"},
                   "BassSoundcheckCompleted": {"PresentationType": "None"}})");
    TQUnlocks::OnFirstEncounterComplete(Database(), 1, 0);
    // The second call repeats the milestone and the achievement, which do not depend on the lock
    // state. The points come with the unlock and are granted once, because the key is already
    // recorded by then.
    TQUnlocks::OnFirstEncounterComplete(Database(), 1, 0);
    EXPECT_EQ(career.Count("milestone 0 Milestone FirstEncounter"), 2);
    EXPECT_EQ(online.achievements, (std::vector<std::string>{"0 21", "0 21"}));
    EXPECT_EQ(career.Count("points 0 100"), 1);
    EXPECT_TRUE(Recorded("FirstEncounterComplete"));
    EXPECT_TRUE(Locked("BassSoundcheckCompleted"));
    EXPECT_EQ(StringOf(Database().GetMenuContext().Get(), "InitialScreen"), "SCR_PlayNext_Root");
    // The second argument decides about "BassSoundcheckCompleted": with 1 it stayed locked, with 2
    // it is recorded. The player is the last argument, 0 in all three calls.
    TQUnlocks::OnFirstEncounterComplete(Database(), 2, 0);
    EXPECT_TRUE(Recorded("BassSoundcheckCompleted"));
}

TEST_F(Unlocks, TheGuitarUnlockEntryComesThroughTheGuitarsUnlockKey) {
    SetEntries(R"({"OpenStrat": {"UnlockName": "Axe"}})");
    // "Axe1" leads to its unlock key "OpenStrat" and from there to the static entry. "Other"
    // stands first and has no unlock key, so the search must get past it. Guitar keys match by
    // exact case.
    SetStatic("Guitars", R"({"Entries": [{"Key": "Other"}, {"Key": "Axe1", "UnlockKey": "OpenStrat"},
                                         {"Key": "Axe2"}]})");
    EXPECT_EQ(StringOf(TQGetGuitarUnlockEntry(Database(), "Axe1").Get(), "UnlockName"), "Axe");
    EXPECT_TRUE(TQGetGuitarUnlockEntry(Database(), "Axe2") == nullptr);
    EXPECT_TRUE(TQGetGuitarUnlockEntry(Database(), "axe1") == nullptr);
}

// ---- The script table.

TEST_F(Unlocks, TheScriptTableChecksItsPlayerAndKey) {
    SetEntries(R"({"Mode": {"PresentationType": "Reward"}, "Per": {"IsInstanced": true}})");
    EXPECT_EQ(Run("return json.unlocks.IsLocked(0, 'Mode')"), "true");
    EXPECT_EQ(Run("json.unlocks.Unlock(0, 'Mode') return json.unlocks.IsLocked(0, 'Mode')"),
              "false");
    // A text that reads as a number is accepted as the player: '0' finds the key just unlocked for
    // player 0. A number out of range or a table gives nil instead of an error.
    EXPECT_EQ(Run("return json.unlocks.IsLocked('0', 'Mode')"), "false");
    EXPECT_EQ(Run("return json.unlocks.IsLocked(1, 'Mode')"), "true");
    EXPECT_EQ(Run("return json.unlocks.IsLocked(2, 'Mode')"), "nil");
    EXPECT_EQ(Run("return json.unlocks.IsLocked({}, 'Mode')"), "nil");
    // A number as the key is turned into text, and "42" is an unknown key, hence locked. A table
    // cannot be turned into text and raises a script error.
    EXPECT_EQ(Run("return json.unlocks.IsLocked(0, 42)"), "true");
    EXPECT_NE(Run("return json.unlocks.IsLocked(0, {})").find("<error"), std::string::npos);
    // The third argument of IsUnlockable is read but not used.
    EXPECT_EQ(Run("return json.unlocks.IsUnlockable(0, 'Per', 'song')"), "true");
    EXPECT_EQ(Run("json.unlocks.SilentUnlock(0, 'Per', 'song') "
                  "return json.unlocks.IsLocked(0, 'Per', 'song')"),
              "false");
    // The lock answer is the same before and after the flush, so the record is checked from the
    // C++ side below.
    EXPECT_EQ(Run("json.unlocks.FlushPendings(0) return json.unlocks.IsLocked(0, 'Mode')"),
              "false");
    EXPECT_TRUE(Recorded("Mode"));
    EXPECT_EQ(Run("return json.unlocks.GetStaticUnlockEntry('Mode').PresentationType"), "Reward");
    EXPECT_EQ(Run("return json.unlocks.GetStaticUnlockEntry('Nope')"), "nil");
    // Commands ignore a player they cannot use without raising an error, so the snippet reaches
    // its return.
    EXPECT_EQ(Run("json.unlocks.UnlockAllNormally(5) json.unlocks.UnlockUnlockables('x') "
                  "return 'done'"),
              "done");
}

}  // namespace
