// The texture effect.
#include "engine/main/effects/KyTextureEffect.h"

#include "engine/main/properties/KyPropertyFields.h"
#include "engine/main/render/KyRenderer.h"
#include "engine/main/stream/KyFileVersions.h"
#include "engine/main/stream/KyStream.h"

// Turns a texture effect's model-space projection and clipping plane into world space, and handles
// its records, copies, comparison and debug output. UpdateWorldData does the main work after the
// base class has refreshed m_kWorld, choosing the projection by coordinate mode. Loading takes two
// steps: LoadBinary reads the values and the texture's link ID, then ResolveLinks turns that ID
// into a pointer. The type names are a table shared by all effects, filled and emptied by static
// calls.
KY_IMPLEMENT_RTTI(KyTextureEffect, KyDynamicEffect)
KY_IMPLEMENT_CLONING(KyTextureEffect)

namespace {

constexpr uint32_t kTypeCount = 4;
const char* const kTypeNames[kTypeCount] = {"ProjectedLight", "ProjectedShadow", "EnvironmentMap", "FogMap"};
// Holds default strings until CreateTypeNames runs and again after ReleaseTypeNames.
KyFixedString s_typeNames[kTypeCount];

// Used for debug output only and indexed by the stored value, so the order must follow the texture
// types; the next table follows CoordGenType in the same way.
const char* const kTextureModeNames[] = {"PROJECTED_LIGHT", "PROJECTED_SHADOW", "ENVIRONMENT_MAP", "FOG_MAP"};
const char* const kCoordModeNames[] = {"WORLD_PARALLEL", "WORLD_PERSPECTIVE", "SPHERE_MAP", "SPECULAR_CUBE_MAP",
                                       "DIFFUSE_CUBE_MAP"};

KyMatrix3 Scaled(const KyMatrix3& matrix, float factor) {
    KyMatrix3 result;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) result.m[r][c] = matrix.m[r][c] * factor;
    return result;
}

}  // namespace

KyTextureEffect::KyTextureEffect() {
    SetEffectType(kTextureEffectType);
    m_kModelProjMat.MakeIdentity();
    m_kWorldProjMat.MakeIdentity();
}

KyTextureEffect::~KyTextureEffect() {
    KyRenderer::ReleaseEffectData(this);
}

// Returns a reference into the shared table, so the string behind it changes when the names are
// created or released. A type of 4 or more gets a static default string instead of reading past
// the table.
const KyFixedString& KyTextureEffect::GetTextureTypeName(uint32_t type) {
    static const KyFixedString kNone;
    return type < kTypeCount ? s_typeNames[type] : kNone;
}

void KyTextureEffect::CreateTypeNames() {
    for (uint32_t i = 0; i < kTypeCount; ++i) s_typeNames[i] = KyFixedString(kTypeNames[i]);
}

void KyTextureEffect::ReleaseTypeNames() {
    for (KyFixedString& name : s_typeNames) name = KyFixedString();
}

void KyTextureEffect::UpdateWorldData() {
    KyDynamicEffect::UpdateWorldData();
    const KyMatrix3& rotate = m_kWorld.rotate;
    switch (m_eCoordMode) {
        case kSphereMap:
            // A coordinate is the matrix times the vector plus this offset. Halving the rotation's
            // columns and adding 0.5 brings the range -1 to 1 into 0 to 1.
            m_kWorldProjTrans = {0.5f, 0.5f, 0.0f};
            for (int c = 0; c < 3; ++c) {
                // Row 0 is half the third column of the rotation: a unit vector along that column
                // gives 0.5 + 0.5 = 1, the opposite one 0. Row 1 uses the second column negated,
                // so that its direction gives 0.
                m_kWorldProjMat.m[0][c] = 0.5f * rotate.m[c][2];
                m_kWorldProjMat.m[1][c] = -0.5f * rotate.m[c][1];
                m_kWorldProjMat.m[2][c] = 0.0f;
            }
            break;
        case kSpecularCubeMap:
        case kDiffuseCubeMap:
            m_kWorldProjTrans = {0.0f, 0.0f, 0.0f};
            // The transpose of a rotation is its inverse, so this takes world directions back into
            // the effect's frame. Position and scale play no part for cube maps.
            m_kWorldProjMat = m_kModelProjMat * rotate.Transpose();
            break;
        default: {
            // A zero scale would divide by zero: the projection is left as
            // it was rather than filled with infinities.
            if (m_kWorld.scale == 0.0f) break;
            m_kWorldProjMat = Scaled(m_kModelProjMat * rotate.Transpose(), 1.0f / m_kWorld.scale);
            // Moves the effect's position into the offset, so that a world point p ends up as the
            // model projection of (p - translate) / scale, unrotated. With identity matrices,
            // scale 2 and translate (10, 0, 0), the matrix is 0.5 and the offset -5: x = 12 gives
            // 6 - 5 = 1.
            const KyPoint3 moved = m_kWorldProjMat * m_kWorld.translate;
            m_kWorldProjTrans = {m_kModelProjTrans.x - moved.x, m_kModelProjTrans.y - moved.y,
                                 m_kModelProjTrans.z - moved.z};
            break;
        }
    }
    m_kWorldPlane.normal = rotate * m_kModelPlane.normal;
    // Uses the world normal set just above. Model normal (1, 0, 0) with constant 3, under scale 2
    // and a move of 10 along x, gives 3 * 2 + 10 = 16. The plane is updated even when a zero scale
    // left the projection alone.
    m_kWorldPlane.constant = m_kModelPlane.constant * m_kWorld.scale + KyDot(m_kWorld.translate, m_kWorldPlane.normal);
    IncRevision();
}

void KyTextureEffect::CopyMembers(KyTextureEffect* clone, KyCloneContext& context) {
    KyDynamicEffect::CopyMembers(clone, context);
    clone->m_kModelProjMat = m_kModelProjMat;
    clone->m_kModelProjTrans = m_kModelProjTrans;
    // The derived world values are copied too, so the clone has a usable projection before its
    // first world update.
    clone->m_kWorldProjMat = m_kWorldProjMat;
    clone->m_kWorldProjTrans = m_kWorldProjTrans;
    // The clone refers to the same texture object; the texture itself is not cloned.
    clone->m_spTexture = m_spTexture;
    clone->m_eFilter = m_eFilter;
    clone->m_eClamp = m_eClamp;
    clone->m_uMaxAnisotropy = m_uMaxAnisotropy;
    clone->m_uiTextureType = m_uiTextureType;
    clone->m_eCoordMode = m_eCoordMode;
    clone->m_bPlaneEnable = m_bPlaneEnable;
    clone->m_kModelPlane = m_kModelPlane;
    clone->m_kWorldPlane = m_kWorldPlane;
}

void KyTextureEffect::LoadBinary(KyStream& stream) {
    KyDynamicEffect::LoadBinary(stream);
    KyLoad(stream, m_kModelProjMat);
    KyLoad(stream, m_kModelProjTrans);
    uint32_t filter = 0, clamp = 0, coordinates = 0;
    stream.Read(filter);
    m_eFilter = static_cast<KyTexturingProperty::FilterMode>(filter);
    // This field sits between filter and clamp, so the version test also keeps the later reads
    // aligned in older files.
    if (stream.GetFileVersion() >= KyMakeVersion(20, 5, 0, 4)) stream.Read(m_uMaxAnisotropy);
    else m_uMaxAnisotropy = 1;
    stream.Read(clamp);
    m_eClamp = static_cast<KyTexturingProperty::ClampMode>(clamp);
    stream.Read(m_uiTextureType);
    stream.Read(coordinates);
    m_eCoordMode = static_cast<CoordGenType>(coordinates);
    stream.ReadLinkID();
    // Read through a byte, so that any nonzero value counts as true.
    uint8_t planeEnable = 0;
    stream.Read(planeEnable);
    m_bPlaneEnable = planeEnable != 0;
    KyLoad(stream, m_kModelPlane);
    if (stream.GetFileVersion() < KyMakeVersion(10, 3, 0, 4)) stream.Skip(4);
}

void KyTextureEffect::ResolveLinks(KyStream& stream) {
    KyDynamicEffect::ResolveLinks(stream);
    // Takes the link ID read in LoadBinary. The base class must resolve its own links first, to
    // match the order in which they were read.
    m_spTexture = KyDynamicCast<KyTexture>(stream.ResolveLinkID());
}

bool KyTextureEffect::RegisterForSave(KyStream& stream) {
    // When the base answers false, the texture is not visited either.
    if (!KyDynamicEffect::RegisterForSave(stream)) return false;
    if (m_spTexture) m_spTexture->RegisterForSave(stream);
    return true;
}

void KyTextureEffect::SaveBinary(KyStream& stream) {
    KyDynamicEffect::SaveBinary(stream);
    KySave(stream, m_kModelProjMat);
    KySave(stream, m_kModelProjTrans);
    stream.Write(static_cast<uint32_t>(m_eFilter));
    stream.Write(m_uMaxAnisotropy);
    stream.Write(static_cast<uint32_t>(m_eClamp));
    stream.Write(m_uiTextureType);
    stream.Write(static_cast<uint32_t>(m_eCoordMode));
    stream.SaveLinkID(m_spTexture);
    stream.Write(m_bPlaneEnable);
    KySave(stream, m_kModelPlane);
}

bool KyTextureEffect::IsEqual(const KyObject* other) const {
    if (!KyDynamicEffect::IsEqual(other)) return false;
    const auto* effect = static_cast<const KyTextureEffect*>(other);
    // The world projection and world plane are left out, as they follow from the compared values
    // and the world transform.
    return m_kModelProjMat == effect->m_kModelProjMat && m_kModelProjTrans == effect->m_kModelProjTrans &&
           m_eFilter == effect->m_eFilter && m_eClamp == effect->m_eClamp &&
           m_uiTextureType == effect->m_uiTextureType && m_eCoordMode == effect->m_eCoordMode &&
           m_bPlaneEnable == effect->m_bPlaneEnable && m_kModelPlane == effect->m_kModelPlane &&
           m_uMaxAnisotropy == effect->m_uMaxAnisotropy;
}

void KyTextureEffect::GetDebugStrings(KyDebugStringArray& strings) const {
    KyDynamicEffect::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyTextureEffect::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringMatrix3("m_kModelProjMat", m_kModelProjMat));
    strings.Add(KyGetDebugStringPoint3("m_kModelProjTrans", m_kModelProjTrans));
    strings.Add(KyGetDebugStringEnum("m_eTextureMode", m_uiTextureType, kTextureModeNames));
    strings.Add(KyGetDebugStringEnum("m_eFilter", m_eFilter, KyTexturingProperty::kFilterModeNames));
    strings.Add(KyGetDebugStringEnum("m_eClamp", m_eClamp, KyTexturingProperty::kClampModeNames));
    strings.Add(KyGetDebugStringEnum("m_eCoordMode", m_eCoordMode, kCoordModeNames));
    strings.Add(KyGetDebugStringBool("m_bPlaneEnable", m_bPlaneEnable));
    const KyPlane& p = m_kModelPlane;
    strings.Add(KyGetDebugStringFormatted(96, "%s = (%g,%g,%g), %g", "m_kModelPlane", p.normal.x, p.normal.y,
                                          p.normal.z, p.constant));
}
