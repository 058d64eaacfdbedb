// Walks the primitives of one submesh of a mesh and hands each primitive's
// vertex numbers to a visitor: any type with
//   bool Visit(const uint32_t* vertices, uint32_t count, uint32_t primitive, uint16_t submesh)
// answering true to go on. The visitor is a template parameter, so the call
// per primitive is direct. Strips are unrolled into triangles with every odd
// triangle's first two vertices swapped (one winding); degenerate triangles
// are handed over like any other; trailing indices that complete no
// primitive are ignored. 32-bit indices are handed over in place, 16-bit
// ones and generated vertex numbers through a small local array.
//
// Vertex numbers are relative to the submesh's region in each vertex
// stream. With the stop flag a false answer ends the walk (false);
// without it every primitive is visited. No allocation; the caller's
// thread; the index stream stays locked for the walk.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "engine/main/object/KyStandardSemantics.h"
#include "engine/mesh/mesh/KyMesh.h"

// What the walks hand each primitive to.
template <typename V>
concept KyPrimitiveVisitor = requires(V& visitor, const uint32_t* vertices, uint32_t count, uint32_t primitive,
                                      uint16_t submesh) {
    { visitor.Visit(vertices, count, primitive, submesh) } -> std::convertible_to<bool>;
};

namespace KyPrimitiveIteration {

// Reads position k of an index list (or the position itself without one).
// Positions are size_t so a list's k-th primitive is one address
// computation, not a 32-bit product widened for every index.
struct NoIndices {
    uint32_t operator()(std::size_t k) const { return static_cast<uint32_t>(k); }
};
struct Indices16 {
    const uint16_t* indices;
    uint32_t operator()(std::size_t k) const { return indices[k]; }
};

// Lists of `size` consecutive positions (triangles, lines, quads, points).
// Every loop here is entered only when it runs at least once (the strips
// test their length first): a loop that may run zero times keeps the
// visitor's state in memory, loaded and stored for every primitive, since
// the compiler may not add a store to it that the program would not make.
template <uint32_t size, typename Read, typename Visitor>
bool VisitLists(Read read, uint32_t n, uint16_t submesh, Visitor& visitor, bool stop) {
    const uint32_t count = n / size;
    if (count == 0) return true;
    uint32_t vertices[size];
    for (uint32_t k = 0; k < count; ++k) {
        const std::size_t first = std::size_t{size} * k;
        for (uint32_t i = 0; i < size; ++i) vertices[i] = read(first + i);
        if (!visitor.Visit(vertices, size, k, submesh) && stop) return false;
    }
    return true;
}
template <uint32_t size, typename Visitor>
bool VisitLists32(const uint32_t* indices, uint32_t n, uint16_t submesh, Visitor& visitor, bool stop) {
    const uint32_t count = n / size;
    if (count == 0) return true;
    for (uint32_t k = 0; k < count; ++k)
        if (!visitor.Visit(indices + size * k, size, k, submesh) && stop) return false;
    return true;
}

// A strip's triangles two at a time, an even one and the odd one after it,
// so that the winding needs no test of each triangle's parity (its branch
// and the loop's two ways through it cost a third of the walk).
template <typename Read, typename Visitor>
bool VisitTriStrips(Read read, uint32_t n, uint16_t submesh, Visitor& visitor, bool stop) {
    if (n < 3) return true;
    const uint32_t count = n - 2;
    const uint32_t pairs = count / 2;
    uint32_t vertices[3];
    // Entered only when it runs (see above).
    if (pairs != 0) {
        for (uint32_t pair = 0; pair < pairs; ++pair) {
            const uint32_t k = 2 * pair;
            const uint32_t second = read(k + 1);
            const uint32_t third = read(k + 2);
            vertices[0] = read(k);
            vertices[1] = second;
            vertices[2] = third;
            if (!visitor.Visit(vertices, 3, k, submesh) && stop) return false;
            vertices[0] = third;
            vertices[1] = second;
            vertices[2] = read(k + 3);
            if (!visitor.Visit(vertices, 3, k + 1, submesh) && stop) return false;
        }
    }
    if ((count & 1) != 0) {
        const uint32_t k = count - 1;
        vertices[0] = read(k);
        vertices[1] = read(k + 1);
        vertices[2] = read(k + 2);
        if (!visitor.Visit(vertices, 3, k, submesh) && stop) return false;
    }
    return true;
}

template <typename Visitor>
bool VisitTriStrips32(const uint32_t* indices, uint32_t n, uint16_t submesh, Visitor& visitor, bool stop) {
    struct Read32 {
        const uint32_t* indices;
        uint32_t operator()(uint32_t k) const { return indices[k]; }
    };
    return VisitTriStrips(Read32{indices}, n, submesh, visitor, stop);
}

template <typename Read, typename Visitor>
bool VisitLineStrips(Read read, uint32_t n, uint16_t submesh, Visitor& visitor, bool stop) {
    if (n < 2) return true;
    uint32_t vertices[2];
    for (uint32_t k = 0; k < n - 1; ++k) {
        vertices[0] = read(k);
        vertices[1] = read(k + 1);
        if (!visitor.Visit(vertices, 2, k, submesh) && stop) return false;
    }
    return true;
}
template <typename Visitor>
bool VisitLineStrips32(const uint32_t* indices, uint32_t n, uint16_t submesh, Visitor& visitor, bool stop) {
    if (n < 2) return true;
    for (uint32_t k = 0; k < n - 1; ++k)
        if (!visitor.Visit(indices + k, 2, k, submesh) && stop) return false;
    return true;
}

}  // namespace KyPrimitiveIteration

// The iterators by primitive type, each over vertex numbers 0 .. n-1, over
// 16-bit indices or over 32-bit indices (handed over in place where a
// primitive is consecutive in the list).
#define KY_PRIMITIVE_ITERATOR(NAME, READ_FORM, FORM32)                                                          \
    template <KyPrimitiveVisitor Visitor>                                                                      \
    bool NAME(uint32_t n, uint16_t submesh, Visitor& visitor, bool stop) {                                    \
        return KyPrimitiveIteration::READ_FORM(KyPrimitiveIteration::NoIndices{}, n, submesh, visitor, stop);  \
    }                                                                                                          \
    template <KyPrimitiveVisitor Visitor>                                                                      \
    bool NAME(const uint16_t* indices, uint32_t n, uint16_t submesh, Visitor& visitor, bool stop) {           \
        return KyPrimitiveIteration::READ_FORM(KyPrimitiveIteration::Indices16{indices}, n, submesh, visitor,  \
                                               stop);                                                          \
    }                                                                                                          \
    template <KyPrimitiveVisitor Visitor>                                                                      \
    bool NAME(const uint32_t* indices, uint32_t n, uint16_t submesh, Visitor& visitor, bool stop) {           \
        return KyPrimitiveIteration::FORM32(indices, n, submesh, visitor, stop);                               \
    }

KY_PRIMITIVE_ITERATOR(KyVisitTriangles, VisitLists<3>, VisitLists32<3>)
KY_PRIMITIVE_ITERATOR(KyVisitTriStrips, VisitTriStrips, VisitTriStrips32)
KY_PRIMITIVE_ITERATOR(KyVisitLines, VisitLists<2>, VisitLists32<2>)
KY_PRIMITIVE_ITERATOR(KyVisitLineStrips, VisitLineStrips, VisitLineStrips32)
KY_PRIMITIVE_ITERATOR(KyVisitQuads, VisitLists<4>, VisitLists32<4>)
KY_PRIMITIVE_ITERATOR(KyVisitPoints, VisitLists<1>, VisitLists32<1>)
#undef KY_PRIMITIVE_ITERATOR

namespace KyPrimitiveIteration {

// One primitive type over vertex numbers (null) or indices of type Index.
template <typename Index, typename Visitor>
bool VisitType(uint32_t type, const Index* indices, uint32_t n, uint16_t submesh, Visitor& visitor, bool stop) {
    auto run = [&](auto iterate) {
        if constexpr (std::is_same_v<Index, void>) {
            return iterate(n, submesh, visitor, stop);
        } else {
            return iterate(indices, n, submesh, visitor, stop);
        }
    };
    switch (type) {
        case KyMesh::PRIMITIVE_TRIANGLES:
            return run([](auto&&... a) { return KyVisitTriangles(a...); });
        case KyMesh::PRIMITIVE_TRISTRIPS:
            return run([](auto&&... a) { return KyVisitTriStrips(a...); });
        case KyMesh::PRIMITIVE_LINES:
            return run([](auto&&... a) { return KyVisitLines(a...); });
        case KyMesh::PRIMITIVE_LINESTRIPS:
            return run([](auto&&... a) { return KyVisitLineStrips(a...); });
        case KyMesh::PRIMITIVE_QUADS:
            return run([](auto&&... a) { return KyVisitQuads(a...); });
        case KyMesh::PRIMITIVE_POINTS:
            return run([](auto&&... a) { return KyVisitPoints(a...); });
        default: return false;
    }
}

}  // namespace KyPrimitiveIteration

// A null index pointer walks vertex numbers 0 .. n-1; otherwise the format
// (F_UINT16_1 or F_UINT32_1; any other fails) says how to read the indices.
template <KyPrimitiveVisitor Visitor>
bool KyVisitPrimitives(uint32_t type, uint32_t indexFormat, const void* indices, uint32_t n, uint16_t submesh,
                       Visitor& visitor, bool stop) {
    using namespace KyPrimitiveIteration;
    if (indices == nullptr) return VisitType<void>(type, nullptr, n, submesh, visitor, stop);
    if (indexFormat == KyDataStreamElement::F_UINT16_1)
        return VisitType(type, static_cast<const uint16_t*>(indices), n, submesh, visitor, stop);
    if (indexFormat == KyDataStreamElement::F_UINT32_1)
        return VisitType(type, static_cast<const uint32_t*>(indices), n, submesh, visitor, stop);
    return false;
}

// One region of an index stream, locked for the walk; false for a refused
// lock and for an empty region.
template <KyPrimitiveVisitor Visitor>
bool KyVisitIndexedPrimitives(uint32_t type, KyDataStream* indices, uint32_t region, uint16_t submesh,
                              Visitor& visitor, uint8_t lockMask, bool stop) {
    if (indices == nullptr || indices->GetElementCount() == 0) return false;
    const uint32_t format = indices->GetElement(0).m_format;
    const uint32_t n = indices->GetRegion(region).m_count;
    void* data = indices->LockRegion(region, lockMask);
    if (data == nullptr) return false;
    bool result = false;
    if (n != 0) result = KyVisitPrimitives(type, format, data, n, submesh, visitor, stop);
    indices->Unlock(lockMask);
    return result;
}

// The submesh's primitives: indexed through "INDEX" 0 when the mesh has
// it, else over the record count of its "POSITION" 0 region.
template <KyPrimitiveVisitor Visitor>
bool KyVisitSubmeshPrimitives(const KyMesh* mesh, uint16_t submesh, Visitor& visitor, uint8_t lockMask, bool stop) {
    if (mesh == nullptr) return false;
    uint32_t element = 0;
    KyDataStreamRef* ref = mesh->FindStreamRef(KyStandardSemantics::Get(16), 0, 0, &element);
    const bool indexed = ref != nullptr;
    if (!indexed) ref = mesh->FindStreamRef(KyStandardSemantics::Get(1), 0, 0, &element);
    KyDataStream* stream = ref != nullptr ? ref->GetDataStream() : nullptr;
    if (stream == nullptr || element >= stream->GetElementCount()) return false;
    const KyDataStreamElement& bound = stream->GetElement(element);
    if (bound.m_format == KyDataStreamElement::F_UNKNOWN || bound.m_offset == KyDataStreamElement::kNoOffset)
        return false;
    const uint16_t region = ref->GetRegionIndex(submesh);
    // A submesh that maps to no region has nothing to walk.
    if (region == KyDataStreamRef::kNoRegion || region >= stream->GetRegionCount()) return false;
    if (indexed) return KyVisitIndexedPrimitives(mesh->GetPrimitiveType(), stream, region, submesh, visitor, lockMask, stop);
    const uint32_t n = stream->GetRegion(region).m_count;
    return KyPrimitiveIteration::VisitType<void>(mesh->GetPrimitiveType(), nullptr, n, submesh, visitor, stop);
}
