// The game-type table and the two-player split game: its halves in
// lock-step, the player slot while it forwards, the loading report, the
// commands per player and the copy of the players' settings.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "game/play/BenchmarkerGame.h"
#include "game/play/GameRegistry.h"
#include "game/play/GameSession.h"
#include "game/play/IntroGame.h"
#include "game/play/ReplayGame.h"
#include "game/play/SongFlowGame.h"
#include "game/play/SplitGame.h"
#include "game/play/TunerGame.h"
#include "game/play/tests/EntitySession.h"
#include "game/play/tests/GameWorld.h"

namespace {

using gameworld::Heard;

// Every call of a half, with the session's player slot at the time.
std::vector<std::string>& Calls() {
    // One list serves all halves, so the order of calls between the two can be checked. It is made
    // at first use and outlives each test, which is why the fixtures clear it.
    static std::vector<std::string> calls;
    return calls;
}

void Log(const std::string& what) {
    // The slot is read at the moment of the call, so "tick 2 @2" means that player 2's half ticked
    // while slot 2 was current. A game session must be set, because the pointer is used without a
    // check.
    Calls().push_back(what + " @" + std::to_string(GetGameSession()->GetCurrentPlayerSlot()));
}

// A song game whose steps only write to the call log and give answers the test can set. What the
// tests see is then the work of the split game alone: whom it calls, in which order and slot, and
// how it joins the two answers.
class ProbeHalf : public TQGame_PlaySong {
public:
    ProbeHalf(bool replay, uint16_t player) : TQGame_PlaySong(player), replay(replay) {}
    bool Init() override {
        Log("init " + std::to_string(GetPlayerNumber()));
        return initAnswer;
    }
    bool Tick() override {
        Log("tick " + std::to_string(GetPlayerNumber()));
        return tickAnswer;
    }
    void EnterState(uint16_t, uint16_t state) override {
        // The second argument is the state being entered, so "enter 9 1 @1" reads as state 9,
        // player 1, slot 1.
        Log("enter " + std::to_string(state) + " " + std::to_string(GetPlayerNumber()));
    }
    void ExitState(uint16_t) override {}
    void HandleCommand(tov::DataStream* arguments, int32_t player) override {
        // Reading the name moves the stream forward. A half handed the same stream afterwards gets
        // the name only if the stream was set back first.
        tov::utf8string name;
        arguments->ReadString(name);
        Log(std::string(name.c_str()) + " to " + std::to_string(GetPlayerNumber()));
    }
    void HandleCommandForCurrentPlayer(tov::DataStream* arguments) override {
        HandleCommand(arguments, GetPlayerNumber());
    }
    int32_t ResetVisuals() override { return kGameStepDone; }
    int32_t UnloadSong() override { return unloadAnswer; }
    // True means the half is still busy saving. The counter also drops on the call that answers
    // false, so a half starting at 1 answers true, then false, and stands at -1. Any further call
    // would show as -2.
    bool PrepareSession() override { return savesLeft-- > 0; }
    bool Start() override { return true; }
    void Stop() override { Log("stop " + std::to_string(GetPlayerNumber())); }

    bool replay;
    bool initAnswer = true;
    bool tickAnswer = true;
    int32_t unloadAnswer = kGameStepDone;
    int savesLeft = 0;
};

TQGame_PlaySong* MakeProbe(bool replay, uint16_t player) {
    return new ProbeHalf(replay, player);
}

ProbeHalf& First(TQGame_Split& split) {
    // The cast is unchecked. It holds only after InitWithEntity has run with MakeProbe or another
    // factory that makes ProbeHalf; before that the child is null, and the default halves are of
    // another type.
    return *static_cast<ProbeHalf*>(split.GetFirstChild());
}
ProbeHalf& Second(TQGame_Split& split) {
    return *static_cast<ProbeHalf*>(split.GetSecondChild());
}

// Keeps what the split game asks of its host as readable lines, in call order. Changes of entity
// visibility go to a list of their own, so tests can compare either without the other.
struct RecordingHost : ITQSplitHost {
    void SetTwoPlayerTone(bool on) override { log.push_back(on ? "tone two" : "tone one"); }
    bool ReadPlayerOption(int32_t player, const char* name, float& value) override {
        // Only one option of player 0 is known. Players count from 0 here, while the halves'
        // player numbers start at 1.
        if (player != 0 || std::string(name) != "GuitarVolume") return false;
        value = 70.0f;
        return true;
    }
    void SetStoredAudioParameter(const char* name, float value) override {
        // The cast drops any fraction, so 70.0 is logged as "70".
        log.push_back(std::string(name) + " " + std::to_string(static_cast<int>(value)));
    }
    void SetSplitView(bool on) override { log.push_back(on ? "view on" : "view off"); }
    void SetEntityShown(tun::EntityID entity, bool shown) override {
        shownLog.push_back({entity, shown});
    }
    std::vector<std::string> log;
    std::vector<std::pair<tun::EntityID, bool>> shownLog;
};

TEST(GameTypeTable, NamesAreExactAndTheTableDecides) {
    // The long names and most short ones lead to a game. The other rows differ by letter case, a
    // doubled prefix or a trailing space, or are empty, and must give null. Split has no short
    // form.
    const struct {
        const char* name;
        const std::type_info* type;  // null: no game
    } cases[] = {
        {"TQGame_Split", &typeid(TQGame_Split)},
        {"Split", nullptr},
        {"tqgame_split", nullptr},
        {"TQGame_PlaySong_Flow", &typeid(TQGame_PlaySong_Flow)},
        {"PlaySong_Flow", &typeid(TQGame_PlaySong_Flow)},
        {"playsong_flow", nullptr},
        {"TQGame_PlaySong_Replay", &typeid(TQGame_PlaySong_Replay)},
        {"PlaySong_Replay", &typeid(TQGame_PlaySong_Replay)},
        {"TQGame_Intro", &typeid(TQGame_Intro)},
        {"Intro", &typeid(TQGame_Intro)},
        {"TQGame_Tuner", &typeid(TQGame_Tuner)},
        {"Tuner", &typeid(TQGame_Tuner)},
        {"TQGame_Benchmarker", &typeid(TQGame_Benchmarker)},
        {"Benchmarker", &typeid(TQGame_Benchmarker)},
        {"TQGame_TQGame_Intro", nullptr},
        {"Intro ", nullptr},
        {"", nullptr},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // The pointer deletes each game at the end of its round.
        std::unique_ptr<TQGame> game(TQCreateGame(row.name));
        ASSERT_EQ(game != nullptr, row.type != nullptr);
        if (game != nullptr) {
            // typeid gives the exact class of the object. A dynamic_cast would be too weak here,
            // because a replay game also passes as a flow game.
            EXPECT_EQ(typeid(*game), *row.type);
        }
    }
    EXPECT_EQ(TQCreateGame(nullptr), nullptr);
    std::unique_ptr<TQGame> flow(TQCreateGame("PlaySong_Flow"));
    // A song game made by name alone plays as player 1.
    EXPECT_EQ(static_cast<TQGame_PlaySong*>(flow.get())->GetPlayerNumber(), 1);
}

TEST(GameTypeTable, AddedTypesTakeNoBuiltInNameAndNoPrefixRule) {
    // One maker serves every attempt, as these checks are about the names and not about the game
    // made.
    auto make = []() -> TQGame* { return new TQGame_Intro(); };
    EXPECT_FALSE(TQRegisterGameType("TQGame_Split", make)) << "a built-in name";
    EXPECT_FALSE(TQRegisterGameType("Intro", make));
    EXPECT_FALSE(TQRegisterGameType("", make));
    ASSERT_TRUE(TQRegisterGameType("TQGame_TableProbe", make));
    // A name already added is refused, not replaced.
    EXPECT_FALSE(TQRegisterGameType("TQGame_TableProbe", make));
    std::unique_ptr<TQGame> exact(TQCreateGame("TQGame_TableProbe"));
    EXPECT_NE(exact, nullptr);
    EXPECT_EQ(TQCreateGame("TableProbe"), nullptr) << "no short form is made up";
    EXPECT_FALSE(TQUnregisterGameType("TQGame_Intro")) << "built-in types stay";
    // The table is shared by the whole process, so the added type has to go again before other
    // tests run.
    EXPECT_TRUE(TQUnregisterGameType("TQGame_TableProbe"));
    EXPECT_EQ(TQCreateGame("TQGame_TableProbe"), nullptr);
}

class SplitGameTest : public ::testing::Test {
protected:
    // The split game calls its host from its constructor, so the host member must be declared
    // before it. The session is set only in the body, after the split game has been built.
    SplitGameTest() : split(&host) {
        Calls().clear();
        SetGameSession(&session);
        split.SetChildFactory(&MakeProbe);
    }
    // Runs before the members are destroyed, so the global pointer never refers to a dead session.
    // The split game's destructor therefore runs with no session set.
    ~SplitGameTest() override { SetGameSession(nullptr); }

    EntitySession session;
    RecordingHost host;
    TQGame_Split split;
};

TEST_F(SplitGameTest, ConstructionSetsTwoPlayerToneAndTheInstrumentMix) {
    EXPECT_EQ(host.log, (std::vector<std::string>{"tone two", "Mixer_Instrument 70"}));
}

TEST_F(SplitGameTest, InitMakesBothHalvesInTheirSlotsAndAnswersTheirInit) {
    // Entity 0 stands for no entity, so the halves are made without any properties to read.
    split.InitWithEntity(0, 0);
    ASSERT_NE(split.GetFirstChild(), nullptr);
    ASSERT_NE(split.GetSecondChild(), nullptr);
    EXPECT_TRUE(split.IsInitialized());
    // Each Init runs in the slot of its own player, and the slot is back at 0 afterwards.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"init 1 @1", "init 2 @2"}));
    EXPECT_EQ(session.slot, 0);
    EXPECT_FALSE(First(split).IsSecondHalf());
    EXPECT_TRUE(Second(split).IsSecondHalf());
    EXPECT_TRUE(First(split).IsSplitChild());
    EXPECT_EQ(Second(split).GetInputCode(), 2);
    EXPECT_FALSE(First(split).replay) << "no entity: no replay Boolean";

    TQGame_Split failing(&host);
    failing.SetChildFactory([](bool replay, uint16_t player) -> TQGame_PlaySong* {
        auto* half = new ProbeHalf(replay, player);
        // Only player 2's half fails, which shows that one good half is not enough for the split
        // game to count as initialized.
        half->initAnswer = player == 1;
        return half;
    });
    failing.InitWithEntity(0, 0);
    EXPECT_FALSE(failing.IsInitialized());
    EXPECT_NE(failing.GetSecondChild(), nullptr) << "the halves stay in place";
}

// The session follows one song: a song game's own, a split game's first
// half's, none for other games.
TEST_F(SplitGameTest, TheSessionFollowsTheSongOfTheFirstHalf) {
    EXPECT_EQ(TQSongGameOf(nullptr), nullptr);
    EXPECT_EQ(TQSongGameOf(&split), nullptr) << "no halves before its Init";
    split.InitWithEntity(0, 0);
    EXPECT_EQ(TQSongGameOf(&split), split.GetFirstChild());
    EXPECT_EQ(TQSongGameOf(split.GetSecondChild()), split.GetSecondChild());
    TQGame_Intro intro;
    EXPECT_EQ(TQSongGameOf(&intro), nullptr);
}

TEST_F(SplitGameTest, StatesChangeOnlyWhenBothHalvesAskForTheSame) {
    split.InitWithEntity(0, 0);
    Calls().clear();
    // Halves are named by index here: 1 is player 2's half and 0 is player 1's. They ask for
    // different states, so the tick must change neither.
    split.RequestHalfState(1, kPlayStateSong);
    split.RequestHalfState(0, kPlayStateSongIntro);
    EXPECT_TRUE(split.Tick());
    EXPECT_EQ(First(split).GetCurrentState(), kPlayStateNone);
    EXPECT_EQ(Second(split).GetCurrentState(), kPlayStateNone);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"tick 1 @1", "tick 2 @2"}));

    Calls().clear();
    // The first half changes its mind, while the second half's request from before still stands.
    // Now both ask for the same state.
    split.RequestHalfState(0, kPlayStateSong);
    split.Tick();
    // Both halves finish their tick before either enters the new state, and each enters in its own
    // slot.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"tick 1 @1", "tick 2 @2", "enter 9 1 @1",
                                                 "enter 9 2 @2"}));
    Calls().clear();
    split.Tick();  // the requests stay, the halves are there already
    EXPECT_EQ(Calls(), (std::vector<std::string>{"tick 1 @1", "tick 2 @2"}));

    // The answers are joined with "and": the first half still says true, yet the whole tick says
    // false.
    Second(split).tickAnswer = false;
    EXPECT_FALSE(split.Tick()) << "one half ended play";
}

TEST_F(SplitGameTest, ARealHalfAsksTheSplitGameInsteadOfChangingState) {
    // An empty factory brings back the default halves, which are flow games when there is no
    // entity.
    split.SetChildFactory({});
    split.InitWithEntity(0, 0);
    auto* first = split.GetFirstChild();
    ASSERT_NE(dynamic_cast<TQGame_PlaySong_Flow*>(first), nullptr);
    // False here means that the change has not happened. The wish is stored in the split game
    // under the half's index, and the half keeps its state until the other one asks for the same.
    EXPECT_FALSE(first->RequestState(kPlayStateScene));
    EXPECT_EQ(first->GetCurrentState(), kPlayStateNone);
    EXPECT_EQ(split.GetRequestedState(0), kPlayStateScene);
    EXPECT_EQ(split.GetRequestedState(1), kPlayStateNone);
}

TEST_F(SplitGameTest, CommandsReachTheHalfOfTheirPlayerOnly) {
    split.InitWithEntity(0, 0);
    Calls().clear();
    // Players 3 and -1 belong to neither half, so their commands must vanish without a call.
    for (int32_t player : {3, 2, -1}) {
        tov::DataStream command;
        command.WriteString(tov::utf8string("Strum"));
        // Writing leaves the position at the end, so the stream is set back before it is read.
        command.Seek(0);
        split.HandleCommand(&command, player);
    }
    // The slot stays 0 when a command names its player. The call for the current player, tested
    // next, switches the slot for each half.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Strum to 2 @0"}));

    Calls().clear();
    tov::DataStream command;
    command.WriteString(tov::utf8string("Freeze"));
    command.Seek(0);
    split.HandleCommandForCurrentPlayer(&command);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Freeze to 1 @1", "Freeze to 2 @2"}))
        << "each half reads the stream from its start";
}

TEST_F(SplitGameTest, SavingWaitsForBothHalvesAndUnloadForBoth) {
    split.InitWithEntity(0, 0);
    First(split).savesLeft = 1;
    Second(split).savesLeft = 3;
    int frames = 1;
    while (split.PrepareSession()) ++frames;
    // The first half is busy for one call and the second for three, so the loop body runs three
    // times and the fourth call ends it: 1 + 3 = 4.
    EXPECT_EQ(frames, 4);
    // It answered false on the second call, which left -1. Being asked again on the third or
    // fourth call would have lowered it further.
    EXPECT_EQ(First(split).savesLeft, -1) << "a half done is not asked again";

    // The first half is already done, but the whole unload stays pending until the second one is
    // too.
    Second(split).unloadAnswer = kGameStepPending;
    EXPECT_EQ(split.UnloadSong(), kGameStepPending);
    EXPECT_EQ(session.rangeStart, -1);
    Second(split).unloadAnswer = kGameStepDone;
    EXPECT_EQ(split.UnloadSong(), kGameStepDone);
}

TEST_F(SplitGameTest, QuestionsNeedBothHalves) {
    split.InitWithEntity(0, 0);
    EXPECT_TRUE(split.DoGameSupportRestart());
    EXPECT_FALSE(split.DoGameSupportSpeedOption()) << "as every game";
    // Without halves every question here is answered no, but unloading counts as done, so a caller
    // waiting for it is not held up.
    TQGame_Split empty(&host);
    EXPECT_FALSE(empty.DoGameSupportRestart());
    EXPECT_FALSE(empty.GameIsAskingInGameMenu());
    EXPECT_FALSE(empty.IsSongDataReady());
    EXPECT_EQ(empty.UnloadSong(), kGameStepDone);
}

// The split game on its entity, with two player entities.
class SplitOnEntities : public ::testing::Test {
protected:
    // Describes a property that holds values under keys. It has no default value here; the tests
    // fill in entries with SetKey.
    static std::string Assoc(uint32_t id, const char* name, const char* type) {
        return "<property id=\"" + std::to_string(id) + "\" name=\"" + name + "\" type=\"" + type +
               "\"><trait value=\"Mutable\"/></property>";
    }
    void SetUp() override {
        using gameworld::Property;
        // The id 800 is what the mixin entry of SplitGameEntity refers to.
        world.AddModel(gameworld::Model("TQGame", 800, ""));
        world.AddModel(gameworld::Model(
            "SplitPlayer", 802,
            Assoc(splitprops::kPlayerSettings, "Settings", "AssocEntityRef") +
                Property(splitprops::kPlayerTarget, "Target", "EntityRef", "0") +
                Property(splitprops::kSharedText, "Shared", "String", "")));
        // Code and tests reach most of these properties by the splitprops ids, so the ids must
        // agree with those constants.
        world.AddModel(gameworld::Model(
            "SplitGameEntity", 801,
            "<mixin id=\"800\" name=\"TQGame\"/>" +
                Property(splitprops::kReplayChildren, "Replay", "Boolean", "false") +
                Property(splitprops::kPlayerOneEntity, "PlayerOne", "EntityRef", "0") +
                Property(splitprops::kPlayerTwoEntity, "PlayerTwo", "EntityRef", "0") +
                Property(splitprops::kPlayerOneTarget, "TargetOne", "EntityRef", "0") +
                Property(splitprops::kPlayerTwoTarget, "TargetTwo", "EntityRef", "0") +
                Property(splitprops::kSharedText, "Shared", "String", "Venue.B") +
                Assoc(splitprops::kPlayerOneSettings, "SettingsOne", "AssocEntityRef") +
                Assoc(splitprops::kPlayerTwoSettings, "SettingsTwo", "AssocEntityRef") +
                Assoc(0x1234ABCD, "mHidden", "AssocEntityRef") +
                gameworld::Behavior("OnLoadingCompletedEnd", 810)));
        // The models are all in place before the world starts, and entities are spawned only after
        // that.
        world.Start();
        game = world.Spawn("SplitGameEntity");
        one = world.Spawn("SplitPlayer");
        two = world.Spawn("SplitPlayer");
        // The session must know the entities before a split game is initialized with an entity id,
        // since that id has to be looked up.
        session.entities = world.entities.Get();
        SetGameSession(&session);
        Calls().clear();
    }
    void TearDown() override { SetGameSession(nullptr); }

    static void SetRef(tun::Entity* entity, uint32_t id, tun::EntityID value) {
        // A result of 0 means the value was stored. Each caller passes the address of a value
        // whose type fits the data type named beside it.
        ASSERT_EQ(entity->SetPropertyValue(id, &value, tun::kEntityRefDataType), 0);
    }
    static void SetKey(tun::Entity* entity, uint32_t id, const char* key, tun::EntityID value) {
        ASSERT_EQ(entity->SetPropertyValueByKey(id, key, &value, tun::kEntityRefDataType), 0);
    }
    static tun::EntityID Key(tun::Entity* entity, uint32_t id, const char* key) {
        tun::EntityID value = 0;
        entity->GetPropertyValueByKey(id, key, &value, tun::kEntityRefDataType);
        return value;
    }
    void Deliver() {
        // Events reach their listeners while the world runs its frames. The check that nothing was
        // heard would mean little without running them first.
        for (int i = 0; i < 3; ++i) world.Frame(0.01);
    }

    // Declared before the entity pointers, so those are let go before the world is destroyed.
    gameworld::World world;
    EntitySession session;
    RecordingHost host;
    tun::EntityPtr game;
    tun::EntityPtr one;
    tun::EntityPtr two;
};

TEST_F(SplitOnEntities, LoadingCompletedIsRaisedOnceOnTheSecondReport) {
    // Local to the test, so it is gone before TearDown clears the session.
    TQGame_Split split(&host);
    split.SetChildFactory(&MakeProbe);
    split.InitWithEntity(game->GetID(), 0);
    // Drops the tone and mixer lines written at construction, so that only the view changes
    // remain.
    host.log.clear();
    split.OnHalfLoaded(0);
    Deliver();
    // The first report switches the split view on but raises no event; the event waits for the
    // other half.
    EXPECT_TRUE(Heard().empty());
    EXPECT_EQ(host.log, (std::vector<std::string>{"view on"}));
    split.OnHalfLoaded(1);
    Deliver();
    EXPECT_EQ(Heard(), (std::vector<std::string>{"OnLoadingCompletedEnd"}));
    EXPECT_EQ(host.log, (std::vector<std::string>{"view on"})) << "the view goes on once";
    // Stop takes back the view that the first report switched on.
    split.Stop();
    EXPECT_FALSE(split.IsSplitViewOn());
    EXPECT_EQ(host.log.back(), "view off");
}

TEST_F(SplitOnEntities, TheReplayBooleanChoosesTheHalves) {
    const bool on = true;
    // Has to be stored before InitWithEntity, which reads it to choose the halves.
    ASSERT_EQ(game->SetPropertyValue(splitprops::kReplayChildren, &on, tun::BooleanType::kDataType), 0);
    TQGame_Split split(&host);
    split.SetChildFactory(&MakeProbe);
    split.InitWithEntity(game->GetID(), 0);
    EXPECT_TRUE(First(split).replay);
    EXPECT_TRUE(Second(split).replay);
}

TEST_F(SplitOnEntities, TheDefaultHalvesAreReplayOrFlowGames) {
    for (const bool replay : {true, false}) {
        SCOPED_TRACE(replay);
        ASSERT_EQ(game->SetPropertyValue(splitprops::kReplayChildren, &replay,
                                         tun::BooleanType::kDataType),
                  0);
        TQGame_Split split(&host);
        // No factory is set, so the split game makes its own halves.
        split.InitWithEntity(game->GetID(), 0);
        for (TQGame_PlaySong* half : {split.GetFirstChild(), split.GetSecondChild()}) {
            EXPECT_EQ(dynamic_cast<TQGame_PlaySong_Replay*>(half) != nullptr, replay);
            // True in both rounds, because the replay game derives from the flow game.
            EXPECT_NE(dynamic_cast<TQGame_PlaySong_Flow*>(half), nullptr);
        }
    }
}

TEST_F(SplitOnEntities, PlayerSettingsAreCopiedWhereBothKeysWalkInStep) {
    SetRef(game.Get(), splitprops::kPlayerOneEntity, one->GetID());
    SetRef(game.Get(), splitprops::kPlayerTwoEntity, two->GetID());
    // 501 and 502 are plain ids with no entity behind them; the test only checks that they arrive
    // at the right player.
    SetRef(game.Get(), splitprops::kPlayerOneTarget, 501);
    SetRef(game.Get(), splitprops::kPlayerTwoTarget, 502);
    // Step 1 matches on both sides, step 2 only for player 1 (no copy),
    // step 3 on both; player 2's map ends after two keys.
    SetKey(game.Get(), splitprops::kPlayerOneSettings, "a", 11);
    SetKey(game.Get(), splitprops::kPlayerOneSettings, "b", 12);
    SetKey(game.Get(), splitprops::kPlayerOneSettings, "c", 13);
    SetKey(game.Get(), splitprops::kPlayerOneSettings, "d", 14);
    SetKey(game.Get(), splitprops::kPlayerTwoSettings, "a", 21);
    SetKey(game.Get(), splitprops::kPlayerTwoSettings, "x", 22);
    SetKey(game.Get(), splitprops::kPlayerTwoSettings, "c", 23);
    SetKey(game.Get(), splitprops::kPlayerTwoSettings, "d", 24);
    // The players start with 1 and 2 under every key, while the game entity holds 11 to 14 and 21
    // to 24. A value still at 1 or 2 was therefore not copied.
    for (const char* key : {"a", "b", "c", "d"}) SetKey(one.Get(), splitprops::kPlayerSettings, key, 1);
    for (const char* key : {"a", "b"}) SetKey(two.Get(), splitprops::kPlayerSettings, key, 2);

    TQGame_Split split(&host);
    split.SetChildFactory(&MakeProbe);
    split.InitWithEntity(game->GetID(), 0);
    EXPECT_EQ(Key(one.Get(), splitprops::kPlayerSettings, "a"), 11u);
    // Player 1's own keys agree at step 2, "b" with "b". Player 2 has "x" against "b", and one
    // mismatch stops the copy for both.
    EXPECT_EQ(Key(one.Get(), splitprops::kPlayerSettings, "b"), 1u);
    EXPECT_EQ(Key(one.Get(), splitprops::kPlayerSettings, "c"), 1u) << "player 2's key was past its end";
    EXPECT_EQ(Key(one.Get(), splitprops::kPlayerSettings, "d"), 1u) << "an ended map does not start over";
    // Step 1 is the only one where both sides agree, so "a" is the only key copied for either
    // player.
    EXPECT_EQ(Key(two.Get(), splitprops::kPlayerSettings, "a"), 21u);
    EXPECT_EQ(Key(two.Get(), splitprops::kPlayerSettings, "b"), 2u);
    // Both players start with an empty text, so "Venue.B" can only have come from the game entity.
    for (tun::Entity* player : {one.Get(), two.Get()}) {
        tov::utf8string text;
        player->GetPropertyValue(splitprops::kSharedText, &text, tun::StringType::kDataType);
        EXPECT_STREQ(text.c_str(), "Venue.B");
    }
    tun::EntityID target = 0;
    one->GetPropertyValue(splitprops::kPlayerTarget, &target, tun::kEntityRefDataType);
    EXPECT_EQ(target, 501u);
    two->GetPropertyValue(splitprops::kPlayerTarget, &target, tun::kEntityRefDataType);
    EXPECT_EQ(target, 502u);
    EXPECT_EQ(First(split).GetGameEntity(), one.Get()) << "each half on its player's entity";
    EXPECT_EQ(Second(split).GetGameEntity(), two.Get());
}

TEST_F(SplitOnEntities, HiddenEntitiesAreHiddenWhilePlayingAndShownAtStop) {
    // An id of the test's own, not one from splitprops. It must be the same number as in the model
    // built by SetUp.
    const tun::PropertyID hidden = 0x1234ABCD;
    // The keys are read as positions in the list. "2" and "0" are set and "1" is not, so the list
    // has three entries with 0 in the middle.
    SetKey(game.Get(), hidden, "2", one->GetID());
    SetKey(game.Get(), hidden, "0", two->GetID());
    // 99 and 98 would turn up in the list if a key that is no number, or one far too large, were
    // accepted.
    SetKey(game.Get(), hidden, "x", 99);
    SetKey(game.Get(), hidden, "100000", 98);
    TQGame_Split split(&host);
    split.SetChildFactory(&MakeProbe);
    split.InitWithEntity(game->GetID(), 0);
    EXPECT_EQ(split.GetHiddenEntities(),
              (std::vector<tun::EntityID>{two->GetID(), 0, one->GetID()}))
        << "keys that are no index in range are passed over";
    split.Start();
    split.Stop();
    using Shown = std::vector<std::pair<tun::EntityID, bool>>;
    // Hiding and showing both go by list position, not by the order in which the keys were set, so
    // two comes before one. The 0 in the middle causes no call.
    EXPECT_EQ(host.shownLog, (Shown{{two->GetID(), false},
                                    {one->GetID(), false},
                                    {two->GetID(), true},
                                    {one->GetID(), true}}))
        << "entities the manager does not know are left alone";
}

}  // namespace
