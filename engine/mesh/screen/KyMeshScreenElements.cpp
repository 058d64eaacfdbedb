// Screen elements: polygons in shared streams, their growth, handles and
// file record.
#include "engine/mesh/screen/KyMeshScreenElements.h"

#include <algorithm>
#include <cstring>

#include "engine/main/object/KyStandardSemantics.h"
#include "engine/main/render/KyRenderer.h"
#include "engine/main/stream/KyStream.h"

// Keeps many small polygons in one mesh by appending each one's vertices and indices to shared
// streams. Insert hands back a handle, which goes through the handle table to a slot holding the
// polygon's ranges, and the setters use those ranges to find the bytes to write. Region 0 of each
// stream records how much is filled, while the separate capacity members say how much fits and
// grow on demand. LockAll keeps every stream mapped for a run of edits; without it, each setter
// locks and unlocks its own stream. Loaded tables are checked against the streams once these are
// linked.
KY_IMPLEMENT_RTTI(KyMeshScreenElements, KyMesh)
KY_IMPLEMENT_CLONING(KyMeshScreenElements)

namespace {

using E = KyDataStreamElement;
using S = KyDataStream;

// The Direct3D 9 renderer draws colours as BGRA bytes.
constexpr uint32_t kDirect3D9 = 2;
// Files from 20.4.0.12 on store the colour format.
constexpr uint32_t kVersionColorFormat = 0x1404000C;
// The tool bits go with the plain ones for the constructor's fills and the copies made while
// growing; the per-polygon setters lock with LOCK_WRITE alone.
constexpr uint8_t kWrite = S::LOCK_WRITE | S::LOCK_TOOL_WRITE;
constexpr uint8_t kRead = S::LOCK_READ | S::LOCK_TOOL_READ;

// Without a renderer and without an explicit request for BGRA, colours are four floats, so a mesh
// made before the renderer exists gets the float layout.
uint32_t ColorFormat(bool bgra) {
    const KyRenderer* renderer = KyRenderer::GetRenderer();
    if (bgra || (renderer != nullptr && renderer->GetRendererID() == kDirect3D9)) return E::F_NORMUINT8_4_BGRA;
    return E::F_FLOAT32_4;
}

// Turns 0 into 1 and cuts larger values to kMaxCount. The lower limit matters for the growth
// steps, because GrownCapacity divides by them.
uint16_t AtLeastOne(uint32_t value) {
    return static_cast<uint16_t>(std::clamp<uint32_t>(value, 1, KyMeshScreenElements::kMaxCount));
}

// Copies byte by byte through memcpy, so the target needs no float alignment. The caller must have
// room for four bytes per value.
void WriteFloats(uint8_t* at, std::initializer_list<float> values) {
    for (float value : values) {
        std::memcpy(at, &value, sizeof(value));
        at += sizeof(value);
    }
}

}  // namespace

// Makes no streams, so Insert returns -1 on such a mesh until position and index streams are
// attached.
KyMeshScreenElements::KyMeshScreenElements() : m_eColorFormat(ColorFormat(false)) {}

// Capacities and growth steps are kept in stream records, so the triangle arguments are multiplied
// by three: 10 triangles reserve 30 indices. The product is computed in 32 bits and then limited
// to kMaxCount.
KyMeshScreenElements::KyMeshScreenElements(bool normals, bool colors, uint16_t textureSets, uint16_t maxPolygons,
                                           uint16_t polygonGrowBy, uint16_t maxVertices, uint16_t vertexGrowBy,
                                           uint16_t maxTriangles, uint16_t triangleGrowBy, uint8_t access,
                                           bool bgraColors)
    : m_usMaxPQuantity(AtLeastOne(maxPolygons)),
      m_usPGrowBy(AtLeastOne(polygonGrowBy)),
      m_usMaxVQuantity(AtLeastOne(maxVertices)),
      m_usVGrowBy(AtLeastOne(vertexGrowBy)),
      m_usMaxIQuantity(AtLeastOne(3u * maxTriangles)),
      m_usIGrowBy(AtLeastOne(3u * triangleGrowBy)),
      m_eColorFormat(ColorFormat(bgraColors)),
      m_bHasNormals(normals),
      m_bHasColors(colors),
      m_usTextureSets(textureSets) {
    // Both tables are as long as the polygon capacity; GrowPolygons and FitSlotsToCapacity keep
    // them that way.
    m_akPolygon.resize(m_usMaxPQuantity);
    m_ausPIndexer.assign(m_usMaxPQuantity, kFreeHandle);
    m_apTexCoords.assign(m_usTextureSets, nullptr);
    // Each stream gets its full capacity in records here; how many are in use is set separately
    // through SetInUse.
    auto add = [&](uint32_t semantic, uint32_t index, uint32_t format, uint32_t records, uint32_t usage) {
        return AddStream(KyStandardSemantics::Get(semantic), index, format, records, access, usage, nullptr, false,
                         true);
    };
    add(kPositionSemantic, 0, E::F_FLOAT32_3, m_usMaxVQuantity, S::USAGE_VERTEX);
    if (normals) add(kNormalSemantic, 0, E::F_FLOAT32_3, m_usMaxVQuantity, S::USAGE_VERTEX);
    if (colors) add(kColorSemantic, 0, m_eColorFormat, m_usMaxVQuantity, S::USAGE_VERTEX);
    for (uint16_t set = 0; set < m_usTextureSets; ++set)
        add(kTexCoordSemantic, set, E::F_FLOAT32_2, m_usMaxVQuantity, S::USAGE_VERTEX);
    add(kIndexSemantic, 0, E::F_UINT16_1, m_usMaxIQuantity, S::USAGE_INDEX);
    SetSubmeshCount(1);
    // Normals are the same for every vertex and no setter here writes them, so the whole capacity
    // is filled once. GrowVertices does the same for the records it adds.
    if (KyDataStream* stream = GetNormalStream()) {
        if (uint8_t* data = static_cast<uint8_t*>(stream->Lock(kWrite))) {
            for (uint32_t v = 0; v < m_usMaxVQuantity; ++v) WriteFloats(data + 12 * v, {0.0f, 0.0f, -1.0f});
            stream->Unlock(kWrite);
        }
    }
    // Nothing is in use yet. The first Insert reads these counts as its offsets, so it starts at
    // vertex 0 and index 0.
    SetInUse(0, 0);
    UpdateCachedPrimitiveCount();
}

// Gives back locks that a LockAll without a matching UnlockAll still holds.
KyMeshScreenElements::~KyMeshScreenElements() {
    UnlockAll();
}

KyDataStream* KyMeshScreenElements::StreamOf(uint32_t semantic, uint32_t index, uint32_t format) const {
    const KyDataStreamRef* ref = FindStreamRef(KyStandardSemantics::Get(semantic), index, format);
    return ref != nullptr ? ref->GetDataStream() : nullptr;
}

// The number of vertices in use, read from region 0, not the capacity. Insert appends at this
// position.
uint32_t KyMeshScreenElements::GetVertexCount() const {
    const KyDataStream* stream = GetPositionStream();
    return stream != nullptr ? stream->GetRegion(0).m_count : 0;
}

uint32_t KyMeshScreenElements::GetIndexCount() const {
    const KyDataStream* stream = GetIndexStream();
    return stream != nullptr ? stream->GetRegion(0).m_count : 0;
}

// Translates a handle into a position in m_akPolygon, or -1. The bound is the number of polygons
// in use, not the table's length, so slots that are only reserved are never returned.
int32_t KyMeshScreenElements::Slot(int32_t handle) const {
    if (handle < 0 || static_cast<size_t>(handle) >= m_ausPIndexer.size()) return -1;
    const uint16_t slot = m_ausPIndexer[static_cast<size_t>(handle)];
    return slot < m_usPQuantity && slot < m_akPolygon.size() ? slot : -1;
}

// The pointer leads into m_akPolygon, so it must not be kept across an Insert, which may enlarge
// that vector and move it.
const KyMeshScreenElements::Polygon* KyMeshScreenElements::GetPolygon(int32_t handle) const {
    const int32_t slot = Slot(handle);
    return slot >= 0 ? &m_akPolygon[static_cast<size_t>(slot)] : nullptr;
}

// ---- Growth

uint32_t KyMeshScreenElements::GrownCapacity(uint32_t capacity, uint32_t growBy, uint32_t needed) {
    // Needs needed > capacity, since the subtraction is unsigned; both callers return early
    // otherwise. Rounding and then adding one step always reaches the need: capacity 8, step 4 and
    // need 13 give 1.25 steps, rounded to 1, plus 1, so 16. A need of 14 gives 1.5 steps, rounded
    // to 2, plus 1, so 20.
    const float steps = static_cast<float>(needed - capacity) / static_cast<float>(growBy);
    const uint32_t grown = capacity + growBy * (static_cast<uint32_t>(steps + 0.5f) + 1);
    return std::min(grown, kMaxCount);
}

// Adds one step and stops at kMaxCount: 100 with a step of 25 becomes 125. The new handle entries
// must be marked free, or Insert would not find them.
bool KyMeshScreenElements::GrowPolygons() {
    if (m_usMaxPQuantity >= kMaxCount) return false;
    m_usMaxPQuantity = static_cast<uint16_t>(std::min<uint32_t>(m_usMaxPQuantity + uint32_t{m_usPGrowBy}, kMaxCount));
    m_akPolygon.resize(m_usMaxPQuantity);
    m_ausPIndexer.resize(m_usMaxPQuantity, kFreeHandle);
    return true;
}

// Resizes a stream and carries its bytes over by way of a temporary copy. The old contents are
// only carried over when the CPU may read the stream and the read lock succeeds.
bool KyMeshScreenElements::ResizeKeeping(KyDataStream* stream, uint32_t records) {
    const uint32_t oldSize = stream->GetSize();
    std::vector<uint8_t> kept;
    if ((stream->GetAccessMask() & S::CPU_READ) != 0) {
        if (const auto* data = static_cast<const uint8_t*>(stream->Lock(kRead))) {
            kept.assign(data, data + oldSize);
            stream->Unlock(kRead);
        }
    }
    if (!stream->Resize(records * stream->GetStride())) return false;
    if (!kept.empty()) {
        if (auto* data = static_cast<uint8_t*>(stream->Lock(kWrite))) {
            // The smaller of the two sizes is copied, so a stream that shrinks is not overrun.
            std::memcpy(data, kept.data(), std::min<size_t>(kept.size(), stream->GetSize()));
            stream->Unlock(kWrite);
        }
    }
    return true;
}

// A polygon uses one vertex offset for positions, normals, colours and texture coordinates alike,
// so all vertex streams must grow to the same record count.
bool KyMeshScreenElements::GrowVertices(uint32_t needed) {
    if (needed <= m_usMaxVQuantity) return true;
    const uint32_t old = m_usMaxVQuantity;
    const uint32_t capacity = GrownCapacity(old, m_usVGrowBy, needed);
    for (uint32_t i = 0; i < GetStreamRefCount(); ++i) {
        KyDataStream* stream = GetStreamRefAt(i)->GetDataStream();
        if (stream == nullptr || stream->GetUsage() != S::USAGE_VERTEX) continue;
        if (!ResizeKeeping(stream, capacity)) return false;
    }
    // The new capacity is recorded only after every vertex stream has taken it.
    m_usMaxVQuantity = static_cast<uint16_t>(capacity);
    if (KyDataStream* normals = GetNormalStream()) {
        if (uint8_t* data = static_cast<uint8_t*>(normals->Lock(kWrite))) {
            // Only the added records need the constant normal; the earlier ones were carried over
            // by the resize.
            for (uint32_t v = old; v < capacity; ++v) WriteFloats(data + 12 * v, {0.0f, 0.0f, -1.0f});
            normals->Unlock(kWrite);
        }
    }
    return true;
}

// The need and the capacity are counted in indices, not triangles.
bool KyMeshScreenElements::GrowIndices(uint32_t needed) {
    if (needed <= m_usMaxIQuantity) return true;
    KyDataStream* indices = GetIndexStream();
    if (indices == nullptr) return false;
    const uint32_t capacity = GrownCapacity(m_usMaxIQuantity, m_usIGrowBy, needed);
    if (!ResizeKeeping(indices, capacity)) return false;
    m_usMaxIQuantity = static_cast<uint16_t>(capacity);
    return true;
}

// Sets the fill level of all streams together, so that the next Insert appends at the same vertex
// in each. Streams without a region are passed over.
void KyMeshScreenElements::SetInUse(uint32_t vertices, uint32_t indices) {
    for (uint32_t i = 0; i < GetStreamRefCount(); ++i) {
        KyDataStream* stream = GetStreamRefAt(i)->GetDataStream();
        if (stream == nullptr || stream->GetRegionCount() == 0) continue;
        stream->SetRegion(0, {0, stream->GetUsage() == S::USAGE_INDEX ? indices : vertices});
    }
}

// ---- Polygons

int32_t KyMeshScreenElements::Insert(uint16_t vertices, uint16_t triangles, const uint32_t* indices) {
    // With zero triangles the index list is not needed, because a fan is made instead. With one or
    // more, a null list is refused.
    if (vertices < 3 || (triangles > 0 && indices == nullptr)) return -1;
    if (GetPositionStream() == nullptr || GetIndexStream() == nullptr) return -1;
    // A fan over n vertices has n - 2 triangles: 4 vertices give 2 triangles and 6 indices.
    const uint32_t count = triangles == 0 ? vertices - 2u : triangles;
    const uint32_t firstVertex = GetVertexCount();
    const uint32_t firstIndex = GetIndexCount();
    const uint32_t vertexCount = firstVertex + vertices;
    const uint32_t indexCount = firstIndex + 3 * count;
    // 16-bit counts and indices: refuse rather than wrap.
    if (vertexCount > kMaxCount || indexCount > kMaxCount || m_usPQuantity >= kMaxCount) return -1;
    if (m_usPQuantity >= m_usMaxPQuantity && !GrowPolygons()) return -1;
    int32_t handle = -1;
    // Each polygon in use normally takes one handle, so among the first m_usPQuantity + 1 entries
    // one is free and the search can stop there. The lowest free handle wins.
    for (uint32_t i = 0; i <= m_usPQuantity && i < m_ausPIndexer.size(); ++i) {
        if (m_ausPIndexer[i] == kFreeHandle) {
            handle = static_cast<int32_t>(i);
            break;
        }
    }
    if (handle < 0) return -1;

    // Resizing a stream can move its memory, which would leave the pointers kept by LockAll stale.
    // The locks are therefore released before growth and taken again afterwards, but only if
    // something really has to grow.
    const bool relock = m_bAllLocked && (vertexCount > m_usMaxVQuantity || indexCount > m_usMaxIQuantity);
    if (relock) UnlockAll();
    const bool grown = GrowVertices(vertexCount) && GrowIndices(indexCount);
    if (!grown) {
        if (relock) LockAll(S::LOCK_WRITE);
        return -1;
    }
    // From here on nothing refuses the polygon. The count, slot and handle change only now, so a
    // refused Insert may leave more capacity behind but no half-made polygon.
    const uint16_t slot = m_usPQuantity++;
    m_akPolygon[slot] = {vertices, static_cast<uint16_t>(firstVertex), static_cast<uint16_t>(count),
                         static_cast<uint16_t>(firstIndex)};
    m_ausPIndexer[static_cast<size_t>(handle)] = slot;
    SetInUse(vertexCount, indexCount);

    KyDataStream* stream = GetIndexStream();
    if (uint8_t* data = Begin(stream, m_pIndices)) {
        auto* out = reinterpret_cast<uint16_t*>(data) + firstIndex;
        for (uint32_t t = 0; t < count; ++t) {
            for (uint32_t k = 0; k < 3; ++k) {
                // Given indices count from the polygon's own first vertex and are shifted to its
                // place in the stream: 0, 1, 2 become 8, 9, 10 when firstVertex is 8. A
                // four-vertex fan there yields 8, 9, 10 and 8, 10, 11, which suits convex
                // outlines.
                const uint32_t value = triangles > 0 ? (indices[3 * t + k] & 0xFFFF) + firstVertex
                                                     : (k == 0 ? firstVertex : firstVertex + t + k);
                out[3 * t + k] = static_cast<uint16_t>(value);
            }
        }
        End(stream);
    }
    if (relock) LockAll(S::LOCK_WRITE);
    UpdateCachedPrimitiveCount();
    return handle;
}

// Empties the mesh but keeps its capacity and streams, so refilling it to the same size needs no
// growth. All handles given out before become invalid and will be handed out again.
void KyMeshScreenElements::RemoveAll() {
    if (m_usPQuantity == 0) return;
    std::fill(m_akPolygon.begin(), m_akPolygon.begin() + m_usPQuantity, Polygon());
    // Handles point at no polygon now: every one is free again.
    std::fill(m_ausPIndexer.begin(), m_ausPIndexer.end(), kFreeHandle);
    m_usPQuantity = 0;
    SetInUse(0, 0);
    UpdateCachedPrimitiveCount();
    m_bBoundDirty = true;
}

// Gives write access to one stream: the pointer kept by LockAll if that is in force, otherwise a
// fresh lock. After a non-null result the caller must call End on the same stream.
uint8_t* KyMeshScreenElements::Begin(KyDataStream* stream, uint8_t* kept) {
    if (stream == nullptr) return nullptr;
    if (m_bAllLocked) return kept;
    return static_cast<uint8_t*>(stream->Lock(S::LOCK_WRITE));
}

// Leaves the stream locked while LockAll is in force, since UnlockAll releases it then.
void KyMeshScreenElements::End(KyDataStream* stream) {
    if (stream != nullptr && !m_bAllLocked) stream->Unlock(S::LOCK_WRITE);
}

bool KyMeshScreenElements::SetRectangle(int32_t handle, float x, float y, float width, float height) {
    const Polygon* polygon = GetPolygon(handle);
    if (polygon == nullptr || polygon->m_usNumVertices != 4) return false;
    KyDataStream* stream = GetPositionStream();
    uint8_t* data = Begin(stream, m_pPositions);
    if (data == nullptr) return false;
    // A position is three floats, so 12 bytes: a polygon starting at vertex 8 begins at byte 96.
    uint8_t* at = data + 12 * size_t{polygon->m_usVOffset};
    // The corners run (x, y), (x, y + height), (x + width, y + height), (x + width, y).
    // SetTextureRectangle lists its corners in the same order, which keeps the image upright on
    // the quad.
    WriteFloats(at, {x, y, 0.0f, x, y + height, 0.0f, x + width, y + height, 0.0f, x + width, y, 0.0f});
    End(stream);
    // The bound is not recomputed for each rectangle; the flag lets the owner do it once through
    // UpdateBound after many changes.
    m_bBoundDirty = true;
    return true;
}

// Takes the edges, not a size, so a caller with width and height must add them to left and top
// first.
bool KyMeshScreenElements::SetTextureRectangle(int32_t handle, uint16_t set, float left, float top, float right,
                                               float bottom) {
    const float coordinates[] = {left, top, left, bottom, right, bottom, right, top};
    const Polygon* polygon = GetPolygon(handle);
    if (polygon == nullptr || polygon->m_usNumVertices != 4) return false;
    return SetTexCoords(handle, set, coordinates);
}

// Expects two floats for each vertex of the polygon, in vertex order; a four-vertex polygon reads
// 8 floats, or 32 bytes.
bool KyMeshScreenElements::SetTexCoords(int32_t handle, uint16_t set, const float* coordinates) {
    const Polygon* polygon = GetPolygon(handle);
    if (polygon == nullptr || polygon->m_usNumVertices == 0 || set >= m_usTextureSets || coordinates == nullptr)
        return false;
    KyDataStream* stream = GetTexCoordStream(set);
    uint8_t* data = Begin(stream, set < m_apTexCoords.size() ? m_apTexCoords[set] : nullptr);
    if (data == nullptr) return false;
    std::memcpy(data + 8 * size_t{polygon->m_usVOffset}, coordinates, 8 * size_t{polygon->m_usNumVertices});
    End(stream);
    return true;
}

void KyMeshScreenElements::UpdateBound() {
    // Cleared before the early returns, so an empty mesh keeps its previous bound and is not asked
    // again until the next change.
    m_bBoundDirty = false;
    const uint32_t count = GetVertexCount();
    KyDataStream* stream = GetPositionStream();
    if (count == 0 || stream == nullptr) return;
    // Under LockAll the positions are already mapped, so the kept pointer is used and no second
    // lock is taken.
    const uint8_t* data = m_bAllLocked ? m_pPositions : static_cast<const uint8_t*>(stream->Lock(S::LOCK_READ));
    if (data == nullptr) return;
    SetModelBound(KyBound::FromStridedPoints(count, data, 12, false));
    if (!m_bAllLocked) stream->Unlock(S::LOCK_READ);
}

// Locks all streams or none. If the locks are already held it returns true and the earlier mask
// stays in force.
bool KyMeshScreenElements::LockAll(uint8_t mask) {
    if (m_bAllLocked) return true;
    struct Entry {
        KyDataStream* stream;
        uint8_t** pointer;
    };
    std::vector<Entry> entries = {{GetPositionStream(), &m_pPositions}, {GetIndexStream(), &m_pIndices}};
    if (m_bHasNormals) entries.push_back({GetNormalStream(), &m_pNormals});
    if (m_bHasColors) entries.push_back({GetColorStream(), &m_pColors});
    // Must have its final size before the next loop takes the addresses of its elements; resizing
    // it later would leave the entries pointing at freed memory.
    m_apTexCoords.assign(m_usTextureSets, nullptr);
    for (uint16_t set = 0; set < m_usTextureSets; ++set) entries.push_back({GetTexCoordStream(set), &m_apTexCoords[set]});
    for (size_t i = 0; i < entries.size(); ++i) {
        void* data = entries[i].stream != nullptr ? entries[i].stream->Lock(mask) : nullptr;
        if (data == nullptr) {
            // Entry i failed, so only the entries before it are locked and need to be undone.
            for (size_t j = 0; j < i; ++j) {
                entries[j].stream->Unlock(mask);
                *entries[j].pointer = nullptr;
            }
            return false;
        }
        *entries[i].pointer = static_cast<uint8_t*>(data);
    }
    // Kept because UnlockAll has to release each stream with the same mask.
    m_lockMask = mask;
    m_bAllLocked = true;
    return true;
}

void KyMeshScreenElements::UnlockAll() {
    if (!m_bAllLocked) return;
    m_bAllLocked = false;
    // A null pointer means this stream was not locked here, so it is not unlocked. The streams are
    // looked up again, so they must not be exchanged while locked.
    auto release = [this](KyDataStream* stream, uint8_t*& pointer) {
        if (stream != nullptr && pointer != nullptr) stream->Unlock(m_lockMask);
        pointer = nullptr;
    };
    release(GetPositionStream(), m_pPositions);
    release(GetIndexStream(), m_pIndices);
    release(GetNormalStream(), m_pNormals);
    release(GetColorStream(), m_pColors);
    for (uint16_t set = 0; set < m_apTexCoords.size(); ++set) release(GetTexCoordStream(set), m_apTexCoords[set]);
}

// Replaces the whole slot table but not the number in use or the capacity. A null or empty list
// leaves the present table alone.
void KyMeshScreenElements::SetPolygons(const Polygon* polygons, uint16_t count) {
    if (count == 0 || polygons == nullptr) return;
    m_akPolygon.assign(polygons, polygons + count);
}

void KyMeshScreenElements::SetHandles(const uint16_t* handles, uint16_t count) {
    if (count == 0 || handles == nullptr) return;
    m_ausPIndexer.assign(handles, handles + count);
}

// The last step is in indices here, not in triangles as in the constructor, so it is not
// multiplied by three.
void KyMeshScreenElements::SetGrowth(uint16_t polygons, uint16_t vertices, uint16_t indices) {
    m_usPGrowBy = AtLeastOne(polygons);
    m_usVGrowBy = AtLeastOne(vertices);
    m_usIGrowBy = AtLeastOne(indices);
}

// Brings both tables back to the capacity's length after SetPolygons or SetHandles gave them
// another one. Added slots are empty and added handles free.
void KyMeshScreenElements::FitSlotsToCapacity() {
    m_akPolygon.resize(m_usMaxPQuantity, Polygon());
    m_ausPIndexer.resize(m_usMaxPQuantity, kFreeHandle);
}

// Reads the flags and the number of texture sets off the attached streams, since the file record
// does not hold them. This also drops the kept texture pointers, so it belongs outside a LockAll.
void KyMeshScreenElements::DeriveStreamFlags() {
    m_bHasNormals = GetNormalStream() != nullptr;
    m_bHasColors = GetColorStream() != nullptr;
    m_usTextureSets = static_cast<uint16_t>(
        std::min<uint32_t>(GetSemanticCount(KyStandardSemantics::Get(kTexCoordSemantic)), kMaxCount));
    m_apTexCoords.assign(m_usTextureSets, nullptr);
}

// ---- Cloning, equality, debug strings

void KyMeshScreenElements::CopyMembers(KyMeshScreenElements* clone, KyCloneContext& context) {
    KyMesh::CopyMembers(clone, context);
    clone->m_akPolygon = m_akPolygon;
    clone->m_ausPIndexer = m_ausPIndexer;
    clone->m_usMaxPQuantity = m_usMaxPQuantity;
    clone->m_usPGrowBy = m_usPGrowBy;
    clone->m_usPQuantity = m_usPQuantity;
    clone->m_usMaxVQuantity = m_usMaxVQuantity;
    clone->m_usVGrowBy = m_usVGrowBy;
    clone->m_usMaxIQuantity = m_usMaxIQuantity;
    clone->m_usIGrowBy = m_usIGrowBy;
    clone->m_bHasNormals = m_bHasNormals;
    clone->m_bHasColors = m_bHasColors;
    clone->m_usTextureSets = m_usTextureSets;
    // The clone gets empty pointers, because the source's ones are tied to the source's own locks.
    clone->m_apTexCoords.assign(m_usTextureSets, nullptr);
}

bool KyMeshScreenElements::IsEqual(const KyObject* other) const {
    // The base comparison has to come first, as the cast below relies on the other object being of
    // this class.
    if (!KyMesh::IsEqual(other)) return false;
    const auto* elements = static_cast<const KyMeshScreenElements*>(other);
    return m_usMaxPQuantity == elements->m_usMaxPQuantity && m_usPGrowBy == elements->m_usPGrowBy &&
           m_usPQuantity == elements->m_usPQuantity && m_usMaxVQuantity == elements->m_usMaxVQuantity &&
           m_usVGrowBy == elements->m_usVGrowBy && m_usMaxIQuantity == elements->m_usMaxIQuantity &&
           m_usIGrowBy == elements->m_usIGrowBy && m_akPolygon == elements->m_akPolygon &&
           m_ausPIndexer == elements->m_ausPIndexer;
}

void KyMeshScreenElements::GetDebugStrings(KyDebugStringArray& strings) const {
    KyMesh::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyMeshScreenElements::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringPointer("m_akPolygon", m_akPolygon.data()));
    strings.Add(KyGetDebugStringPointer("m_ausPIndexer", m_ausPIndexer.data()));
    strings.Add(KyGetDebugStringUInt16("m_usMaxPQuantity", m_usMaxPQuantity));
    strings.Add(KyGetDebugStringUInt16("m_usPGrowBy", m_usPGrowBy));
    strings.Add(KyGetDebugStringUInt16("m_usPQuantity", m_usPQuantity));
    strings.Add(KyGetDebugStringUInt16("m_usMaxVQuantity", m_usMaxVQuantity));
    strings.Add(KyGetDebugStringUInt16("m_usVGrowBy", m_usVGrowBy));
    strings.Add(KyGetDebugStringUInt16("m_usMaxIQuantity", m_usMaxIQuantity));
    strings.Add(KyGetDebugStringUInt16("m_usIGrowBy", m_usIGrowBy));
    strings.Add(KyGetDebugStringUInt("m_eColorFormat", m_eColorFormat));
}

// ---- File record

void KyMeshScreenElements::LoadBinary(KyStream& stream) {
    KyMesh::LoadBinary(stream);
    // The capacity comes first in the record because it gives the length of both tables that
    // follow.
    stream.Read(m_usMaxPQuantity);
    m_akPolygon.assign(m_usMaxPQuantity, Polygon());
    for (Polygon& polygon : m_akPolygon) {
        stream.Read(polygon.m_usNumVertices);
        stream.Read(polygon.m_usVOffset);
        stream.Read(polygon.m_usNumTriangles);
        stream.Read(polygon.m_usIOffset);
        // Stops at once on a damaged stream, so a wrong capacity does not run through thousands of
        // entries.
        if (stream.IsDamaged()) return;
    }
    m_ausPIndexer.assign(m_usMaxPQuantity, kFreeHandle);
    for (uint16_t& handle : m_ausPIndexer) stream.Read(handle);
    stream.Read(m_usPGrowBy);
    stream.Read(m_usPQuantity);
    stream.Read(m_usMaxVQuantity);
    stream.Read(m_usVGrowBy);
    stream.Read(m_usMaxIQuantity);
    stream.Read(m_usIGrowBy);
    // For older files the format chosen by the constructor stays.
    if (stream.GetFileVersion() >= kVersionColorFormat) stream.Read(m_eColorFormat);
    // The number in use bounds the loops over m_akPolygon, so it must not exceed the table's
    // length.
    if (m_usPQuantity > m_usMaxPQuantity) {
        stream.MarkDamaged("screen elements use more polygons than they hold");
        return;
    }
    for (uint16_t handle : m_ausPIndexer)
        if (handle != kFreeHandle && handle >= m_usPQuantity) stream.MarkDamaged("a screen-element handle names no polygon");
    // Growth adds at least one of each.
    m_usPGrowBy = AtLeastOne(m_usPGrowBy);
    m_usVGrowBy = AtLeastOne(m_usVGrowBy);
    m_usIGrowBy = AtLeastOne(m_usIGrowBy);
}

// The flags and the range check need the streams themselves, so they wait until the base class has
// finished its links and are not part of LoadBinary.
void KyMeshScreenElements::FinishLinks(KyStream& stream) {
    KyMesh::FinishLinks(stream);
    DeriveStreamFlags();
    if (!LiesInsideStreams()) stream.MarkDamaged("screen elements lie outside their streams");
}

// Applies the loader's checks to tables already in memory, such as those given through SetPolygons
// and SetHandles, and reports the result without marking a stream.
bool KyMeshScreenElements::IsConsistent() const {
    if (m_usPQuantity > m_usMaxPQuantity || m_akPolygon.size() < m_usPQuantity) return false;
    for (uint16_t handle : m_ausPIndexer)
        if (handle != kFreeHandle && handle >= m_usPQuantity) return false;
    return LiesInsideStreams();
}

bool KyMeshScreenElements::LiesInsideStreams() const {
    // The shortest vertex stream sets the limit, as a polygon reads all of them at one offset: 40
    // positions with 32 texture coordinates allow 32 vertices.
    uint32_t vertexRecords = 0xFFFFFFFF;
    for (uint32_t i = 0; i < GetStreamRefCount(); ++i) {
        const KyDataStream* data = GetStreamRefAt(i)->GetDataStream();
        if (data != nullptr && data->GetUsage() == S::USAGE_VERTEX)
            vertexRecords = std::min(vertexRecords, data->GetRecordCount());
    }
    const KyDataStream* indices = GetIndexStream();
    const uint32_t indexRecords = indices != nullptr ? indices->GetRecordCount() : 0;
    if (GetPositionStream() == nullptr) vertexRecords = 0;
    // Capacities count only once a polygon is in use, so an empty mesh passes even without
    // streams.
    bool fits = m_usPQuantity == 0 || (m_usMaxVQuantity <= vertexRecords && m_usMaxIQuantity <= indexRecords);
    for (uint16_t i = 0; i < m_usPQuantity && fits; ++i) {
        const Polygon& polygon = m_akPolygon[i];
        // Summed in 32 bits so that large offsets cannot wrap: 65000 + 1000 is compared as 66000.
        fits = uint32_t{polygon.m_usVOffset} + polygon.m_usNumVertices <= vertexRecords &&
               uint32_t{polygon.m_usIOffset} + 3u * polygon.m_usNumTriangles <= indexRecords;
    }
    return fits;
}

void KyMeshScreenElements::SaveBinary(KyStream& stream) {
    KyMesh::SaveBinary(stream);
    stream.Write(m_usMaxPQuantity);
    for (uint16_t i = 0; i < m_usMaxPQuantity; ++i) {
        // Exactly as many slots as the stored capacity must be written, because LoadBinary reads
        // that many; a shorter table is filled up with empty polygons.
        const Polygon polygon = i < m_akPolygon.size() ? m_akPolygon[i] : Polygon();
        stream.Write(polygon.m_usNumVertices);
        stream.Write(polygon.m_usVOffset);
        stream.Write(polygon.m_usNumTriangles);
        stream.Write(polygon.m_usIOffset);
    }
    for (uint16_t i = 0; i < m_usMaxPQuantity; ++i)
        stream.Write(i < m_ausPIndexer.size() ? m_ausPIndexer[i] : kFreeHandle);
    stream.Write(m_usPGrowBy);
    stream.Write(m_usPQuantity);
    stream.Write(m_usMaxVQuantity);
    stream.Write(m_usVGrowBy);
    stream.Write(m_usMaxIQuantity);
    stream.Write(m_usIGrowBy);
    stream.Write(m_eColorFormat);
}
