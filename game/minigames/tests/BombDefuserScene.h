// A bomb model on the recording bomb world with every node, sequence and
// property the bomb uses, shared by the bomb's and the game's tests.
#pragma once

#include <cstdio>
#include <string>

#include "game/minigames/bomb/BombDefuserBomb.h"

namespace bomb_test {

using Node = RecordingBombDefuserWorld::Node;
using Entity = RecordingBombDefuserWorld::Entity;

inline std::string Name(const char* pattern, int value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

inline Node ColouredNode() {
    Node node;
    node.hasColour = true;
    node.colour = {0.5f, 0.5f, 0.5f, 1.0f};
    return node;
}

// A bomb model with every node and sequence the bomb uses; wire start node
// D(2i+1) at x = 10 i, end node D(2i+2) at x = 10 i, y = 10.
struct BombScene {
    RecordingBombDefuserWorld world;
    MinigameEntityId bomb = kNoMinigameEntity;
    MinigameEntityId marker = kNoMinigameEntity;
    MinigameEntityId gate = kNoMinigameEntity;
    std::array<std::array<MinigameEntityId, 6>, 3> wires{};

    explicit BombScene(bool withMarker = true) {
        BombDefuser_ProcessState::Reset();
        for (int d = 0; d < 10; ++d) {
            world.templates[Name("TQGame_BombDefuser_N%d", d)].nodes[Name("s%d", d)] =
                ColouredNode();
        }
        world.templates["TQGame_BombDefuser_Colon"].nodes["sd"] = ColouredNode();
        for (uint32_t model : {bomb_defuser::kCutEffectModel, bomb_defuser::kAlarmEffectModel,
                               bomb_defuser::kBallAlarmModel, bomb_defuser::kExtraModel}) {
            world.templates[Name("flat:%08X", int(model))];
        }
        Entity& rings = world.templates[Name("flat:%08X", int(bomb_defuser::kRingsModel))];
        for (int k = 0; k < 6; ++k) rings.nodes[Name("Torus_id01:%d", k)] = ColouredNode();
        rings.durations["Rings"] = 1.0f;

        Entity model;
        for (int i = 0; i < 6; ++i) {
            model.nodes[Name("D%02d", 2 * i + 1)].world = {10.0f * float(i), 0.0f, 0.0f};
            model.nodes[Name("D%02d", 2 * i + 2)].world = {10.0f * float(i), 10.0f, 0.0f};
            model.nodes[Name("Torus_id01:%d", i)] = ColouredNode();
        }
        model.nodes["D13"];
        for (const char* node : {"N4", "N5", "N6", "N7", "N8", "FretAttachNode", "Dummy01",
                                 "Sphere04", "Sphere05"}) {
            model.nodes[node];
        }
        model.nodes["Torus_id02:2"] = ColouredNode();
        Node& ball1 = model.nodes["Sphere04:11"];
        ball1.local = ball1.world = {0.0f, 0.0f, 0.0f};
        ball1.radius = 1.0f;
        Node& ball2 = model.nodes["Sphere05:11"];
        ball2.local = ball2.world = {10.0f, 4.0f, 0.0f};
        for (const char* sequence :
             {"BombDefuser_B3_Open_Start", "BombDefuser_B3_Open", "BombDefuser_B3_Open_End",
              "BombDefuser_B3_Close", "BombDefuser_B3_Floating_01", "BombDefuser_B3_Shaking_01",
              "BombDefuser_B3_RotateX_Start", "BombDefuser_B3_RotateX_End"}) {
            model.durations[sequence] = 1.0f;
        }
        model.durations["BombDefuser_B3_RotateX_Cycle"] = 1.0f;
        world.templates["bomb"] = model;
        bomb = world.AddEntity("bomb");
        for (int kind = 0; kind < 3; ++kind) {
            static const char* const kProperties[] = {"mStringWire%d", "mStringWireOver%d",
                                                      "mStringWireSpawn%d"};
            for (int i = 0; i < 6; ++i) {
                const MinigameEntityId wire = world.AddEntity("wire");
                world.Find(wire)->nodes["Editable Mesh"];
                wires[size_t(kind)][size_t(i)] = wire;
                world.Find(bomb)->namedRefs[Name(kProperties[kind], i)] = wire;
            }
        }
        for (int i = 0; i < 6; ++i) {
            world.Find(bomb)->namedRefs[Name("mFlareEffect%d", i)] = world.AddEntity("flare");
        }
        gate = world.AddEntity("gate");
        world.Find(bomb)->refs[bomb_defuser::kGateEffectProperty] = gate;
        if (withMarker) {
            marker = world.AddEntity("marker");
            world.Find(marker)->nodes["Editable Poly"];
            world.Find(bomb)->namedRefs["mFret7KFM"] = marker;
        }
    }

    Node& BombNode(const std::string& node) { return world.Find(bomb)->nodes[node]; }
    // The world's end of the sequence, told only while the bomb listens.
    void End(BombDefuser_Bomb& b, MinigameEntityId entity, const char* sequence) {
        Entity* record = world.Find(entity);
        if (record != nullptr && record->listened.count(sequence != nullptr ? sequence : "") != 0) {
            b.OnSequenceEnd(entity, sequence);
        }
    }
    // Frames until the gate has opened, then the end of its opening: play.
    bool Open(BombDefuser_Bomb& b) {
        if (!RunTo(b, 4)) return false;
        for (int i = 0; i < 20; ++i) b.Update(0.01f);
        End(b, bomb, "BombDefuser_B3_Open");
        return b.GetState() == 5;
    }
    // The bomb built and level 1 started with a 30 s bomb.
    void Start(BombDefuser_Bomb& b, float time = 30.0f) {
        b.Setup({1.0f, 2.0f, 3.0f}, bomb);
        b.ShowBomb();
        BombDefuser_BombLevel level;
        level.harmonicFret = 7;
        level.time = time;
        b.StartLevel(level, 1);
    }
    // Frames of dt until the bomb reaches the state (at most `frames`).
    static bool RunTo(BombDefuser_Bomb& b, int32_t state, float dt = 0.01f, int frames = 2000) {
        for (int i = 0; i < frames && b.GetState() != state; ++i) b.Update(dt);
        return b.GetState() == state;
    }
};

}  // namespace bomb_test
