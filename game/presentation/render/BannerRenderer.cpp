// The phrase banner.
#include "game/presentation/render/BannerRenderer.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/main/extradata/KyExtraData.h"
#include "engine/main/materials/KySingleShaderMaterial.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/render/KyRenderer.h"
#include "engine/main/render/KySourceTexture.h"
#include "engine/main/render/frame/KyRenderFrame.h"
#include "engine/main/shaders/KyShaderFactory.h"
#include "engine/main/render/frame/KyRenderStep.h"
#include "engine/mesh/data/KyDataStream.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/mesh/modifiers/KyModifierSupport.h"
#include "tov/Log/Log.h"

// Draws the phrase bar and its playhead as two meshes, a background and a banner, from a click
// placed in the frame just before the overlay step. SetPhrases checks the input, fills the
// phrases, then builds the info array and the meshes. After that the geometry stays fixed:
// SetPhraseLevel and SetPlayhead change numbers in the info array, and Render copies that array to
// the banner mesh and draws it twice. Phrase starts and lengths are fractions of the song, on the
// same scale as the song time divided by the song length.
const KyRTTI TQBannerRenderClick::ms_RTTI("TQBannerRenderClick", &KyRenderClick::ms_RTTI);

// The order matters: BuildMeshes binds entries 0 to 8 to the banner's shader maps of the same
// index, and entry 9 to the background.
const char* const TQBannerRenderer::kTextures[10] = {
    "TQAssets\\TQ_UI\\PhraseBarBucketOrange.dds", "TQAssets\\TQ_UI\\PhraseBarBucketBlue.dds",
    "TQAssets\\TQ_UI\\PhraseBarBucketGray.dds",   "TQAssets\\TQ_UI\\PhraseBarColorOrange.dds",
    "TQAssets\\TQ_UI\\PhraseBarColorBlue.dds",    "TQAssets\\TQ_UI\\PhraseBarColorGray.dds",
    "TQAssets\\TQ_UI\\PhraseProgressNotch.dds",   "TQAssets\\TQ_UI\\PhraseProgressTrail.dds",
    "TQAssets\\TQ_UI\\PhraseBarMaxGlow.dds",      "TQAssets\\TQ_UI\\PhraseBarBackground.dds",
};

namespace {

// The banner's layout in pixels of a 1280 x 720 reference screen.
constexpr float kScreenWidth = 1280.0f, kScreenHeight = 720.0f;
// The bar covers x from 135 to 985. Here y grows downwards, so a full bar reaches from 95 up to
// 62.
constexpr float kLeft = 135.0f, kWidth = 850.0f;
constexpr float kBarBottom = 95.0f, kBarHeight = 33.0f;

// Distance from the bar's left edge as a fraction of the screen width, with one pixel added. kLeft
// is left out because the playhead's quads already stand there. At t = 0.5 it is (425 + 1) / 1280,
// about 0.333.
float PlayheadOffset(float t) {
    return (t * kWidth + 1.0f) / kScreenWidth;
}

// Reuses the extra data when the name already holds one of the wanted type; otherwise whatever
// holds the name is removed before a new one is added. The object keeps the result, so callers
// must not delete it.
template <typename Extra>
Extra* BannerExtra(KyAVObject& object, const char* name) {
    const KyFixedString key(name);
    if (auto* extra = KyDynamicCast<Extra>(object.GetExtraData(key))) return extra;
    object.RemoveExtraData(key);
    KyPointer<Extra> extra = new Extra();
    extra->SetName(key);
    object.AddExtraData(extra);
    return extra;
}

KyPointer<KyTexture> LoadBannerTexture(const char* name) {
    // "Data\" and the content's name, with the native separators.
    std::string file = std::string("Data\\") + name;
    // For example, the glow texture becomes Data/TQAssets/TQ_UI/PhraseBarMaxGlow.dds.
    std::replace(file.begin(), file.end(), '\\', '/');
    KyTexture::FormatRequest request;
    return KyPointer<KyTexture>(KySourceTexture::Create(KyFixedString(file.c_str()), request));
}

KyPointer<KyMesh> MakeQuads(const char* name, const std::vector<float>& positions, const std::vector<float>& uvs,
                            const std::vector<uint32_t>& indices) {
    using S = KyDataStream;
    using E = KyDataStreamElement;
    constexpr uint8_t kStatic = S::CPU_READ | S::CPU_WRITE_STATIC | S::GPU_READ;
    // Four floats a vertex. The texture coordinates must hold two floats for each of the same
    // vertices, as their stream is made with this count.
    const uint32_t vertices = uint32_t(positions.size() / 4);
    KyPointer<KyMesh> mesh = new KyMesh();
    mesh->SetName(KyFixedString(name));
    mesh->SetSubmeshCount(1, 0);
    mesh->SetPrimitiveType(0);
    mesh->AddStream(KySemantic::Position(), 0, E::F_FLOAT32_4, vertices, kStatic, S::USAGE_VERTEX, positions.data());
    mesh->AddStream(KySemantic::TexCoord(), 0, E::F_FLOAT32_2, vertices, kStatic, S::USAGE_VERTEX, uvs.data());
    mesh->AddStream(KySemantic::Index(), 0, E::F_UINT32_1, uint32_t(indices.size()), kStatic, S::USAGE_INDEX,
                    indices.data());
    mesh->RecomputeBound();
    return mesh;
}

// A quad's four corners (x, y as screen fractions, w), its texture
// coordinates and its two triangles (0, 3, 1) and (1, 3, 2).
void AddQuad(std::vector<float>& positions, std::vector<float>& uvs, std::vector<uint32_t>& indices,
             const float corners[4][3]) {
    const uint32_t first = uint32_t(positions.size() / 4);
    const float texture[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    for (uint32_t c = 0; c < 4; ++c) {
        // The third component is the vertex's running number. BuildMeshes adds its quads in the
        // order in which BuildInfo fills its entries, so vertex 9 belongs to quad 2 and to info
        // entry 2.
        positions.insert(positions.end(), {corners[c][0], corners[c][1], float(first + c), corners[c][2]});
        uvs.insert(uvs.end(), {texture[c][0], texture[c][1]});
    }
    // Offset by the quad's first vertex, so that many quads share one index list: the second quad
    // gives 4, 7, 5 and 5, 7, 6.
    indices.insert(indices.end(), {first, first + 3, first + 1, first + 1, first + 3, first + 2});
}

}  // namespace

// Does nothing while no owner is set, as before Setup has finished and after the renderer is
// destroyed.
void TQBannerRenderClick::Perform(uint32_t) {
    if (m_pkOwner != nullptr) m_pkOwner->Render();
}

TQBannerRenderer::TQBannerRenderer(KyRenderFrame* sequence) : m_pkSequence(sequence) {}

TQBannerRenderer::~TQBannerRenderer() {
    // The frame keeps its steps: the click must not reach a renderer that is
    // gone, and the step leaves with it.
    if (m_spClick) m_spClick->SetOwner(nullptr);
    if (m_pkSequence != nullptr && m_spStep) {
        KyTCountedList<KyRenderStep>& steps = m_pkSequence->GetRenderSteps();
        // Counted pointers keep the other steps alive while RemoveAll empties the list.
        std::vector<KyPointer<KyRenderStep>> order;
        for (uint32_t i = 0; i < steps.GetCount(); ++i)
            if (steps.GetAt(i) != m_spStep.Get()) order.push_back(steps.GetAt(i));
        steps.RemoveAll();
        for (const KyPointer<KyRenderStep>& entry : order) steps.Append(entry);
    }
}

// Gives the first step of that name as a borrowed pointer, or null when there is no frame or no
// match.
KyRenderStep* TQBannerRenderer::FindStep(const char* name) const {
    if (m_pkSequence == nullptr) return nullptr;
    KyTCountedList<KyRenderStep>& steps = m_pkSequence->GetRenderSteps();
    for (uint32_t i = 0; i < steps.GetCount(); ++i)
        if (steps.GetAt(i)->GetName() == KyFixedString(name)) return steps.GetAt(i);
    return nullptr;
}

// A second call returns at once. The owner is set last, so without a frame or an overlay step the
// click stays idle.
void TQBannerRenderer::Setup() {
    if (m_spStep) return;
    auto* step = new KyDefaultClickRenderStep();
    step->SetName(KyFixedString(kStepName));
    m_spStep = step;
    m_spClick = new TQBannerRenderClick();
    m_spClick->SetName(KyFixedString(kStepName));
    step->AppendRenderClick(m_spClick);
    m_spClick->SetActive(true);
    if (m_pkSequence == nullptr || FindStep(kOverlayStep) == nullptr) return;
    KyTCountedList<KyRenderStep>& steps = m_pkSequence->GetRenderSteps();
    // The list is rebuilt in order to insert the new step ahead of the overlay step; the counted
    // pointers hold the steps meanwhile.
    std::vector<KyPointer<KyRenderStep>> order;
    for (uint32_t i = 0; i < steps.GetCount(); ++i) {
        KyRenderStep* existing = steps.GetAt(i);
        if (existing->GetName() == KyFixedString(kOverlayStep)) order.push_back(m_spStep);
        order.push_back(existing);
    }
    steps.RemoveAll();
    for (const KyPointer<KyRenderStep>& entry : order) steps.Append(entry);
    m_spClick->SetOwner(this);
}

// The checks all come before the first write, so refused input leaves the previous banner as it
// was.
bool TQBannerRenderer::SetPhrases(const TQBannerHeader& header, const std::vector<TQBannerPhraseInput>& entries) {
    if (entries.empty() || entries.size() > kMaxPhrases) return false;
    // Outside input: a banner of no levels or no length is no banner.
    if (header.levelCount < 1 || !(header.songLength > 0.0f) || !std::isfinite(header.songLength)) return false;
    for (const TQBannerPhraseInput& entry : entries)
        if (!std::isfinite(entry.start) || !std::isfinite(entry.length)) return false;
    // At least 1 by the check above, so the divisions by it here and in SetPhraseLevel are
    // defined. With 20 levels, a reached level of 5 gives value 0.25 and a top level of 10 gives
    // target 0.5.
    m_fLevels = float(header.levelCount);
    m_fSongLength = header.songLength;
    m_kPhrases.clear();
    m_fFirstStart = entries.front().start;
    for (const TQBannerPhraseInput& entry : entries) {
        TQBannerPhrase phrase;
        phrase.start = entry.start;
        phrase.end = entry.start + entry.length;
        phrase.length = entry.length;
        phrase.phraseId = entry.phraseId;
        phrase.group = entry.group;
        phrase.value = float(entry.reachedLevel) / m_fLevels;
        phrase.target = float(entry.topLevel) / m_fLevels;
        m_kPhrases.push_back(phrase);
    }
    // BuildInfo goes first because BuildMeshes copies the info array into the new banner mesh.
    BuildInfo();
    BuildMeshes();
    TOV_LOG(tov::kLogLvl0, "phrase banner: %zu phrases, %u levels", m_kPhrases.size(), header.levelCount);
    return true;
}

// Each phrase takes four floats: its left edge in pixels, the height still missing as a fraction
// of the screen height, its state code, and a fourth left at zero. Two more entries follow, for
// the playhead's line and notch.
void TQBannerRenderer::BuildInfo() {
    m_afInfo.fill(0.0f);
    const size_t n = m_kPhrases.size();
    for (size_t i = 0; i < n; ++i) {
        TQBannerPhrase& phrase = m_kPhrases[i];
        phrase.state = kStateUpcoming;
        m_afInfo[4 * i] = phrase.start * kWidth + kLeft;
        // With target 1 and value 0.5 this is 0.5 * 33 / 720, about 0.023.
        m_afInfo[4 * i + 1] = (phrase.target - phrase.value) * kBarHeight / kScreenHeight;
        // A complete phrase has its state multiplied by ten, so one float carries both state and
        // completion.
        m_afInfo[4 * i + 2] = float(phrase.state) * (IsComplete(phrase) ? 10.0f : 1.0f);
    }
    // The line's entry, then the notch's: codes 4 and 5 stand where phrases have their state, and
    // the fourth float carries the playhead's offset.
    m_afInfo[4 * n + 2] = 4.0f;
    m_afInfo[4 * n + 3] = PlayheadOffset(0.0f);
    m_afInfo[4 * (n + 1) + 2] = 5.0f;
    m_afInfo[4 * (n + 1) + 3] = PlayheadOffset(0.0f);
}

void TQBannerRenderer::BuildMeshes() {
    m_spBanner = nullptr;
    m_spBackground = nullptr;
    m_spBannerMaterial = nullptr;
    m_spBackgroundMaterial = nullptr;
    // AddQuad appends and numbers vertices from the array's size, so leftovers from an earlier
    // banner would shift the new quads away from their info entries.
    m_kPositions.clear();
    m_kTexCoords.clear();
    m_kIndices.clear();
    for (const TQBannerPhrase& phrase : m_kPhrases) {
        // A phrase at 0.5 with length 0.1 runs from 560 / 1280 to 645 / 1280.
        const float left = (phrase.start * kWidth + kLeft) / kScreenWidth;
        const float right = (phrase.start * kWidth + kLeft + phrase.length * kWidth) / kScreenWidth;
        // The quad's height follows the target, not the value: target 0.5 gives 95 - 16.5 = 78.5.
        // The same pixel goes into the fourth component of all four corners.
        const float topPixel = kBarBottom - phrase.target * kBarHeight;
        const float top = topPixel / kScreenHeight, bottom = kBarBottom / kScreenHeight;
        const float corners[4][3] = {
            {left, top, topPixel}, {right, top, topPixel}, {right, bottom, topPixel}, {left, bottom, topPixel}};
        AddQuad(m_kPositions, m_kTexCoords, m_kIndices, corners);
    }
    // The playhead's line starts one pixel wide, ending at the bar's left edge; its fourth
    // component is 0 on the right side and 1 on the left.
    const float line[4][3] = {{135.0f / kScreenWidth, 50.0f / kScreenHeight, 0.0f},
                              {134.0f / kScreenWidth, 50.0f / kScreenHeight, 1.0f},
                              {134.0f / kScreenWidth, 55.0f / kScreenHeight, 1.0f},
                              {135.0f / kScreenWidth, 55.0f / kScreenHeight, 0.0f}};
    AddQuad(m_kPositions, m_kTexCoords, m_kIndices, line);
    // The notch is eight pixels wide and centred on 135, the bar's left edge, with 1 in the fourth
    // component of each corner.
    const float notch[4][3] = {{131.0f / kScreenWidth, 50.0f / kScreenHeight, 1.0f},
                               {139.0f / kScreenWidth, 50.0f / kScreenHeight, 1.0f},
                               {139.0f / kScreenWidth, 55.0f / kScreenHeight, 1.0f},
                               {131.0f / kScreenWidth, 55.0f / kScreenHeight, 1.0f}};
    AddQuad(m_kPositions, m_kTexCoords, m_kIndices, notch);

    m_spBannerMaterial = KySingleShaderMaterial::Create(KyFixedString("BannerRender"), true);
    m_spBackgroundMaterial = KySingleShaderMaterial::Create(KyFixedString("SimpleUIRender"), true);
    if (KyShaderFactory* factory = KyShaderFactory::GetInstance()) {
        // Render draws nothing, not even the background, unless both shaders are found.
        m_bEffectsFound = factory->RetrieveShader(KyFixedString("BannerRender"), KySingleShaderMaterial::kAnyImplementation) != nullptr &&
                          factory->RetrieveShader(KyFixedString("SimpleUIRender"), KySingleShaderMaterial::kAnyImplementation) != nullptr;
    }

    KyPointer<KyMesh> banner = MakeQuads("Banner", m_kPositions, m_kTexCoords, m_kIndices);
    KyPointer<KyTexturingProperty> texturing = new KyTexturingProperty();
    for (uint32_t map = 0; map < 9; ++map) {
        auto* shaderMap = new KyTexturingProperty::ShaderMap();
        shaderMap->SetTexture(LoadBannerTexture(kTextures[map]));
        // The property takes over a map only when it accepts it; a refused one has to be deleted
        // here.
        if (!texturing->SetShaderMap(map, shaderMap)) delete shaderMap;
    }
    banner->AttachProperty(texturing);
    // The array goes over at its full size whatever the number of phrases; BuildInfo has zeroed
    // the unused entries.
    BannerExtra<KyFloatsExtraData>(*banner, "PhraseInfo")->SetArray(4 * kInfoEntries, m_afInfo.data());
    BannerExtra<KyFloatExtraData>(*banner, "bRenderBarColor")->SetValue(0.0f);
    if (m_spBannerMaterial) banner->ApplyMaterialAndActivate(m_spBannerMaterial);
    banner->UpdateProperties();
    m_spBanner = banner.Get();

    // The background uses arrays of its own, so the member arrays keep only the banner's quads.
    std::vector<float> positions, uvs;
    std::vector<uint32_t> indices;
    const float back[4][3] = {{0.0f, 24.0f / kScreenHeight, 0.0f},
                              {1.0f, 24.0f / kScreenHeight, 1.0f},
                              {1.0f, 152.0f / kScreenHeight, 1.0f},
                              {0.0f, 152.0f / kScreenHeight, 0.0f}};
    AddQuad(positions, uvs, indices, back);
    KyPointer<KyMesh> background = MakeQuads("BannerBackground", positions, uvs, indices);
    KyPointer<KyTexturingProperty> backTexturing = new KyTexturingProperty();
    auto* backMap = new KyTexturingProperty::ShaderMap();
    backMap->SetTexture(LoadBannerTexture(kTextures[9]));
    if (!backTexturing->SetShaderMap(0, backMap)) delete backMap;
    background->AttachProperty(backTexturing);
    if (m_spBackgroundMaterial) background->ApplyMaterialAndActivate(m_spBackgroundMaterial);
    background->UpdateProperties();
    m_spBackground = background.Get();
}

// Changes only the missing height. The state code, with its factor for completion, is left to
// SetPlayhead, and the mesh gets the new numbers at the next Render. An index out of range is
// ignored.
void TQBannerRenderer::SetPhraseLevel(int32_t index, uint32_t level) {
    if (index < 0 || size_t(index) >= m_kPhrases.size()) return;
    TQBannerPhrase& phrase = m_kPhrases[size_t(index)];
    phrase.value = float(level) / m_fLevels;
    m_afInfo[4 * size_t(index) + 1] = (phrase.target - phrase.value) * kBarHeight / kScreenHeight;
}

void TQBannerRenderer::SetPlayhead(float songTime) {
    if (m_kPhrases.empty() || !(m_fSongLength > 0.0f) || !std::isfinite(songTime)) return;
    const float t = songTime / m_fSongLength;
    const size_t n = m_kPhrases.size();
    // The value n stands for no current phrase. Both comparisons below are strict, so a time
    // exactly on a boundary lies in neither neighbour; where phrases overlap, the first one wins.
    size_t current = n;
    for (size_t i = 0; i < n; ++i)
        if (m_kPhrases[i].start < t && t < m_kPhrases[i].end) {
            current = i;
            break;
        }
    auto setState = [this](size_t i, uint32_t state) {
        m_kPhrases[i].state = state;
        m_afInfo[4 * i + 2] = float(state) * (IsComplete(m_kPhrases[i]) ? 10.0f : 1.0f);
    };
    if (current < n) {
        const int32_t group = m_kPhrases[current].group;
        // The phrases that follow in the same group become current too, up to the first of another
        // group. With 0.2 to 0.3 and 0.3 to 0.4 in one group, t = 0.25 marks both as current; at t
        // = 0.35 the second is current and the first is past.
        for (size_t i = current; i < n && m_kPhrases[i].group == group; ++i) setState(i, kStateCurrent);
    }
    for (size_t i = 0; i < n; ++i)
        if (i != current && m_kPhrases[i].end < t) setState(i, kStatePast);
    // SetPhraseLevel may have completed a phrase that is not reached yet, so the upcoming codes
    // are written again.
    for (size_t i = 0; i < n; ++i)
        if (m_kPhrases[i].state == kStateUpcoming) m_afInfo[4 * i + 2] = IsComplete(m_kPhrases[i]) ? 10.0f : 1.0f;
    // Line and notch get the same offset. The time is not clamped, so one past the song's length
    // gives an offset beyond the bar's right edge.
    m_afInfo[4 * n + 3] = PlayheadOffset(t);
    m_afInfo[4 * (n + 1) + 3] = PlayheadOffset(t);
}

void TQBannerRenderer::Render() {
    if (!m_bActive || !m_spBanner || !m_bEffectsFound) return;
    KyRenderer* renderer = KyRenderer::GetRenderer();
    if (renderer == nullptr) return;
    if (renderer->GetFrameState() == KyRenderer::kFrameOpen && renderer->GetCurrentRenderTargetGroup() != nullptr)
        renderer->SetScreenSpaceCameraData();
    // The background goes first so that the banner is drawn over it.
    if (m_spBackground) {
        m_spBackground->UpdateProperties();
        m_spBackground->RenderImmediate(*renderer);
    }
    // This copy brings the changes of SetPhraseLevel and SetPlayhead to the mesh; the two methods
    // themselves touch only the array.
    BannerExtra<KyFloatsExtraData>(*m_spBanner, "PhraseInfo")->SetArray(4 * kInfoEntries, m_afInfo.data());
    m_kPasses.clear();
    // The same mesh is drawn twice, with bRenderBarColor at 0 and then at 1. The value is set and
    // the properties updated before each draw, so that each pass uses its own.
    for (const float pass : {0.0f, 1.0f}) {
        BannerExtra<KyFloatExtraData>(*m_spBanner, "bRenderBarColor")->SetValue(pass);
        m_spBanner->UpdateProperties();
        m_spBanner->RenderImmediate(*renderer);
        m_kPasses.push_back(pass);
    }
}

// The iteration serves as the phrase index, so SetPhraseLevel ignores one that is out of range.
void TQBannerRenderer::SetIterationLevel(int32_t iteration, int32_t level) {
    // A negative level is none.
    SetPhraseLevel(iteration, level > 0 ? uint32_t(level) : 0u);
}

void TQBannerRenderer::SetPhraseBar(const std::vector<TQPhraseBarEntry>& entries, float songLength,
                                    int32_t levels) {
    // Checked before the cast to unsigned: -1 would become 4294967295 and pass the level check in
    // SetPhrases.
    if (levels < 1) return;
    TQBannerHeader header{songLength, uint32_t(levels)};
    std::vector<TQBannerPhraseInput> inputs;
    inputs.reserve(entries.size());
    // Negative levels become 0 before their casts for the same reason.
    for (const TQPhraseBarEntry& entry : entries)
        inputs.push_back({entry.start, entry.width, uint32_t(std::max(entry.maxDifficulty, 0)),
                          uint32_t(std::max(entry.level, 0)), entry.phrase, entry.section});
    // Refused input leaves both the old banner and the active flag unchanged.
    if (SetPhrases(header, inputs)) SetActive(true);
}
