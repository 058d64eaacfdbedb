// The anchor zone markers: one entry and one marker per zone, kept while
// the zone is asked for, a new one when it changes; and the game view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/play/AnchorZoneMarkers.h"
#include "game/play/SongGame.h"
#include "game/play/tests/GameWorld.h"

namespace {

// Checks the marker list through a host that logs its calls, so the tests can compare the exact
// order of spawning, placing and finishing as well as the entries left. The fixture gives each
// test a fresh world with a marker model, a host that spawns real entities from it and an empty
// list. The last test uses no fixture and checks what the game view passes on from a song game.
class PoolHost : public ITQZoneMarkerHost {
public:
    explicit PoolHost(gameworld::World& world) : m_world(world) {}
    tun::EntityPtr SpawnMarker(uint32_t model) override {
        // Logs "spawn 1" only for the expected model id and "spawn 0" for any other, so the log
        // comparisons check the id too.
        log.push_back("spawn " + std::to_string(model == kAnchorZoneMarkerModel));
        return m_world.Spawn("ZoneMarker");
    }
    void SetBeat(tun::Entity*, const TQAnchorZone& zone) override {
        log.push_back("beat " + std::to_string(zone.fret));
    }
    void FinishBeat(tun::Entity*) override { log.push_back("finish"); }
    void AddToHighway(tun::Entity*) override { log.push_back("highway"); }
    std::vector<std::string> log;

private:
    gameworld::World& m_world;
};

class AnchorZoneMarkersTest : public ::testing::Test {
protected:
    void SetUp() override {
        world.AddModel(gameworld::Model("ZoneMarker", 950, ""));
        world.Start();
    }
    // Declared before the host, which is built with a reference to it.
    gameworld::World world;
    PoolHost host{world};
    TQAnchorZoneMarkerList list;
};

TEST_F(AnchorZoneMarkersTest, AZoneAskedTwiceIsOneEntryWithOneMarker) {
    // The second zone equals the first in all three values and adds nothing; the third gets its
    // own entry.
    list.Update({{3, 1.0f, 2.0f}, {3, 1.0f, 2.0f}, {5, 2.0f, 4.0f}}, host);
    ASSERT_EQ(list.GetEntries().size(), 2u);
    EXPECT_EQ(host.log, (std::vector<std::string>{"spawn 1", "beat 3", "highway", "spawn 1",
                                                  "beat 5", "highway"}));
    const tun::Entity* marker = list.GetEntries()[0].marker.Get();
    host.log.clear();
    // Fret 3 is asked for again and causes no call; fret 5 is missing, which gives the single
    // "finish".
    list.Update({{3, 1.0f, 2.0f}}, host);
    ASSERT_EQ(list.GetEntries().size(), 1u);
    EXPECT_EQ(list.GetEntries()[0].marker.Get(), marker) << "a zone still in view keeps its marker";
    EXPECT_EQ(host.log, (std::vector<std::string>{"finish"})) << "the zone that left lost its marker";
}

TEST_F(AnchorZoneMarkersTest, AnEndThatMovesIsANewZone) {
    list.Update({{3, 1.0f, 2.0f}}, host);
    const tun::Entity* old = list.GetEntries()[0].marker.Get();
    host.log.clear();
    // This is the next float above 2.0f, about 0.00000024 higher, so the test shows that zones are
    // compared without a tolerance.
    list.Update({{3, 1.0f, 2.0000002f}}, host);
    ASSERT_EQ(list.GetEntries().size(), 1u);
    // The old pointer is only compared, never dereferenced, since its marker has been finished.
    EXPECT_NE(list.GetEntries()[0].marker.Get(), old);
    // The old marker is finished before the new one is spawned.
    EXPECT_EQ(host.log, (std::vector<std::string>{"finish", "spawn 1", "beat 3", "highway"}));
}

TEST_F(AnchorZoneMarkersTest, ClearAndRemovals) {
    list.Clear(host);
    EXPECT_TRUE(list.GetEntries().empty());
    EXPECT_TRUE(host.log.empty()) << "clearing an empty list does nothing";
    list.Update({{1, 0.0f, 1.0f}, {2, 1.0f, 2.0f}, {4, 2.0f, 3.0f}}, host);
    // Takes no host, so the list drops the entry without a "finish" call.
    list.RemoveMarker(list.GetEntries()[1].marker.Get());
    ASSERT_EQ(list.GetEntries().size(), 2u);
    EXPECT_EQ(list.GetEntries()[1].zone.fret, 4) << "the others close up in order";
    // Null must not match or remove an entry.
    list.RemoveMarker(nullptr);
    EXPECT_EQ(list.GetEntries().size(), 2u);
    host.log.clear();
    list.Clear(host);
    EXPECT_TRUE(list.GetEntries().empty());
    // Three markers were spawned, but the removed one is no longer the list's to finish.
    EXPECT_EQ(host.log, (std::vector<std::string>{"finish", "finish"}));
}

TEST_F(AnchorZoneMarkersTest, WithoutAPoolNothingIsShownAndTheEntryWaits) {
    // The base host spawns nothing, yet the zone must keep its entry.
    ITQZoneMarkerHost none;
    list.Update({{3, 1.0f, 2.0f}}, none);
    ASSERT_EQ(list.GetEntries().size(), 1u);
    EXPECT_FALSE(list.GetEntries()[0].shown);
    // The zone is unchanged, so the waiting entry is tried again with a host that can spawn.
    list.Update({{3, 1.0f, 2.0f}}, host);
    EXPECT_TRUE(list.GetEntries()[0].shown) << "shown once a marker can be spawned";
}

TEST(GameView, ReadsTheSongGame) {
    TQGame_PlaySong game;
    game.SetSongTime(12.5f);
    TQGameView view(&game);
    EXPECT_FLOAT_EQ(view.GetSongTime(), 12.5f);
    EXPECT_EQ(view.GetChart(), nullptr);
    EXPECT_EQ(view.GetNoteEntities(), &game.GetNotes());
    EXPECT_EQ(view.GetEntity(), nullptr);
    ITQHighway* unset = view.GetHighwayVisuals();
    // Even before SetPorts the game has a highway to hand out.
    EXPECT_NE(unset, nullptr);
    ITQHighway highway;
    TQSongGamePorts ports;
    ports.highway = &highway;
    game.SetPorts(ports);
    // The view was made before SetPorts, so it must ask the game on each call and not keep the
    // first highway.
    EXPECT_EQ(view.GetHighwayVisuals(), &highway);
    // A view without a game answers null and must not dereference it.
    TQGameView nothing(nullptr);
    EXPECT_EQ(nothing.GetNoteEntities(), nullptr);
    EXPECT_EQ(nothing.GetHighwayVisuals(), nullptr);
}

}  // namespace
