// TQDisplayRatioAdjuster: the game's frames are composed for 16:9. When the
// window (or, full screen, the desktop) has another shape, each finished
// frame is squeezed into a centred 16:9 rectangle of the back buffer with
// black bars around it, and mouse positions are mapped back into the 16:9
// picture. It also keeps the venue's colour-correction and vignette
// textures, their switches, two materials and the "CCAndVignette" quad for
// a pass that no step draws yet.
//
// Per frame (the render frame's post-callback): the back buffer is
// stretched into the picture rectangle of an intermediate surface of the
// back buffer's size, and the whole surface copied back. The surface's bars
// are filled black whenever the picture rectangle changes, so a change of
// shape leaves no old picture in them. Without a surface (its creation
// failed, or between a device reset's two halves) nothing is done. A
// client or desktop size of 0 leaves the adjuster inactive.
//
// Main (drawing) thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/main/materials/KyMaterial.h"
#include "engine/main/render/KyTexture.h"
#include "runtime/tun/Ids.h"
#include "tov/Messages/Category.h"
#include "tov/Object/IBase.h"
#include "tov/Object/SmartPointer.h"

class KyMeshScreenElements;
class KyRenderFrame;
class KyTexturingProperty;
namespace tov {
class AssetLocatorResponse;
}

// Pixels; right and bottom exclusive.
struct TQDisplayRatioRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const TQDisplayRatioRect&) const = default;
};

// The squeeze for one frame's sizes.
struct TQDisplayRatioLayout {
    bool active = false;
    // In back-buffer pixels and in window pixels.
    TQDisplayRatioRect picture;
    TQDisplayRatioRect window;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
};

// What the adjuster needs of the device and the window, which the
// presentation does not reach itself: the session installs the Direct3D 9
// renderer's form. Without one the adjuster stays inactive.
class ITQDisplayRatioDevice {
public:
    using ResetNotification = bool (*)(bool before, void* data);
    virtual ~ITQDisplayRatioDevice() = default;
    virtual void AddResetNotification(ResetNotification notification, void* data) = 0;
    virtual void RemoveResetNotification(ResetNotification notification) = 0;
    // The game window's client area; false without a window.
    virtual bool GetClientSize(uint32_t& width, uint32_t& height) = 0;
    // The desktop's width over its height; 0 when it is not known.
    virtual float GetDesktopAspect() = 0;
    // The renderer was made full screen.
    virtual bool IsFullscreen() = 0;
    // Back buffer 0 of swap chain 0; false without one.
    virtual bool GetBackBufferSize(uint32_t& width, uint32_t& height) = 0;
    // The intermediate surface: a render target of the back buffer's size
    // and format, without multisampling, made opaque black; false (and
    // none) when it cannot be made.
    virtual bool CreateSurface() = 0;
    virtual void ReleaseSurface() = 0;
    // A surface of the back buffer's size is held.
    virtual bool HasSurface() = 0;
    virtual bool FillSurfaceBlack() = 0;
    // The whole back buffer stretched into the picture rectangle of the
    // surface with linear filtering, then the whole surface copied back
    // without filtering.
    virtual void Squeeze(const TQDisplayRatioRect& picture) = 0;
};

class TQDisplayRatioAdjuster : public tov::IBase {
    TOV_DECLARE_CLASS(TQDisplayRatioAdjuster, 0x07011031)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr float kAspect = 16.0f / 9.0f;
    static constexpr float kTolerance = 0.01f;
    static constexpr const char* kAdjustMaterial = "DisplayRatioAdjust";
    static constexpr const char* kVignetteMaterial = "VignetteCC";
    static constexpr const char* kQuadName = "CCAndVignette";
    // The venue entity's asset ids.
    static constexpr uint32_t kColorCorrectionAsset = 0x3A1F2A6B;
    static constexpr uint32_t kVignetteAsset = 0xC5E198E0;

    TQDisplayRatioAdjuster();
    ~TQDisplayRatioAdjuster() override;
    TQDisplayRatioAdjuster(const TQDisplayRatioAdjuster&) = delete;
    TQDisplayRatioAdjuster& operator=(const TQDisplayRatioAdjuster&) = delete;

    // The squeeze of a back buffer W x H shown in a client area cw x ch
    // whose shape is `aspect`: inactive within 0.01 of 16:9, or when a size
    // is 0 or the aspect is no positive number.
    static TQDisplayRatioLayout Layout(float aspect, uint32_t backWidth, uint32_t backHeight, uint32_t clientWidth,
                                       uint32_t clientHeight);

    // Response categories and their subscriptions, the device-reset
    // notification and the surface.
    void Init();
    void Unsubscribe();
    // The device layer's part (not owned; null: none). Before the render
    // frame is made.
    static void SetDevice(ITQDisplayRatioDevice* device);
    static ITQDisplayRatioDevice* GetDevice();

    // Before a reset the surface goes; after one it is made again (black).
    // Always true.
    static bool OnDeviceReset(bool before, void* data);
    bool HandleDeviceReset(bool before);

    // The frame's squeeze, with the device's client size (full screen, the
    // desktop's shape).
    void Adjust();
    // The same with a given client size and desktop shape.
    void AdjustFor(uint32_t clientWidth, uint32_t clientHeight, float desktopAspect);
    // The render frame's post-callback: the adjuster is the data.
    static void PostCallback(KyRenderFrame* frame, void* data);

    // Into the 16:9 picture: unchanged while inactive; false for a
    // position outside the picture.
    bool TransformMousePosition(int16_t& x, int16_t& y) const;

    // The post-effect manager's venue was bound: both loaded flags are
    // cleared, and a valid entity's textures asked for.
    void OnVenueBound(tun::EntityID entity);
    // The venue's textures: the entity bound to the post-effects service's
    // manager is read for its two asset ids (nothing without one).
    void RequestVenueTextures();
    // Asks the locator for the two asset ids (the colour correction's only
    // while `colorCorrectOn`); an id that is not a URN asks for nothing.
    // Both loaded flags are cleared first.
    void RequestVenueTextures(const std::string& colorCorrectionId, const std::string& vignetteId,
                              bool colorCorrectOn);
    // The locator's answer on one of the two categories: its first path is
    // loaded as that texture; an empty path clears that flag.
    void HandleMessage(tov::AssetLocatorResponse* message, const tov::Category& category);
    // Song start: each switch on when its texture is loaded. Song end: off.
    void EnableCorrection();
    void DisableCorrection();

    // ---- State, for the frame and tests.
    bool IsActive() const { return m_bActive; }
    const TQDisplayRatioLayout& GetLayout() const { return m_kLayout; }
    bool HasSurface() const;
    float GetDesktopAspect() const { return m_fDesktopAspect; }
    bool IsColorCorrectionEnabled() const { return m_bColorCorrectionEnabled; }
    bool IsVignetteEnabled() const { return m_bVignetteEnabled; }
    bool IsColorCorrectionLoaded() const { return m_bColorCorrectionLoaded; }
    bool IsVignetteLoaded() const { return m_bVignetteLoaded; }
    KyTexture* GetColorCorrectionTexture() const { return m_spColorCorrection; }
    KyTexture* GetVignetteTexture() const { return m_spVignette; }
    KyMaterial* GetAdjustMaterial() const { return m_spAdjustMaterial; }
    KyMaterial* GetVignetteMaterial() const { return m_spVignetteMaterial; }
    KyMeshScreenElements* GetQuad() const { return m_spQuad; }
    const tov::Category& GetVignetteCategory() const { return m_kVignetteCategory; }
    const tov::Category& GetColorCorrectionCategory() const { return m_kColorCorrectionCategory; }
    // How many times the bars were filled black.
    uint32_t GetBarFills() const { return m_uiBarFills; }

    // The one the render frame made (null before).
    static TQDisplayRatioAdjuster* Get();

private:
    void BuildQuad();

    bool m_bColorCorrectionEnabled = false;
    bool m_bVignetteEnabled = false;
    bool m_bColorCorrectionLoaded = false;
    bool m_bVignetteLoaded = false;
    KyPointer<KyTexture> m_spVignette;
    KyPointer<KyTexture> m_spColorCorrection;
    KyPointer<KyMaterial> m_spAdjustMaterial;
    KyPointer<KyMaterial> m_spVignetteMaterial;
    TQDisplayRatioLayout m_kLayout;
    // The picture rectangle the surface's bars were last filled around.
    TQDisplayRatioRect m_kFilledFor;
    bool m_bFilled = false;
    bool m_bActive = false;
    float m_fDesktopAspect = 0.0f;
    std::string m_kColorCorrectionId;
    std::string m_kVignetteId;
    tov::Category m_kVignetteCategory;
    tov::Category m_kColorCorrectionCategory;
    bool m_bSubscribed = false;
    bool m_bResetRegistered = false;
    uint32_t m_uiBarFills = 0;
    KyPointer<KyMeshScreenElements> m_spQuad;
    KyPointer<KyTexturingProperty> m_spQuadTexturing;
};
