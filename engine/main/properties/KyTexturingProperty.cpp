// The texturing property, its maps and texture transforms.
//
// [SECTION] Texture transforms
// [SECTION] Maps
// [SECTION] The property: slots, names, records, links, equality, clones
#include "engine/main/properties/KyTexturingProperty.h"

#include <cmath>
#include <cstdio>
#include <strings.h>

#include "engine/main/stream/KyFileVersions.h"
#include "engine/main/stream/KyStream.h"

// Manages the texture maps of a property: numbered slots for the built-in kinds, decals from
// kFirstDecal up, and a separate array of shader maps made on demand. The property owns its maps
// and each map owns its transform, while textures are shared between clones. Loading runs in two
// steps: LoadBinary builds the maps and queues link counts, then ResolveLinks takes them back in
// the same order, attaches the textures, moves the decals of old files and recomputes the derived
// flags. Transforms keep their inputs and rebuild the matrix from them when marked.
KY_IMPLEMENT_RTTI(KyTexturingProperty, KyProperty)
KY_IMPLEMENT_CLONING(KyTexturingProperty)

const char* const KyTexturingProperty::kFilterModeNames[7] = {
    "FILTER_NEAREST",         "FILTER_BILERP",           "FILTER_TRILERP",     "FILTER_NEAREST_MIPNEAREST",
    "FILTER_NEAREST_MIPLERP", "FILTER_BILERP_MIPNEAREST", "FILTER_ANISOTROPIC"};
// A map keeps its clamp mode in two bits, so these four names cover all it can hold; the filter
// mode has four bits and seven names, so 7 to 15 print as unknown.
const char* const KyTexturingProperty::kClampModeNames[4] = {"CLAMP_S_CLAMP_T", "CLAMP_S_WRAP_T", "WRAP_S_CLAMP_T",
                                                             "WRAP_S_WRAP_T"};

// =====================================================================
// [SECTION] Texture transforms
// =====================================================================

KyTextureTransform::KyTextureTransform(const float translate[2], float rotate, const float scale[2],
                                       const float center[2], uint32_t method)
    : m_afTranslate{translate[0], translate[1]},
      m_fRotate(rotate),
      m_afScale{scale[0], scale[1]},
      m_afCenter{center[0], center[1]},
      m_uiMethod(method) {
    // Builds the matrix at once, so a transform made from values starts with one that matches
    // them.
    UpdateMatrix();
}

void KyTextureTransform::SetTranslate(float u, float v) {
    m_afTranslate[0] = u;
    m_afTranslate[1] = v;
    // The setters just mark the matrix as out of date; several changes in a row then cost one
    // recompute in UpdateMatrix.
    m_bMatrixDirty = true;
}

void KyTextureTransform::SetRotate(float radians) {
    m_fRotate = radians;
    m_bMatrixDirty = true;
}

void KyTextureTransform::SetScale(float u, float v) {
    // The blur passes set the same scale every frame: an unchanged one
    // leaves the matrix as it is (and a pending recompute pending).
    if (m_afScale[0] == u && m_afScale[1] == v) return;
    m_afScale[0] = u;
    m_afScale[1] = v;
    m_bMatrixDirty = true;
}

void KyTextureTransform::SetCenter(float u, float v) {
    m_afCenter[0] = u;
    m_afCenter[1] = v;
    m_bMatrixDirty = true;
}

void KyTextureTransform::SetMethod(uint32_t method) {
    m_uiMethod = method;
    m_bMatrixDirty = true;
}

// Rebuilds the matrix from the inputs for column vectors (u, v, 1), so the third column holds the
// offset. The three methods differ in the order of scaling, moving and turning and in the
// direction of the turn.
void KyTextureTransform::UpdateMatrix() {
    m_bMatrixDirty = false;
    const float c = std::cos(m_fRotate), s = std::sin(m_fRotate);
    const float tx = m_afTranslate[0], ty = m_afTranslate[1];
    const float sx = m_afScale[0], sy = m_afScale[1];
    const float cx = m_afCenter[0], cy = m_afCenter[1];
    float(&m)[3][3] = m_afMatrix;
    switch (m_uiMethod) {
        case kRotateAboutCenter:
            // Scales, translates, then turns about the centre. A quarter turn (c = 0, s = 1) with
            // scale 1, no translation and centre (0.5, 0.5) gives u' = 1 - v and v' = u, which
            // leaves the centre in place.
            m[0][0] = sx * c;
            m[0][1] = -sy * s;
            m[0][2] = c * (tx - cx) - s * (ty - cy) + cx;
            m[1][0] = sx * s;
            m[1][1] = sy * c;
            m[1][2] = s * (tx - cx) + c * (ty - cy) + cy;
            break;
        case kScaleAfterMirror:
            // Translates by (-tx, ty), turns the opposite way about the centre and scales last,
            // also about the centre. With scale 2, no turn, no translation and centre 0.5 the
            // offset is 2 * -0.5 + 0.5 = -0.5, so u = 0.5 stays at 0.5; the first method would
            // send it to 1.
            m[0][0] = sx * c;
            m[0][1] = sx * s;
            m[0][2] = sx * (c * (-tx - cx) + s * (ty - cy)) + cx;
            m[1][0] = -sy * s;
            m[1][1] = sy * c;
            m[1][2] = sy * (c * (ty - cy) - s * (-tx - cx)) + cy;
            break;
        case kFlipV:
            // Scales and translates, replaces v by 1 - v, then turns the opposite way about the
            // centre. With neutral inputs the second row becomes (0, -1, 1), so v = 0.25 gives
            // 0.75.
            m[0][0] = sx * c;
            m[0][1] = -sy * s;
            m[0][2] = c * (tx - cx) + s * (1.0f - ty - cy) + cx;
            m[1][0] = -sx * s;
            m[1][1] = -sy * c;
            m[1][2] = s * (cx - tx) + c * (1.0f - ty - cy) + cy;
            break;
        default:
            // A method code outside the three, which a file can bring, leaves the matrix elements
            // as they were.
            return;
    }
    // The last row is the same for each method and keeps the transform affine.
    m[2][0] = 0.0f;
    m[2][1] = 0.0f;
    m[2][2] = 1.0f;
}

void KyTextureTransform::Load(KyStream& stream) {
    stream.ReadFloats(m_afTranslate, 2);
    stream.ReadFloats(m_afScale, 2);
    stream.Read(m_fRotate);
    stream.Read(m_uiMethod);
    stream.ReadFloats(m_afCenter, 2);
    // The file holds the inputs alone, in the order Save writes them, so the matrix has to be
    // derived again after a load.
    m_bMatrixDirty = true;
}

void KyTextureTransform::Save(KyStream& stream) const {
    stream.WriteFloats(m_afTranslate, 2);
    stream.WriteFloats(m_afScale, 2);
    stream.Write(m_fRotate);
    stream.Write(m_uiMethod);
    stream.WriteFloats(m_afCenter, 2);
}

bool KyTextureTransform::operator==(const KyTextureTransform& other) const {
    // The matrix and its mark are left out because they follow from these inputs: a transform
    // awaiting its recompute equals one that has had it.
    return m_afTranslate[0] == other.m_afTranslate[0] && m_afTranslate[1] == other.m_afTranslate[1] &&
           m_fRotate == other.m_fRotate && m_afScale[0] == other.m_afScale[0] &&
           m_afScale[1] == other.m_afScale[1] && m_afCenter[0] == other.m_afCenter[0] &&
           m_afCenter[1] == other.m_afCenter[1] && m_uiMethod == other.m_uiMethod;
}

// =====================================================================
// [SECTION] Maps
// =====================================================================

using Map = KyTexturingProperty::Map;

// Takes ownership of the transform. Bits 0-7 hold the coordinate set, 8-11 the filter and 12-13
// the clamp mode: set 1, filter 2 and clamp 3 pack to 0x0001 | 0x0200 | 0x3000 = 0x3201.
Map::Map(KyTexture* texture, uint32_t textureCoordinates, ClampMode clamp, FilterMode filter,
         KyTextureTransform* transform)
    : m_uFlags(static_cast<uint16_t>((textureCoordinates & 0xFFu) | ((filter & 0xFu) << 8) | ((clamp & 0x3u) << 12))),
      m_spTexture(texture),
      m_pkTransform(transform) {}

Map::~Map() {
    delete m_pkTransform;
}

void Map::SetTextureIndex(uint32_t index) {
    // The index is cut to eight bits, so 256 is stored as 0 and does not spill into the filter
    // mode.
    m_uFlags = static_cast<uint16_t>((m_uFlags & ~0x00FFu) | (index & 0xFFu));
}

void Map::SetFilterMode(FilterMode mode) {
    m_uFlags = static_cast<uint16_t>((m_uFlags & ~0x0F00u) | ((mode & 0xFu) << 8));
}

void Map::SetClampMode(ClampMode mode) {
    m_uFlags = static_cast<uint16_t>((m_uFlags & ~0x3000u) | ((mode & 0x3u) << 12));
}

void Map::SetTextureTransform(KyTextureTransform* transform) {
    // Setting the transform already held must do nothing; otherwise the delete below would free it
    // and leave the map pointing at it.
    if (transform == m_pkTransform) return;
    delete m_pkTransform;
    m_pkTransform = transform;
}

// Shares the texture but copies the transform, since each map deletes its own. The clone must be
// new and without a transform, because its pointer is overwritten and not freed. False means the
// transform could not be allocated, and the caller then discards the clone.
bool Map::CopyInto(Map& clone) const {
    clone.m_uFlags = m_uFlags;
    clone.m_uMaxAnisotropy = m_uMaxAnisotropy;
    clone.m_spTexture = m_spTexture;
    if (m_pkTransform == nullptr) return true;
    clone.m_pkTransform = new (std::nothrow) KyTextureTransform(*m_pkTransform);
    if (clone.m_pkTransform == nullptr) return false;
    // The source may still be waiting for a recompute, and the copy takes over its old matrix;
    // this brings the clone's matrix up to date.
    clone.m_pkTransform->UpdateMatrix();
    return true;
}

// Gives null when either the map or its transform cannot be allocated, so no caller receives a
// half-copied map.
Map* Map::Clone() const {
    Map* clone = new (std::nothrow) Map();
    if (clone != nullptr && !CopyInto(*clone)) {
        delete clone;
        return nullptr;
    }
    return clone;
}

bool Map::Load(KyStream& stream) {
    // Queues the texture's link; the texture itself is attached later by the property's
    // ResolveLinks.
    stream.ReadLinkID();
    const uint32_t version = stream.GetFileVersion();
    if (version >= KyMakeVersion(20, 1, 0, 2)) {
        stream.Read(m_uFlags);
    } else {
        uint32_t clamp = 0, filter = 0, coordinates = 0;
        stream.Read(clamp);
        stream.Read(filter);
        stream.Read(coordinates);
        // The three setters below replace bits 0 to 13 alone, so the word is cleared first to
        // leave bits 14 and 15 at zero.
        m_uFlags = 0;
        SetClampMode(static_cast<ClampMode>(clamp));
        SetFilterMode(static_cast<FilterMode>(filter));
        SetTextureIndex(coordinates);
    }
    if (version >= KyMakeVersion(20, 5, 0, 4)) stream.Read(m_uMaxAnisotropy);
    else m_uMaxAnisotropy = 1;
    if (version < KyMakeVersion(10, 3, 0, 4)) stream.Skip(4);
    uint8_t hasTransform = 0;
    stream.Read(hasTransform);
    // Frees a transform from an earlier load, since the assignment below overwrites the pointer
    // without deleting it.
    SetTextureTransform(nullptr);
    // A value other than 1 counts as no transform, and no transform fields are read.
    if (hasTransform == 1) {
        m_pkTransform = new (std::nothrow) KyTextureTransform();
        if (m_pkTransform == nullptr) {
            stream.MarkDamaged("a texture transform cannot be held");
            return false;
        }
        m_pkTransform->Load(stream);
    }
    return !stream.IsDamaged();
}

// Writes the newest layout that Load reads. The byte before the transform tells Load whether its
// fields follow.
void Map::Save(KyStream& stream) const {
    stream.SaveLinkID(m_spTexture);
    stream.Write(m_uFlags);
    stream.Write(m_uMaxAnisotropy);
    stream.Write(static_cast<uint8_t>(m_pkTransform != nullptr ? 1 : 0));
    if (m_pkTransform != nullptr) m_pkTransform->Save(stream);
}

bool Map::IsEqual(const Map& other) const {
    // The class code is compared first, which is what lets the subclasses cast the other map once
    // this function has returned true.
    if (ClassCode() != other.ClassCode() || m_uFlags != other.m_uFlags ||
        m_uMaxAnisotropy != other.m_uMaxAnisotropy)
        return false;
    // Ensures that both textures are present or both absent before they are compared through their
    // own IsEqual, so two separate texture objects can still match.
    if ((m_spTexture == nullptr) != (other.m_spTexture == nullptr)) return false;
    if (m_spTexture != nullptr && !m_spTexture->IsEqual(other.m_spTexture)) return false;
    if ((m_pkTransform == nullptr) != (other.m_pkTransform == nullptr)) return false;
    return m_pkTransform == nullptr || *m_pkTransform == *other.m_pkTransform;
}

// The three subclasses clone, read, write and compare their extra fields
// after the shared ones.
#define KY_MAP_CLONE(Class, copyExtra)                   \
    Map* KyTexturingProperty::Class::Clone() const {     \
        auto* clone = new (std::nothrow) Class();        \
        if (clone == nullptr) return nullptr;            \
        if (!CopyInto(*clone)) {                         \
            delete clone;                                \
            return nullptr;                              \
        }                                                \
        copyExtra;                                       \
        return clone;                                    \
    }

// The outer parentheses make the comma-separated copies one macro argument; without them the
// preprocessor would count too many arguments.
KY_MAP_CLONE(BumpMap, (clone->m_fLumaScale = m_fLumaScale, clone->m_fLumaOffset = m_fLumaOffset,
                       clone->SetBumpMat(m_afBumpMat[0], m_afBumpMat[1], m_afBumpMat[2], m_afBumpMat[3])))
KY_MAP_CLONE(ParallaxMap, clone->m_fOffset = m_fOffset)
KY_MAP_CLONE(ShaderMap, clone->m_uiID = m_uiID)
#undef KY_MAP_CLONE

void KyTexturingProperty::BumpMap::SetBumpMat(float m00, float m01, float m10, float m11) {
    // Stored row by row, so element 1 is m01 and element 2 is m10; the file and the debug output
    // use the same order.
    m_afBumpMat[0] = m00;
    m_afBumpMat[1] = m01;
    m_afBumpMat[2] = m10;
    m_afBumpMat[3] = m11;
}

bool KyTexturingProperty::BumpMap::Load(KyStream& stream) {
    // The shared fields come first in the file, so a failure there ends the load before the bump
    // values are read from a wrong position.
    if (!Map::Load(stream)) return false;
    stream.Read(m_fLumaScale);
    stream.Read(m_fLumaOffset);
    stream.ReadFloats(m_afBumpMat, 4);
    return !stream.IsDamaged();
}

void KyTexturingProperty::BumpMap::Save(KyStream& stream) const {
    Map::Save(stream);
    stream.Write(m_fLumaScale);
    stream.Write(m_fLumaOffset);
    stream.WriteFloats(m_afBumpMat, 4);
}

bool KyTexturingProperty::BumpMap::IsEqual(const Map& other) const {
    if (!Map::IsEqual(other)) return false;
    // Reached after the class codes have matched, so the other map is a BumpMap too.
    const auto& bump = static_cast<const BumpMap&>(other);
    return m_fLumaScale == bump.m_fLumaScale && m_fLumaOffset == bump.m_fLumaOffset &&
           m_afBumpMat[0] == bump.m_afBumpMat[0] && m_afBumpMat[1] == bump.m_afBumpMat[1] &&
           m_afBumpMat[2] == bump.m_afBumpMat[2] && m_afBumpMat[3] == bump.m_afBumpMat[3];
}

bool KyTexturingProperty::ParallaxMap::Load(KyStream& stream) {
    if (!Map::Load(stream)) return false;
    stream.Read(m_fOffset);
    return !stream.IsDamaged();
}

void KyTexturingProperty::ParallaxMap::Save(KyStream& stream) const {
    Map::Save(stream);
    stream.Write(m_fOffset);
}

bool KyTexturingProperty::ParallaxMap::IsEqual(const Map& other) const {
    return Map::IsEqual(other) && m_fOffset == static_cast<const ParallaxMap&>(other).m_fOffset;
}

bool KyTexturingProperty::ShaderMap::Load(KyStream& stream) {
    if (!Map::Load(stream)) return false;
    stream.Read(m_uiID);
    return !stream.IsDamaged();
}

void KyTexturingProperty::ShaderMap::Save(KyStream& stream) const {
    Map::Save(stream);
    stream.Write(m_uiID);
}

bool KyTexturingProperty::ShaderMap::IsEqual(const Map& other) const {
    return Map::IsEqual(other) && m_uiID == static_cast<const ShaderMap&>(other).m_uiID;
}

// =====================================================================
// [SECTION] The property: slots, names, records, links, equality, clones
// =====================================================================

namespace {

// Bits 4 to 11 of the property's flags count the decals, beside the multi-texture bit 0 and the
// apply mode in bits 1 to 3. Three decals are stored as 0x0030.
constexpr uint16_t kDecalCountMask = 0x0FF0;
constexpr uint32_t kMapNameCount = 12;
// The position in this table is the map's ID, so reordering it changes what GetMapNameFromID and
// GetMapIDFromName return.
const char* const kMapNames[kMapNameCount] = {"Base",     "Dark",  "Detail", "Gloss",    "Glow",     "Bump",
                                              "Normal",   "Parallax", "Decal", "Shader", "ClipFade", "HorFade"};
KyFixedString s_mapNames[kMapNameCount];

// Counts of the file's map arrays: at least a presence byte each, and no
// more than a 16-bit array holds (`room` kept free for old decals).
uint32_t ReadMapCount(KyStream& stream, uint32_t room) {
    const uint32_t count = stream.ReadCount(1);
    if (count + room <= KyTArray<Map*>::kMaxSize) return count;
    stream.MarkDamaged("a texturing property holds more than 65,535 maps");
    // With a count of zero the caller's loop over the slots does not run.
    return 0;
}

}  // namespace

KyTexturingProperty::KyTexturingProperty() = default;

KyTexturingProperty::~KyTexturingProperty() {
    DeleteMaps();
}

// Used by the destructor and before a reload. The arrays hold plain pointers, so each map is
// deleted here one by one; empty slots are null, which delete accepts.
void KyTexturingProperty::DeleteMaps() {
    for (uint32_t i = 0; i < m_kMaps.GetSize(); ++i) delete m_kMaps.GetAt(i);
    m_kMaps.RemoveAll();
    if (m_pkShaderMaps != nullptr) {
        for (uint32_t i = 0; i < m_pkShaderMaps->GetSize(); ++i) delete m_pkShaderMaps->GetAt(i);
        delete m_pkShaderMaps;
        // Cleared so that the next SetShaderMap makes a new array and a second call of this
        // function finds nothing to free.
        m_pkShaderMaps = nullptr;
    }
}

void KyTexturingProperty::SetApplyMode(uint32_t mode) {
    // The mode takes three bits: mode 2 is stored as 0x0004, and higher bits of the argument are
    // dropped.
    m_uFlags = static_cast<uint16_t>((m_uFlags & ~0x000Eu) | ((mode & 0x7u) << 1));
}

// Changes the stored number alone; the caller keeps it in step with the decal slots.
void KyTexturingProperty::SetDecalCount(uint32_t count) {
    m_uFlags = static_cast<uint16_t>((m_uFlags & ~kDecalCountMask) | ((count & 0xFFu) << 4));
}

// Sets bit 0 when a slot after the base slot holds a map, and stops at the first one found. Shader
// maps do not count. It has to run after slots change, as SetMap and ResolveLinks do.
void KyTexturingProperty::UpdateMultiTexture() {
    bool multi = false;
    for (uint32_t i = 1; i < m_kMaps.GetSize() && !multi; ++i) multi = m_kMaps.GetAt(i) != nullptr;
    m_uFlags = static_cast<uint16_t>(multi ? (m_uFlags | 1u) : (m_uFlags & ~1u));
}

// The codes are those of ClassCode(); a code other than 1 to 3 makes a plain map. Null means the
// allocation failed.
Map* KyTexturingProperty::MakeMap(uint32_t classCode) {
    switch (classCode) {
        case 1:
            return new (std::nothrow) BumpMap();
        case 2:
            return new (std::nothrow) ParallaxMap();
        case 3:
            return new (std::nothrow) ShaderMap();
        default:
            return new (std::nothrow) Map();
    }
}

// Takes ownership of the map on success and deletes the one it replaces. On false the slot is
// unchanged and the caller still owns the map: the map's class does not suit the slot, the decal
// limit is reached or the array cannot store it. A null map empties the slot.
bool KyTexturingProperty::SetMap(uint32_t slot, Map* map) {
    if (map != nullptr && map->ClassCode() != SlotClassCode(slot)) return false;
    Map* old = m_kMaps.GetAt(slot);
    // Without this exit, setting a map again would delete it below while the slot still points to
    // it.
    if (old == map) return true;
    if (slot >= kFirstDecal) {
        // Filling an empty slot adds one, emptying a filled one takes one away and a replacement
        // changes nothing: from 3 decals these give 4, 2 and 3.
        const uint32_t decals = GetDecalMapCount() + (old == nullptr ? 1 : 0) - (map == nullptr ? 1 : 0);
        if (map != nullptr && old == nullptr && GetDecalMapCount() >= kMaxDecals) return false;
        if (!m_kMaps.SetAt(slot, map)) return false;
        // Stored after the array has accepted the map, so a failed SetAt leaves the count right.
        SetDecalCount(decals);
    } else if (!m_kMaps.SetAt(slot, map)) {
        return false;
    }
    delete old;
    UpdateMultiTexture();
    return true;
}

// Takes ownership of the transform whatever the result: it goes to the base map, made here if
// needed, or is deleted when that map cannot be made.
bool KyTexturingProperty::SetBaseTextureTransform(KyTextureTransform* transform) {
    Map* base = GetBaseMap();
    if (base == nullptr) {
        base = new (std::nothrow) Map();
        if (base == nullptr || !SetMap(kBase, base)) {
            // A map refused by SetMap still belongs to this function; if the allocation failed,
            // the delete acts on null.
            delete base;
            delete transform;
            return false;
        }
    }
    base->SetTextureTransform(transform);
    return true;
}

void KyTexturingProperty::SetBaseTexture(KyTexture* texture) {
    Map* base = GetBaseMap();
    if (base == nullptr) {
        base = new (std::nothrow) Map();
        // When the new map cannot be stored it is freed, and the property stays without a base
        // map.
        if (base == nullptr || !SetMap(kBase, base)) {
            delete base;
            return;
        }
    }
    base->SetTexture(texture);
}

// Follows SetMap's ownership: true hands the map over, false leaves it with the caller. The array
// is made for the first map that is not null.
bool KyTexturingProperty::SetShaderMap(uint32_t index, ShaderMap* map) {
    if (m_pkShaderMaps == nullptr) {
        if (map == nullptr) return true;
        m_pkShaderMaps = new (std::nothrow) KyTArray<ShaderMap*>(0, 1);
        if (m_pkShaderMaps == nullptr) return false;
    }
    // Emptying a slot past the end succeeds at once, so it does not make the array grow.
    if (index >= m_pkShaderMaps->GetSize() && map == nullptr) return true;
    ShaderMap* old = m_pkShaderMaps->GetAt(index);
    if (old == map) return true;
    if (!m_pkShaderMaps->SetAt(index, map)) return false;
    delete old;
    return true;
}

const KyFixedString& KyTexturingProperty::GetMapNameFromID(uint32_t id) {
    // A static object, because the function returns a reference that must outlive the call. IDs of
    // 12 and above give it.
    static const KyFixedString kNone;
    return id < kMapNameCount ? s_mapNames[id] : kNone;
}

bool KyTexturingProperty::GetMapIDFromName(const char* name, uint32_t& id) {
    if (name == nullptr) return false;
    for (uint32_t i = 0; i < kMapNameCount; ++i) {
        // The comparison ignores case, so "decal" gives 8. It uses the constant table and so does
        // not depend on CreateMapNames; when nothing matches, id keeps its value.
        if (strcasecmp(name, kMapNames[i]) == 0) {
            id = i;
            return true;
        }
    }
    return false;
}

void KyTexturingProperty::CreateMapNames() {
    for (uint32_t i = 0; i < kMapNameCount; ++i) s_mapNames[i] = KyFixedString(kMapNames[i]);
}

void KyTexturingProperty::ReleaseMapNames() {
    for (KyFixedString& name : s_mapNames) name = KyFixedString();
}

void KyTexturingProperty::CopyMembers(KyTexturingProperty* clone, KyCloneContext& context) {
    KyProperty::CopyMembers(clone, context);
    // The whole word is copied, so the decal count and multi-texture bit are right without a
    // recount, and the slots can be filled directly instead of through SetMap.
    clone->m_uFlags = m_uFlags;
    // The size is taken over before the maps so that trailing empty slots survive, since IsEqual
    // compares sizes.
    clone->m_kMaps.SetSize(m_kMaps.GetSize());
    for (uint32_t i = 0; i < m_kMaps.GetSize(); ++i)
        if (const Map* map = m_kMaps.GetAt(i)) clone->m_kMaps.SetAt(i, map->Clone());
    for (uint32_t i = 0; i < GetShaderMapCount(); ++i)
        if (const ShaderMap* map = GetShaderMap(i)) clone->SetShaderMap(i, static_cast<ShaderMap*>(map->Clone()));
}

void KyTexturingProperty::LoadBinary(KyStream& stream) {
    KyProperty::LoadBinary(stream);
    // Frees the maps of an earlier load before the slots are filled again.
    DeleteMaps();
    const uint32_t version = stream.GetFileVersion();
    if (version >= KyMakeVersion(20, 1, 0, 2)) {
        stream.Read(m_uFlags);
        // The count from the file is dropped; ResolveLinks counts the decals that are really
        // present.
        SetDecalCount(0);
    } else {
        uint32_t apply = 0;
        stream.Read(apply);
        m_uFlags = 0;
        // In this older layout apply modes 3 and 4 are read as 2; other values pass through the
        // three-bit mask.
        SetApplyMode(apply == 3 || apply == 4 ? 2 : apply);
    }
    // Before normal and parallax slots existed, slots 6 and 7 held decals.
    m_bOldDecalSlots = version < KyMakeVersion(20, 2, 0, 5);
    // Old files need two spare places, because their decals move up by as many as two slots.
    const uint32_t count = ReadMapCount(stream, m_bOldDecalSlots ? 2 : 0);
    // Queues the slot count, then a 1 or 0 for each slot. ResolveLinks takes these numbers back in
    // the same order, so a change here needs the same change there.
    stream.SetLinkIDCount(count);
    // Leaves room for MoveOldDecals: an old file with 8 slots gets an array of 10.
    if (m_bOldDecalSlots && count > kNormal) m_kMaps.SetSize(count + 2);
    else if (count > m_kMaps.GetAllocatedSize()) m_kMaps.SetSize(count);
    const uint32_t firstDecal = m_bOldDecalSlots ? kNormal : kFirstDecal;
    uint32_t decals = 0;
    for (uint32_t i = 0; i < count && !stream.IsDamaged(); ++i) {
        uint8_t present = 0;
        stream.Read(present);
        stream.SetLinkIDCount(present != 0 ? 1 : 0);
        if (present == 0) continue;
        // Slot 5 holds a bump map in files of any version. Slot 7 holds a parallax map in newer
        // files, but a plain decal map in old ones.
        const uint32_t classCode = i == kBump ? 1 : (i == kParallax && !m_bOldDecalSlots) ? 2 : 0;
        Map* map = MakeMap(classCode);
        if (map == nullptr) {
            stream.MarkDamaged("a texture map cannot be held");
            return;
        }
        // Stored before it is loaded, so that if the load fails the property already owns the map
        // and frees it.
        m_kMaps.SetAt(i, map);
        if (!map->Load(stream)) return;
        // Stops as soon as there is one decal more than kMaxDecals, the same limit SetMap keeps.
        if (i >= firstDecal && ++decals > kMaxDecals) {
            stream.MarkDamaged("a texturing property holds more decals than it can count");
            return;
        }
    }
    const uint32_t shaderCount = ReadMapCount(stream, 0);
    stream.SetLinkIDCount(shaderCount);
    for (uint32_t i = 0; i < shaderCount && !stream.IsDamaged(); ++i) {
        uint8_t present = 0;
        stream.Read(present);
        stream.SetLinkIDCount(present != 0 ? 1 : 0);
        if (present == 0) continue;
        auto* map = new (std::nothrow) ShaderMap();
        if (map == nullptr || !SetShaderMap(i, map)) {
            // SetShaderMap takes the map over only on success, so here it is still to be freed.
            delete map;
            stream.MarkDamaged("a shader map cannot be held");
            return;
        }
        if (!map->Load(stream)) return;
    }
}

// Moves the decals of slots 6 and 7 to the front of the decal range and keeps their order. With A
// to D in slots 6 to 9, C and D go to 10 and 11, then A and B to 8 and 9, and slots 6 and 7 are
// left empty.
void KyTexturingProperty::MoveOldDecals() {
    Map* moved[2] = {};
    uint32_t movedCount = 0;
    for (uint32_t slot = kNormal; slot <= kParallax; ++slot) {
        if (Map* map = m_kMaps.GetAt(slot)) moved[movedCount++] = map;
        m_kMaps.SetAt(slot, nullptr);
    }
    if (movedCount == 0) return;
    // From the top down, the decals already in place make room.
    for (uint32_t slot = m_kMaps.GetSize(); slot-- > kFirstDecal;) {
        Map* map = m_kMaps.GetAt(slot);
        m_kMaps.SetAt(slot, nullptr);
        m_kMaps.SetAt(slot + movedCount, map);
    }
    for (uint32_t i = 0; i < movedCount; ++i) m_kMaps.SetAt(kFirstDecal + i, moved[i]);
}

// Second half of loading: takes the queued counts and links back in LoadBinary's order.
void KyTexturingProperty::ResolveLinks(KyStream& stream) {
    KyProperty::ResolveLinks(stream);
    const uint32_t count = stream.GetLinkIDCount();
    uint32_t decals = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (stream.GetLinkIDCount() == 0) continue;
        Map* map = m_kMaps.GetAt(i);
        // Each queued link is resolved even when the slot has no map, which keeps the later links
        // in step. An object that is not a texture gives null.
        KyTexture* texture = KyDynamicCast<KyTexture>(stream.ResolveLinkID());
        if (map != nullptr) map->SetTexture(texture);
        if (map != nullptr && i >= (m_bOldDecalSlots ? kNormal : kFirstDecal)) ++decals;
    }
    // Done after the loop, because the queued links follow the slot numbers of the file, before
    // the move.
    if (m_bOldDecalSlots) MoveOldDecals();
    m_bOldDecalSlots = false;
    SetDecalCount(decals);
    const uint32_t shaderCount = stream.GetLinkIDCount();
    for (uint32_t i = 0; i < shaderCount; ++i) {
        if (stream.GetLinkIDCount() == 0) continue;
        KyTexture* texture = KyDynamicCast<KyTexture>(stream.ResolveLinkID());
        if (ShaderMap* map = GetShaderMap(i)) map->SetTexture(texture);
    }
    // Runs last, when the maps are in their final slots, and replaces whatever bit 0 the file had.
    UpdateMultiTexture();
}

// Registers the textures of both arrays, because Map::Save writes just a link to a texture and not
// its data.
bool KyTexturingProperty::RegisterForSave(KyStream& stream) {
    if (!KyProperty::RegisterForSave(stream)) return false;
    for (uint32_t i = 0; i < m_kMaps.GetSize(); ++i)
        if (const Map* map = m_kMaps.GetAt(i); map != nullptr && map->GetTexture() != nullptr)
            map->GetTexture()->RegisterForSave(stream);
    for (uint32_t i = 0; i < GetShaderMapCount(); ++i)
        if (const ShaderMap* map = GetShaderMap(i); map != nullptr && map->GetTexture() != nullptr)
            map->GetTexture()->RegisterForSave(stream);
    return true;
}

void KyTexturingProperty::SaveBinary(KyStream& stream) {
    KyProperty::SaveBinary(stream);
    stream.Write(m_uFlags);
    stream.Write(static_cast<uint32_t>(m_kMaps.GetSize()));
    for (uint32_t i = 0; i < m_kMaps.GetSize(); ++i) {
        const Map* map = m_kMaps.GetAt(i);
        // An empty slot still gets its byte, so the maps after it keep their slot numbers when
        // loaded.
        stream.Write(static_cast<uint8_t>(map != nullptr ? 1 : 0));
        if (map != nullptr) map->Save(stream);
    }
    // Written even when it is zero, as LoadBinary reads a shader count from each file.
    stream.Write(GetShaderMapCount());
    for (uint32_t i = 0; i < GetShaderMapCount(); ++i) {
        const ShaderMap* map = GetShaderMap(i);
        stream.Write(static_cast<uint8_t>(map != nullptr ? 1 : 0));
        if (map != nullptr) map->Save(stream);
    }
}

bool KyTexturingProperty::IsEqual(const KyObject* other) const {
    if (!KyProperty::IsEqual(other)) return false;
    const auto* texturing = static_cast<const KyTexturingProperty*>(other);
    if (m_uFlags != texturing->m_uFlags || m_kMaps.GetSize() != texturing->m_kMaps.GetSize()) return false;
    // Two slots match when both are empty or when both hold maps that are equal by value.
    auto same = [](const Map* a, const Map* b) {
        return (a == nullptr && b == nullptr) || (a != nullptr && b != nullptr && a->IsEqual(*b));
    };
    for (uint32_t i = 0; i < m_kMaps.GetSize(); ++i)
        if (!same(m_kMaps.GetAt(i), texturing->m_kMaps.GetAt(i))) return false;
    // A property whose shader array exists but holds no maps differs from one that has no such
    // array.
    if ((m_pkShaderMaps == nullptr) != (texturing->m_pkShaderMaps == nullptr)) return false;
    if (GetShaderMapCount() != texturing->GetShaderMapCount()) return false;
    for (uint32_t i = 0; i < GetShaderMapCount(); ++i)
        if (!same(GetShaderMap(i), texturing->GetShaderMap(i))) return false;
    return true;
}

namespace {

// One label for each slot below kFirstDecal; decal labels are built from their number instead.
const char* const kSlotLabels[KyTexturingProperty::kFirstDecal] = {
    "MultiTexture Base Map", "MultiTexture Dark Map", "MultiTexture Detail Map", "MultiTexture Gloss Map",
    "MultiTexture Glow Map", "MultiTexture Bump Map", "MultiTexture Normal Map", "MultiTexture Parallax Map"};

void AddMapStrings(KyDebugStringArray& strings, const Map& map) {
    strings.Add(KyGetDebugStringPointer("m_spTexture ", map.GetTexture()));
    strings.Add(KyGetDebugStringEnum("Clamp Mode ", map.GetClampMode(), KyTexturingProperty::kClampModeNames));
    strings.Add(KyGetDebugStringEnum("Filter Mode", map.GetFilterMode(), KyTexturingProperty::kFilterModeNames));
    strings.Add(KyGetDebugStringUInt("Texture Coord Index ", map.GetTextureIndex()));
}

}  // namespace

void KyTexturingProperty::GetDebugStrings(KyDebugStringArray& strings) const {
    KyProperty::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyTexturingProperty::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringUInt("Apply Mode", GetApplyMode()));
    for (uint32_t i = 0; i < m_kMaps.GetSize(); ++i) {
        const Map* map = m_kMaps.GetAt(i);
        if (map == nullptr) continue;
        if (i < kFirstDecal) {
            strings.Add(KyGetDebugStringUInt(kSlotLabels[i], i));
        } else {
            char label[40];
            // Decals are numbered from their own start while the value shown is the slot: slot 9
            // prints as decal 1 with value 9.
            std::snprintf(label, sizeof(label), "MultiTexture Decal Map %u", i - kFirstDecal);
            strings.Add(KyGetDebugStringUInt(label, i));
        }
        if (i == kBump) {
            // The cast holds because SetMap and LoadBinary put nothing but a BumpMap in this slot.
            const auto* bump = static_cast<const BumpMap*>(map);
            strings.Add(KyGetDebugStringFloat("m_fLumaScale", bump->GetLumaScale()));
            strings.Add(KyGetDebugStringFloat("m_fLumaOffset", bump->GetLumaOffset()));
            strings.Add(KyGetDebugStringFloat("m_fBumpMat00", bump->GetBumpMat()[0]));
            strings.Add(KyGetDebugStringFloat("m_fBumpMat01", bump->GetBumpMat()[1]));
            strings.Add(KyGetDebugStringFloat("m_fBumpMat10", bump->GetBumpMat()[2]));
            strings.Add(KyGetDebugStringFloat("m_fBumpMat11", bump->GetBumpMat()[3]));
        } else if (i == kParallax) {
            strings.Add(KyGetDebugStringFloat("m_fParallaxOffset", static_cast<const ParallaxMap*>(map)->GetOffset()));
        }
        AddMapStrings(strings, *map);
    }
    for (uint32_t i = 0; i < GetShaderMapCount(); ++i) {
        const ShaderMap* map = GetShaderMap(i);
        if (map == nullptr) continue;
        strings.Add(KyGetDebugStringUInt("Shader Map", i));
        strings.Add(KyGetDebugStringUInt("m_uiID", map->GetID()));
        AddMapStrings(strings, *map);
    }
}
