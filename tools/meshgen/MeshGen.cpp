// Procedural meshes, their round-trip check and the workflow run.
#include "tools/meshgen/MeshGen.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/main/object/KyStandardSemantics.h"
#include "engine/main/stream/KyStream.h"
#include "engine/mesh/geometry/KyMeshNormals.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/mesh/screen/KyMeshScreenElements.h"
#include "engine/sluiceway/KySluicewayKernel.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "engine/sluiceway/KySluicewayManager.h"
#include "engine/sluiceway/KySluicewayStream.h"
#include "engine/sluiceway/KySluicewayTask.h"
#include "engine/sluiceway/KySluicewayWorkflow.h"
#include "tov/Memory/Memory.h"

namespace meshgen {
namespace {

using S = KyDataStream;
using E = KyDataStreamElement;

// Builds a scene of small procedural meshes, uses it to test saving and loading, and separately
// runs the task system under load. MakeMesh turns the points and indices from MakeShape into
// streams, and BuildScene gathers the meshes under one node. Check passes that scene through a
// save and a load in memory, then recomputes bounds and normals on the loaded meshes to compare
// them with the stored ones. RunWorkflows pushes batches of Chain objects through three kernels
// and compares the last array with the same arithmetic done directly. The chains must be gone
// before the task system restarts.
constexpr uint32_t kColumns = 8;
constexpr uint32_t kRows = 6;
constexpr uint8_t kAccess = S::CPU_READ | S::CPU_WRITE_MUTABLE;

const KyFixedString& Semantic(const char* name) {
    // A name that matches no slot comes back as kNone, so the caller sees no error. kNone is
    // static because a reference to it leaves the function.
    for (uint32_t i = 0; i < KyStandardSemantics::kCount; ++i) {
        const KyFixedString& semantic = KyStandardSemantics::Get(i);
        if (semantic.Exists() && std::strcmp(semantic.GetText(), name) == 0) return semantic;
    }
    static const KyFixedString kNone;
    return kNone;
}

struct Shape {
    std::vector<KyPoint3> points;
    std::vector<uint32_t> indices;  // empty: unindexed
};

KyPoint3 Surface(uint32_t column, uint32_t row) {
    const float x = static_cast<float>(column);
    const float y = static_cast<float>(row);
    return {x, y, 0.25f * std::sin(x) * std::cos(y)};
}

// Row by row, 48 points: the index formula in MakeShape relies on this order. Column 1 of row 1 is
// point 1 * 8 + 1 = 9.
std::vector<KyPoint3> Grid() {
    std::vector<KyPoint3> points;
    for (uint32_t row = 0; row < kRows; ++row)
        for (uint32_t column = 0; column < kColumns; ++column) points.push_back(Surface(column, row));
    return points;
}

Shape MakeShape(uint32_t type) {
    Shape shape;
    auto at = [](uint32_t column, uint32_t row) { return row * kColumns + column; };
    switch (type) {
        case KyMesh::PRIMITIVE_TRIANGLES:
            shape.points = Grid();
            // Two triangles to a cell, 35 cells, 210 indices. The first cell gives 0, 1, 8 and 1,
            // 9, 8: the shared edge runs from 1 to 8 in one and from 8 to 1 in the other, so both
            // wind the same way and their normals point to the same side.
            for (uint32_t row = 0; row + 1 < kRows; ++row)
                for (uint32_t column = 0; column + 1 < kColumns; ++column)
                    shape.indices.insert(shape.indices.end(),
                                         {at(column, row), at(column + 1, row), at(column, row + 1),
                                          at(column + 1, row), at(column + 1, row + 1), at(column, row + 1)});
            break;
        case KyMesh::PRIMITIVE_TRISTRIPS:
            // One band in strip order, unindexed.
            for (uint32_t column = 0; column < kColumns; ++column) {
                shape.points.push_back(Surface(column, 0));
                shape.points.push_back(Surface(column, 1));
            }
            break;
        case KyMesh::PRIMITIVE_LINES:
            shape.points = Grid();
            for (uint32_t row = 0; row < kRows; ++row)
                for (uint32_t column = 0; column + 1 < kColumns; ++column)
                    shape.indices.insert(shape.indices.end(), {at(column, row), at(column + 1, row)});
            break;
        case KyMesh::PRIMITIVE_LINESTRIPS:
            // A helix.
            for (uint32_t i = 0; i < 32; ++i) {
                const float t = static_cast<float>(i) * 0.4f;
                shape.points.push_back({std::cos(t), std::sin(t), t * 0.1f});
            }
            break;
        case KyMesh::PRIMITIVE_QUADS:
            shape.points = Grid();
            // The corners go round the cell: 0, 1, 9, 8 for the first. The order 0, 1, 8, 9 would
            // cross over itself.
            for (uint32_t row = 0; row + 1 < kRows; ++row)
                for (uint32_t column = 0; column + 1 < kColumns; ++column)
                    shape.indices.insert(shape.indices.end(), {at(column, row), at(column + 1, row),
                                                               at(column + 1, row + 1), at(column, row + 1)});
            break;
        default:
            shape.points = Grid();
            break;
    }
    return shape;
}

// A colour channel from a texture coordinate: the helix's coordinates run
// below 0, and a float outside a byte's range does not convert to one.
uint8_t ColourByte(float coordinate) {
    const float clamped = coordinate < 0.0f ? 0.0f : coordinate > 1.0f ? 1.0f : coordinate;
    return static_cast<uint8_t>(clamped * 255.0f);
}

bool HasFaces(uint32_t type) {
    return type == KyMesh::PRIMITIVE_TRIANGLES || type == KyMesh::PRIMITIVE_TRISTRIPS ||
           type == KyMesh::PRIMITIVE_QUADS;
}

const char* TypeWord(uint32_t type) {
    // Indexed by the primitive type's value, so the words must stay in the order of the constants
    // and type must be below 6.
    static const char* const kWords[] = {"triangles", "tristrips", "lines", "linestrips", "quads", "points"};
    return kWords[type];
}

KyPointer<KyMesh> MakeMesh(uint32_t type, bool halves) {
    const Shape shape = MakeShape(type);
    KyPointer<KyMesh> mesh(new KyMesh());
    mesh->SetPrimitiveType(type);
    const std::string name = std::string(TypeWord(type)) + (halves ? "_half" : "_float");
    mesh->SetName(KyFixedString(name.c_str()));
    const uint32_t count = static_cast<uint32_t>(shape.points.size());
    std::vector<float> floats;
    std::vector<uint16_t> halfs;
    std::vector<float> uvs;
    std::vector<uint16_t> halfUvs;
    std::vector<uint8_t> colours;
    for (const KyPoint3& p : shape.points) {
        floats.insert(floats.end(), {p.x, p.y, p.z});
        halfs.insert(halfs.end(), {KyFloatToHalf(p.x), KyFloatToHalf(p.y), KyFloatToHalf(p.z)});
        // Dividing by the counts, not by the last index, keeps u at 7 / 8 = 0.875 at most on the
        // grid. The helix reaches x near -1, so u near -0.125, which ColourByte turns into 0.
        const float u = p.x / static_cast<float>(kColumns);
        const float v = p.y / static_cast<float>(kRows);
        uvs.insert(uvs.end(), {u, v});
        halfUvs.insert(halfUvs.end(), {KyFloatToHalf(u), KyFloatToHalf(v)});
        colours.insert(colours.end(), {ColourByte(u), ColourByte(v), 128, 255});
    }
    mesh->AddStream(Semantic("POSITION"), 0, halves ? E::F_FLOAT16_3 : E::F_FLOAT32_3, count, kAccess,
                    S::USAGE_VERTEX, halves ? static_cast<const void*>(halfs.data()) : floats.data());
    mesh->AddStream(Semantic("TEXCOORD"), 0, halves ? E::F_FLOAT16_2 : E::F_FLOAT32_2, count, kAccess,
                    S::USAGE_VERTEX, halves ? static_cast<const void*>(halfUvs.data()) : uvs.data());
    mesh->AddStream(Semantic("COLOR"), 0, E::F_NORMUINT8_4, count, kAccess, S::USAGE_VERTEX, colours.data());
    if (!shape.indices.empty()) {
        // 32-bit indices with half positions, 16-bit with floats: both forms.
        const uint32_t indexCount = static_cast<uint32_t>(shape.indices.size());
        if (halves) {
            mesh->AddStream(Semantic("INDEX"), 0, E::F_UINT32_1, indexCount, kAccess, S::USAGE_INDEX,
                            shape.indices.data());
        } else {
            // Narrowing loses nothing: the highest index in the grid is 47.
            const std::vector<uint16_t> narrow(shape.indices.begin(), shape.indices.end());
            mesh->AddStream(Semantic("INDEX"), 0, E::F_UINT16_1, indexCount, kAccess, S::USAGE_INDEX, narrow.data());
        }
    }
    if (HasFaces(type)) {
        // Added without data: the next call fills it from POSITION, which therefore has to be in
        // the mesh already.
        mesh->AddStream(Semantic("NORMAL"), 0, halves ? E::F_FLOAT16_3 : E::F_FLOAT32_3, count, kAccess,
                        S::USAGE_VERTEX);
        KyRecomputeNormals(mesh, Semantic("POSITION"), 0, Semantic("NORMAL"), 0, 0, true);
    }
    mesh->RecomputeBound(true);
    mesh->UpdateCachedPrimitiveCount();
    return mesh;
}

// The normals of submesh 0 as floats.
std::vector<float> NormalValues(const KyMesh* mesh) {
    // The range points into the locked stream, so the values are copied out before the lock ends
    // with this function. Check can then rewrite the normals and still hold the old ones.
    const KyDataStreamLock lock(mesh, Semantic("NORMAL"), 0, 0, S::LOCK_READ | S::LOCK_TOOL_READ);
    const KyDataStreamLock::Range range = lock.GetElementRange(0);
    std::vector<float> values;
    for (uint32_t v = 0; v < range.m_count; ++v) {
        const uint8_t* at = range.m_pointer + static_cast<size_t>(v) * range.m_stride;
        for (int i = 0; i < 3; ++i) {
            if (lock.GetFormat() == E::F_FLOAT32_3) {
                float f;
                std::memcpy(&f, at + 4 * i, sizeof(f));
                values.push_back(f);
            } else {
                uint16_t h;
                std::memcpy(&h, at + 2 * i, sizeof(h));
                values.push_back(KyHalfToFloat(h));
            }
        }
    }
    return values;
}

// A strip of panels in screen space, grown past its first capacity.
KyPointer<KyMesh> MakeScreenElements() {
    KyPointer<KyMeshScreenElements> panels(new KyMeshScreenElements(false, true, 1, 2, 2, 8, 8, 4, 4));
    panels->SetName(KyFixedString("screen_elements"));
    for (int i = 0; i < 5; ++i) {
        const int32_t handle = panels->Insert(4);
        panels->SetRectangle(handle, 0.05f + 0.18f * static_cast<float>(i), 0.8f, 0.15f, 0.1f);
        panels->SetTextureRectangle(handle, 0, 0.0f, 0.0f, 1.0f, 1.0f);
    }
    panels->UpdateBound();
    return KyPointer<KyMesh>(panels.Get());
}

}  // namespace

KyPointer<KyNode> BuildScene() {
    KyPointer<KyNode> root(new KyNode());
    root->SetName(KyFixedString("meshes"));
    for (uint32_t type = 0; type < KyMesh::PRIMITIVE_MAX; ++type)
        for (const bool halves : {false, true}) root->AttachChild(MakeMesh(type, halves));
    root->AttachChild(MakeScreenElements());
    root->Update(0.0f);
    return root;
}

CheckResult Check() {
    CheckResult result;
    KyPointer<KyNode> built = BuildScene();
    KyStream out;
    out.InsertObject(built);
    char* buffer = nullptr;
    uint32_t size = 0;
    if (!out.Save(buffer, size)) {
        result.error = "the scene could not be saved";
        return result;
    }
    KyStream in;
    const bool loaded = in.Load(buffer, size);
    tov::Free(buffer);
    KyNode* root = loaded ? KyDynamicCast<KyNode>(in.GetObjectAt(0)) : nullptr;
    if (root == nullptr) {
        // Also reached when the load succeeds but the first object is not a KyNode.
        result.error = std::string("the scene did not load: ") + in.GetLastErrorMessage();
        return result;
    }
    // Has to come before the loop, which overwrites bounds and normals in the loaded tree.
    result.equal = root->IsEqual(built);
    for (uint32_t i = 0; i < root->GetArrayCount(); ++i) {
        auto* mesh = KyDynamicCast<KyMesh>(root->GetAt(i));
        if (mesh == nullptr) continue;
        ++result.meshes;
        const KyBound stored = mesh->GetModelBound();
        // Clears the loaded bound first; otherwise a recompute that did nothing would still
        // compare equal.
        mesh->SetModelBound(KyBound());
        mesh->RecomputeBound(true);
        if (mesh->GetModelBound() == stored) ++result.boundsEqual;
        if (!mesh->ContainsData(Semantic("NORMAL"), 0)) continue;
        ++result.normalMeshes;
        const std::vector<float> before = NormalValues(mesh);
        // Compared float for float, with no tolerance. A recompute that reports failure counts as
        // unequal, because the second half is then skipped.
        if (KyRecomputeNormals(mesh, Semantic("POSITION"), 0, Semantic("NORMAL"), 0, 0, true) &&
            NormalValues(mesh) == before)
            ++result.normalsEqual;
    }
    return result;
}

// ---- Three-stage workflows

namespace {

constexpr uint32_t kElements = 1024;
constexpr int32_t kBlock = 256;
// Far below what the stages yield: inputs run from 0 to 96 and the last stage gives 5.25 to
// 149.25, so no real result is taken for an unset one.
constexpr float kUnset = -1.0e9f;

// out = f(in), a little arithmetic per element so blocks cost something.
class StageKernel : public KySluicewayKernel {
public:
    StageKernel(const char* name, float add, float scale) : KySluicewayKernel(name), m_add(add), m_scale(scale) {}
    // One call handles one block, and the same kernel object serves the tasks of several chains.
    // So it only reads its two members and puts its results in the output alone.
    void Execute(KySluicewayWorkload& workload) override {
        const KySluicewayStreamBlock& in = workload.GetInput(0);
        const KySluicewayStreamBlock& out = workload.GetOutput(0);
        for (uint32_t e = 0; e < out.m_count; ++e) {
            const float value = *in.Element<float>(e);
            // An unwritten input stays unset: a stage that ran too early shows.
            *out.Element<float>(e) = value == kUnset ? kUnset : Apply(value);
        }
    }
    float Apply(float value) const {
        float x = value;
        // x * 1 + 0 gives x back, so the loop takes time without changing the value. For an input
        // of 5 the three stages give (5 + 1) * 2 = 12, (12 - 3) * 0.5 = 4.5 and (4.5 + 4) * 1.5 =
        // 12.75.
        for (int i = 0; i < 8; ++i) x = std::fma(x, 1.0f, 0.0f);
        return (x + m_add) * m_scale;
    }

private:
    float m_add;
    float m_scale;
};

// One workflow with its own data: stage i reads data[i] and writes data[i + 1], so a middle array
// ties two stages together. The streams are built on raw pointers into the vectors, whose storage
// must therefore not move.
struct Chain {
    std::vector<float> data[4];
    std::unique_ptr<KySluicewayStream> streams[4];
    KySluicewayWorkflow* workflow = nullptr;

    Chain(uint32_t seed, StageKernel* kernels[3]) {
        for (int i = 0; i < 4; ++i) {
            data[i].assign(kElements, kUnset);
            streams[i] = std::make_unique<KySluicewayStream>(data[i].data(), sizeof(float), kElements);
        }
        // The seed shifts the inputs, so neighbouring chains differ: with seed 1, element 0 holds
        // 1 and element 96 holds 0. Whole numbers this small stay exact in float through the three
        // stages.
        for (uint32_t e = 0; e < kElements; ++e) data[0][e] = static_cast<float>((seed + e) % 97);
        workflow = KySluicewayWorkflow::GetFreeWorkflow();
        // Added last stage first: the staging, not the order, must put them
        // in sequence.
        for (int stage = 2; stage >= 0 && workflow != nullptr; --stage) {
            KySluicewayTask* task = KySluicewayTask::GetFreeTask(1, 1);
            // Running short of tasks leaves the earliest stages out. data[3] then stays at kUnset
            // and InOrder returns false.
            if (task == nullptr) break;
            task->SetKernel(kernels[stage]);
            task->SetBlockSize(kBlock);
            task->AddInput(streams[stage].get());
            task->AddOutput(streams[stage + 1].get());
            workflow->AddTask(task);
            task->DecRefCount();
        }
    }
    ~Chain() {
        if (workflow != nullptr) workflow->DecRefCount();
    }
    void Reset() {
        // Wipes the results of the previous run, which would otherwise pass InOrder even if
        // nothing ran. The size does not change, so the vectors keep their storage and the
        // streams' pointers stay valid.
        for (int i = 1; i < 4; ++i) data[i].assign(kElements, kUnset);
    }
    bool InOrder(StageKernel* kernels[3]) const {
        for (uint32_t e = 0; e < kElements; ++e)
            if (data[3][e] != kernels[2]->Apply(kernels[1]->Apply(kernels[0]->Apply(data[0][e])))) return false;
        return true;
    }
};

void Restart(uint32_t workers) {
    KySluicewayLibrary::Shutdown();
    KySluicewayLibrary::InitWithWorkers(workers);
}

}  // namespace

TaskRunResult RunWorkflows(uint32_t workers, uint32_t count, uint32_t inFlight) {
    TaskRunResult result;
    Restart(workers);
    StageKernel first("StageOne", 1.0f, 2.0f);
    StageKernel second("StageTwo", -3.0f, 0.5f);
    StageKernel third("StageThree", 4.0f, 1.5f);
    StageKernel* kernels[3] = {&first, &second, &third};
    // With 0 there would be no chains, batches of 0 and a loop that never ends.
    if (inFlight == 0) inFlight = 1;
    {
        // The chains live in this inner block so that their workflows are released before
        // Restart(0) shuts the task system down.
        std::vector<std::unique_ptr<Chain>> chains;
        for (uint32_t i = 0; i < inFlight && i < count; ++i) chains.push_back(std::make_unique<Chain>(i, kernels));
        KySluicewayManager* manager = KySluicewayManager::Get();
        const auto start = std::chrono::steady_clock::now();
        uint32_t done = 0;
        while (done < count && manager != nullptr) {
            // The last batch may be smaller: 450 workflows with 200 in flight run as 200, 200 and
            // 50.
            const uint32_t batch = std::min<uint32_t>(count - done, static_cast<uint32_t>(chains.size()));
            for (uint32_t i = 0; i < batch; ++i) {
                chains[i]->Reset();
                if (!manager->Submit(chains[i]->workflow, i % KySluicewayWorkflow::kPriorityCount)) break;
            }
            for (uint32_t i = 0; i < batch; ++i) {
                KySluicewayManager::Wait(chains[i]->workflow, -1);
                ++result.workflows;
                if (chains[i]->InOrder(kernels)) ++result.inOrder;
            }
            done += batch;
        }
        // The time includes resetting and checking the arrays, which this thread does in either
        // mode.
        result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // Leaves the task system in immediate mode, whatever number of workers was asked for.
    Restart(0);
    return result;
}

}  // namespace meshgen
