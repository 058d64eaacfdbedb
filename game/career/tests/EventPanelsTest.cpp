// The menus' records of an event: song panels, the post-play record, the
// song popups, the info panel and the popups sent to "HUD".
#include <string>

#include "data/json/JSONArray.h"
#include "game/career/events/TQEventPanels.h"
#include "game/career/events/TQEventPoints.h"
#include "game/career/tests/PlayNextSupport.h"

namespace eventpanelstest {

using namespace playnexttest;

// Each id is 32 hex digits of text, and the tests use the same text three ways: as the key of the
// fake's attributes and scores, as the song's key in the event's set list, and as the id expected
// back in a panel. A new id must keep that form, since the popup test also reads one with
// FromGUIDString.
constexpr const char* kSongs[] = {"000000000000000000000000000000A1", "000000000000000000000000000000A2",
                                  "000000000000000000000000000000A3", "000000000000000000000000000000D1"};

// The fixture builds events and songs as entities in the rig's world, lets TQEvents turn them into
// JSON records, and reads those records back by path. The JSON library is started once for the
// suite because both the attributes and the records need it. The readers below accept a null
// object, so a missing record shows up as a failed comparison and not as a crash in the test.
class EventPanels : public PlayNextRig {
protected:
    static void SetUpTestSuite() { JSONLibraryStartup(); }
    static void TearDownTestSuite() { JSONLibraryShutdown(); }
    void SetUp() override {
        PlayNextRig::SetUp();
        // Each test gets an empty store for the shown records. Without a fresh one, a panel kept
        // by an earlier test could satisfy a later test's lookup.
        fake.transient = new JSONObject();
        // The events store only the key "Club". The display name differs from it so that the info
        // panel's title proves the lookup took place.
        fake.venueNames["Club"] = "The Club";
        // These are the fewest and the most songs of a set list, read back as "2-4" in the info
        // panel.
        fake.setListRange[0] = 2;
        fake.setListRange[1] = 4;
    }
    // An event is found through player 0's events save, so it has to be linked there after it is
    // spawned. Its id, class, venue and closed flag are set first. The song links are left to the
    // test, which needs the returned pointer for them.
    tun::Entity* AddEvent(uint32_t id, bool closed = false) {
        tun::Entity* save = TQEvents::GetOrCreateEventsSave(fake, 0);
        tun::EntityPtr event = world.Spawn("Event");
        Set(event.Get(), ids::kEventId, id);
        Set(event.Get(), ids::kGuitarClass, "Standard");
        Set(event.Get(), eventids::kIsClosed, closed);
        Set(event.Get(), eventids::kVenueKey, "Club");
        const tun::EntityID entity = event->GetID();
        // The save maps the id's decimal text to an entity reference, so event 5 lies under "5". A
        // second event with the same id would use the same key.
        save->SetPropertyValueByKey(eventids::kEvents, tov::utf8string(std::to_string(id).c_str()),
                                    &entity, tun::kEntityRefDataType);
        return event.Get();
    }
    // This spawns a song that belongs to no event yet; Link attaches it. The panel test passes
    // such an unlinked song straight to the builder, which shows that a panel needs only the song
    // entity.
    tun::Entity* Song(const char* text, uint32_t required, uint32_t earned, bool master = false) {
        tun::EntityPtr song = world.Spawn("EventSong");
        Set(song.Get(), eventids::kDataAssetIdStr, text);
        Set(song.Get(), ids::kCQPRequired, required);
        Set(song.Get(), ids::kPointsEarned, earned);
        Set(song.Get(), ids::kMasterMode, master);
        return song.Get();
    }
    // Set list songs live in a keyed property, with the song's id text as the key. The encore and
    // the double encore are single references, so they are linked without a key. Choosing the
    // wrong form would put the reference where the event code does not look for it.
    void Link(tun::Entity* event, uint32_t property, tun::Entity* song, const char* key = nullptr) {
        const tun::EntityID id = song->GetID();
        if (key != nullptr)
            event->SetPropertyValueByKey(property, tov::utf8string(key), &id, tun::kEntityRefDataType);
        else
            event->SetPropertyValue(property, &id, tun::kEntityRefDataType);
    }
    // The song still waits for its qualification in event 5.
    void Unqualified(const char* song, uint32_t eventId = 5) {
        // The song counts as unqualified through this item's compare string alone, so the string
        // is made with the same formatter that the Play Next code offers. ASSERT_NE leaves only
        // this helper on failure, not the calling test.
        tun::Entity* item = TQPlayNext::CreateItem(fake, profile.Get(), ids::kUnqualifiedEventSongItemModel);
        ASSERT_NE(item, nullptr);
        Set(item, ids::kCompareStr,
            TQPlayNext::FormatEventUnqualifiedSongCommand(song, int32_t(eventId)).c_str());
    }
    static std::string Text(const JSONObject* object, const char* path) {
        const JSONValue* value = object != nullptr ? object->FindPathConst(path) : nullptr;
        const JSONString* text = value != nullptr ? value->AsString() : nullptr;
        return text != nullptr ? text->GetText() : "<none>";
    }
    // The fallback is a value that no test expects, so a missing number cannot pass for a real 0.
    static double Number(const JSONObject* object, const char* path) {
        const JSONValue* value = object != nullptr ? object->FindPathConst(path) : nullptr;
        const JSONNumber* number = value != nullptr ? value->AsNumber() : nullptr;
        return number != nullptr ? number->GetValue() : -12345.0;
    }
    // Needed where the absence of a member is itself the expected result, as with ProgressPercent
    // when progress is switched off.
    static bool Has(const JSONObject* object, const char* path) {
        return object != nullptr && object->FindPathConst(path) != nullptr;
    }
    // An index past the end gives null, which Text, Number and Has then report as a missing value.
    static const JSONObject* At(const JSONObject* object, const char* array, uint32_t index) {
        const JSONValue* value = object != nullptr ? object->FindPathConst(array) : nullptr;
        const JSONArray* list = value != nullptr ? value->AsArray() : nullptr;
        return list != nullptr && index < list->GetCount() ? list->GetAt(index)->AsObject() : nullptr;
    }
    // A null record, a missing path and an empty array all count as 0. Tests that go on to read
    // elements therefore assert the count first.
    static uint32_t Count(const JSONObject* object, const char* array) {
        const JSONValue* value = object != nullptr ? object->FindPathConst(array) : nullptr;
        return value != nullptr && value->AsArray() != nullptr ? value->AsArray()->GetCount() : 0u;
    }
};

// Two choices meet in Type. A plain set list song gives 2, or 3 with progress; a song with a
// status label, from master mode or an encore role, gives 4, or 5 with progress. The label joins
// both sources, as in "Master Mode Encore", and the encore role picks its own stop event, with a
// separate one for master mode.
TEST_F(EventPanels, ASongPanelsLayoutFollowsItsRoleMasterModeAndProgress) {
    // The header is expected without the "$[9]" prefix, and the arrangement label joins name and
    // partition into "Bass 2". The two targets differ so that the percentage tells which one was
    // used.
    fake.attributes[kSongs[0]] = Parse(R"({"SongName": "$[9]Night Drive", "ArtistName": "The Ohms",
        "ArrangementName": "Bass", "PluckedType": "Picked", "SongPartition": 2,
        "TargetScore": 100000, "TargetScoreUnplugged": 200000})");
    // The percentages follow from the rows: 900 of 1000 is 90, and 1500 of 1000 is held at 100.
    // With nothing earned, 50000 is taken as a share of the target, which gives 25 against the
    // unplugged 200000 and 50 against the plain 100000.
    const struct {
        uint32_t required, earned;
        bool master;
        // 0 is a set list song, 1 the encore and 2 the double encore.
        int32_t role;
        uint32_t kind;
        bool progress;
        int type;
        double percent;  // -1: no member
        const char* status;
        const char* showStop;
    } cases[] = {
        {1000, 900, false, 0, 7, true, 3, 90, "<none>", "Stop_Generic_PanelPopUp"},
        {1000, 1500, false, 0, 7, true, 3, 100, "<none>", "Stop_Generic_PanelPopUp"},
        {1000, 900, false, 0, 7, false, 2, -1, "<none>", "Stop_Generic_PanelPopUp"},
        {1000, 0, true, 0, 7, false, 4, -1, "Master Mode", "Stop_Generic_PanelPopUp"},
        // No points earned: the required share of the target (unplugged in master mode).
        {50000, 0, true, 1, 3, true, 5, 25, "Master Mode Encore", "Stop_Events_SongPanelMasterEncore"},
        {50000, 0, true, 1, 3, false, 4, -1, "Master Mode Encore", "Stop_Events_SongPanelMasterEncore"},
        {50000, 0, false, 1, 0, true, 5, 50, "Encore", "Stop_Events_SongPanelEncore"},
        {1000, 0, false, 2, 1, false, 4, -1, "Double Encore", "Stop_Events_SongPanelDoubleEncore"},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(std::to_string(one.required) + "/" + std::to_string(one.earned) + " role " +
                     std::to_string(one.role));
        tun::Entity* song = Song(kSongs[0], one.required, one.earned, one.master);
        const JSONObjectPtr panel =
            TQEvents::BuildEventSongPanel(fake, *song, one.role, one.kind, one.progress);
        EXPECT_EQ(Number(panel.Get(), "Type"), one.type);
        // A missing member is mapped to -1 so that it can share the column with the real
        // percentages. Number alone would return its own fallback here.
        EXPECT_EQ(Has(panel.Get(), "ProgressPercent") ? Number(panel.Get(), "ProgressPercent") : -1.0,
                  one.percent);
        EXPECT_EQ(Text(panel.Get(), "StatusLabelName"), one.status);
        EXPECT_EQ(Text(panel.Get(), "AudioEvents.OnShowStop.EventName"), one.showStop);
        EXPECT_EQ(Text(panel.Get(), "Header"), "Night Drive");
        EXPECT_EQ(Text(panel.Get(), "SubHeader"), "The Ohms");
        EXPECT_EQ(Text(panel.Get(), "ArrangementLabelName"), "Bass 2");
        EXPECT_EQ(Text(panel.Get(), "ArrangementLabelPluckingStyle"), "Picked");
        // The hide command spells its member "SongId", while the song entries of the popups and
        // the post-play record use "SongID". The paths are separate names, so neither spelling can
        // stand in for the other.
        EXPECT_EQ(Text(panel.Get(), "OnHideStopCommand.SongId"), kSongs[0]);
        // The points are passed on unlimited: the row with 1500 of 1000 shows 1500 here although
        // its percentage stops at 100.
        EXPECT_EQ(Number(panel.Get(), "FretvaultPointsEarned"), one.earned);
    }
}

// The arguments are earned, required and target, in that order. Points earned are measured against
// the required points; with none earned, the required points are measured against the target. Zero
// divisors must still give a number from 0 to 100.
TEST_F(EventPanels, ProgressWithNothingEarnedRequiredOrTargetedIsNone) {
    EXPECT_EQ(TQEvents::ProgressPercent(0, 0, 0), 0);
    EXPECT_EQ(TQEvents::ProgressPercent(900, 1000, 0), 90);
    EXPECT_EQ(TQEvents::ProgressPercent(0, 40000, 100000), 40);
    // Any points count as complete when none are required, and the target plays no part.
    EXPECT_EQ(TQEvents::ProgressPercent(5, 0, 100000), 100);
    // 300000 of 200000 would be 150, so the cap holds for the share of the target as well.
    EXPECT_EQ(TQEvents::ProgressPercent(0, 300000, 200000), 100);
    // A song without attributes has no target: with nothing required, 0.
    tun::Entity* song = Song(kSongs[3], 0, 0);
    // No attributes are registered for this song, yet the panel is still built, with 0 percent and
    // an empty header.
    const JSONObjectPtr panel = TQEvents::BuildEventSongPanel(fake, *song, 0, 7, true);
    EXPECT_EQ(Number(panel.Get(), "ProgressPercent"), 0.0);
    EXPECT_EQ(Text(panel.Get(), "Header"), "");
}

// Set list songs count in both the required and the earned points. An unlocked encore adds to the
// earned points and to the bonus but not to the required ones, and a locked encore adds nothing
// anywhere.
TEST_F(EventPanels, ThePostPlayRecordCountsTheSetListAndTheUnlockedEncoresOnly) {
    tun::Entity* event = AddEvent(5, true);
    Link(event, eventids::kSongs, Song(kSongs[0], 1000, 1200), kSongs[0]);
    Link(event, eventids::kSongs, Song(kSongs[1], 1500, 800), kSongs[1]);
    Link(event, eventids::kENCSong, Song(kSongs[2], 3000, 500));
    Link(event, eventids::kDENSong, Song(kSongs[3], 3000, 700));
    // Only the first encore is unlocked. The double encore is linked with 700 points, so counting
    // it too early would change every sum below.
    Set(event, eventids::kEncoreUnlocked, true);
    const JSONObjectPtr record = TQEvents::BuildPostPlayRecord(fake, 0, 5);
    // 1000 + 1500 from the set list; the encore's own 3000 is not asked for.
    EXPECT_EQ(Number(record.Get(), "Performance.FretvaultPointsRequired"), 2500);
    // 1200 + 800 from the set list and 500 from the encore. It equals the required sum only by the
    // choice of numbers.
    EXPECT_EQ(Number(record.Get(), "Performance.FretvaultPointsEarned"), 2500);
    EXPECT_EQ(Number(record.Get(), "Performance.FretvaultPointsBonus"), 500);
    bool success = false;
    record->FindPathConst("Performance")->AsObject()->GetBoolMember(JSONKey::Intern("Success"), success);
    EXPECT_TRUE(success) << "the event is closed";
    ASSERT_EQ(Count(record.Get(), "Songs"), 3u) << "the locked double encore is left out";
    // The encore follows the set list, so it is the third entry.
    EXPECT_EQ(Text(At(record.Get(), "Songs", 2), "SongID"), kSongs[2]);
    EXPECT_EQ(Number(record.Get(), "ID"), 5);
    EXPECT_EQ(Number(record.Get(), "Yposition"), 90);
    EXPECT_EQ(Number(record.Get(), "OnHideStopCommand.ID"), 5);
    EXPECT_EQ(Text(record.Get(), "AudioEvents.OnShowStop.EventName"), "");
    // Unlocking the double encore raises the bonus from 500 to 500 + 700. The record is built anew
    // because the earlier one is a snapshot.
    Set(event, eventids::kDoubleEncoreUnlocked, true);
    EXPECT_EQ(Number(TQEvents::BuildPostPlayRecord(fake, 0, 5).Get(), "Performance.FretvaultPointsBonus"),
              1200);
    EXPECT_EQ(Count(TQEvents::BuildPostPlayRecord(fake, 0, 9).Get(), "Songs"), 0u) << "no event 9";
}

// A popup can name two songs by their set list index, with -1 for none, and the flag between the
// indices asks for progress on the first one. A popup by id holds a single song, which may also be
// the encore.
TEST_F(EventPanels, PopupsHoldTheSongsAskedFor) {
    tun::Entity* event = AddEvent(5);
    // The songs are linked in the order of kSongs, so set list index i is expected to be
    // kSongs[i].
    for (int i = 0; i < 3; ++i) Link(event, eventids::kSongs, Song(kSongs[i], 1000, 100), kSongs[i]);
    Link(event, eventids::kENCSong, Song(kSongs[3], 1000, 100));
    // For the encore the progress choice comes from this flag on the event, since the call by id
    // has no argument for it.
    Set(event, eventids::kENCSongFlag, true);
    const JSONObjectPtr second = TQEvents::BuildSongPopupByIndex(fake, 0, 5, -1, true, 2);
    ASSERT_EQ(Count(second.Get(), "Songs"), 1u);
    EXPECT_EQ(Text(At(second.Get(), "Songs", 0), "SongID"), kSongs[2]);
    // The flag was true, but it does not reach the second song.
    EXPECT_FALSE(Has(At(second.Get(), "Songs", 0), "ProgressPercent"));
    EXPECT_EQ(Number(second.Get(), "Yposition"), 150);
    const JSONObjectPtr both = TQEvents::BuildSongPopupByIndex(fake, 0, 5, 0, true, 1);
    ASSERT_EQ(Count(both.Get(), "Songs"), 2u);
    EXPECT_TRUE(Has(At(both.Get(), "Songs", 0), "ProgressPercent"));

    tov::ID128 id;
    ASSERT_TRUE(id.FromGUIDString(kSongs[3]));
    const JSONObjectPtr encore = TQEvents::BuildSongPopupById(fake, 0, 5, id);
    ASSERT_EQ(Count(encore.Get(), "Songs"), 1u);
    EXPECT_TRUE(Has(At(encore.Get(), "Songs", 0), "ProgressPercent")) << "the encore's flag";
    // An empty id and a well-formed id that the event does not contain both give no popup at all,
    // not one with an empty song list.
    EXPECT_EQ(TQEvents::BuildSongPopupById(fake, 0, 5, tov::ID128()), nullptr);
    ASSERT_TRUE(id.FromGUIDString("000000000000000000000000000000EE"));
    EXPECT_EQ(TQEvents::BuildSongPopupById(fake, 0, 5, id), nullptr);
}

// The fraction of a second is dropped, so 125.5 gives 2 minutes and 5 seconds. A negative length
// and NAN both give 0:00, which keeps them away from the conversion to an integer.
TEST_F(EventPanels, EventLengthsSplitIntoMinutesAndSeconds) {
    const struct {
        double seconds;
        int32_t minutes, rest;
    } cases[] = {{600, 10, 0}, {125.5, 2, 5}, {620, 10, 20}, {61, 1, 1}, {-3, 0, 0}, {NAN, 0, 0}};
    for (const auto& one : cases) {
        SCOPED_TRACE(one.seconds);
        // Both results start at -1, a value no row expects, so an output left unwritten fails the
        // row.
        int32_t minutes = -1;
        int32_t rest = -1;
        TQEvents::SplitEventLength(one.seconds, minutes, rest);
        EXPECT_EQ(minutes, one.minutes);
        EXPECT_EQ(rest, one.rest);
    }
}

// The three songs cover the three states: the first is pending with part of its points, the second
// has no pending item and is qualified, and the third is pending with more than it needs. Length
// and points are formatted text, while the progress stays a number.
TEST_F(EventPanels, TheInfoPanelShowsTitleLengthPointsAndEachSongsState) {
    tun::Entity* event = AddEvent(5);
    uint32_t minimum = 1234567;
    Set(event, eventids::kMinimumPoints, minimum);
    Link(event, eventids::kSongs, Song(kSongs[0], 40000, 0), kSongs[0]);
    Link(event, eventids::kSongs, Song(kSongs[1], 1000, 0), kSongs[1]);
    Link(event, eventids::kSongs, Song(kSongs[2], 1000, 0), kSongs[2]);
    // The lengths add up to 100.5 + 25 = 125.5 seconds, shown as 2:05. The third song has no
    // attributes and adds nothing, but it is still counted in the title and listed.
    fake.attributes[kSongs[0]] = Parse(R"({"SongName": "One", "ArtistName": "A", "SongLength": 100.5})");
    fake.attributes[kSongs[1]] = Parse(R"({"SongName": "Two", "ArtistName": "B", "SongLength": 25})");
    Unqualified(kSongs[0]);
    Unqualified(kSongs[2]);
    // Scores are listed newest first. The latest, 10000 of 40000, gives 25, whereas the older
    // 50000 would give 100, so the two readings cannot be confused.
    fake.recentScores[kSongs[0]] = {10000, 50000};
    fake.recentScores[kSongs[2]] = {5000};
    const JSONObjectPtr panel = TQEvents::MakeEventInfoPanel(fake, 0, 5, kSongs[1]);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(Text(panel.Get(), "Title"), "3 songs at The Club");
    EXPECT_EQ(Text(panel.Get(), "EventLength"), "Event Length: 2:05");
    EXPECT_EQ(Text(panel.Get(), "TotalPoints"), "Minimum Fvps : 1,234,567");
    EXPECT_EQ(Text(panel.Get(), "MinNumSongs"), "Setlist Min/Max: 2-4 Songs");
    // Both limits are in the text of MinNumSongs; this member stays present but empty.
    EXPECT_EQ(Text(panel.Get(), "MaxNumSongs"), "");
    ASSERT_EQ(Count(panel.Get(), "SongEvents"), 3u);
    const JSONObject* first = At(panel.Get(), "SongEvents", 0);
    EXPECT_EQ(Text(first, "PointsNeeded"), "40,000");
    EXPECT_EQ(Number(first, "Progress"), 25) << "the latest score, not the best";
    EXPECT_EQ(Text(first, "Qualified"), "");
    EXPECT_EQ(Text(first, "Header"), "One");
    const JSONObject* second = At(panel.Get(), "SongEvents", 1);
    EXPECT_EQ(Text(second, "Qualified"), "Qualified!");
    // A qualified song shows 100 without any score and hides its needed points, so its state comes
    // from the missing item and not from a calculation.
    EXPECT_EQ(Number(second, "Progress"), 100);
    EXPECT_EQ(Text(second, "PointsNeeded"), "");
    const JSONObject* third = At(panel.Get(), "SongEvents", 2);
    EXPECT_EQ(Number(third, "Progress"), 100) << "a score above the points shows at most 100";
    // The loop counts the selected entries, so it catches a panel that selects none or several.
    // Which entry is selected is checked in the next test.
    int selected = 0;
    for (uint32_t i = 0; i < 3; ++i) {
        bool flag = false;
        At(panel.Get(), "SongEvents", i)->GetBoolMember(JSONKey::Intern("Selected"), flag);
        selected += flag ? 1 : 0;
    }
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(TQEvents::MakeEventInfoPanel(fake, 0, 6, ""), nullptr);
    Set(event, eventids::kIsClosed, true);
    EXPECT_EQ(TQEvents::MakeEventInfoPanel(fake, 0, 5, ""), nullptr) << "a closed event has no panel";
}

// A shown record is kept in the transient object under the name of its function and handed to
// "HUD" as the message's payload. The menus read the kept record, so a second call has to replace
// the first one.
TEST_F(EventPanels, EachShownRecordReplacesTheOneBeforeAndIsSentOnce) {
    tun::Entity* event = AddEvent(5);
    Link(event, eventids::kSongs, Song(kSongs[0], 1000, 0), kSongs[0]);
    Link(event, eventids::kSongs, Song(kSongs[1], 1000, 0), kSongs[1]);
    // The kept panel is fetched afresh at each call, because a pointer held from before would go
    // on showing the replaced record.
    const auto selectedOf = [&](uint32_t index) {
        const JSONValuePtr kept = fake.transient->GetMember(JSONKey::Intern("BuildEventInfoPanel"));
        bool flag = false;
        if (kept != nullptr) At(kept->AsObject(), "SongEvents", index)->GetBoolMember(JSONKey::Intern("Selected"), flag);
        return flag;
    };
    TQEvents::BuildEventInfoPanel(fake, 0, 5, kSongs[0]);
    EXPECT_TRUE(selectedOf(0));
    TQEvents::BuildEventInfoPanel(fake, 0, 5, kSongs[1]);
    EXPECT_TRUE(selectedOf(1)) << "the menus read the panel just built";
    EXPECT_FALSE(selectedOf(0));

    // The two popups differ only in the index, so the kept song id tells which call came last.
    TQEvents::ShowEventSongPopup(fake, 0, 5, 0, false, -1);
    TQEvents::ShowEventSongPopup(fake, 0, 5, 1, false, -1);
    const JSONValuePtr popup = fake.transient->GetMember(JSONKey::Intern("ShowSongPopup"));
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(Text(At(popup->AsObject(), "Songs", 0), "SongID"), kSongs[1]);
    TQEvents::ShowPostPlay(fake, 0, 5);
    TQEvents::HideSongPopup(fake);
    TQEvents::HidePostPlay(fake);
    tov::ID128 id;
    ASSERT_TRUE(id.FromGUIDString(kSongs[0]));
    // This call takes the song's id first, then the event and the player, unlike the calls above,
    // which begin with the player.
    TQEvents::ShowSongPopup(fake, id, 5, 0);
    // One message for each show or hide, in call order. The two info panels built at the start are
    // missing from the list because building one sends nothing.
    EXPECT_EQ(fake.messages, std::vector<std::string>({"HUD ShowSongPopup", "HUD ShowSongPopup",
                                                       "HUD ShowPostPlay", "HUD HideSongPopup",
                                                       "HUD HidePostPlay", "HUD ShowSongPopup"}));
    // Index 3 is HideSongPopup, which carries no record.
    EXPECT_EQ(fake.payloads[3], nullptr);
    // The payload and the kept record are the same object, not equal copies.
    EXPECT_EQ(fake.payloads[5].Get(), fake.transient->GetMember(JSONKey::Intern("ShowSongPopup")).Get());
    // Hiding sends its message but leaves the kept post-play record in place.
    EXPECT_NE(fake.transient->GetMember(JSONKey::Intern("ShowPostPlay")), nullptr);
}

}  // namespace eventpanelstest
