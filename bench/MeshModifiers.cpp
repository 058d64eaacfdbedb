// links: kymesh
// The mesh modifiers' kernels against their yardsticks: skinning (P32,
// PN32, PNBT16) of 10,000 vertices against the same four-bone blend
// written with Eigen and as a plain loop, and through the task system on
// 0, 1, 2 and 4 workers (100,000 vertices, and a 10,000-vertex mesh); bone
// matrices against Eigen's Affine3f products;
// morphing 10,000 vertices from 8 float targets against OpenBLAS's
// cblas_sgemv over the same sum; instance culling of 10,000 instances
// against a plain loop. The kernels are scalar by design (no contraction,
// no vector code), so the ratios say what that costs. Four workers against
// one (goal 2.0) is perfect scaling, which this machine does not give: the
// same split on plain threads bounds the row at 1.93x (measured in the
// comment before RunSkinningOnWorkers). With the task pool's workers and
// submit thread at the clients' priority and its threads claiming a
// workload only once the lower stages have run (Release, taskset -c 9-14,
// six rounds alternating with the build before, load 6-11): 4 workers
// against one 1.31-2.38x (1.26-2.40x before), 2 against one 1.44-1.48x
// (1.43-1.49x); the priority alone, twenty rounds at load 6-17, 0.94-2.45x
// (1.07-2.32x).
#include <benchmark/benchmark.h>
#include <cblas.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <Eigen/Geometry>
#include <atomic>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "KyEngineScope.h"
#include "RatioReporter.h"
#include "engine/main/math/KyMath.h"
#include "engine/mesh/kernels/KyBoneMatrix.h"
#include "engine/mesh/kernels/KyCalculateBoneMatricesKernel.h"
#include "engine/mesh/kernels/KyInstanceCullingKernel.h"
#include "engine/mesh/kernels/KyMorphingKernel.h"
#include "engine/mesh/kernels/KySkinningKernels.h"
#include "engine/mesh/modifiers/KyModifierSupport.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "engine/sluiceway/KySluicewayManager.h"
#include "engine/sluiceway/KySluicewayStream.h"
#include "engine/sluiceway/KySluicewayTask.h"
#include "engine/sluiceway/KySluicewayWorkerPool.h"
#include "engine/sluiceway/KySluicewayWorkflow.h"
#include "tov/Memory/Memory.h"

namespace {

constexpr uint32_t kVertices = 10000;
constexpr uint32_t kBones = 32;

// A workload over the given blocks (inputs, then outputs).
struct Workload {
    std::vector<KySluicewayStreamBlock> blocks;
    uint16_t inputs = 0;
    void Add(void* base, uint32_t stride, uint32_t count) {
        blocks.push_back({static_cast<char*>(base), 0, count, stride});
    }
    void Run(KySluicewayKernel& kernel, uint32_t elements) {
        KySluicewayWorkload workload;
        workload.m_blocks = blocks.data();
        workload.m_inputCount = inputs;
        workload.m_outputCount = static_cast<uint16_t>(blocks.size() - inputs);
        workload.m_elementCount = elements;
        workload.m_kernel = &kernel;
        kernel.Execute(workload);
        workload.m_blocks = nullptr;  // ours, not the pool's
    }
};

// Skinning data: float weights and byte indices, float or half vectors.
struct SkinData {
    std::vector<KyBoneMatrix> bones{kBones};
    std::vector<float> weights;     // three a vertex
    std::vector<uint8_t> indices;   // four a vertex
    std::vector<float> vectors[4];  // position, normal, binormal, tangent (float form)
    std::vector<uint16_t> halves[4];
    std::vector<float> out[4];
    std::vector<uint16_t> halfOut[4];

    SkinData() {
        std::mt19937 random(1);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        for (auto& b : bones)
            for (auto& row : b.m)
                for (float& e : row) e = unit(random);
        for (uint32_t v = 0; v < kVertices; ++v) {
            const float w0 = 0.5f + 0.2f * unit(random), w1 = 0.25f * (1 - w0);
            weights.insert(weights.end(), {w0, w1, w1});
            for (int k = 0; k < 4; ++k) indices.push_back(static_cast<uint8_t>(random() % kBones));
        }
        for (int d = 0; d < 4; ++d) {
            for (uint32_t i = 0; i < kVertices * 3; ++i) vectors[d].push_back(unit(random));
            for (uint32_t v = 0; v < kVertices; ++v)
                for (int c = 0; c < 4; ++c)
                    halves[d].push_back(c < 3 ? KyFloatToHalf(vectors[d][v * 3 + c]) : 0);
            out[d].assign(kVertices * 3, 0.0f);
            halfOut[d].assign(kVertices * 4, 0);
        }
    }
    void Bind(Workload& workload, uint32_t& key, int directions, bool half) {
        workload.Add(&key, 4, 1);
        workload.Add(bones.data(), sizeof(KyBoneMatrix), kBones);
        workload.Add(weights.data(), 12, kVertices);
        workload.Add(indices.data(), 4, kVertices);
        for (int d = 0; d <= directions; ++d)
            workload.Add(half ? static_cast<void*>(halves[d].data()) : vectors[d].data(),
                         half ? 8 : 12, kVertices);
        workload.inputs = static_cast<uint16_t>(workload.blocks.size());
        for (int d = 0; d <= directions; ++d)
            workload.Add(half ? static_cast<void*>(halfOut[d].data()) : out[d].data(),
                         half ? 8 : 12, kVertices);
    }
};

template <typename Kernel>
void RunSkinning(benchmark::State& state, int directions, bool half) {
    SkinData data;
    uint32_t key = 0x25 | (half ? 0x480 : 0x900);
    Workload workload;
    data.Bind(workload, key, directions, half);
    Kernel kernel;
    for (auto _ : state) {
        workload.Run(kernel, kVertices);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
}

void BM_SkinningP32(benchmark::State& state) {
    RunSkinning<KySkinningKernelP>(state, 0, false);
}
void BM_SkinningPN32(benchmark::State& state) {
    RunSkinning<KySkinningKernelPN32>(state, 1, false);
}
void BM_SkinningPNBT16(benchmark::State& state) {
    RunSkinning<KySkinningKernelPNBT16>(state, 3, true);
}
BENCHMARK(BM_SkinningP32);
BENCHMARK(BM_SkinningPN32);
BENCHMARK(BM_SkinningPNBT16);

// The same blend written directly: four matrices summed, the point moved.
void PlainSkin(const SkinData& data, std::vector<float>* out, int directions) {
    for (uint32_t v = 0; v < kVertices; ++v) {
        const float* w = &data.weights[v * 3];
        const float weight[4] = {w[0], w[1], w[2], 1.0f - w[0] - w[1] - w[2]};
        float m[3][4] = {};
        for (int k = 0; k < 4; ++k) {
            const KyBoneMatrix& b = data.bones[data.indices[v * 4 + k]];
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 4; ++c) m[r][c] += weight[k] * b.m[r][c];
        }
        for (int d = 0; d <= directions; ++d) {
            const float* p = &data.vectors[d][v * 3];
            float* o = &out[d][v * 3];
            for (int r = 0; r < 3; ++r)
                o[r] = m[r][0] * p[0] + m[r][1] * p[1] + m[r][2] * p[2] + (d == 0 ? m[r][3] : 0);
            if (d > 0) {
                const float length = std::sqrt(o[0] * o[0] + o[1] * o[1] + o[2] * o[2]);
                const float inverse = length > 1e-6f ? 1.0f / length : 0.0f;
                for (int r = 0; r < 3; ++r) o[r] *= inverse;
            }
        }
    }
}

void EigenSkin(const SkinData& data, std::vector<float>* out, int directions) {
    using Matrix34 = Eigen::Matrix<float, 3, 4, Eigen::RowMajor>;
    for (uint32_t v = 0; v < kVertices; ++v) {
        const float* w = &data.weights[v * 3];
        const float w3 = 1.0f - w[0] - w[1] - w[2];
        auto bone = [&](int k) {
            return Eigen::Map<const Matrix34>(&data.bones[data.indices[v * 4 + k]].m[0][0]);
        };
        const Matrix34 m = w[0] * bone(0) + w[1] * bone(1) + w[2] * bone(2) + w3 * bone(3);
        for (int d = 0; d <= directions; ++d) {
            const Eigen::Map<const Eigen::Vector3f> p(&data.vectors[d][v * 3]);
            Eigen::Map<Eigen::Vector3f> o(&out[d][v * 3]);
            if (d == 0) {
                o = m.leftCols<3>() * p + m.col(3);
            } else {
                o = m.leftCols<3>() * p;
                o.normalize();
            }
        }
    }
}

template <void (*Skin)(const SkinData&, std::vector<float>*, int)>
void RunReference(benchmark::State& state) {
    SkinData data;
    const int directions = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Skin(data, data.out, directions);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
}
void BM_SkinningEigen(benchmark::State& state) {
    RunReference<&EigenSkin>(state);
}
void BM_SkinningPlainLoop(benchmark::State& state) {
    RunReference<&PlainSkin>(state);
}
BENCHMARK(BM_SkinningEigen)->Arg(0)->Arg(1)->Arg(3);
BENCHMARK(BM_SkinningPlainLoop)->Arg(0)->Arg(1)->Arg(3);

// The worker rows' data: float weights and byte indices, float vectors,
// identity bones; the key stream's one word.
struct SkinningStreams {
    explicit SkinningStreams(uint32_t many)
        : bones(kBones),
          weights(many * 3, 0.25f),
          positions(many * 3, 1.0f),
          normals(many * 3, 0.5f),
          outPositions(many * 3),
          outNormals(many * 3),
          indices(many * 4, 3) {
        for (auto& b : bones) b.m[0][0] = b.m[1][1] = b.m[2][2] = 1.0f;
    }
    std::vector<KyBoneMatrix> bones;
    std::vector<float> weights, positions, normals, outPositions, outNormals;
    std::vector<uint8_t> indices;
    uint32_t key = 0x925;
};

// PN32 over 100,000 vertices on the task system as the skinning modifier
// runs it: one task whose blocks KySplitBlockSize cuts for the threads that
// run the workflow (the workers and the waiting client, which helps, at most
// one a processor), submitted and waited for. /0 has no workers: the client
// runs the task alone, the single thread the others are measured by.
// Counters a run: "worker_blocks" blocks the workers ran (the rest, less
// the empty sync block, the client's), "spin_claims" blocks a spinning
// worker took without a wake-up, "worker_wakes" wake-ups for work,
// "submit_wakes" counts raised for the submit thread (1 when the waiter ran
// the workflow, 2 when the submit thread launched it).
//
// Where the worker rows stand (Release, taskset -c 8-11, medians of five
// interleaved repetitions, alternating with the build before): four workers
// against one 1.50-2.22x at load 6-8, 0.97-1.53x at load 25-29, and later
// (both builds: the rows' code was the same) 1.06-1.90x in ten runs at load
// 6-9 and 0.62-1.39x in six at load 9-13, four of them below 1.0; two
// against one 0.92-1.65x. The goal 2.0 is perfect scaling:
// the waiting client runs blocks too, so /1 is two threads (1.9-2.0x of /0)
// and /4 at most four (a client that runs blocks wakes at most one worker
// fewer than the processors). What the four threads lose is speed per
// thread, not hand-off: a thread skinned a vertex in 32-36 ns on /1 and
// 40-63 ns on /4 (the frame's time x threads / vertices; 35.5 ns alone on
// /0), while the client ran its share of
// the blocks (15-20 of 64) and the pool's hand-offs stayed small (92% of
// the samples in the kernel; spin 2.7%, the client's wait for the last
// blocks 0.5%). Two causes, both outside the task system: four copies of
// /0 on the four processors each ran 5-14% slower than one alone (memory
// and the shared cache), so a quiet machine gives about 1.85-1.9x; and /1
// leaves two of the four processors free, where the other programs' load
// runs, while /4 shares every processor with it: the workers run above
// that load's priority, the client does not, and it was off its processor
// for 8-48% of a /4 frame against 0-7% of a /1 frame (one run of nine
// 32%). The client's waits were checked: it never slept while its workflow
// was queued; a workflow the submit thread launched first (5-50% of /4 frames, the submit thread
// woken by Submit and the waiter arriving after) took 3-12% longer than one
// its waiter launched, as five threads then share four processors; a
// longer spin in the stage wait (300 us against 50) changed nothing beyond
// the noise. The mesh rows: the modifier's task was one block before the
// split, the whole mesh on one thread however many workers (the /0 time,
// 258-293 us); now 143-195 us on one worker, 96-170 us on four.
//
// The bound, measured on the next machine (an AMD EPYC guest, 15 cores of
// one thread, 512 KB of L2 each and 32 MB of L3; taskset -c 10-13, main's
// build and this one alternating, medians as above). Quiet (load 5-13):
// /0 2.58-2.60 ms, /1 1.30-1.32 ms (two threads at 1.97-1.98x of one), /4
// 0.69-0.72 ms, four workers against one 1.82-1.89x. BM_SkinningOnPlainThreads
// is the same kernel, data and split with no task system: plain threads,
// each pinned to a processor of its own, spinning between frames. One
// thread 2.56-2.59 ms, two 1.30-1.31 ms, four 0.67-0.70 ms: four threads
// against two 1.88-1.95x, and the workers' /1 against those four threads
// 1.93x, so with no hand-off at all the row would still print under 2.0.
// Four threads lose some 5% each on this split however it is cut (runs of
// consecutive blocks that each thread keeps from frame to frame 0.672-0.675
// ms, half or quarter blocks 0.680-0.699 ms), while four copies of /0, one
// a processor, ran at 0.99-1.05x of one alone: the loss comes with four
// threads on one set of streams, not with the task system, which adds 2-5%
// on four (0.69-0.72 ms against 0.67-0.70). Loaded (load 15-67, other
// builds on every processor) the workers made 0.6-1.6x and the plain
// threads did worse, 0.25-1.2x for four against two: a pinned thread cannot
// leave a busy processor, and the others wait for its block.
void RunSkinningOnWorkers(benchmark::State& state, uint32_t many) {
    const uint32_t workers = static_cast<uint32_t>(state.range(0));
    KySluicewayLibrary::InitWithWorkers(workers);
    SkinningStreams data(many);
    KySluicewayStream keyStream(&data.key, 4, 1, true), boneStream(data.bones.data(), 48, kBones, true);
    KySluicewayStream streams[6] = {{data.weights.data(), 12, many},      {data.indices.data(), 4, many},
                                    {data.positions.data(), 12, many},    {data.normals.data(), 12, many},
                                    {data.outPositions.data(), 12, many}, {data.outNormals.data(), 12, many}};
    KySkinningKernelPN32 kernel;
    KySluicewayWorkflow* workflow = KySluicewayWorkflow::GetFreeWorkflow();
    KySluicewayTask* task = KySluicewayTask::GetFreeTask(6, 2);
    task->SetKernel(&kernel);
    task->SetBlockSize(KySplitBlockSize(many));
    task->AddInput(&keyStream);
    task->AddInput(&boneStream);
    for (int i = 0; i < 4; ++i) task->AddInput(&streams[i]);
    for (int i = 4; i < 6; ++i) task->AddOutput(&streams[i]);
    workflow->AddTask(task);
    task->DecRefCount();
    KySluicewayWorkerPool* pool = KySluicewayManager::Get()->GetWorkerPool();
    const uint32_t runs = pool != nullptr ? pool->GetWorkerRunCount() : 0;
    const uint32_t spins = pool != nullptr ? pool->GetSpinClaimCount() : 0;
    const uint32_t wakes = pool != nullptr ? pool->GetWorkWakeCount() : 0;
    const uint32_t submits = KySluicewayManager::Get()->GetSubmitThreadWakeCount();
    for (auto _ : state)
        if (!KySluicewayManager::Get()->Submit(workflow, 1) || !KySluicewayManager::Wait(workflow, -1))
            state.SkipWithError("the workflow did not run");
    if (pool != nullptr) {
        const double frames = double(state.iterations());
        state.counters["worker_blocks"] = double(pool->GetWorkerRunCount() - runs) / frames;
        state.counters["spin_claims"] = double(pool->GetSpinClaimCount() - spins) / frames;
        state.counters["worker_wakes"] = double(pool->GetWorkWakeCount() - wakes) / frames;
        state.counters["submit_wakes"] =
            double(KySluicewayManager::Get()->GetSubmitThreadWakeCount() - submits) / frames;
    }
    workflow->DecRefCount();
    KySluicewayLibrary::Shutdown();
    state.SetItemsProcessed(int64_t(state.iterations()) * many);
}
void BM_SkinningOnWorkers(benchmark::State& state) {
    RunSkinningOnWorkers(state, 100000);
}
// A mesh of the program's size the same way (one block before the split).
void BM_SkinningMeshOnWorkers(benchmark::State& state) {
    RunSkinningOnWorkers(state, kVertices);
}
BENCHMARK(BM_SkinningOnWorkers)->Arg(0)->Arg(1)->Arg(2)->Arg(4)->UseRealTime();
BENCHMARK(BM_SkinningMeshOnWorkers)->Arg(0)->Arg(1)->Arg(4)->UseRealTime();

// The bound of the worker rows: the same kernel over the same data and the
// same split on plain threads, the benchmark's thread (as the client) and
// threads - 1 others at the workers' nice -10, each on a processor of its
// own, that spin between frames (no queue, no wake-up, no stage wait), each
// block claimed from one counter. /1 is one thread over one block.
void BM_SkinningOnPlainThreads(benchmark::State& state) {
    constexpr uint32_t many = 100000;
    const uint32_t threads = static_cast<uint32_t>(state.range(0));
    SkinningStreams data(many);
    const KySluicewayStreamBlock whole[8] = {
        {reinterpret_cast<char*>(&data.key), 0, 1, 4},
        {reinterpret_cast<char*>(data.bones.data()), 0, kBones, 48},
        {reinterpret_cast<char*>(data.weights.data()), 0, many, 12},
        {reinterpret_cast<char*>(data.indices.data()), 0, many, 4},
        {reinterpret_cast<char*>(data.positions.data()), 0, many, 12},
        {reinterpret_cast<char*>(data.normals.data()), 0, many, 12},
        {reinterpret_cast<char*>(data.outPositions.data()), 0, many, 12},
        {reinterpret_cast<char*>(data.outNormals.data()), 0, many, 12}};
    const int32_t split = KySplitBlockSizeFor(many, threads);
    const uint32_t size = split > 0 ? static_cast<uint32_t>(split) : many;
    const uint32_t blocks = (many + size - 1) / size;
    KySkinningKernelPN32 kernel;
    std::atomic<uint32_t> next{0}, idle{0};
    std::atomic<uint64_t> frame{0};
    std::atomic<bool> stop{false};
    auto runBlocks = [&] {
        KySluicewayStreamBlock parts[8];
        KySluicewayWorkload workload;
        workload.m_blocks = parts;
        workload.m_inputCount = 6;
        workload.m_outputCount = 2;
        workload.m_kernel = &kernel;
        for (uint32_t b; (b = next.fetch_add(1, std::memory_order_relaxed)) < blocks;) {
            const uint32_t first = b * size, count = std::min(size, many - first);
            for (int i = 0; i < 8; ++i) {
                parts[i] = whole[i];
                if (i >= 2) {
                    parts[i].m_byteOffset = first * whole[i].m_stride;
                    parts[i].m_count = count;
                }
            }
            workload.m_elementCount = count;
            workload.m_firstElement = first;
            kernel.Execute(workload);
        }
        workload.m_blocks = nullptr;  // ours, not the pool's
    };
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof(allowed), &allowed);
    std::vector<int> processors;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &allowed)) processors.push_back(c);
    auto pin = [&](uint32_t t) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(processors[t % processors.size()], &one);
        sched_setaffinity(0, sizeof(one), &one);
    };
    pin(0);
    std::vector<std::thread> helpers;
    for (uint32_t t = 1; t < threads; ++t)
        helpers.emplace_back([&, t] {
            pin(t);
            setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), -10);
            for (uint64_t seen = 0;;) {
                while (frame.load(std::memory_order_acquire) == seen &&
                       !stop.load(std::memory_order_relaxed))
                    __builtin_ia32_pause();
                if (stop.load(std::memory_order_relaxed)) return;
                seen = frame.load(std::memory_order_acquire);
                runBlocks();
                idle.fetch_add(1, std::memory_order_release);
            }
        });
    for (auto _ : state) {
        idle.store(0, std::memory_order_relaxed);
        next.store(0, std::memory_order_relaxed);
        frame.fetch_add(1, std::memory_order_release);
        runBlocks();
        while (idle.load(std::memory_order_acquire) != threads - 1) __builtin_ia32_pause();
        benchmark::ClobberMemory();
    }
    stop.store(true);
    for (auto& helper : helpers) helper.join();
    sched_setaffinity(0, sizeof(allowed), &allowed);
    state.SetItemsProcessed(int64_t(state.iterations()) * many);
}
BENCHMARK(BM_SkinningOnPlainThreads)->Arg(1)->Arg(2)->Arg(4)->UseRealTime();

// ---- Bone matrices: R · W · S per bone.

struct BoneData {
    KyBoneTaskParameters parameters;
    std::vector<KyTransform> worlds{kBones * 32}, skinToBone{kBones * 32};
    std::vector<const KyTransform*> pointers;
    std::vector<KyBoneMatrix> out{kBones * 32};
    BoneData() {
        std::mt19937 random(2);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        for (uint32_t i = 0; i < worlds.size(); ++i) {
            const Eigen::Matrix3f a =
                Eigen::AngleAxisf(unit(random) * 3,
                                  Eigen::Vector3f(unit(random), 1, 0).normalized())
                    .toRotationMatrix();
            const Eigen::Matrix3f b =
                Eigen::AngleAxisf(unit(random) * 3,
                                  Eigen::Vector3f(0, 1, unit(random)).normalized())
                    .toRotationMatrix();
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) {
                    worlds[i].rotate.m[r][c] = a(r, c);
                    skinToBone[i].rotate.m[r][c] = b(r, c);
                }
            worlds[i].translate = {unit(random), unit(random), unit(random)};
            skinToBone[i].translate = {unit(random), unit(random), unit(random)};
            pointers.push_back(&worlds[i]);
        }
    }
};

void BM_BoneMatrices(benchmark::State& state) {
    BoneData data;
    Workload workload;
    workload.Add(&data.parameters, sizeof(KyBoneTaskParameters), 1);
    workload.Add(data.pointers.data(), sizeof(void*), static_cast<uint32_t>(data.pointers.size()));
    workload.Add(data.skinToBone.data(), sizeof(KyTransform),
                 static_cast<uint32_t>(data.skinToBone.size()));
    workload.inputs = 3;
    workload.Add(data.out.data(), sizeof(KyBoneMatrix), static_cast<uint32_t>(data.out.size()));
    KyCalculateBoneMatricesKernel kernel;
    for (auto _ : state) {
        workload.Run(kernel, static_cast<uint32_t>(data.out.size()));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * data.out.size());
}
BENCHMARK(BM_BoneMatrices);

void BM_BoneMatricesEigen(benchmark::State& state) {
    BoneData data;
    auto affine = [](const KyTransform& t) {
        Eigen::Affine3f a = Eigen::Affine3f::Identity();
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) a.linear()(r, c) = t.rotate.m[r][c] * t.scale;
        a.translation() = Eigen::Vector3f(t.translate.x, t.translate.y, t.translate.z);
        return a;
    };
    std::vector<Eigen::Affine3f> worlds, skinToBone;
    for (size_t i = 0; i < data.worlds.size(); ++i) {
        worlds.push_back(affine(data.worlds[i]));
        skinToBone.push_back(affine(data.skinToBone[i]));
    }
    const Eigen::Affine3f reference = affine(data.parameters.reference);
    std::vector<Eigen::Matrix<float, 3, 4, Eigen::RowMajor>> out(worlds.size());
    for (auto _ : state) {
        for (size_t i = 0; i < worlds.size(); ++i)
            out[i] = (reference * worlds[i] * skinToBone[i]).matrix().topRows<3>();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * worlds.size());
}
BENCHMARK(BM_BoneMatricesEigen);

// ---- Morphing: 10,000 vertices from 8 float targets.

constexpr uint32_t kTargets = 8;

void BM_Morphing(benchmark::State& state) {
    std::vector<std::vector<float>> targets(kTargets, std::vector<float>(kVertices * 3));
    for (uint32_t t = 0; t < kTargets; ++t)
        for (uint32_t i = 0; i < kVertices * 3; ++i) targets[t][i] = std::sin(0.01f * i + t);
    std::vector<float> weights{0.3f, 0.2f, 0.15f, 0.1f, 0.1f, 0.08f, 0.05f, 0.02f};
    std::vector<float> out(kVertices * 3);
    KyMorphingKernel::Control control{
        KyMorphingKernel::MORPH_OUTPUT_FLOAT32 | KyMorphingKernel::MORPH_TARGETS_FLOAT32, kTargets};
    Workload workload;
    workload.Add(weights.data(), 4, kTargets);
    workload.Add(&control, 4, 1);
    for (auto& target : targets) workload.Add(target.data(), 12, kVertices);
    workload.inputs = static_cast<uint16_t>(workload.blocks.size());
    workload.Add(out.data(), 12, kVertices);
    KyMorphingKernel kernel;
    for (auto _ : state) {
        workload.Run(kernel, kVertices);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
}
BENCHMARK(BM_Morphing);

// The same sum as a matrix (the targets as columns) times the weights.
void BM_MorphingOpenBlas(benchmark::State& state) {
    std::vector<float> matrix(kVertices * 3 * kTargets);
    for (uint32_t t = 0; t < kTargets; ++t)
        for (uint32_t i = 0; i < kVertices * 3; ++i)
            matrix[t * kVertices * 3 + i] = std::sin(0.01f * i + t);
    std::vector<float> weights{0.3f, 0.2f, 0.15f, 0.1f, 0.1f, 0.08f, 0.05f, 0.02f};
    std::vector<float> out(kVertices * 3);
    openblas_set_num_threads(1);
    for (auto _ : state) {
        cblas_sgemv(CblasColMajor, CblasNoTrans, kVertices * 3, kTargets, 1.0f, matrix.data(),
                    kVertices * 3, weights.data(), 1, 0.0f, out.data(), 1);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
}
BENCHMARK(BM_MorphingOpenBlas);

// ---- Instance culling: 10,000 instances, about 40% inside.
//
// Beyond the plain loop, the kernel moves the model bound by each
// instance's transform as the modifier's bound update does (the rotation
// out of the scaled rows: one division and some thirty products and
// sums), where
// the loop, knowing this bound is centred, tests the translation alone;
// and it stages the visible records in its block's scratch before one
// atomic add places them. The division heads the longest chain of
// arithmetic; read and divided one instance ahead, and with the streams'
// addresses in locals (the records' copies through char pointers made the
// compiler reload the block descriptors every instance), the kernel went
// from 0.29-0.32x to 0.40-0.70x in eight runs alternating with the build
// before (load 6-13; the kernel 103-115 M instances a second against
// 85-89 M in the quieter ones).

struct CullData {
    std::vector<float> records, scales, rendered, scratch;
    KyBound bound{{0, 0, 0}, 0.87f};
    KyPlane planes[6];
    uint32_t counter = 0;
    CullData() {
        for (uint32_t i = 0; i < kVertices; ++i) {
            const float x = -50.0f + 0.01f * i, s = 0.5f + 0.1f * (i % 5);
            const float record[12] = {s, 0, 0, x, 0, s, 0, 0.1f * (i % 7), 0, 0, s, 0};
            records.insert(records.end(), record, record + 12);
            scales.push_back(s);
        }
        rendered.resize(records.size());
        scratch.resize(records.size());
        planes[0] = {{1, 0, 0}, 0.0f};
        planes[1] = {{-1, 0, 0}, -40.0f};
        for (int p = 2; p < 6; ++p) planes[p] = {{0, p % 2 ? 1.0f : -1.0f, 0}, -20.0f};
    }
};

void BM_InstanceCulling(benchmark::State& state) {
    CullData data;
    KyInstanceCullingKernel kernel;
    for (auto _ : state) {
        data.counter = 0;
        Workload workload;
        workload.Add(data.records.data(), 48, kVertices);
        workload.Add(&data.bound, 16, 1);
        workload.Add(data.planes, 16, 6);
        workload.Add(&data.counter, 4, 1);
        workload.Add(data.scales.data(), 4, kVertices);
        workload.inputs = 5;
        workload.Add(data.rendered.data(), 48, kVertices);
        workload.Add(data.scratch.data(), 48, kVertices);
        workload.Run(kernel, kVertices);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
}
BENCHMARK(BM_InstanceCulling);

void BM_InstanceCullingPlainLoop(benchmark::State& state) {
    CullData data;
    for (auto _ : state) {
        uint32_t visible = 0;
        for (uint32_t i = 0; i < kVertices; ++i) {
            const float* r = &data.records[i * 12];
            const float radius = data.bound.radius * data.scales[i];
            bool inside = true;
            for (int p = 0; p < 6 && inside; ++p)
                inside = data.planes[p].normal.x * r[3] + data.planes[p].normal.y * r[7] +
                             data.planes[p].normal.z * r[11] - data.planes[p].constant >
                         -radius;
            if (inside) std::memcpy(&data.rendered[12 * visible++], r, 48);
        }
        benchmark::DoNotOptimize(visible);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
}
BENCHMARK(BM_InstanceCullingPlainLoop);

}  // namespace

int main(int argc, char** argv) {
    bench::KyEngineScope engine;
    // Scalar kernels against vector libraries: the goals say how far the
    // scalar arithmetic may fall behind, not that it wins. Interleaved
    // repetitions (the ratio from the medians): run one after the other, the
    // workers' rows met the shared machine's load at different moments (one
    // worker's row in a quiet second, four workers' beside a build).
    return bench::RunInterleavedWithRatios(
        argc, argv, 5, 0.1,
        {{"BM_SkinningP32", "BM_SkinningEigen/0", 0.3},
         {"BM_SkinningPN32", "BM_SkinningEigen/1", 0.3},
         {"BM_SkinningPNBT16", "BM_SkinningEigen/3", 0.2},
         {"BM_SkinningPN32", "BM_SkinningPlainLoop/1", 0.5},
         {"BM_SkinningOnWorkers/2/real_time", "BM_SkinningOnWorkers/1/real_time", 1.3},
         {"BM_SkinningOnWorkers/4/real_time", "BM_SkinningOnWorkers/1/real_time", 2.0},
         {"BM_BoneMatrices", "BM_BoneMatricesEigen", 0.3},
         {"BM_Morphing", "BM_MorphingOpenBlas", 0.1},
         {"BM_InstanceCulling", "BM_InstanceCullingPlainLoop", 0.3}});
}
