// Screen geometry, screen elements, screen polygons, screen textures and
// the screen-space camera of older files.
//
// Index: [SECTION] Element pool, Screen geometry, Screen elements, Screen
// polygon, Screen texture, Screen-space camera.
#include "engine/main/geometry/KyScreenGeometry.h"

#include <cstring>

#include "engine/main/geometry/KyScreenElements.h"
#include "engine/main/geometry/KyScreenSpaceCamera.h"
#include "engine/main/geometry/KyGeometryArrays.h"
#include "engine/main/stream/KyStream.h"

// Stores several kinds of screen-space objects and compares, clones and prints them. Screen
// geometry borrows its elements from one process-wide pool, which must be created before the first
// element is taken and can be destroyed only when all are back. The other classes hold their
// arrays themselves. Where a record has no present byte, its counts tell the loader what follows,
// so the save code writes a zero count whenever the array is missing. Links read by LoadBinary
// become pointers in ResolveLinks, in the same order.
KY_IMPLEMENT_RTTI(KyScreenGeometry, KyTriShape)
KY_IMPLEMENT_RTTI(KyScreenGeometryData, KyTriShapeData)
KY_IMPLEMENT_RTTI(KyScreenElements, KyTriShape)
KY_IMPLEMENT_RTTI(KyScreenElementsData, KyTriShapeData)
KY_IMPLEMENT_RTTI(KyScreenPolygon, KyObject)
KY_IMPLEMENT_RTTI(KyScreenTexture, KyObject)
KY_IMPLEMENT_RTTI(KyScreenSpaceCamera, KyCamera)
KY_IMPLEMENT_CLONING(KyScreenGeometry)
KY_IMPLEMENT_CLONING(KyScreenElements)
KY_IMPLEMENT_CLONING(KyScreenPolygon)
KY_IMPLEMENT_CLONING(KyScreenSpaceCamera)

// =====================================================================
// [SECTION] Element pool
// =====================================================================

namespace {

using ScreenElement = KyScreenGeometryData::ScreenElement;

// Elements live in blocks, and freeList points at those not in use. While the pool exists, the
// length of freeList plus `out` equals the sum of blockSizes. Blocks are never moved or resized,
// so an element's address stays valid while it is lent out.
struct ElementPool {
    bool exists = false;
    // Elements in the next block; it doubles after each block, giving 8, 16, 32 and so on.
    uint32_t nextBlockSize = 8;
    std::vector<ScreenElement*> freeList;
    // Each block is one allocation of blockSizes[i] elements, so that the
    // pool's own pointers name its start.
    std::vector<ScreenElement*> blocks;
    // Runs parallel to blocks: entry b tells FreeBlocks how many elements to destroy in block b.
    std::vector<uint32_t> blockSizes;
    // Elements now lent to screen geometry data. DestroyElementPool refuses while this is not
    // zero.
    uint32_t out = 0;

    ElementPool() = default;
    // Declaring the move assignment also rules out copying, so two pools cannot own the same
    // blocks. Assignment does not run FreeBlocks on the target, so the target must hold no blocks
    // at that point.
    ElementPool& operator=(ElementPool&&) = default;
    // The process ends with the blocks given back.
    ~ElementPool() { FreeBlocks(); }
    // The elements were built with placement new in raw memory, so their destructors are called by
    // hand before the block is deleted. Every pointer to an element is invalid afterwards.
    void FreeBlocks() {
        for (size_t b = 0; b < blocks.size(); ++b) {
            for (uint32_t i = 0; i < blockSizes[b]; ++i) blocks[b][i].~ScreenElement();
            ::operator delete(blocks[b]);
        }
        blocks.clear();
        blockSizes.clear();
        freeList.clear();
    }
};

// Main thread (loads of older files run where the library started).
ElementPool& Pool() {
    static ElementPool pool;
    return pool;
}

}  // namespace

// Leaves the element empty but alive, ready for its next user. The counts go to zero with the
// arrays, so no old length remains beside a null pointer.
void KyScreenGeometryData::ScreenElement::FreeArrays() {
    tov::Free(m_pkVertices);
    tov::Free(m_pkColors);
    tov::Free(m_pkTextures);
    m_pkVertices = nullptr;
    m_pkColors = nullptr;
    m_pkTextures = nullptr;
    m_usVertices = 0;
    m_usTextureSets = 0;
}

// A second call changes nothing, so elements already lent out are not disturbed.
void KyScreenGeometryData::CreateElementPool() {
    ElementPool& pool = Pool();
    if (pool.exists) return;
    pool = ElementPool();
    pool.exists = true;
}

// True means that no pool exists on return, also when there was none before. A pool created later
// starts again with a block of 8.
bool KyScreenGeometryData::DestroyElementPool() {
    ElementPool& pool = Pool();
    if (!pool.exists) return true;
    // Blocks still lent out stay until their elements come back.
    if (pool.out != 0) return false;
    pool.FreeBlocks();
    pool = ElementPool();
    return true;
}

// Null when no pool exists or a block cannot be allocated. A new block is made only when the free
// list is empty: with nothing given back, the 9th element brings the block of 16 and the 25th the
// block of 32.
KyScreenGeometryData::ScreenElement* KyScreenGeometryData::TakeElement() {
    ElementPool& pool = Pool();
    if (!pool.exists) return nullptr;
    if (pool.freeList.empty()) {
        auto* block = static_cast<ScreenElement*>(::operator new(sizeof(ScreenElement) * pool.nextBlockSize, std::nothrow));
        if (block == nullptr) return nullptr;
        for (uint32_t i = 0; i < pool.nextBlockSize; ++i) new (&block[i]) ScreenElement();
        pool.blocks.push_back(block);
        pool.blockSizes.push_back(pool.nextBlockSize);
        for (uint32_t i = 0; i < pool.nextBlockSize; ++i) pool.freeList.push_back(&block[i]);
        pool.nextBlockSize *= 2;
    }
    // The first entry goes; the last takes its place.
    ScreenElement* element = pool.freeList.front();
    // This removes the front entry without shifting the rest: a, b, c, d becomes d, b, c. With a
    // single entry it is assigned to itself and then popped.
    pool.freeList.front() = pool.freeList.back();
    pool.freeList.pop_back();
    ++pool.out;
    return element;
}

// Null is accepted because element lists may have empty slots. Pass each element back once and
// only if it came from TakeElement, or the count of lent elements no longer matches. Its arrays
// are freed here, so nothing may keep pointers to them.
void KyScreenGeometryData::GiveBackElement(ScreenElement* element) {
    if (element == nullptr) return;
    element->FreeArrays();
    ElementPool& pool = Pool();
    pool.freeList.push_back(element);
    --pool.out;
}

// A copy of the sizes in order of allocation, such as 8, 16; empty when no block has been made.
std::vector<uint32_t> KyScreenGeometryData::GetElementPoolBlocks() {
    return Pool().blockSizes;
}

// =====================================================================
// [SECTION] Screen geometry
// =====================================================================

void KyScreenGeometry::CopyMembers(KyScreenGeometry* clone, KyCloneContext& context) {
    KyTriShape::CopyMembers(clone, context);
}

void KyScreenGeometry::GetDebugStrings(KyDebugStringArray& strings) const {
    KyTriShape::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyScreenGeometry::ms_RTTI.GetName()));
}

// Destroying the data is what returns its elements, so it has to happen before the pool can be
// destroyed.
KyScreenGeometryData::~KyScreenGeometryData() {
    ReleaseElements();
}

void KyScreenGeometryData::ReleaseElements() {
    for (ScreenElement* element : m_elements) GiveBackElement(element);
    m_elements.clear();
}

// Counts filled slots only. The list itself may be longer, since a load keeps a null slot for each
// element stored without vertices.
uint32_t KyScreenGeometryData::GetElementCount() const {
    uint32_t count = 0;
    for (const ScreenElement* element : m_elements) count += element != nullptr ? 1 : 0;
    return count;
}

bool KyScreenGeometryData::AddElement(uint16_t vertices, const KyPoint2* points, const KyColorA* colors,
                                      uint16_t sets, const KyPoint2* textures) {
    // The element is taken before anything is copied, so a false return leaves the object
    // unchanged and allocates no arrays.
    ScreenElement* element = TakeElement();
    if (element == nullptr) return false;
    element->m_usVertices = vertices;
    element->m_usTextureSets = sets;
    element->m_pkVertices = KyCopyArray(points, vertices);
    element->m_pkColors = KyCopyArray(colors, vertices);
    // Texture sets lie one after another: 4 vertices with 2 sets need 8 coordinates.
    element->m_pkTextures = KyCopyArray(textures, uint32_t{vertices} * sets);
    m_elements.push_back(element);
    return true;
}

void KyScreenGeometryData::LoadBinary(KyStream& stream) {
    KyTriShapeData::LoadBinary(stream);
    stream.Read(m_bPixelAccurate);
    // Each element stores at least its vertex count.
    const uint32_t count = stream.ReadCount(2);
    // Starting with null slots means that a load which stops early leaves a list that the
    // destructor and the comparison can still walk.
    m_elements.assign(count, nullptr);
    for (uint32_t i = 0; i < count && !stream.IsDamaged(); ++i) {
        uint16_t vertices = 0;
        stream.Read(vertices);
        // An element without vertices consists of its count alone, so nothing more is read and its
        // slot stays null.
        if (vertices == 0) continue;
        KyPoint2* points = KyLoadOptionalFloats<KyPoint2>(stream, vertices);
        KyColorA* colors = KyLoadOptionalFloats<KyColorA>(stream, vertices);
        uint16_t sets = 0;
        stream.Read(sets);
        KyPoint2* textures = nullptr;
        // Widened before multiplying: even 65,535 * 65,535 = 4,294,836,225 fits 32 bits.
        // KyGeometryFits then works out the byte size in 64 bits.
        const uint32_t coordinates = uint32_t{vertices} * sets;
        if (coordinates != 0 && KyGeometryFits(stream, coordinates, 8)) {
            textures = static_cast<KyPoint2*>(tov::Malloc(coordinates * sizeof(KyPoint2)));
            if (textures != nullptr) KyLoadArray(stream, textures, coordinates);
        }
        ScreenElement* element = TakeElement();
        if (element == nullptr) {
            // The arrays do not belong to an element yet, so they must be freed here or they would
            // leak.
            tov::Free(points);
            tov::Free(colors);
            tov::Free(textures);
            stream.MarkDamaged("no screen element can be had");
            return;
        }
        element->FreeArrays();
        element->m_usVertices = vertices;
        element->m_usTextureSets = sets;
        element->m_pkVertices = points;
        element->m_pkColors = colors;
        element->m_pkTextures = textures;
        // Stored by index rather than appended, so elements keep their file positions around the
        // empty slots.
        m_elements[i] = element;
    }
}

void KyScreenGeometryData::SaveBinary(KyStream& stream) {
    KyTriShapeData::SaveBinary(stream);
    stream.Write(m_bPixelAccurate);
    stream.Write(static_cast<uint32_t>(m_elements.size()));
    for (const ScreenElement* element : m_elements) {
        // A null slot and an element without vertices are written alike, as a zero count, and both
        // load as a null slot. The number of slots is kept.
        if (element == nullptr || element->m_usVertices == 0) {
            stream.Write(uint16_t{0});
            continue;
        }
        stream.Write(element->m_usVertices);
        KySaveOptionalFloats(stream, element->m_pkVertices, element->m_usVertices);
        KySaveOptionalFloats(stream, element->m_pkColors, element->m_usVertices);
        // The loader reads coordinates whenever the set count is not zero, so an element without
        // the array must write 0 here.
        const uint16_t sets = element->m_pkTextures != nullptr ? element->m_usTextureSets : 0;
        stream.Write(sets);
        if (sets != 0) KySaveArray(stream, element->m_pkTextures, uint32_t{element->m_usVertices} * sets);
    }
}

bool KyScreenGeometryData::IsEqual(const KyObject* other) const {
    if (!KyTriShapeData::IsEqual(other)) return false;
    const auto* data = static_cast<const KyScreenGeometryData*>(other);
    if (m_bPixelAccurate != data->m_bPixelAccurate || m_elements.size() != data->m_elements.size() ||
        GetElementCount() != data->GetElementCount())
        return false;
    // Elements are compared slot by slot, so the same elements in another order are not equal.
    for (size_t i = 0; i < m_elements.size(); ++i) {
        const ScreenElement* a = m_elements[i];
        const ScreenElement* b = data->m_elements[i];
        if ((a == nullptr) != (b == nullptr)) return false;
        if (a == nullptr) continue;
        // The counts are compared before the arrays because this side's counts give the length
        // read from both.
        if (a->m_usVertices != b->m_usVertices || a->m_usTextureSets != b->m_usTextureSets ||
            !KySameArray(a->m_pkVertices, b->m_pkVertices, a->m_usVertices) ||
            !KySameArray(a->m_pkColors, b->m_pkColors, a->m_usVertices) ||
            !KySameArray(a->m_pkTextures, b->m_pkTextures, uint32_t{a->m_usVertices} * a->m_usTextureSets))
            return false;
    }
    return true;
}

void KyScreenGeometryData::GetDebugStrings(KyDebugStringArray& strings) const {
    KyObject::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyScreenGeometryData::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringBool("m_bPixelAccurate", m_bPixelAccurate));
    strings.Add(KyGetDebugStringUInt("Num Elements", GetElementCount()));
}

// =====================================================================
// [SECTION] Screen elements
// =====================================================================

void KyScreenElements::CopyMembers(KyScreenElements* clone, KyCloneContext& context) {
    KyTriShape::CopyMembers(clone, context);
}

void KyScreenElementsData::Set(const Sizes& sizes, const std::vector<Polygon>& polygons,
                               const std::vector<uint16_t>& indices) {
    m_kSizes = sizes;
    m_polygons = polygons;
    m_polygonIndices = indices;
    // Forces both arrays to the capacity: surplus entries are cut and missing ones are zero. With
    // a capacity of 4 and 3 polygons given, the fourth record is all zeros.
    m_polygons.resize(sizes.polygonCapacity);
    m_polygonIndices.resize(sizes.polygonCapacity);
}

void KyScreenElementsData::LoadBinary(KyStream& stream) {
    KyTriShapeData::LoadBinary(stream);
    stream.Read(m_kSizes.polygonCapacity);
    const uint32_t capacity = m_kSizes.polygonCapacity;
    // One test covers both arrays, 8 bytes per polygon record and 2 per index, before either is
    // resized: a capacity of 100 needs 1,000 bytes. When it fails, the arrays stay as they were
    // and the other sizes are not read.
    if (!KyGeometryFits(stream, capacity, 8 + 2)) return;
    m_polygons.resize(capacity);
    m_polygonIndices.resize(capacity);
    // Each record is four 16-bit values, swapped one by one.
    if (capacity > 0) {
        const uint32_t twoBytes = 2;
        // A Polygon is four 16-bit values with no padding, so the records can be read straight
        // into the vector's memory.
        stream.ReadRecords(m_polygons.data(), capacity * 8, &twoBytes, 1);
        for (uint16_t& index : m_polygonIndices) stream.Read(index);
    }
    stream.Read(m_kSizes.polygonGrowBy);
    stream.Read(m_kSizes.polygonCount);
    stream.Read(m_kSizes.vertexCapacity);
    stream.Read(m_kSizes.vertexGrowBy);
    stream.Read(m_kSizes.indexCapacity);
    stream.Read(m_kSizes.indexGrowBy);
}

void KyScreenElementsData::SaveBinary(KyStream& stream) {
    KyTriShapeData::SaveBinary(stream);
    // The capacity written comes from the arrays themselves, and the smaller length keeps both
    // loops in range.
    const uint16_t capacity = static_cast<uint16_t>(std::min(m_polygons.size(), m_polygonIndices.size()));
    stream.Write(capacity);
    if (capacity > 0) {
        const uint32_t twoBytes = 2;
        stream.WriteRecords(m_polygons.data(), capacity * 8u, &twoBytes, 1);
        for (uint16_t i = 0; i < capacity; ++i) stream.Write(m_polygonIndices[i]);
    }
    stream.Write(m_kSizes.polygonGrowBy);
    stream.Write(m_kSizes.polygonCount);
    stream.Write(m_kSizes.vertexCapacity);
    stream.Write(m_kSizes.vertexGrowBy);
    stream.Write(m_kSizes.indexCapacity);
    stream.Write(m_kSizes.indexGrowBy);
}

bool KyScreenElementsData::IsEqual(const KyObject* other) const {
    if (!KyTriShapeData::IsEqual(other)) return false;
    const auto* data = static_cast<const KyScreenElementsData*>(other);
    // Comparing vectors also compares their lengths, so no separate count test is needed.
    return m_kSizes == data->m_kSizes && m_polygons == data->m_polygons &&
           m_polygonIndices == data->m_polygonIndices;
}

void KyScreenElementsData::GetDebugStrings(KyDebugStringArray& strings) const {
    KyTriShapeData::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyScreenElementsData::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringUInt16("m_usMaxPQuantity", m_kSizes.polygonCapacity));
    strings.Add(KyGetDebugStringUInt16("m_usPQuantity", m_kSizes.polygonCount));
}

// =====================================================================
// [SECTION] Screen polygon
// =====================================================================

bool KyEqualPropertyStates(const KyPropertyState* a, const KyPropertyState* b) {
    // Two null states are equal, one null state is not equal to a real one. After this test, a
    // non-null `a` guarantees a non-null `b` in the loop.
    if ((a == nullptr) != (b == nullptr)) return false;
    for (int32_t type = 0; a != nullptr && type < KyProperty::kTypeCount; ++type) {
        const KyProperty* mine = a->GetAt(type);
        const KyProperty* theirs = b->GetAt(type);
        // A slot must be filled on both sides or empty on both. Filled slots are compared by
        // content, so distinct but equal property objects match.
        if ((mine == nullptr) != (theirs == nullptr) || (mine != nullptr && !mine->IsEqual(theirs))) return false;
    }
    return true;
}

// The state is allocated without throwing and may be null, which is why later uses test it first.
KyScreenPolygon::KyScreenPolygon() : m_spPropertyState(new (std::nothrow) KyPropertyState()) {}

KyScreenPolygon::~KyScreenPolygon() {
    FreeArrays();
}

// The shared count is cleared with the arrays, as it is the length of all three.
void KyScreenPolygon::FreeArrays() {
    tov::Free(m_pkVertex);
    tov::Free(m_pkTexture);
    tov::Free(m_pkColor);
    m_pkVertex = nullptr;
    m_pkTexture = nullptr;
    m_pkColor = nullptr;
    m_usVertices = 0;
}

// The old arrays are freed before the copies are made, so the arguments must not point into this
// polygon. The result speaks for the positions.
bool KyScreenPolygon::SetVertices(uint16_t count, const KyPoint3* points, const KyPoint2* textures,
                                  const KyColorA* colors) {
    FreeArrays();
    m_usVertices = count;
    m_pkVertex = KyCopyArray(points, count);
    m_pkTexture = KyCopyArray(textures, count);
    m_pkColor = KyCopyArray(colors, count);
    return (points == nullptr || count == 0 || m_pkVertex != nullptr);
}

// A clone starts without vertices and with a copy of the property state.
void KyScreenPolygon::CopyMembers(KyScreenPolygon* clone, KyCloneContext& context) {
    KyObject::CopyMembers(clone, context);
    // The clone gets a state object of its own, replacing the one its constructor made, so filling
    // a slot in one polygon does not change the other's.
    if (m_spPropertyState) clone->m_spPropertyState = new (std::nothrow) KyPropertyState(*m_spPropertyState);
}

void KyScreenPolygon::LoadBinary(KyStream& stream) {
    KyObject::LoadBinary(stream);
    stream.Read(m_usVertices);
    // Positions have no present byte: a count above zero means that they follow. Texture
    // coordinates and colours, read below, are optional and use the same count.
    if (KyGeometryFits(stream, m_usVertices, 12) && m_usVertices > 0) {
        m_pkVertex = static_cast<KyPoint3*>(tov::Malloc(m_usVertices * sizeof(KyPoint3)));
        if (m_pkVertex == nullptr) {
            stream.MarkDamaged("a screen polygon cannot be had");
            return;
        }
        KyLoadArray(stream, m_pkVertex, m_usVertices);
    }
    m_pkTexture = KyLoadOptionalFloats<KyPoint2>(stream, m_usVertices);
    m_pkColor = KyLoadOptionalFloats<KyColorA>(stream, m_usVertices);
    stream.ReadLinkIDList();
}

void KyScreenPolygon::ResolveLinks(KyStream& stream) {
    KyObject::ResolveLinks(stream);
    // The count comes from the list read in LoadBinary. Every entry is resolved, even one that
    // yields no property, so that the stream moves on to the next object's links.
    const uint32_t count = stream.GetLinkIDCount();
    for (uint32_t i = 0; i < count; ++i) {
        // Each property goes to the slot of its own type.
        auto* property = KyDynamicCast<KyProperty>(stream.ResolveLinkID());
        if (property != nullptr && m_spPropertyState) m_spPropertyState->SetAt(property->Type(), property);
    }
}

namespace {

// A property a file can hold: one whose class a loader creates (a state's
// own custom property has none, and would make the file unreadable).
KyProperty* StoredProperty(const KyPropertyState* state, int32_t type) {
    // RegisterForSave and SaveBinary both choose properties through this function, so a link that
    // is written belongs to an object that was registered. Null covers an absent state, an empty
    // slot, a class name that cannot be had and a class without a loader.
    KyProperty* property = state != nullptr ? state->GetAt(type) : nullptr;
    char name[256];
    if (property == nullptr || !property->GetStreamClassName(name, sizeof(name))) return nullptr;
    return KyStream::GetLoader(name) != nullptr ? property : nullptr;
}

}  // namespace

bool KyScreenPolygon::RegisterForSave(KyStream& stream) {
    if (!KyObject::RegisterForSave(stream)) return false;
    for (int32_t type = 0; type < KyProperty::kTypeCount; ++type)
        if (KyProperty* property = StoredProperty(m_spPropertyState, type)) property->RegisterForSave(stream);
    return true;
}

void KyScreenPolygon::SaveBinary(KyStream& stream) {
    KyObject::SaveBinary(stream);
    // Without positions the polygon is saved as empty, and its texture coordinates and colours are
    // left out too, because the loader sizes them by this count.
    const uint16_t count = m_pkVertex != nullptr ? m_usVertices : 0;
    stream.Write(count);
    if (count > 0) KySaveArray(stream, m_pkVertex, count);
    KySaveOptionalFloats(stream, count > 0 ? m_pkTexture : nullptr, count);
    KySaveOptionalFloats(stream, count > 0 ? m_pkColor : nullptr, count);
    // One link is written per property type, null for those not stored, so the list length is
    // fixed. The loader goes by each property's own type and does not depend on the position.
    stream.Write(static_cast<uint32_t>(KyProperty::kTypeCount));
    for (int32_t type = 0; type < KyProperty::kTypeCount; ++type)
        stream.SaveLinkID(StoredProperty(m_spPropertyState, type));
}

bool KyScreenPolygon::IsEqual(const KyObject* other) const {
    if (!KyObject::IsEqual(other)) return false;
    const auto* polygon = static_cast<const KyScreenPolygon*>(other);
    // The vertex count is compared first, as it is the length used for both sides in the array
    // comparisons that follow.
    return m_usVertices == polygon->m_usVertices && KySameArray(m_pkVertex, polygon->m_pkVertex, m_usVertices) &&
           KySameArray(m_pkTexture, polygon->m_pkTexture, m_usVertices) &&
           KySameArray(m_pkColor, polygon->m_pkColor, m_usVertices) &&
           KyEqualPropertyStates(m_spPropertyState, polygon->m_spPropertyState);
}

void KyScreenPolygon::GetDebugStrings(KyDebugStringArray& strings) const {
    KyObject::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyScreenPolygon::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringUInt16("m_usVertices", m_usVertices));
    strings.Add(KyGetDebugStringPointer("m_pkVertex", m_pkVertex));
    strings.Add(KyGetDebugStringPointer("m_pkTexture", m_pkTexture));
    strings.Add(KyGetDebugStringPointer("m_pkColor", m_pkColor));
    for (int32_t type = 0; m_spPropertyState && type < KyProperty::kTypeCount; ++type)
        if (const KyProperty* property = m_spPropertyState->GetAt(type))
            strings.Add(KyGetDebugStringPointer(property->GetRTTI()->GetName(), property));
}

// =====================================================================
// [SECTION] Screen texture
// =====================================================================

void KyScreenTexture::LoadBinary(KyStream& stream) {
    KyObject::LoadBinary(stream);
    // The smallest record is six 16-bit values and a colour of four floats, 12 + 16 = 28 bytes.
    const uint32_t count = stream.ReadCount(6 * 2 + 4 * 4);
    m_rects.resize(count);
    for (ScreenRect& rect : m_rects) {
        for (uint16_t& value : rect.values) stream.Read(value);
        KyLoad(stream, rect.color);
    }
    stream.ReadLinkID();
}

void KyScreenTexture::ResolveLinks(KyStream& stream) {
    KyObject::ResolveLinks(stream);
    // Takes the single link that LoadBinary read after the rectangles.
    m_spProperty = KyDynamicCast<KyProperty>(stream.ResolveLinkID());
}

bool KyScreenTexture::RegisterForSave(KyStream& stream) {
    if (!KyObject::RegisterForSave(stream)) return false;
    if (m_spProperty) m_spProperty->RegisterForSave(stream);
    return true;
}

void KyScreenTexture::SaveBinary(KyStream& stream) {
    KyObject::SaveBinary(stream);
    // The rectangle count goes first because the loader sizes its list from it; the property link
    // comes last, after all rectangles.
    stream.Write(static_cast<uint32_t>(m_rects.size()));
    for (const ScreenRect& rect : m_rects) {
        for (uint16_t value : rect.values) stream.Write(value);
        KySave(stream, rect.color);
    }
    stream.SaveLinkID(m_spProperty);
}

bool KyScreenTexture::IsEqual(const KyObject* other) const {
    if (!KyObject::IsEqual(other)) return false;
    const auto* texture = static_cast<const KyScreenTexture*>(other);
    if (m_rects != texture->m_rects) return false;
    const KyProperty* mine = m_spProperty;
    const KyProperty* theirs = texture->m_spProperty;
    // Two textures match when both lack a property or when both have one with equal content; the
    // pointers need not be the same.
    return (mine == nullptr) == (theirs == nullptr) && (mine == nullptr || mine->IsEqual(theirs));
}

void KyScreenTexture::GetDebugStrings(KyDebugStringArray& strings) const {
    KyObject::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyScreenTexture::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringUInt("Rects", static_cast<uint32_t>(m_rects.size())));
}

// =====================================================================
// [SECTION] Screen-space camera
// =====================================================================

KyScreenSpaceCamera::KyScreenSpaceCamera() {
    // The frustum is changed in a local copy and set back, so the other values keep the camera's
    // defaults and only the projection becomes orthographic. The world data is updated last, after
    // the new frustum is in place.
    KyFrustum frustum = GetViewFrustum();
    frustum.m_bOrtho = true;
    SetViewFrustum(frustum);
    UpdateWorldData();
}

void KyScreenSpaceCamera::CopyMembers(KyScreenSpaceCamera* clone, KyCloneContext& context) {
    KyCamera::CopyMembers(clone, context);
    // The same slots, each entry replaced by its clone.
    clone->m_polygons.assign(m_polygons.size(), nullptr);
    // Empty slots stay null in the clone, so indices mean the same in both cameras. Cloning
    // through the shared context makes these objects part of the same clone operation as the
    // camera.
    for (size_t i = 0; i < m_polygons.size(); ++i)
        if (m_polygons[i]) clone->m_polygons[i] = KyDynamicCast<KyScreenPolygon>(m_polygons[i]->Clone(context));
    clone->m_textures.assign(m_textures.size(), nullptr);
    for (size_t i = 0; i < m_textures.size(); ++i)
        if (m_textures[i]) clone->m_textures[i] = KyDynamicCast<KyScreenTexture>(m_textures[i]->Clone(context));
}

void KyScreenSpaceCamera::FixUpClone(KyCloneContext& context) {
    KyCamera::FixUpClone(context);
    // Passes the second clone step on to the polygons and textures this camera holds, the same
    // ones CopyMembers cloned, skipping empty slots.
    for (const KyPointer<KyScreenPolygon>& polygon : m_polygons)
        if (polygon) polygon->FixUpClone(context);
    for (const KyPointer<KyScreenTexture>& texture : m_textures)
        if (texture) texture->FixUpClone(context);
}

void KyScreenSpaceCamera::ResolveLinks(KyStream& stream) {
    KyCamera::ResolveLinks(stream);
    m_polygons.clear();
    m_textures.clear();
}
