// links: kyparticles particlegen
// The particle kernels against plain loops of the same arithmetic over
// 10,000 particles (floors, goal 0.5 each): the general kernel (size keys,
// colour keys, angle), the final kernel (move, age, mark the dead) and the
// facing quad kernel (four corners and colours), the aligned quad VV kernel
// with stretch and the texture kernel, and the mesh-align VV kernel. A
// whole pass (general, final, quads) through the task system on one worker
// and on four (the ratio of four to one, goal 2.0), whose counter frame_share_of_60Hz is the
// pass over 16.7 ms on one worker (goal at most 0.05); and 100 spray
// systems' emit-particles controllers for one frame (frame_share_of_60Hz,
// goal at most 0.01). The forces kernel (gravity and drag) and the
// colliders kernel (a plane and a sphere) against plain loops of the same
// arithmetic (floors, goal 0.5), and one simulation step of 10,000
// particles (general; gravity, drag, vortex and turbulence; a plane and a
// sphere; final) on one worker (frame_share_of_60Hz, goal at most 0.10)
// and on four (the ratio of four to one, goal 2.0). 1,000 mesh particles'
// RecordUpdateTime, which places and updates their objects
// (frame_share_of_60Hz, goal at most 0.05); loading sparks.kyf from memory
// against reading its bytes once (a floor: the ratio is reported); and
// loading one file of 20.3.0.9 holding 20 older fountains, converted as it
// loads, against loading one file of the same 20 systems saved in the
// current classes (goal 0.5).
//
// The two worker ratios (four workers over one), Release, processors 9-14
// of a 15-core virtual machine shared with other builds and benchmarks. The
// "one worker" rows run two threads (the updating thread helps), the "four"
// five, so perfect scaling is 2.5x. The step runs general and forces (20
// blocks), colliders, final (10 each) and the sync list; the pass general,
// facing quads and final (10 each; its system keeps its bound, as the
// spray's does, so the camera sees it and its quads are made).
//
// Mended before (kept): the colliders' candidate lists on the running
// thread's stack (blocks sharing a line of a scratch area took 110-170 us
// against 35-80); the workers and the submit thread at the clients'
// priority, the submit thread under the batch policy (woken, it took the
// updating thread's processor in half the steps on four workers); a thread
// claims a block only once the blocks it follows have run, waiting with
// nothing in hand (one that lost its processor holding a block kept the
// others 100-340 us); blockwise steps, so a stage no longer waits for the
// slowest block of the one before; a launch queues its lists under one
// hold of the pool's lock (2-5 us a list before); the resolve passes over
// runs without requests (12.4 us of the updating thread's pass, now 2.1).
// A trace, load 7: the pass on four workers 3.7 us of the updating
// thread's own code before the first block, 142 us of blocks, 2.8 us
// after; the step 5.2, 337 and 3.3 us.
//
// Why the one-worker side moves (the four-worker side is steady; the printed
// ratio moves with its anchor): its two threads run blocks for 93-96 % of
// each frame, the blocks split 10/10, waiting on a run queue 0-7 us a frame,
// so the time is the blocks' own. All on the updating thread (no worker) the
// pass is steady, 0.707-0.725 ms, and the step 0.947-0.964, over ten
// processes, and two such processes at once on two processors do not slow
// each other (0.72-0.74 and 0.97-1.00, also on the far pairs below). With a
// worker a run takes one of two speeds, set by where the host has put the
// two virtual processors its threads run on: a cache line handed back and
// forth between two threads makes its round trip in 65-110 ns on some pairs
// and in 390-590 ns on others, and the pairs change from one second to the
// next. Thirty runs on the fifteen pairs, the pair measured before and after
// each: the ten near both times ran the one-worker pass at 24.9-26.0 M/s and
// the step at 18.3-19.8, the nineteen far both times at 20.3-21.4 and
// 14.6-16.0. Near, its blocks take what they take alone (general 41.0-43.4
// us, final 2.9-3.1, quads 28.4-28.5, forces 27.4-27.8, colliders 27.0-27.1;
// alone 41.2-41.8, 2.9-3.1, 26.9-27.2, 27.3-27.4, 23.6-24.0); far, general
// 46.0-52.6, final 7.9-10.5, quads 29.4-30.0, forces 29.4-30.1, colliders
// 39-42. So the cost is in what the two threads of one run share, the lines
// one writes and the other then reads or writes (a block the other thread
// ran the frame or the step before, the updating thread's looks at every
// particle), fetched from the other processor's cache: the same far pair
// running two single-threaded processes ran each at its own speed. Under
// taskset 9-14 the worker goes where the scheduler puts it: of ten runs two
// came out near (the step 0.515-0.540 ms) and eight far (0.627-0.663). It is
// neither the clock (a multiply loop on the updating thread's processor ran
// 1.24-1.30 ns a turn in fast and slow runs alike), nor the kernels'
// parameters and keys sharing a line with something written (copied to the
// stack at each block's start, the general blocks ran as before), nor the
// order of the blocks: a split that kept each block on one thread (95 % on
// the thread of the frame before, 86-93 % on that of the step before) left
// the far runs 2-6 % faster, still far, and the general blocks of four
// workers at 47-52 us.
//
// Where it stands: the five threads of four workers always span near and far
// pairs, and their blocks run at the far times (general 46.5-52.7 us, final
// 9.5-10.3, quads 30.3-30.5, forces 30.6-30.9, colliders 44-45). Six runs at
// load 8: against a far anchor the pass 2.10-2.32x and the step 2.17-2.29x,
// against a near one the step 1.79-1.84x (the pass, 42.8-48.5 M/s against
// its near anchor's 24.8-26.0, 1.65-1.96x). With its blocks at those times
// and no thread ever idle, the four-worker pass would take 0.192 ms, 2.01x a
// near anchor (0.386 ms), the step 0.273 ms, 1.88x (0.513): against a near
// anchor the goal is out of reach until the blocks stop moving between
// processors (at their near times 2.5x). The split that keeps blocks on
// their thread gave the four-worker side 4-6 % (five alternating rounds at
// load 9: the pass 47.8-49.1 M/s against 44.5-46.4, the step 35.2-37.6
// against 34.6-35.8), short of it, and was not kept. So the goal is met when
// the host has put the anchor's two processors far apart and not when near,
// and which it is is the host's of the moment. Alternating rounds would not
// change that: the anchor's speed is the pair's, not the minute's load. Nine
// interleaved repetitions of the four rows, each with new workers, three
// times at load 11-12: each one-worker run came out at one of the two speeds
// (the pass 0.380-0.412 or 0.466-0.491 ms, one 0.428, the step 0.499-0.538
// or 0.611-0.677), and the median fell on either (the pass 21.0-24.3 M/s,
// the ratios 1.75-2.08x). Tried and not kept before: blocks of 512 particles
// (the four-worker runs no faster, the one-worker step 0.71 against 0.64 ms)
// and waking every worker for every workflow.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "KyEngineScope.h"
#include "RatioReporter.h"
#include "engine/animation/system/KyAnimationLibrary.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/stream/KyStream.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/particles/colliders/KyPSColliders.h"
#include "engine/particles/colliders/KyPSSimulatorCollidersStep.h"
#include "engine/particles/core/KyPSAlignedQuadGenerator.h"
#include "engine/particles/core/KyPSFacingQuadGenerator.h"
#include "engine/particles/core/KyPSMeshParticleSystem.h"
#include "engine/particles/core/KyPSSimulator.h"
#include "engine/particles/core/KyPSSimulatorFinalStep.h"
#include "engine/particles/core/KyPSSimulatorGeneralStep.h"
#include "engine/particles/core/KyPSSimulatorMeshAlignStep.h"
#include "engine/particles/forces/KyPSForces.h"
#include "engine/particles/forces/KyPSSimulatorForcesStep.h"
#include "engine/particles/system/KyParticleLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "tools/particlegen/LegacyRecords.h"
#include "tools/particlegen/ParticleScenes.h"
#include "tov/Memory/Memory.h"

namespace {

constexpr uint32_t kParticles = 10000;

struct Arrays {
    std::vector<KyPoint3> positions, velocities;
    std::vector<float> ages, lives, lasts, initial, sizes, angles, initialAngles, speeds;
    std::vector<uint32_t> flags, colors;
    std::vector<KyPoint3> corners;
    std::vector<uint32_t> cornerColors;
    Arrays()
        : positions(kParticles), velocities(kParticles), ages(kParticles), lives(kParticles), lasts(kParticles),
          initial(kParticles, 0.1f), sizes(kParticles, 1.0f), angles(kParticles), initialAngles(kParticles),
          speeds(kParticles), flags(kParticles), colors(kParticles, 0xFFFFFFFF), corners(4 * kParticles),
          cornerColors(4 * kParticles) {
        for (uint32_t i = 0; i < kParticles; ++i) {
            positions[i] = {0.001f * i, 0.0f, 0.5f};
            velocities[i] = {0.0f, 0.2f, 1.0f};
            ages[i] = 0.0001f * i;
            lives[i] = 2.0f;
            speeds[i] = 0.5f;
        }
    }
};

struct Workload {
    std::vector<KySluicewayStreamBlock> blocks;
    uint16_t inputs = 0;
    void Add(void* base, uint32_t stride, uint32_t count) { blocks.push_back({static_cast<char*>(base), 0, count, stride}); }
    void Run(KySluicewayKernel& kernel) {
        KySluicewayWorkload workload;
        workload.m_blocks = blocks.data();
        workload.m_inputCount = inputs;
        workload.m_outputCount = static_cast<uint16_t>(blocks.size() - inputs);
        workload.m_elementCount = kParticles;
        workload.m_kernel = &kernel;
        kernel.Execute(workload);
        workload.m_blocks = nullptr;
    }
};

const KyPSFloatKey kSizes[2] = {{1.0f, 0.0f}, {3.0f, 1.0f}};
const KyPSColorKey kColors[3] = {{{255, 255, 255, 255}, 0.0f}, {{255, 140, 20, 200}, 0.5f}, {{255, 80, 0, 0}, 1.0f}};

KyPSSimulatorGeneralKernel::Parameters GeneralParameters() {
    KyPSSimulatorGeneralKernel::Parameters p;
    p.numSizeKeys = 2;
    p.numColorKeys = 3;
    return p;
}

void BM_GeneralKernel(benchmark::State& state) {
    Arrays a;
    KyPSSimulatorGeneralKernel kernel;
    KyPSSimulatorGeneralKernel::Parameters p = GeneralParameters();
    Workload w;
    w.Add(&p, sizeof(p), 1);
    w.Add(const_cast<KyPSFloatKey*>(kSizes), 8, 2);
    w.Add(const_cast<KyPSColorKey*>(kColors), 8, 3);
    w.Add(nullptr, 8, 0);
    w.Add(a.colors.data(), 4, kParticles);
    w.Add(a.flags.data(), 4, kParticles);
    w.Add(a.ages.data(), 4, kParticles);
    w.Add(a.lives.data(), 4, kParticles);
    w.Add(a.initialAngles.data(), 4, kParticles);
    w.Add(a.speeds.data(), 4, kParticles);
    w.inputs = 10;
    w.Add(a.sizes.data(), 4, kParticles);
    w.Add(a.colors.data(), 4, kParticles);
    w.Add(a.angles.data(), 4, kParticles);
    for (auto _ : state) {
        w.Run(kernel);
        benchmark::DoNotOptimize(a.sizes.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
}
BENCHMARK(BM_GeneralKernel);

// The same rules written as one loop over the arrays.
void BM_GeneralPlainLoop(benchmark::State& state) {
    Arrays a;
    const KyPSSimulatorGeneralKernel::Parameters p = GeneralParameters();
    for (auto _ : state) {
        for (uint32_t i = 0; i < kParticles; ++i) {
            const float age = a.ages[i];
            const float life = a.lives[i];
            a.sizes[i] = KyPSSimulatorGeneralKernel::Size(p, kSizes, a.flags[i], age, life);
            a.colors[i] = KyPSSimulatorGeneralKernel::Color(p, kColors, age, life);
            a.angles[i] = KyPSSimulatorGeneralKernel::Angle(p, nullptr, a.initialAngles[i], a.speeds[i], age, life);
        }
        benchmark::DoNotOptimize(a.sizes.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
}
BENCHMARK(BM_GeneralPlainLoop);

void BM_FinalKernel(benchmark::State& state) {
    Arrays a;
    KyPSSimulatorFinalKernel kernel;
    KyPSSimulatorFinalKernel::Parameters p{1.0f, 0xFFF, 0};
    Workload w;
    w.Add(&p, sizeof(p), 1);
    w.Add(a.positions.data(), 12, kParticles);
    w.Add(a.velocities.data(), 12, kParticles);
    w.Add(a.ages.data(), 4, kParticles);
    w.Add(a.lives.data(), 4, kParticles);
    w.Add(a.lasts.data(), 4, kParticles);
    w.Add(a.flags.data(), 4, kParticles);
    w.inputs = 7;
    w.Add(a.positions.data(), 12, kParticles);
    w.Add(a.ages.data(), 4, kParticles);
    w.Add(a.flags.data(), 4, kParticles);
    w.Add(a.lasts.data(), 4, kParticles);
    for (auto _ : state) {
        p.time += 1.0e-4f;
        w.Run(kernel);
        benchmark::DoNotOptimize(a.positions.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
}
BENCHMARK(BM_FinalKernel);

void BM_FinalPlainLoop(benchmark::State& state) {
    Arrays a;
    KyPSSimulatorFinalKernel::Parameters p{1.0f, 0xFFF, 0};
    for (auto _ : state) {
        p.time += 1.0e-4f;
        for (uint32_t i = 0; i < kParticles; ++i)
            KyPSSimulatorFinalKernel::Advance(p, a.positions[i], a.velocities[i], a.ages[i], a.lives[i], a.lasts[i],
                                              a.flags[i]);
        benchmark::DoNotOptimize(a.positions.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
}
BENCHMARK(BM_FinalPlainLoop);

const KyPSFacingQuadGeneratorKernel::Camera kCamera{{0, 0, 1}, {0, -1, 0}, {1, 0, 0}};

void BM_QuadKernel(benchmark::State& state) {
    Arrays a;
    KyPSFacingQuadGeneratorKernel kernel;
    KyPSFacingQuadGeneratorKernel::Camera camera = kCamera;
    Workload w;
    w.Add(&camera, sizeof(camera), 1);
    w.Add(a.positions.data(), 12, kParticles);
    w.Add(a.initial.data(), 4, kParticles);
    w.Add(a.sizes.data(), 4, kParticles);
    w.Add(a.colors.data(), 4, kParticles);
    w.Add(a.angles.data(), 4, kParticles);
    w.inputs = 6;
    w.Add(a.corners.data(), 48, kParticles);
    w.Add(a.cornerColors.data(), 16, kParticles);
    for (auto _ : state) {
        w.Run(kernel);
        benchmark::DoNotOptimize(a.corners.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
}
BENCHMARK(BM_QuadKernel);

void BM_QuadPlainLoop(benchmark::State& state) {
    Arrays a;
    for (auto _ : state) {
        for (uint32_t i = 0; i < kParticles; ++i) {
            KyPSFacingQuadGeneratorKernel::Corners(kCamera, a.positions[i], a.sizes[i] * a.initial[i], true,
                                                   a.angles[i], &a.corners[4 * i]);
            for (int k = 0; k < 4; ++k) a.cornerColors[4 * i + k] = a.colors[i];
        }
        benchmark::DoNotOptimize(a.corners.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
}
BENCHMARK(BM_QuadPlainLoop);

// The aligned quads of the VV kernel with stretch, then the texture kernel
// over a 4 x 2 ping-pong sheet.
KyPSAlignedQuadParameters AlignedBlock() {
    KyPSAlignedQuadParameters p;
    p.normalFromPosition = true;
    p.scaleAmountV = 0.6f;
    p.scaleLimitV = 5.0f;
    p.stretchV = 0.6f / (5.0f - 1.0f);
    p.centerV = -0.5f;
    return p;
}

KyPSAlignedQuadTextureParameters SheetBlock() {
    KyPSAlignedQuadTextureParameters t;
    t.numFramesAcross = 4;
    t.numFramesDown = 2;
    t.numFrames = 8;
    t.pingPong = true;
    t.finalTime = 0.5f;
    return t;
}

void BM_AlignedQuadKernels(benchmark::State& state) {
    Arrays a;
    KyPSAlignedQuadGeneratorKernel kernel("KyPSAlignedQuadGeneratorKernelVV", {true, true});
    KyPSAlignedQuadTextureKernel texture;
    KyPSAlignedQuadParameters block = AlignedBlock();
    KyPSAlignedQuadTextureParameters sheet = SheetBlock();
    std::vector<KyPoint3> normals(4 * kParticles);
    std::vector<KyPoint2> coords(4 * kParticles);
    std::vector<float> offsets(kParticles, 0.25f);
    Workload w;
    w.Add(&block, sizeof(block), 1);
    w.Add(a.positions.data(), 12, kParticles);
    w.Add(a.initial.data(), 4, kParticles);
    w.Add(a.sizes.data(), 4, kParticles);
    w.Add(a.colors.data(), 4, kParticles);
    w.Add(a.angles.data(), 4, kParticles);
    w.Add(a.velocities.data(), 12, kParticles);
    w.inputs = 7;
    w.Add(a.corners.data(), 48, kParticles);
    w.Add(normals.data(), 48, kParticles);
    w.Add(a.cornerColors.data(), 16, kParticles);
    Workload t;
    t.Add(&sheet, sizeof(sheet), 1);
    t.Add(a.ages.data(), 4, kParticles);
    t.Add(a.lives.data(), 4, kParticles);
    t.Add(offsets.data(), 4, kParticles);
    t.inputs = 4;
    t.Add(coords.data(), 32, kParticles);
    for (auto _ : state) {
        w.Run(kernel);
        t.Run(texture);
        benchmark::DoNotOptimize(a.corners.data());
        benchmark::DoNotOptimize(coords.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
}
BENCHMARK(BM_AlignedQuadKernels);

void BM_AlignedQuadPlainLoop(benchmark::State& state) {
    Arrays a;
    const KyPSAlignedQuadParameters block = AlignedBlock();
    const KyPSAlignedQuadTextureParameters sheet = SheetBlock();
    std::vector<KyPoint3> normals(4 * kParticles);
    std::vector<KyPoint2> coords(4 * kParticles);
    for (auto _ : state) {
        for (uint32_t i = 0; i < kParticles; ++i) {
            KyPoint3 normal;
            KyPSAlignedQuad::Compute(block, {true, true}, a.positions[i], &a.velocities[i], a.sizes[i] * a.initial[i],
                                     true, a.angles[i], &a.corners[4 * i], normal);
            for (int k = 0; k < 4; ++k) {
                normals[4 * i + k] = normal;
                a.cornerColors[4 * i + k] = a.colors[i];
            }
        }
        for (uint32_t i = 0; i < kParticles; ++i)
            KyPSAlignedQuad::TextureCoordinates(sheet, a.ages[i], a.lives[i], 0.25f, &coords[4 * i]);
        benchmark::DoNotOptimize(a.corners.data());
        benchmark::DoNotOptimize(coords.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
}
BENCHMARK(BM_AlignedQuadPlainLoop);

// The mesh-align VV kernel: frames from position and velocity, the angle
// about the axis, two rotation keys and the stretched scale.
KyPSSimulatorMeshAlignKernel::Parameters MeshAlignBlock() {
    KyPSSimulatorMeshAlignKernel::Parameters p;
    p.normalFromPosition = 1;
    p.numRotationKeys = 2;
    p.rotationLoop = 2;
    p.stretch = 0.5f;
    p.scaleLimit = 3.0f;
    return p;
}
const KyPSRotationKey kRotationKeys[2] = {{{1, 0, 0, 0}, 0.0f}, {{0.70710677f, 0.70710677f, 0, 0}, 1.0f}};

void BM_MeshAlignKernel(benchmark::State& state) {
    Arrays a;
    KyPSSimulatorMeshAlignKernel kernel("KyPSSimulatorMeshAlignKernelVV", {true, true});
    KyPSSimulatorMeshAlignKernel::Parameters block = MeshAlignBlock();
    KyPSRotationKey keys[2] = {kRotationKeys[0], kRotationKeys[1]};
    std::vector<KyPoint3> axes(kParticles, KyPoint3{0, 0, 1});
    std::vector<float> rotations(9 * kParticles);
    std::vector<float> scales(kParticles);
    Workload w;
    w.Add(&block, sizeof(block), 1);
    w.Add(keys, sizeof(KyPSRotationKey), 2);
    w.Add(a.positions.data(), 12, kParticles);
    w.Add(a.velocities.data(), 12, kParticles);
    w.Add(a.initial.data(), 4, kParticles);
    w.Add(a.sizes.data(), 4, kParticles);
    w.Add(a.angles.data(), 4, kParticles);
    w.Add(axes.data(), 12, kParticles);
    w.Add(a.ages.data(), 4, kParticles);
    w.Add(a.lives.data(), 4, kParticles);
    w.inputs = 10;
    w.Add(rotations.data(), 36, kParticles);
    w.Add(scales.data(), 4, kParticles);
    for (auto _ : state) {
        w.Run(kernel);
        benchmark::DoNotOptimize(rotations.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
}
BENCHMARK(BM_MeshAlignKernel);

void BM_MeshAlignPlainLoop(benchmark::State& state) {
    Arrays a;
    const KyPSSimulatorMeshAlignKernel::Parameters block = MeshAlignBlock();
    const KyPoint3 axis{0, 0, 1};
    std::vector<float> rotations(9 * kParticles);
    std::vector<float> scales(kParticles);
    for (auto _ : state) {
        for (uint32_t i = 0; i < kParticles; ++i)
            KyPSSimulatorMeshAlignKernel::Align(block, kRotationKeys, {true, true}, a.positions[i], a.velocities[i],
                                                a.initial[i], a.sizes[i], true, a.angles[i], axis, a.ages[i],
                                                a.lives[i], &rotations[9 * i], scales[i]);
        benchmark::DoNotOptimize(rotations.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
}
BENCHMARK(BM_MeshAlignPlainLoop);

// A system of 10,000 live particles, its passes through the task system.
void BM_PassOnWorkers(benchmark::State& state) {
    KySluicewayLibrary::Shutdown();
    KySluicewayLibrary::InitWithWorkers(static_cast<uint32_t>(state.range(0)));
    {
        particlegen::SceneOptions options;
        options.hasBirthRate = true;
        options.birthRate = 0.0f;
        // With its bound kept, as the spray's: a system without one is never
        // in the camera's view, and its facing quads are never made.
        KyPointer<KyPSParticleSystem> system =
            KyPSParticleSystem::Create(kParticles, 16, {}, 16, {}, false, true, true, false, true, true, true, true);
        auto* general = static_cast<KyPSSimulatorGeneralStep*>(system->GetSimulator()->GetStepAt(0));
        general->SetSizeKeys(kSizes, 2);
        general->SetColorKeys(kColors, 3);
        particlegen::Scene scene;
        particlegen::BuildScene("spray", options, scene);
        scene.root->DetachChild(scene.system);
        scene.system = system;
        scene.root->AttachChild(system);
        system->Update(0.0f);
        for (uint32_t i = 0; i < kParticles; ++i) {
            const uint32_t index = system->AddParticle();
            system->GetPositions()[index] = {0.0f, 0.0001f * i, 0.0f};
            system->GetVelocities()[index] = {0.0f, 0.0f, 0.1f};
            system->GetAges()[index] = 0.0f;
            system->GetLifeSpans()[index] = 1.0e6f;
            system->GetLastUpdateTimes()[index] = 0.0f;
            system->GetFlags()[index] = 0;
            system->GetInitialSizes()[index] = 0.1f;
            system->GetSizes()[index] = 1.0f;
            system->GetColors()[index] = 0xFFFFFFFF;
            system->GetRotationInitialAngles()[index] = 0.0f;
            system->GetRotationAngles()[index] = 0.0f;
            system->GetRotationSpeeds()[index] = 0.5f;
        }
        system->CompleteAddingParticles(false);
        uint32_t frame = 0;
        for (auto _ : state) particlegen::StepFrame(scene, ++frame);
        state.counters["frame_share_of_60Hz"] = benchmark::Counter(
            static_cast<double>(state.iterations()) / 60.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        state.counters["live"] = system->GetNumParticles();
        state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
    }
    KySluicewayLibrary::Shutdown();
    KySluicewayLibrary::InitWithWorkers(0);
}
BENCHMARK(BM_PassOnWorkers)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---- Forces and colliders

// A forces step of planar gravity and a drag, prepared for one pass.
struct GravityAndDrag {
    KyPointer<KyPSParticleSystem> system = new KyPSParticleSystem();
    KyPointer<KyNode> object = new KyNode();
    KyPointer<KyPSSimulatorForcesStep> step = new KyPSSimulatorForcesStep();
    GravityAndDrag() {
        step->AddForce(new KyPSGravityForce(KyFixedString("g"), object, {0, 0, -1}, 0, 6, 0, 0, 0));
        step->AddForce(new KyPSDragForce(KyFixedString("d"), object, {1, 0, 0}, 0.05f, 100, 200));
        step->Update(system, 1.0f);
    }
};

void BM_ForcesKernel(benchmark::State& state) {
    Arrays a;
    GravityAndDrag forces;
    KyPSSimulatorForcesKernel kernel;
    Workload w;
    w.Add(const_cast<KyPSSimulatorForcesKernel::Parameters*>(&forces.step->GetParameters()),
          sizeof(KyPSSimulatorForcesKernel::Parameters), 1);
    w.Add(const_cast<uint8_t*>(forces.step->GetBuffer()), 1, forces.step->GetBufferCapacity());
    w.Add(a.lasts.data(), 4, kParticles);
    w.Add(a.positions.data(), 12, kParticles);
    w.Add(a.velocities.data(), 12, kParticles);
    w.inputs = 5;
    w.Add(a.velocities.data(), 12, kParticles);
    for (auto _ : state) {
        w.Run(kernel);
        benchmark::DoNotOptimize(a.velocities.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
}
BENCHMARK(BM_ForcesKernel);

// Gravity then drag written as one loop.
void BM_ForcesPlainLoop(benchmark::State& state) {
    Arrays a;
    GravityAndDrag forces;
    const KyPSGravityData& g = static_cast<KyPSGravityForce*>(forces.step->GetForceAt(0))->GetBlock();
    const KyPSDragData& d = static_cast<KyPSDragForce*>(forces.step->GetForceAt(1))->GetBlock();
    const float time = 1.0f;
    const float e = static_cast<float>(static_cast<double>(g.strength) * static_cast<double>(1.6f));
    const float d2 = KyDot(d.direction, d.direction);
    for (auto _ : state) {
        for (uint32_t i = 0; i < kParticles; ++i) {
            const float dt = time - a.lasts[i];
            KyPoint3 v = KyAdd(a.velocities[i], g.direction * (e * dt));
            const KyPoint3 r = KySubtract(a.positions[i], d.position);
            const float dist = std::sqrt(KyDot(r, r));
            float k = d.percentage;
            if (dist > d.range) k = dist >= d.rangeFalloff ? 0.0f : k * (1.0f - (dist - d.range) / (d.rangeFalloff - d.range));
            const double steps = static_cast<double>(dt) / static_cast<double>(0.0333333f);
            const float along = KyDot(v, d.direction);
            if (steps * k > 1.0) v = KySubtract(v, d.direction * (along / d2));
            else v = KySubtract(v, d.direction * static_cast<float>(steps * k * along / d2));
            a.velocities[i] = v;
        }
        benchmark::DoNotOptimize(a.velocities.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
}
BENCHMARK(BM_ForcesPlainLoop);

// A colliders step of a ground plane and a ball, prepared for one pass;
// the particles fall from 1 to 5 units up, some onto the ball.
struct PlaneAndSphere {
    KyPointer<KyPSParticleSystem> system = new KyPSParticleSystem();
    KyPointer<KyNode> ball = new KyNode();
    KyPointer<KyPSSimulatorCollidersStep> step = new KyPSSimulatorCollidersStep();
    std::vector<uint32_t> list;
    PlaneAndSphere() {
        ball->SetTranslate({5, 0, 2});
        ball->Update(0.0f);
        step->AddCollider(new KyPSPlanarCollider(0.5f, false, false, nullptr, nullptr, 100, 100, {1, 0, 0}, {0, 1, 0}));
        step->AddCollider(new KyPSSphericalCollider(0.6f, false, false, nullptr, ball, 1.0f));
        step->Update(system, 1.0f);
        list = {0, 16 + step->GetParameters().sizes[0]};
    }
};

void FallingArrays(Arrays& a) {
    for (uint32_t i = 0; i < kParticles; ++i) {
        a.positions[i] = {0.001f * i, 0.0f, 1.0f + 0.0004f * i};
        a.velocities[i] = {0.0f, 0.0f, -4.0f};
        a.lasts[i] = 0.0f;
        a.flags[i] = 0;
    }
}

void BM_CollidersKernel(benchmark::State& state) {
    Arrays a;
    PlaneAndSphere colliders;
    KyPSSimulatorCollidersKernel kernel;
    std::vector<KyPoint3> positions(kParticles), velocities(kParticles);
    std::vector<uint32_t> flags(kParticles);
    std::vector<float> lasts(kParticles);
    FallingArrays(a);
    Workload w;
    w.Add(const_cast<KyPSSimulatorCollidersKernel::Parameters*>(&colliders.step->GetParameters()),
          sizeof(KyPSSimulatorCollidersKernel::Parameters), 1);
    w.Add(const_cast<uint8_t*>(colliders.step->GetBuffer()), 1, colliders.step->GetBufferCapacity());
    w.Add(a.lasts.data(), 4, kParticles);
    w.Add(a.positions.data(), 12, kParticles);
    w.Add(a.velocities.data(), 12, kParticles);
    w.Add(a.flags.data(), 4, kParticles);
    w.inputs = 6;
    w.Add(positions.data(), 12, kParticles);
    w.Add(velocities.data(), 12, kParticles);
    w.Add(flags.data(), 4, kParticles);
    w.Add(lasts.data(), 4, kParticles);
    for (auto _ : state) {
        w.Run(kernel);
        benchmark::DoNotOptimize(positions.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
}
BENCHMARK(BM_CollidersKernel);

// The same contacts searched particle by particle over the arrays.
void BM_CollidersPlainLoop(benchmark::State& state) {
    Arrays a;
    PlaneAndSphere colliders;
    std::vector<KyPoint3> positions(kParticles), velocities(kParticles);
    std::vector<uint32_t> flags(kParticles);
    std::vector<float> lasts(kParticles);
    FallingArrays(a);
    uint32_t candidates[2];
    const auto& p = colliders.step->GetParameters();
    for (auto _ : state) {
        for (uint32_t i = 0; i < kParticles; ++i) {
            KyPSSimulatorCollidersKernel::Particle particle{a.positions[i], a.velocities[i], a.flags[i], a.lasts[i]};
            KyPSSimulatorCollidersKernel::Collide(p, colliders.step->GetBuffer(), colliders.list.data(), candidates,
                                                  particle);
            positions[i] = particle.position;
            velocities[i] = particle.velocity;
            flags[i] = particle.flags;
            lasts[i] = particle.lastUpdate;
        }
        benchmark::DoNotOptimize(positions.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
}
BENCHMARK(BM_CollidersPlainLoop);

// One simulation step of 10,000 particles through the task system: the
// general step, gravity, drag, vortex and turbulence, a plane and a
// sphere, the final step.
void BM_SimulationOnWorkers(benchmark::State& state) {
    KySluicewayLibrary::Shutdown();
    KySluicewayLibrary::InitWithWorkers(static_cast<uint32_t>(state.range(0)));
    {
        KyPointer<KyNode> root = new KyNode();
        KyPointer<KyNode> field = new KyNode();
        root->AttachChild(field);
        KyPointer<KyPSParticleSystem> system =
            KyPSParticleSystem::Create(kParticles, 16, {}, 16, {}, false, true, true, false, true, false, false, true);
        root->AttachChild(system);
        KyPSSimulator* simulator = system->GetSimulator();
        auto* general = static_cast<KyPSSimulatorGeneralStep*>(simulator->GetStepAt(0));
        general->SetSizeKeys(kSizes, 2);
        general->SetColorKeys(kColors, 3);
        auto* forces = static_cast<KyPSSimulatorForcesStep*>(simulator->GetStepAt(1));
        forces->AddForce(new KyPSGravityForce(KyFixedString("g"), field, {0, 0, -1}, 0, 0.01f, 0, 0, 0));
        forces->AddForce(new KyPSDragForce(KyFixedString("d"), field, {1, 0, 0}, 0.05f, 100, 200));
        forces->AddForce(new KyPSVortexFieldForce(KyFixedString("v"), field, 0.1f, 0, false, 0, {0, 0, 1}));
        // Kicks every pass.
        forces->AddForce(new KyPSTurbulenceFieldForce(KyFixedString("t"), field, 0.01f, 0, false, 0, 1000));
        auto* colliders = static_cast<KyPSSimulatorCollidersStep*>(simulator->GetStepAt(2));
        colliders->AddCollider(new KyPSPlanarCollider(0.5f, false, false, nullptr, nullptr, 100, 100, {1, 0, 0},
                                                      {0, 1, 0}));
        colliders->AddCollider(new KyPSSphericalCollider(0.6f, false, false, nullptr, nullptr, 0.5f));
        root->Update(0.0f);
        for (uint32_t i = 0; i < kParticles; ++i) {
            const uint32_t index = system->AddParticle();
            system->GetPositions()[index] = {1.0f + 0.0001f * i, 0.0f, 2.0f};
            system->GetVelocities()[index] = {0.0f, 0.0f, 0.1f};
            system->GetAges()[index] = 0.0f;
            system->GetLifeSpans()[index] = 1.0e6f;
            system->GetLastUpdateTimes()[index] = 0.0f;
            system->GetFlags()[index] = 0;
            system->GetInitialSizes()[index] = 0.1f;
            system->GetSizes()[index] = 1.0f;
            system->GetColors()[index] = 0xFFFFFFFF;
            system->GetRotationInitialAngles()[index] = 0.0f;
            system->GetRotationAngles()[index] = 0.0f;
            system->GetRotationSpeeds()[index] = 0.5f;
        }
        system->CompleteAddingParticles(false);
        uint32_t frame = 0;
        for (auto _ : state) {
            root->Update(static_cast<float>(++frame) * particlegen::kFrameStep);
            system->CompleteModifierTasks({KySync::SYNC_ANY, KySync::SYNC_VISIBLE, nullptr, nullptr});
        }
        state.counters["frame_share_of_60Hz"] = benchmark::Counter(
            static_cast<double>(state.iterations()) / 60.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        state.counters["live"] = system->GetNumParticles();
        state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
    }
    KySluicewayLibrary::Shutdown();
    KySluicewayLibrary::InitWithWorkers(0);
}
BENCHMARK(BM_SimulationOnWorkers)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

// 100 sprays' emit controllers for one frame (the systems' other work left
// out: their simulators detached).
void BM_HundredEmitControllers(benchmark::State& state) {
    std::vector<particlegen::Scene> scenes(100);
    for (uint32_t s = 0; s < scenes.size(); ++s) {
        particlegen::SceneOptions options;
        options.seed = s + 1;
        particlegen::BuildScene("spray", options, scenes[s]);
        scenes[s].system->ResetModifiers();
    }
    float time = 0.0f;
    for (auto _ : state) {
        time += particlegen::kFrameStep;
        for (particlegen::Scene& scene : scenes) {
            scene.system->GetControllers()->Update(time);
            // Keep the system from filling: the particles made are dropped.
            scene.system->CompleteAddingParticles(false);
            scene.system->ResetParticleSystem(time);
        }
    }
    state.counters["frame_share_of_60Hz"] = benchmark::Counter(
        static_cast<double>(state.iterations()) / 60.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_HundredEmitControllers)->Unit(benchmark::kMicrosecond);

// 1,000 live mesh particles of three generations, each object a node over
// a small mesh like the meshes scene's shards: one RecordUpdateTime places
// every object by its particle and updates it at the particle's age.
void BM_ThousandMeshParticlesPlaced(benchmark::State& state) {
    constexpr uint32_t kLive = 1000;
    KyPointer<KyPSMeshParticleSystem> system = KyPSMeshParticleSystem::Create(
        kLive, KyPSAlignMethod::kLocalVelocity, {}, KyPSAlignMethod::kLocalFixed, {0, 0, 1}, false,
        false, true, false, true, true, 3, 0, false, 0.3f, 1.0f, 3.0f);
    particlegen::Scene shards;
    particlegen::BuildScene("meshes", {}, shards);
    auto* meshes = static_cast<KyPSMeshParticleSystem*>(shards.system.Get());
    for (uint16_t g = 0; g < 3; ++g) system->SetMasterParticle(g, meshes->GetMasterParticle(g));
    system->Update(0.0f);
    for (uint32_t k = 0; k < kLive; ++k) {
        const uint32_t i = system->AddParticle();
        if (i == KyPSParticleSystem::kInvalidIndex) break;
        const float a = 0.00628f * static_cast<float>(k);
        system->GetPositions()[i] = {std::cos(a), std::sin(a), 0.001f * static_cast<float>(k)};
        system->GetVelocities()[i] = {-std::sin(a), std::cos(a), 1.0f};
        system->GetAges()[i] = 0.001f * static_cast<float>(k);
        system->GetLifeSpans()[i] = 10.0f;
        system->GetLastUpdateTimes()[i] = 0.0f;
        system->GetFlags()[i] = k % 3;
        system->GetInitialSizes()[i] = 1.0f;
        system->GetSizes()[i] = 1.0f;
        system->InitializeParticle(i);
    }
    system->CompleteAddingParticles(false);
    KyPointer<KyUpdateProcess> process = new KyUpdateProcess();
    float time = 0.0f;
    for (auto _ : state) {
        time += particlegen::kFrameStep;
        process->m_fTime = time;
        system->RecordUpdateTime(*process);
        benchmark::DoNotOptimize(system->GetParticleObject(kLive - 1));
    }
    state.counters["live"] = static_cast<double>(system->GetNumParticles());
    state.counters["frame_share_of_60Hz"] = benchmark::Counter(
        static_cast<double>(state.iterations()) / 60.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ThousandMeshParticlesPlaced)->Unit(benchmark::kMicrosecond);

// sparks.kyf as the stream saves it, held in memory.
const std::vector<char>& SparksBytes() {
    static const std::vector<char> bytes = [] {
        std::vector<char> out;
        particlegen::Scene scene;
        if (!particlegen::BuildScene("sparks", {}, scene)) return out;
        KyStream stream;
        stream.InsertObject(scene.root);
        char* buffer = nullptr;
        uint32_t size = 0;
        if (stream.Save(buffer, size)) out.assign(buffer, buffer + size);
        tov::Free(buffer);
        return out;
    }();
    return bytes;
}

void BM_LoadSparksFile(benchmark::State& state) {
    const std::vector<char>& bytes = SparksBytes();
    for (auto _ : state) {
        KyStream stream;
        const bool loaded = stream.Load(bytes.data(), static_cast<uint32_t>(bytes.size()));
        benchmark::DoNotOptimize(loaded);
        if (!loaded) state.SkipWithError("sparks.kyf does not load");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_LoadSparksFile)->Unit(benchmark::kMicrosecond);

// The floor: every byte of the file read once.
void BM_ReadSparksBytes(benchmark::State& state) {
    const std::vector<char>& bytes = SparksBytes();
    for (auto _ : state) {
        uint32_t sum = 0;
        for (char c : bytes) sum = sum * 31u + static_cast<uint8_t>(c);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ReadSparksBytes)->Unit(benchmark::kMicrosecond);

// One file of 20.3.0.9 holding 20 older fountains side by side, and what
// its conversion makes of it saved in the current classes: the same 20
// systems in one file.
constexpr uint32_t kFountains = 20;

struct FountainFiles {
    kyf::Bytes older;
    std::vector<char> current;
};
const FountainFiles& Fountains() {
    static const FountainFiles files = [] {
        FountainFiles out;
        particlegen::LegacyFountain fountains;
        fountains.systems = kFountains;
        out.older = particlegen::LegacyFountainFile(fountains);
        KyStream loaded;
        if (!loaded.Load(out.older.data(), static_cast<uint32_t>(out.older.size()))) return out;
        KyStream saver;
        for (uint32_t i = 0; i < loaded.GetObjectCount(); ++i) saver.InsertObject(loaded.GetObjectAt(i));
        char* buffer = nullptr;
        uint32_t size = 0;
        if (saver.Save(buffer, size)) out.current.assign(buffer, buffer + size);
        tov::Free(buffer);
        return out;
    }();
    return files;
}

// Loads `bytes` once per iteration; items are the fountains loaded.
void LoadFountains(benchmark::State& state, const char* bytes, size_t size, const char* what) {
    if (size == 0) {
        state.SkipWithError(what);
        return;
    }
    for (auto _ : state) {
        KyStream stream;
        const bool loaded = stream.Load(bytes, static_cast<uint32_t>(size));
        benchmark::DoNotOptimize(loaded);
        if (!loaded) {
            state.SkipWithError(what);
            break;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFountains);
}

void BM_LoadOlderFountains(benchmark::State& state) {
    const kyf::Bytes& bytes = Fountains().older;
    LoadFountains(state, reinterpret_cast<const char*>(bytes.data()), bytes.size(),
                  "the file of older fountains does not load");
}
BENCHMARK(BM_LoadOlderFountains)->Unit(benchmark::kMicrosecond);

void BM_LoadCurrentFountains(benchmark::State& state) {
    const std::vector<char>& bytes = Fountains().current;
    LoadFountains(state, bytes.data(), bytes.size(), "the file of current fountains does not load");
}
BENCHMARK(BM_LoadCurrentFountains)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    bench::KyEngineScope engine;
    KySluicewayLibrary::InitWithWorkers(0);
    KyMeshLibrary::Init();
    KyAnimationLibrary::Init();
    KyParticleLibrary::Init();
    const int result = bench::RunWithRatios(argc, argv,
                                            {{"BM_GeneralKernel", "BM_GeneralPlainLoop", 0.5},
                                             {"BM_FinalKernel", "BM_FinalPlainLoop", 0.5},
                                             {"BM_QuadKernel", "BM_QuadPlainLoop", 0.5},
                                             {"BM_AlignedQuadKernels", "BM_AlignedQuadPlainLoop", 0.5},
                                             {"BM_MeshAlignKernel", "BM_MeshAlignPlainLoop", 0.5},
                                             {"BM_PassOnWorkers/4/real_time", "BM_PassOnWorkers/1/real_time", 2.0},
                                             {"BM_ForcesKernel", "BM_ForcesPlainLoop", 0.5},
                                             {"BM_CollidersKernel", "BM_CollidersPlainLoop", 0.5},
                                             {"BM_SimulationOnWorkers/4/real_time",
                                              "BM_SimulationOnWorkers/1/real_time", 2.0},
                                             {"BM_LoadSparksFile", "BM_ReadSparksBytes", 0.0},
                                             {"BM_LoadOlderFountains", "BM_LoadCurrentFountains", 0.5}});
    KyParticleLibrary::Shutdown();
    KyAnimationLibrary::Shutdown();
    KyMeshLibrary::Shutdown();
    KySluicewayLibrary::Shutdown();
    return result;
}
