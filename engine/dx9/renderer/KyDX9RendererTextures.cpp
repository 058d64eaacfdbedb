// The renderer's textures: their renderer data and the maps the device reset
// walks, the precache other threads fill, dynamic-texture locks, copies
// between 2D buffers and screenshots. Index:
//
//   [SECTION] Managers       the texture and light managers, effects
//   [SECTION] Renderer data  creation, purge, the maps of rendered and
//                            dynamic textures
//   [SECTION] Precache
//   [SECTION] Dynamic locks
//   [SECTION] Copies
//   [SECTION] Screenshots
#include <algorithm>
#include <cstring>

#include "engine/dx9/buffers/KyDX92DBufferData.h"
#include "engine/dx9/device/KyDX9Formats.h"
#include "engine/dx9/lights/KyDX9FixedLightManager.h"
#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/dx9/renderer/KyDX9Seams.h"
#include "engine/dx9/streams/KyDX9DataStream.h"
#include "engine/dx9/textures/KyDX9TextureData.h"
#include "engine/dx9/textures/KyDX9TextureManager.h"
#include "engine/main/render/KyDynamicTexture.h"
#include "engine/main/render/KyRenderedTexture.h"
#include "engine/main/render/KySourceTexture.h"
#include "engine/main/scene/KyDynamicEffect.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "platform/gpu/ImageFiles.h"
#include "tov/Files/File.h"
#include "tov/Files/FilePath.h"

using namespace gpu;

// =====================================================================
// [SECTION] Managers
// =====================================================================

void KyDX9Renderer::SetTextureManager(KyDX9TextureManager* manager) {
    m_spTextureManager = manager;
}

void KyDX9Renderer::SetLightManager(KyDX9FixedLightManager* manager) {
    m_spLightManager = manager;
}

// False means a null effect or no light manager set. True means only that RemoveLight was called,
// as its outcome is not looked at.
bool KyDX9Renderer::ReleaseEffectRendererData(KyDynamicEffect* effect) {
    if (effect == nullptr || !m_spLightManager) return false;
    m_spLightManager->RemoveLight(effect);
    return true;
}

// Tables are matched by slot number: the plain table's choice is looked up there, and its slot is
// then read in the requested table. If the plain choice sits in slot 3 and the requested table has
// an entry in slot 3, that entry is the answer.
const KyPixelFormat* KyDX9Renderer::FindClosestTableFormat(
    const KyTexture::FormatRequest& preferences, uint32_t table) const {
    if (table == kTableTexture) return FindClosestPixelFormat(preferences);
    // Keeps the table index inside m_apkTextureFormats; an unknown table gives null.
    if (table >= kTextureTableCount) return nullptr;
    // The other tables: the plain table's choice when the table has it,
    // else its default format.
    const KyPixelFormat* plain = FindClosestPixelFormat(preferences);
    // A null plain choice skips the loop and goes straight to the default. An empty counterpart
    // slot does not end the search, which runs on to the default if no other slot matches.
    for (uint32_t slot = 0; slot < KyDX9Formats::kTextureSlotCount && plain != nullptr; ++slot)
        if (m_apkTextureFormats[kTableTexture][slot] == plain &&
            m_apkTextureFormats[table][slot] != nullptr)
            return m_apkTextureFormats[table][slot];
    // A negative slot means that the table has no default, so the result is null and must not be
    // used as an index.
    const int32_t slot = GetDefaultTextureSlot(table);
    return slot >= 0 ? m_apkTextureFormats[table][slot] : nullptr;
}

// =====================================================================
// [SECTION] Renderer data
// =====================================================================

bool KyDX9Renderer::CreateSourceTextureRendererData(KyTexture* texture) {
    // Other kinds of texture are refused here; rendered and dynamic ones have their own Create
    // methods below.
    auto* source = KyDynamicCast<KySourceTexture>(texture);
    if (source == nullptr) return false;
    // Device calls may be made directly on the device's own thread, or on another one if the
    // device was created multithreaded. Without a texture manager the data is made here instead.
    if (IsDeviceThread() || (m_kSettings.m_uiFlags & kFlagMultithreaded) != 0)
        return m_spTextureManager ? m_spTextureManager->PrecacheTexture(texture)
                                  : KyDX9SourceTextureData::Create(source, this) != nullptr;
    // Another thread: the device thread makes it at its next precache.
    if (!source->GetSourcePixelData()) source->ReadTexelsFromFile();
    // The renderer lock is taken before the precache lock, as in PrecacheMesh and PerformPrecache.
    // Keep that order everywhere: two threads taking them in opposite orders could wait for each
    // other forever.
    LockRenderer();
    {
        tov::ScopedLock hold(GetPrecacheLock());
        // The entry holds the texture through a KyPointer, since the caller may drop its own
        // reference before PerformPrecache gets to it.
        m_kPrecacheTextures.push_back(
            {KyPointer<KyTexture>(texture), source->GetSourcePixelData()});
    }
    UnlockRenderer();
    // On this path true means queued, not created: the texture may still have no renderer data
    // when the caller continues.
    return true;
}

bool KyDX9Renderer::CreateSourceCubeMapRendererData(KyTexture* texture) {
    return CreateSourceTextureRendererData(texture);
}

// Creates data for source textures only. For other textures it just reports whether their renderer
// data already exists.
bool KyDX9Renderer::PrecacheTexture(KyTexture* texture) {
    if (texture == nullptr) return false;
    if (KyDynamicCast<KySourceTexture>(texture) != nullptr)
        return CreateSourceTextureRendererData(texture);
    return texture->GetRendererData() != nullptr;
}

bool KyDX9Renderer::ReleaseTextureRendererData(KyTexture* texture) {
    // Having nothing to release counts as success, so a second release also returns true.
    if (texture == nullptr || texture->GetRendererData() == nullptr) return true;
    auto* data = KyDynamicCast<KyDX9TextureData>(texture->GetRendererData());
    // The 2D buffers of a render target carry renderer data of their own. It is detached first,
    // while the texture's data is still attached, so no buffer is left with data from a released
    // texture.
    if (data != nullptr && data->IsRenderTarget()) {
        if (auto* cube = KyDynamicCast<KyRenderedCubeMap>(texture)) {
            for (uint32_t face = 0; face < KyRenderedCubeMap::kFaces; ++face)
                if (Ky2DBuffer* buffer = cube->GetFaceBuffer(face))
                    buffer->SetRendererData(nullptr);
        } else if (auto* rendered = KyDynamicCast<KyRenderedTexture>(texture)) {
            if (Ky2DBuffer* buffer = rendered->GetBuffer()) buffer->SetRendererData(nullptr);
        }
    }
    texture->SetRendererData(nullptr);
    return true;
}

bool KyDX9Renderer::ReleaseAllTextureRendererData() {
    // Takes no renderer and does not go through this renderer's maps: the purge is left to a
    // static method of KyDX9TextureData.
    KyDX9TextureData::PurgeAll();
    return true;
}

// A texture that already has renderer data is accepted as it is, so repeated calls create nothing
// new. The multisample argument is ignored.
bool KyDX9Renderer::CreateRenderedTextureRendererData(KyTexture* texture,
                                                      uint32_t /*multisample*/) {
    if (texture == nullptr) return false;
    if (texture->GetRendererData() != nullptr) return true;
    KyDX9RenderedTextureData* data = KyDX9RenderedTextureData::Create(texture, this);
    if (data == nullptr) return false;
    // Recorded only after Create succeeded, so no null gets in. The map holds a plain pointer, so
    // the entry must be taken out through RemoveRenderedTextureData when the data goes away, or
    // the device reset would walk to a dead object.
    m_kRenderedTextures[texture] = data;
    return true;
}

bool KyDX9Renderer::CreateRenderedCubeMapRendererData(KyTexture* texture) {
    if (texture == nullptr) return false;
    if (texture->GetRendererData() != nullptr) return true;
    // Same pattern as for rendered textures, but with a map of its own, so the device reset can
    // treat cube maps separately.
    KyDX9RenderedCubeMapData* data = KyDX9RenderedCubeMapData::Create(texture, this);
    if (data == nullptr) return false;
    m_kRenderedCubeMaps[texture] = data;
    return true;
}

bool KyDX9Renderer::CreateDynamicTextureRendererData(KyTexture* texture) {
    if (texture == nullptr) return false;
    // Unlike the two methods above, this one accepts existing data only if it is dynamic. Data of
    // another kind does not stop the creation.
    auto* existing = KyDynamicCast<KyDX9TextureData>(texture->GetRendererData());
    if (existing != nullptr && existing->IsDynamic()) return true;
    KyDX9DynamicTextureData* data = KyDX9DynamicTextureData::Create(texture, this);
    if (data == nullptr) return false;
    // Assigning by key replaces an older entry for the same texture, so each texture has at most
    // one.
    m_kDynamicTextures[texture] = data;
    return true;
}

// Erasing a key that is not in the map does nothing, so this may be called for a texture that was
// never recorded.
void KyDX9Renderer::RemoveRenderedTextureData(KyTexture* texture) {
    m_kRenderedTextures.erase(texture);
}

void KyDX9Renderer::RemoveRenderedCubeMapData(KyTexture* texture) {
    // The texture is dropped from both maps, so no pointer to it stays behind in either; an erase
    // that finds no entry is harmless.
    m_kRenderedCubeMaps.erase(texture);
    m_kRenderedTextures.erase(texture);
}

void KyDX9Renderer::RemoveDynamicTextureData(KyTexture* texture) {
    m_kDynamicTextures.erase(texture);
}

// =====================================================================
// [SECTION] Precache
// =====================================================================

bool KyDX9Renderer::PrecacheMesh(KyMesh* mesh, bool releaseLocal) {
    // Null and objects that are not a KyMesh are refused before a lock is taken.
    if (mesh == nullptr || !KyIsKindOf(&KyMesh::ms_RTTI, mesh)) return false;
    LockRenderer();
    {
        tov::ScopedLock hold(GetPrecacheLock());
        // Nothing is uploaded yet. PerformPrecache later passes releaseLocal on to UpdateBuffer
        // for each stream that qualifies.
        m_kPrecacheMeshes.push_back({KyPointer<KyMesh>(mesh), releaseLocal});
    }
    UnlockRenderer();
    return true;
}

bool KyDX9Renderer::PrecacheShader(KyRenderObject* renderObject) {
    return KyDX9Seams::GetDefaults().PrecacheShader(*this, renderObject);
}

// Entries leave this count as soon as PerformPrecache takes them over, before their data has been
// made.
uint32_t KyDX9Renderer::GetPrecacheQueueLength() const {
    return static_cast<uint32_t>(m_kPrecacheMeshes.size() + m_kPrecacheTextures.size());
}

// Carries out the work that PrecacheMesh and CreateSourceTextureRendererData queued. True means
// that the queues were processed; the failure of a single entry is not reported.
bool KyDX9Renderer::PerformPrecache() {
    // On a thread that may not use the device, the call returns before touching the queues, so the
    // entries wait for a later call.
    if ((m_kSettings.m_uiFlags & kFlagMultithreaded) == 0 && !IsDeviceThread()) return false;
    KyDX9Vector<PrecacheMeshEntry> meshes;
    KyDX9Vector<PrecacheTextureEntry> textures;
    LockRenderer();
    {
        tov::ScopedLock hold(GetPrecacheLock());
        // Swapping with empty local vectors takes over the whole queue at once. The precache lock
        // is needed only for this, while the renderer lock stays held through the uploads below.
        meshes.swap(m_kPrecacheMeshes);
        textures.swap(m_kPrecacheTextures);
    }
    constexpr uint8_t kCreatedByPrecache = KyDataStream::CPU_WRITE_STATIC | KyDataStream::GPU_READ;
    for (PrecacheMeshEntry& entry : meshes) {
        // Walks the mesh's streams; a missing reference or a stream of another type is passed
        // over.
        for (uint32_t i = 0; i < entry.mesh->GetStreamRefCount(); ++i) {
            KyDataStreamRef* ref = entry.mesh->GetStreamRefAt(i);
            auto* stream =
                ref != nullptr ? KyDynamicCast<KyDX9DataStream>(ref->GetDataStream()) : nullptr;
            // Both bits must be set, hence the comparison with the full mask: a stream with
            // GPU_READ but without CPU_WRITE_STATIC is skipped.
            if (stream != nullptr &&
                (stream->GetAccessMask() & kCreatedByPrecache) == kCreatedByPrecache)
                stream->UpdateBuffer(entry.releaseLocal);
        }
    }
    // Drops the queue's references to the meshes before the textures are begun, and while the
    // renderer lock is still held.
    meshes.clear();
    for (PrecacheTextureEntry& entry : textures) {
        // The same choice between manager and direct creation as in
        // CreateSourceTextureRendererData, so queued textures end up like those made at once.
        if (m_spTextureManager)
            m_spTextureManager->PrecacheTexture(entry.texture);
        else if (auto* source = KyDynamicCast<KySourceTexture>(entry.texture.Get()))
            KyDX9SourceTextureData::Create(source, this);
    }
    textures.clear();
    UnlockRenderer();
    return true;
}

// =====================================================================
// [SECTION] Dynamic locks
// =====================================================================

void* KyDX9Renderer::LockDynamicTexture(KyTexture* texture, int32_t& pitch) {
    // Set first, so that each failing return leaves the caller with a pitch of 0 along with the
    // null pointer.
    pitch = 0;
    auto* data = texture != nullptr
                     ? KyDynamicCast<KyDX9DynamicTextureData>(texture->GetRendererData())
                     : nullptr;
    // A texture can be locked once at a time: a second lock before UnLockDynamicTexture gives null
    // and leaves the first one in force.
    if (data == nullptr || data->IsLocked() || data->GetD3DTexture() == nullptr) return nullptr;
    // With m_bDynamicTextures the device texture itself is locked; otherwise the caller writes to
    // a staging texture, which UnLockDynamicTexture then copies to the device texture.
    IDirect3DTexture9* target = m_bDynamicTextures
                                    ? static_cast<IDirect3DTexture9*>(data->GetD3DTexture())
                                    : data->GetStagingTexture();
    if (target == nullptr) return nullptr;
    D3DLOCKED_RECT locked;
    // D3DLOCK_DISCARD gives up the old contents, so the caller must write the whole level and not
    // count on earlier texels. The flag is valid only for dynamic textures, so the staging texture
    // is locked with 0.
    const HRESULT result =
        target->LockRect(0, &locked, nullptr, m_bDynamicTextures ? D3DLOCK_DISCARD : 0);
    if (FAILED(result)) {
        Warning("KyDX9Renderer::LockDynamicTexture Failed> LockRect - %s", GetResultName(result));
        return nullptr;
    }
    // Set only after LockRect succeeded, because UnLockDynamicTexture relies on it to know that
    // there is a lock to end.
    data->SetLocked(true);
    // The driver picks the pitch and it may exceed the bytes of one row, so callers must step from
    // row to row by it, not by the width.
    pitch = locked.Pitch;
    return locked.pBits;
}

bool KyDX9Renderer::UnLockDynamicTexture(KyTexture* texture) {
    auto* data = texture != nullptr
                     ? KyDynamicCast<KyDX9DynamicTextureData>(texture->GetRendererData())
                     : nullptr;
    // Without a lock from LockDynamicTexture there is nothing to end, and the result is false.
    if (data == nullptr || !data->IsLocked()) return false;
    // Must pick the same texture as LockDynamicTexture did, or the unlock would go to one that was
    // never locked.
    IDirect3DTexture9* target = m_bDynamicTextures
                                    ? static_cast<IDirect3DTexture9*>(data->GetD3DTexture())
                                    : data->GetStagingTexture();
    HRESULT result = target != nullptr ? target->UnlockRect(0) : D3DERR_INVALIDCALL;
    if (FAILED(result))
        Warning("KyDX9Renderer::UnLockDynamicTexture Failed> UnlockRect - %s",
                GetResultName(result));
    if (!m_bDynamicTextures && target != nullptr) {
        // Comes after UnlockRect because a locked texture cannot be the source of UpdateTexture.
        // This step brings the caller's texels to the device texture.
        result = m_spDevice->UpdateTexture(target, data->GetD3DTexture());
        if (FAILED(result))
            Warning("KyDX9Renderer::UnLockDynamicTexture Failed> UpdateTexture - %s",
                    GetResultName(result));
    }
    // Cleared even when a call above failed and was only logged; otherwise the texture would
    // refuse every later lock.
    data->SetLocked(false);
    return true;
}

// =====================================================================
// [SECTION] Copies
// =====================================================================

namespace {

RECT ToRect(const KyPixelRect& rect) {
    RECT r;
    r.left = static_cast<int32_t>(rect.m_left);
    r.top = static_cast<int32_t>(rect.m_top);
    r.right = static_cast<int32_t>(rect.m_right);
    r.bottom = static_cast<int32_t>(rect.m_bottom);
    return r;
}

// Null covers three cases at once: no buffer, a buffer without renderer data, and data of another
// type. The callers therefore need just one test.
KyDX92DBufferData* BufferData(const Ky2DBuffer* buffer) {
    return buffer != nullptr ? dynamic_cast<KyDX92DBufferData*>(buffer->GetRendererData())
                             : nullptr;
}

}  // namespace

// Copies between buffers of the same pixel format, and with a source rectangle also without
// scaling. Copy below takes differing formats and a destination rectangle.
bool KyDX9Renderer::FastCopy(const Ky2DBuffer* source, Ky2DBuffer* destination,
                             const KyPixelRect* sourceRect, uint32_t x, uint32_t y) {
    if (m_bDeviceLost) return false;
    KyDX92DBufferData* from = BufferData(source);
    KyDX92DBufferData* to = BufferData(destination);
    const char* why = nullptr;
    // The order matters: the format and surface tests use both pointers, so the null test has to
    // come first. The first reason found is the one logged.
    if (from == nullptr || to == nullptr)
        why = "No RendererData found";
    else if (from->GetFormat() != to->GetFormat())
        why = "Pixel formats do not match";
    else if (from->GetSurface() == nullptr || to->GetSurface() == nullptr)
        why = "NULL Surface found";
    if (why != nullptr) {
        Warning("KyDX9Renderer::FastCopy> Failed - %s", why);
        return false;
    }
    HRESULT result;
    if (sourceRect != nullptr) {
        const RECT sourceArea = ToRect(*sourceRect);
        RECT destinationArea;
        destinationArea.left = static_cast<int32_t>(x);
        destinationArea.top = static_cast<int32_t>(y);
        // The destination takes its size from the source, so nothing is stretched. A source of
        // (10, 20) to (74, 52) with x = 100 and y = 50 lands on (100, 50) to (164, 82), 64 by 32
        // pixels in both.
        destinationArea.right = destinationArea.left + (sourceArea.right - sourceArea.left);
        destinationArea.bottom = destinationArea.top + (sourceArea.bottom - sourceArea.top);
        result = m_spDevice->StretchRect(from->GetSurface(), &sourceArea, to->GetSurface(),
                                         &destinationArea, D3DTEXF_NONE);
    } else {
        // Without a source rectangle the whole surface goes to the whole destination, and x and y
        // are not used.
        result = m_spDevice->StretchRect(from->GetSurface(), nullptr, to->GetSurface(), nullptr,
                                         D3DTEXF_NONE);
    }
    if (FAILED(result)) {
        Warning("KyDX9Renderer::FastCopy> Failed StretchRect - %s", GetResultName(result));
        return false;
    }
    return true;
}

// The general copy: StretchRect scales when the two areas differ in size. As formats are not
// compared here, a pair that the device cannot convert shows up as a failed StretchRect.
bool KyDX9Renderer::Copy(const Ky2DBuffer* source, Ky2DBuffer* destination,
                         const KyPixelRect* sourceRect, const KyPixelRect* destinationRect,
                         uint32_t filter) {
    if (m_bDeviceLost) return false;
    KyDX92DBufferData* from = BufferData(source);
    KyDX92DBufferData* to = BufferData(destination);
    const char* why = nullptr;
    if (from == nullptr || to == nullptr)
        why = "No RendererData found";
    else if (from->GetSurface() == nullptr || to->GetSurface() == nullptr)
        why = "NULL Surface found";
    if (why != nullptr) {
        Warning("KyDX9Renderer::Copy> Failed - %s", why);
        return false;
    }
    // Left unset when the matching argument is null; the call below then passes null instead of
    // their address, which means the whole surface.
    RECT sourceArea, destinationArea;
    if (sourceRect != nullptr) sourceArea = ToRect(*sourceRect);
    if (destinationRect != nullptr) destinationArea = ToRect(*destinationRect);
    // A filter value other than 1 or 2 means no filtering.
    const D3DTEXTUREFILTERTYPE type = filter == 1   ? D3DTEXF_POINT
                                      : filter == 2 ? D3DTEXF_LINEAR
                                                    : D3DTEXF_NONE;
    const HRESULT result = m_spDevice->StretchRect(
        from->GetSurface(), sourceRect != nullptr ? &sourceArea : nullptr, to->GetSurface(),
        destinationRect != nullptr ? &destinationArea : nullptr, type);
    if (FAILED(result)) {
        Warning("KyDX9Renderer::Copy> Failed StretchRect - %s", GetResultName(result));
        return false;
    }
    return true;
}

// =====================================================================
// [SECTION] Screenshots
// =====================================================================

KyPixelData* KyDX9Renderer::TakeScreenShot(const KyPixelRect* rect,
                                           const KyRenderTargetGroup* group) {
    if (m_bDeviceLost) return nullptr;
    // Without a group the default one is used, and in either case only its buffer 0 is captured.
    if (group == nullptr) group = m_spDefaultGroup;
    Ky2DBuffer* buffer = group != nullptr ? group->GetBuffer(0) : nullptr;
    KyDX92DBufferData* data = BufferData(buffer);
    if (data == nullptr || data->GetSurface() == nullptr) return nullptr;
    const uint32_t width = buffer->GetWidth(), height = buffer->GetHeight();
    // Without a rectangle the whole buffer is copied.
    RECT area{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
    if (rect != nullptr) {
        // An empty or reversed rectangle copies nothing: null, as for one
        // that starts outside the buffer.
        if (rect->m_left >= width || rect->m_top >= height) return nullptr;
        // The right and bottom edges are cut to the buffer. In one of 800 by 600, a rectangle from
        // (700, 500) to (900, 700) becomes (700, 500) to (800, 600), a picture of 100 by 100.
        const uint32_t right = std::min(rect->m_right, width),
                       bottom = std::min(rect->m_bottom, height);
        if (right <= rect->m_left || bottom <= rect->m_top) return nullptr;
        area = RECT{static_cast<int32_t>(rect->m_left), static_cast<int32_t>(rect->m_top),
                    static_cast<int32_t>(right), static_cast<int32_t>(bottom)};
    }
    const uint32_t copyWidth = static_cast<uint32_t>(area.right - area.left);
    const uint32_t copyHeight = static_cast<uint32_t>(area.bottom - area.top);
    D3DLOCKED_RECT locked;
    // Because the area is passed, pBits points at its top left pixel, not at the surface's, so the
    // copy below adds no offset for left and top.
    if (FAILED(data->GetSurface()->LockRect(&locked, &area, D3DLOCK_READONLY))) return nullptr;
    KyPixelData* pixels = KyPixelData::Create(copyWidth, copyHeight, data->GetFormat(), 1, 1);
    if (pixels != nullptr && pixels->GetNumMipmapLevels() == 1) {
        // Rows are packed tightly in the result but lie Pitch bytes apart in the surface, so they
        // are copied one by one. For 100 pixels of 32 bits, rowBytes is 400 whatever the pitch.
        const uint32_t rowBytes = copyWidth * (data->GetFormat().m_bitsPerPixel / 8);
        const auto* from = static_cast<const uint8_t*>(locked.pBits);
        uint8_t* to = pixels->GetPixels(0, 0);
        for (uint32_t row = 0; row < copyHeight; ++row)
            std::memcpy(to + size_t{row} * rowBytes,
                        from + size_t{row} * static_cast<uint32_t>(locked.Pitch), rowBytes);
    }
    // Reached also when no pixel data could be created, so the surface never stays locked; the
    // result is then null.
    data->GetSurface()->UnlockRect();
    return pixels;
}

// Saves the swap chain's back buffer, not a render target group as TakeScreenShot can. Format 1
// writes PNG and 2 writes JPG.
bool KyDX9Renderer::SaveScreenShot(const char* path, uint32_t format) {
    if (format != 1 && format != 2) {
        Error("KyDX9Renderer::SaveScreenShot> Unsupported image format %d\n",
              static_cast<int>(format));
        return false;
    }
    // Paths of kMaxPath characters or more are refused, so the copy below always fits with its
    // terminating zero and is not cut short.
    if (path == nullptr || path[0] == '\0' || std::strlen(path) >= tov::File::kMaxPath ||
        !m_spDevice)
        return false;
    char standard[tov::File::kMaxPath];
    std::snprintf(standard, sizeof(standard), "%s", path);
    tov::FilePath::Standardize(standard);
    // The directory is what precedes the last backslash: "shots\a.png" gives "shots". With no
    // backslash, or with the only one at the very start, there is no directory to create.
    if (const char* separator = std::strrchr(standard, '\\');
        separator != nullptr && separator != standard) {
        char directory[tov::File::kMaxPath];
        std::snprintf(directory, sizeof(directory), "%.*s", static_cast<int>(separator - standard),
                      standard);
        if (!tov::File::DirectoryExists(directory) &&
            !tov::File::CreateDirectoryRecursive(directory)) {
            Error("KyDX9Renderer::SaveScreenShot> Could not create directory (\"%s\")\n",
                  directory);
            return false;
        }
    }
    Ref<IDirect3DSurface9> backBuffer;
    if (FAILED(m_spDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, backBuffer.Out())))
        return false;
    Ref<ID3DXBuffer> encoded;
    // The image is encoded in memory first, so a failed encoding returns before the file is
    // opened.
    if (FAILED(D3DXSaveSurfaceToFileInMemory(encoded.Out(), format == 1 ? D3DXIFF_PNG : D3DXIFF_JPG,
                                             backBuffer.Get(), nullptr, nullptr)))
        return false;
    tov::File* file = tov::File::GetFile(standard, 1, 0x8000, false);
    if (file == nullptr || !file->IsGood()) {
        // Deleting null is allowed, so one line serves both a missing file object and one that is
        // not good.
        delete file;
        return false;
    }
    // Every byte must reach the file: a short write (a full disk) is a
    // failed screenshot, not a truncated image that claims success.
    const uint32_t size = encoded->GetBufferSize();
    bool written = file->Write(encoded->GetBufferPointer(), size) == size;
    // Flush stands first in the expression so that it runs even after a short write; with the
    // operands swapped, && would skip it.
    written = file->Flush() && written;
    // The file object is released before the outcome is reported, so success and failure share one
    // path.
    delete file;
    if (!written) Error("KyDX9Renderer::SaveScreenShot> Could not write \"%s\"\n", standard);
    return written;
}
