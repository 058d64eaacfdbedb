// A test world whose models are the highway kit's scenes: the four
// highways, the strings and ghosts, the fret marker, the bodies, pegs,
// inlays and arrows, each entity loaded and ready at once with the
// animation sequences its model has.
#pragma once

#include <memory>
#include <string>

#include "game/presentation/highway/InstrumentChoice.h"
#include "game/presentation/highway/NotewayVisuals.h"
#include "game/presentation/highway/ResultLooks.h"
#include "game/presentation/tests/HighwayTestWorld.h"
#include "tools/highwaykit/HighwayKit.h"

namespace hwtest {

// Fills the base world's tables in its constructor: loaded model names, two guitar entries, the
// two chosen guitar keys and a prototype function for each model id. A prototype receives the
// world and an entity id, gives that entity an actor built by highwaykit and then sets property
// values on it. Several capture `this` and read the fret count and the public switches when they
// run, so the KitWorld must not move or end while entities can still be spawned. BuildFrame drives
// a TQNotewayVisuals over such a world, and GiveResultLooks adds further prototypes to a
// TestWorld.
class KitWorld : public TestWorld {
public:
    static constexpr uint32_t kGameModel = 0x600D;
    explicit KitWorld(int frets = 24) : m_frets(frets) {
        for (const char* name : TQInstrumentModelNames(1)) loadedModels.insert(name);
        for (const char* name : TQInstrumentModelNames(2)) loadedModels.insert(name);
        guitars = {Entry({{"Key", "Halden_Junior_Vintage"}, {"GuitarClass", "Standard"},
                          {"DecorativeRightHand", "urn:body-right"}, {"DecorativeLeftHand", "urn:body-left"},
                          {"Peg", "urn:peg"}, {"DecorativeInlays", "urn:inlays"}, {"HeadstockPegStyle", "Inline"}}),
                   Entry({{"Key", "Halden_Stormbird_Bass"}, {"GuitarClass", "Bass"},
                          {"DecorativeRightHand", "urn:bass-right"}, {"DecorativeLeftHand", "urn:bass-left"},
                          {"Peg", "urn:bass-peg"}, {"DecorativeInlays", "urn:bass-inlays"}})};
        // Each option repeats the Key of one entry above. Rename one without the other and the
        // option names no guitar in the list.
        options["GuitarKey"] = "Halden_Junior_Vintage";
        options["GuitarBassKey"] = "Halden_Stormbird_Bass";
        for (uint32_t model : {0xB7EDA4C5u, 0x9B5C55C0u, 0xF0D88EF5u, 0x48C490DAu}) {
            prototypes[model] = [this, model](TestWorld& world, tun::EntityID id) {
                // The four ids cover every pairing of the two flags: 0xB7EDA4C5 sets neither,
                // 0x9B5C55C0 left, 0xF0D88EF5 bass and 0x48C490DA both.
                const bool bass = model == 0xF0D88EF5u || model == 0x48C490DAu;
                const bool left = model == 0x9B5C55C0u || model == 0x48C490DAu;
                world.GiveActor(id, highwaykit::BuildHighway(bass, left, m_frets));
                FakeEntity& entity = world.At(id);
                entity.bools[0x17AEBA8E] = true;
                if (withCounts) {
                    entity.uint16s[0x74A46FD7] = static_cast<uint16_t>(m_frets);
                    entity.uint16s[0x1F5E828C] = static_cast<uint16_t>(highwaykit::StringCountOf(bass));
                }
                entity.texts[0x471B80E2] = bass ? "Bass" : "Standard";
            };
        }
        for (uint32_t model : {0x01DDB7D2u, 0x7EFFBD31u, 0x8066F296u, 0x88D32929u}) {
            prototypes[model] = [this](TestWorld& world, tun::EntityID id) {
                FakeActor& actor = world.GiveActor(id, highwaykit::BuildString(m_frets));
                actor.Add("String_Bend_Reset");
                actor.Add("String_Sustain_Reset");
                // The names run over frets 0 to 26 whatever m_frets is: 27 frets with four
                // sequences each, plus the two resets, make 110. The bend names write "Fret" and
                // the others "fret", and the case is part of the name.
                for (int f = 0; f <= 26; ++f) {
                    actor.Add("String_Bend_Fret" + std::to_string(f) + "_A_On");
                    actor.Add("String_Bend_Fret" + std::to_string(f) + "_B_On");
                    actor.Add("String_Sustain_fret" + std::to_string(f) + "_On");
                    actor.Add("String_Vibrato_fret" + std::to_string(f) + "_On");
                }
                world.At(id).bools[0xF0E8DC8B] = true;
                world.At(id).bools[0x76BC3905] = true;
            };
        }
        prototypes[0x472D909F] = [](TestWorld& world, tun::EntityID id) {
            FakeActor& actor = world.GiveActor(id, highwaykit::BuildFretMarker());
            actor.Add("FX_Neutral_Loop");
            // Numbers are padded to two digits: 9 gives "Shape_Fret_09" and 10 gives
            // "Shape_Fret_10".
            for (int p = 0; p <= 26; ++p) actor.Add((p < 10 ? "Shape_Fret_0" : "Shape_Fret_") + std::to_string(p));
            world.At(id).bools[0x17AEBA8E] = true;
            world.At(id).bools[0x76BC3905] = true;
        };
        for (uint32_t model : {kTQBodyOwnHandModel, kTQBodyOtherHandModel}) {
            prototypes[model] = [this](TestWorld& world, tun::EntityID id) {
                world.GiveActor(id, highwaykit::BuildBody(6));
                world.At(id).bools[0x17AEBA8E] = bodyLoads;
                world.At(id).bools[0x273C3F95] = true;
                world.At(id).models.insert(0x48CCC02D);
            };
        }
        for (uint32_t model : {kTQPegModel, kTQInlaysModel, 0x805D6C0Bu}) {
            // The model is captured by value, because the loop variable is gone by the time the
            // function runs.
            prototypes[model] = [model](TestWorld& world, tun::EntityID id) {
                world.GiveActor(id, model == kTQPegModel ? highwaykit::BuildPeg() : highwaykit::BuildPiece("Piece"));
                world.At(id).bools[0x17AEBA8E] = true;
            };
        }
        game = Add(kGameModel);
        At(game).texts[0x816838A8] = "Noteway";
        At(game).uint16s[0xBCEFD851] = 1;
    }
    tun::EntityID game = 0;
    // Both switches are read when a prototype runs, so a test sets them before the spawn; entities
    // already spawned keep what they were given.
    bool withCounts = true;
    bool bodyLoads = true;

private:
    int m_frets;
};

// A frame bound to the world's game entity and built until it answers 0
// (at most 200 calls); `host` may be null.
inline std::unique_ptr<TQNotewayVisuals> BuildFrame(KitWorld& world, TQNotewayHost* host = nullptr) {
    auto visuals = std::make_unique<TQNotewayVisuals>(world);
    visuals->SetHost(host);
    visuals->BindGameEntity(world.game);
    visuals->StartBuild();
    // The bound keeps a build that never answers 0 from hanging the test run; the stage check
    // below then reports how far it came.
    for (int i = 0; i < 200 && visuals->Build() != 0; ++i) {
    }
    EXPECT_EQ(visuals->GetStage(), 9u);
    return visuals;
}

// Every result-look model spawns a look with hit and miss sequences (2.0 s
// and 1.5 s) and its held and end pairs.
inline void GiveResultLooks(TestWorld& world) {
    // Captures nothing, so one function can be copied into every table entry and outlive this
    // call.
    auto look = [](TestWorld& w, tun::EntityID id) {
        FakeActor& actor = w.GiveActor(id, MakeNode("Look"));
        // Hit and miss differ in length, so a test can tell from the time alone which of them is
        // playing.
        actor.Add("Look_Hit", 2.0f);
        actor.Add("Look_Miss", 1.5f);
        actor.Add("Held_On");
        actor.Add("Held_Off");
        actor.Add("End_On");
        actor.Add("End_Off");
        FakeEntity& entity = w.At(id);
        entity.texts[tqlooks::kHit] = "Look_Hit";
        entity.texts[tqlooks::kMiss] = "Look_Miss";
        entity.texts[tqlooks::kHeldLit] = "Held_On";
        entity.texts[tqlooks::kHeldUnlit] = "Held_Off";
        entity.texts[tqlooks::kEndLit] = "End_On";
        entity.texts[tqlooks::kEndUnlit] = "End_Off";
        entity.bools[tqlooks::kHasPairs] = true;
        entity.bools[0x17AEBA8E] = true;
    };
    for (const auto& table : kTQResultLookModels) {
        // Assignment replaces a prototype the model already had, so a test with its own look for
        // one of these models registers it after this call.
        for (uint32_t model : table) world.prototypes[model] = look;
    }
    world.prototypes[kTQChordLookModel] = look;
    world.prototypes[kTQFullChordLookModel] = look;
}

}  // namespace hwtest
