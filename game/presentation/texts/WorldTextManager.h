// TQWorldTextManager: short texts drawn as flat quads in the 3D scene
// (score pop-ups, labels and counters of the minigames). Each of 64 slots
// renders its text with the engine's screen-font string into a square
// render texture of its own and maps that texture on a quad placed,
// turned and sized as the caller asks; texts drift with a velocity and
// fade through three colours (TQWorldTextSlot).
//
// Road: Init(font asset) -> the first Update asks the asset locator where
// the font is -> the answer gives its path -> the next Update makes every
// resource -> AddText/AddStaticText hand out slots 1..63 -> Update ages
// them each frame -> Draw (from a render step, inside the renderer's
// frame) renders each live text into its texture and shows its quad.
// RemoveAll releases everything; a later Init starts over.
//
// The quads' scene graphs are made and removed through ITQWorldTextScenes
// (the scene-graph service in the program), so the manager needs nothing
// of the runtime's services but the message service and the locator.
//
// Threads: main thread only, callbacks included.
#pragma once

#include <array>
#include <cstdint>

#include "engine/main/object/KyObject.h"
#include "game/presentation/texts/WorldTextSlot.h"
#include "tov/Assets/AssetID.h"
#include "tov/Messages/Category.h"
#include "tov/Object/IBase.h"
#include "tov/Object/SmartPointer.h"
#include "tov/Strings/utf8string.h"

class KyFont;
class KyMaterial;
class KyMesh;
class KyRenderTargetGroup;
class KyRenderedTexture;
class KyScreenFontString;
class KyTexturingProperty;

namespace tov {
class AssetLocatorResponse;
class ServiceManager;
}  // namespace tov

// Where the quads of the world texts join the shown scene.
class ITQWorldTextScenes {
public:
    static constexpr uint32_t kInvalidHandle = 0xFFFFFFFF;
    virtual ~ITQWorldTextScenes() = default;
    // A shown, rendered scene graph holding the quad; kInvalidHandle when
    // none could be made.
    virtual uint32_t CreateSceneGraph(KyMesh* quad) = 0;
    virtual void RemoveSceneGraph(uint32_t handle) = 0;
};

class TQWorldTextManager : public tov::IBase {
    TOV_DECLARE_CLASS(TQWorldTextManager, 0x0701100C)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr int32_t kSlotCount = 64;
    static constexpr uint32_t kBaseTextureWidth = 256;
    static constexpr uint32_t kMaxTextureWidth = 2048;
    static constexpr uint32_t kMaxTextLength = 1023;  // 16-bit characters
    // What a text string of a slot holds: the whole converted text, so a
    // text is cut only at kMaxTextLength.
    static constexpr uint32_t kStringCapacity = kMaxTextLength + 1;
    static constexpr const char* kQuadName = "Debug Overlay Text Quad";
    static constexpr const char* kMaterialName = "LEDEffect";

    // `services` gives the message service and the asset locator; `scenes`
    // takes the quads (both may be null: then no font is located, or no
    // quad is shown). Neither is owned; both outlive the manager.
    TQWorldTextManager(tov::ServiceManager* services, ITQWorldTextScenes* scenes);
    ~TQWorldTextManager() override;
    TQWorldTextManager(const TQWorldTextManager&) = delete;
    TQWorldTextManager& operator=(const TQWorldTextManager&) = delete;

    // Forgets the font and every slot resource; the next updates locate the
    // font and make them again.
    void Init(const tov::AssetID& font);
    // Releases the font and every resource and stops listening for the
    // locator; created is false afterwards.
    void RemoveAll();

    // A slot 1..63 for the text, or -1 while the resources are not made or
    // when no slot is free. The text is UTF-8.
    int32_t AddText(const char* text, const KyPoint3& position, const KyPoint3& direction,
                    const KyPoint3& up, float scale, uint32_t startColor, uint32_t holdColor,
                    uint32_t endColor, float fadeIn, float fadeOut, float life,
                    const KyPoint3& velocity, bool updateWhilePaused);
    // One colour, no fades, not aged while paused.
    int32_t AddStaticText(const char* text, const KyPoint3& position, const KyPoint3& direction,
                          const KyPoint3& up, float scale, float life, const KyPoint3& velocity,
                          uint32_t color);
    // Slots outside 0..63 are ignored by every per-slot call.
    void RemoveText(int32_t slot);
    // The text disappears 0.5 s later, fading out from its hold colour.
    void FadeOutText(int32_t slot);
    void SetTextPosition(int32_t slot, float x, float y, float z);
    // The origin for a slot out of range.
    KyPoint3 GetTextPosition(int32_t slot) const;
    // The text's extent as a fraction of its texture width, times the
    // slot's scale; (0, 0) without resources or out of range.
    void GetTextSize(int32_t slot, float& width, float& height) const;
    void SetGlobalScale(float scale);
    void ClearSlots();
    void SetPaused(bool paused) { m_paused = paused; }

    // Per frame: makes the resources while they are missing, then ages
    // every live slot (while paused, only those marked to update).
    void Update(float delta);
    // Renders every live text into its texture and places its quad; from a
    // render step inside the renderer's frame. Nothing before the
    // resources exist.
    void Draw();

    // The locator's answer on the manager's response category.
    void OnAssetLocated(tov::AssetLocatorResponse* response, const tov::Category& category);

    bool IsCreated() const { return m_created; }
    bool IsFontRequested() const { return m_fontRequested; }
    const tov::utf8string& GetFontPath() const { return m_fontPath; }
    const tov::Category& GetResponseCategory() const { return m_responseCategory; }
    float GetGlobalScale() const { return m_globalScale; }
    bool IsPaused() const { return m_paused; }
    // Null out of range.
    const TQWorldTextSlot* GetSlot(int32_t slot) const;
    // The slot's texture width (0 without one) and its quad (null without).
    uint32_t GetTextureWidth(int32_t slot) const;
    KyMesh* GetQuad(int32_t slot) const;
    uint32_t GetSceneHandle(int32_t slot) const;

private:
    struct SlotResources;

    void CreateResources();
    bool RequestFont();
    void ReleaseSlotResources(bool keepTexture);
    bool MakeTarget(SlotResources& resources, uint32_t width);
    int32_t AllocateSlot(const char* text, float& scale);
    void ToWide(const char* text);
    void DrawSlot(int32_t index, float scale);
    bool SlotInRange(int32_t slot) const { return slot >= 0 && slot < kSlotCount; }

    tov::ServiceManager* m_pkServices;
    ITQWorldTextScenes* m_pkScenes;
    tov::AssetID m_fontAsset;
    bool m_created = false;
    bool m_fontRequested = false;
    bool m_subscribed = false;
    tov::utf8string m_fontPath;
    tov::Category m_responseCategory;
    KyPointer<KyFont> m_spFont;
    std::array<TQWorldTextSlot, kSlotCount> m_slots;
    SlotResources* m_pResources;  // kSlotCount of them
    bool m_paused = false;
    float m_globalScale = 1.0f;
    KyPointer<KyMaterial> m_spMaterial;
    // The 16-bit form of the text being added, zero-terminated.
    std::array<uint16_t, kMaxTextLength + 1> m_wide{};
};
