// Rendered textures and cube maps.
#include "engine/main/render/KyRenderedTexture.h"

#include "engine/main/render/KyRenderer.h"

// Both Create functions check the sides, make the buffers and then ask the renderer for its data,
// deleting the half-made object if any step fails. m_spBuffer is the buffer drawn into; a cube map
// keeps six and points m_spBuffer at one of them.
KY_IMPLEMENT_RTTI(KyRenderedTexture, KyTexture)
KY_IMPLEMENT_RTTI(KyRenderedCubeMap, KyRenderedTexture)

namespace {

// A power of two has a single bit set, which value - 1 clears: 64 & 63 is 0, but 96 & 95 is 64.
// Zero would pass that test and is refused separately.
bool IsPowerOfTwo(uint32_t value) {
    return value != 0 && (value & (value - 1)) == 0;
}

}  // namespace

// ---- KyRenderedTexture

KyRenderedTexture::~KyRenderedTexture() = default;

KyRenderedTexture* KyRenderedTexture::Create(uint32_t width, uint32_t height, KyRenderer* renderer,
                                             const FormatRequest& request, uint32_t multisample) {
    if (renderer == nullptr || width == 0 || height == 0) return nullptr;
    // Either of the two flag bits is enough.
    const bool anySize = (renderer->GetFlags() & kFlagAnySizeTargets) != 0;
    if (!anySize && (!IsPowerOfTwo(width) || !IsPowerOfTwo(height))) return nullptr;
    KyRenderedTexture* texture = new (std::nothrow) KyRenderedTexture();
    if (texture == nullptr) return nullptr;
    texture->m_kFormatRequest = request;
    texture->m_spBuffer = Ky2DBuffer::Create(width, height);
    // The buffer must be in place first, since the renderer learns the size only through the
    // texture.
    if (!texture->m_spBuffer || !renderer->CreateRenderedTextureRendererData(texture, multisample)) {
        delete texture;
        return nullptr;
    }
    return texture;
}

uint32_t KyRenderedTexture::GetWidth() const {
    return m_spBuffer ? m_spBuffer->GetWidth() : 0;
}

uint32_t KyRenderedTexture::GetHeight() const {
    return m_spBuffer ? m_spBuffer->GetHeight() : 0;
}

void KyRenderedTexture::GetDebugStrings(KyDebugStringArray& strings) const {
    KyTexture::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(ms_RTTI.GetName()));
}

// ---- KyRenderedCubeMap

KyRenderedCubeMap::~KyRenderedCubeMap() = default;

KyRenderedCubeMap* KyRenderedCubeMap::Create(uint32_t edge, KyRenderer* renderer, const FormatRequest& request) {
    if (renderer == nullptr || !IsPowerOfTwo(edge)) return nullptr;
    KyRenderedCubeMap* cube = new (std::nothrow) KyRenderedCubeMap();
    if (cube == nullptr) return nullptr;
    cube->m_kFormatRequest = request;
    bool made = true;
    for (KyPointer<Ky2DBuffer>& face : cube->m_aspFaceBuffers) {
        face = Ky2DBuffer::Create(edge, edge);
        // One failed face makes the whole cube fail; the faces already made go with it below.
        made = made && face;
    }
    cube->m_spBuffer = cube->m_aspFaceBuffers[0];
    if (!made || !renderer->CreateRenderedCubeMapRendererData(cube)) {
        delete cube;
        return nullptr;
    }
    return cube;
}

// GetBuffer follows the face chosen here. A face of 6 or more leaves the current one selected.
void KyRenderedCubeMap::SetCurrentFace(uint32_t face) {
    if (face >= kFaces) return;
    m_spBuffer = m_aspFaceBuffers[face];
}

// All faces share one edge length, so face 0 answers for whichever is current.
uint32_t KyRenderedCubeMap::GetWidth() const {
    return m_aspFaceBuffers[0] ? m_aspFaceBuffers[0]->GetWidth() : 0;
}

uint32_t KyRenderedCubeMap::GetHeight() const {
    return m_aspFaceBuffers[0] ? m_aspFaceBuffers[0]->GetHeight() : 0;
}

void KyRenderedCubeMap::GetDebugStrings(KyDebugStringArray& strings) const {
    KyRenderedTexture::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(ms_RTTI.GetName()));
}
