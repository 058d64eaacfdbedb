// The background board: its settings, its seven texture lookups, the fade
// of its fret lines and the release of its scenery. The scenery itself is
// BackgroundScenery.cpp.
#include "game/presentation/effects/Background.h"

#include <cmath>

#include "engine/mesh/mesh/KyMesh.h"
#include "game/presentation/effects/EffectMath.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Assets/AssetLocationMap.h"
#include "tov/Assets/AssetLocatorMessages.h"
#include "tov/Assets/AssetLocatorResponse.h"
#include "tov/Assets/AssetLocatorService.h"
#include "tov/Files/FilePath.h"

TOV_IMPLEMENT_CLASS(TQBackground, tun::IBuiltinModelImpl)

namespace {

const tov::AssetMessageHandler<tov::AssetLocatorResponse, TQBackground> s_boardLocated(
    tov::kAssetLocatorResultType, &TQBackground::HandleAssetLocated);

using tqeffects::IsFinite;

// The entity's numbers are content: a value that is not a finite number
// is no value.
template <typename T>
bool ReadFinite(tun::Entity& entity, tun::PropertyID id, tov::ClassID type, T& out) {
    // The value goes into a local first, so a failed or non-finite read leaves the caller's
    // variable as it was. ReadSettings relies on this for the line wrap.
    T value{};
    if (entity.GetPropertyValue(id, &value, type) != 0 || !IsFinite(value)) return false;
    out = value;
    return true;
}

bool ReadAssetName(tun::Entity& entity, tun::PropertyID id, tov::utf8string& out) {
    tov::AssetID asset;
    if (entity.GetPropertyValue(id, &asset, tun::AssetIDType::kDataType) != 0) return false;
    out = asset.urn;
    return true;
}

}  // namespace

// The service manager is kept and also wrapped in the board's own world, which World() falls back
// on when none is installed.
TQBackground::TQBackground(int32_t slotIndex, tov::ServiceManager* services)
    : m_slotIndex(slotIndex), m_serviceManager(services), m_serviceWorld(services) {}

// Releasing here also drops the lookups' subscriptions, so no answer is sent to a board that is
// gone.
TQBackground::~TQBackground() {
    ReleaseScenery();
}

const tun::PropertyAccessorMap& TQBackground::GetPropertyAccessors() const {
    // Every setting is read through the entity: the board has none of its own.
    static const tun::PropertyAccessorMap none;
    return none;
}

// The choice is made again on each call. Scene graph handles and subscriptions must be given back
// to the world they came from, so the installed world should not change while the board holds any.
ITQEffectWorld& TQBackground::World() {
    if (ITQEffectWorld* installed = TQGetInstalledEffectWorld()) return *installed;
    return m_serviceWorld;
}

//===-- Settings and lookups ---------------------------------------------===//

bool TQBackground::ReadSettings(TQBackgroundSettings& settings) const {
    // All or nothing, apart from the line wrap: the first missing value ends the read with false.
    // The caller's settings may then be half filled and must not be used.
    tun::Entity* owner = GetOwner();
    if (owner == nullptr) return false;
    using tun::Float32Type;
    using tun::Point2Type;
    using tun::Point3Type;
    if (!ReadFinite(*owner, kPositionProperty, Point3Type::kDataType, settings.anchor) ||
        !ReadFinite(*owner, kRotationProperty, Point3Type::kDataType, settings.rotationDegrees) ||
        !ReadFinite(*owner, kScaleProperty, Float32Type::kDataType, settings.scale) ||
        !ReadFinite(*owner, kBackdropRepeatProperty, Point2Type::kDataType, settings.backdropTexRepeat) ||
        !ReadFinite(*owner, kLineSizeProperty, Point2Type::kDataType, settings.lineSize) ||
        !ReadFinite(*owner, kLineRepeatProperty, Float32Type::kDataType, settings.lineTexRepeat))
        return false;
    // These loops walk the asset indices as a range, so the enumerators' order decides which names
    // are read before the line wrap and which after.
    for (uint32_t asset = kBackdropTexture; asset <= kLineSecondTexture; ++asset)
        if (!ReadAssetName(*owner, kAssetProperties[asset], settings.assetNames[asset])) return false;
    // The wrap may be missing: it then stays as it was (0 at first).
    settings.lineWrap = m_lineWrap;
    // The result is ignored on purpose, because a failed read leaves the value copied from the
    // board just above.
    ReadFinite(*owner, kLineWrapProperty, Float32Type::kDataType, settings.lineWrap);
    for (uint32_t asset = kSkyTexture; asset < kAssetCount; ++asset)
        if (!ReadAssetName(*owner, kAssetProperties[asset], settings.assetNames[asset])) return false;
    for (uint32_t cloud = 0; cloud < 3; ++cloud)
        if (!ReadFinite(*owner, kCloudSpeedProperties[cloud], Point2Type::kDataType, settings.cloudSpeeds[cloud]))
            return false;
    for (uint32_t cloud = 0; cloud < 3; ++cloud)
        if (!ReadFinite(*owner, kCloudScaleProperties[cloud], Point2Type::kDataType, settings.cloudScales[cloud]))
            return false;
    return true;
}

void TQBackground::Init() {
    TQBackgroundSettings settings;
    // When a required setting is missing, nothing is configured and no lookup is sent; the earlier
    // values stay.
    if (ReadSettings(settings)) Configure(settings);
}

// Each call makes new response categories over the old ones, and ReleaseScenery can only
// unsubscribe from those now stored. A board that is already configured must therefore be released
// first, as Reload does.
void TQBackground::Configure(const TQBackgroundSettings& settings) {
    m_anchor = settings.anchor;
    m_rotation = settings.rotationDegrees * tqeffects::kRadiansPerDegree;
    m_scale = settings.scale;
    m_backdropTexRepeat = settings.backdropTexRepeat;
    m_lineSize = settings.lineSize;
    m_lineTexRepeat = settings.lineTexRepeat;
    m_lineWrap = settings.lineWrap;
    for (uint32_t cloud = 0; cloud < 3; ++cloud) {
        m_cloudSpeeds[cloud] = settings.cloudSpeeds[cloud];
        m_cloudScales[cloud] = settings.cloudScales[cloud];
    }
    ITQEffectWorld& world = World();
    for (uint32_t asset = 0; asset < kAssetCount; ++asset) {
        m_assets[asset].name = settings.assetNames[asset];
        m_assets[asset].category = tov::AssetLocatorService::MakeResponseCategory();
        world.Subscribe(this, m_assets[asset].category);
    }
    // Locating starts only after every category is subscribed. The flags are set before each
    // Locate because HandleAssetLocated ignores an asset not marked as asked, and setting them
    // later could wipe out an answer that came during the call.
    for (AssetLookup& asset : m_assets) {
        asset.asked = true;
        asset.answered = false;
        world.Locate(asset.name, asset.category);
    }
}

void TQBackground::HandleAssetLocated(tov::AssetLocatorResponse* message, const tov::Category& category) {
    tun::Entity* owner = GetOwner();
    if (message == nullptr || (owner != nullptr && owner->IsDestroyInProgress())) return;
    for (AssetLookup& asset : m_assets) {
        if (!asset.asked || asset.category != category) continue;
        // Set before the result is looked at, so a lookup that found nothing still counts as
        // answered. Its path just stays empty, and AllLookupsAnswered does not wait on it.
        asset.answered = true;
        tov::AssetLocationMapPtr located = tov::AssetLocationMap::FromMessage(message);
        if (located && located->GetCount() > 0) asset.path = tov::FilePath::ToNativeSeparators(located->GetPath(0));
        return;
    }
}

bool TQBackground::AllLookupsAnswered() const {
    // Lookups that were never asked do not hold this back, so it is also true before Configure and
    // after a release.
    for (const AssetLookup& asset : m_assets)
        if (asset.asked && !asset.answered) return false;
    return true;
}

// Can be called repeatedly: handles return to 0 and the asked flags are cleared, so a second pass
// removes and unsubscribes nothing. Asset names and the other settings are kept.
void TQBackground::ReleaseScenery() {
    ITQEffectWorld& world = World();
    for (Quad& quad : m_quads) {
        if (quad.handle != 0) world.RemoveSceneGraph(quad.handle);
        quad = Quad();
    }
    if (m_fretLinesHandle != 0) world.RemoveSceneGraph(m_fretLinesHandle);
    m_fretLinesHandle = 0;
    if (m_fretLines) m_fretLines->ApplyMaterialAndActivate(nullptr);
    m_fretLines = nullptr;
    for (AssetLookup& asset : m_assets) {
        if (asset.asked) world.Unsubscribe(this, asset.category);
        asset.path = tov::utf8string();
        asset.asked = false;
        asset.answered = false;
    }
    // A released board builds again (on its next lookups' answers).
    m_sceneryBuilt = false;
    m_lineMaterialApplied = false;
}

void TQBackground::Reload() {
    ReleaseScenery();
    Init();
    BuildScenery();
}

//===-- Frets, visibility, fades -----------------------------------------===//

void TQBackground::SetLineDirection(const KyPoint3& direction) {
    // The order matters, as each vector is built from the ones before. A direction of (0, 1, 0)
    // gives side (1, 0, 0) and binormal (0, 0, 1).
    m_lineDirection = tqeffects::Unit(direction);
    m_lineSide = tqeffects::UnitCross(m_lineDirection, {0.0f, 0.0f, 1.0f});
    m_lineBinormal = tqeffects::UnitCross(m_lineSide, m_lineDirection);
}

// The first point is skipped and the rest move down one slot: points[1] lands in
// m_fretPositions[0].
void TQBackground::SetFretPositions(const KyPoint3 (&points)[kMaxFrets]) {
    // A point that is not finite keeps the fret where it was.
    for (uint32_t k = 0; k + 1 < kMaxFrets; ++k)
        if (IsFinite(points[k + 1])) m_fretPositions[k] = points[k + 1];
    m_fretCount = kMaxFrets - 1;
}

void TQBackground::SetVisible(bool visible) {
    // Only the backdrop is culled. Before its mesh exists the call does nothing, and the wish is
    // not remembered.
    if (m_quads[kBackdrop].mesh) m_quads[kBackdrop].mesh->SetAppCulled(!visible);
}

// The speed is alpha change per unit of UpdateFade's frame delta; its sign gives the direction and
// 0 holds the alpha.
void TQBackground::SetFade(float alpha, float speed) {
    m_fadeAlpha = alpha;
    m_fadeSpeed = speed;
    m_geometryDirty = true;
}

void TQBackground::Pulse() {
    if (!std::isfinite(m_lineScrollStep)) return;
    // With a step of 0.5, an offset of 0.75 becomes 1.25 and wraps to 0.25. A step of 2.5 from 0
    // leaves 1.5 after the subtraction, which fmod brings to 0.5. Negative offsets keep their
    // sign.
    m_lineScrollOffset += m_lineScrollStep;
    if (m_lineScrollOffset > 1.0f) m_lineScrollOffset -= 1.0f;
    // A step of more than one repeat (a repeat below 1) would walk away.
    if (!(std::fabs(m_lineScrollOffset) <= 1.0f))
        m_lineScrollOffset = std::fmod(m_lineScrollOffset, 1.0f);
}

void TQBackground::UpdateFade(float frameDelta) {
    if (m_fadeSpeed == 0.0f || !std::isfinite(frameDelta)) return;
    m_fadeAlpha += m_fadeSpeed * frameDelta;
    m_geometryDirty = true;
    // Passing a limit clamps the alpha and zeroes the speed, which ends the fade. From 0 at speed
    // 2 with deltas of 0.25, the alpha goes 0.5, then 1.0; the third step reaches 1.5, is clamped
    // to 1 and stops.
    if (m_fadeAlpha > 1.0f) {
        m_fadeAlpha = 1.0f;
        m_fadeSpeed = 0.0f;
    } else if (m_fadeAlpha < 0.0f) {
        m_fadeAlpha = 0.0f;
        m_fadeSpeed = 0.0f;
    }
}
