// What fv_meshgen makes for the mesh modifiers and how it plays them: a
// four-bone arm skinned in software (in every weight and index format) and
// in hardware, a morph grid of 130 targets (float and half), a field of
// 1,000 instanced cubes culled per instance, older (20.3.0.9) geometry
// written by the legacy writer; and frames that bend the arm, morph the
// grid and cull the field, each checked against a plain computation.
// The engine's libraries must be started; instancing needs a target
// platform or a renderer that instances.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/main/render/KyCamera.h"
#include "engine/main/render/KyVisibleArray.h"
#include "engine/main/render/processors/KyCullingProcess.h"
#include "engine/main/scene/KyNode.h"

class KyMesh;
class KyMeshCullingProcess;
class KyMeshUpdateProcess;
class KyMorphMeshModifier;
class KyStream;

namespace meshgen {

// A root over the arms: "arm_<weights>_<indices>" skinned in software for
// the three weight and two index formats, "arm_hardware" through a palette.
// Each arm is a node holding its four bones (a chain) and its mesh.
KyPointer<KyNode> BuildArms();
// One arm of BuildArms skinned in software (float3 weights, byte4 indices)
// under the name given: the node, its mesh and its bones "<name>_bone<b>"
// (a chain along x). Not yet updated.
KyPointer<KyNode> BuildSoftwareArm(const char* name);
// One arm skinned in hardware through its bone palette, as "arm_hardware"
// of BuildArms but under the name given (the node; the mesh and the bones
// "<name>_bone<b>" take it too). Not yet updated.
KyPointer<KyNode> BuildPaletteArm(const char* name);
// "grid_float" and "grid_half": 16 × 16 vertices, 130 morph targets.
KyPointer<KyNode> BuildMorphGrids();
// "cube_field": one cube instanced 1,000 times (10 × 10 × 10), culled per
// instance; false when instancing cannot be set up.
KyPointer<KyNode> BuildCubeField();
// The bytes of an older (20.3.0.9) file: the legacy writer's scene.
std::vector<uint8_t> BuildOldGeometry();

// One checked frame of the played scenes.
struct FrameReport {
    uint32_t frame = 0;
    float armError = 0.0f;       // largest gap between task and single-vertex skinning
    uint32_t armsSkinned = 0;    // visible software arms whose positions moved this frame
    uint32_t hardwareBones = 0;  // bone matrices the hardware arm holds
    uint32_t morphActive = 0;    // targets the float grid blended
    float morphError = 0.0f;     // largest gap against the weighted sum
    uint32_t rendered = 0;       // instances the culling task kept
    uint32_t bruteForce = 0;     // instances inside the frustum, counted one by one
    uint32_t instances = 0;
};
struct PlayResult {
    std::vector<FrameReport> frames;
    uint32_t convertedMeshes = 0;  // meshes the older file loaded as
    std::string error;
};
// The scenes of a folder played frame by frame: arm.kyf, morph.kyf,
// field.kyf and old.kyf loaded into one scene, the arms and grids before
// the field, seen by a camera at the origin that turns.
class ModifierPlayer {
public:
    ModifierPlayer();
    ~ModifierPlayer();
    ModifierPlayer(const ModifierPlayer&) = delete;
    ModifierPlayer& operator=(const ModifierPlayer&) = delete;

    bool Load(const std::string& folder, std::string& error);
    // Frame f (from 1, 30 a second): the arms bend, the grids morph, the
    // scene updates, the camera culls, the frame's work completes, and the
    // results are checked.
    FrameReport Step(uint32_t frame);

    KyNode* GetScene() const { return m_spScene; }
    KyNode* GetArms() const { return m_pkArms; }
    KyNode* GetGrids() const { return m_pkGrids; }
    KyMesh* GetCubes() const { return m_pkCubes; }
    const KyCamera* GetCamera() const { return m_spCamera; }
    const KyFrustum& GetFrustum() const { return m_kFrustum; }
    uint32_t GetConvertedMeshes() const { return m_convertedMeshes; }
    // In this frame's visible set.
    bool IsVisible(const KyMesh* mesh) const;

private:
    // The files own what they loaded: they go last.
    std::unique_ptr<KyStream> m_armFile, m_morphFile, m_fieldFile, m_oldFile;
    KyNode* m_pkArms = nullptr;
    KyNode* m_pkGrids = nullptr;
    KyMesh* m_pkCubes = nullptr;
    KyMesh* m_pkGrid = nullptr;
    KyMorphMeshModifier* m_pkMorph = nullptr;
    uint32_t m_convertedMeshes = 0;
    KyPointer<KyNode> m_spScene;
    KyPointer<KyMeshUpdateProcess> m_spUpdate;
    KyPointer<KyCamera> m_spCamera;
    KyFrustum m_kFrustum;
    KyVisibleArray m_kVisible;
    KyPointer<KyMeshCullingProcess> m_spCuller;
    KySceneList m_kScenes;
};

// Loads the folder's scenes and plays `frames` frames.
PlayResult Play(const std::string& folder, uint32_t frames);

}  // namespace meshgen
