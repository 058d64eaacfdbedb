// The kernels on hand-made workloads: bone matrices, the 60 skinning
// loops against a double-precision reference, morphing bit for bit against
// the blending rule, instance culling, and the half conversions they share.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/main/math/KyMath.h"
#include "engine/mesh/kernels/KyBoneMatrix.h"
#include "engine/mesh/kernels/KyCalculateBoneMatricesKernel.h"
#include "engine/mesh/kernels/KyInstanceCullingKernel.h"
#include "engine/mesh/kernels/KyMorphingKernel.h"
#include "engine/mesh/kernels/KySkinningKernels.h"
#include "engine/mesh/tests/KernelTestSupport.h"

namespace meshtest {
namespace {

// ---- Half conversions

TEST(HalfConversion, EncodingTruncatesClampsAndDropsTheTiny) {
    // Each row pairs an input with the exact bit pattern expected, so the sign of zero and the
    // last mantissa bit are checked as well as the value.
    struct Row {
        float value;
        uint16_t half;
    };
    // The smallest magnitude that keeps its value is 2^-14, with exponent field 1 and so pattern
    // 0x0400. The -0.00001 row lies below it and must come out as +0, not 0x8000. At the top,
    // infinity is clamped like 70000, so the encoder yields 0x7BFF and not a half infinity.
    const Row rows[] = {
        {1.0f, 0x3C00},
        {1.0f + 0x1p-10f, 0x3C01},
        {1.0f + 0x1p-11f, 0x3C00},  // truncated, not rounded
        {-0.00001f, 0x0000},        // small negatives give +0
        {0x1p-14f, 0x0400},
        {-0x1p-14f, 0x8400},
        {65504.0f, 0x7BFF},
        {65535.0f, 0x7BFF},
        {70000.0f, 0x7BFF},  // past the largest half: clamped
        {-70000.0f, 0xFBFF},
        {INFINITY, 0x7BFF},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(KyFloatToHalf(row.value), row.half);
    }
}

// Decoding adds 112 to the exponent field and treats only 0x0000 as special. A negative zero
// pattern is therefore an ordinary number: field 0 becomes 112, and 2^(112 - 127) gives -2^-15.
TEST(HalfConversion, DecodingRebasesEveryPatternButZero) {
    EXPECT_EQ(KyHalfToFloat(0x3C00), 1.0f);
    // Compared as bits because -0.0f == 0.0f would hide a wrong sign.
    EXPECT_EQ(Bits(KyHalfToFloat(0x0000)), 0u);
    EXPECT_EQ(KyHalfToFloat(0x8000), -0x1p-15f);
    // Every pattern of a non-zero, non-maximal exponent survives the round trip.
    for (uint32_t h = 0; h < 0x10000; ++h) {
        const uint32_t exponent = (h >> 10) & 0x1F;
        // These two exponents cannot round-trip. Field 0 decodes below 2^-14, which the encoder
        // flushes to +0, and field 31 decodes to 65536 or more, which it clamps to 0x7BFF or
        // 0xFBFF.
        if (exponent == 0 || exponent == 31) continue;
        // ASSERT ends the test at the first bad pattern instead of reporting up to 61440 of them.
        ASSERT_EQ(KyFloatToHalf(KyHalfToFloat(static_cast<uint16_t>(h))), h) << std::hex << h;
    }
}

// ---- Bone matrices

KyTransform Rotation90z() {
    // A default KyTransform is the identity, so changing the upper-left 2×2 entries is enough. The
    // result takes (1, 0, 0) to (0, 1, 0).
    KyTransform t;
    t.rotate.m[0][0] = 0;
    t.rotate.m[0][1] = -1;
    t.rotate.m[1][0] = 1;
    t.rotate.m[1][1] = 0;
    return t;
}

// The streams of one bone-matrix task and its results. worlds and skinToBone run in parallel, one
// entry per bone, and both must hold at least as many entries as the count passed to Run.
struct BoneRun {
    KyBoneTaskParameters parameters;
    std::vector<KyTransform> worlds;
    std::vector<const KyTransform*> worldPointers;
    std::vector<KyTransform> skinToBone;
    std::vector<KyBoneMatrix> out;

    void Run(uint32_t count) {
        // The kernel receives pointers to the world transforms, and adding to worlds can move its
        // elements, so the pointers are collected again on every run.
        worldPointers.clear();
        for (const KyTransform& world : worlds) worldPointers.push_back(&world);
        out.assign(worlds.size(), KyBoneMatrix());
        // 99 marks a matrix the kernel has not written. Since out is also refilled on every run,
        // results of an earlier run cannot pass for those of a later one.
        for (auto& m : out) m.m[0][0] = 99.0f;
        TestWorkload workload;
        // The order of these calls is the kernel's stream order: parameters, world pointers,
        // skin-to-bone transforms, then the output.
        workload.Input(&parameters, sizeof(parameters), 1);
        workload.Input(worldPointers.data(), sizeof(void*), count);
        workload.Input(skinToBone.data(), sizeof(KyTransform), count);
        workload.Output(out.data(), sizeof(KyBoneMatrix), count);
        KyCalculateBoneMatricesKernel kernel;
        workload.Run(kernel, count);
    }
};

// Columns 0 to 2 hold the scaled rotation and column 3 the translation. The comparison allows a
// few units in the last place and takes -0 and 0 as equal.
void ExpectRows(const KyBoneMatrix& m, const std::vector<std::vector<float>>& rows) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(m.m[r][c], rows[r][c]) << "row " << r << " column " << c;
}

TEST(BoneMatrixKernel, EdgeCasesGiveTheirRows) {
    struct Row {
        const char* name;
        KyTransform reference, world, skinToBone;
        std::vector<std::vector<float>> rows;
    };
    KyTransform scale2, scale3, shifted;
    scale2.scale = 2;
    scale3.scale = 3;
    shifted.translate = {1, 0, 0};
    // In the second row the diagonal is 2 × 3 = 6, and the translation 1 of the skin-to-bone
    // transform passes through both scales to become 6 as well. In the third, the quarter turn
    // carries that translation from x to y, so the 1 appears in row 1, column 3.
    const Row rows[] = {
        {"all identity", {}, {}, {}, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}},
        {"scales multiply, the translation scales",
         scale2,
         scale3,
         shifted,
         {{6, 0, 0, 6}, {0, 6, 0, 0}, {0, 0, 6, 0}}},
        {"R rotates S's translation",
         Rotation90z(),
         {},
         shifted,
         {{0, -1, 0, 0}, {1, 0, 0, 1}, {0, 0, 1, 0}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BoneRun run;
        run.parameters.reference = row.reference;
        run.worlds = {row.world};
        run.skinToBone = {row.skinToBone};
        run.Run(1);
        ExpectRows(run.out[0], row.rows);
    }
}

TEST(BoneMatrixKernel, ProductsMatchADoubleReferenceAndTheFlagByteIsNotRead) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    // The 3×3 entries are arbitrary and not a true rotation, so swapped rows and columns or a
    // wrong product order show up in the result. The scale stays between 0.5 and 1.5, so it never
    // collapses a matrix.
    auto transform = [&]() {
        KyTransform t;
        for (auto& row : t.rotate.m)
            for (float& entry : row) entry = value(random);
        t.translate = {value(random) * 3, value(random) * 3, value(random) * 3};
        t.scale = 0.5f + std::fabs(value(random));
        return t;
    };
    BoneRun run;
    run.parameters.reference = transform();
    for (int i = 0; i < 9; ++i) {
        run.worlds.push_back(transform());
        run.skinToBone.push_back(transform());
    }
    run.Run(9);
    // This has to be a copy, because the next Run refills out.
    const std::vector<KyBoneMatrix> first = run.out;
    for (size_t i = 0; i < run.worlds.size(); ++i) {
        // R · W · S in doubles: a point p maps to R(W(S p)).
        const KyTransform* chain[3] = {&run.parameters.reference, &run.worlds[i],
                                       &run.skinToBone[i]};
        // Sends one vector through the chain in doubles, skin-to-bone first and reference last.
        // With direction set the translations are left out, which isolates the linear part of the
        // product.
        auto apply = [&](const double p[3], bool direction, double out[3]) {
            double v[3] = {p[0], p[1], p[2]};
            for (int t = 2; t >= 0; --t) {
                double next[3];
                for (int r = 0; r < 3; ++r) {
                    // next is kept apart from v because each row needs the old values of all three
                    // components.
                    next[r] = 0;
                    for (int c = 0; c < 3; ++c) next[r] += double(chain[t]->rotate.m[r][c]) * v[c];
                    // The scale multiplies the rotated vector before this transform's own
                    // translation is added. A transform's scale therefore acts on translations
                    // applied earlier in the chain but not on its own.
                    next[r] *= chain[t]->scale;
                    if (!direction) next[r] += (&chain[t]->translate.x)[r];
                }
                std::memcpy(v, next, sizeof(v));
            }
            std::memcpy(out, v, sizeof(v));
        };
        // The matrix is recovered column by column. The unit axes sent as directions give columns
        // 0 to 2, and for c = 3 the basis is the zero vector, which sent as a point gives the
        // translation.
        for (int c = 0; c < 4; ++c) {
            const double basis[3] = {c == 0 ? 1.0 : 0.0, c == 1 ? 1.0 : 0.0, c == 2 ? 1.0 : 0.0};
            double column[3];
            apply(basis, c < 3, column);
            for (int r = 0; r < 3; ++r)
                EXPECT_NEAR(run.out[i].m[r][c], column[r], 1e-4 * (1 + std::fabs(column[r])))
                    << i << " " << r << c;
        }
    }
    // The flag is set to a value with every bit on, and the nine matrices must still match the
    // first run byte for byte.
    run.parameters.softwareSkinned = 0xFF;
    run.Run(9);
    EXPECT_EQ(std::memcmp(first.data(), run.out.data(), first.size() * sizeof(KyBoneMatrix)), 0);
    // out still has nine elements here while the streams and the block have none, so the marker in
    // the first matrix has to survive.
    run.Run(0);
    EXPECT_EQ(run.out[0].m[0][0], 99.0f) << "a block of no bones writes nothing";
}

// ---- Skinning

enum class Weights { kFloat3, kFloat4, kHalf4 };
// The formats in which a SkinCase stores its streams. They size and fill the buffers, while the
// key the kernel reads is SkinCase::key.
struct Variant {
    Weights weights;
    bool indices16;
    bool positionHalf;
    bool directionHalf;
    uint32_t key;
};

// The low bits of the format key. 0x01 or 0x02 stands for three or four weights, 0x04 or 0x08 for
// byte or 16-bit indices, and 0x10 or 0x20 for half or float weights. Four half weights with
// 16-bit indices give 0x02 | 0x08 | 0x10 = 0x1A.
uint32_t WeightPart(Weights w, bool indices16) {
    switch (w) {
        case Weights::kFloat3:
            return indices16 ? 0x29 : 0x25;
        case Weights::kFloat4:
            return indices16 ? 0x2A : 0x26;
        default:
            return indices16 ? 0x1A : 0x16;
    }
}

// One kernel's streams in the variant's formats, and what it wrote.
struct SkinCase {
    // Set directions, vertices and variant before Build, which sizes the buffers from them, then
    // call Run and ExpectReference in that order. The reference reads the stored bytes back, so
    // precision lost in filling a half stream does not count as a kernel error.
    static constexpr uint32_t kBones = 6;
    static constexpr uint16_t kSentinel = 0xABCD;
    Variant variant{};
    int directions = 0;  // 0, 1 or 3
    uint32_t vertices = 37;
    // Kept separate from variant so that a test can hand the kernel a key that disagrees with the
    // streams it is given.
    uint32_t key = 0;
    std::vector<KyBoneMatrix> bones;
    // Entry 0 of inputs and outputs is the position, and entries 1 to directions are the direction
    // vectors.
    std::vector<uint8_t> weights, indices, inputs[4], outputs[4];
    uint32_t weightStride = 0, indexStride = 0;

    // A half vector takes 8 bytes because it has a fourth half after its three components. A float
    // vector is three packed floats.
    uint32_t VectorStride(int which) const {
        return (which == 0 ? variant.positionHalf : variant.directionHalf) ? 8 : 12;
    }

    void Build(std::mt19937& random) {
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        bones.resize(kBones);
        for (auto& b : bones)
            for (auto& row : b.m)
                for (float& e : row) e = unit(random) * 2;
        weightStride = variant.weights == Weights::kFloat3   ? 12
                       : variant.weights == Weights::kFloat4 ? 16
                                                             : 8;
        indexStride = variant.indices16 ? 8 : 4;
        weights.assign(vertices * weightStride, 0);
        indices.assign(vertices * indexStride, 0);
        for (uint32_t v = 0; v < vertices; ++v) {
            for (int k = 0; k < 4; ++k) {
                // Three weights of at most 0.33 sum to at most 0.99, so the derived fourth stays
                // positive. The stored 0.5 is a decoy: a kernel that read it would in general miss
                // the reference.
                const float w = k < 3 ? std::fabs(unit(random)) * 0.33f
                                      : 0.5f;  // a stored fourth is never read
                if (variant.weights == Weights::kHalf4) {
                    const uint16_t h = KyFloatToHalf(w);
                    std::memcpy(&weights[v * 8 + 2 * k], &h, 2);
                } else if (k < 3 || variant.weights == Weights::kFloat4) {
                    // Three-float weights have a stride of 12, so writing a fourth would run into
                    // the next vertex, and for the last vertex past the end of the buffer.
                    std::memcpy(&weights[v * weightStride + 4 * k], &w, 4);
                }
                // The index is below 6 and fits both index formats. The same bone may be drawn
                // more than once for a vertex, in which case its weights add up.
                const uint32_t bone = random() % kBones;
                if (variant.indices16) {
                    const int16_t i = static_cast<int16_t>(bone);
                    std::memcpy(&indices[v * 8 + 2 * k], &i, 2);
                } else {
                    indices[v * 4 + k] = static_cast<uint8_t>(bone);
                }
            }
        }
        for (int which = 0; which <= directions; ++which) {
            const uint32_t stride = VectorStride(which);
            inputs[which].assign(vertices * stride, 0);
            outputs[which].assign(vertices * stride, 0);
            for (uint32_t v = 0; v < vertices; ++v) {
                for (int c = 0; c < 3; ++c) {
                    const float x = unit(random) * 2;
                    if (stride == 8) {
                        const uint16_t h = KyFloatToHalf(x);
                        std::memcpy(&inputs[which][v * 8 + 2 * c], &h, 2);
                    } else {
                        std::memcpy(&inputs[which][v * 12 + 4 * c], &x, 4);
                    }
                }
                // The marker goes into the output alone and the input's fourth half stays 0, so a
                // kernel that copies the whole 8-byte vector is caught as well as one that
                // overwrites the fourth half.
                if (stride == 8) std::memcpy(&outputs[which][v * 8 + 6], &kSentinel, 2);
            }
        }
    }

    // The kernel over two blocks, so block offsets count.
    void Run(KySluicewayKernel& kernel) {
        // With 37 vertices the blocks cover 0 to 19 and 20 to 36. vertices must not be below 20,
        // as the second count is an unsigned subtraction.
        for (uint32_t first : {0u, 20u}) {
            const uint32_t count = first == 0 ? 20 : vertices - 20;
            TestWorkload workload;
            // The stream order is key, bones, weights, indices, the input vectors, then the output
            // vectors. The key and the bones belong to the whole workload and take no offset,
            // while the per-vertex streams start at first times their stride.
            workload.Input(&key, 4, 1);
            workload.Input(bones.data(), sizeof(KyBoneMatrix), kBones);
            workload.Input(weights.data(), weightStride, count, first * weightStride);
            workload.Input(indices.data(), indexStride, count, first * indexStride);
            for (int which = 0; which <= directions; ++which)
                workload.Input(inputs[which].data(), VectorStride(which), count,
                               first * VectorStride(which));
            for (int which = 0; which <= directions; ++which)
                workload.Output(outputs[which].data(), VectorStride(which), count,
                                first * VectorStride(which));
            workload.Run(kernel, count, first);
        }
    }

    // Copies the component out of the byte buffer, which avoids reading it through a pointer of
    // another type. Halves are widened with KyHalfToFloat, the inverse of what Build used.
    static double ReadComponent(const uint8_t* element, bool half, int c) {
        if (half) {
            uint16_t h;
            std::memcpy(&h, element + 2 * c, 2);
            return KyHalfToFloat(h);
        }
        float f;
        std::memcpy(&f, element + 4 * c, 4);
        return f;
    }

    // Recomputes each vertex in doubles: blend the four bone matrices by weight, transform each
    // vector by the blend, and normalise the directions. A failed ASSERT leaves this method but
    // not the calling test, so later variants still run.
    void ExpectReference() const {
        for (uint32_t v = 0; v < vertices; ++v) {
            double w[4];
            for (int k = 0; k < 3; ++k)
                w[k] = ReadComponent(&weights[v * weightStride], variant.weights == Weights::kHalf4,
                                     k);
            // The fourth weight comes from the other three as stored, so for half weights it also
            // takes up what truncation removed from them.
            w[3] = 1.0 - w[0] - w[1] - w[2];
            double m[3][4] = {};
            for (int k = 0; k < 4; ++k) {
                uint32_t bone;
                if (variant.indices16) {
                    int16_t i;
                    std::memcpy(&i, &indices[v * 8 + 2 * k], 2);
                    bone = static_cast<uint32_t>(i);
                } else {
                    bone = indices[v * 4 + k];
                }
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < 4; ++c) m[r][c] += w[k] * bones[bone].m[r][c];
            }
            for (int which = 0; which <= directions; ++which) {
                const bool half = which == 0 ? variant.positionHalf : variant.directionHalf;
                const uint32_t stride = VectorStride(which);
                double p[3], out[3], length = 0;
                for (int c = 0; c < 3; ++c)
                    p[c] = ReadComponent(&inputs[which][v * stride], half, c);
                for (int r = 0; r < 3; ++r) {
                    // Positions take the translation column and directions do not, since moving a
                    // bone must not bend a normal.
                    out[r] = m[r][0] * p[0] + m[r][1] * p[1] + m[r][2] * p[2] +
                             (which == 0 ? m[r][3] : 0.0);
                    length += out[r] * out[r];
                }
                length = std::sqrt(length);
                for (int r = 0; r < 3; ++r) {
                    // A direction whose length is at most 1e-6 is expected to be zero, which also
                    // keeps the reference from dividing by zero.
                    const double expected =
                        which == 0 ? out[r] : (length > 1e-6 ? out[r] / length : 0.0);
                    const double got = ReadComponent(&outputs[which][v * stride], half, r);
                    // Truncating to a half can cost nearly 2^-10 of the value, about 0.001, so
                    // half outputs get the wider 3e-3. The 1 + |expected| factor keeps the bound
                    // usable near zero and lets it grow with large values.
                    const double tolerance = (half ? 3e-3 : 2e-5) * (1 + std::fabs(expected));
                    ASSERT_NEAR(got, expected, tolerance)
                        << "vertex " << v << " vector " << which << " row " << r;
                }
                if (half) {
                    uint16_t fourth;
                    std::memcpy(&fourth, &outputs[which][v * 8 + 6], 2);
                    ASSERT_EQ(fourth, kSentinel) << "the fourth half keeps its bits";
                }
            }
        }
    }
};

// A kernel type together with the streams it expects. make returns a new kernel that the caller
// owns, and the tests put it in a unique_ptr at once.
struct KernelKind {
    const char* name;
    int directions;
    bool positionHalf;
    KySluicewayKernel* (*make)();
};

// KeysAKernelDoesNotTake refers to these entries by index, so inserting or reordering entries
// means updating its rows.
const KernelKind kKinds[] = {
    {"P with half positions", 0, true,
     [] { return static_cast<KySluicewayKernel*>(new KySkinningKernelP()); }},
    {"P with float positions", 0, false,
     [] { return static_cast<KySluicewayKernel*>(new KySkinningKernelP()); }},
    {"PN16", 1, true, [] { return static_cast<KySluicewayKernel*>(new KySkinningKernelPN16()); }},
    {"PN32", 1, false, [] { return static_cast<KySluicewayKernel*>(new KySkinningKernelPN32()); }},
    {"PNBT16", 3, true,
     [] { return static_cast<KySluicewayKernel*>(new KySkinningKernelPNBT16()); }},
    {"PNBT32", 3, false,
     [] { return static_cast<KySluicewayKernel*>(new KySkinningKernelPNBT32()); }},
};

TEST(SkinningKernels, EverySixtyVariantsMatchesADoubleReference) {
    std::mt19937 random(11);
    int variants = 0;
    for (const KernelKind& kind : kKinds) {
        // P's two position forms are its two vector parts; the others take
        // half and float directions.
        const std::vector<bool> directionForms =
            kind.directions == 0 ? std::vector<bool>{false} : std::vector<bool>{true, false};
        // The two position entries run 1 × 3 × 2 = 6 variants each and the other four 2 × 3 × 2 =
        // 12 each, which makes 12 + 48 = 60.
        for (bool directionHalf : directionForms) {
            for (Weights weights : {Weights::kFloat3, Weights::kFloat4, Weights::kHalf4}) {
                for (bool indices16 : {false, true}) {
                    SkinCase skin;
                    skin.directions = kind.directions;
                    skin.variant = {weights, indices16, kind.positionHalf, directionHalf, 0};
                    // Half positions set 0x80 and float ones 0x100, half directions 0x400 and
                    // float ones 0x800. Three float weights with byte indices, half positions and
                    // half directions give 0x25 | 0x80 | 0x400 = 0x4A5.
                    skin.key = WeightPart(weights, indices16) | (kind.positionHalf ? 0x80 : 0x100) |
                               (directionHalf ? 0x400 : 0x800);
                    SCOPED_TRACE(std::string(kind.name) + " key " + std::to_string(skin.key));
                    // The generator is shared by the whole loop, so each variant gets fresh data,
                    // and adding a variant changes the data of those after it.
                    skin.Build(random);
                    std::unique_ptr<KySluicewayKernel> kernel(kind.make());
                    skin.Run(*kernel);
                    skin.ExpectReference();
                    ++variants;
                }
            }
        }
    }
    EXPECT_EQ(variants, 60);
}

TEST(SkinningKernels, KeysAKernelDoesNotTakeWriteNothing) {
    struct Row {
        const char* name;
        int kind;  // index into kKinds
        uint32_t key;
    };
    // Each key has one part that the chosen kernel refuses. The fourth sets neither position bit,
    // 0x080 nor 0x100, and the last sets neither weight width bit, 0x010 nor 0x020.
    const Row rows[] = {
        {"F_FLOAT16_3 weights (0x001 | 0x010)", 3, 0x011 | 0x004 | 0x900},
        {"PN16 given float positions", 2, 0x25 | 0x100 | 0x800},
        {"PN32 given half positions", 3, 0x25 | 0x080 | 0x800},
        {"a position of another size", 1, 0x25 | 0x040 | 0x800},
        {"byte weights have no width bit", 1, 0x002 | 0x004 | 0x100 | 0x800},
    };
    std::mt19937 random(3);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SkinCase skin;
        skin.directions = kKinds[row.kind].directions;
        // The streams keep the position format the kernel is made for, so the key is the one thing
        // out of place.
        skin.variant = {Weights::kFloat3, false, kKinds[row.kind].positionHalf, false, 0};
        skin.key = row.key;
        skin.Build(random);
        // Taken after Build, which allocates the outputs and plants the markers in half streams.
        // The comparison below covers the position output.
        const std::vector<uint8_t> before = skin.outputs[0];
        std::unique_ptr<KySluicewayKernel> kernel(kKinds[row.kind].make());
        skin.Run(*kernel);
        EXPECT_EQ(skin.outputs[0], before);
    }
    // This is 0x906, the key of the last row above, so the key Make builds for byte weights is one
    // the kernel leaves alone.
    EXPECT_EQ(KySkinningFormatKey::Make(4, 4, 4, 12, 12), 0x002u | 0x004u | 0x100u | 0x800u)
        << "F_NORMUINT8_4 weights get neither width bit";
    // This is 0x915, the key of the first row: the 6 in the third argument sets the half width
    // bit, but together with three weights instead of four.
    EXPECT_EQ(KySkinningFormatKey::Make(3, 4, 6, 12, 12),
              0x001u | 0x004u | 0x010u | 0x100u | 0x800u);
}

TEST(SkinningKernels, ThePositionKernelSkinsWhateverNormalsItDoesNotRead) {
    // A mesh with half "NORMAL_BP" but no "NORMAL" gets the position kernel
    // and a key naming half normals.
    std::mt19937 random(9);
    SkinCase skin;
    skin.variant = {Weights::kFloat3, false, false, false, 0};
    // 0x400 names half directions although no direction stream is bound, since directions stays 0.
    // The position kernel has to accept the key all the same.
    skin.key = 0x25 | 0x100 | 0x400;
    skin.Build(random);
    KySkinningKernelP kernel;
    skin.Run(kernel);
    skin.ExpectReference();
}

TEST(SkinningKernels, TheFourthWeightIsOneLessTheOthersAndDirectionsAreUnitized) {
    // Bone 0 moves by +10 in x, bone 1 by +20: weights (0.2, 0.2, 0.2) on
    // bones 0, 0, 0 and the rest on bone 1 give 6 + 0.4 × 20.
    KyBoneMatrix bones[2];
    for (int b = 0; b < 2; ++b) {
        bones[b].m[0][0] = bones[b].m[1][1] = bones[b].m[2][2] = 1.0f;
        bones[b].m[0][3] = 10.0f * (b + 1);
    }
    // The stored fourth weight is again wrong on purpose. Using 0.5 would move the point to 6 +
    // 0.5 × 20 = 16, while the derived 0.4 gives 14.
    const float weights[4] = {0.2f, 0.2f, 0.2f, 0.5f};
    const uint8_t indices[4] = {0, 0, 0, 1};
    const float positions[3] = {0, 0, 0};
    // The zero normal covers the case where dividing by the length would give NaN, and the one of
    // length 2 must come back with length 1.
    const float normals[2][3] = {{0, 0, 0}, {0, 0, 2}};
    const uint32_t key = 0x26 | 0x100 | 0x800;
    for (int which = 0; which < 2; ++which) {
        // The normal starts at 7 so that the expected zero has to be written by the kernel.
        float position[3] = {}, normal[3] = {7, 7, 7};
        TestWorkload workload;
        workload.Input(const_cast<uint32_t*>(&key), 4, 1);
        workload.Input(bones, sizeof(KyBoneMatrix), 2);
        workload.Input(const_cast<float*>(weights), 16, 1);
        workload.Input(const_cast<uint8_t*>(indices), 4, 1);
        workload.Input(const_cast<float*>(positions), 12, 1);
        workload.Input(const_cast<float*>(normals[which]), 12, 1);
        workload.Output(position, 12, 1);
        workload.Output(normal, 12, 1);
        KySkinningKernelPN32 kernel;
        workload.Run(kernel, 1);
        EXPECT_NEAR(position[0], 0.6 * 10 + 0.4 * 20, 1e-5);
        if (which == 0)
            EXPECT_EQ(normal[2], 0.0f) << "a zero normal stays zero";
        else
            EXPECT_FLOAT_EQ(normal[2], 1.0f);
    }
}

// ---- Morphing

using Half = uint16_t;

// The blending rule as written: float sums, target 0 first.
uint16_t EncodeRule(float v) {
    // Both bounds are strict, so ±2^-14 themselves are kept. NaN needs its own test because it
    // fails every comparison.
    if (std::isnan(v) || (v > -0x1p-14f && v < 0x1p-14f)) return 0;
    if (std::fabs(v) >= 65504.0f) return v < 0 ? 0xFBFF : 0x7BFF;
    const uint32_t b = Bits(v);
    // The guards leave float exponents 113 to 142, so the rebased field runs from 1 to 30 and
    // cannot spill into the sign. For 1.0f the exponent is 127 and 127 - 112 = 15, giving 15 << 10
    // = 0x3C00; the lower 13 mantissa bits are cut off.
    return static_cast<uint16_t>(((b >> 16) & 0x8000) | ((((b >> 23) & 0xFF) - 112) << 10) |
                                 ((b >> 13) & 0x3FF));
}
float DecodeRule(uint16_t h) {
    // Only the all-zero pattern means zero. EncodeRule never produces 0x8000, so no encoded value
    // meets the -2^-15 that this pattern decodes to.
    if (h == 0) return 0.0f;
    return FromBits((uint32_t(h & 0x8000) << 16) | (((uint32_t(h >> 10) & 0x1F) + 112) << 23) |
                    (uint32_t(h & 0x3FF) << 13));
}

// One morph run. Set code and vertices before AddTarget, which takes its stride from them, and
// give one weight per target. The vectors and control are bound by address, so they must stay put
// while the kernel runs.
struct MorphCase {
    // The code combines flags: in the values used here 1 or 2 selects half or float output, 4 or 8
    // half or float targets, and 16 adds normalisation. 10 is float targets to float output.
    uint16_t code = 10;
    uint32_t vertices = 5;
    // Stays 12 for half output too unless a test changes it, which leaves 6 spare bytes after the
    // three halves.
    uint32_t outputStride = 12;
    std::vector<float> weights;
    std::vector<std::vector<uint8_t>> targets;
    std::vector<uint8_t> output;
    KyMorphingKernel::Control control;

    bool TargetsHalf() const { return (code & KyMorphingKernel::MORPH_TARGETS_FLOAT16) != 0; }
    bool OutputHalf() const { return (code & KyMorphingKernel::MORPH_OUTPUT_FLOAT16) != 0; }
    uint32_t TargetStride() const { return TargetsHalf() ? 8 : 12; }

    // values must hold three floats per vertex. For half targets the fourth half of each element
    // is left at 0.
    void AddTarget(const std::vector<float>& values) {
        std::vector<uint8_t> bytes(vertices * TargetStride(), 0);
        for (uint32_t i = 0; i < vertices * 3; ++i) {
            const uint32_t v = i / 3, c = i % 3;
            if (TargetsHalf()) {
                const Half h = KyFloatToHalf(values[i]);
                std::memcpy(&bytes[v * 8 + 2 * c], &h, 2);
            } else {
                std::memcpy(&bytes[v * 12 + 4 * c], &values[i], 4);
            }
        }
        targets.push_back(bytes);
    }
    void Run() {
        // Fills an empty buffer with 0x5A so that untouched bytes can be recognised afterwards.
        if (output.empty()) output.assign(vertices * outputStride, 0x5A);
        // The target count in control must equal the number of target streams bound below, which
        // follow the weights and the control word.
        control = {code, static_cast<uint16_t>(targets.size())};
        TestWorkload workload;
        workload.Input(weights.data(), 4, static_cast<uint32_t>(weights.size()));
        workload.Input(&control, 4, 1);
        for (auto& target : targets) workload.Input(target.data(), TargetStride(), vertices);
        workload.Output(output.data(), outputStride, vertices);
        KyMorphingKernel kernel;
        workload.Run(kernel, vertices);
    }
    // Decodes with DecodeRule and not the shared KyHalfToFloat, so the expected values do not rest
    // on the helper the kernels share.
    float Read(const std::vector<uint8_t>& bytes, uint32_t v, uint32_t c, bool half,
               uint32_t stride) const {
        if (half) {
            Half h;
            std::memcpy(&h, &bytes[v * stride + 2 * c], 2);
            return DecodeRule(h);
        }
        float f;
        std::memcpy(&f, &bytes[v * stride + 4 * c], 4);
        return f;
    }
};

TEST(MorphingKernel, EveryCodeBlendsBitForBitByTheRule) {
    std::mt19937 random(5);
    std::uniform_real_distribution<float> value(-3.0f, 3.0f);
    for (uint16_t code : {5, 6, 9, 10, 21, 22, 25, 26}) {
        SCOPED_TRACE(code);
        MorphCase morph;
        morph.code = code;
        morph.vertices = 23;
        for (int t = 0; t < 6; ++t) {
            std::vector<float> values(morph.vertices * 3);
            for (float& v : values) v = value(random);
            morph.AddTarget(values);
            morph.weights.push_back(0.9f - 0.13f * t);
        }
        morph.Run();
        const bool normalize = (code & KyMorphingKernel::MORPH_NORMALIZE) != 0;
        for (uint32_t v = 0; v < morph.vertices; ++v) {
            float sums[3] = {0, 0, 0};
            for (size_t k = 0; k < morph.targets.size(); ++k)
                for (uint32_t c = 0; c < 3; ++c) {
                    const float x = morph.Read(morph.targets[k], v, c, morph.TargetsHalf(),
                                               morph.TargetStride());
                    // The product is rounded to float before it is added, and targets are summed
                    // in order. Float addition is not associative, so another order or a fused
                    // multiply-add could change the last bit and fail the exact comparisons.
                    const float product = morph.weights[k] * x;
                    sums[c] = sums[c] + product;
                }
            if (morph.OutputHalf()) {
                uint16_t expected[3] = {EncodeRule(sums[0]), EncodeRule(sums[1]),
                                        EncodeRule(sums[2])};
                if (normalize) {
                    // The quantised vector is the one normalised.
                    KyPoint3 q{DecodeRule(expected[0]), DecodeRule(expected[1]),
                               DecodeRule(expected[2])};
                    // Normalising starts from the truncated halves and its result is encoded
                    // again, so the expected output passes through two truncations. Normalising
                    // the float sums first could differ in the last bit.
                    KyUnitize(q);
                    expected[0] = EncodeRule(q.x);
                    expected[1] = EncodeRule(q.y);
                    expected[2] = EncodeRule(q.z);
                }
                for (uint32_t c = 0; c < 3; ++c) {
                    Half got;
                    std::memcpy(&got, &morph.output[v * 12 + 2 * c], 2);
                    ASSERT_EQ(got, expected[c]) << "vertex " << v << " component " << c;
                }
            } else if (!normalize) {
                // Compared as bits, so even the sign of a zero must match.
                for (uint32_t c = 0; c < 3; ++c)
                    ASSERT_EQ(Bits(morph.Read(morph.output, v, c, false, 12)), Bits(sums[c]))
                        << v << " " << c;
            } else {
                // The table square root is good to about 1%: unit length and
                // the blended direction.
                const double length =
                    std::sqrt(double(sums[0]) * sums[0] + double(sums[1]) * sums[1] +
                              double(sums[2]) * sums[2]);
                for (uint32_t c = 0; c < 3; ++c)
                    ASSERT_NEAR(morph.Read(morph.output, v, c, false, 12), sums[c] / length, 0.02)
                        << v << " " << c;
            }
        }
    }
}

TEST(MorphingKernel, InvalidCodesWriteNothingAndNoTargetsWriteZeros) {
    // 7 and 27 set both output bits, 1 and 2, and 0 sets none, so in each case the output format
    // is undefined.
    for (uint16_t code : {0, 7, 27}) {
        SCOPED_TRACE(code);
        MorphCase morph;
        morph.code = code;
        morph.AddTarget(std::vector<float>(15, 1.0f));
        morph.weights = {1.0f};
        morph.Run();
        EXPECT_EQ(morph.output, std::vector<uint8_t>(morph.vertices * 12, 0x5A));
    }
    // With no targets the sums stay at zero and must still be written over the 0x5A fill. Codes 21
    // and 26 also normalise, so this covers a zero vector there.
    for (uint16_t code : {5, 10, 21, 26}) {
        SCOPED_TRACE(code);
        MorphCase morph;
        morph.code = code;
        morph.Run();
        for (uint32_t v = 0; v < morph.vertices; ++v)
            for (uint32_t c = 0; c < 3; ++c)
                EXPECT_EQ(morph.Read(morph.output, v, c, morph.OutputHalf(), 12), 0.0f);
    }
}

TEST(MorphingKernel, TheSmallestHalvesKeepTheirSignAndBytesBetweenElementsStay) {
    MorphCase morph;
    morph.code = 9;  // float targets, half output
    morph.vertices = 1;
    // The first two values sit exactly on the 2^-14 limit and must survive with their signs. The
    // third is under it and becomes +0 despite its minus sign.
    morph.AddTarget({-0x1p-14f, 0x1p-14f, -1e-5f});
    morph.weights = {1.0f};
    morph.outputStride = 16;  // interleaved: ten bytes after the halves
    morph.Run();
    Half h[3];
    std::memcpy(h, morph.output.data(), 6);
    EXPECT_EQ(h[0], 0x8400);
    EXPECT_EQ(h[1], 0x0400);
    EXPECT_EQ(h[2], 0x0000);
    for (uint32_t b = 6; b < 16; ++b) EXPECT_EQ(morph.output[b], 0x5A) << b;

    MorphCase normals;
    normals.code = 26;
    normals.vertices = 3;
    // The three floats take 12 bytes, so bytes 12 to 19 of each element must keep the fill. The
    // targets are (3, 0, 0), (0, 4, 0) and a zero vector.
    normals.outputStride = 20;
    normals.AddTarget({3, 0, 0, 0, 4, 0, 0, 0, 0});
    normals.weights = {1.0f};
    normals.Run();
    for (uint32_t v = 0; v < 3; ++v)
        for (uint32_t b = 12; b < 20; ++b)
            EXPECT_EQ(normals.output[v * 20 + b], 0x5A) << v << " " << b;
    EXPECT_NEAR(normals.Read(normals.output, 0, 0, false, 20), 1.0f, 0.02f);
    EXPECT_EQ(normals.Read(normals.output, 2, 0, false, 20), 0.0f) << "a zero normal stays zero";
}

TEST(MorphingKernel, SeventyThousandVerticesAreOneWholeBlock) {
    MorphCase morph;
    morph.code = 10;
    // More than 65535, so a 16-bit vertex count would wrap to 4464 and leave most of the output
    // unwritten.
    morph.vertices = 70000;
    std::vector<float> values(morph.vertices * 3);
    // Whole numbers below 977 are exact in float, and one target of weight 1 returns them
    // unchanged, so a plain memcmp works. A read displaced by 65536 vertices, or 196608 floats,
    // would be noticed, since 196608 mod 977 is 231 and not 0.
    for (uint32_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i % 977);
    morph.AddTarget(values);
    morph.weights = {1.0f};
    morph.Run();
    EXPECT_EQ(std::memcmp(morph.output.data(), values.data(), values.size() * 4), 0);
}

// ---- Instance culling

struct CullCase {
    // A unit sphere at the origin, so unless a test replaces it an instance's signed distance to
    // plane 0 is its x and its radius is its scale.
    KyBound model{{0, 0, 0}, 1.0f};
    KyPlane planes[6];
    // Carried from one Run to the next. It holds the number of instances written so far, and so
    // where the next block continues.
    uint32_t counter = 0;
    // Each record is a 3×4 matrix stored by rows, 12 floats or 48 bytes, with the translation at
    // offsets 3, 7 and 11. scales holds the matching uniform scale and must grow with records.
    std::vector<float> records;
    std::vector<float> scales;
    std::vector<float> rendered;
    std::vector<float> scratch;

    CullCase() {
        // Plane 0: inside where x > 0; the others far away.
        planes[0] = {{1, 0, 0}, 0.0f};
        // These hold wherever y is above -1e6, which is true of every instance in the tests, so
        // plane 0 alone decides.
        for (int p = 1; p < 6; ++p) planes[p] = {{0, 1, 0}, -1e6f};
    }
    void Add(float x, float scale = 1.0f) {
        KyTransform t;
        t.translate = {x, 0, 0};
        t.scale = scale;
        const float record[12] = {scale, 0, 0, x, 0, scale, 0, 0, 0, 0, scale, 0};
        records.insert(records.end(), record, record + 12);
        scales.push_back(scale);
    }
    // elements: the workload's element count, the blocks' counts being count.
    void Run(uint32_t first, uint32_t count, uint32_t elements = ~0u) {
        const uint32_t n = static_cast<uint32_t>(scales.size());
        // resize keeps what earlier blocks appended; clearing the buffers here would lose the
        // first block's output in a two-block test.
        rendered.resize(n * 12, -1.0f);
        scratch.resize(n * 12, -1.0f);
        TestWorkload workload;
        workload.Input(records.data(), 48, count, first * 48);
        workload.Input(&model, 16, 1);
        workload.Input(planes, 16, 6);
        workload.Input(&counter, 4, 1);
        workload.Input(scales.data(), 4, count, first * 4);
        // The output streams are bound at the block's offset, yet visible records are packed from
        // the start of rendered by way of the counter. A first run over instances 64 to 127 puts
        // its first visible one in record 0.
        workload.Output(rendered.data(), 48, count, first * 48);
        workload.Output(scratch.data(), 48, count, first * 48);
        KyInstanceCullingKernel kernel;
        workload.Run(kernel, elements == ~0u ? count : elements, first);
    }
};

TEST(InstanceCullingKernel, ASphereTouchingAPlaneFromOutsideIsCulled) {
    CullCase cull;
    // An instance is kept when its distance is strictly greater than minus its radius. Here -1 >
    // -1 fails, while -0.999 > -1 holds. With scale 0 the radius is 0, so a point on the plane
    // goes and one at 0.001 stays.
    cull.Add(-1.0f);         // distance exactly -radius
    cull.Add(-0.999f);       // a hair inside
    cull.Add(0.0f, 0.0f);    // scale 0, on the plane
    cull.Add(0.001f, 0.0f);  // scale 0, strictly inside
    cull.Run(0, 4);
    ASSERT_EQ(cull.counter, 2u);
    EXPECT_FLOAT_EQ(cull.rendered[3], -0.999f);
    EXPECT_FLOAT_EQ(cull.rendered[12 + 3], 0.001f);
}

// A block whose element count passes its streams' counts (a stream's
// count set beyond its records) culls only the records the streams hold.
TEST(InstanceCullingKernel, AnElementCountBeyondTheStreamsReadsOnlyTheirRecords) {
    CullCase cull;
    for (int i = 0; i < 4; ++i) cull.Add(1.0f + static_cast<float>(i));
    // Asks for allocations of just four records, so that a read past them is more likely to leave
    // the buffer and be seen by a memory checker.
    cull.records.shrink_to_fit();
    cull.scales.shrink_to_fit();
    cull.Run(0, 4, 9);
    ASSERT_EQ(cull.counter, 4u);
    for (uint32_t v = 0; v < 4; ++v) EXPECT_FLOAT_EQ(cull.rendered[v * 12 + 3], 1.0f + v) << v;
}

// The model bound's centre moves with each instance's rotation and scale
// (its own scale, not a neighbour's): each of these is inside only by the
// moved centre.
TEST(InstanceCullingKernel, TheBoundsCentreTurnsAndScalesWithEachInstance) {
    CullCase cull;
    cull.model = {{1, 0, 0}, 0.25f};
    // Bypasses Add because these records need rotations and offsets it cannot express. The scale
    // passed must match the record, since the kernel reads it from its own stream.
    const auto add = [&](const float (&record)[12], float scale) {
        cull.records.insert(cull.records.end(), record, record + 12);
        cull.scales.push_back(scale);
    };
    add({1, 0, 0, -0.5f, 0, 1, 0, 0, 0, 0, 1, 0}, 1.0f);   // centre at x 0.5: inside
    // Row 0 gives x = 0 × 1 + 1 × 0 - 0.5 = -0.5, which is below -0.25, the negated radius.
    // Ignoring the rotation would put the centre at x 0.5 and wrongly keep it.
    add({0, 1, 0, -0.5f, -1, 0, 0, 0, 0, 0, 1, 0}, 1.0f);  // turned onto y: x -0.5, out
    add({2, 0, 0, -1.5f, 0, 2, 0, 0, 0, 0, 2, 0}, 2.0f);   // scaled: x 0.5, radius 0.5, in
    add({1, 0, 0, -1.5f, 0, 1, 0, 0, 0, 0, 1, 0}, 1.0f);   // unscaled there: x -0.5, out
    add({4, 0, 0, -3.5f, 0, 4, 0, 0, 0, 0, 4, 0}, 4.0f);   // x 0.5 again, in
    cull.Run(0, 5);
    ASSERT_EQ(cull.counter, 3u);
    // The survivors are the first, third and fifth records, packed together and recognised by
    // their x translations.
    EXPECT_FLOAT_EQ(cull.rendered[3], -0.5f);
    EXPECT_FLOAT_EQ(cull.rendered[12 + 3], -1.5f);
    EXPECT_FLOAT_EQ(cull.rendered[24 + 3], -3.5f);
}

TEST(InstanceCullingKernel, BlocksAppendTheirVisibleInstancesInInputOrder) {
    CullCase cull;
    for (int i = 0; i < 128; ++i) {
        // The first block keeps the multiples of 6 from 0 to 54, ten instances, and the second the
        // multiples of 5 from 65 to 85, five instances. Unequal patterns make a mix-up between
        // blocks visible.
        const bool visible = i < 64 ? (i % 6 == 0 && i < 60) : (i % 5 == 0 && i < 88);
        // A visible instance carries its index plus 2 as x, so the index can be read back from the
        // output. Hidden ones lie at -5 or beyond, well clear of the radius of 1.
        cull.Add(visible ? static_cast<float>(i) + 2.0f : -5.0f - i);
    }
    cull.Run(64, 64);  // the second block finishes first
    const uint32_t second = cull.counter;
    cull.Run(0, 64);
    EXPECT_EQ(second, 5u);
    ASSERT_EQ(cull.counter, 15u);
    std::vector<float> order;
    for (uint32_t v = 0; v < 15; ++v) order.push_back(cull.rendered[v * 12 + 3] - 2.0f);
    // Order holds within a block, while the blocks themselves follow the order in which they ran,
    // so 65 to 85 come before 0 to 54.
    EXPECT_EQ(order,
              (std::vector<float>{65, 70, 75, 80, 85, 0, 6, 12, 18, 24, 30, 36, 42, 48, 54}));
}

}  // namespace
}  // namespace meshtest
