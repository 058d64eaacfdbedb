// TQBackground: the background board of an entity of the flat model
// "TQBackground", the backdrop the arcade minigames show behind their play
// field: a textured backdrop quad, a sky quad, three cloud quads and a set
// of fret lines laid over the board. The board reads its settings from the
// entity's properties, asks the asset locator for its seven textures, keeps
// the fade of the fret lines and owns the scenery it builds
// (BackgroundScenery.cpp). The background service (BackgroundService.h)
// makes the boards, ticks them and fades them all at once.
//
// Life: made by the service for the entity -> Init when the entity is
// added (properties read, lookups asked) -> paths arrive over later frames
// -> the first Update with fret positions and every lookup answered builds
// the scenery -> Update scrolls the sky and clouds and reshapes the lines
// while a fade runs. Reload releases the scenery and builds it again once
// the new lookups are answered. Main thread only.
#pragma once

#include <array>
#include <cstdint>

#include "engine/main/math/KyMath.h"
#include "engine/main/object/KyObject.h"
#include "game/presentation/effects/EffectWorld.h"
#include "runtime/tun/Entities/BuiltinModel.h"
#include "tov/Math/Point2.h"
#include "tov/Messages/Category.h"
#include "tov/Object/SmartPointer.h"
#include "tov/Strings/utf8string.h"

class KyMesh;
namespace tov {
class AssetLocatorResponse;
class ServiceManager;
}  // namespace tov

// What a board takes from its entity (or a tool gives it directly).
struct TQBackgroundSettings {
    KyPoint3 anchor;                  // position; the scenery moves it next to the frets
    KyPoint3 rotationDegrees;         // Euler angles X, Y, Z
    float scale = 0.0f;               // of the quads; its size counts
    tov::Point2 backdropTexRepeat;    // the backdrop's texture repeat (u, v)
    tov::Point2 lineSize;             // {width, length} of one fret line
    float lineTexRepeat = 0.0f;       // texture repeat along a line
    float lineWrap = 0.0f;            // "uvWrap" of the line material
    tov::utf8string assetNames[7];    // by asset index
    tov::Point2 cloudSpeeds[3];       // texture offset per second
    tov::Point2 cloudScales[3];       // texture repeat
};

class TQBackground : public tun::IBuiltinModelImpl {
    TOV_DECLARE_CLASS(TQBackground, 0x0701100B)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr uint32_t kMaxFrets = 22;
    static constexpr uint32_t kAssetCount = 7;
    // The seven textures, by asset index.
    enum Asset : uint32_t {
        kBackdropTexture = 0, kLineTexture = 1, kLineSecondTexture = 2, kSkyTexture = 3,
        kCloud1Texture = 4, kCloud2Texture = 5, kCloud3Texture = 6
    };
    // The five quads, in building order.
    enum Layer : uint32_t { kBackdrop = 0, kSky = 1, kCloud1 = 2, kCloud2 = 3, kCloud3 = 4, kLayerCount = 5 };

    // Properties of the entity.
    static constexpr tun::PropertyID kPositionProperty = 0xFD95CA52;        // Point3
    static constexpr tun::PropertyID kRotationProperty = 0x68C7C29D;        // Point3, degrees
    static constexpr tun::PropertyID kScaleProperty = 0x2D7CAD2D;           // Float32
    static constexpr tun::PropertyID kBackdropRepeatProperty = 0xAE30E952;  // Point2
    static constexpr tun::PropertyID kLineSizeProperty = 0x862F6A6D;        // Point2
    static constexpr tun::PropertyID kLineRepeatProperty = 0xD1AA97FE;      // Float32
    static constexpr tun::PropertyID kLineWrapProperty = 0xB672987B;        // Float32
    static constexpr tun::PropertyID kAssetProperties[kAssetCount] = {
        0xADEDFE6A, 0xFC7ECE8D, 0xA3E21AEE, 0x0605D9F9, 0x096D84CF, 0x5EB684CF, 0x5B1B84CF};
    static constexpr tun::PropertyID kCloudSpeedProperties[3] = {0x777952FC, 0x8CEA52FC, 0x894F52FC};
    static constexpr tun::PropertyID kCloudScaleProperties[3] = {0x91DCC79B, 0xB7E3C79B, 0xC43EC79B};

    // The board of service slot `slotIndex`, reaching its services through
    // the manager (null: the world installed for effects only).
    TQBackground(int32_t slotIndex, tov::ServiceManager* services);
    ~TQBackground() override;
    TQBackground(const TQBackground&) = delete;
    TQBackground& operator=(const TQBackground&) = delete;

    const tun::PropertyAccessorMap& GetPropertyAccessors() const override;
    using tun::IBuiltinModelImpl::Init;

    // ---- The board's operations.
    // The per-frame step (BackgroundScenery.cpp) with the game clock's
    // frame delta.
    void Update(float frameDelta);
    // Reads the settings of the owner in table order and asks for the seven
    // textures. A setting missing, of another type or not a finite number
    // ends it quietly: the board then looks nothing up and builds nothing.
    // The line wrap alone may be missing (it stays 0).
    void Init();
    // Takes the settings (finite numbers) and asks for the seven textures.
    void Configure(const TQBackgroundSettings& settings);
    // Scene graphs removed, scenery released, paths emptied, lookups
    // forgotten; the board may build again.
    void ReleaseScenery();
    // ReleaseScenery, Init, BuildScenery.
    void Reload();
    // The locator's answer: on one of the seven categories, the first path
    // (native separators) of its asset. Nothing while the owner is being
    // destroyed.
    void HandleAssetLocated(tov::AssetLocatorResponse* message, const tov::Category& category);
    // The unit direction of the lines and the frame across it.
    void SetLineDirection(const KyPoint3& direction);
    // 22 points: the last 21 become the fret positions (the first is
    // skipped).
    void SetFretPositions(const KyPoint3 (&points)[kMaxFrets]);
    // The backdrop quad only; nothing before it exists.
    void SetVisible(bool visible);

    // ---- Fades (driven by the service).
    void SetFade(float alpha, float speed);
    void UpdateFade(float frameDelta);
    // The fret lines' texture offset ("uvDelta", written each Update) moves
    // on by the scroll step, one texture repeat; past 1 it comes back by 1.
    // Before the line material is applied the step is 0 and nothing moves.
    void Pulse();

    // ---- Scenery (BackgroundScenery.cpp).
    void BuildScenery();
    void BuildFretLines(const KyPoint3& axis);
    void ScrollSky(float frameDelta);
    void ScrollClouds(float frameDelta);
    void ReshapeFretLines();

    // ---- What the board holds.
    int32_t GetSlotIndex() const { return m_slotIndex; }
    uint32_t GetFretCount() const { return m_fretCount; }
    const KyPoint3& GetFretPosition(uint32_t index) const { return m_fretPositions[index % kMaxFrets]; }
    float GetFadeAlpha() const { return m_fadeAlpha; }
    float GetFadeSpeed() const { return m_fadeSpeed; }
    bool IsGeometryDirty() const { return m_geometryDirty; }
    bool IsSceneryBuilt() const { return m_sceneryBuilt; }
    bool IsLineMaterialApplied() const { return m_lineMaterialApplied; }
    float GetSkyScroll() const { return m_skyScroll; }
    tov::Point2 GetCloudOffset(uint32_t cloud) const { return m_cloudOffsets[cloud % 3]; }
    float GetLineWrap() const { return m_lineWrap; }
    float GetLineScrollStep() const { return m_lineScrollStep; }
    float GetLineScrollOffset() const { return m_lineScrollOffset; }
    const KyPoint3& GetAnchor() const { return m_anchor; }
    const KyPoint3& GetLineDirection() const { return m_lineDirection; }
    const KyPoint3& GetLineSide() const { return m_lineSide; }
    const tov::utf8string& GetAssetName(uint32_t asset) const { return m_assets[asset % kAssetCount].name; }
    const tov::utf8string& GetLocatedPath(uint32_t asset) const { return m_assets[asset % kAssetCount].path; }
    const tov::Category& GetResponseCategory(uint32_t asset) const {
        return m_assets[asset % kAssetCount].category;
    }
    KyMesh* GetQuad(uint32_t layer) const;
    KyMesh* GetFretLines() const { return m_fretLines; }
    uint32_t GetSceneGraphCount() const;

private:
    // One texture: its asset name, the category its location comes on, the
    // located path.
    struct AssetLookup {
        tov::utf8string name;
        tov::Category category{tov::Category::kConstructedTag};
        tov::utf8string path;
        bool asked = false;     // a lookup went out
        bool answered = false;  // an answer came on its category
    };
    struct Quad {
        KyPointer<KyMesh> mesh;
        uint32_t handle = 0;
    };
    bool ReadSettings(TQBackgroundSettings& settings) const;
    bool AllLookupsAnswered() const;
    ITQEffectWorld& World();

    int32_t m_slotIndex;
    tov::ServiceManager* m_serviceManager;  // not owned
    TQServiceEffectWorld m_serviceWorld;
    std::array<Quad, kLayerCount> m_quads;
    KyPointer<KyMesh> m_fretLines;
    uint32_t m_fretLinesHandle = 0;
    uint32_t m_fretCount = 0;
    KyPoint3 m_fretPositions[kMaxFrets];
    KyPoint3 m_lineSide{1.0f, 0.0f, 0.0f};
    KyPoint3 m_lineDirection{0.0f, 1.0f, 0.0f};
    KyPoint3 m_lineBinormal{0.0f, 0.0f, 1.0f};
    tov::Point2 m_lineSize;       // {width, length}
    float m_lineTexRepeat = 0.0f;
    float m_lineScrollStep = 0.0f;
    float m_lineScrollOffset = 0.0f;
    float m_lineWrap = 0.0f;      // the "uvWrap" value; 0 unless the entity gives one
    tov::Point2 m_cloudSpeeds[3];
    tov::Point2 m_cloudScales[3];
    std::array<AssetLookup, kAssetCount> m_assets;
    tov::Point2 m_backdropTexRepeat;
    KyPoint3 m_anchor;
    KyPoint3 m_rotation;          // radians
    float m_scale = 0.0f;
    float m_fadeAlpha = 1.0f;
    float m_fadeSpeed = 0.0f;
    bool m_geometryDirty = false;
    float m_skyScroll = 0.0f;
    tov::Point2 m_cloudOffsets[3];
    bool m_lineMaterialApplied = false;
    bool m_sceneryBuilt = false;
};

using TQBackgroundPtr = tov::SmartPointer<TQBackground>;
