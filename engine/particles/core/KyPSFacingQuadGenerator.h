// KyPSFacingQuadGenerator: turns the live particles of a particle system
// into camera-facing quads in the system's own mesh streams (four vertices
// and two triangles per particle), so the system draws as a plain mesh. One
// task per visible frame: submitted at SyncVisible (the camera is known),
// complete by SyncRender. Index and texture-coordinate data are written once
// at attach; positions, colours and the one shared normal every frame.
//
// Threads: the scene's thread; the kernel on the workers reads the
// particle arrays after the simulator's pass completed.
#pragma once

#include <cstdint>

#include "engine/main/math/KyMath.h"
#include "engine/mesh/mesh/KyMeshModifier.h"
#include "engine/mesh/modifiers/KyModifierSupport.h"
#include "engine/sluiceway/KySluicewayKernel.h"
#include "engine/sluiceway/KySluicewayStream.h"

class KyPSParticleSystem;
class KySluicewayTask;

class KyPSFacingQuadGeneratorKernel : public KySluicewayKernel {
public:
    struct Camera {
        KyPoint3 up;
        KyPoint3 right;
        KyPoint3 normal;
    };
    KyPSFacingQuadGeneratorKernel() : KySluicewayKernel("KyPSFacingQuadGeneratorKernel") {}
    void Execute(KySluicewayWorkload& workload) override;
    // The four corners of one particle; `rotated` selects the angle form.
    static void Corners(const Camera& camera, const KyPoint3& centre, float r, bool rotated, float angle,
                        KyPoint3* out);
};

class KyPSFacingQuadGenerator : public KyMeshModifier {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyPSFacingQuadGenerator)
public:
    // 6 × this fits 32 bits.
    static constexpr uint32_t kMaxParticles = 715827882;
    // Up to this many particles take 16-bit indices.
    static constexpr uint32_t kMax16BitParticles = 16382;

    KyPSFacingQuadGenerator();
    ~KyPSFacingQuadGenerator() override;

    bool Attach(KyMesh* mesh) override;
    bool Detach(KyMesh* mesh) override;
    bool SubmitTasks(KyMesh* mesh, const KySyncArgs& args, KySluicewayWorkflowManager* manager) override;
    bool CompleteTasks(KyMesh* mesh, const KySyncArgs& args) override;
    bool IsComplete(KyMesh* mesh, const KySyncArgs& args) override;
    bool AreRequirementsMet(KyMesh* mesh, uint32_t platform) const override;
    using KyMeshModifier::AreRequirementsMet;
    void RetrieveRequirements(KyStreamRequirementCollection& collection) const override;

    bool Uses32BitIndices() const { return m_b32BitIndices; }
    bool HasColors() const { return m_bHasColors; }
    bool IsAttached() const { return m_bAttached; }
    const KyPSFacingQuadGeneratorKernel::Camera& GetCameraBlock() const { return m_camera; }

    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    KyPSFacingQuadGeneratorKernel m_kernel;
    KyPSFacingQuadGeneratorKernel::Camera m_camera;
    KyHeldWorkflow m_workflow;
    KySluicewayTask* m_task = nullptr;
    KySluicewayStream m_cameraStream{&m_camera, sizeof(KyPSFacingQuadGeneratorKernel::Camera), 1, true};
    KySluicewayStream m_positions{nullptr, 12, 0, false};
    KySluicewayStream m_initialSizes{nullptr, 4, 0, false};
    KySluicewayStream m_sizes{nullptr, 4, 0, false};
    KySluicewayStream m_colors{nullptr, 4, 0, false};
    KySluicewayStream m_angles{nullptr, 4, 0, false};
    KySluicewayStream m_vertexPositions{nullptr, 48, 0, false};
    KySluicewayStream m_vertexColors{nullptr, 16, 0, false};
    bool m_b32BitIndices = false;
    bool m_bHasColors = false;
    bool m_bAttached = false;
};
