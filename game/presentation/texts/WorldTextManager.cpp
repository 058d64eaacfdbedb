// The world text manager: locating the font, the per-slot render targets,
// slot allocation by best fit, ageing and drawing the quads.
//
// Index: [resources] [adding texts] [per-slot calls] [frame] [drawing]
#include "game/presentation/texts/WorldTextManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/main/materials/KyMaterial.h"
#include "engine/main/materials/KySingleShaderMaterial.h"
#include "engine/main/properties/KyAlphaProperty.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/properties/KyVertexColorProperty.h"
#include "engine/main/properties/KyZBufferProperty.h"
#include "engine/main/render/Ky2DBuffer.h"
#include "engine/main/render/KyRenderedTexture.h"
#include "engine/main/render/KyRenderer.h"
#include "engine/main/render/font/KyFont.h"
#include "engine/main/render/font/KyScreenFontString.h"
#include "engine/mesh/data/KyDataStream.h"
#include "engine/mesh/data/KyDataStreamElement.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "game/presentation/effects/EffectMaterialLibrary.h"
#include "tov/Assets/AssetLocatorMessages.h"
#include "tov/Assets/AssetLocatorResponse.h"
#include "tov/Assets/AssetLocatorService.h"
#include "tov/Assets/IAssetLocatorService.h"
#include "tov/Log/Log.h"
#include "tov/Messages/MessageService.h"
#include "tov/Services/ServiceManager.h"

// Draws short texts in the 3D scene, giving each live slot its own square render texture and quad.
// Two arrays run in parallel by slot index: m_slots holds what the caller asked for and how it
// ages, m_pResources the engine objects, which outlive a text and are reused by the next one.
// Adding a text converts it, measures it and picks a free slot; Update only ages slots, and Draw
// does the rendering. Nothing is created in Init: Update drives creation, and until m_created is
// set, adding, ageing and drawing do nothing. A slot's `built` flag tells whether its quad's
// vertex streams can be rewritten in place.
TOV_IMPLEMENT_CLASS(TQWorldTextManager, tov::IBase)

namespace {

// Ties messages of the locator's result type to OnAssetLocated; the rest of the code doesn't refer
// to this object by name.
const tov::AssetMessageHandler<tov::AssetLocatorResponse, TQWorldTextManager> s_fontLocated(
    tov::kAssetLocatorResultType, &TQWorldTextManager::OnAssetLocated);

// The measuring string and the slots' strings must share these flags, or the width used to choose
// a texture would differ from the width drawn. CENTERED goes with placing the text at the
// texture's middle, which the quad's texture coordinates rely on.
constexpr uint32_t kStringFlags = KyFontString::COLORED | KyFontString::CENTERED;
constexpr uint32_t kQuadVertices = 6;
const KyColorA kWhite{1.0f, 1.0f, 1.0f, 1.0f};

// The text measured as the slots' strings lay it out, in pixels.
float MeasureText(KyFont* font, const uint16_t* text) {
    // A throwaway string that draws nothing: it has the same font, flags and capacity as a slot's
    // string, so its extent can be known before a slot is chosen.
    KyPointer<KyFontString> measure = new KyFontString(
        font, kStringFlags, TQWorldTextManager::kStringCapacity, "", kWhite, 0, false);
    measure->SetText(text);
    float width = 0.0f, height = 0.0f;
    measure->GetTextExtent(width, height);
    return width;
}

}  // namespace

// The engine objects of one slot, at the same index as its TQWorldTextSlot. `text` and `target`
// are both made from the buffer of `texture`, so replacing the texture means replacing these two
// and the base map of `texturing` as well.
struct TQWorldTextManager::SlotResources {
    KyPointer<KyScreenFontString> text;  // renders into `target`
    KyPointer<KyMesh> quad;
    KyPointer<KyTexturingProperty> texturing;  // the quad's; base map = texture
    uint32_t sceneHandle = ITQWorldTextScenes::kInvalidHandle;
    KyPointer<KyRenderTargetGroup> target;
    KyPointer<KyRenderedTexture> texture;

    // Textures are square, so this is the height too. Zero means the slot has no texture, which
    // CreateResources and DrawSlot both test for.
    uint32_t Width() const { return texture ? texture->GetWidth() : 0; }
};

TQWorldTextManager::TQWorldTextManager(tov::ServiceManager* services, ITQWorldTextScenes* scenes)
    : m_pkServices(services), m_pkScenes(scenes), m_pResources(new SlotResources[kSlotCount]) {}

TQWorldTextManager::~TQWorldTextManager() {
    // Must come before the array is deleted: it walks the array to remove the scene graphs, and it
    // still calls the scenes and the services.
    RemoveAll();
    delete[] m_pResources;
}

// ---- [resources] -----------------------------------------------------------

void TQWorldTextManager::Init(const tov::AssetID& font) {
    // Slots keep their old life values here; that does no harm because m_created is false, and
    // CreateResources marks them all dead before setting it again.
    m_fontAsset = font;
    m_created = false;
    m_fontRequested = false;
    m_fontPath = tov::utf8string();
    m_spFont = nullptr;
    // The textures are kept because they don't depend on the font. Slots that had grown keep their
    // larger size, and CreateResources only makes new targets for them.
    ReleaseSlotResources(true);
}

void TQWorldTextManager::RemoveAll() {
    m_spFont = nullptr;
    ReleaseSlotResources(false);
    // The flag makes a second call, or a call before any font request, skip the unsubscribing.
    if (m_subscribed && m_pkServices != nullptr) {
        if (auto* messages = m_pkServices->GetSystemServiceAs<tov::MessageService>())
            messages->Unsubscribe(this, &m_responseCategory, false);
    }
    m_subscribed = false;
    m_created = false;
}

// Empties every slot's resources and takes its quad out of the scene. With keepTexture the
// textures alone survive, to be wrapped in new targets later.
void TQWorldTextManager::ReleaseSlotResources(bool keepTexture) {
    for (int32_t i = 0; i < kSlotCount; ++i) {
        SlotResources& resources = m_pResources[i];
        if (resources.quad) resources.quad->ApplyMaterialAndActivate(nullptr);
        resources.text = nullptr;
        resources.quad = nullptr;
        resources.texturing = nullptr;
        resources.target = nullptr;
        if (!keepTexture) resources.texture = nullptr;
        // The invalid handle marks a quad that never joined a scene, and it is set again below so
        // that a repeated release removes nothing twice.
        if (resources.sceneHandle != ITQWorldTextScenes::kInvalidHandle && m_pkScenes != nullptr)
            m_pkScenes->RemoveSceneGraph(resources.sceneHandle);
        resources.sceneHandle = ITQWorldTextScenes::kInvalidHandle;
        // The next quad starts without vertex streams, so the first draw has to create them
        // instead of rewriting.
        m_slots[size_t(i)].built = false;
    }
}

// Returns true only when the locator has accepted the request. On false the caller leaves
// m_fontRequested unset, so the next Update tries again; this covers services that are not
// registered yet.
bool TQWorldTextManager::RequestFont() {
    if (m_pkServices == nullptr) return false;
    auto* messages = m_pkServices->GetSystemServiceAs<tov::MessageService>();
    // The cast gives null both when the service is absent and when it is of another type, so one
    // check below covers the two cases.
    auto* locator = dynamic_cast<tov::IAssetLocatorService*>(
        m_pkServices->GetSystemService(tov::kAssetLocatorServiceClassID));
    if (messages == nullptr || locator == nullptr) return false;
    // Drops the subscription of an earlier request while m_responseCategory still holds its
    // category; after the next line that category would be lost.
    if (m_subscribed) messages->Unsubscribe(this, &m_responseCategory, false);
    m_responseCategory = tov::AssetLocatorService::MakeResponseCategory();
    // Subscribed before the request is sent, so an answer delivered during Locate itself would not
    // be missed.
    messages->Subscribe(this, &m_responseCategory, 0, false);
    m_subscribed = true;
    if (!locator->Locate(m_fontAsset.urn, m_responseCategory, 0)) {
        TOV_LOG(tov::kLogErr2, "world texts: the font %s cannot be located yet",
                m_fontAsset.urn.c_str());
        return false;
    }
    return true;
}

// Only records the path; the font and the slots are made by the next Update, which finds
// m_fontPath filled. An answer without locations leaves the path empty and m_fontRequested set, so
// no new request goes out until Init.
void TQWorldTextManager::OnAssetLocated(tov::AssetLocatorResponse* response,
                                        const tov::Category& category) {
    if (response == nullptr || !(category == m_responseCategory)) return;
    const tov::AssetLocationMapType& locations = response->GetLocations();
    if (locations.empty()) {
        TOV_LOG(tov::kLogErr2, "world texts: no font file for %s", m_fontAsset.urn.c_str());
        return;
    }
    // When several locations are returned, the first in the map's order is used.
    tov::utf8string path = locations.begin()->second.path;
    std::string text = path.c_str();
    // The font is opened with backslash separators: "fonts/a.bin" becomes "fonts\a.bin".
    std::replace(text.begin(), text.end(), '/', '\\');
    m_fontPath = text.c_str();
}

// Gives the slot a new texture and target together, or neither. The old pair is overwritten even
// on failure, so a caller that may need it again has to hold its own references first.
bool TQWorldTextManager::MakeTarget(SlotResources& resources, uint32_t width) {
    KyRenderer* renderer = KyRenderer::GetRenderer();
    // Colour with alpha, no mip levels: the text's coverage is its alpha.
    const KyTexture::FormatRequest request{KyTexture::LAYOUT_COLOR_32, KyTexture::ALPHA_FULL,
                                           KyTexture::MIPMAP_OFF};
    resources.texture = KyRenderedTexture::Create(width, width, renderer, request);
    resources.target = resources.texture
                           ? KyRenderTargetGroup::Create(resources.texture->GetBuffer(), renderer)
                           : nullptr;
    if (!resources.target) {
        resources.texture = nullptr;
        return false;
    }
    return true;
}

// Called by every Update until m_created is set. It has two stages: without a path it asks for the
// font once and returns; with a path it makes the font and all 64 slots in one go.
void TQWorldTextManager::CreateResources() {
    if (m_fontPath.empty()) {
        if (!m_fontAsset.urn.empty() && !m_fontRequested) m_fontRequested = RequestFont();
        return;
    }
    KyRenderer* renderer = KyRenderer::GetRenderer();
    // The effects' library registers the material's stand-in under its
    // name: made first, the single-shader look-up finds it, whatever else
    // the game drew before (else the quads draw without their material).
    if (!m_spMaterial) {
        TQEffectMaterialLibrary::Get();
        m_spMaterial = KySingleShaderMaterial::Create(KyFixedString(kMaterialName), false);
    }
    m_spFont = KyFont::Create(renderer, m_fontPath.c_str());
    if (!m_spFont) {
        TOV_LOG(tov::kLogErr2, "world texts: the font %s cannot be read", m_fontPath.c_str());
        // Not again every frame: a new Init asks once more.
        m_fontPath = tov::utf8string();
        return;
    }
    for (int32_t i = 0; i < kSlotCount; ++i) {
        TQWorldTextSlot& slot = m_slots[size_t(i)];
        SlotResources& resources = m_pResources[i];
        slot.remainingLife = -1.0f;
        slot.built = false;
        // A texture kept by Init has a width and is reused, so only slots without one get the
        // 256-pixel default.
        if (resources.Width() == 0 && !MakeTarget(resources, kBaseTextureWidth)) {
            TOV_LOG(tov::kLogErr2, "world texts: no render texture for slot %d", i);
            // All or nothing: one failed slot releases every slot made so far. The path stays set,
            // so the next Update starts again from the font.
            ReleaseSlotResources(false);
            m_spFont = nullptr;
            return;
        }
        // The case of a texture kept by Init, whose target was released.
        if (!resources.target)
            resources.target =
                KyRenderTargetGroup::Create(resources.texture->GetBuffer(), renderer);
        // White glyphs leave the colour to the quad: the slot's current colour arrives through the
        // vertex colours. "TEST" is replaced by SetText when the slot is handed out.
        resources.text =
            new KyScreenFontString(m_spFont, kStringFlags, kStringCapacity, "TEST", kWhite, 0, 0, 0,
                                   0, resources.texture->GetBuffer(), false);
        resources.quad = new KyMesh();
        resources.quad->SetName(KyFixedString(kQuadName));
        resources.quad->SetSubmeshCount(1, 0);
        resources.quad->SetPrimitiveType(0);
        // Nearer geometry hides the text, but the text writes no depth, so the transparent parts
        // of its quad don't block what is drawn behind it later.
        KyPointer<KyZBufferProperty> depth = new KyZBufferProperty();
        depth->SetZBufferTest(true);
        depth->SetZBufferWrite(false);
        resources.quad->AttachProperty(depth);
        KyPointer<KyVertexColorProperty> colours = new KyVertexColorProperty();
        colours->SetSourceMode(KyVertexColorProperty::kSourceEmissive);
        resources.quad->AttachProperty(colours);
        resources.texturing = new KyTexturingProperty();
        resources.texturing->SetBaseTexture(resources.texture);
        resources.quad->AttachProperty(resources.texturing);
        KyPointer<KyAlphaProperty> alpha = new KyAlphaProperty();
        alpha->SetAlphaBlending(true);
        alpha->SetSrcBlendMode(KyAlphaProperty::kAlphaSrcAlpha);
        alpha->SetDestBlendMode(KyAlphaProperty::kAlphaInvSrcAlpha);
        resources.quad->AttachProperty(alpha);
        // Hidden until DrawSlot has given it vertices and a rendered texture.
        resources.quad->SetAppCulled(true);
    }
    // A separate loop, so that no quad joins the scene until all slots have been made.
    for (int32_t i = 0; i < kSlotCount; ++i)
        if (m_pkScenes != nullptr)
            m_pResources[i].sceneHandle = m_pkScenes->CreateSceneGraph(m_pResources[i].quad);
    m_created = true;
}

// ---- [adding texts] --------------------------------------------------------

void TQWorldTextManager::ToWide(const char* text) {
    // UTF-8 to 16-bit characters; what the 16 bits cannot hold, and broken
    // sequences, become U+FFFD.
    size_t out = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text != nullptr ? text : "");
    // Stops at 1023 characters, which leaves the last element of m_wide for the closing zero. The
    // limit counts converted characters, not bytes.
    while (*bytes != 0 && out < kMaxTextLength) {
        const unsigned char lead = *bytes;
        // The lead byte's top bits give the sequence length, and 0 marks a byte that cannot start
        // one. For example C3 A9 has length 2 and payload 0x03; adding the six bits 0x29 gives
        // 0xE9.
        uint32_t length = lead < 0x80           ? 1
                          : (lead >> 5) == 0x6  ? 2
                          : (lead >> 4) == 0xE  ? 3
                          : (lead >> 3) == 0x1E ? 4
                                                : 0;
        uint32_t code = length == 1   ? lead
                        : length == 2 ? lead & 0x1F
                        : length == 3 ? lead & 0x0F
                                      : lead & 0x07;
        bool valid = length != 0;
        uint32_t used = 1;
        for (uint32_t k = 1; valid && k < length; ++k, ++used) {
            if ((bytes[k] & 0xC0) != 0x80)
                valid = false;
            else
                code = code << 6 | (bytes[k] & 0x3F);
        }
        // A four-byte sequence such as F0 9F 98 80 decodes to 0x1F600, does not fit and becomes a
        // single U+FFFD. No surrogate pairs are written.
        if (!valid || code > 0xFFFF || (code >= 0xD800 && code < 0xE000)) code = 0xFFFD;
        m_wide[out++] = static_cast<uint16_t>(code);
        bytes += valid ? length : used;
    }
    m_wide[out] = 0;
}

// Picks the free slot with the smallest texture that holds the text; if none is wide enough, it
// enlarges the widest free one. On success the slot's string holds the text and `scale` is
// corrected for the texture's size; on -1 `scale` is untouched.
int32_t TQWorldTextManager::AllocateSlot(const char* text, float& scale) {
    ToWide(text);
    const float width = MeasureText(m_spFont, m_wide.data());
    int32_t fitting = -1, tooSmall = -1;
    // Starts at 1, so slot 0 is never handed out although it has resources like the others.
    for (int32_t i = 1; i < kSlotCount; ++i) {
        if (m_slots[size_t(i)].IsLive()) continue;
        const uint32_t texture = m_pResources[i].Width();
        if (static_cast<float>(texture) >= width) {
            // The strict comparison keeps the lowest index among textures of equal width.
            if (fitting < 0 || texture < m_pResources[fitting].Width()) fitting = i;
        } else if (tooSmall < 0 || texture > m_pResources[tooSmall].Width()) {
            tooSmall = i;
        }
    }
    int32_t chosen = fitting;
    if (chosen < 0 && tooSmall >= 0) {
        SlotResources& resources = m_pResources[tooSmall];
        // Doubles from 256: a 700-pixel text gets 512, then 1024. The second condition ends the
        // growth at 2048 however wide the text is.
        uint32_t size = kBaseTextureWidth;
        while (static_cast<float>(size) < width && size <= kMaxTextureWidth / 2) size *= 2;
        // These references keep the old pair alive while MakeTarget overwrites the slot's members.
        KyPointer<KyRenderedTexture> previousTexture = resources.texture;
        KyPointer<KyRenderTargetGroup> previousTarget = resources.target;
        m_slots[size_t(tooSmall)].remainingLife = -1.0f;
        m_slots[size_t(tooSmall)].built = false;
        if (!MakeTarget(resources, size)) {
            // Keep the old texture: a smaller text still fits it.
            resources.texture = previousTexture;
            resources.target = previousTarget;
            TOV_LOG(tov::kLogErr2, "world texts: no %u-pixel render texture", size);
            return -1;
        }
        // The old string was made for the old texture's buffer, so it has to be replaced, and the
        // quad must be pointed at the new texture.
        resources.text = new KyScreenFontString(m_spFont, kStringFlags, kStringCapacity, "", kWhite,
                                                0, 0, 0, 0, resources.texture->GetBuffer(), false);
        resources.texturing->SetBaseTexture(resources.texture);
        chosen = tooSmall;
    }
    if (chosen < 0) return -1;
    const uint32_t texture = m_pResources[chosen].Width();
    // Extents are later divided by the texture width, so a larger texture would shrink the text.
    // For 700 pixels in a 1024 texture the scale is multiplied by 4, and 700 / 1024 * 4 equals 700
    // / 256, the size it would have at the base width.
    if (texture > kBaseTextureWidth)
        scale *= static_cast<float>(texture) / static_cast<float>(kBaseTextureWidth);
    m_pResources[chosen].text->SetText(m_wide.data());
    return chosen;
}

int32_t TQWorldTextManager::AddText(const char* text, const KyPoint3& position,
                                    const KyPoint3& direction, const KyPoint3& up, float scale,
                                    uint32_t startColor, uint32_t holdColor, uint32_t endColor,
                                    float fadeIn, float fadeOut, float life,
                                    const KyPoint3& velocity, bool updateWhilePaused) {
    if (!m_created) return -1;
    // `scale` is this method's own copy; AllocateSlot corrects it before Start stores it.
    const int32_t slot = AllocateSlot(text, scale);
    if (slot < 0) return -1;
    m_slots[size_t(slot)].Start(position, direction, up, scale, startColor, holdColor, endColor,
                                fadeIn, fadeOut, life, velocity, updateWhilePaused);
    return slot;
}

int32_t TQWorldTextManager::AddStaticText(const char* text, const KyPoint3& position,
                                          const KyPoint3& direction, const KyPoint3& up,
                                          float scale, float life, const KyPoint3& velocity,
                                          uint32_t color) {
    return AddText(text, position, direction, up, scale, color, color, color, 0.0f, 0.0f, life,
                   velocity, false);
}

// ---- [per-slot calls] ------------------------------------------------------

void TQWorldTextManager::RemoveText(int32_t slot) {
    // Only marks the slot dead and free for reuse. The quad disappears at the next Draw, which
    // hides all quads first.
    if (SlotInRange(slot)) m_slots[size_t(slot)].remainingLife = -1.0f;
}

void TQWorldTextManager::FadeOutText(int32_t slot) {
    if (SlotInRange(slot)) m_slots[size_t(slot)].FadeOut();
}

void TQWorldTextManager::SetTextPosition(int32_t slot, float x, float y, float z) {
    if (SlotInRange(slot)) m_slots[size_t(slot)].position = KyPoint3{x, y, z};
}

KyPoint3 TQWorldTextManager::GetTextPosition(int32_t slot) const {
    return SlotInRange(slot) ? m_slots[size_t(slot)].position : KyPoint3();
}

// Uses the stored scale, which already includes the texture correction, but not the global scale
// that Draw adds. A dead slot still reports its last text.
void TQWorldTextManager::GetTextSize(int32_t slot, float& width, float& height) const {
    width = height = 0.0f;
    if (!SlotInRange(slot) || !m_pResources[slot].text) return;
    const SlotResources& resources = m_pResources[slot];
    const int16_t centre = static_cast<int16_t>(resources.Width() / 2);
    resources.text->SetPosition(centre, centre);
    resources.text->GetTextExtent(width, height);
    const float texture = static_cast<float>(resources.Width());
    width = width / texture * m_slots[size_t(slot)].scale;
    height = height / texture * m_slots[size_t(slot)].scale;
}

void TQWorldTextManager::SetGlobalScale(float scale) {
    // A NaN or infinity would spread into every corner of every quad, so the old value is kept.
    // Zero and negative values are accepted.
    if (std::isfinite(scale)) m_globalScale = scale;
}

void TQWorldTextManager::ClearSlots() {
    for (TQWorldTextSlot& slot : m_slots) slot.remainingLife = -1.0f;
}

const TQWorldTextSlot* TQWorldTextManager::GetSlot(int32_t slot) const {
    // Points into the manager's own array, so the contents change when the slot is given to
    // another text.
    return SlotInRange(slot) ? &m_slots[size_t(slot)] : nullptr;
}

uint32_t TQWorldTextManager::GetTextureWidth(int32_t slot) const {
    return SlotInRange(slot) ? m_pResources[slot].Width() : 0;
}

KyMesh* TQWorldTextManager::GetQuad(int32_t slot) const {
    return SlotInRange(slot) ? m_pResources[slot].quad.Get() : nullptr;
}

uint32_t TQWorldTextManager::GetSceneHandle(int32_t slot) const {
    return SlotInRange(slot) ? m_pResources[slot].sceneHandle : ITQWorldTextScenes::kInvalidHandle;
}

// ---- [frame] ---------------------------------------------------------------

void TQWorldTextManager::Update(float delta) {
    // Creation and ageing may happen in the same call, but the slots have just been marked dead
    // then, so nothing is aged.
    if (!m_created) CreateResources();
    if (!m_created) return;
    for (TQWorldTextSlot& slot : m_slots) {
        if (!slot.IsLive()) continue;
        if (m_paused && !slot.updateWhilePaused) continue;
        slot.Step(delta);
    }
}

// ---- [drawing] -------------------------------------------------------------

void TQWorldTextManager::Draw() {
    if (!m_created) return;
    KyRenderer* renderer = KyRenderer::GetRenderer();
    // Hides every quad before anything else, so texts that ended since the last frame vanish;
    // DrawSlot shows again those still drawn.
    for (int32_t i = 0; i < kSlotCount; ++i)
        if (m_pResources[i].quad) m_pResources[i].quad->SetAppCulled(true);
    if (renderer == nullptr) return;
    KyRenderTargetGroup* previous =
        const_cast<KyRenderTargetGroup*>(renderer->GetCurrentRenderTargetGroup());
    const bool wasBound = renderer->IsRenderTargetGroupBound();
    // Each slot binds its own target, so the caller's group is ended first. It is bound again
    // afterwards with clear flags 0, which keeps what was already drawn in it.
    if (wasBound) renderer->EndUsingRenderTargetGroup();
    for (int32_t i = 0; i < kSlotCount; ++i) {
        if (!m_slots[size_t(i)].IsDrawn()) continue;
        DrawSlot(i, m_slots[size_t(i)].scale * m_globalScale);
        m_slots[size_t(i)].built = true;
    }
    if (wasBound && previous != nullptr) renderer->BeginUsingRenderTargetGroup(previous, 0);
}

// Turns one slot into a visible quad: measures the text, rewrites or creates the vertices, renders
// the text into its texture, then unhides the quad and updates it. `scale` already includes the
// global scale.
void TQWorldTextManager::DrawSlot(int32_t index, float scale) {
    TQWorldTextSlot& slot = m_slots[size_t(index)];
    SlotResources& resources = m_pResources[index];
    KyRenderer* renderer = KyRenderer::GetRenderer();
    const uint32_t textureWidth = resources.Width();
    if (!resources.text || !resources.quad || textureWidth == 0) return;
    const int16_t centre = static_cast<int16_t>(textureWidth / 2);
    resources.text->SetPosition(centre, centre);
    float w = 0.0f, h = 0.0f;
    resources.text->GetTextExtent(w, h);
    // Both extents become fractions of the square texture. They serve twice: times the scale they
    // give the quad's size, and around 0.5 they give its texture coordinates.
    w /= static_cast<float>(textureWidth);
    h /= static_cast<float>(textureWidth);

    // The frame of the quad: the direction is the side the text faces, so
    // its reader looks back along it (a text placed 400 units before a
    // camera that looks along -x faces +x), and the quad's right is that
    // viewer's own right, view x up = up x direction.
    KyPoint3 view = slot.direction * -1.0f;
    KyUnitize(view);
    // The slot's up is only a hint: the true up is computed again from right and view, so it may
    // lean. It must not be parallel to the direction, where the cross product is zero.
    const KyPoint3 right = KyUnitCross(view, slot.up);
    const KyPoint3 up = KyUnitCross(right, view);
    // Half the width to each side of the centre: 128 pixels in a 256 texture at scale 40 give w =
    // 0.5, so 10 units each way and a quad 20 units wide.
    const KyPoint3 across = right * (0.5f * w * scale);
    const KyPoint3 down = up * (-0.5f * h * scale);
    const KyPoint3 c = slot.position;
    const KyPoint3 topLeft = KySubtract(KySubtract(c, across), down);
    const KyPoint3 topRight = KySubtract(KyAdd(c, across), down);
    const KyPoint3 bottomLeft = KyAdd(KySubtract(c, across), down);
    const KyPoint3 bottomRight = KyAdd(KyAdd(c, across), down);
    // Two triangles wound counter-clockwise as the viewer sees them, the
    // side the materials draw.
    const KyPoint3 corners[kQuadVertices] = {topLeft,    bottomLeft,  topRight,
                                             bottomLeft, bottomRight, topRight};
    // The text sits in the middle of its texture, so the quad shows only that part: w = 0.5 gives
    // u from 0.25 to 0.75. The pairs follow the order of `corners`, and v0 is the top edge.
    const float u0 = 0.5f - w / 2, u1 = 0.5f + w / 2, v0 = 0.5f - h / 2, v1 = 0.5f + h / 2;
    const float coordinates[kQuadVertices * 2] = {u0, v0, u0, v1, u1, v0, u0, v1, u1, v1, u1, v0};
    // The colour stream is B, G, R, A bytes, each read as channel / 255.
    const uint32_t colour = slot.currentColor;
    // Red 255, green 128, blue 0 and alpha 255 give 0xFFFF8000, which lies in little-endian memory
    // as 00 80 FF FF.
    const uint32_t bgra = TQColorChannel(colour, 2) | TQColorChannel(colour, 1) << 8 |
                          TQColorChannel(colour, 0) << 16 | TQColorChannel(colour, 3) << 24;
    uint32_t colours[kQuadVertices];
    for (uint32_t& value : colours) value = bgra;
    float positions[kQuadVertices * 3];
    for (uint32_t v = 0; v < kQuadVertices; ++v) {
        positions[3 * v] = corners[v].x;
        positions[3 * v + 1] = corners[v].y;
        positions[3 * v + 2] = corners[v].z;
    }
    KyMesh& quad = *resources.quad;
    // Copies over an existing stream. The sizes match because every build uses kQuadVertices and
    // the same formats; if the stream is missing or cannot be locked, its old contents stay.
    auto rewrite = [&quad](const char* semantic, const void* data, size_t bytes) {
        KyDataStreamRef* ref = quad.FindStreamRef(KyFixedString(semantic), 0);
        KyDataStream* stream = ref != nullptr ? ref->GetDataStream() : nullptr;
        void* target = stream != nullptr ? stream->Lock(KyDataStream::LOCK_WRITE) : nullptr;
        if (target == nullptr) return;
        std::memcpy(target, data, bytes);
        stream->Unlock(KyDataStream::LOCK_WRITE);
    };
    // The stream count is tested as well, because Draw sets `built` even when DrawSlot returned
    // early.
    if (slot.built && quad.GetStreamRefCount() != 0) {
        rewrite("POSITION", positions, sizeof(positions));
        rewrite("COLOR", colours, sizeof(colours));
        rewrite("TEXCOORD", coordinates, sizeof(coordinates));
    } else {
        // Old streams go first, or the quad of an enlarged slot would end up with each semantic
        // twice.
        quad.RemoveAllStreamRefs();
        const uint8_t access = KyDataStream::CPU_WRITE_MUTABLE | KyDataStream::GPU_READ;
        quad.AddStream(KyFixedString("POSITION"), 0, KyDataStreamElement::F_FLOAT32_3,
                       kQuadVertices, access, KyDataStream::USAGE_VERTEX, positions);
        quad.AddStream(KyFixedString("COLOR"), 0, KyDataStreamElement::F_NORMUINT8_4_BGRA,
                       kQuadVertices, access, KyDataStream::USAGE_VERTEX, colours);
        quad.AddStream(KyFixedString("TEXCOORD"), 0, KyDataStreamElement::F_FLOAT32_2,
                       kQuadVertices, access, KyDataStream::USAGE_VERTEX, coordinates);
        // Needed only when the streams are built; later frames keep the material and change just
        // the vertex data.
        if (m_spMaterial) quad.ApplyMaterialAndActivate(m_spMaterial);
    }
    // The text into its texture, on a clear of transparent black.
    if (renderer != nullptr && resources.target) {
        KyColorA background;
        // The background colour is renderer-wide state, so it is saved here and put back below
        // even if the target could not be bound. With an opaque clear, blending would show the
        // whole rectangle instead of just the glyphs.
        renderer->GetBackgroundColor(background);
        renderer->SetBackgroundColor(KyColorA{0.0f, 0.0f, 0.0f, 0.0f});
        if (renderer->BeginUsingRenderTargetGroup(resources.target, KyRenderer::kClearAll)) {
            // The string is laid out in pixels of the texture, so it needs a screen-space camera
            // rather than the scene's.
            renderer->SetScreenSpaceCameraData();
            resources.text->Rebuild(textureWidth, textureWidth);
            resources.text->Draw(*renderer);
            renderer->EndUsingRenderTargetGroup();
        }
        renderer->SetBackgroundColor(background);
    }
    quad.SetAppCulled(false);
    // From the corners themselves: the position stream is written by the
    // CPU and read by the GPU only, so a bound read back from it would
    // stay empty and the view would cull the text wherever it stands.
    KyBound bound;
    bound.ComputeFromData(kQuadVertices, corners);
    quad.SetModelBound(bound);
    // Comes after the new bound is set, so that the update works from this frame's corners.
    quad.Update(0.0f);
    quad.UpdateProperties();
    quad.UpdateEffects();
}
