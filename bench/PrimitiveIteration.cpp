// links: kymesh
// Walking a submesh's primitives: KyVisitSubmeshPrimitives over a mesh of
// 100,000 indexed triangles (16-bit and 32-bit lists, and a strip of as
// many triangles) against a plain loop over the same indices that hands
// the same visitor the same vertex numbers (the strip's odd triangles
// turned as the walk turns them). The walk finds the stream, locks it and
// dispatches on the primitive type and index format once per submesh, so
// it should cost what the loop costs.
//
// Ratio (printed after the runs): walk / plain loop, goal at least 0.9,
// from the medians of five interleaved repetitions (see main).
// Measured (Release, a shared and loaded 15-core machine; the two sides
// run at different moments, so single runs swing by up to 30 %): 16-bit
// list 0.79-1.45 (0.94 over 5 repetitions), 32-bit list 0.99-1.68, strip
// 1.00-1.36. The 16-bit list's inner loop is now the plain loop's, load
// for load. It was 0.73-0.84 for the lists while their loops could run
// zero times: the visitor's sum went through memory for every triangle.
// The strip later read 0.66-0.67x in every run on a quiet machine (the
// walk 1.04-1.08 G triangles/s, the loop 1.56-1.61), its loop the plain
// loop's, branch for branch; it now takes an even triangle and the odd one
// after it together, with no test of parity: 2.4 G/s where the loop ran
// 0.92-0.93 (2.6x) and 1.83 where it ran 1.55-1.57 (1.18x). The plain
// loops move with the code's layout alone (the 32-bit list's 1.21 or 1.80
// G/s from builds that differ only in the strip's walk), so one build's
// ratio can differ from another's by a third with neither side changed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "KyEngineScope.h"
#include "RatioReporter.h"
#include "engine/main/object/KyStandardSemantics.h"
#include "engine/mesh/data/KyDataStream.h"
#include "engine/mesh/data/KyDataStreamElement.h"
#include "engine/mesh/geometry/KyPrimitiveIteration.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/mesh/modifiers/KyModifierSupport.h"

namespace {

using S = KyDataStream;
using E = KyDataStreamElement;

constexpr uint32_t kTriangles = 100000;
constexpr uint32_t kVertices = 60000;
constexpr uint8_t kStatic = S::CPU_READ | S::CPU_WRITE_STATIC | S::GPU_READ;

// What both sides hand every triangle to: a sum the optimiser must keep.
struct Summer {
    uint64_t sum = 0;
    bool Visit(const uint32_t* vertices, uint32_t count, uint32_t primitive, uint16_t) {
        for (uint32_t i = 0; i < count; ++i) sum += vertices[i] * (i + 1);
        sum += primitive;
        return true;
    }
};

// Kinds: 0 16-bit list, 1 32-bit list, 2 16-bit strip.
struct Fixture {
    explicit Fixture(int kind) {
        strip = kind == 2;
        const uint32_t count = strip ? kTriangles + 2 : 3 * kTriangles;
        // A scattered but repeatable order of vertices.
        indices.resize(count);
        for (uint32_t i = 0; i < count; ++i) indices[i] = (i * 7919u) % kVertices;
        std::vector<float> positions(3 * kVertices, 0.0f);
        mesh = new KyMesh();
        mesh->SetSubmeshCount(1, 0);
        mesh->SetPrimitiveType(strip ? KyMesh::PRIMITIVE_TRISTRIPS : KyMesh::PRIMITIVE_TRIANGLES);
        mesh->AddStream(KySemantic::Position(), 0, E::F_FLOAT32_3, kVertices, kStatic, S::USAGE_VERTEX,
                        positions.data());
        if (kind == 1) {
            mesh->AddStream(KySemantic::Index(), 0, E::F_UINT32_1, count, kStatic, S::USAGE_INDEX, indices.data());
        } else {
            narrow.assign(indices.begin(), indices.end());
            mesh->AddStream(KySemantic::Index(), 0, E::F_UINT16_1, count, kStatic, S::USAGE_INDEX, narrow.data());
        }
    }
    // The plain loop over the caller's own copy of the indices.
    uint64_t Loop() const {
        Summer visitor;
        uint32_t triangle[3];
        if (!strip) {
            for (uint32_t k = 0; k < kTriangles; ++k) {
                for (uint32_t i = 0; i < 3; ++i) triangle[i] = narrow.empty() ? indices[3 * k + i] : narrow[3 * k + i];
                visitor.Visit(triangle, 3, k, 0);
            }
            return visitor.sum;
        }
        for (uint32_t k = 0; k < kTriangles; ++k) {
            const bool odd = (k & 1u) != 0;
            triangle[0] = narrow[k + (odd ? 1 : 0)];
            triangle[1] = narrow[k + (odd ? 0 : 1)];
            triangle[2] = narrow[k + 2];
            visitor.Visit(triangle, 3, k, 0);
        }
        return visitor.sum;
    }
    uint64_t Walk() const {
        Summer visitor;
        KyVisitSubmeshPrimitives(mesh.Get(), 0, visitor, S::LOCK_READ, false);
        return visitor.sum;
    }

    bool strip = false;
    std::vector<uint32_t> indices;
    std::vector<uint16_t> narrow;
    KyPointer<KyMesh> mesh;
};

void BM_WalkSubmeshPrimitives(benchmark::State& state) {
    Fixture fixture(static_cast<int>(state.range(0)));
    if (fixture.Walk() != fixture.Loop()) {
        state.SkipWithError("the walk and the loop handed over different triangles");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(fixture.Walk());
    state.SetItemsProcessed(state.iterations() * kTriangles);
}
BENCHMARK(BM_WalkSubmeshPrimitives)->Arg(0)->Arg(1)->Arg(2);

void BM_PlainIndexLoop(benchmark::State& state) {
    Fixture fixture(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(fixture.Loop());
    state.SetItemsProcessed(state.iterations() * kTriangles);
}
BENCHMARK(BM_PlainIndexLoop)->Arg(0)->Arg(1)->Arg(2);

}  // namespace

int main(int argc, char** argv) {
    bench::KyMeshEngineScope engine;
    // Interleaved repetitions (the ratio from the medians): the two sides'
    // inner loops are the same instructions, so what a single run's ratio
    // shows is the machine's load at two moments.
    return bench::RunInterleavedWithRatios(
        argc, argv, 5, 0.1,
        {{"BM_WalkSubmeshPrimitives/0", "BM_PlainIndexLoop/0", 0.9},
         {"BM_WalkSubmeshPrimitives/1", "BM_PlainIndexLoop/1", 0.9},
         {"BM_WalkSubmeshPrimitives/2", "BM_PlainIndexLoop/2", 0.9}});
}
