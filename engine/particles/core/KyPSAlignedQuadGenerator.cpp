// The aligned quad generator: its directions, stretch and centre shift,
// the texture sheet, its mesh streams, tasks and file form.
#include "engine/particles/core/KyPSAlignedQuadGenerator.h"

#include <cmath>

#include "engine/main/render/KyCamera.h"
#include "engine/main/render/processors/KyCullingProcess.h"
#include "engine/main/stream/KyStream.h"
#include "engine/mesh/geometry/KyStreamRequirements.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/particles/core/KyPSParticleSystem.h"
#include "engine/particles/core/KyPSQuadStreams.h"
#include "engine/particles/core/KyPSSimulator.h"
#include "engine/sluiceway/KySluicewayTask.h"
#include "engine/sluiceway/KySluicewayWorkflowManager.h"
#include "tov/Log/Log.h"

// Turns the particles of a particle system into quads of four vertices and six indices each, with
// optional colours and an animated texture sheet. Attach sets up the mesh streams, picks a kernel
// by whether the normal and up vary per particle, and binds the particle arrays to the tasks. For
// a frame, SubmitTasks settles the directions and counts and queues the tasks, the kernels fill
// the vertices through KyPSAlignedQuad, and CompleteTasks waits for them. Tasks and streams are
// members reused from frame to frame, so running work must be waited for before they are rebound
// or dropped.
KY_IMPLEMENT_RTTI(KyPSAlignedQuadGenerator, KyMeshModifier)
KY_IMPLEMENT_CLONING(KyPSAlignedQuadGenerator)

namespace {

using E = KyDataStreamElement;
using S = KyDataStream;
using namespace KyPSQuadStreams;
namespace Method = KyPSAlignMethod;

KyPoint3 Add(const KyPoint3& a, const KyPoint3& b) {
    return KyAdd(a, b);
}
KyPoint3 Sub(const KyPoint3& a, const KyPoint3& b) {
    return KySubtract(a, b);
}

// True when the method sets any bit of the per-particle mask: the direction is then worked out in
// the kernel for each particle, not once per frame in EvaluateDirections.
bool IsVariable(uint32_t method) {
    return (method & Method::kPerParticle) != 0;
}

// A direction of the source under the transform, its scale not applied.
KyPoint3 Directed(const KyTransform& t, const KyPoint3& source) {
    // The translation is added because the source may be a position. Under an identity transform a
    // position gives the direction from the origin to the particle.
    return Add(t.rotate * source, t.translate);
}

// Every coordinate divides by the frame counts: 0 reads as 1.
uint16_t FrameCount(uint16_t count, const char* what) {
    if (count != 0) return count;
    TOV_LOG(tov::kLogErr2, "aligned quad generator: %s of 0 read as 1", what);
    return 1;
}

}  // namespace

// ---- One particle

float KyPSAlignedQuad::Stretch(float factor, float limit, float rest, float speed) {
    // Runs from rest at speed 0 towards limit at high speed, without reaching it. With factor 0.5,
    // limit 3 and rest 1, speed 2 gives (2 * 0.5 * 3 + 1) / (2 * 0.5 + 1) = 2. The factor must not
    // be negative, or the divisor could reach 0; the stretch check in Attach sees to that.
    return (speed * factor * limit + rest) / (speed * factor + 1.0f);
}

// Builds the four corners around position in the plane square to the normal. The half side is r
// before stretching, velocity may be null, and corners must have room for four points. The variant
// tells which of p.normal and p.up are replaced by a direction worked out from this particle.
void KyPSAlignedQuad::Compute(const KyPSAlignedQuadParameters& p, Variant variant,
                              const KyPoint3& position, const KyPoint3* velocity, float r,
                              bool rotated, float angle, KyPoint3* corners, KyPoint3& normal) {
    const KyPoint3 still;
    const KyPoint3& v = velocity != nullptr ? *velocity : still;
    KyPoint3 n = p.normal;
    KyPoint3 u = p.up;
    const bool both = variant.variableNormal && variant.variableUp;
    // The source is the position or the velocity, as Attach chose. When both directions vary and
    // the quad is rotated, the two calls with a second argument name different axes, x for the
    // normal and z for the up, so the cross product below still has two distinct directions to
    // work with.
    if (variant.variableNormal) {
        n = Directed(p.normalTransform, p.normalFromPosition ? position : v);
        if (both && rotated)
            KyUnitize(n, {1.0f, 0.0f, 0.0f});
        else
            KyUnitize(n);
    }
    if (variant.variableUp) {
        u = Directed(p.upTransform, p.upFromPosition ? position : v);
        if (both && rotated) KyUnitize(u, {0.0f, 0.0f, 1.0f});
    }
    // w has unit length, so the length of u drops out and u only says which way the quad leans.
    // The second cross product gives an up that is square to both n and w, even if u was not
    // square to n.
    const KyPoint3 w = KyUnitCross(u, n);
    const KyPoint3 up = KyPoint3::Cross(n, w);
    float sU = 1.0f;
    float sV = 1.0f;
    // With both factors 0 the scales stay 1 and the rest values are not used. As soon as one axis
    // stretches, the other takes its own rest value, since Stretch with factor 0 returns rest.
    if (p.stretchU != 0.0f || p.stretchV != 0.0f) {
        const float speed = std::sqrt(KyDot(v, v));
        sU = Stretch(p.stretchU, p.scaleLimitU, p.scaleRestU, speed);
        sV = Stretch(p.stretchV, p.scaleLimitV, p.scaleRestV, speed);
    }
    const float a = rotated ? angle : 0.0f;
    const float c = std::cos(a);
    const float s = std::sin(a);
    // A and B are the coordinates of a corner of the square after the turn. At angle 0 both equal
    // r; at a quarter turn A is r and B is -r, which puts corner 0 where corner 3 was.
    const float A = (s + c) * r;
    const float B = (c - s) * r;
    // The scales are applied to the turned coordinates, so the stretch stays along w and up
    // whatever the angle is.
    const KyPoint3 P = Add(w * (-B * sU), up * (A * sV));
    const KyPoint3 Q = Add(w * (A * sU), up * (B * sV));
    // The centre shift is counted in half sides. At angle 0 with centerU 1 and no stretch, the
    // corners lie between -2r and 0 along w, so the particle sits on the +w edge.
    const KyPoint3 z = Add(w * (r * sU * p.centerU * c + r * sV * p.centerV * s),
                           up * (r * sV * p.centerV * c - r * sU * p.centerU * s));
    // At angle 0 the order is (-w, +up), (-w, -up), (+w, -up), (+w, +up). P and Q are half
    // diagonals, so opposite corners differ only in sign. TextureCoordinates writes its corners in
    // the same order, and the two must stay in step.
    corners[0] = Sub(Add(position, P), z);
    corners[1] = Sub(Sub(position, Q), z);
    corners[2] = Sub(Sub(position, P), z);
    corners[3] = Sub(Add(position, Q), z);
    normal = n;
}

// Picks the cell of the sheet for age t and writes its four corners. The initial and final times
// are fractions of the life span, so particles with different life spans run through the same
// frames at different speeds.
void KyPSAlignedQuad::TextureCoordinates(const KyPSAlignedQuadTextureParameters& p, float t,
                                         float lifeSpan, float offset, KyPoint2* out) {
    const float start = p.initialTime * lifeSpan;
    const float end = p.finalTime * lifeSpan;
    const float window = end - start;
    float tau = t;
    if (p.pingPong) {
        if (window > 0.0001f) {
            // Even passes run forwards and odd ones backwards. With initialTime 0, finalTime 0.25
            // and a life span of 4 the window is 1; at t 1.25, k is 1, into is 0.25 and tau is
            // 0.75, on the way back.
            const float k = std::floor(t / window);
            const float into = t - k * end;
            tau = std::fmod(k, 2.0f) == 0.0f ? into : end - into;
        }
    } else {
        // Without ping-pong the animation plays once: the first frame is held before the window
        // and the last one after it.
        tau = t < start ? start : (t > end ? end : t);
    }
    // A zero window has no phase to run through.
    const float phase = window != 0.0f ? (tau - start) / window : 0.0f;
    // These guards serve callers that pass their own parameters; counts set through
    // SetTextureAnimation are already at least 1.
    const float across = p.numFramesAcross != 0 ? p.numFramesAcross : 1.0f;
    const float down = p.numFramesDown != 0 ? p.numFramesDown : 1.0f;
    float first = 0.0f;
    float count = 0.0f;
    // Scrolling keeps the fractions of the varied start and count, while frame-by-frame play
    // floors the variation so that each particle starts on a whole cell.
    if (p.uvScrolling) {
        first = p.initialFrame + p.initialFrameVar * offset;
        count = p.numFrames + p.numFramesVar * offset;
    } else {
        first = p.initialFrame + std::floor(p.initialFrameVar * offset);
        count = p.numFrames + std::floor(p.numFramesVar * offset);
    }
    // Splits the frame number into row and column. With 4 across, first 2, count 8 and phase 0.5
    // the frame is 6, so f is 1.5, the row 1 and the column 2. At phase 1 the frame is first +
    // count, so count is the distance to the last frame. The row is not wrapped at the sheet's
    // height: later frames give v above 1.
    const float f = (first + count * phase) / across;
    const float row = std::floor(f);
    float column = across * (f - row);
    // When scrolling, the fraction stays and the window slides smoothly across the row; otherwise
    // it snaps to a whole cell.
    if (!p.uvScrolling) column = std::floor(column);
    const float cu = 1.0f / across;
    const float cv = 1.0f / down;
    const float u0 = column * cu;
    const float v0 = row * cv;
    out[0] = {u0, v0};
    out[1] = {u0, v0 + cv};
    out[2] = {u0 + cu, v0 + cv};
    out[3] = {u0 + cu, v0};
}

// ---- Kernels

void KyPSAlignedQuadGeneratorKernel::Execute(KySluicewayWorkload& workload) {
    // The input and output numbers follow the order of the AddInput and AddOutput calls in Attach;
    // change both together. Input 0 is one parameter block shared by all particles, the others
    // hold one element per particle.
    const auto& p = *workload.GetInput(0).Element<const KyPSAlignedQuadParameters>(0);
    const KySluicewayStreamBlock& positions = workload.GetInput(1);
    const KySluicewayStreamBlock& initial = workload.GetInput(2);
    const KySluicewayStreamBlock& sizes = workload.GetInput(3);
    const KySluicewayStreamBlock& colors = workload.GetInput(4);
    const KySluicewayStreamBlock& angles = workload.GetInput(5);
    const KySluicewayStreamBlock& velocities = workload.GetInput(6);
    const KySluicewayStreamBlock& vertices = workload.GetOutput(0);
    const KySluicewayStreamBlock& normals = workload.GetOutput(1);
    const KySluicewayStreamBlock& vertexColors = workload.GetOutput(2);
    // Colours, angles and velocities are optional, and a null base marks a stream that is not
    // bound. Normals are written here only if they vary; a fixed one is written once by
    // SubmitTasks.
    const bool withColors = colors.m_base != nullptr && vertexColors.m_base != nullptr;
    const bool withNormals = m_variant.variableNormal && normals.m_base != nullptr;
    const bool rotated = angles.m_base != nullptr;
    const bool moving = velocities.m_base != nullptr;
    for (uint32_t i = 0; i < workload.m_elementCount; ++i) {
        const float r = *sizes.Element<const float>(i) * *initial.Element<const float>(i);
        KyPoint3 normal;
        KyPSAlignedQuad::Compute(p, m_variant, *positions.Element<const KyPoint3>(i),
                                 moving ? velocities.Element<const KyPoint3>(i) : nullptr, r,
                                 rotated, rotated ? *angles.Element<const float>(i) : 0.0f,
                                 vertices.Element<KyPoint3>(i), normal);
        if (withNormals) {
            KyPoint3* out = normals.Element<KyPoint3>(i);
            out[0] = out[1] = out[2] = out[3] = normal;
        }
        if (withColors) {
            const uint32_t color = *colors.Element<const uint32_t>(i);
            uint32_t* out = vertexColors.Element<uint32_t>(i);
            out[0] = out[1] = out[2] = out[3] = color;
        }
    }
}

void KyPSAlignedQuadTextureKernel::Execute(KySluicewayWorkload& workload) {
    const auto& p = *workload.GetInput(0).Element<const KyPSAlignedQuadTextureParameters>(0);
    const KySluicewayStreamBlock& ages = workload.GetInput(1);
    const KySluicewayStreamBlock& lifeSpans = workload.GetInput(2);
    const KySluicewayStreamBlock& offsets = workload.GetInput(3);
    const KySluicewayStreamBlock& coords = workload.GetOutput(0);
    for (uint32_t i = 0; i < workload.m_elementCount; ++i)
        KyPSAlignedQuad::TextureCoordinates(
            p, *ages.Element<const float>(i), *lifeSpans.Element<const float>(i),
            *offsets.Element<const float>(i), coords.Element<KyPoint2>(i));
}

// ---- The generator

KyPSAlignedQuadGenerator::KyPSAlignedQuadGenerator() = default;

KyPSAlignedQuadGenerator::~KyPSAlignedQuadGenerator() {
    ReleaseTasks();
}

// Waits before releasing, since a queued task may still be reading the particle arrays and writing
// vertices. It also runs on a new Attach and in the destructor, so it has to cope with tasks that
// were never made.
void KyPSAlignedQuadGenerator::ReleaseTasks() {
    m_workflow.WaitAndDrop();
    m_textureWorkflow.WaitAndDrop();
    KyReleaseTask(m_task);
    KyReleaseTask(m_textureTask);
}

// Derives the factor that makes amount the initial slope of Stretch over speed. Amount 1, limit 3
// and rest 1 give 0.5. If limit and rest are closer than 0.0001 there is nothing to stretch
// between, and 0 avoids the division.
void KyPSAlignedQuadGenerator::ComputeStretchFactors() {
    const auto factor = [](float amount, float limit, float rest) {
        return std::fabs(limit - rest) < 0.0001f ? 0.0f : amount / (limit - rest);
    };
    m_parameters.stretchU =
        factor(m_parameters.scaleAmountU, m_parameters.scaleLimitU, m_parameters.scaleRestU);
    m_parameters.stretchV =
        factor(m_parameters.scaleAmountV, m_parameters.scaleLimitV, m_parameters.scaleRestV);
}

void KyPSAlignedQuadGenerator::SetScaleU(float amount, float limit, float rest) {
    m_parameters.scaleAmountU = amount;
    m_parameters.scaleLimitU = limit;
    m_parameters.scaleRestU = rest;
    ComputeStretchFactors();
}

void KyPSAlignedQuadGenerator::SetScaleV(float amount, float limit, float rest) {
    m_parameters.scaleAmountV = amount;
    m_parameters.scaleLimitV = limit;
    m_parameters.scaleRestV = rest;
    ComputeStretchFactors();
}

void KyPSAlignedQuadGenerator::SetCenter(float u, float v) {
    m_parameters.centerU = u;
    m_parameters.centerV = v;
}

// Repairs the frame counts once, so the stored set never holds a 0. LoadBinary comes through here
// as well, which covers values read from a file.
void KyPSAlignedQuadGenerator::SetTextureAnimation(
    const KyPSAlignedQuadTextureParameters& texture) {
    m_texture = texture;
    m_texture.numFramesAcross = FrameCount(texture.numFramesAcross, "NumFramesAcross");
    m_texture.numFramesDown = FrameCount(texture.numFramesDown, "NumFramesDown");
}

const char* KyPSAlignedQuadGenerator::GetKernelName() const {
    return m_kernel != nullptr ? m_kernel->GetName() : nullptr;
}

void KyPSAlignedQuadGenerator::CopyMembers(KyPSAlignedQuadGenerator* clone,
                                           KyCloneContext& context) {
    KyMeshModifier::CopyMembers(clone, context);
    // The setters derive the stretch factors again in the clone. The texture set is copied as it
    // is, because its frame counts have already been through FrameCount. No task or stream binding
    // is copied here, so the clone needs its own Attach.
    clone->SetScaleU(m_parameters.scaleAmountU, m_parameters.scaleLimitU, m_parameters.scaleRestU);
    clone->SetScaleV(m_parameters.scaleAmountV, m_parameters.scaleLimitV, m_parameters.scaleRestV);
    clone->SetCenter(m_parameters.centerU, m_parameters.centerV);
    clone->m_texture = m_texture;
}

bool KyPSAlignedQuadGenerator::AreRequirementsMet(KyMesh* mesh, uint32_t) const {
    const auto* system = KyDynamicCast<KyPSParticleSystem>(mesh);
    if (system == nullptr) return false;
    const uint32_t index =
        system->GetMaxNumParticles() <= kMax16BitParticles ? E::F_UINT16_1 : E::F_UINT32_1;
    // Animated coordinates are rewritten each frame for one system, so a clone needs its own
    // stream. Fixed corner coordinates are the same for every quad and can be shared.
    const uint32_t texClone =
        system->GetAnimationOffsets() != nullptr ? S::CLONE_BLANK : S::CLONE_SHARE;
    return Compatible(mesh, KySemantic::Index(), S::USAGE_INDEX, kOnce, index, index,
                      S::CLONE_SHARE) &&
           Compatible(mesh, KySemantic::Position(), S::USAGE_VERTEX, kPerFrame, E::F_FLOAT32_3,
                      E::F_FLOAT32_3, S::CLONE_BLANK) &&
           Compatible(mesh, KySemantic::Normal(), S::USAGE_VERTEX, kPerFrame, E::F_FLOAT32_3,
                      E::F_FLOAT32_3, S::CLONE_BLANK) &&
           Compatible(mesh, KySemantic::TexCoord(), S::USAGE_VERTEX, kOnce | kPerFrame,
                      E::F_FLOAT32_2, E::F_FLOAT32_2, texClone) &&
           Compatible(mesh, KySemantic::Color(), S::USAGE_VERTEX, kPerFrame, E::F_NORMUINT8_4,
                      E::F_NORMUINT8_4_BGRA, S::CLONE_BLANK);
}

void KyPSAlignedQuadGenerator::RetrieveRequirements(
    KyStreamRequirementCollection& collection) const {
    // Reports the index width that the last Attach settled on; Detach sets it back to 16 bits.
    AddRequirements(collection, m_b32BitIndices);
}

bool KyPSAlignedQuadGenerator::Attach(KyMesh* mesh) {
    AddSubmitSyncPoint(KySync::SYNC_VISIBLE);
    AddCompleteSyncPoint(KySync::SYNC_RENDER);
    auto* system = KyDynamicCast<KyPSParticleSystem>(mesh);
    if (system == nullptr) return false;
    const uint32_t capacity = system->GetMaxNumParticles();
    if (capacity == 0 || capacity > kMaxParticles) return false;
    // Contradictory stretch: the quad would shrink where it should grow.
    const auto contradictory = [](float amount, float limit, float rest) {
        // Ensures that the stretch factor is never negative. Amount 1 with limit 0.5 and rest 1
        // would give -2, and at speed 0.5 the divisor in Stretch would be 0. A negative amount
        // needs a limit below the rest value.
        return (amount < 0.0f && limit >= rest) || (amount > 0.0f && limit < rest);
    };
    const KyPSAlignedQuadParameters& p = m_parameters;
    const bool stretching = p.scaleAmountU != 0.0f || p.scaleAmountV != 0.0f;
    if (stretching && (contradictory(p.scaleAmountU, p.scaleLimitU, p.scaleRestU) ||
                       contradictory(p.scaleAmountV, p.scaleLimitV, p.scaleRestV)))
        return false;
    // Attaching again must first end the tasks of the previous attachment, because the streams
    // below are about to be rebound.
    ReleaseTasks();
    mesh->SetPrimitiveType(KyMesh::PRIMITIVE_TRIANGLES);

    // The methods are read once here and fix the kernel and the size of the normal stream. A
    // switch between a fixed and a per-particle method therefore needs a new Attach.
    const uint32_t normalMethod = system->GetNormalMethod();
    const uint32_t upMethod = system->GetUpMethod();
    m_bVariableNormal = IsVariable(normalMethod);
    const bool variableUp = IsVariable(upMethod);
    KyDataStream* positions = FindOrCreate(mesh, KySemantic::Position(), E::F_FLOAT32_3,
                                           4 * capacity, kPerFrame, S::USAGE_VERTEX, nullptr);
    m_b32BitIndices = capacity > kMax16BitParticles;
    if (!CreateQuadIndices(mesh, capacity, m_b32BitIndices)) return false;
    // A fixed normal takes a single element for the whole mesh; a varying one takes four per
    // particle.
    KyDataStream* normal =
        FindOrCreate(mesh, KySemantic::Normal(), E::F_FLOAT32_3,
                     m_bVariableNormal ? 4 * capacity : 1, kPerFrame, S::USAGE_VERTEX, nullptr);
    const bool animated = system->GetAnimationOffsets() != nullptr;
    KyDataStream* texCoords = nullptr;
    // Only a system with animation offsets gets per-frame coordinates and a texture task.
    // Otherwise the corners are filled in once here.
    if (animated) {
        texCoords = FindOrCreate(mesh, KySemantic::TexCoord(), E::F_FLOAT32_2, 4 * capacity,
                                 kPerFrame, S::USAGE_VERTEX, nullptr);
    } else if (!CreateCornerTexCoords(mesh, capacity)) {
        return false;
    }
    KyDataStream* colors = nullptr;
    m_bHasColors = system->HasColors();
    if (m_bHasColors)
        colors = FindOrCreate(mesh, KySemantic::Color(), E::F_NORMUINT8_4, 4 * capacity, kPerFrame,
                              S::USAGE_VERTEX, nullptr);
    mesh->SetSubmeshCount(1, 0);
    for (uint32_t r = 0; r < mesh->GetStreamRefCount(); ++r)
        mesh->GetStreamRefAt(r)->SetSubmeshCount(1, 0);

    // The directions start at the identity under the velocity; a position
    // method switches its source.
    m_parameters.normalTransform = KyTransform();
    m_parameters.upTransform = KyTransform();
    m_parameters.normalFromPosition = normalMethod == Method::kLocalPosition;
    m_parameters.upFromPosition = upMethod == Method::kLocalPosition;
    // Velocity is bound only if the stretch or a direction needs it. Compute uses its still vector
    // when there is none. The choice is made once, so stretching turned on later needs a new
    // Attach.
    const bool readsVelocity = stretching ||
                               (m_bVariableNormal && !m_parameters.normalFromPosition) ||
                               (variableUp && !m_parameters.upFromPosition);
    // In the kernel names the first letter stands for the normal and the second for the up: V
    // varies per particle, F is fixed for the frame.
    m_kernel = m_bVariableNormal ? (variableUp ? &m_kernelVV : &m_kernelVF)
                                 : (variableUp ? &m_kernelFV : &m_kernelFF);

    // The sizes must match the seven inputs and three outputs added below.
    m_task = KySluicewayTask::GetFreeTask(7, 3);
    if (m_task == nullptr || positions == nullptr) return false;
    m_task->SetKernel(m_kernel);
    m_task->SetBlockSize(KyPSSimulator::kBlockSize);
    for (KySluicewayStream* input : {&m_parameterStream, &m_positions, &m_initialSizes, &m_sizes,
                                     &m_colors, &m_angles, &m_velocities})
        m_task->AddInput(input);
    for (KySluicewayStream* output : {&m_vertexPositions, &m_vertexNormals, &m_vertexColors})
        m_task->AddOutput(output);
    m_vertexPositions.SetDataSource(positions, false, 0, 0);
    // 48 bytes are four corners of three floats, so one stream element is one particle's quad. By
    // the same rule colours step by 16 and texture coordinates by 32. The counts stay 0 until
    // SubmitTasks knows how many particles live.
    m_vertexPositions.SetStride(48);
    m_vertexPositions.SetElementCount(0);
    if (m_bVariableNormal && normal != nullptr) {
        m_vertexNormals.SetDataSource(normal, false, 0, 0);
        m_vertexNormals.SetStride(48);
        m_vertexNormals.SetElementCount(0);
    } else if (normal != nullptr) {
        normal->SetSharedData(true);
    }
    if (colors != nullptr) {
        m_vertexColors.SetDataSource(colors, false, 0, 0);
        m_vertexColors.SetStride(16);
        m_vertexColors.SetElementCount(0);
    }
    // The array pointers are fetched once here, and SubmitTasks changes only the counts. If the
    // system's arrays move, the generator must be attached again.
    m_positions.SetData(system->GetPositions());
    m_initialSizes.SetData(system->GetInitialSizes());
    m_sizes.SetData(system->GetSizes());
    m_colors.SetData(system->GetColors());
    m_angles.SetData(system->GetRotationAngles());
    m_velocities.SetData(readsVelocity ? system->GetVelocities() : nullptr);

    if (animated && texCoords != nullptr) {
        m_textureTask = KySluicewayTask::GetFreeTask(4, 1);
        if (m_textureTask == nullptr) return false;
        m_textureTask->SetKernel(&m_textureKernel);
        m_textureTask->SetBlockSize(KyPSSimulator::kBlockSize);
        for (KySluicewayStream* input : {&m_textureStream, &m_ages, &m_lifeSpans, &m_offsets})
            m_textureTask->AddInput(input);
        m_textureTask->AddOutput(&m_texCoords);
        m_ages.SetData(system->GetAges());
        m_lifeSpans.SetData(system->GetLifeSpans());
        m_offsets.SetData(system->GetAnimationOffsets());
        m_texCoords.SetDataSource(texCoords, false, 0, 0);
        m_texCoords.SetStride(32);
        m_texCoords.SetElementCount(0);
    }
    m_bAttached = true;
    mesh->UpdateCachedPrimitiveCount();
    return true;
}

bool KyPSAlignedQuadGenerator::Detach(KyMesh*) {
    // The tasks must end before their streams lose their data below.
    ReleaseTasks();
    for (KySluicewayStream* stream :
         {&m_vertexPositions, &m_vertexNormals, &m_vertexColors, &m_texCoords}) {
        stream->SetDataSource(nullptr, false, 0, 0);
        stream->SetData(nullptr);
        stream->SetElementCount(0);
    }
    for (KySluicewayStream* stream : {&m_positions, &m_initialSizes, &m_sizes, &m_colors, &m_angles,
                                      &m_velocities, &m_ages, &m_lifeSpans, &m_offsets}) {
        stream->SetData(nullptr);
        stream->SetElementCount(0);
    }
    m_kernel = nullptr;
    m_b32BitIndices = false;
    m_bHasColors = false;
    m_bAttached = false;
    m_bVariableNormal = false;
    RemoveSubmitSyncPoint(KySync::SYNC_VISIBLE);
    RemoveCompleteSyncPoint(KySync::SYNC_RENDER);
    return true;
}

// Settles this frame's directions in m_parameters, so it has to run before the tasks are queued.
// Fixed and camera directions become vectors here; position and velocity methods get only a
// transform, which the kernel applies to each particle.
void KyPSAlignedQuadGenerator::EvaluateDirections(const KyPSParticleSystem* system,
                                                  const KySyncArgs& args) {
    const uint32_t N = system->GetNormalMethod();
    const uint32_t U = system->GetUpMethod();
    const bool world = system->GetWorldSpace();
    KyPSAlignedQuadParameters& p = m_parameters;
    if (N == Method::kCamera || U == Method::kCamera) {
        const KyCamera* camera =
            args.m_pkCullingProcess != nullptr ? args.m_pkCullingProcess->GetCamera() : nullptr;
        if (camera != nullptr) {
            const KyMatrix3& view = camera->GetWorldTransform().rotate;
            // The matrix columns are the camera's axes in the world. For a rotation matrix the
            // cross product is the first column negated.
            KyPoint3 up{view.m[0][1], view.m[1][1], view.m[2][1]};
            const KyPoint3 right{view.m[0][2], view.m[1][2], view.m[2][2]};
            KyPoint3 normal = KyPoint3::Cross(right, up);
            // Particles that are not in world space need the directions in the system's own frame.
            // The transpose is the inverse of a rotation. Without a camera, the last vectors stay
            // in use.
            if (!world) {
                const KyMatrix3 toModel = system->GetWorldTransform().rotate.Transpose();
                up = toModel * up;
                normal = toModel * normal;
                KyUnitize(up);
                KyUnitize(normal);
            }
            if (U == Method::kCamera) p.up = up;
            if (N == Method::kCamera) p.normal = normal;
        }
    }
    const KyTransform& saved = system->GetSavedWorldTransform();
    const KyMatrix3 rotation = world ? saved.rotate : KyTransform::Identity();
    if (N == Method::kLocalFixed) {
        p.normal = rotation * system->GetNormalDirection();
        KyUnitize(p.normal, {1.0f, 0.0f, 0.0f});
    }
    if (U == Method::kLocalFixed) {
        p.up = rotation * system->GetUpDirection();
        KyUnitize(p.up, {0.0f, 0.0f, 1.0f});
    }
    const auto place = [&](uint32_t method, KyTransform& t) {
        // Other methods keep the identity that Attach set. The transform is rebuilt on each call,
        // since the system may have moved.
        if (method != Method::kLocalPosition && method != Method::kLocalVelocity) return;
        t = KyTransform();
        if (!world) return;
        // Positions and velocities of a world-space system are in the
        // world; the quads are drawn in the system's frame.
        const float inverse = saved.scale != 0.0f ? 1.0f / saved.scale : 1.0f;
        t.scale = inverse;
        if (method == Method::kLocalPosition) t.translate = saved.translate * -inverse;
    };
    place(N, p.normalTransform);
    place(U, p.upTransform);
}

bool KyPSAlignedQuadGenerator::SubmitTasks(KyMesh* mesh, const KySyncArgs& args,
                                           KySluicewayWorkflowManager* manager) {
    auto* system = KyDynamicCast<KyPSParticleSystem>(mesh);
    if (system == nullptr || m_task == nullptr || manager == nullptr) return false;
    // The same tasks and streams serve every frame, so work still held from the last submission
    // has to finish before the counts and directions change.
    if (m_workflow.IsHeld() || m_textureWorkflow.IsHeld()) CompleteTasks(mesh, {});
    const uint32_t n = system->GetNumParticles();
    // With no particles nothing is queued, and the drawn counts are not touched here.
    if (n == 0) return false;
    EvaluateDirections(system, args);

    for (KySluicewayStream* stream : {&m_positions, &m_initialSizes, &m_sizes})
        stream->SetElementCount(n);
    // An optional stream without data gets a count of 0, so it never claims elements it does not
    // have.
    for (KySluicewayStream* stream : {&m_colors, &m_angles, &m_velocities})
        stream->SetElementCount(stream->GetData() != nullptr ? n : 0);
    m_vertexPositions.SetElementCount(n);
    m_vertexNormals.SetElementCount(m_bVariableNormal ? n : 0);
    m_vertexColors.SetElementCount(m_bHasColors ? n : 0);
    // A quad takes four vertices and six indices: 100 particles draw 400 vertices and 600 indices
    // out of streams sized for the full capacity.
    SetDrawnCount(mesh, KySemantic::Position(), 4 * n);
    SetDrawnCount(mesh, KySemantic::TexCoord(), 4 * n);
    if (m_bHasColors) SetDrawnCount(mesh, KySemantic::Color(), 4 * n);
    SetDrawnCount(mesh, KySemantic::Index(), 6 * n);
    if (m_bVariableNormal) {
        SetDrawnCount(mesh, KySemantic::Normal(), 4 * n);
    } else {
        // The fixed normal is a single element written here directly, after EvaluateDirections has
        // set it; the FF and FV kernels leave the normals alone.
        KyDataStreamRef* ref = mesh->FindStreamRef(KySemantic::Normal(), 0);
        KyDataStream* normal = ref != nullptr ? ref->GetDataStream() : nullptr;
        if (normal != nullptr) {
            if (auto* out = static_cast<KyPoint3*>(normal->Lock(S::LOCK_WRITE))) {
                *out = m_parameters.normal;
                normal->Unlock(S::LOCK_WRITE);
            }
        }
    }
    if (m_textureTask != nullptr)
        for (KySluicewayStream* stream : {&m_ages, &m_lifeSpans, &m_offsets, &m_texCoords})
            stream->SetElementCount(n);
    mesh->UpdateCachedPrimitiveCount();
    // Both tasks go under one key that pairs the submit point with the render point, matching the
    // sync points added in Attach.
    const uint32_t key = KySync::GroupKey(KySync::SYNC_VISIBLE, KySync::SYNC_RENDER);
    m_workflow.Hold(manager->AddTask(m_task, key, false));
    if (m_textureTask != nullptr)
        m_textureWorkflow.Hold(manager->AddTask(m_textureTask, key, false));
    return true;
}

// Waits for both workflows before anything else. At the render point the drawn counts are set
// again from the current number of particles, so a change since SubmitTasks shows in what is
// drawn.
bool KyPSAlignedQuadGenerator::CompleteTasks(KyMesh* mesh, const KySyncArgs& args) {
    m_workflow.WaitAndDrop();
    m_textureWorkflow.WaitAndDrop();
    auto* system = KyDynamicCast<KyPSParticleSystem>(mesh);
    if (system != nullptr && args.m_completePoint == KySync::SYNC_RENDER) {
        SetDrawnCount(mesh, KySemantic::Index(), 6 * system->GetNumParticles());
        SetDrawnCount(mesh, KySemantic::TexCoord(), 4 * system->GetNumParticles());
    }
    return true;
}

bool KyPSAlignedQuadGenerator::IsComplete(KyMesh*, const KySyncArgs&) {
    // Tells whether a workflow is still held, not whether its work has run: after SubmitTasks it
    // stays false until CompleteTasks or ReleaseTasks has dropped both.
    return !m_workflow.IsHeld() && !m_textureWorkflow.IsHeld();
}

// ---- File form

void KyPSAlignedQuadGenerator::LoadBinary(KyStream& stream) {
    KyMeshModifier::LoadBinary(stream);
    KyPSAlignedQuadParameters& p = m_parameters;
    // The order and types of the reads must match SaveBinary exactly, as the fields carry no names
    // or tags. The stretch factors are not in the file and are derived after the loop.
    for (float* value : {&p.scaleAmountU, &p.scaleLimitU, &p.scaleRestU, &p.scaleAmountV,
                         &p.scaleLimitV, &p.scaleRestV, &p.centerU, &p.centerV})
        stream.Read(*value);
    ComputeStretchFactors();
    KyPSAlignedQuadTextureParameters t;
    stream.Read(t.uvScrolling);
    stream.Read(t.numFramesAcross);
    stream.Read(t.numFramesDown);
    stream.Read(t.pingPong);
    stream.Read(t.initialFrame);
    stream.Read(t.initialFrameVar);
    stream.Read(t.numFrames);
    stream.Read(t.numFramesVar);
    stream.Read(t.initialTime);
    stream.Read(t.finalTime);
    SetTextureAnimation(t);
}

void KyPSAlignedQuadGenerator::SaveBinary(KyStream& stream) {
    KyMeshModifier::SaveBinary(stream);
    const KyPSAlignedQuadParameters& p = m_parameters;
    // Only the settings are written; directions, transforms and stream bindings are set again by
    // Attach and SubmitTasks.
    for (float value : {p.scaleAmountU, p.scaleLimitU, p.scaleRestU, p.scaleAmountV, p.scaleLimitV,
                        p.scaleRestV, p.centerU, p.centerV})
        stream.Write(value);
    const KyPSAlignedQuadTextureParameters& t = m_texture;
    stream.Write(t.uvScrolling);
    stream.Write(t.numFramesAcross);
    stream.Write(t.numFramesDown);
    stream.Write(t.pingPong);
    stream.Write(t.initialFrame);
    stream.Write(t.initialFrameVar);
    stream.Write(t.numFrames);
    stream.Write(t.numFramesVar);
    stream.Write(t.initialTime);
    stream.Write(t.finalTime);
}

bool KyPSAlignedQuadGenerator::IsEqual(const KyObject* other) const {
    if (!KyMeshModifier::IsEqual(other)) return false;
    // The cast relies on the base comparison having turned away objects of another type.
    const auto* g = static_cast<const KyPSAlignedQuadGenerator*>(other);
    const KyPSAlignedQuadParameters& a = m_parameters;
    const KyPSAlignedQuadParameters& b = g->m_parameters;
    const KyPSAlignedQuadTextureParameters& s = m_texture;
    const KyPSAlignedQuadTextureParameters& t = g->m_texture;
    // Compares the settings with exact float equality and ignores per-frame state, so an attached
    // generator can equal one that is not attached.
    return a.scaleAmountU == b.scaleAmountU && a.scaleLimitU == b.scaleLimitU &&
           a.scaleRestU == b.scaleRestU && a.scaleAmountV == b.scaleAmountV &&
           a.scaleLimitV == b.scaleLimitV && a.scaleRestV == b.scaleRestV &&
           a.stretchU == b.stretchU && a.stretchV == b.stretchV && a.centerU == b.centerU &&
           a.centerV == b.centerV && s.uvScrolling == t.uvScrolling &&
           s.numFramesAcross == t.numFramesAcross && s.numFramesDown == t.numFramesDown &&
           s.pingPong == t.pingPong && s.initialFrame == t.initialFrame &&
           s.initialFrameVar == t.initialFrameVar && s.numFrames == t.numFrames &&
           s.numFramesVar == t.numFramesVar && s.initialTime == t.initialTime &&
           s.finalTime == t.finalTime;
}

void KyPSAlignedQuadGenerator::GetDebugStrings(KyDebugStringArray& strings) const {
    KyMeshModifier::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader("KyPSAlignedQuadGenerator"));
    const KyPSAlignedQuadParameters& p = m_parameters;
    const struct {
        const char* label;
        float value;
    } rows[] = {{"ScaleAmountU", p.scaleAmountU}, {"ScaleLimitU", p.scaleLimitU},
                {"ScaleRestU", p.scaleRestU},     {"ScaleAmountV", p.scaleAmountV},
                {"ScaleLimitV", p.scaleLimitV},   {"ScaleRestV", p.scaleRestV},
                {"CenterU", p.centerU},           {"CenterV", p.centerV}};
    for (const auto& row : rows) strings.Add(KyGetDebugStringFloat(row.label, row.value));
    const KyPSAlignedQuadTextureParameters& t = m_texture;
    strings.Add(KyGetDebugStringBool("UVScrolling", t.uvScrolling));
    strings.Add(KyGetDebugStringUInt("NumFramesAcross", t.numFramesAcross));
    strings.Add(KyGetDebugStringUInt("NumFramesDown", t.numFramesDown));
    strings.Add(KyGetDebugStringBool("PingPong", t.pingPong));
    strings.Add(KyGetDebugStringUInt("InitialFrame", t.initialFrame));
    strings.Add(KyGetDebugStringFloat("InitialFrameVar", t.initialFrameVar));
    strings.Add(KyGetDebugStringUInt("NumFrames", t.numFrames));
    strings.Add(KyGetDebugStringFloat("NumFramesVar", t.numFramesVar));
    strings.Add(KyGetDebugStringFloat("InitialTime", t.initialTime));
    strings.Add(KyGetDebugStringFloat("FinalTime", t.finalTime));
}
