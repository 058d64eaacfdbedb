// The fans as drawn: one TQCrowdMesh a batch of the mesh modifier (one clip
// sheet each), under one root the session puts into the background view.
// Each mesh carries the batch's quads (positions, the current frame's
// coordinates as set 0, the blend weight as set 1's first component), its
// clip's first texture as the base map, and "CrowdMaterial"; quads past the
// batch are written degenerate (all corners at the origin), so a mesh keeps
// its size from frame to frame and only grows.
//
// `visible` follows the song game's crowd calls: hidden, the root is culled
// and the meshes are not written.
//
// Main thread only; Refresh completes the modifier's tasks before it reads.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/mesh/mesh/KyMesh.h"
#include "game/presentation/crowd/CrowdSystem.h"
#include "tov/Object/SmartPointer.h"

class KyLight;
class KyMaterial;
class KyMaterialProperty;
class KyNode;
class TQCrowdMeshModifier;

// A clip texture the engine draws with.
struct TQCrowdKyTexture : TQCrowdTexture {
    explicit TQCrowdKyTexture(KyTexture* from);
    ~TQCrowdKyTexture() override;
    KyTexture* Picture() const override;
    KyPointer<KyTexture> texture;
};

class TQCrowdMesh : public KyMesh {
public:
    static const KyRTTI ms_RTTI;
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }

    // Room for `quads` fans (at least 1).
    TQCrowdMesh(uint32_t quads, KyMaterial* material);
    uint32_t Capacity() const { return m_capacity; }
    // The batch's quads from the modifier's arrays, the rest degenerate,
    // and the batch's texture; false when the streams cannot be locked.
    bool Write(const TQCrowdMeshModifier& modifier, const TQCrowdBatch& batch);
    KyTexture* Texture() const;
    // The material property's shininess and specular grey; the property's
    // revision moves only when a value changes.
    void SetMaterialValues(float shininess, float specularLevel);
    KyMaterialProperty* Material() const;

private:
    uint32_t m_capacity;
};

// The crowd's lights as Relight finds them: each leaves every node it lit
// (their effects updated); those whose entity says they light the crowd
// are attached to `root` alone. The root's properties are updated first
// and its effects last.
struct TQCrowdLight {
    KyLight* light = nullptr;
    bool lightsCrowd = false;
};
void TQRelightCrowd(KyNode& root, const std::vector<TQCrowdLight>& lights);

class TQCrowdScene {
public:
    static constexpr int32_t kMaxMeshes = 64;
    // Meshes grow in steps of this many quads.
    static constexpr uint32_t kQuadStep = 64;

    // Null material: the meshes draw with the standard one.
    explicit TQCrowdScene(KyMaterial* material);
    ~TQCrowdScene();
    TQCrowdScene(const TQCrowdScene&) = delete;
    TQCrowdScene& operator=(const TQCrowdScene&) = delete;

    KyNode* Root() const { return m_root; }
    void SetVisible(bool visible);
    bool IsVisible() const { return m_visible; }
    // Visible: the modifier's batches into the meshes (beyond kMaxMeshes
    // batches the rest are not drawn); meshes without a batch are culled.
    void Refresh(TQCrowdMeshModifier& modifier);

    int32_t DrawnMeshes() const { return m_drawnMeshes; }
    int32_t DrawnFans() const { return m_drawnFans; }
    const std::vector<KyPointer<TQCrowdMesh>>& Meshes() const { return m_meshes; }
    // The handler's material values, for every mesh now and to come.
    void SetMaterialValues(float shininess, float specularLevel);

private:
    KyPointer<KyNode> m_root;
    KyPointer<KyMaterial> m_material;
    std::vector<KyPointer<TQCrowdMesh>> m_meshes;
    bool m_visible = false;
    float m_shininess = 10.0f;
    float m_specularLevel = 1.0f;
    int32_t m_drawnMeshes = 0;
    int32_t m_drawnFans = 0;
};
