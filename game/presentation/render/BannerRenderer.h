// TQBannerRenderer: the phrase banner across the top of the screen during a
// song. One bar a phrase occurrence, left to right in song time, as tall as
// the phrase's top level and filled up to the player's level of it; a
// playhead moves along the bars and the phrase being played (with the rest
// of its section) is marked current, those behind it past.
//
// The "Banner Render" step (one TQBannerRenderClick) runs directly before
// the Flash UI's overlay step: the banner lies over the venue and under the
// interface. The shader data "PhraseInfo" holds one entry a phrase (x its
// left edge in pixels of a 1280 x 720 screen, y the unfilled part of its
// bar, z its state: 1 upcoming, 2 current, 3 past, each times 10 when the
// phrase is complete) and two playhead entries (z 4 and 5, w the playhead's
// screen fraction). The banner mesh is drawn twice a frame, with
// "bRenderBarColor" 0 and then 1.
//
// The song flow drives it through its banner port: SetTime, SetIteration-
// Level and SetPhraseBar become SetPlayhead, SetPhraseLevel and SetPhrases.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/main/render/frame/KyRenderClick.h"
#include "engine/main/scene/KyRenderObject.h"
#include "game/play/SongFlowPorts.h"

class KyMaterial;
class KyRenderFrame;
class KyRenderStep;
class TQBannerRenderer;

class TQBannerRenderClick : public KyRenderClick {
public:
    static const KyRTTI ms_RTTI;
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }
    uint32_t GetNumObjectsDrawn() const override { return 0; }
    float GetCullTime() const override { return 0.0f; }
    float GetRenderTime() const override { return 0.0f; }
    // Draws the owner; nothing while there is none.
    void Perform(uint32_t frameID) override;
    void SetOwner(TQBannerRenderer* owner) { m_pkOwner = owner; }
    TQBannerRenderer* GetOwner() const { return m_pkOwner; }

private:
    TQBannerRenderer* m_pkOwner = nullptr;
};

// One phrase occurrence as the game mode gives it.
struct TQBannerPhraseInput {
    float start = 0.0f;   // fraction 0..1 of the song
    float length = 0.0f;  // fraction of the song
    uint32_t topLevel = 0;
    uint32_t reachedLevel = 0;  // 0: none
    int32_t phraseId = 0;
    int32_t group = 0;  // the section holding the start; -2, -3 ... outside every one
};

struct TQBannerHeader {
    float songLength = 0.0f;
    uint32_t levelCount = 0;  // the highest top level plus 1
};

struct TQBannerPhrase {
    float start = 0.0f, end = 0.0f, length = 0.0f;
    int32_t phraseId = 0, group = 0;
    float value = 0.0f;   // reached level / level count
    float target = 0.0f;  // top level / level count
    uint32_t state = 6;   // 1 upcoming, 2 current, 3 past; 6 until laid out
};

class TQBannerRenderer : public ITQPhraseBanner {
public:
    static constexpr const char* kStepName = "Banner Render";
    static constexpr const char* kOverlayStep = "GFx Overlay Movie Step";
    static constexpr uint32_t kMaxPhrases = 100;
    static constexpr uint32_t kInfoEntries = 109;
    static constexpr uint32_t kStateUpcoming = 1, kStateCurrent = 2, kStatePast = 3;
    // The texture files below "Data\", shader maps 0 to 8 of the banner,
    // then the background's.
    static const char* const kTextures[10];

    // The frame must outlive the renderer (null: no frame, nothing drawn).
    explicit TQBannerRenderer(KyRenderFrame* sequence);
    ~TQBannerRenderer() override;
    TQBannerRenderer(const TQBannerRenderer&) = delete;
    TQBannerRenderer& operator=(const TQBannerRenderer&) = delete;

    // The step and its click, before the Flash UI's overlay step; without
    // that step the banner stays out of the frame and its click has no owner.
    void Setup();
    void SetActive(bool active) { m_bActive = active; }
    bool IsActive() const { return m_bActive; }
    // Refused, nothing changed, for none or more than 100 entries, a level
    // count below 1, a song length of 0 or less or no number, and an entry
    // whose start or length is no number. Logs "phrase banner: <n>
    // phrases, <m> levels".
    bool SetPhrases(const TQBannerHeader& header, const std::vector<TQBannerPhraseInput>& entries);
    // Ignored for an index outside the records.
    void SetPhraseLevel(int32_t index, uint32_t level);
    void SetPlayhead(float songTime);
    // The click's work.
    void Render();

    // The song flow's banner port.
    void SetTime(float songTime) override { SetPlayhead(songTime); }
    void SetIterationLevel(int32_t iteration, int32_t level) override;
    void SetPhraseBar(const std::vector<TQPhraseBarEntry>& entries, float songLength, int32_t levels) override;

    const std::vector<TQBannerPhrase>& GetPhrases() const { return m_kPhrases; }
    const std::array<float, 4 * kInfoEntries>& GetPhraseInfo() const { return m_afInfo; }
    float GetLevelCount() const { return m_fLevels; }
    // The banner mesh's vertices (x, y, vertex number, w), texture
    // coordinates and indices as last built.
    const std::vector<float>& GetBannerPositions() const { return m_kPositions; }
    const std::vector<float>& GetBannerTexCoords() const { return m_kTexCoords; }
    const std::vector<uint32_t>& GetBannerIndices() const { return m_kIndices; }
    KyRenderObject* GetBannerMesh() const { return m_spBanner; }
    KyRenderObject* GetBackgroundMesh() const { return m_spBackground; }
    TQBannerRenderClick* GetClick() const { return m_spClick; }
    // The last Render's draws of the banner mesh, the "bRenderBarColor" of each.
    const std::vector<float>& GetBarColorPasses() const { return m_kPasses; }

private:
    static bool IsComplete(const TQBannerPhrase& phrase) { return phrase.value > phrase.target - 0.00001f; }
    void BuildInfo();
    void BuildMeshes();
    KyRenderStep* FindStep(const char* name) const;

    KyRenderFrame* m_pkSequence;
    std::vector<TQBannerPhrase> m_kPhrases;
    KyPointer<KyRenderObject> m_spBanner, m_spBackground;
    KyPointer<KyMaterial> m_spBannerMaterial, m_spBackgroundMaterial;
    KyPointer<TQBannerRenderClick> m_spClick;
    KyPointer<KyRenderStep> m_spStep;
    std::array<float, 4 * kInfoEntries> m_afInfo{};
    bool m_bActive = false;
    // False when the shader factory has no banner effects: the content
    // carries no banner, and a banner drawn without them is a grey slab.
    bool m_bEffectsFound = true;
    float m_fLevels = 0.0f;
    float m_fSongLength = 0.0f;
    float m_fFirstStart = 0.0f;
    std::vector<float> m_kPositions, m_kTexCoords;
    std::vector<uint32_t> m_kIndices;
    std::vector<float> m_kPasses;
};
