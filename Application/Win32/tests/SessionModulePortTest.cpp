// The session's side of the data modules' ports on a running session: the
// venue and multiplayer questions read the scripts' entities, a custom tone
// lands in the player's tone slot, the profile records come from the running
// session; the results screen's markers and the song popup of the song
// flow's ports; and the online port between the platform and the online
// service.
#include <gtest/gtest.h>

#include "Application/Win32/session/commands/SessionModulePort.h"
#include "Application/Win32/session/songs/SessionResults.h"
#include "Application/Win32/tests/SessionTestSupport.h"
#include "data/json/JSONArray.h"
#include "data/json/JSONNumber.h"
#include "data/json/JSONParser.h"
#include "data/json/JSONString.h"
#include "data/json/JSONWriter.h"
#include "data/modules/TQModulePorts.h"
#include "Application/Win32/session/audio/ToneSystem.h"
#include "game/online/platform/SteamService.h"
#include "game/online/service/OnlineService.h"
#include "runtime/tun/Properties/PropertyTypes.h"

#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

// The port reaches the venue in two steps, first from the manager to a holder and then from the
// holder to the venue, so both ids have to match the properties that the fixture adds to the
// manager.
constexpr uint32_t kVenueHolder = 0xCA3B7DBB;  // music manager -> the venue's holder
constexpr uint32_t kVenue = 0xB1E4E947;        // holder -> the venue
constexpr uint32_t kMultiplayer = 0x237130B1;  // the second entity's flag

// The music manager holds all three, so that it can stand as the venue's
// holder and as its own second entity.
class SessionModulePortTest : public sessiontest::SessionWorld {
protected:
    // The three property texts are joined and handed to the base world, which gives them to the
    // manager. Both references start empty and the flag starts false, so a test begins with no
    // venue and no multiplayer game and sets up just the link it is about.
    SessionModulePortTest()
        : SessionWorld(gameworld::Property(kVenueHolder, "VenueHolder", "EntityRef", "") +
                       gameworld::Property(kVenue, "Venue", "EntityRef", "") +
                       gameworld::Property(kMultiplayer, "Multiplayer", "Boolean", "false")) {}

    // Passing 0 as the target clears the reference. The assertion inside this helper returns from
    // the helper alone, so a refused write is reported as a failure while the calling test carries
    // on.
    void Refer(tun::Entity* from, uint32_t property, tun::EntityID to) {
        ASSERT_EQ(from->SetPropertyValue(property, &to, tun::kEntityRefDataType), 0);
    }
};

// Builds the chain one link at a time and asks again after each step, so that each missing link is
// seen to give false by itself.
TEST_F(SessionModulePortTest, TheVenueIsLoadedOnceTheManagersHolderNamesOne) {
    ITQSessionPort& port = TQGetSessionModulePort();
    EXPECT_FALSE(port.IsVenueLoaded()) << "no music manager announced";
    Announce();
    EXPECT_FALSE(port.IsVenueLoaded()) << "the manager names no holder";
    // The manager becomes its own holder, so the next lookup reads the venue property from this
    // same entity, where it is still empty.
    Refer(manager.Get(), kVenueHolder, manager->GetID());
    EXPECT_FALSE(port.IsVenueLoaded()) << "the holder names no venue";
    Refer(manager.Get(), kVenue, hold->GetID());
    EXPECT_TRUE(port.IsVenueLoaded());
    // Only the first link is cut. The venue property still names an entity, which shows that the
    // port walks the chain afresh and does not remember its earlier answer.
    Refer(manager.Get(), kVenueHolder, 0);
    EXPECT_FALSE(port.IsVenueLoaded()) << "the venue without its holder";
}

TEST_F(SessionModulePortTest, AMultiplayerGameIsTheSecondEntitysFlag) {
    ITQSessionPort& port = TQGetSessionModulePort();
    // The fixture's second entity has no such flag.
    Announce();
    EXPECT_FALSE(port.IsMultiplayerGame());
    // The manager is made its own second entity, because it is the one that carries the flag. It
    // is announced again after the reference changes.
    Refer(manager.Get(), TQMusicService::kSecondEntityProperty, manager->GetID());
    Announce();
    EXPECT_FALSE(port.IsMultiplayerGame());
    const bool on = true;
    // No Announce follows this write, so the true answer below has to come from reading the
    // property at the time of the call.
    ASSERT_EQ(manager->SetPropertyValue(kMultiplayer, &on, tun::BooleanType::kDataType), 0);
    EXPECT_TRUE(port.IsMultiplayerGame());
}

// The parser takes the address of its read position, so it gets a local copy of the pointer and
// the caller's text pointer stays where it was.
JSONValuePtr ParseJson(const char* json) {
    const char* cursor = json;
    return JSONParseText(&cursor, nullptr);
}

std::string Text(const JSONValue* value) {
    if (value == nullptr) return "<none>";
    tov::utf8string text;
    JSONWriteToString(value, text);
    std::string compact;
    for (char c : std::string(text.c_str()))
        if (c != ' ' && c != '\n' && c != '\t' && c != '\r') compact += c;
    return compact;
}

TEST_F(SessionModulePortTest, ACustomToneIsWrittenIntoThePlayersToneSlot) {
    JSONObjectPtr profile = Database().GetProfile(0);
    ASSERT_NE(profile, nullptr);
    // Slot 0 is the untouched neighbour, slot 1 has a volume to be replaced (-6 becomes -12), and
    // slot 2 has no volume at all.
    profile->SetMember(JSONKey::Intern("Tones"), ParseJson(R"([{"Key":"A"},{"Key":"B","Volume":-6},{"Key":"C"}])"));
    const JSONValuePtr pedals = ParseJson(R"({"Amp":"Crunch"})");
    const JSONValuePtr volume = JSONNumber::Create(-12.0);
    ITQSessionPort& port = TQGetSessionModulePort();
    port.SetCustomTone("Mine", 0, 1, pedals->AsObject(), volume);
    JSONArray* tones = profile->GetMember(JSONKey::Intern("Tones"))->AsArray();
    ASSERT_NE(tones, nullptr);
    auto member = [&](uint32_t slot, const char* name) {
        const JSONValuePtr tone = tones->GetAt(slot);
        const JSONObject* object = tone != nullptr ? tone->AsObject() : nullptr;
        return object != nullptr ? Text(object->GetMember(JSONKey::Intern(name))) : "<no slot>";
    };
    EXPECT_EQ(member(1, "Key"), R"("Mine")");
    EXPECT_EQ(member(1, "PedalList"), R"({"Amp":"Crunch"})");
    EXPECT_EQ(member(1, "Volume"), "-12.000000");
    EXPECT_EQ(member(0, "Key"), R"("A")") << "another slot is left alone";
    // No pedals store none; no volume keeps the slot's.
    port.SetCustomTone("Other", 0, 2, nullptr, nullptr);
    // This slot never had a volume, so keeping it shows as a missing member. The pedal list is
    // different: it is written as an empty object when no pedals are given.
    EXPECT_EQ(member(2, "Key"), R"("Other")");
    EXPECT_EQ(member(2, "PedalList"), "{}");
    EXPECT_EQ(member(2, "Volume"), "<none>");
}

TEST_F(SessionModulePortTest, TheEquippedTonesAreTheToneSlotsOfThePlayer) {
    // The equipped tones are asked for with the tone system present, so its absence stops the test
    // here instead of showing up as a wrong list.
    ASSERT_NE(TQToneSystem::Get(), nullptr);
    JSONObjectPtr profile = Database().GetProfile(0);
    ASSERT_NE(profile, nullptr);
    // Both lists are filled, so an answer taken from the bass list would be noticed. The expected
    // text has IsCustom before Key although the input has them the other way round, so the
    // comparison also depends on the order in which members are written.
    profile->SetMember(JSONKey::Intern("Tones"), ParseJson(R"([{"Key":"A"},{"Key":"B","IsCustom":true}])"));
    profile->SetMember(JSONKey::Intern("BassTones"), ParseJson(R"([{"Key":"Low"}])"));
    ITQSessionPort& port = TQGetSessionModulePort();
    // The fixture's player plays the standard class: its "Tones".
    EXPECT_EQ(Text(port.GetEquippedTones(0).Get()), R"([{"Key":"A"},{"IsCustom":true,"Key":"B"}])");
}

TEST_F(SessionModulePortTest, TheProfileRecordsAreTheRunningSessions) {
    ITQResultsData* data = TQGetSessionModulePort().GetResultsData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetTransientRoot(), Database().GetTransientRoot());
    EXPECT_EQ(data->GetEntityManager(), music->GetEntityManager());
    EXPECT_EQ(TQGetSessionModulePort().GetCurrentGame(), nullptr) << "no game runs";
}

// ---- The song flow's results markers and song popup.

// A career that knows one qualification score, and notes how it was asked.
class ScoreCareer final : public ITQCareerPort {
public:
    // The career calls that the markers do not need do nothing or return null. Only the
    // qualification score below carries an answer.
    void RefreshPlayerCareer(int32_t) override {}
    void AddPoints(int32_t, int32_t, uint64_t) override {}
    JSONObjectPtr GetCurrentTimeline(int32_t, int32_t) override { return nullptr; }
    JSONObjectPtr GetLastTimeline(int32_t, int32_t) override { return nullptr; }
    JSONObjectPtr TakeCurrentTimeline(int32_t, int32_t) override { return nullptr; }
    // The event index comes as a pointer because null has its own meaning: no event was named,
    // which differs from event 0. The score is the same for each call, so the tests tell calls
    // apart by what was noted in asked.
    bool FindSongQualificationScore(int32_t player, const char* songId, const int32_t* eventIndex,
                                    uint32_t& score) override {
        asked.push_back(std::string(songId) + " player " + std::to_string(player) + " event " +
                        (eventIndex != nullptr ? std::to_string(*eventIndex) : "none"));
        score = 50000;
        return true;
    }
    std::vector<std::string> asked;
};

class SessionResultsMarkersTest : public SessionModulePortTest {
protected:
    // The base set-up comes first because the database is needed for the song entry. If the parse
    // assertion fails, the career port is not installed and the test body is skipped, but TearDown
    // still runs.
    void SetUp() override {
        SessionModulePortTest::SetUp();
        // The entry's key is made from the same id that the tests pass to the port, so the lookup
        // by song finds it. Its target score of 200000 is what the marker percentages are measured
        // against.
        const std::string id = song.ToString().c_str();
        const std::string json = R"({")" + id + R"(":{"Attributes":{"SongKey":"s1",
            "ArrangementName":"Lead","PluckedType":"Not Picked","TargetScore":200000}}})";
        const char* cursor = json.c_str();
        JSONValuePtr songs = JSONParseText(&cursor, nullptr);
        ASSERT_NE(songs, nullptr);
        Database().GetRoot()->SetPath("Songs.Entries", songs);
        TQSetCareerPort(&career);
    }
    // The global port points at a member of this fixture, so it has to be reset before the fixture
    // is destroyed; otherwise later callers would follow a dangling pointer.
    void TearDown() override {
        TQSetCareerPort(nullptr);
        SessionModulePortTest::TearDown();
    }
    static std::string Marker(const JSONArray& markers, uint32_t i) {
        const JSONValuePtr marker = markers.GetAt(i);
        return Text(marker.Get());
    }
    static tov::ID128 SongId() {
        tov::ID128 id;
        id.FromGUIDString("30000000000000000000000000000001");
        return id;
    }
    // Initialised when the fixture is constructed, because SetUp already needs the id as the key
    // of the song entry.
    tov::ID128 song = SongId();
    ScoreCareer career;
};

TEST_F(SessionResultsMarkersTest, TheFlowsMarkersAreTheSongPanelsOfTheFirstPlayer) {
    TQSessionResultsPorts results(*music, world.services.Get(), &Database());
    const TQFlowPorts ports = results.Ports();
    ASSERT_NE(ports.resultsMarkers, nullptr);
    ITQResultsMarkers& markers = *ports.resultsMarkers;

    // The event id a whole number names the event; any other asks for the
    // current event holding the song. 50000 of the song's 200000.
    JSONArrayPtr events(new JSONArray());
    // "0" reads as a whole number and is passed on as event index 0. "Event7" does not, so the
    // career is asked with a null index. The third call has an empty song id: it neither asks the
    // career nor adds a marker, which leaves two questions and two markers from three calls.
    markers.AddEventQualifyMarker(*events, "0", song);
    markers.AddEventQualifyMarker(*events, "Event7", song);
    markers.AddEventQualifyMarker(*events, "12", tov::ID128());
    const std::string id = song.ToString().c_str();
    EXPECT_EQ(career.asked, (std::vector<std::string>{id + " player 0 event 0",
                                                      id + " player 0 event none"}));
    ASSERT_EQ(events->GetCount(), 2u);
    EXPECT_EQ(Marker(*events, 0), R"({"Percent":25.000000,"LabelName":"EventQualify","LabelValue":"50,000"})");

    // A lesson's medal scores as its record holds them.
    JSONArrayPtr medals(new JSONArray());
    // The arguments are the gold, silver and bronze scores in that order. 95000 comes out as 95
    // percent, one percent for each 1000 points. NaN and a negative score both become 0, and their
    // markers are still added, so the list keeps its three places.
    markers.AddMedalMarkers(*medals, 95000.0, std::numeric_limits<double>::quiet_NaN(), -3.0);
    ASSERT_EQ(medals->GetCount(), 3u);
    EXPECT_EQ(Marker(*medals, 0),
              R"({"Percent":95.000000,"LabelName":"GoldMedal","LabelValue":"95,000","IconId":"gold"})");
    EXPECT_EQ(Marker(*medals, 1),
              R"({"Percent":0.000000,"LabelName":"SilverMedal","LabelValue":"0","IconId":"silver"})");
    EXPECT_EQ(Marker(*medals, 2),
              R"({"Percent":0.000000,"LabelName":"BronzeMedal","LabelValue":"0","IconId":"bronze"})");

    // No preset tone: no tone-unlock marker.
    JSONArrayPtr progress(new JSONArray());
    markers.AddToneUnlockMarkers(*progress, song);
    EXPECT_EQ(progress->GetCount(), 0u);

    // The first argument picks the wording and the number is shown only for the chord: "Lead" with
    // 1 gives "Single Note", "Rhythm" with 3 gives "Chord 3".
    EXPECT_STREQ(markers.GetArrangementLabel("Lead", 1).c_str(), "Single Note");
    EXPECT_STREQ(markers.GetArrangementLabel("Rhythm", 3).c_str(), "Chord 3");
    JSONObjectPtr attributes = Database().GetSongAttributes(song);
    ASSERT_NE(attributes, nullptr);
    // The song's PluckedType is "Not Picked", which the label turns into "Fingered".
    EXPECT_STREQ(markers.GetPluckingStyleLabel(*attributes).c_str(), "Fingered");
}

TEST_F(SessionResultsMarkersTest, TheSongPopupIsTheSongsModules) {
    TQSessionResultsPorts results(*music, world.services.Get(), &Database());
    ITQCareer* popup = results.Ports().career;
    ASSERT_NE(popup, nullptr);
    const JSONKeyPtr stored = JSONKey::Intern("ShowSongPopup");
    // The member has to be absent beforehand, or finding it after the call would not prove that
    // showing the popup stored it.
    ASSERT_EQ(Database().GetTransientRoot()->GetMember(stored), nullptr);
    popup->ShowSongPopup(true, song);
    const JSONValuePtr list = Database().GetTransientRoot()->GetMember(stored);
    ASSERT_NE(list, nullptr) << "the shown list is kept";
    // Only one member is looked for, so the rest of the list may change without breaking this
    // test. The blanks are already stripped by Text, so the pattern has none.
    EXPECT_NE(Text(list.Get()).find(R"("Yposition":150)"), std::string::npos) << Text(list.Get());
    popup->HideSongPopup();
}

// ---- The online port: the platform's answers while its service is active,
// the online service's otherwise.

// A world that answers the steps' calls as a root with one animation would.
class MarkedStepWorld final : public ITQPresentationWorld {
public:
    // The answers 7, 8 and 3 are values that do not occur when no world is set, so a test can tell
    // that they came from this object and not from a fallback.
    bool HasGameRoot() override { return true; }
    tun::EntityID GetGameRootEntity() override { return 7; }
    tun::EntityID FindRootEntityByName(const char* name) override {
        return std::string(name) == "VideoScreen" ? 8 : 0;
    }
    int32_t PlayAnimation(tun::EntityID, const char* sequence, float, bool) override {
        played = sequence;
        return 3;
    }
    // Sequence 3, the one PlayAnimation hands out, never finishes here. Without a world the same
    // question is answered with true, so the two cases cannot be confused.
    bool IsAnimationDone(tun::EntityID, int32_t sequence) override { return sequence != 3; }
    void FadeInLoadingScreen() override { fades.push_back("in"); }
    void FadeOutLoadingScreen() override { fades.push_back("out"); }
    void FadeClipEffects(float) override { fades.push_back("clip"); }
    std::string played;
    std::vector<std::string> fades;
};

TEST_F(SessionModulePortTest, TheStepsEntitiesAndAnimationsAreTheEntityWorldsAndNoneWithout) {
    TQSessionResultsPorts results(*music, world.services.Get(), &Database());
    ITQPresentationWorld& steps = *results.Ports().presentation;
    EXPECT_FALSE(steps.HasGameRoot());
    // With no world set, starting an animation gives -2 and not a sequence number.
    EXPECT_EQ(steps.PlayAnimation(1, "riff_intro", 1.0f, false), -2);
    MarkedStepWorld entities;
    // The reference in steps was taken before this call and is used unchanged after it, so the
    // port has to look up the current world each time it is asked.
    results.SetEntityWorld(&entities);
    EXPECT_TRUE(steps.HasGameRoot());
    EXPECT_EQ(steps.GetGameRootEntity(), 7u);
    EXPECT_EQ(steps.FindRootEntityByName("VideoScreen"), 8u);
    EXPECT_EQ(steps.PlayAnimation(1, "riff_intro", 1.0f, false), 3);
    EXPECT_EQ(entities.played, "riff_intro");
    EXPECT_FALSE(steps.IsAnimationDone(1, 3));
    steps.FadeInLoadingScreen();
    steps.FadeOutLoadingScreen();
    steps.FadeClipEffects(1.5f);
    EXPECT_EQ(entities.fades, (std::vector<std::string>{"in", "out", "clip"}));
    // The entity world is declared after results and so is destroyed first. Taking it out here
    // keeps results from holding a pointer to a dead object, and also shows that the answers fall
    // back to those without a world.
    results.SetEntityWorld(nullptr);
    EXPECT_FALSE(steps.HasGameRoot());
    EXPECT_TRUE(steps.IsAnimationDone(1, 3));
}

// The outros fade the venue's post effects out through the venue port.
TEST_F(SessionModulePortTest, TheStepsFadeThePostEffectsOutThroughTheVenue) {
    struct FadingVenue final : ITQVenue {
        void FadePostEffects(float time, bool in) override { fades.push_back({time, in}); }
        std::vector<std::pair<float, bool>> fades;
    } venue;
    TQSessionResultsPorts results(*music, world.services.Get(), &Database());
    // The venue is declared before results and therefore outlives it, so it need not be taken out
    // again.
    results.SetVenue(&venue);
    results.Ports().presentation->FadeOutPostEffects(0.75f);
    ASSERT_EQ(venue.fades.size(), 1u);
    EXPECT_FLOAT_EQ(venue.fades[0].first, 0.75f);
    // The second argument of the venue's call is the direction, and false stands for fading out.
    EXPECT_FALSE(venue.fades[0].second);
}

class FakePlatform final : public TQSteamService {
public:
    // Constructing the fake makes it the platform that GetInstance returns, so a test switches the
    // platform on simply by creating one.
    FakePlatform() { s_instance = this; }
    ~FakePlatform() override {
        // Clears the instance only if it is still this object, so that destroying an older fake
        // does not remove a newer one.
        if (s_instance == this) s_instance = nullptr;
    }
    bool IsActive() const override { return active; }
    bool IsUserLoggedOn() const override { return loggedOn; }
    bool ObtainAchievement(uint32_t player, int32_t id) override {
        obtained.push_back(std::to_string(player) + ":" + std::to_string(id));
        return true;
    }
    tov::utf8string GetNextActivityFeed() override { return tov::utf8string(feed.c_str()); }
    bool active = true;
    bool loggedOn = true;
    std::string feed;
    std::vector<std::string> obtained;
};

TEST(SessionOnlinePort, ThePlatformAnswersWhileActiveAndAchievementsReachIt) {
    ITQOnlineServicesPort& port = TQGetSessionOnlinePort();
    // The instances are global. Both must be absent at the start, because the first questions
    // below are about having neither.
    ASSERT_EQ(TQSteamService::GetInstance(), nullptr);
    ASSERT_EQ(TQOnlineService::GetOnlineService(), nullptr);
    // Neither: offline, nothing to ask.
    EXPECT_FALSE(port.IsPlayerOnline(0));
    EXPECT_FALSE(port.RequestLeaderboard(0, "Score", "song", "world", 0));
    EXPECT_TRUE(port.NextActivityFeed().empty());
    port.SetAchievement(0, 4);
    {
        // The block bounds the platform's life: leaving it drops the last reference, the
        // destructor clears the instance, and the check after the block sees null.
        tov::SmartPointer<FakePlatform> platform(new FakePlatform());
        EXPECT_TRUE(port.IsPlayerOnline(0));
        EXPECT_TRUE(port.IsPlayerOnline(1));
        platform->loggedOn = false;
        EXPECT_FALSE(port.IsPlayerOnline(0));
        // Logged on but not active: the online service answers, and there is
        // none.
        platform->loggedOn = true;
        platform->active = false;
        EXPECT_FALSE(port.IsPlayerOnline(0));
        // An inactive platform is still told of achievements, unlike the online question above.
        // The negative player is dropped before it gets there, so only "1:12" is noted.
        port.SetAchievement(1, 12);
        port.SetAchievement(-1, 3);
        EXPECT_EQ(platform->obtained, (std::vector<std::string>{"1:12"}));
        // The feed too is taken from the platform while it is inactive, so the active state
        // decides the online answer but not this one.
        platform->feed = "played a song";
        EXPECT_STREQ(port.NextActivityFeed().c_str(), "played a song");
    }
    EXPECT_EQ(TQSteamService::GetInstance(), nullptr);
}

}  // namespace
