// Shadow maps: their texture, clicks and flags, and how the manager equips
// them.
#include "engine/main/shadows/KyShadowMap.h"

#include "engine/main/render/Ky2DBuffer.h"
#include "engine/main/render/KyCamera.h"
#include "engine/main/render/KyRenderedTexture.h"
#include "engine/main/render/KyRenderer.h"
#include "engine/main/render/frame/KyRenderView.h"
#include "engine/main/shadows/KyShadowManager.h"

// Equips a shadow map with a rendered texture and the clicks that draw into it, and takes both
// away again. Each Initialize drops what was held, creates the texture, hands its buffer (or six
// face buffers) to MakeClick, and stores the sampling modes last, because dropping clears the
// flags. MakeClick draws on the global renderer and, when there is one, the shadow manager.
// Marking, polling and ownership only forward to the clicks that exist, so they have no effect
// before Initialize.
const KyRTTI KyShadowMap::ms_RTTI("KyShadowMap", nullptr);
const KyRTTI KyShadowCubeMap::ms_RTTI("KyShadowCubeMap", &KyShadowMap::ms_RTTI);

KyShadowMap::KyShadowMap() = default;

// The virtual call runs this class's version here, since any derived part is already destroyed.
KyShadowMap::~KyShadowMap() {
    DestroyResources();
}

// Without a manager the click is still made, but gets no validator, no culling process and no
// shared depth buffer; without a buffer or renderer nothing is made.
KyPointer<KyShadowRenderClick> KyShadowMap::MakeClick(Ky2DBuffer* buffer, const KyPixelFormat* depthStencilFormat) {
    KyShadowManager* manager = KyShadowManager::Get();
    KyRenderer* renderer = KyRenderer::GetRenderer();
    if (buffer == nullptr || renderer == nullptr) return nullptr;
    KyPointer<KyShadowRenderClick> click = new KyShadowRenderClick();
    click->SetClearAllBuffers(true);
    if (manager != nullptr) click->SetValidator(manager->GetClickValidator());
    KyPointer<KyCamera> camera = new KyCamera();
    click->AppendRenderView(
        new Ky3DRenderView(camera, manager != nullptr ? manager->GetCullingProcess() : nullptr, true));
    // Held: a buffer made for this map must not outlive a failed group.
    KyPointer<KyDepthStencilBuffer> depth =
        manager != nullptr ? manager->FindDepthStencilBuffer(buffer, depthStencilFormat) : nullptr;
    KyPointer<KyRenderTargetGroup> group = KyRenderTargetGroup::Create(buffer, renderer, depth);
    if (!group) return nullptr;
    click->SetRenderTargetGroup(group);
    return click;
}

// Replaces only the clamp and filter bits, so the kind survives: clamp 2 and filter 1 on a cube
// map give 0x2000 | 0x0100 | 0x0001 = 0x2101. A mode too large for its field is cut by the mask,
// so filter 17 is stored as 1.
void KyShadowMap::StoreModes(uint32_t clampMode, uint32_t filterMode) {
    m_uFlags = static_cast<uint16_t>((m_uFlags & ~(kClampMask | kFilterMask)) |
                                     ((clampMode << kClampShift) & kClampMask) |
                                     ((filterMode << kFilterShift) & kFilterMask));
    m_uMaxAnisotropy = 1;
}

bool KyShadowMap::Initialize(uint32_t width, uint32_t height, const KyTexture::FormatRequest& format,
                             const KyPixelFormat* depthStencilFormat, uint32_t clampMode, uint32_t filterMode) {
    DestroyResources();
    m_uFlags = static_cast<uint16_t>(m_uFlags & ~kKindMask);
    KyPointer<KyRenderedTexture> texture =
        KyRenderedTexture::Create(width, height, KyRenderer::GetRenderer(), format);
    if (!texture) return false;
    m_spTexture = texture.Get();
    m_spRenderClick = MakeClick(texture->GetBuffer(), depthStencilFormat);
    if (!m_spRenderClick) {
        DestroyResources();
        return false;
    }
    StoreModes(clampMode, filterMode);
    return true;
}

void KyShadowMap::DestroyResources() {
    m_uFlags = 0;
    m_spTexture = nullptr;
    // Detached first, so that a click still referenced elsewhere no longer holds this map's
    // target.
    if (m_spRenderClick) m_spRenderClick->SetRenderTargetGroup(nullptr);
    m_spRenderClick = nullptr;
}

void KyShadowMap::MarkForRendering() {
    if (m_spRenderClick) m_spRenderClick->SetNeedsRendering(true);
}

bool KyShadowMap::NeedsRendering() const {
    return m_spRenderClick && m_spRenderClick->GetNeedsRendering();
}

// Reaches only the present click; Initialize makes a new one, so the owner has to be set again
// after it.
void KyShadowMap::SetOwner(KyShadowGenerator* generator) {
    if (m_spRenderClick) m_spRenderClick->SetGenerator(generator);
}

// ---- Cube maps

KyShadowCubeMap::KyShadowCubeMap() {
    SetFlags(kCube);
}

bool KyShadowCubeMap::Initialize(uint32_t size, const KyTexture::FormatRequest& format,
                                 const KyPixelFormat* depthStencilFormat, uint32_t clampMode, uint32_t filterMode) {
    DestroyResources();
    // DestroyResources has just zeroed the flags, so the kind set by the constructor must be put
    // back for IsCube to hold.
    SetFlags(static_cast<uint16_t>((GetFlags() & ~kKindMask) | kCube));
    KyPointer<KyRenderedCubeMap> texture = KyRenderedCubeMap::Create(size, KyRenderer::GetRenderer(), format);
    if (!texture) {
        DestroyResources();
        return false;
    }
    SetTexture(texture.Get());
    for (uint32_t face = 0; face < kFaceCount; ++face) {
        m_aspFaceClicks[face] = MakeClick(texture->GetFaceBuffer(face), depthStencilFormat);
        if (!m_aspFaceClicks[face]) {
            // Also releases the faces already made: when face 3 fails, the clicks of faces 0 to 2
            // go with the texture.
            DestroyResources();
            return false;
        }
    }
    StoreModes(clampMode, filterMode);
    return true;
}

void KyShadowCubeMap::DestroyResources() {
    for (KyPointer<KyShadowRenderClick>& click : m_aspFaceClicks) {
        if (click) click->SetRenderTargetGroup(nullptr);
        click = nullptr;
    }
    KyShadowMap::DestroyResources();
}

// Walks the face clicks without calling the base version, whose single click Initialize leaves
// null for a cube map.
void KyShadowCubeMap::MarkForRendering() {
    for (KyPointer<KyShadowRenderClick>& click : m_aspFaceClicks)
        if (click) click->SetNeedsRendering(true);
}

bool KyShadowCubeMap::NeedsRendering() const {
    for (const KyPointer<KyShadowRenderClick>& click : m_aspFaceClicks)
        if (click && click->GetNeedsRendering()) return true;
    return false;
}

void KyShadowCubeMap::SetOwner(KyShadowGenerator* generator) {
    for (KyPointer<KyShadowRenderClick>& click : m_aspFaceClicks)
        if (click) click->SetGenerator(generator);
}
