// The display-ratio adjuster.
#include "game/presentation/render/DisplayRatioAdjuster.h"

#include <cmath>
#include <new>

#include "engine/main/extradata/KyExtraData.h"
#include "engine/main/materials/KySingleShaderMaterial.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/render/KySourceTexture.h"
#include "engine/mesh/screen/KyMeshScreenElements.h"
#include "game/presentation/effects/EffectWorld.h"
#include "game/presentation/render/PostEffects.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Assets/AssetLocationMap.h"
#include "tov/Assets/AssetLocatorMessages.h"
#include "tov/Assets/AssetLocatorResponse.h"
#include "tov/Assets/AssetLocatorService.h"
#include "tov/Log/Log.h"
#include "tov/Services/ServiceManager.h"

// Fits the finished frame into a picture of the kAspect ratio with bars on two sides when the
// display has another shape, and keeps the venue's colour-correction and vignette textures. Once a
// frame PostCallback leads to Adjust and AdjustFor, which store a layout and have the device
// squeeze the picture. TransformMousePosition then reads that same layout, so picture and mouse
// agree. Init has to run before venue textures can arrive, because it makes and subscribes the two
// categories by which HandleMessage tells the answers apart. A loaded texture counts as enabled
// after the next EnableCorrection.
TOV_IMPLEMENT_CLASS(TQDisplayRatioAdjuster, tov::IBase)

namespace {

// The first adjuster constructed while this is null; later ones leave it alone. It holds no
// ownership, and the destructor clears it.
TQDisplayRatioAdjuster* g_adjuster = nullptr;
ITQDisplayRatioDevice* g_ratioDevice = nullptr;

// The locator answers a locate with a result message.
const tov::AssetMessageHandler<tov::AssetLocatorResponse, TQDisplayRatioAdjuster> s_adjusterLocated(
    tov::kAssetLocatorResultType, &TQDisplayRatioAdjuster::HandleMessage);


// rfind with position 0 tests the start of the string alone, so an empty id or one with "urn:"
// further in is refused.
bool IsUrn(const std::string& id) { return id.rfind("urn:", 0) == 0; }

}  // namespace

// The categories start as bare constructed values; Init gives them real ones. The desktop aspect
// is read here if a device is already set, otherwise by the HandleDeviceReset(false) that Init
// makes.
TQDisplayRatioAdjuster::TQDisplayRatioAdjuster()
    : m_kVignetteCategory(tov::Category::kConstructedTag), m_kColorCorrectionCategory(tov::Category::kConstructedTag) {
    m_spAdjustMaterial = KySingleShaderMaterial::Create(KyFixedString(kAdjustMaterial), true);
    m_spVignetteMaterial = KySingleShaderMaterial::Create(KyFixedString(kVignetteMaterial), true);
    BuildQuad();
    if (g_ratioDevice != nullptr) m_fDesktopAspect = g_ratioDevice->GetDesktopAspect();
    if (g_adjuster == nullptr) g_adjuster = this;
}

// The surface belongs to the adjuster that Get returns, so a second instance going away must not
// release it. That test needs g_adjuster still set, which is why the pointer is cleared last.
TQDisplayRatioAdjuster::~TQDisplayRatioAdjuster() {
    if (m_bResetRegistered && g_ratioDevice != nullptr) g_ratioDevice->RemoveResetNotification(&OnDeviceReset);
    if (g_ratioDevice != nullptr && g_adjuster == this) g_ratioDevice->ReleaseSurface();
    Unsubscribe();
    if (g_adjuster == this) g_adjuster = nullptr;
}

TQDisplayRatioAdjuster* TQDisplayRatioAdjuster::Get() { return g_adjuster; }

void TQDisplayRatioAdjuster::SetDevice(ITQDisplayRatioDevice* device) { g_ratioDevice = device; }

ITQDisplayRatioDevice* TQDisplayRatioAdjuster::GetDevice() { return g_ratioDevice; }

bool TQDisplayRatioAdjuster::HasSurface() const { return g_ratioDevice != nullptr && g_ratioDevice->HasSurface(); }

// Builds the one-rectangle screen mesh with its texturing property and named extra data. Each
// allocation may fail on its own: without the mesh nothing is built, while a missing map or extra
// datum is skipped and the rest still goes on.
void TQDisplayRatioAdjuster::BuildQuad() {
    m_spQuad = new (std::nothrow) KyMeshScreenElements(false, false, 1, 1, 1, 4, 4, 2, 2);
    if (!m_spQuad) return;
    m_spQuad->SetName(KyFixedString(kQuadName));
    const int32_t handle = m_spQuad->Insert(4);
    // A negative handle means the element was not inserted, so there is no rectangle to set.
    if (handle >= 0) {
        m_spQuad->SetRectangle(handle, 0.0f, 0.0f, 1.0f, 1.0f);
        m_spQuad->SetTextureRectangle(handle, 0, 0.0f, 0.0f, 1.0f, 1.0f);
    }
    m_spQuad->UpdateBound();
    m_spQuad->SetAppCulled(false);
    m_spQuadTexturing = new (std::nothrow) KyTexturingProperty();
    if (m_spQuadTexturing) {
        // Each map keeps its own index, so a failed allocation leaves a gap and does not shift the
        // maps after it.
        for (uint32_t map = 0; map < 3; ++map)
            if (auto* shaderMap = new (std::nothrow) KyTexturingProperty::ShaderMap())
                m_spQuadTexturing->SetShaderMap(map, shaderMap);
        m_spQuad->AttachProperty(m_spQuadTexturing);
    }
    const char* const switches[] = {"CCEnable", "VignetteEnable"};
    for (const char* name : switches) {
        auto* on = new (std::nothrow) KyBooleanExtraData(true);
        if (on == nullptr) continue;
        on->SetName(KyFixedString(name));
        m_spQuad->AddExtraData(on);
    }
    const char* const colours[] = {"UVBias", "SizeScale"};
    for (const char* name : colours) {
        auto* zero = new (std::nothrow) KyColorExtraData(KyColorA{0.0f, 0.0f, 0.0f, 0.0f});
        if (zero == nullptr) continue;
        zero->SetName(KyFixedString(name));
        m_spQuad->AddExtraData(zero);
    }
    m_spQuad->UpdateProperties();
}

// ===========================================================================
// Layout
// ===========================================================================

TQDisplayRatioLayout TQDisplayRatioAdjuster::Layout(float aspect, uint32_t backWidth, uint32_t backHeight,
                                                    uint32_t clientWidth, uint32_t clientHeight) {
    TQDisplayRatioLayout layout;
    if (backWidth == 0 || backHeight == 0 || clientWidth == 0 || clientHeight == 0) return layout;
    if (!std::isfinite(aspect) || aspect <= 0.0f) return layout;
    if (std::fabs(aspect - kAspect) <= kTolerance) return layout;
    layout.active = true;
    const float W = float(backWidth), H = float(backHeight);
    const float cw = float(clientWidth), ch = float(clientHeight);
    if (aspect > kAspect) {
        // Too wide: pillars left and right.
        const float r = kAspect / aspect;
        const float product = W * r;
        // Rounding up keeps the picture at least one pixel wide. With W = 1920 and r = 0.75, w is
        // 1440 and the picture runs from 240 to 1680.
        const float w = std::ceil(product);
        // Both edges are cut to integers from the same half width, so the picture stays exactly w
        // wide even when w is odd: W = 1920 and w = 1439 give 240.5 and 1679.5, cut to 240 and
        // 1679.
        layout.picture = {static_cast<int32_t>(W / 2.0f - w / 2.0f), 0, static_cast<int32_t>(W / 2.0f + w / 2.0f),
                          static_cast<int32_t>(backHeight)};
        // The window is the picture in client pixels, where the mouse is measured. A client 960
        // wide on a 1920 back buffer gives k = 0.5, and the picture 240 to 1680 becomes 120 to
        // 840.
        const float k = cw / W;
        layout.window = {static_cast<int32_t>(float(layout.picture.left) * k), 0,
                         static_cast<int32_t>(float(layout.picture.right) * k), static_cast<int32_t>(clientHeight)};
        // W / w stretches the picture back to full width and W / cw turns client pixels into
        // back-buffer pixels. In the same example this is 4/3 * 2, about 2.667, so client x 480 is
        // 360 into the window and maps to 960, the middle of 1920.
        layout.scaleX = (W / w) * (W / cw);
        layout.scaleY = 1.0f;
    } else {
        // Too tall: bars above and below.
        const float r = aspect / kAspect;
        // The same steps on the vertical axis: H = 1200 and r = 0.75 give h = 900 and a picture
        // from 150 to 1050. A client 600 high then has its window from 75 to 525.
        const float product = H * r;
        const float h = std::ceil(product);
        layout.picture = {0, static_cast<int32_t>(H / 2.0f - h / 2.0f), static_cast<int32_t>(backWidth),
                          static_cast<int32_t>(H / 2.0f + h / 2.0f)};
        const float k = ch / H;
        layout.window = {0, static_cast<int32_t>(float(layout.picture.top) * k), static_cast<int32_t>(clientWidth),
                         static_cast<int32_t>(float(layout.picture.bottom) * k)};
        layout.scaleX = 1.0f;
        layout.scaleY = (H / h) * (H / ch);
    }
    return layout;
}

// ===========================================================================
// Life
// ===========================================================================

void TQDisplayRatioAdjuster::Init() {
    ITQEffectWorld& world = TQGetEffectWorld();
    // Must come before the categories are replaced: Unsubscribe works on the member values, and
    // the old subscriptions could not be undone once those are overwritten. This also lets Init
    // run more than once.
    Unsubscribe();
    m_kVignetteCategory = tov::AssetLocatorService::MakeResponseCategory();
    m_kColorCorrectionCategory = tov::AssetLocatorService::MakeResponseCategory();
    const bool vignette = world.Subscribe(this, m_kVignetteCategory);
    const bool colour = world.Subscribe(this, m_kColorCorrectionCategory);
    // One success is enough to set the flag, so that a half-made subscription is still taken back.
    m_bSubscribed = vignette || colour;
    // The flag keeps a repeated Init from registering the callback twice.
    if (!m_bResetRegistered && g_ratioDevice != nullptr) {
        g_ratioDevice->AddResetNotification(&OnDeviceReset, this);
        m_bResetRegistered = true;
    }
    // Plays the "after" half of a reset to create the first surface and read the desktop aspect.
    HandleDeviceReset(false);
    // A venue bound to the post effects before the frame made the adjuster
    // (a block loaded before the first frame) is asked for its textures now.
    PostEffectsService* service = PostEffectsService::GetInstance();
    PostEffectManager* manager = service != nullptr ? service->GetPostEffectManager() : nullptr;
    // Needs the subscriptions above, since the locate requests it leads to are answered under
    // those categories.
    if (manager != nullptr && manager->GetEntityID() != tun::kInvalidEntityID) OnVenueBound(manager->GetEntityID());
}

void TQDisplayRatioAdjuster::Unsubscribe() {
    if (!m_bSubscribed) return;
    ITQEffectWorld& world = TQGetEffectWorld();
    world.Unsubscribe(this, m_kVignetteCategory);
    world.Unsubscribe(this, m_kColorCorrectionCategory);
    m_bSubscribed = false;
}

bool TQDisplayRatioAdjuster::OnDeviceReset(bool before, void* data) {
    if (auto* adjuster = static_cast<TQDisplayRatioAdjuster*>(data)) adjuster->HandleDeviceReset(before);
    return true;
}

// Called with true before a device reset and false after it. Both release the surface; the second
// call also makes a new one and reads the desktop aspect again, as a reset may follow a mode
// change.
bool TQDisplayRatioAdjuster::HandleDeviceReset(bool before) {
    // A new surface does not hold the old black fill, so the next squeeze has to fill it again.
    m_bFilled = false;
    if (g_ratioDevice == nullptr) return true;
    g_ratioDevice->ReleaseSurface();
    if (before) return true;
    g_ratioDevice->CreateSurface();
    m_fDesktopAspect = g_ratioDevice->GetDesktopAspect();
    return true;
}

// ===========================================================================
// The squeeze
// ===========================================================================

void TQDisplayRatioAdjuster::PostCallback(KyRenderFrame*, void* data) {
    if (auto* adjuster = static_cast<TQDisplayRatioAdjuster*>(data)) adjuster->Adjust();
}

void TQDisplayRatioAdjuster::Adjust() {
    uint32_t width = 0, height = 0;
    if (g_ratioDevice == nullptr || !g_ratioDevice->GetClientSize(width, height)) {
        // With no client size the mouse must pass through unchanged, not follow the last frame's
        // layout.
        m_bActive = false;
        return;
    }
    AdjustFor(width, height, m_fDesktopAspect);
}

void TQDisplayRatioAdjuster::AdjustFor(uint32_t clientWidth, uint32_t clientHeight, float desktopAspect) {
    // Cleared first, so that each early return below leaves the mouse untransformed. m_kLayout
    // keeps its old value meanwhile, and TransformMousePosition reads it only while m_bActive is
    // set.
    m_bActive = false;
    ITQDisplayRatioDevice* device = g_ratioDevice;
    if (device == nullptr || clientWidth == 0 || clientHeight == 0) return;
    const bool fullscreen = device->IsFullscreen();
    if (fullscreen && !(desktopAspect > 0.0f)) return;
    // In fullscreen the shape of the desktop decides, whatever the client size; in a window the
    // client area does.
    const float aspect = fullscreen ? desktopAspect : float(clientWidth) / float(clientHeight);
    // Written as a negated comparison so that a NaN aspect also returns here. An infinite one gets
    // past and is refused by Layout.
    if (!(std::fabs(aspect - kAspect) > kTolerance)) return;
    uint32_t backWidth = 0, backHeight = 0;
    if (!device->GetBackBufferSize(backWidth, backHeight)) return;
    const TQDisplayRatioLayout layout = Layout(aspect, backWidth, backHeight, clientWidth, clientHeight);
    if (!layout.active) return;
    // Compared with the previous layout so that the log gets a line when the rectangles change,
    // not one a frame.
    if (!(layout.picture == m_kLayout.picture) || !(layout.window == m_kLayout.window))
        TOV_LOG(tov::kLogLvl0, "display ratio: client %ux%u, back buffer %ux%u, picture %d,%d-%d,%d", clientWidth,
                clientHeight, backWidth, backHeight, layout.picture.left, layout.picture.top, layout.picture.right,
                layout.picture.bottom);
    m_kLayout = layout;
    m_bActive = true;
    // No surface: nothing to squeeze through (the mouse still maps).
    if (!device->HasSurface()) return;
    // The bars keep whatever was drawn into them: a new picture rectangle
    // starts from black.
    if (!m_bFilled || !(m_kFilledFor == layout.picture)) {
        // The rectangle is remembered only after a successful fill. A failed one is tried again
        // next frame, and the squeeze goes ahead either way.
        if (device->FillSurfaceBlack()) {
            m_kFilledFor = layout.picture;
            m_bFilled = true;
            ++m_uiBarFills;
        }
    }
    device->Squeeze(layout.picture);
}

// Turns a client position into one on the full, unsqueezed picture. Returns false for a point on
// the bars and leaves x and y as they were; without an active layout it returns true, also
// unchanged.
bool TQDisplayRatioAdjuster::TransformMousePosition(int16_t& x, int16_t& y) const {
    if (!m_bActive) return true;
    const TQDisplayRatioRect& window = m_kLayout.window;
    // The right and bottom edges are exclusive. For a window from 120 to 840 with scale 2.667, the
    // last column, 839, gives 719 * 2.667, cut to 1917, which stays below the width of 1920.
    if (x < window.left || x >= window.right || y < window.top || y >= window.bottom) return false;
    x = static_cast<int16_t>(std::trunc(float(x - window.left) * m_kLayout.scaleX));
    y = static_cast<int16_t>(std::trunc(float(y - window.top) * m_kLayout.scaleY));
    return true;
}

// ===========================================================================
// The venue's textures
// ===========================================================================

void TQDisplayRatioAdjuster::OnVenueBound(tun::EntityID entity) {
    m_bColorCorrectionLoaded = false;
    m_bVignetteLoaded = false;
    if (entity == tun::kInvalidEntityID) return;
    TOV_LOG(tov::kLogLvl0, "display ratio: venue entity 0x%016llX bound", static_cast<unsigned long long>(entity));
    RequestVenueTextures();
}

void TQDisplayRatioAdjuster::RequestVenueTextures() {
    PostEffectsService* service = PostEffectsService::GetInstance();
    PostEffectManager* manager = service != nullptr ? service->GetPostEffectManager() : nullptr;
    tov::ServiceManager* services = service != nullptr ? service->GetManager() : nullptr;
    auto* entities = services != nullptr ? services->GetSystemServiceAs<tun::EntityManager>() : nullptr;
    if (manager == nullptr || entities == nullptr || manager->GetEntityID() == tun::kInvalidEntityID) return;
    tun::Entity* venue = entities->LookupEntity(manager->GetEntityID());
    if (venue == nullptr) return;
    // An absent property asks for nothing.
    auto read = [venue](uint32_t id) {
        tov::AssetID asset;
        if (venue->GetPropertyValue(id, &asset, tun::AssetIDType::kDataType) != 0) return std::string();
        return std::string(asset.urn.c_str());
    };
    PostEffect* colour = manager->GetEffect(PostEffectManager::kColorCorrect);
    // The state of the colour-correct effect holds back the colour-correction texture alone; the
    // vignette is asked for regardless.
    RequestVenueTextures(read(kColorCorrectionAsset), read(kVignetteAsset), colour != nullptr && colour->IsEnabled());
}

void TQDisplayRatioAdjuster::RequestVenueTextures(const std::string& colorCorrectionId, const std::string& vignetteId,
                                                  bool colorCorrectOn) {
    // Both count as not loaded until their answers arrive. The texture pointers are kept, and so
    // is the stored id of a texture that is not requested this time.
    m_bColorCorrectionLoaded = false;
    m_bVignetteLoaded = false;
    ITQEffectWorld& world = TQGetEffectWorld();
    if (colorCorrectOn && IsUrn(colorCorrectionId)) {
        m_kColorCorrectionId = colorCorrectionId;
        world.Locate(tov::utf8string(colorCorrectionId.c_str()), m_kColorCorrectionCategory);
    }
    if (IsUrn(vignetteId)) {
        m_kVignetteId = vignetteId;
        world.Locate(tov::utf8string(vignetteId.c_str()), m_kVignetteCategory);
    }
}

// One handler serves both textures, and the category picks the flag and pointer to change.
// Messages of other categories are ignored, and an answer without locations changes nothing.
void TQDisplayRatioAdjuster::HandleMessage(tov::AssetLocatorResponse* message, const tov::Category& category) {
    const bool vignette = category == m_kVignetteCategory;
    const bool colour = category == m_kColorCorrectionCategory;
    if (message == nullptr || (!vignette && !colour)) return;
    tov::AssetLocationMapPtr located = tov::AssetLocationMap::FromMessage(message);
    if (!located || located->GetCount() == 0) return;
    // The first location is the one used, even if the answer has several.
    const tov::utf8string path = located->GetPath(0);
    bool& loaded = vignette ? m_bVignetteLoaded : m_bColorCorrectionLoaded;
    KyPointer<KyTexture>& texture = vignette ? m_spVignette : m_spColorCorrection;
    // An empty path marks the texture as not loaded but leaves the earlier pointer in place, so
    // the flag, not the pointer, tells whether it may be used.
    if (path.empty()) {
        loaded = false;
        return;
    }
    KyTexture::FormatRequest request;
    texture = KySourceTexture::Create(KyFixedString(path.c_str()), request);
    loaded = texture.Get() != nullptr;
    TOV_LOG(tov::kLogLvl0, "display ratio: venue %s texture %s %s", vignette ? "vignette" : "colour-correction",
            path.c_str(), loaded ? "loaded" : "did not load");
}

// Copies the loaded flags as they stand now. A texture that arrives later stays off until this is
// called again, and a new venue request does not switch off what is already enabled.
void TQDisplayRatioAdjuster::EnableCorrection() {
    m_bColorCorrectionEnabled = m_bColorCorrectionLoaded;
    m_bVignetteEnabled = m_bVignetteLoaded;
    TOV_LOG(tov::kLogLvl0, "display ratio: correction on (colour correction %s, vignette %s)",
            m_bColorCorrectionEnabled ? "on" : "off", m_bVignetteEnabled ? "on" : "off");
}

void TQDisplayRatioAdjuster::DisableCorrection() {
    m_bColorCorrectionEnabled = false;
    m_bVignetteEnabled = false;
    TOV_LOG(tov::kLogLvl0, "display ratio: correction off");
}
