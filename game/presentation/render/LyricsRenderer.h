// TQLyricsRenderer: the lyrics line of a song with vocals. Every syllable
// is laid out once, left to right, on one long line of glyph quads ("Lyrics",
// one mesh for the whole song) whose scroll follows the song time; the
// syllables change colour as the vocals judge hears them. The "Lyrics
// Render" click (after "Objects Special Effect Render") draws the visible
// part of the line into the strip target 0xECFE001A; the "Lyrics Apply"
// click (before "GFx Overlay Movie Step") lays the banner picture, the
// sustain bar and the strip over the frame.
//
// Layout: syllables start where their time puts them at 180 pixels a
// second, never closer than 5 pixels after the previous one ends (a shift
// carried into the next distance); the mean speed of those places (leaving
// out syllables of no time step; 180 when none is left) places them again.
// Syllables whose start or duration is negative or no number are left out.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/main/render/KyTexture.h"
#include "engine/main/render/frame/KyRenderClick.h"
#include "engine/main/scene/KyRenderObject.h"
#include "game/play/ChartRecords.h"
#include "game/play/SongVocals.h"

class KyMaterial;
class KyMesh;
class KyMeshScreenElements;
class KyRenderFrame;
class KyRenderStep;
class KyTexturingProperty;
class TQLyricsFont;
class TQLyricsRenderer;

class ITQLyricsHost {
public:
    virtual ~ITQLyricsHost() = default;
    virtual bool IsSplitScreen() { return false; }
    // A texture from the path; null when it cannot be made.
    virtual KyPointer<KyTexture> LoadTexture(const std::string& path);
    virtual KyRenderTargetGroup* GetStripGroup();
    virtual KyTexture* GetStripTexture();
};

class TQLyricsRenderClick : public KyRenderClick {
public:
    static const KyRTTI ms_RTTI;
    TQLyricsRenderClick(TQLyricsRenderer* owner, uint32_t mode) : m_pkOwner(owner), m_uiMode(mode) {}
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }
    uint32_t GetNumObjectsDrawn() const override { return 0; }
    float GetCullTime() const override { return 0.0f; }
    float GetRenderTime() const override { return 0.0f; }
    void Perform(uint32_t frameID) override;
    uint32_t GetMode() const { return m_uiMode; }

private:
    TQLyricsRenderer* m_pkOwner;
    uint32_t m_uiMode;  // 0 the glyph line, 1 the composite
};

class TQLyricsRenderer {
public:
    static constexpr const char* kRenderStep = "Lyrics Render";
    static constexpr const char* kApplyStep = "Lyrics Apply";
    static constexpr const char* kBannerSmall = "TQAssets\\TQ_Lyrics\\lyrics_banner_s.dds";
    static constexpr const char* kBannerMedium = "TQAssets\\TQ_Lyrics\\lyrics_banner_m.dds";
    static constexpr const char* kSustain = "TQAssets\\TQ_Lyrics\\lyrics_sustain.dds";
    static constexpr float kOrigin = 300.0f;
    static constexpr float kReferenceWidth = 1280.0f;
    static constexpr float kGlyphHeight = 30.0f;
    static constexpr float kDefaultSpeed = 180.0f;
    static constexpr float kGap = 5.0f;
    static constexpr uint32_t kColoredGlyphs = 100;
    // Colour-state bits.
    static constexpr uint16_t kHighlightBits = 0x0300;
    static constexpr uint16_t kDoneBits = 0x0C00;

    struct Syllable {
        uint32_t source = 0;        // index in the vocals (and their judge states)
        uint32_t glyphsBefore = 0;  // glyphs of the syllables before it
        float delta = 0.0f;         // since the previous syllable's start
        float startX = 0.0f, endX = 0.0f;
        uint16_t state = 0;
        float start = 0.0f, duration = 0.0f;
        bool lonelySpace = false;  // the text is one space
        std::vector<int32_t> glyphs;  // into the font's glyph table
        std::vector<uint8_t> pages;   // 0 for page 0, 1 for any other
        std::vector<float> widths, heights, advances;
        std::vector<std::array<float, 4>> rects;  // s0, t0, s1, t1
    };

    // The host must outlive the renderer (null: a plain host).
    TQLyricsRenderer(KyRenderFrame* sequence, ITQLyricsHost* host);
    ~TQLyricsRenderer();

    // Ignored when already set up. The judge states are read every Update
    // (one flag a vocal: sung) and must outlive the set-up. Logs "lyrics:
    // <n> syllables, <g> glyphs".
    void Setup(const TQArray<TQChartVocal>& vocals, const std::vector<TQVocalJudgeState>* states,
               const TQLyricsFont* font);
    void Update(float songTime);
    void Shutdown();
    static bool OnDeviceReset(bool before, void* data);

    // The clicks' work.
    void RenderLine();
    void Composite();

    bool IsSetUp() const { return m_bSetUp; }
    bool IsShown() const { return m_bShown; }
    float GetSpeed() const { return m_fSpeed; }
    float GetScrollOffset() const { return m_fScroll; }
    float GetBannerHeight() const { return m_fBannerHeight; }
    float GetTimeLeft() const { return m_fTimeLeft; }
    uint32_t GetGlyphCount() const { return m_uiGlyphs; }
    uint32_t GetFirstVisible() const { return m_uiFirstVisible; }
    const float* GetColors() const { return m_afColors.data(); }
    const std::vector<Syllable>& GetSyllables() const { return m_kSyllables; }
    KyMesh* GetMesh() const;
    KyMeshScreenElements* GetQuad(uint32_t i) const { return m_aspQuads[i]; }
    TQLyricsRenderClick* GetRenderClick() const { return m_spRenderClick; }
    TQLyricsRenderClick* GetApplyClick() const { return m_spApplyClick; }
    // The layout's places at a speed (the overlap rule included); for
    // tests and the set-up.
    void Place(float speed);
    // The mean of the places' distances over their time steps, leaving out
    // steps of no time; 180 when none is left.
    float MeanSpeed() const;

private:
    void BuildMesh();
    void BuildSteps();
    KyRenderStep* FindStep(const char* name) const;
    void InsertStep(KyRenderStep* step, const char* neighbour, bool after);
    void RemoveStep(const char* name);
    void DrawQuad(uint32_t quad, KyTexture* texture, float x, float y, float z, float w);

    KyRenderFrame* m_pkSequence;  // not owned
    ITQLyricsHost* m_pkHost;
    float m_fOrigin = kOrigin;
    float m_fBannerHeight = 0.0f;
    float m_fReferenceWidth = kReferenceWidth;
    float m_fGlyphHeight = kGlyphHeight;
    float m_fScroll = 0.0f;
    float m_fBaseline = 0.0f;
    float m_fTime = 0.0f;
    uint32_t m_uiGlyphs = 0;
    float m_fSpeed = kDefaultSpeed;
    std::array<float, 4 * kColoredGlyphs> m_afColors{};
    uint32_t m_uiFirstVisible = 0;
    float m_fTimeLeft = 0.0f;
    KyPointer<KyRenderObject> m_spMesh;
    std::array<KyPointer<KyMaterial>, 3> m_aspMaterials;  // LyricsRender, LyricsBlur, LyricsApply
    std::array<KyPointer<KyTexture>, 3> m_aspTextures;    // small banner, medium banner, sustain
    const std::vector<TQVocalJudgeState>* m_pkStates = nullptr;
    std::vector<Syllable> m_kSyllables;
    KyPointer<TQLyricsRenderClick> m_spRenderClick, m_spApplyClick;
    std::array<KyPointer<KyMeshScreenElements>, 3> m_aspQuads;  // lyrics, banner, sustain
    std::array<KyPointer<KyTexturingProperty>, 3> m_aspQuadTexturing;
    KyPointer<KyTexturingProperty> m_spMeshTexturing;
    bool m_bShown = false, m_bSplit = false, m_bSetUp = false;
    bool m_bResetRegistered = false;
    const TQLyricsFont* m_pkFont = nullptr;
};
