// The strings drawn across a note highway: one string entity and one ghost
// entity a string, each coloured bright while the string matters and dim
// while it does not, with bends, sustains and vibrato played as animation
// sequences of the string's model. The ghost stays hidden and out of the
// rendered scene except while a bend is shown on it.
//
// Main thread only. The frame builds it (BeginBuild, BuildStep until 0) and
// updates it once a frame; the song game drives the effects.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/main/scene/KyAVObject.h"
#include "game/presentation/highway/NotewayLayout.h"
#include "tov/Math/Point3.h"
#include "tov/Strings/utf8string.h"

class ITQHighwayWorld;
class KyAVObject;
class KyMesh;
class KyNode;
class TQNotewayVisuals;

struct TQStringVisual {
    bool active = false;
    uint32_t modelId = 0;
    tun::EntityID entity = tun::kInvalidEntityID;
    KyPointer<KyAVObject> attachPoint;  // a node of the highway model's scene
    int32_t vibratoFret = -1;
    int32_t vibratoSequence = -2;
    bool idle = false;
    bool dimEnabled = false;
    bool dimmed = false;
    float dimDelay = 2.0f;
    float dimTimer = 0.0f;
    bool keepLit = false;
    int32_t sustainFret = -1;
    float sustainAmount = 0.0f;
    int32_t sustainResetSequence = -2;
    int32_t sustainOnSequence = -2;
    int32_t bendFret = -1;
    float bendTarget = 0.0f;
    float bendRate = 0.0f;
    float bendWeight = 0.0f;
    std::string bendResetName;
    std::string bendOnName;
    // The two names as the actors look them up, made once a bend rather than
    // twice a frame (each a heap block).
    tov::utf8string bendResetKey;
    tov::utf8string bendOnKey;
    uint8_t loadState = 0;  // 0 spawned, 1 ready, 2 shaped, 3 active

    void Reset();
};

// Colours a string's meshes toward its bright or dim colour (fading at 0.5
// a second when asked) and sets the row of the six-row string texture.
void TQApplyStringBaseShape(ITQHighwayWorld& world, tun::EntityID entity, int stringIndex, bool bright, bool fade);

// The table's colour of a string (0..5), or the model's override.
tov::Point3 TQStringColor(ITQHighwayWorld& world, tun::EntityID entity, int stringIndex, bool bright);

// The meshes CollectMeshes finds below a scene root, kept from frame to
// frame: a string's scene has some fifty nodes and one mesh, and walking it
// with a type test a node is most of what colouring it every frame costs.
// Nodes are linked only through their children's parent pointers and their
// counted child slots, so the tree is the one collected while the root is
// the same, every collected object keeps its parent and every collected node
// its count of children; any attach, detach or replacement below the root
// breaks one of these and the meshes are collected again. Every collected
// object is held, so none is freed and its address taken by another.
class TQSceneMeshCache {
public:
    const std::vector<KyMesh*>& Meshes(KyNode* root);
    void Clear();

private:
    struct Entry {
        KyPointer<KyAVObject> object;
        const KyNode* parent;
        int32_t children;  // -1: not a node
    };
    bool Holds(const KyNode* root) const;
    void Note(KyAVObject* object, const KyNode* parent);

    std::vector<Entry> m_tree;
    std::vector<KyMesh*> m_meshes;
};

class TQNotewayStrings {
public:
    // Which operations met an index out of range or a missing entity.
    enum Warning : uint32_t {
        kWarnBend = 1u << 0,
        kWarnRelease = 1u << 1,
        kWarnStopBend = 1u << 2,
        kWarnSustain = 1u << 3,
        kWarnResetSustain = 1u << 4,
        kWarnVibrato = 1u << 5,
        kWarnIdle = 1u << 6,
    };

    explicit TQNotewayStrings(TQNotewayVisuals& owner);

    void BeginBuild();
    uint16_t BuildStep();
    void SetHost(TQNotewayHost* host) { m_host = host; }
    void Update();
    void ResetEffects();
    void SetSceneGroup(uint32_t group);
    void Destroy();

    void StartBend(int stringIndex, int32_t fret, float target, bool ghost, float rate);
    void ReleaseBend(int stringIndex, bool ghost, float rate);
    void StopBend(int stringIndex, bool ghost);
    void SetSustain(int stringIndex, int32_t fret, float amount);
    void ResetSustainEffect(int stringIndex);
    void SetVibrato(int stringIndex, int32_t mode, int32_t fret);
    void ShowAllLit();
    void ShowAllDim();
    void EnableDimming();
    void DisableDimming();
    void SetStringIdle(int stringIndex, bool ghost, int32_t value);
    // The song game's "PlayStringAction": "Turn_On", "Turn_Off", "Pluck".
    void PlayStringAction(int32_t stringIndex, const std::string& action, int32_t mode, int32_t fret);

    // Null outside 0..5.
    TQStringVisual* GetStringVisual(int stringIndex);
    TQStringVisual* GetGhostVisual(int stringIndex);
    uint32_t GetWarnings() const { return m_warnings; }
    size_t GetPendingStopCount() const { return m_pendingStops.size(); }

private:
    struct PendingStop {
        tun::EntityID entity;
        int32_t sequence;
        uint32_t countdown;
    };
    bool InRange(int stringIndex, Warning warning);
    void SpawnStrings();
    bool CheckReady();
    void UpdateBend(TQStringVisual& record, bool ghost);
    void EndBend(TQStringVisual& record);
    void HideGhost(TQStringVisual& ghost);
    void EndSustain(TQStringVisual& record);
    int StringCount() const;

    TQNotewayVisuals& m_owner;
    ITQHighwayWorld& m_world;
    uint32_t m_buildState = 0;
    TQStringVisual m_strings[kTQMaxStrings];
    TQStringVisual m_ghosts[kTQMaxStrings];
    TQNotewayHost* m_host = nullptr;
    std::vector<PendingStop> m_pendingStops;
    uint32_t m_warnings = 0;
    TQSceneMeshCache m_stringMeshes[kTQMaxStrings];
};
