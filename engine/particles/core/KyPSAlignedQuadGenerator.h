// KyPSAlignedQuadGenerator: the second quad generator. Like the facing one
// it writes four vertices and two triangles per live particle into the
// system's mesh streams, but each quad lies in the plane the system's
// normal and up methods give (fixed directions, the camera, the particle's
// position or velocity), can stretch with the particle's speed, can shift
// its centre, writes per-vertex normals for a per-particle normal and can
// step its texture coordinates through a sheet of frames.
//
// One quad task per visible frame (one of four kernels by which of the two
// directions are per particle), and with animation offsets a texture task;
// both submitted at SyncVisible and complete by SyncRender.
//
// Threads: the scene's thread; the kernels on the workers read the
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

struct KyPSAlignedQuadParameters {
    KyPoint3 normal{0.0f, 0.0f, 1.0f};
    KyPoint3 up{0.0f, 1.0f, 0.0f};
    KyTransform normalTransform;
    KyTransform upTransform;
    bool normalFromPosition = false;
    bool upFromPosition = false;
    float scaleAmountU = 0.0f;
    float scaleLimitU = 10000.0f;
    float scaleRestU = 1.0f;
    float scaleAmountV = 0.0f;
    float scaleLimitV = 10000.0f;
    float scaleRestV = 1.0f;
    float stretchU = 0.0f;
    float stretchV = 0.0f;
    float centerU = 0.0f;
    float centerV = 0.0f;
};

struct KyPSAlignedQuadTextureParameters {
    bool uvScrolling = false;
    bool pingPong = false;
    uint16_t numFramesAcross = 1;
    uint16_t numFramesDown = 1;
    uint16_t initialFrame = 0;
    uint16_t numFrames = 0;
    float initialFrameVar = 0.0f;
    float numFramesVar = 0.0f;
    float initialTime = 0.0f;
    float finalTime = 1.0f;
};

// One particle's quad; what each kernel computes.
struct KyPSAlignedQuad {
    // Which directions are per particle, and whether the VV rule for
    // rotated particles applies.
    struct Variant {
        bool variableNormal;
        bool variableUp;
    };
    // r, the four corners and the normal of one particle. `velocity` may
    // be null when neither direction nor the stretch reads it.
    static void Compute(const KyPSAlignedQuadParameters& p, Variant variant,
                        const KyPoint3& position, const KyPoint3* velocity, float r, bool rotated,
                        float angle, KyPoint3* corners, KyPoint3& normal);
    // The stretch of one axis at the speed.
    static float Stretch(float factor, float limit, float rest, float speed);
    // The four texture coordinates of one particle.
    static void TextureCoordinates(const KyPSAlignedQuadTextureParameters& p, float age,
                                   float lifeSpan, float offset, KyPoint2* out);
};

// The quad kernels: positions, initial sizes, sizes, colours, rotation
// angles and velocities in; vertex positions, normals and colours out.
class KyPSAlignedQuadGeneratorKernel : public KySluicewayKernel {
public:
    KyPSAlignedQuadGeneratorKernel(const char* name, KyPSAlignedQuad::Variant variant)
        : KySluicewayKernel(name), m_variant(variant) {}
    void Execute(KySluicewayWorkload& workload) override;
    KyPSAlignedQuad::Variant GetVariant() const { return m_variant; }

private:
    KyPSAlignedQuad::Variant m_variant;
};

class KyPSAlignedQuadTextureKernel : public KySluicewayKernel {
public:
    KyPSAlignedQuadTextureKernel() : KySluicewayKernel("KyPSAlignedQuadTextureKernel") {}
    void Execute(KySluicewayWorkload& workload) override;
};

class KyPSAlignedQuadGenerator : public KyMeshModifier {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyPSAlignedQuadGenerator)
public:
    static constexpr uint32_t kMaxParticles = 715827882;
    static constexpr uint32_t kMax16BitParticles = 16382;

    KyPSAlignedQuadGenerator();
    ~KyPSAlignedQuadGenerator() override;

    // The scale values of an axis; the stretch factors follow.
    void SetScaleU(float amount, float limit, float rest);
    void SetScaleV(float amount, float limit, float rest);
    void SetCenter(float u, float v);
    // The sheet; a frame count of 0 across or down reads as 1 (one log
    // line), since every coordinate divides by it.
    void SetTextureAnimation(const KyPSAlignedQuadTextureParameters& texture);
    const KyPSAlignedQuadParameters& GetParameters() const { return m_parameters; }
    const KyPSAlignedQuadTextureParameters& GetTextureParameters() const { return m_texture; }

    bool Attach(KyMesh* mesh) override;
    bool Detach(KyMesh* mesh) override;
    bool SubmitTasks(KyMesh* mesh, const KySyncArgs& args,
                     KySluicewayWorkflowManager* manager) override;
    bool CompleteTasks(KyMesh* mesh, const KySyncArgs& args) override;
    bool IsComplete(KyMesh* mesh, const KySyncArgs& args) override;
    bool AreRequirementsMet(KyMesh* mesh, uint32_t platform) const override;
    using KyMeshModifier::AreRequirementsMet;
    void RetrieveRequirements(KyStreamRequirementCollection& collection) const override;

    bool IsAttached() const { return m_bAttached; }
    // The chosen kernel's name; null before an attach.
    const char* GetKernelName() const;
    bool HasTextureTask() const { return m_textureTask != nullptr; }

    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    void ComputeStretchFactors();
    // The directions of this submission into the parameter block.
    void EvaluateDirections(const KyPSParticleSystem* system, const KySyncArgs& args);
    void ReleaseTasks();

    KyPSAlignedQuadGeneratorKernel m_kernelFF{"KyPSAlignedQuadGeneratorKernelFF", {false, false}};
    KyPSAlignedQuadGeneratorKernel m_kernelFV{"KyPSAlignedQuadGeneratorKernelFV", {false, true}};
    KyPSAlignedQuadGeneratorKernel m_kernelVF{"KyPSAlignedQuadGeneratorKernelVF", {true, false}};
    KyPSAlignedQuadGeneratorKernel m_kernelVV{"KyPSAlignedQuadGeneratorKernelVV", {true, true}};
    KyPSAlignedQuadGeneratorKernel* m_kernel = nullptr;
    KyPSAlignedQuadTextureKernel m_textureKernel;
    KyPSAlignedQuadParameters m_parameters;
    KyPSAlignedQuadTextureParameters m_texture;
    // The quad and texture tasks each complete through their own workflow.
    KyHeldWorkflow m_workflow;
    KyHeldWorkflow m_textureWorkflow;
    KySluicewayTask* m_task = nullptr;
    KySluicewayTask* m_textureTask = nullptr;
    KySluicewayStream m_parameterStream{&m_parameters, sizeof(KyPSAlignedQuadParameters), 1, true};
    KySluicewayStream m_positions{nullptr, 12, 0, false};
    KySluicewayStream m_initialSizes{nullptr, 4, 0, false};
    KySluicewayStream m_sizes{nullptr, 4, 0, false};
    KySluicewayStream m_colors{nullptr, 4, 0, false};
    KySluicewayStream m_angles{nullptr, 4, 0, false};
    KySluicewayStream m_velocities{nullptr, 12, 0, false};
    KySluicewayStream m_vertexPositions{nullptr, 48, 0, false};
    KySluicewayStream m_vertexNormals{nullptr, 48, 0, false};
    KySluicewayStream m_vertexColors{nullptr, 16, 0, false};
    KySluicewayStream m_textureStream{&m_texture, sizeof(KyPSAlignedQuadTextureParameters), 1,
                                      true};
    KySluicewayStream m_ages{nullptr, 4, 0, false};
    KySluicewayStream m_lifeSpans{nullptr, 4, 0, false};
    KySluicewayStream m_offsets{nullptr, 4, 0, false};
    KySluicewayStream m_texCoords{nullptr, 32, 0, false};
    bool m_b32BitIndices = false;
    bool m_bHasColors = false;
    bool m_bAttached = false;
    bool m_bVariableNormal = false;
};
