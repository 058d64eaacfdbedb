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
// current classes (goal 0.5). Beside the pass and the step, their floor:
// the same blocks of the same kernels with the same dependencies, run by
// the least any task system must do (below), on two threads and on five;
// its ratio, and four workers against it, are printed without a goal.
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
// Why the rows move: the pass and the step all on the updating thread (no
// worker) are steady, 0.707-0.725 and 0.947-0.964 ms. With workers, a
// block runs slower when its elements were last written (or read, for a
// line it writes) by a thread on a processor far from its own: the host
// puts the virtual processors near each other (a cache line's round trip
// 65-110 ns) or far (390-590 ns), and that changes from one second to the
// next, so the one-worker anchor came out at one of two speeds (before the
// mends below, the step 0.507-0.515 ms near, 0.626-0.665 far) and the five
// threads of four workers always span far pairs. It is neither the clock,
// nor the kernels' parameters or the colliders' records sharing a line with
// something written (copied to the stack at each block's start, the blocks
// ran as before), nor the blocks' order within a stage.
//
// Mended for that (kept; per-block times from temporary timers, four
// workers, alternating with main, load 6-8): a block's next stage runs on
// the thread that ran the block (the pool takes block i of the workflow's
// other blockwise lists first), a list that is not blockwise favours the
// blocks its thread has just run (the quads after the steps), and the
// blockwise lists the blocks their thread ran the frame before; the
// colliders kernel stores an output bound to its input only where the
// particle changed it (most do not collide: a line left unwritten stays
// shared with its readers, and the next write to it is not a fetch of every
// copy's ownership); the particle arrays start on a cache line, so
// neighbouring blocks never write one line; the pool's per-thread claim
// records and its count of finished runs each on a line of their own. The
// step's blocks: general 45.0 -> 43.2 us, forces 30.0 -> 28.4, colliders
// 42.2 -> 28.2, final 8.5 -> 5.5 (alone 41.2-41.8, 27.3, 23.6-24.0,
// 2.9-3.1); the pass's: general 50.3 -> 43.9, final 9.3 -> 6.0, quads 29.6
// -> 29.8. The one-worker step now runs 0.537-0.596 ms on any pair (its
// colliders' blocks 27-30 us where 39-40 far before).
//
// Where it stands (18 alternating rounds with main, load 7-9; medians in
// brackets): four workers, the pass 0.183-0.260 ms [0.208] (main
// 0.200-0.259 [0.222]), the step 0.238-0.309 [0.260] (main 0.231-0.363
// [0.297]); one worker, the pass 0.394-0.462 [0.451] (main 0.388-0.520
// [0.489]), the step 0.519-0.596 [0.554] (main 0.509-0.691 [0.641]). Both
// sides gained, so the ratios hardly moved: the pass 1.52-2.49x [2.14],
// below 2.0 in 5 of 18 (main 1.77-2.39x [2.18], 6 of 18), the step
// 1.68-2.33x [2.16], 3 of 18 (main 1.72-2.31x [2.19], 6 of 18),
// the lows in rounds whose four-worker run met a build. The step's blocks
// of four workers sum to 209 us a step over five threads, the pass's to 159
// us; the rest of the step's 0.26 ms and of the pass's 0.21 is the
// updating thread's own code between the workflows (the resolve, the
// bound, the quads' submit), the wake-ups and the tail of the last chain
// (a block's four stages, 105 us). Against a near anchor of the pass
// (0.39-0.40 ms) the ratio is 1.9-2.0x: the goal is not yet met in three
// runs; it holds there only with the four-worker pass at 0.195 ms or less
// and the step at 0.255 or less. Tried and not kept:
// blocks of 512 particles (with the chains, four workers 0.228 against
// 0.217 ms for the pass, 0.289 against 0.282 for the step), and favouring,
// in each list, the workloads its thread claimed of that list the frame
// before (the pass 0.221 against 0.216 ms).
//
// Measured alike (a fairness mend of the measurement): the one-worker and
// four-worker rows ran once each, 0.2 s one after the other, so a ratio's
// two sides met the shared machine at different moments, the one-worker
// side at one of its two speeds. They now run in eleven alternating
// rounds of 0.05 s (bench::RegisterRounds, after the other rows), the
// ratio the median of each four-worker round over the one-worker round
// next to it (paired), and each run steps 30 untimed frames first, so
// that a short round times the frames, not the new workers' first
// wake-ups and the blocks' first placement.
//
// The floor (SpinningFloor): the calling thread and one or four threads
// that never sleep take the frame's blocks from one shared counter, block
// i's kernels one after the other on the thread that took it (the step's
// general, forces, colliders and final; the pass's general and final, then,
// once all have run, the facing quads), over line-aligned arrays placed as
// the rows' particles, with the rows' forces and colliders: no queue, no
// wake-up, no stage record, none of the updating thread's own code. It
// bounds what any task system gets from five threads over two on these
// processors. Figures, cores 6-10, ten rounds alternating with main's
// build at load 4.2-10.2 (other builds and benchmarks also ran on those
// cores), then ten with a busy loop on core 5 at load 9.3-10.9, medians
// in brackets. The floor, two threads: the pass 0.356-0.453 ms (near pairs
// 0.356-0.371), the step 0.510-0.708; five threads, undisturbed, the pass
// 0.152-0.21 and the step 0.215-0.26, so against a near anchor the
// floor's pass is 1.7-2.4x; five threads on cores that meet other work,
// the pass 0.38-0.70 and the step 0.50-1.12 (a spinning thread that loses
// its processor holding a block holds the frame). Its ratio, five over
// two: the pass 0.86-2.31x [1.08] and 0.70-2.38x [0.90], below 2.0 in 8
// and 9 of 10, the step 0.87-2.33x [1.05] and 0.93-2.40x [2.10], 6 and 5
// of 10. Ours against it (four workers over the floor's five threads):
// 0.93-1.00x (the step once 1.16x) in the rounds the floor ran
// undisturbed, 1.5-1.9x where it did not. Ours, paired, against main's
// single runs in the same minutes: the pass
// 1.52-2.29x [1.70] and 1.31-2.30x [1.62], 9 and 9 of 10 below 2.0 (main
// 1.29-2.26x [1.91] and 1.29-2.13x [1.70], 6 and 9 of 10); the step
// 1.60-2.14x [1.90] and 1.69-2.16x [1.96], 7 and 6 of 10 (main
// 1.37-2.26x [1.70] and 1.31-2.39x [1.76], 8 and 9 of 10). At load 3.5-8.1
// (22 rounds, before the arrays were aligned) ours: the pass 1.53-2.31x, 9
// of 22 below (main 1.51-2.37x, 6 of 22), the step 1.69-2.24x, 6 of 22
// (main 1.60-2.35x, 6 of 22). So the task system's own cost (some 5 % over
// the floor) is not what keeps the ratios from the goal: five threads on
// five shared cores lose more to the machine's other work than two, the
// floor more than ours. The goal stays; it is not met in three runs on
// this machine.
//
// The ring's lock (kept; processors 2-6, eleven and twelve runs alternating
// with main at load 6-12, medians of the runs in brackets): the pool's lock
// was a mutex that spun a hundred tries and then slept on the futex, and a
// trace of some 4,400 steps on four workers found a worker asleep there
// 6,360 times and the updating thread 1,043 times (in its help), each back
// a wake-up after the lock was free. The ring's lock spins up to 50 us
// before it sleeps (KySluicewayRingLock): 11 and 0 such sleeps. Four
// workers, the step 0.175-0.216 ms [0.189] (main 0.180-0.232 [0.204]), the
// pass 0.125-0.192 [0.134] (main 0.135-0.184 [0.157]); one worker, the
// step [0.379] (main [0.396]), the pass [0.289] (main [0.311]). The ratios:
// the step 1.95-2.08x [2.04], below 2.0 in 3 of 11 (main 1.85-2.24x
// [2.00], 6 of 12), the pass 1.88-2.31x [2.24], 1 of 11 (main 1.70-2.20x
// [1.97], 8 of 12); against the floor's five threads, the step [0.92]
// (main [0.88]), the pass [0.98] (main [0.93]). The step reaches 2.1x in
// none of the eleven: the goal is still not met in every run. Left of the
// workers' idle time in a profile: spinning for work between steps (5 %)
// and waiting for the blocks they follow (8 %). Tried and not kept: each
// thread's running workflow and stage on a line of its own (four workers,
// the step 0.188-0.234 ms against 0.190-0.208, five alternating runs), and
// a job list's claims, ends and timing each on a line apart from what the
// claims only read (the step [0.217] against [0.199] ms, the pass [0.167]
// against [0.148], ten runs); and, since one in nine of the step's
// following blocks (forces, colliders, final) ran on another thread than
// its block's stage before (a waiting thread took it first), a waiting
// thread that leaves a block just readied to that thread for 2 or 5 us
// (four workers, the step's rounds at their first quartile 0.231 and 0.220
// ms against 0.223, six runs, load 5-6).
//
// A block's stages on one thread (kept; processors 2-6, 30 runs
// alternating with the pool before, load 6-13, medians in brackets): a
// block moved because its thread marked it run and only then took the
// pool's lock to claim the next stage of it, and a thread waiting for
// blocks to follow, woken by that mark, took the lock first. The thread
// that runs a block others follow now marks it run and claims its next
// stage in one hold (KySluicewayWorkerPool::Run). Counted with a
// temporary counter, four workers: of the step's following blocks 5.1-8.7 %
// moved in a run's rounds before (about one in fifteen), none after. The
// step, four workers 0.166-0.223 ms [0.192] before, 0.159-0.236 [0.179]
// after; one worker [0.384] and [0.385]. Its ratio 1.75-2.28x [2.04], below
// 2.0 in 10 of 30, now 1.69-2.36x [2.16], 7 of 30 (paired, higher in 24 of
// 30 by a median 0.135x; the ten quietest pairs 1.83-2.09x [2.04], 3 of 10,
// against 2.12-2.24x [2.13], none); against the floor's five threads [0.92]
// and [0.98]. The pass, four workers [0.141] and [0.137] ms, one worker
// [0.307] and [0.294]; its ratio 1.58-2.41x [2.11], 7 of 30 below, and
// 1.58-2.32x [2.15], 11 of 30 (paired, higher in 12 of 30): both its rows
// gained, the one-worker row more. The workers' wait for blocks to follow
// is what it was in a profile (4.4 and 4.5 % of all samples): the end of
// a step, the others' last chains running. The goal is still not met in
// every run: in the low runs the floor's five threads slowed too (half
// their rounds 0.25 ms against 0.16-0.18), other work on those cores.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <string>
#include <thread>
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

// Arrays that start on a cache line, as the particle system's do, so that
// neighbouring blocks never write one line.
template <typename T>
struct LineAllocator {
    using value_type = T;
    LineAllocator() = default;
    template <typename U>
    LineAllocator(const LineAllocator<U>&) {}
    T* allocate(size_t n) {
        return static_cast<T*>(::operator new (n * sizeof(T), std::align_val_t{64}));
    }
    void deallocate(T* p, size_t) { ::operator delete (p, std::align_val_t{64}); }
    friend bool operator==(const LineAllocator&, const LineAllocator&) { return true; }
};
template <typename T>
using LineVector = std::vector<T, LineAllocator<T>>;

struct Arrays {
    LineVector<KyPoint3> positions, velocities;
    LineVector<float> ages, lives, lasts, initial, sizes, angles, initialAngles, speeds;
    LineVector<uint32_t> flags, colors;
    LineVector<KyPoint3> corners;
    LineVector<uint32_t> cornerColors;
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

// The general kernel's streams over the arrays, as the simulator lays them out.
Workload GeneralWorkload(Arrays& a, KyPSSimulatorGeneralKernel::Parameters& p) {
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
    return w;
}

// The final kernel's streams: it reads the places, speeds, last times and
// flags it is given (the arrays' own, or a colliders pass's outputs) and
// writes the arrays'.
Workload FinalWorkload(Arrays& a, KyPSSimulatorFinalKernel::Parameters& p, KyPoint3* positions,
                       KyPoint3* velocities, float* lasts, uint32_t* flags) {
    Workload w;
    w.Add(&p, sizeof(p), 1);
    w.Add(positions, 12, kParticles);
    w.Add(velocities, 12, kParticles);
    w.Add(a.ages.data(), 4, kParticles);
    w.Add(a.lives.data(), 4, kParticles);
    w.Add(lasts, 4, kParticles);
    w.Add(flags, 4, kParticles);
    w.inputs = 7;
    w.Add(a.positions.data(), 12, kParticles);
    w.Add(a.ages.data(), 4, kParticles);
    w.Add(a.flags.data(), 4, kParticles);
    w.Add(a.lasts.data(), 4, kParticles);
    return w;
}

Workload FinalWorkload(Arrays& a, KyPSSimulatorFinalKernel::Parameters& p) {
    return FinalWorkload(a, p, a.positions.data(), a.velocities.data(), a.lasts.data(),
                         a.flags.data());
}

void BM_GeneralKernel(benchmark::State& state) {
    Arrays a;
    KyPSSimulatorGeneralKernel kernel;
    KyPSSimulatorGeneralKernel::Parameters p = GeneralParameters();
    Workload w = GeneralWorkload(a, p);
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
    Workload w = FinalWorkload(a, p);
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

Workload QuadWorkload(Arrays& a, KyPSFacingQuadGeneratorKernel::Camera& camera) {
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
    return w;
}

void BM_QuadKernel(benchmark::State& state) {
    Arrays a;
    KyPSFacingQuadGeneratorKernel kernel;
    KyPSFacingQuadGeneratorKernel::Camera camera = kCamera;
    Workload w = QuadWorkload(a, camera);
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
// The frames a worker row runs untimed first (see the top).
constexpr uint32_t kWarmFrames = 30;
// The simulator's and the quad generator's block.
constexpr uint32_t kFloorBlock = static_cast<uint32_t>(KyPSSimulator::kBlockSize);

void PassOnWorkers(benchmark::State& state, uint32_t workers) {
    KySluicewayLibrary::Shutdown();
    KySluicewayLibrary::InitWithWorkers(workers);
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
        while (frame < kWarmFrames) particlegen::StepFrame(scene, ++frame);
        for (auto _ : state) particlegen::StepFrame(scene, ++frame);
        state.counters["frame_share_of_60Hz"] = benchmark::Counter(
            static_cast<double>(state.iterations()) / 60.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        state.counters["live"] = system->GetNumParticles();
        state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
    }
    KySluicewayLibrary::Shutdown();
    KySluicewayLibrary::InitWithWorkers(0);
}
// Registered in alternating rounds by main (see the top).
void BM_PassOnOneWorker(benchmark::State& state) {
    PassOnWorkers(state, 1);
}
void BM_PassOnFourWorkers(benchmark::State& state) {
    PassOnWorkers(state, 4);
}

// ---- Forces and colliders

// A forces step of planar gravity and a drag, prepared for one pass.
// The forces kernel's streams for a prepared forces step.
Workload ForcesWorkload(Arrays& a, KyPSSimulatorForcesStep& step) {
    Workload w;
    w.Add(const_cast<KyPSSimulatorForcesKernel::Parameters*>(&step.GetParameters()),
          sizeof(KyPSSimulatorForcesKernel::Parameters), 1);
    w.Add(const_cast<uint8_t*>(step.GetBuffer()), 1, step.GetBufferCapacity());
    w.Add(a.lasts.data(), 4, kParticles);
    w.Add(a.positions.data(), 12, kParticles);
    w.Add(a.velocities.data(), 12, kParticles);
    w.inputs = 5;
    w.Add(a.velocities.data(), 12, kParticles);
    return w;
}

// The colliders kernel's streams for a prepared colliders step: the arrays
// in, the given places, speeds, flags and last times out.
Workload CollidersWorkload(Arrays& a, KyPSSimulatorCollidersStep& step, KyPoint3* positions,
                           KyPoint3* velocities, uint32_t* flags, float* lasts) {
    Workload w;
    w.Add(const_cast<KyPSSimulatorCollidersKernel::Parameters*>(&step.GetParameters()),
          sizeof(KyPSSimulatorCollidersKernel::Parameters), 1);
    w.Add(const_cast<uint8_t*>(step.GetBuffer()), 1, step.GetBufferCapacity());
    w.Add(a.lasts.data(), 4, kParticles);
    w.Add(a.positions.data(), 12, kParticles);
    w.Add(a.velocities.data(), 12, kParticles);
    w.Add(a.flags.data(), 4, kParticles);
    w.inputs = 6;
    w.Add(positions, 12, kParticles);
    w.Add(velocities, 12, kParticles);
    w.Add(flags, 4, kParticles);
    w.Add(lasts, 4, kParticles);
    return w;
}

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
    Workload w = ForcesWorkload(a, *forces.step);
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
    Workload w = CollidersWorkload(a, *colliders.step, positions.data(), velocities.data(),
                                   flags.data(), lasts.data());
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

// The step row's forces (gravity, drag, vortex and turbulence, which kicks
// every pass) and colliders (a plane and a sphere), for the row and its
// floor alike.
void AddStepForcesAndColliders(KyPSSimulatorForcesStep& forces,
                               KyPSSimulatorCollidersStep& colliders, KyNode* field) {
    forces.AddForce(new KyPSGravityForce(KyFixedString("g"), field, {0, 0, -1}, 0, 0.01f, 0, 0, 0));
    forces.AddForce(new KyPSDragForce(KyFixedString("d"), field, {1, 0, 0}, 0.05f, 100, 200));
    forces.AddForce(
        new KyPSVortexFieldForce(KyFixedString("v"), field, 0.1f, 0, false, 0, {0, 0, 1}));
    forces.AddForce(
        new KyPSTurbulenceFieldForce(KyFixedString("t"), field, 0.01f, 0, false, 0, 1000));
    colliders.AddCollider(new KyPSPlanarCollider(0.5f, false, false, nullptr, nullptr, 100, 100,
                                                 {1, 0, 0}, {0, 1, 0}));
    colliders.AddCollider(new KyPSSphericalCollider(0.6f, false, false, nullptr, nullptr, 0.5f));
}

// One simulation step of 10,000 particles through the task system: the
// general step, gravity, drag, vortex and turbulence, a plane and a
// sphere, the final step.
void SimulationOnWorkers(benchmark::State& state, uint32_t workers) {
    KySluicewayLibrary::Shutdown();
    KySluicewayLibrary::InitWithWorkers(workers);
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
        AddStepForcesAndColliders(
            *static_cast<KyPSSimulatorForcesStep*>(simulator->GetStepAt(1)),
            *static_cast<KyPSSimulatorCollidersStep*>(simulator->GetStepAt(2)), field);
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
        const auto step = [&] {
            root->Update(static_cast<float>(++frame) * particlegen::kFrameStep);
            system->CompleteModifierTasks({KySync::SYNC_ANY, KySync::SYNC_VISIBLE, nullptr, nullptr});
        };
        while (frame < kWarmFrames) step();
        for (auto _ : state) step();
        state.counters["frame_share_of_60Hz"] = benchmark::Counter(
            static_cast<double>(state.iterations()) / 60.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        state.counters["live"] = system->GetNumParticles();
        state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
    }
    KySluicewayLibrary::Shutdown();
    KySluicewayLibrary::InitWithWorkers(0);
}
void BM_SimulationOnOneWorker(benchmark::State& state) {
    SimulationOnWorkers(state, 1);
}
void BM_SimulationOnFourWorkers(benchmark::State& state) {
    SimulationOnWorkers(state, 4);
}

// ---- The worker rows' floor (see the top)

// What any task system must do at least to run a frame's blocks: the
// calling thread and `threads - 1` others, spinning whenever they have
// nothing, take a phase's items in order from one shared counter; a phase
// starts once every item of the one before has run. No queue, no sleep,
// no wake-up, no stage records. A counter holds its frame beside its next
// item, so a thread still in a frame that has ended claims nothing of the
// next one: the frame ends with its last item, not once every thread is
// back (one off its processor would hold the frame for its time slice).
class SpinningFloor {
public:
    struct Phase {
        uint32_t items;
        void (*run)(void* context, uint32_t item);
        void* context;
    };

    SpinningFloor(uint32_t threads, std::vector<Phase> phases) : m_phases(std::move(phases)) {
        for (uint32_t t = 1; t < threads; ++t) m_threads.emplace_back([this] { Spin(); });
    }
    ~SpinningFloor() {
        m_stop.store(true, std::memory_order_release);
        for (std::thread& thread : m_threads) thread.join();
    }
    SpinningFloor(const SpinningFloor&) = delete;
    SpinningFloor& operator=(const SpinningFloor&) = delete;

    // One frame: returns once every item has run.
    void Frame() {
        const uint64_t frame = ++m_main;
        for (Counters& counters : m_counters) {
            counters.done.store(0, std::memory_order_relaxed);
            counters.next.store(frame << 32, std::memory_order_relaxed);
        }
        m_frame.store(frame, std::memory_order_release);
        Work(frame);
    }

private:
    struct alignas(64) Counters {
        std::atomic<uint64_t> next{0};  // the frame (high half) and its next item
        alignas(64) std::atomic<uint32_t> done{0};
    };

    static void Pause() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#else
        std::this_thread::yield();
#endif
    }

    // The frame's phases as far as `frame` lasts; false once it has ended.
    bool Work(uint64_t frame) {
        for (size_t p = 0; p < m_phases.size(); ++p) {
            const Phase& phase = m_phases[p];
            Counters& counters = m_counters[p];
            for (;;) {
                uint64_t next = counters.next.load(std::memory_order_acquire);
                if ((next >> 32) != frame) return false;
                const uint32_t item = static_cast<uint32_t>(next);
                if (item >= phase.items) break;
                if (!counters.next.compare_exchange_weak(next, next + 1, std::memory_order_acq_rel))
                    continue;
                phase.run(phase.context, item);
                counters.done.fetch_add(1, std::memory_order_acq_rel);
            }
            while (counters.done.load(std::memory_order_acquire) < phase.items)
                if (m_frame.load(std::memory_order_acquire) != frame)
                    return false;
                else
                    Pause();
        }
        return true;
    }

    void Spin() {
        uint64_t seen = 0;
        for (;;) {
            uint64_t frame;
            while ((frame = m_frame.load(std::memory_order_acquire)) == seen) {
                if (m_stop.load(std::memory_order_acquire)) return;
                Pause();
            }
            seen = frame;
            Work(frame);
        }
    }

    std::vector<Phase> m_phases;
    Counters m_counters[2];
    alignas(64) std::atomic<uint64_t> m_frame{0};
    uint64_t m_main = 0;  // the calling thread's frame count
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

// A kernel's workload cut into the simulator's blocks: the per-particle
// streams (kParticles elements) one block's worth, the fixed ones whole.
struct BlockedKernel {
    KySluicewayKernel* kernel = nullptr;
    std::vector<std::vector<KySluicewayStreamBlock>> blocks;
    uint16_t inputs = 0;

    BlockedKernel(KySluicewayKernel& k, const Workload& whole) : kernel(&k), inputs(whole.inputs) {
        for (uint32_t first = 0; first < kParticles; first += kFloorBlock) {
            const uint32_t n = std::min(kFloorBlock, kParticles - first);
            std::vector<KySluicewayStreamBlock> block = whole.blocks;
            for (KySluicewayStreamBlock& b : block)
                if (b.m_count == kParticles) {
                    b.m_byteOffset = first * b.m_stride;
                    b.m_count = n;
                }
            blocks.push_back(std::move(block));
        }
    }
    static uint32_t Count() { return (kParticles + kFloorBlock - 1) / kFloorBlock; }
    void Run(uint32_t block) {
        KySluicewayWorkload workload;
        workload.m_blocks = blocks[block].data();
        workload.m_inputCount = inputs;
        workload.m_outputCount = static_cast<uint16_t>(blocks[block].size() - inputs);
        workload.m_firstElement = block * kFloorBlock;
        workload.m_elementCount = std::min(kFloorBlock, kParticles - block * kFloorBlock);
        workload.m_kernel = kernel;
        kernel->Execute(workload);
        workload.m_blocks = nullptr;
    }
};

// The particles as the worker rows place them: all alive the whole run.
void WorkerRowArrays(Arrays& a, KyPoint3 first, KyPoint3 step) {
    for (uint32_t i = 0; i < kParticles; ++i) {
        const float k = static_cast<float>(i);
        a.positions[i] = {first.x + step.x * k, first.y + step.y * k, first.z + step.z * k};
        a.velocities[i] = {0.0f, 0.0f, 0.1f};
        a.ages[i] = 0.0f;
        a.lives[i] = 1.0e6f;
        a.lasts[i] = 0.0f;
        a.flags[i] = 0;
        a.initial[i] = 0.1f;
        a.sizes[i] = 1.0f;
        a.colors[i] = 0xFFFFFFFF;
        a.initialAngles[i] = 0.0f;
        a.angles[i] = 0.0f;
        a.speeds[i] = 0.5f;
    }
}

// The pass's blocks: block i's general and final kernels on one thread,
// then, once every block has run them, the facing quads.
void PassFloor(benchmark::State& state, uint32_t threads) {
    Arrays a;
    WorkerRowArrays(a, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0001f, 0.0f});
    KyPSSimulatorGeneralKernel generalKernel;
    KyPSSimulatorGeneralKernel::Parameters generalParameters = GeneralParameters();
    Workload general = GeneralWorkload(a, generalParameters);
    KyPSSimulatorFinalKernel finalKernel;
    KyPSSimulatorFinalKernel::Parameters finalParameters{0.0f, 0xFFF, 0};
    Workload final = FinalWorkload(a, finalParameters);
    KyPSFacingQuadGeneratorKernel quadKernel;
    KyPSFacingQuadGeneratorKernel::Camera camera = kCamera;
    Workload quads = QuadWorkload(a, camera);
    struct Blocks {
        BlockedKernel general, final, quads;
    } blocks{{generalKernel, general}, {finalKernel, final}, {quadKernel, quads}};
    SpinningFloor floor(
        threads, {{BlockedKernel::Count(),
                   [](void* context, uint32_t i) {
                       auto* b = static_cast<Blocks*>(context);
                       b->general.Run(i);
                       b->final.Run(i);
                   },
                   &blocks},
                  {BlockedKernel::Count(),
                   [](void* context, uint32_t i) { static_cast<Blocks*>(context)->quads.Run(i); },
                   &blocks}});
    uint32_t frame = 0;
    const auto step = [&] {
        finalParameters.time = static_cast<float>(++frame) * particlegen::kFrameStep;
        floor.Frame();
    };
    while (frame < kWarmFrames) step();
    for (auto _ : state) step();
    benchmark::DoNotOptimize(a.corners.data());
    state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
}
void BM_PassFloorOnTwoThreads(benchmark::State& state) {
    PassFloor(state, 2);
}
void BM_PassFloorOnFiveThreads(benchmark::State& state) {
    PassFloor(state, 5);
}

// The step's blocks: block i's general, forces, colliders and final
// kernels on one thread, with the forces and colliders of the step row.
void SimulationFloor(benchmark::State& state, uint32_t threads) {
    Arrays a;
    WorkerRowArrays(a, {1.0f, 0.0f, 2.0f}, {0.0001f, 0.0f, 0.0f});
    LineVector<KyPoint3> positions(kParticles), velocities(kParticles);
    LineVector<uint32_t> flags(kParticles);
    LineVector<float> lasts(kParticles);
    KyPointer<KyPSParticleSystem> system = new KyPSParticleSystem();
    KyPointer<KyNode> field = new KyNode();
    field->Update(0.0f);
    KyPointer<KyPSSimulatorForcesStep> forcesStep = new KyPSSimulatorForcesStep();
    KyPointer<KyPSSimulatorCollidersStep> collidersStep = new KyPSSimulatorCollidersStep();
    AddStepForcesAndColliders(*forcesStep, *collidersStep, field);
    forcesStep->Update(system, 0.0f);
    collidersStep->Update(system, 0.0f);

    KyPSSimulatorGeneralKernel generalKernel;
    KyPSSimulatorGeneralKernel::Parameters generalParameters = GeneralParameters();
    Workload general = GeneralWorkload(a, generalParameters);
    KyPSSimulatorForcesKernel forcesKernel;
    Workload forces = ForcesWorkload(a, *forcesStep);
    KyPSSimulatorCollidersKernel collidersKernel;
    Workload colliders = CollidersWorkload(a, *collidersStep, positions.data(), velocities.data(),
                                           flags.data(), lasts.data());
    KyPSSimulatorFinalKernel finalKernel;
    KyPSSimulatorFinalKernel::Parameters finalParameters{0.0f, 0xFFF, 0};
    Workload final = FinalWorkload(a, finalParameters, positions.data(), velocities.data(),
                                   lasts.data(), flags.data());
    struct Blocks {
        BlockedKernel general, forces, colliders, final;
    } blocks{{generalKernel, general},
             {forcesKernel, forces},
             {collidersKernel, colliders},
             {finalKernel, final}};
    SpinningFloor floor(threads, {{BlockedKernel::Count(),
                                   [](void* context, uint32_t i) {
                                       auto* b = static_cast<Blocks*>(context);
                                       b->general.Run(i);
                                       b->forces.Run(i);
                                       b->colliders.Run(i);
                                       b->final.Run(i);
                                   },
                                   &blocks}});
    uint32_t frame = 0;
    const auto step = [&] {
        const float time = static_cast<float>(++frame) * particlegen::kFrameStep;
        forcesStep->Update(system, time);
        collidersStep->Update(system, time);
        finalParameters.time = time;
        floor.Frame();
    };
    while (frame < kWarmFrames) step();
    for (auto _ : state) step();
    benchmark::DoNotOptimize(a.positions.data());
    state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
}
void BM_SimulationFloorOnTwoThreads(benchmark::State& state) {
    SimulationFloor(state, 2);
}
void BM_SimulationFloorOnFiveThreads(benchmark::State& state) {
    SimulationFloor(state, 5);
}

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

// The worker rows' rounds (see the top): each round's least time a row,
// and the rounds.
constexpr double kWorkerRoundTime = 0.05;
constexpr int kWorkerRounds = 11;

}  // namespace

int main(int argc, char** argv) {
    bench::KyEngineScope engine;
    KySluicewayLibrary::InitWithWorkers(0);
    KyMeshLibrary::Init();
    KyAnimationLibrary::Init();
    KyParticleLibrary::Init();
    // The worker rows in alternating short rounds, after the macros' rows
    // (see the top).
    bench::RegisterRounds({{"BM_PassOnWorkers/1", BM_PassOnOneWorker, false, true},
                           {"BM_PassOnWorkers/4", BM_PassOnFourWorkers, false, true},
                           {"BM_PassFloor/2", BM_PassFloorOnTwoThreads, false, true},
                           {"BM_PassFloor/5", BM_PassFloorOnFiveThreads, false, true}},
                          kWorkerRounds, kWorkerRoundTime, benchmark::kMillisecond);
    bench::RegisterRounds({{"BM_SimulationOnWorkers/1", BM_SimulationOnOneWorker, false, true},
                           {"BM_SimulationOnWorkers/4", BM_SimulationOnFourWorkers, false, true},
                           {"BM_SimulationFloor/2", BM_SimulationFloorOnTwoThreads, false, true},
                           {"BM_SimulationFloor/5", BM_SimulationFloorOnFiveThreads, false, true}},
                          kWorkerRounds, kWorkerRoundTime, benchmark::kMillisecond);
    const std::string passFour = bench::RoundName("BM_PassOnWorkers/4", kWorkerRoundTime, true);
    const std::string passOne = bench::RoundName("BM_PassOnWorkers/1", kWorkerRoundTime, true);
    const std::string stepFour =
        bench::RoundName("BM_SimulationOnWorkers/4", kWorkerRoundTime, true);
    const std::string stepOne =
        bench::RoundName("BM_SimulationOnWorkers/1", kWorkerRoundTime, true);
    const std::string passFloorFive = bench::RoundName("BM_PassFloor/5", kWorkerRoundTime, true);
    const std::string passFloorTwo = bench::RoundName("BM_PassFloor/2", kWorkerRoundTime, true);
    const std::string stepFloorFive =
        bench::RoundName("BM_SimulationFloor/5", kWorkerRoundTime, true);
    const std::string stepFloorTwo =
        bench::RoundName("BM_SimulationFloor/2", kWorkerRoundTime, true);
    const int result =
        bench::RunWithRatios(argc, argv,
                             {{"BM_GeneralKernel", "BM_GeneralPlainLoop", 0.5},
                              {"BM_FinalKernel", "BM_FinalPlainLoop", 0.5},
                              {"BM_QuadKernel", "BM_QuadPlainLoop", 0.5},
                              {"BM_AlignedQuadKernels", "BM_AlignedQuadPlainLoop", 0.5},
                              {"BM_MeshAlignKernel", "BM_MeshAlignPlainLoop", 0.5},
                              {passFour, passOne, 2.0, true},
                              {passFloorFive, passFloorTwo, 0.0, true},
                              {passFour, passFloorFive, 0.0, true},
                              {"BM_ForcesKernel", "BM_ForcesPlainLoop", 0.5},
                              {"BM_CollidersKernel", "BM_CollidersPlainLoop", 0.5},
                              {stepFour, stepOne, 2.0, true},
                              {stepFloorFive, stepFloorTwo, 0.0, true},
                              {stepFour, stepFloorFive, 0.0, true},
                              {"BM_LoadSparksFile", "BM_ReadSparksBytes", 0.0},
                              {"BM_LoadOlderFountains", "BM_LoadCurrentFountains", 0.5}});
    KyParticleLibrary::Shutdown();
    KyAnimationLibrary::Shutdown();
    KyMeshLibrary::Shutdown();
    KySluicewayLibrary::Shutdown();
    return result;
}
