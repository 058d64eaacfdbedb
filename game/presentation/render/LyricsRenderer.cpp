// The lyrics line.
#include "game/presentation/render/LyricsRenderer.h"

#include <algorithm>
#include <cmath>

#include "engine/main/extradata/KyExtraData.h"
#include "engine/main/materials/KySingleShaderMaterial.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/render/KyRenderer.h"
#include "engine/main/render/KySourceTexture.h"
#include "engine/main/render/frame/KyRenderFrame.h"
#include "engine/main/render/frame/KyRenderStep.h"
#include "engine/mesh/data/KyDataStream.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/mesh/modifiers/KyModifierSupport.h"
#include "engine/mesh/screen/KyMeshScreenElements.h"
#include "game/play/LyricsFont.h"
#include "game/presentation/render/PostEffectTargets.h"
#include "tov/Log/Log.h"

// Lays a song's lyrics out as one long line of glyph quads, scrolls and colours it by song time,
// and draws it in two passes. Setup places the syllables, bakes them into a mesh and puts two
// steps into the frame's sequence. Update then works out the scroll, the time left and the glyph
// colours, which the two clicks read: one draws the line into the strip target, the other lays
// banner, sustain bar and strip over the picture. Nothing is drawn before the first Update, and
// Shutdown takes the steps out again so that Setup can run anew.
const KyRTTI TQLyricsRenderClick::ms_RTTI("TQLyricsRenderClick", &KyRenderClick::ms_RTTI);

namespace {

// Shared stand-by for renderers made without a host; it has no owner and lives as long as the
// program.
ITQLyricsHost g_plainLyricsHost;

constexpr const char* kLyricsMaterials[3] = {"LyricsRender", "LyricsBlur", "LyricsApply"};

// Finds the object's extra data of this name and type. An entry of another type under the name is
// removed first, so the name ends up with one entry of the wanted type. The result is borrowed:
// the object's reference keeps it alive.
template <typename Extra>
Extra* LyricsExtra(KyAVObject& object, const char* name) {
    const KyFixedString key(name);
    if (auto* extra = KyDynamicCast<Extra>(object.GetExtraData(key))) return extra;
    object.RemoveExtraData(key);
    KyPointer<Extra> extra = new Extra();
    extra->SetName(key);
    object.AddExtraData(extra);
    return extra;
}

void LyricsColor(KyAVObject& object, const char* name, float r, float g, float b, float a) {
    LyricsExtra<KyColorExtraData>(object, name)->SetValue(r, g, b, a);
}

// Moves a syllable one step towards done. From 0 the results are 0x400, then 0xC00, where it
// stays, because 0xC00 is not below 2048. A syllable that was lit at all gets its full highlight
// bits at the same time.
uint16_t DoneStep(uint16_t x) {
    if ((x & TQLyricsRenderer::kHighlightBits) != 0) x |= TQLyricsRenderer::kHighlightBits;
    return static_cast<uint16_t>(x | ((x < 2048 ? x / 1024 + 1 : 3) << 10));
}

}  // namespace

KyPointer<KyTexture> ITQLyricsHost::LoadTexture(const std::string& path) {
    // The content's names are the game's, with backslashes.
    std::string file = path;
    std::replace(file.begin(), file.end(), '\\', '/');
    KyTexture::FormatRequest request;
    return KyPointer<KyTexture>(KySourceTexture::Create(KyFixedString(file.c_str()), request));
}

// Null while there are no post-effect targets. The group is asked for anew rather than remembered,
// which is what lets OnDeviceReset pick up a current one.
KyRenderTargetGroup* ITQLyricsHost::GetStripGroup() {
    PostEffectTargets* targets = PostEffectTargets::Get();
    return targets != nullptr ? targets->GetGroup(post_effect_ids::kStripA) : nullptr;
}

// The same strip as the group above, read as a texture: RenderLine's output is Composite's input.
KyTexture* ITQLyricsHost::GetStripTexture() {
    PostEffectTargets* targets = PostEffectTargets::Get();
    return targets != nullptr ? targets->GetTexture(post_effect_ids::kStripA) : nullptr;
}

// Mode 0 draws into the strip and any other mode composites. The owner is a plain pointer, so the
// click must be out of the frame before its renderer goes.
void TQLyricsRenderClick::Perform(uint32_t) {
    if (m_pkOwner == nullptr) return;
    if (m_uiMode == 0) {
        m_pkOwner->RenderLine();
    } else {
        m_pkOwner->Composite();
    }
}

// A null host is replaced by the plain one, so the other methods use m_pkHost without checking it.
// Neither the sequence nor the host is owned.
TQLyricsRenderer::TQLyricsRenderer(KyRenderFrame* sequence, ITQLyricsHost* host)
    : m_pkSequence(sequence), m_pkHost(host != nullptr ? host : &g_plainLyricsHost) {}

TQLyricsRenderer::~TQLyricsRenderer() { Shutdown(); }

KyMesh* TQLyricsRenderer::GetMesh() const { return static_cast<KyMesh*>(m_spMesh.Get()); }

// Gives each syllable its start and end along the line. The distance from the previous start is
// the time between them times speed, but at least the previous width plus kGap, so words don't
// overlap. The first syllable is measured from the origin.
void TQLyricsRenderer::Place(float speed) {
    float previousStart = m_fOrigin;
    float previousWidth = 0.0f;
    float carried = 0.0f;
    for (size_t i = 0; i < m_kSyllables.size(); ++i) {
        Syllable& syllable = m_kSyllables[i];
        float width = 0.0f;
        for (float advance : syllable.advances) width += advance;
        if (i == 0) {
            syllable.startX = m_fOrigin + syllable.delta * speed;
        } else {
            float distance = syllable.delta * speed - carried;
            carried = 0.0f;
            const float least = previousWidth + kGap;
            // The push is taken off the next distance, so that later syllables return to their
            // timed places. With a least distance of 60 at speed 100, a delta of 0.4 wants 40,
            // gets 60 and carries 20; a following delta of 1.0 then gets 80, ending at 140, just
            // as without the push.
            if (distance < least) {
                carried = least - distance;
                distance = least;
            }
            syllable.startX = previousStart + distance;
        }
        syllable.endX = syllable.startX + width;
        previousStart = syllable.startX;
        previousWidth = width;
    }
}

// Averages distance over time for the syllables as placed, giving the speed that best suits the
// pushed-apart line. Distances of 60 over 0.4 s and 80 over 1.0 s give 150 and 80, so 115. Without
// a usable ratio, or with a mean that is not positive, the default speed is returned.
float TQLyricsRenderer::MeanSpeed() const {
    double sum = 0.0;
    uint32_t counted = 0;
    float previous = m_fOrigin;
    for (const Syllable& syllable : m_kSyllables) {
        const float distance = syllable.startX - previous;
        previous = syllable.startX;
        // Syllables that start together or out of order have no usable speed. The test is written
        // negated so that a NaN is skipped too; `previous` has already moved on, so the next
        // distance is still measured from its direct neighbour.
        if (!(syllable.delta > 0.0f)) continue;
        const double ratio = static_cast<double>(distance) / syllable.delta;
        if (!std::isfinite(ratio)) continue;
        sum += ratio;
        ++counted;
    }
    if (counted == 0) return kDefaultSpeed;
    const float mean = static_cast<float>(sum / counted);
    return std::isfinite(mean) && mean > 0.0f ? mean : kDefaultSpeed;
}

// Does nothing when already set up. The states are read through the pointer on each Update, so
// that vector must outlive the line or at least last until Shutdown.
void TQLyricsRenderer::Setup(const TQArray<TQChartVocal>& vocals, const std::vector<TQVocalJudgeState>* states,
                             const TQLyricsFont* font) {
    if (m_bSetUp) return;
    m_pkStates = states;
    m_pkFont = font;
    m_kSyllables.clear();
    m_uiGlyphs = 0;
    float previousStart = 0.0f;
    bool first = true;
    std::vector<TQLyricsGlyphQuad> quads;
    for (size_t v = 0; v < vocals.size(); ++v) {
        const TQChartVocal& vocal = vocals[v];
        if (!std::isfinite(vocal.time) || !std::isfinite(vocal.length) || vocal.time < 0.0f || vocal.length < 0.0f)
            continue;
        Syllable syllable;
        // The index into the chart's vocals, not into m_kSyllables: the two differ once a vocal
        // has been skipped, and the judge states are looked up by the chart's index.
        syllable.source = static_cast<uint32_t>(v);
        syllable.start = vocal.time;
        syllable.duration = vocal.length;
        // Measured from the last vocal that was kept. Times of 2.0, NaN and 3.5 give deltas of 2.0
        // and 1.5.
        syllable.delta = first ? vocal.time : vocal.time - previousStart;
        syllable.glyphsBefore = m_uiGlyphs;
        const char* text = vocal.lyric.c_str();
        // A vocal that is exactly one space; Update gives it no time left, so it draws no sustain
        // length.
        syllable.lonelySpace = text != nullptr && std::string(text) == " ";
        quads.clear();
        if (font != nullptr) font->LayoutText(text, quads);
        for (const TQLyricsGlyphQuad& quad : quads) {
            // Without a font `quads` is empty, so `font` is not null in here.
            const TQLyricsGlyph& glyph = font->glyphs[static_cast<size_t>(quad.glyph)];
            syllable.glyphs.push_back(quad.glyph);
            syllable.pages.push_back(static_cast<uint8_t>(quad.page));
            syllable.widths.push_back(quad.width);
            syllable.heights.push_back(quad.height);
            syllable.advances.push_back(quad.advance);
            // glowRect holds v before u. The pairs are swapped here to u0, v0, u1, v1, the order
            // in which BuildMesh takes the corners.
            syllable.rects.push_back({glyph.glowRect[1], glyph.glowRect[0], glyph.glowRect[3], glyph.glowRect[2]});
        }
        m_uiGlyphs += static_cast<uint32_t>(quads.size());
        previousStart = vocal.time;
        first = false;
        m_kSyllables.push_back(std::move(syllable));
    }
    // Placed twice: the default speed gives a trial line, whose mean speed becomes the scroll
    // speed, and the second pass places the syllables for that speed. Update scrolls with the same
    // m_fSpeed, so the two must agree. BuildMesh comes later because it bakes startX into the
    // vertices.
    Place(kDefaultSpeed);
    m_fSpeed = MeanSpeed();
    Place(m_fSpeed);
    for (size_t i = 0; i < m_aspMaterials.size(); ++i)
        m_aspMaterials[i] = KySingleShaderMaterial::Create(KyFixedString(kLyricsMaterials[i]), true);
    const char* names[3] = {kBannerSmall, kBannerMedium, kSustain};
    for (size_t i = 0; i < 3; ++i) m_aspTextures[i] = m_pkHost->LoadTexture(std::string("Data\\") + names[i]);
    BuildMesh();
    BuildSteps();
    // The flag records that a notification was really added, so that Shutdown removes only its
    // own.
    if (ITQPostEffectDevice* device = PostEffectTargets::GetDevice()) {
        device->AddResetNotification(&TQLyricsRenderer::OnDeviceReset, this);
        m_bResetRegistered = true;
    }
    m_bSetUp = true;
    m_bShown = false;
    TOV_LOG(tov::kLogLvl0, "lyrics: %u syllables, %u glyphs", static_cast<unsigned>(m_kSyllables.size()),
            static_cast<unsigned>(m_uiGlyphs));
}

void TQLyricsRenderer::BuildMesh() {
    using S = KyDataStream;
    using E = KyDataStreamElement;
    constexpr uint8_t kStatic = S::CPU_READ | S::CPU_WRITE_STATIC | S::GPU_READ;
    // At least one glyph, so that a song without lyrics still gets streams that are not empty; its
    // single quad is all zeros and covers no area.
    const uint32_t glyphs = std::max<uint32_t>(m_uiGlyphs, 1);
    std::vector<float> positions(12 * size_t{glyphs}, 0.0f), first(8 * size_t{glyphs}, 0.0f),
        second(8 * size_t{glyphs}, 0.0f);
    std::vector<uint32_t> indices(6 * size_t{glyphs}, 0);
    uint32_t g = 0;
    for (const Syllable& syllable : m_kSyllables) {
        float pen = syllable.startX;
        for (size_t k = 0; k < syllable.glyphs.size(); ++k, ++g) {
            const std::array<float, 4>& r = syllable.rects[k];
            const float x0 = pen / m_fReferenceWidth, x1 = (pen + syllable.widths[k]) / m_fReferenceWidth;
            const float y0 = m_fBaseline / m_fGlyphHeight, y1 = (m_fBaseline + syllable.heights[k]) / m_fGlyphHeight;
            const uint32_t v = 4 * g;
            const float corners[4][4] = {{x0, y0, r[0], r[1]}, {x1, y0, r[2], r[1]}, {x1, y1, r[2], r[3]},
                                         {x0, y1, r[0], r[3]}};
            for (uint32_t c = 0; c < 4; ++c) {
                positions[3 * (v + c)] = corners[c][0];
                positions[3 * (v + c) + 1] = corners[c][1];
                // z carries the running vertex number instead of a depth: glyph 3 has 12 to 15.
                positions[3 * (v + c) + 2] = static_cast<float>(v + c);
                first[2 * (v + c)] = corners[c][2];
                first[2 * (v + c) + 1] = corners[c][3];
                // Tells page 0 from the other pages; pages 1 and up all give 1.
                second[2 * (v + c)] = syllable.pages[k] != 0 ? 1.0f : 0.0f;
            }
            // Two triangles that share the diagonal from corner 3 to corner 1. Glyph 2 starts at
            // vertex 8 and gets 8, 11, 9 and 9, 11, 10.
            const uint32_t quad[6] = {v, v + 3, v + 1, v + 1, v + 3, v + 2};
            std::copy(quad, quad + 6, indices.begin() + 6 * g);
            pen += syllable.advances[k];
        }
    }
    KyPointer<KyMesh> mesh = new KyMesh();
    mesh->SetName(KyFixedString("Lyrics"));
    mesh->SetSubmeshCount(1, 0);
    mesh->SetPrimitiveType(0);
    mesh->AddStream(KySemantic::Position(), 0, E::F_FLOAT32_3, 4 * glyphs, kStatic, S::USAGE_VERTEX, positions.data());
    mesh->AddStream(KySemantic::TexCoord(), 0, E::F_FLOAT32_2, 4 * glyphs, kStatic, S::USAGE_VERTEX, first.data());
    mesh->AddStream(KySemantic::TexCoord(), 1, E::F_FLOAT32_2, 4 * glyphs, kStatic, S::USAGE_VERTEX, second.data());
    mesh->AddStream(KySemantic::Index(), 0, E::F_UINT32_1, 6 * glyphs, kStatic, S::USAGE_INDEX, indices.data());
    mesh->RecomputeBound();
    m_spMeshTexturing = new KyTexturingProperty();
    if (m_pkFont != nullptr) {
        for (size_t p = 0; p < m_pkFont->pages.size(); ++p) {
            const TQLyricsFontPage& page = m_pkFont->pages[p];
            std::string path;
            // A resolved path wins over the font's own texture name, which needs the Data folder
            // put in front. A page with neither, or with an id outside 0 to 7, is left without a
            // map.
            if (!page.resolvedPaths.empty()) {
                path = page.resolvedPaths[0].c_str();
            } else if (!page.textureNames.empty()) {
                path = std::string("Data\\") + page.textureNames[0].c_str();
            }
            if (path.empty() || page.pageId < 0 || page.pageId > 7) continue;
            auto* map = new KyTexturingProperty::ShaderMap();
            map->SetTexture(m_pkHost->LoadTexture(path));
            // A map that was refused still belongs to this code.
            if (!m_spMeshTexturing->SetShaderMap(static_cast<uint32_t>(page.pageId), map)) delete map;
        }
    }
    mesh->AttachProperty(m_spMeshTexturing);
    LyricsExtra<KyFloatsExtraData>(*mesh, "LyricsColor")->SetArray(4 * kColoredGlyphs, m_afColors.data());
    LyricsColor(*mesh, "RectBias", 0.0f, 0.0f, 0.0f, 0.0f);
    LyricsExtra<KyIntegerExtraData>(*mesh, "QuadIDBias")->SetValue(0);
    if (m_aspMaterials[0]) mesh->ApplyMaterialAndActivate(m_aspMaterials[0]);
    mesh->UpdateProperties();
    m_spMesh = mesh.Get();
    // The three full-screen quads.
    const char* quadNames[3] = {"LyricsQuad", "LyricsBanner", "LyricsSustain"};
    // One bias object hangs on all three quads, so a value written through one of them shows on
    // the others. DrawQuad therefore has to write it right before each draw.
    KyPointer<KyColorExtraData> bias = new KyColorExtraData();
    bias->SetName(KyFixedString("ApplyRectBias"));
    for (size_t q = 0; q < 3; ++q) {
        KyPointer<KyMeshScreenElements> quad = new KyMeshScreenElements(false, false, 1, 1, 1, 4, 4, 2, 2);
        quad->SetName(KyFixedString(quadNames[q]));
        const int32_t handle = quad->Insert(4);
        quad->SetRectangle(handle, 0.0f, 0.0f, 1.0f, 1.0f);
        quad->SetTextureRectangle(handle, 0, 0.0f, 0.0f, 1.0f, 1.0f);
        quad->UpdateBound();
        m_aspQuadTexturing[q] = new KyTexturingProperty();
        // An empty map in slot 0, there for DrawQuad to hang the texture on.
        m_aspQuadTexturing[q]->SetShaderMap(0, new KyTexturingProperty::ShaderMap());
        quad->AttachProperty(m_aspQuadTexturing[q]);
        quad->AddExtraData(bias);
        if (q == 0) LyricsColor(*quad, "BlurInfo", 0.0f, 0.0f, 0.0f, 0.0f);
        m_aspQuads[q] = quad;
    }
}

// The first step of that name, borrowed from the sequence; null when there is none or no sequence.
KyRenderStep* TQLyricsRenderer::FindStep(const char* name) const {
    if (m_pkSequence == nullptr) return nullptr;
    KyTCountedList<KyRenderStep>& steps = m_pkSequence->GetRenderSteps();
    for (uint32_t i = 0; i < steps.GetCount(); ++i)
        if (steps.GetAt(i)->GetName() == KyFixedString(name)) return steps.GetAt(i);
    return nullptr;
}

// A missing neighbour leaves the step out of the frame.
void TQLyricsRenderer::InsertStep(KyRenderStep* step, const char* neighbour, bool after) {
    if (m_pkSequence == nullptr || FindStep(neighbour) == nullptr) return;
    KyTCountedList<KyRenderStep>& steps = m_pkSequence->GetRenderSteps();
    // The list is rebuilt to get the new step into its place. The counted pointers in `order` keep
    // the steps alive while RemoveAll drops the list's references.
    std::vector<KyPointer<KyRenderStep>> order;
    for (uint32_t i = 0; i < steps.GetCount(); ++i) {
        KyRenderStep* existing = steps.GetAt(i);
        const bool here = existing->GetName() == KyFixedString(neighbour);
        if (here && !after) order.push_back(step);
        order.push_back(existing);
        if (here && after) order.push_back(step);
    }
    steps.RemoveAll();
    for (const KyPointer<KyRenderStep>& entry : order) steps.Append(entry);
}

// Takes out all steps of that name and keeps the order of the rest; an unknown name changes
// nothing.
void TQLyricsRenderer::RemoveStep(const char* name) {
    if (m_pkSequence == nullptr) return;
    KyTCountedList<KyRenderStep>& steps = m_pkSequence->GetRenderSteps();
    std::vector<KyPointer<KyRenderStep>> order;
    for (uint32_t i = 0; i < steps.GetCount(); ++i)
        if (steps.GetAt(i)->GetName() != KyFixedString(name)) order.push_back(steps.GetAt(i));
    steps.RemoveAll();
    for (const KyPointer<KyRenderStep>& entry : order) steps.Append(entry);
}

// Puts the composite before the overlay movie and the strip drawing after the objects' special
// effects. The steps are active from the start but their clicks are not; the first Update switches
// the clicks on.
void TQLyricsRenderer::BuildSteps() {
    m_spApplyClick = new TQLyricsRenderClick(this, 1);
    m_spApplyClick->SetName(KyFixedString(kApplyStep));
    m_spApplyClick->SetActive(false);
    auto* apply = new KyDefaultClickRenderStep();
    apply->SetName(KyFixedString(kApplyStep));
    apply->SetActive(true);
    apply->AppendRenderClick(m_spApplyClick);
    // The composite goes to the same target as the main render step. Without such a step the
    // click's target is left as it was made.
    if (KyRenderStep* render = FindStep("Render Step"))
        m_spApplyClick->SetRenderTargetGroup(render->GetOutputRenderTargetGroup());
    InsertStep(apply, "GFx Overlay Movie Step", false);

    m_spRenderClick = new TQLyricsRenderClick(this, 0);
    m_spRenderClick->SetName(KyFixedString(kRenderStep));
    m_spRenderClick->SetActive(false);
    m_spRenderClick->SetRenderTargetGroup(m_pkHost->GetStripGroup());
    m_spRenderClick->SetClearMode(1);
    m_spRenderClick->SetFlags(0);  // inactive, the click's own clear colour
    // Alpha 0 leaves the strip clear wherever no glyph is drawn.
    m_spRenderClick->SetBackgroundColor(KyColorA{5.0f / 255.0f, 6.0f / 255.0f, 11.0f / 255.0f, 0.0f});
    auto* render = new KyDefaultClickRenderStep();
    render->SetName(KyFixedString(kRenderStep));
    render->SetActive(true);
    render->AppendRenderClick(m_spRenderClick);
    InsertStep(render, "Objects Special Effect Render", true);
}

// Only the half after the reset matters: the click still holds the group it was given earlier, so
// the strip's current one is fetched from the host.
bool TQLyricsRenderer::OnDeviceReset(bool before, void* data) {
    if (before || data == nullptr) return true;
    auto* lyrics = static_cast<TQLyricsRenderer*>(data);
    if (lyrics->m_spRenderClick) lyrics->m_spRenderClick->SetRenderTargetGroup(lyrics->m_pkHost->GetStripGroup());
    return true;
}

// Run once per frame before the clicks draw. The counters in the syllable states advance per call,
// not per second.
void TQLyricsRenderer::Update(float songTime) {
    if (!m_bSetUp) return;
    // The split is read on the first call only and holds until Shutdown, along with the banner
    // height that depends on it.
    if (!m_bShown) {
        m_bSplit = m_pkHost->IsSplitScreen();
        m_fBannerHeight = m_bSplit ? 350.0f : 97.0f;
        if (m_spRenderClick) m_spRenderClick->SetActive(true);
        if (m_spApplyClick) m_spApplyClick->SetActive(true);
        m_bShown = true;
    }
    // A time that is not finite repeats the last good one, which keeps NaN out of the scroll and
    // the states.
    const float t = std::isfinite(songTime) ? songTime : m_fTime;
    m_fTime = t;
    // At a speed of 300 and 10 s the scroll is 3000, or 2798 in split screen, where the line sits
    // 202 units further right.
    m_fScroll = t * m_fSpeed - (m_bSplit ? 202.0f : 0.0f);
    for (Syllable& syllable : m_kSyllables) {
        const float s = syllable.start, end = syllable.start + syllable.duration;
        uint16_t x = syllable.state;
        // Both ends count as due. A sung syllable goes from state 0 to 0x100 and then 0x300, where
        // its highlight stays.
        if (s <= t && t <= end) {
            const bool sung = m_pkStates != nullptr && syllable.source < m_pkStates->size() &&
                              (*m_pkStates)[syllable.source].sung;
            // A syllable not yet matched keeps its state while it is due:
            // the singer's pitch is heard a few frames into it, and a done
            // step on each of those frames would grey it before it lit.
            if (sung) x = static_cast<uint16_t>(x | ((x < 512 ? x / 256 + 1 : 3) << 8));
            // When due syllables overlap, the later one in the list sets the time left. An end of
            // 12.5 at time 12.0 leaves 0.5 s.
            m_fTimeLeft = syllable.lonelySpace ? 0.0f : std::max(0.0f, end - t);
        } else if (t > end) {
            x = DoneStep(x);
        } else {
            // Not due yet: clearing the state lets a jump back in the song start the syllable
            // afresh.
            x = 0;
        }
        syllable.state = x;
    }
    // Passes over the leading syllables whose right edge has scrolled by and counts their glyphs.
    // That count is the mesh index of the first glyph in m_afColors, so RenderLine must hand over
    // the same number.
    uint32_t firstVisible = 0;
    size_t first = 0;
    for (; first < m_kSyllables.size() && m_kSyllables[first].endX < m_fScroll; ++first)
        firstVisible += static_cast<uint32_t>(m_kSyllables[first].glyphs.size());
    m_uiFirstVisible = firstVisible;
    uint32_t written = 0;
    // m_afColors has room for kColoredGlyphs glyphs of four floats; both loops check the count,
    // because a syllable may be cut off in the middle.
    for (size_t i = first; i < m_kSyllables.size() && written < kColoredGlyphs; ++i) {
        Syllable& syllable = m_kSyllables[i];
        for (size_t k = 0; k < syllable.glyphs.size() && written < kColoredGlyphs; ++k, ++written) {
            // Page 1 gives 0x1000, page 2 gives 0x2000, and page 0 gives no bit, as its 0x800 is
            // masked away. The bits belong to the syllable, so its last glyph's page remains.
            syllable.state = static_cast<uint16_t>((syllable.state & ~0x3000) | ((0x800u << syllable.pages[k]) & 0x3000));
            float* color = &m_afColors[4 * written];
            // Done is tested first, because a finished syllable that was sung has both kinds of
            // bits and must turn grey. For the others alpha tells lit (1) from not lit (0).
            if ((syllable.state & kDoneBits) != 0) {
                color[0] = 0.2f, color[1] = 0.2f, color[2] = 0.2f, color[3] = 0.0f;
            } else {
                color[0] = 1.0f, color[1] = 0.68f, color[2] = 0.08f;
                color[3] = (syllable.state & kHighlightBits) != 0 ? 1.0f : 0.0f;
            }
        }
    }
}

// Sends the last Update's colours, scroll and first glyph to the mesh and draws it at once. The
// values must be in the extra data before UpdateProperties and the draw.
void TQLyricsRenderer::RenderLine() {
    KyRenderer* renderer = KyRenderer::GetRenderer();
    KyMesh* mesh = GetMesh();
    if (!m_bShown || renderer == nullptr || mesh == nullptr) return;
    // The screen-space camera is set only with an open frame and a current target group.
    if (renderer->GetFrameState() == KyRenderer::kFrameOpen && renderer->GetCurrentRenderTargetGroup() != nullptr)
        renderer->SetScreenSpaceCameraData();
    if (m_aspMaterials[0]) mesh->ApplyMaterialAndActivate(m_aspMaterials[0]);
    LyricsExtra<KyFloatsExtraData>(*mesh, "LyricsColor")->SetArray(4 * kColoredGlyphs, m_afColors.data());
    LyricsColor(*mesh, "RectBias", -m_fScroll, 0.7f, 0.0f, 1.0f);
    LyricsExtra<KyIntegerExtraData>(*mesh, "QuadIDBias")->SetValue(static_cast<int32_t>(m_uiFirstVisible));
    mesh->UpdateProperties();
    mesh->RenderImmediate(*renderer);
}

// Draws quad q (0 strip, 1 banner, 2 sustain bar) with the given texture and bias, using the third
// material for all of them. As the bias is shared, setting it and drawing must stay together.
void TQLyricsRenderer::DrawQuad(uint32_t q, KyTexture* texture, float x, float y, float z, float w) {
    KyRenderer* renderer = KyRenderer::GetRenderer();
    KyMeshScreenElements* quad = m_aspQuads[q];
    if (renderer == nullptr || quad == nullptr) return;
    if (KyTexturingProperty::ShaderMap* map = m_aspQuadTexturing[q]->GetShaderMap(0)) map->SetTexture(texture);
    LyricsColor(*quad, "ApplyRectBias", x, y, z, w);
    if (m_aspMaterials[2]) quad->ApplyMaterialAndActivate(m_aspMaterials[2]);
    quad->UpdateProperties();
    quad->RenderImmediate(*renderer);
}

// Draws back to front: banner, sustain bar, then the lyrics strip on top. The strip must have been
// drawn earlier in the frame, or the text shown is an older one.
void TQLyricsRenderer::Composite() {
    KyRenderer* renderer = KyRenderer::GetRenderer();
    if (!m_bShown || renderer == nullptr) return;
    const KyRect whole{0.0f, 1.0f, 1.0f, 0.0f};
    renderer->SetScissorRect(&whole);
    const float h = m_fBannerHeight;
    DrawQuad(1, m_aspTextures[m_bSplit ? 1 : 0], 1.0f, 64.0f / 720.0f, m_bSplit ? -1.0f / 640.0f : 0.0f, h / 720.0f);
    // The bar's length is the way the line still scrolls before the syllable ends: 0.5 s at a
    // speed of 320 is 160 units, or 0.125 of 1280.
    DrawQuad(2, m_aspTextures[2], m_fTimeLeft * m_fSpeed / 1280.0f, m_bSplit ? 46.0f / 720.0f : 47.0f / 720.0f,
             m_bSplit ? 251.0f / 640.0f : 155.5f / 640.0f, (m_bSplit ? h + 1.0f : h + 2.0f) / 720.0f);
    DrawQuad(0, m_pkHost->GetStripTexture(), 1.0f, 30.0f / 720.0f, 0.0f, (h + 2.0f) / 720.0f);
}

// Undoes Setup and puts the layout values back to their defaults, since Place and BuildMesh read
// them next time. A second call returns at once, so the destructor may follow an explicit
// Shutdown. The sequence must still exist here.
void TQLyricsRenderer::Shutdown() {
    if (!m_bSetUp) return;
    m_fOrigin = kOrigin;
    m_fReferenceWidth = kReferenceWidth;
    m_fGlyphHeight = kGlyphHeight;
    m_fBannerHeight = 0.0f;
    m_fScroll = 0.0f;
    m_fBaseline = 0.0f;
    m_fTime = 0.0f;
    m_uiFirstVisible = 0;
    m_fTimeLeft = 0.0f;
    // The device is asked for again, as it may have gone since Setup.
    if (m_bResetRegistered)
        if (ITQPostEffectDevice* device = PostEffectTargets::GetDevice())
            device->RemoveResetNotification(&TQLyricsRenderer::OnDeviceReset);
    m_bResetRegistered = false;
    m_bShown = m_bSplit = m_bSetUp = false;
    m_spMesh = nullptr;
    for (auto& material : m_aspMaterials) material = nullptr;
    for (auto& texture : m_aspTextures) texture = nullptr;
    // The steps hold the clicks, and these point back at this object. Releasing the members alone
    // would leave the sequence calling into a renderer that is gone.
    RemoveStep(kApplyStep);
    RemoveStep(kRenderStep);
    m_spRenderClick = nullptr;
    m_spApplyClick = nullptr;
    for (auto& quad : m_aspQuads) quad = nullptr;
    for (auto& texturing : m_aspQuadTexturing) texturing = nullptr;
    m_spMeshTexturing = nullptr;
    m_kSyllables.clear();
    m_uiGlyphs = 0;
    m_pkStates = nullptr;
    m_pkFont = nullptr;
}
