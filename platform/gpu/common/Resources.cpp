// Memory-owning resources shared by both devices.
#include "platform/gpu/common/Resources.h"

#include <algorithm>
#include <cstring>

#include "platform/gpu/common/DeviceBase.h"

namespace gpu::detail {
namespace {

// Holds the memory side of surfaces, textures, buffers, declarations, shaders and swap chains. A
// lock hands out a pointer into an ImageLevel or a buffer's bytes, and its flags decide whether
// the contents count as changed. Textures lock through surface or volume objects, one for a level,
// which forward their reference counts to the texture that owns them. Objects reach their device
// through a shared DeviceLink, whose device may be null, so its users test for that. The counter
// below numbers declarations and shaders from 1.
std::atomic<uint64_t> g_nextObjectId{1};

// Where a lock of `rect` starts, or false for a rectangle outside the level
// or, in a compressed format, not on block edges.
bool LockStart(ImageLevel& image, const RECT* rect, uint8_t** start) {
    if (!rect) {
        *start = image.bytes.data();
        return true;
    }
    // left and top are known to be non-negative, and right and bottom larger than them, before the
    // casts, so no negative value can turn into a large unsigned one. Empty rectangles fail too.
    if (rect->left < 0 || rect->top < 0 || rect->right <= rect->left ||
        rect->bottom <= rect->top || static_cast<uint32_t>(rect->right) > image.width ||
        static_cast<uint32_t>(rect->bottom) > image.height) {
        return false;
    }
    const FormatLayout layout = GetFormatLayout(image.format);
    if (layout.compressed) {
        // Blocks cover 4 x 4 texels: left 8, top 4 starts one rowPitch and two blocks in.
        if (rect->left % 4 || rect->top % 4) return false;
        *start = image.bytes.data() + (rect->top / 4) * image.rowPitch + (rect->left / 4) * layout.blockBytes;
    } else {
        *start = image.Texel(rect->left, rect->top);
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
void ImageLevel::Allocate(D3DFORMAT levelFormat, uint32_t levelWidth, uint32_t levelHeight,
                          uint32_t levelDepth) {
    format = levelFormat;
    width = levelWidth;
    height = levelHeight;
    depth = levelDepth;
    rowPitch = RowPitch(format, width);
    slicePitch = rowPitch * RowCount(format, height);
    // Widened before the multiplication, so that a large volume does not overflow 32 bits.
    bytes.assign(static_cast<size_t>(slicePitch) * depth, 0);
}

// The coordinates are not checked and count single texels, which is why LockStart works out
// compressed addresses itself. With a rowPitch of 256 and 4-byte texels, (3, 2, 0) is at byte 2 *
// 256 + 3 * 4 = 524.
uint8_t* ImageLevel::Texel(uint32_t x, uint32_t y, uint32_t z) {
    return bytes.data() + static_cast<size_t>(z) * slicePitch + static_cast<size_t>(y) * rowPitch +
           static_cast<size_t>(x) * GetFormatLayout(format).texelBytes;
}

// The largest extent decides: 256 x 64 x 1 halves eight times to reach 1, giving 9 levels. The 1u
// in the max makes an all-zero size give 1 level.
uint32_t FullChainLevels(uint32_t width, uint32_t height, uint32_t depth) {
    uint32_t largest = std::max({width, height, depth, 1u});
    uint32_t levels = 1;
    while (largest > 1) {
        largest >>= 1;
        ++levels;
    }
    return levels;
}

// ---------------------------------------------------------------------------
ResourceCore::~ResourceCore() {
    if (counted_) --link_->liveDefaultPool;
}

// counted_ lets liveDefaultPool go up once per resource, however often this is called, and tells
// the destructor whether to take it down again. Passing counted as false records the pool without
// counting.
void ResourceCore::SetPool(D3DPOOL value, bool counted) {
    pool = value;
    if (value == D3DPOOL_DEFAULT && counted && !counted_) {
        counted_ = true;
        ++link_->liveDefaultPool;
    }
}

// The mutex covers the read of the link's device alone. The result may be null and carries no
// reference; GetDevice adds one for its caller.
DeviceBase* ResourceCore::Device() const {
    std::lock_guard lock(link_->mutex);
    return link_->device;
}

template <typename Interface>
HRESULT ResourceImpl<Interface>::GetDevice(IDirect3DDevice9** device) {
    if (!device) return D3DERR_INVALIDCALL;
    DeviceBase* owner = Device();
    *device = owner;
    if (!owner) return D3DERR_INVALIDCALL;
    owner->AddRef();
    return D3D_OK;
}
// The template's bodies are in this file, so each interface has to be instantiated here or its
// users fail to link.
template class ResourceImpl<IDirect3DSurface9>;
template class ResourceImpl<IDirect3DTexture9>;
template class ResourceImpl<IDirect3DCubeTexture9>;
template class ResourceImpl<IDirect3DVolumeTexture9>;
template class ResourceImpl<IDirect3DVertexBuffer9>;
template class ResourceImpl<IDirect3DIndexBuffer9>;

// kind, format, the extents, levelCount and faceCount must be set first, as the constructors below
// do. Surfaces and volumes keep pointers to these images, so resizing images later could leave
// them dangling.
void TextureCore::AllocateLevels() {
    images.resize(static_cast<size_t>(faceCount) * levelCount);
    for (uint32_t face = 0; face < faceCount; ++face) {
        for (uint32_t level = 0; level < levelCount; ++level) {
            Image(face, level).Allocate(format, LevelExtent(width, level),
                                        LevelExtent(height, level),
                                        kind == D3DRTYPE_VOLUMETEXTURE ? LevelExtent(depth, level) : 1);
        }
    }
}

// ---------------------------------------------------------------------------
SurfaceImpl::SurfaceImpl(std::shared_ptr<DeviceLink> link, const D3DSURFACE_DESC& desc,
                         bool lockable)
    : ResourceImpl(std::move(link), D3DRTYPE_SURFACE), desc_(desc), lockable_(lockable) {
    usage = desc.Usage;
    own_.Allocate(desc.Format, desc.Width, desc.Height, 1);
}

SurfaceImpl::SurfaceImpl(IDirect3DBaseTexture9* container, TextureCore* core, uint32_t face,
                         uint32_t level, const D3DSURFACE_DESC& desc)
    : ResourceImpl(core->Core().Link(), D3DRTYPE_SURFACE),
      desc_(desc),
      image_(&core->Image(face, level)),
      container_(container),
      containerCore_(core),
      face_(face),
      level_(level) {
    usage = desc.Usage;
    // Assigned directly, since SetPool is what counts default-pool resources and the texture has
    // already counted itself.
    pool = desc.Pool;
    // A level locks when its texture does.
    lockable_ = desc.Pool != D3DPOOL_DEFAULT || (desc.Usage & D3DUSAGE_DYNAMIC);
}

// A texture's level has no lifetime of its own: its references are the texture's, so holding a
// surface keeps the whole texture alive. Surfaces without a container use their own count.
ULONG SurfaceImpl::AddRef() { return container_ ? container_->AddRef() : IUnknown::AddRef(); }
ULONG SurfaceImpl::Release() { return container_ ? container_->Release() : IUnknown::Release(); }

HRESULT SurfaceImpl::GetDesc(D3DSURFACE_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = desc_;
    return D3D_OK;
}

HRESULT SurfaceImpl::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    if (!locked || image_->locked || !lockable_) return D3DERR_INVALIDCALL;
    // Fetches the device's newer pixels before the caller sees the memory. D3DLOCK_DISCARD skips
    // this, as the caller gives up the old contents; without a device the bytes are used as they
    // are.
    if (DeviceBase* device = Device(); device && image_->deviceNewer && !(flags & D3DLOCK_DISCARD)) {
        device->ReadBack(*image_, containerCore_ ? containerCore_->Core() : *this, containerCore_,
                         face_, level_);
    }
    uint8_t* start = nullptr;
    if (!LockStart(*image_, rect, &start)) return D3DERR_INVALIDCALL;
    // Set after the rectangle has passed, so a refused lock needs no unlock. The flag sits in the
    // image and blocks a second lock of the level; the flags are kept for UnlockRect.
    image_->locked = true;
    lockFlags_ = flags;
    locked->pBits = start;
    locked->Pitch = static_cast<int32_t>(image_->rowPitch);
    return D3D_OK;
}

HRESULT SurfaceImpl::UnlockRect() {
    if (!image_->locked) return D3DERR_INVALIDCALL;
    image_->locked = false;
    // After a writing lock the memory holds the newest pixels, so deviceNewer is cleared; left
    // set, the next lock would ask for the device's copy again. A read-only lock changes neither
    // mark.
    if (!(lockFlags_ & D3DLOCK_READONLY)) {
        image_->Written();
        image_->deviceNewer = false;
    }
    return D3D_OK;
}

// ---------------------------------------------------------------------------
namespace {

D3DSURFACE_DESC LevelDesc(const TextureCore& core, uint32_t level, DWORD usage, D3DPOOL pool) {
    D3DSURFACE_DESC desc;
    desc.Format = core.format;
    desc.Type = D3DRTYPE_SURFACE;
    desc.Usage = usage;
    desc.Pool = pool;
    desc.Width = LevelExtent(core.width, level);
    desc.Height = LevelExtent(core.height, level);
    return desc;
}

// The same rule as lockable_ in SurfaceImpl's container constructor; the two must agree, since a
// texture's LockRect has to pass both.
bool TextureLockable(const ResourceCore& core) {
    return core.pool != D3DPOOL_DEFAULT || (core.usage & D3DUSAGE_DYNAMIC);
}

// Box-filters every level from the one above (colour formats the layer decodes).
void GenerateMips(TextureCore& core, DeviceBase* device) {
    for (uint32_t face = 0; face < core.faceCount; ++face) {
        ImageLevel& top = core.Image(face, 0);
        // The filter reads memory, so a top level that is newer on the device has to come back
        // first.
        if (device && top.deviceNewer) device->ReadBack(top, core.Core(), &core, face, 0);
        for (uint32_t level = 1; level < core.levelCount; ++level) {
            // Level order matters: each level is filtered from the one finished just before it.
            ImageLevel& above = core.Image(face, level - 1);
            ImageLevel& below = core.Image(face, level);
            float texel[4], sum[4];
            bool ok = true;
            for (uint32_t y = 0; y < below.height && ok; ++y) {
                for (uint32_t x = 0; x < below.width && ok; ++x) {
                    sum[0] = sum[1] = sum[2] = sum[3] = 0;
                    for (uint32_t dy = 0; dy < 2; ++dy) {
                        for (uint32_t dx = 0; dx < 2; ++dx) {
                            // The clamp keeps the 2 x 2 box inside a level that is 1 texel wide or
                            // high. From a 4 x 1 level, dy = 1 reads row 0 again, so each texel of
                            // the pair counts twice at 0.25 and the weights still add up to 1.
                            const uint32_t sx = std::min(x * 2 + dx, above.width - 1);
                            const uint32_t sy = std::min(y * 2 + dy, above.height - 1);
                            ok = DecodeTexel(core.format, above.Texel(sx, sy), texel);
                            for (int c = 0; c < 4; ++c) sum[c] += texel[c] * 0.25f;
                        }
                    }
                    // A format that DecodeTexel refuses ends both loops here, with no texel of the
                    // level encoded.
                    if (ok) EncodeTexel(core.format, sum, below.Texel(x, y));
                }
            }
            below.Written();
        }
    }
}

}  // namespace

Texture2DImpl::Texture2DImpl(std::shared_ptr<DeviceLink> link, uint32_t textureWidth,
                             uint32_t textureHeight, uint32_t levels, DWORD textureUsage,
                             D3DFORMAT textureFormat, D3DPOOL texturePool)
    : TextureImpl(std::move(link), D3DRTYPE_TEXTURE) {
    kind = D3DRTYPE_TEXTURE;
    format = textureFormat;
    width = textureWidth;
    height = textureHeight;
    levelCount = levels;
    usage = textureUsage;
    SetPool(texturePool, true);
    // AllocateLevels reads the members set above, so it comes after them. The surface slots stay
    // empty until GetSurfaceLevel fills them.
    AllocateLevels();
    surfaces_.resize(levelCount);
}

void Texture2DImpl::GenerateMipSubLevels() { GenerateMips(*this, Device()); }

HRESULT Texture2DImpl::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    if (!desc || level >= levelCount) return D3DERR_INVALIDCALL;
    *desc = LevelDesc(*this, level, usage, pool);
    return D3D_OK;
}

// A level's surface is made on first request and kept, so later calls return the same pointer. The
// texture owns it, and the reference handed out is added to the texture, where
// SurfaceImpl::Release takes it off.
HRESULT Texture2DImpl::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) {
    if (!surface || level >= levelCount) return D3DERR_INVALIDCALL;
    if (!surfaces_[level]) {
        surfaces_[level] = std::make_unique<SurfaceImpl>(this, this, 0, level,
                                                         LevelDesc(*this, level, usage, pool));
    }
    *surface = surfaces_[level].get();
    AddRef();
    return D3D_OK;
}

HRESULT Texture2DImpl::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                                DWORD flags) {
    if (level >= levelCount || !TextureLockable(*this)) return D3DERR_INVALIDCALL;
    Ref<IDirect3DSurface9> surface;
    // Called to make sure the slot is filled; the Ref holds the reference it adds. The surface
    // stays in its slot with the lock flags for UnlockRect.
    GetSurfaceLevel(level, surface.Out());
    return surfaces_[level]->LockRect(locked, rect, flags);
}

HRESULT Texture2DImpl::UnlockRect(UINT level) {
    if (level >= levelCount || !surfaces_[level]) return D3DERR_INVALIDCALL;
    return surfaces_[level]->UnlockRect();
}

// ---------------------------------------------------------------------------
CubeTextureImpl::CubeTextureImpl(std::shared_ptr<DeviceLink> link, uint32_t edge,
                                 uint32_t levels, DWORD textureUsage, D3DFORMAT textureFormat,
                                 D3DPOOL texturePool)
    : TextureImpl(std::move(link), D3DRTYPE_CUBETEXTURE) {
    kind = D3DRTYPE_CUBETEXTURE;
    format = textureFormat;
    width = height = edge;
    levelCount = levels;
    // Has to precede AllocateLevels, which makes faceCount * levelCount images; surfaces_ gets one
    // slot for each.
    faceCount = 6;
    usage = textureUsage;
    SetPool(texturePool, true);
    AllocateLevels();
    surfaces_.resize(static_cast<size_t>(levelCount) * 6);
}

void CubeTextureImpl::GenerateMipSubLevels() { GenerateMips(*this, Device()); }

HRESULT CubeTextureImpl::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    if (!desc || level >= levelCount) return D3DERR_INVALIDCALL;
    *desc = LevelDesc(*this, level, usage, pool);
    return D3D_OK;
}

HRESULT CubeTextureImpl::GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level,
                                           IDirect3DSurface9** surface) {
    if (!surface || level >= levelCount || face > D3DCUBEMAP_FACE_NEGATIVE_Z) {
        return D3DERR_INVALIDCALL;
    }
    // Slots run face by face: with 4 levels, face 2 level 1 is slot 2 * 4 + 1 = 9. LockRect and
    // UnlockRect use the same index.
    auto& slot = surfaces_[face * levelCount + level];
    if (!slot) {
        slot = std::make_unique<SurfaceImpl>(this, this, face, level,
                                             LevelDesc(*this, level, usage, pool));
    }
    *surface = slot.get();
    AddRef();
    return D3D_OK;
}

HRESULT CubeTextureImpl::LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked,
                                  const RECT* rect, DWORD flags) {
    if (level >= levelCount || face > D3DCUBEMAP_FACE_NEGATIVE_Z || !TextureLockable(*this)) {
        return D3DERR_INVALIDCALL;
    }
    Ref<IDirect3DSurface9> surface;
    GetCubeMapSurface(face, level, surface.Out());
    return surfaces_[face * levelCount + level]->LockRect(locked, rect, flags);
}

HRESULT CubeTextureImpl::UnlockRect(D3DCUBEMAP_FACES face, UINT level) {
    if (level >= levelCount || face > D3DCUBEMAP_FACE_NEGATIVE_Z ||
        !surfaces_[face * levelCount + level]) {
        return D3DERR_INVALIDCALL;
    }
    return surfaces_[face * levelCount + level]->UnlockRect();
}

// ---------------------------------------------------------------------------
// A level of a volume texture, counting on its texture.
class VolumeImpl final : public IDirect3DVolume9 {
public:
    VolumeImpl(VolumeTextureImpl* texture, ImageLevel* image, const D3DVOLUME_DESC& desc)
        : texture_(texture), image_(image), desc_(desc) {}
    ULONG AddRef() override { return texture_->AddRef(); }
    ULONG Release() override { return texture_->Release(); }
    HRESULT GetDesc(D3DVOLUME_DESC* desc) override {
        if (!desc) return D3DERR_INVALIDCALL;
        *desc = desc_;
        return D3D_OK;
    }
    HRESULT LockBox(D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD flags) override {
        if (!locked || image_->locked) return D3DERR_INVALIDCALL;
        size_t offset = 0;
        if (box) {
            // The box is half open: Left 2 and Right 6 take texels 2 to 5, and Right may equal the
            // width. An empty box is refused.
            if (box->Right <= box->Left || box->Bottom <= box->Top || box->Back <= box->Front ||
                box->Right > image_->width || box->Bottom > image_->height ||
                box->Back > image_->depth) {
                return D3DERR_INVALIDCALL;
            }
            offset = image_->Texel(box->Left, box->Top, box->Front) - image_->bytes.data();
        }
        image_->locked = true;
        flags_ = flags;
        locked->pBits = image_->bytes.data() + offset;
        locked->RowPitch = static_cast<int32_t>(image_->rowPitch);
        locked->SlicePitch = static_cast<int32_t>(image_->slicePitch);
        return D3D_OK;
    }
    HRESULT UnlockBox() override {
        if (!image_->locked) return D3DERR_INVALIDCALL;
        image_->locked = false;
        if (!(flags_ & D3DLOCK_READONLY)) image_->Written();
        return D3D_OK;
    }

private:
    VolumeTextureImpl* texture_;
    ImageLevel* image_;
    D3DVOLUME_DESC desc_;
    DWORD flags_ = 0;
};

VolumeTextureImpl::VolumeTextureImpl(std::shared_ptr<DeviceLink> link, uint32_t textureWidth,
                                     uint32_t textureHeight, uint32_t textureDepth,
                                     uint32_t levels, DWORD textureUsage,
                                     D3DFORMAT textureFormat, D3DPOOL texturePool)
    : TextureImpl(std::move(link), D3DRTYPE_VOLUMETEXTURE) {
    kind = D3DRTYPE_VOLUMETEXTURE;
    format = textureFormat;
    width = textureWidth;
    height = textureHeight;
    depth = textureDepth;
    levelCount = levels;
    usage = textureUsage;
    SetPool(texturePool, true);
    AllocateLevels();
    // Made after AllocateLevels, since each volume keeps a pointer to its image. All levels get
    // one here, unlike the surfaces of the other textures, so the methods below index volumes_
    // without testing for an empty slot.
    for (uint32_t level = 0; level < levelCount; ++level) {
        D3DVOLUME_DESC desc;
        GetLevelDesc(level, &desc);
        volumes_.push_back(std::make_unique<VolumeImpl>(this, &Image(0, level), desc));
    }
}

// Defined here because deleting the volumes needs VolumeImpl complete, and its definition is in
// this file.
VolumeTextureImpl::~VolumeTextureImpl() = default;


HRESULT VolumeTextureImpl::GetLevelDesc(UINT level, D3DVOLUME_DESC* desc) {
    if (!desc || level >= levelCount) return D3DERR_INVALIDCALL;
    desc->Format = format;
    desc->Type = D3DRTYPE_VOLUME;
    desc->Usage = usage;
    desc->Pool = pool;
    desc->Width = LevelExtent(width, level);
    desc->Height = LevelExtent(height, level);
    desc->Depth = LevelExtent(depth, level);
    return D3D_OK;
}

HRESULT VolumeTextureImpl::GetVolumeLevel(UINT level, IDirect3DVolume9** volume) {
    if (!volume || level >= levelCount) return D3DERR_INVALIDCALL;
    *volume = volumes_[level].get();
    AddRef();
    return D3D_OK;
}

HRESULT VolumeTextureImpl::LockBox(UINT level, D3DLOCKED_BOX* locked, const D3DBOX* box,
                                   DWORD flags) {
    if (level >= levelCount || !TextureLockable(*this)) return D3DERR_INVALIDCALL;
    return volumes_[level]->LockBox(locked, box, flags);
}

HRESULT VolumeTextureImpl::UnlockBox(UINT level) {
    if (level >= levelCount) return D3DERR_INVALIDCALL;
    return volumes_[level]->UnlockBox();
}

// ---------------------------------------------------------------------------
template <typename Interface, typename Desc>
BufferImpl<Interface, Desc>::BufferImpl(std::shared_ptr<DeviceLink> link, D3DRESOURCETYPE type,
                                        const Desc& desc)
    : ResourceImpl<Interface>(std::move(link), type), bytes(desc.Size, 0), desc_(desc) {
    this->usage = desc.Usage;
    this->SetPool(desc.Pool, true);
    // An end at the full size makes the zeroed contents count as bytes not yet uploaded, before
    // any lock.
    dirtyEnd = desc.Size;
}

template <typename Interface, typename Desc>
HRESULT BufferImpl<Interface, Desc>::Lock(UINT offset, UINT size, void** data, DWORD flags) {
    if (!data) return D3DERR_INVALIDCALL;
    if (offset == 0 && size == 0) size = desc_.Size;
    // Written as a subtraction because offset + size could wrap: 0xFFFFFFF0 + 0x20 is 0x10 in 32
    // bits. The first test keeps the subtraction itself from wrapping.
    if (offset > desc_.Size || size > desc_.Size - offset) return D3DERR_INVALIDCALL;
    if ((flags & (D3DLOCK_DISCARD | D3DLOCK_NOOVERWRITE)) && !(desc_.Usage & D3DUSAGE_DYNAMIC)) {
        flags &= ~(D3DLOCK_DISCARD | D3DLOCK_NOOVERWRITE);  // Direct3D ignores them there
    }
    ++lockDepth_;
    *data = bytes.data() + offset;
    if (!(flags & D3DLOCK_READONLY)) {
        wroteWhileLocked_ = true;
        if (dirtyFirst < dirtyEnd) {
            // Bytes not yet uploaded: a discard among them still has to
            // orphan, and an overwrite among them forbids the unsynchronised copy.
            const DWORD pending = lastLockFlags;
            // D3DLOCK_NOOVERWRITE survives only if both the pending and the new lock carry it;
            // D3DLOCK_DISCARD survives if either does. For pending bytes 0 to 64 and a new lock of
            // 64 to 96, both with NOOVERWRITE, the flag stays and the range becomes 0 to 96.
            lastLockFlags = flags & ~D3DLOCK_NOOVERWRITE;
            lastLockFlags |= pending & D3DLOCK_DISCARD;
            if ((pending & D3DLOCK_NOOVERWRITE) && (flags & D3DLOCK_NOOVERWRITE)) lastLockFlags |= D3DLOCK_NOOVERWRITE;
            // One range covers both locks, gap included: 0 to 16 and 100 to 120 become 0 to 120.
            // bytes holds the full contents, so the gap has its data too.
            dirtyFirst = std::min(dirtyFirst, offset);
            dirtyEnd = std::max(dirtyEnd, offset + size);
        } else {
            lastLockFlags = flags;
            dirtyFirst = offset;
            dirtyEnd = offset + size;
        }
    }
    return D3D_OK;
}

// Locks nest, and only the unlock that brings the depth to 0 raises revision, provided one of them
// could write. A write lock with a read-only lock inside it goes to depth 1, then 0, and raises
// revision once.
template <typename Interface, typename Desc>
HRESULT BufferImpl<Interface, Desc>::Unlock() {
    if (lockDepth_ == 0) return D3DERR_INVALIDCALL;
    if (--lockDepth_ == 0 && wroteWhileLocked_) {
        ++revision;
        wroteWhileLocked_ = false;
    }
    return D3D_OK;
}

template <typename Interface, typename Desc>
HRESULT BufferImpl<Interface, Desc>::GetDesc(Desc* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = desc_;
    return D3D_OK;
}
template class BufferImpl<IDirect3DVertexBuffer9, D3DVERTEXBUFFER_DESC>;
template class BufferImpl<IDirect3DIndexBuffer9, D3DINDEXBUFFER_DESC>;

// ---------------------------------------------------------------------------
namespace {
// The reference is taken with the mutex still held, so no other holder of it can change the link's
// device between the read and AddRef.
HRESULT DeviceOf(const std::shared_ptr<DeviceLink>& link, IDirect3DDevice9** device) {
    if (!device) return D3DERR_INVALIDCALL;
    std::lock_guard lock(link->mutex);
    *device = link->device;
    if (!link->device) return D3DERR_INVALIDCALL;
    link->device->AddRef();
    return D3D_OK;
}
}  // namespace

VertexDeclarationImpl::VertexDeclarationImpl(std::shared_ptr<DeviceLink> link,
                                             std::vector<D3DVERTEXELEMENT9> elements)
    : id(g_nextObjectId++), link_(std::move(link)), elements_(std::move(elements)) {}

HRESULT VertexDeclarationImpl::GetDevice(IDirect3DDevice9** device) { return DeviceOf(link_, device); }

// The count is one more than the stored elements, for the D3DDECL_END marker: 3 elements report 4.
// Null elements ask for the count alone. The value passed in is not read as a capacity, so the
// caller must have room for all of them.
HRESULT VertexDeclarationImpl::GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count) {
    if (!count) return D3DERR_INVALIDCALL;
    *count = static_cast<UINT>(elements_.size() + 1);
    if (elements) {
        std::copy(elements_.begin(), elements_.end(), elements);
        elements[elements_.size()] = D3DDECL_END();
    }
    return D3D_OK;
}

template <typename Interface>
ShaderImpl<Interface>::ShaderImpl(std::shared_ptr<DeviceLink> link, std::vector<uint8_t> code)
    : id(g_nextObjectId++), link_(std::move(link)), code_(std::move(code)) {}

template <typename Interface>
HRESULT ShaderImpl<Interface>::GetDevice(IDirect3DDevice9** device) {
    return DeviceOf(link_, device);
}

// Null data asks for the size alone. Otherwise *size is read as the room in data; too little gives
// D3DERR_MOREDATA with nothing copied and *size unchanged.
template <typename Interface>
HRESULT ShaderImpl<Interface>::GetFunction(void* data, UINT* size) {
    if (!size) return D3DERR_INVALIDCALL;
    if (data) {
        if (*size < code_.size()) return D3DERR_MOREDATA;
        std::memcpy(data, code_.data(), code_.size());
    }
    *size = static_cast<UINT>(code_.size());
    return D3D_OK;
}
template class ShaderImpl<IDirect3DVertexShader9>;
template class ShaderImpl<IDirect3DPixelShader9>;

// ---------------------------------------------------------------------------
SwapChainImpl::SwapChainImpl(std::shared_ptr<DeviceLink> link,
                             const D3DPRESENT_PARAMETERS& parameters, bool implicit)
    : implicitChain(implicit), link_(std::move(link)), parameters_(parameters) {
    D3DSURFACE_DESC desc;
    desc.Format = parameters.BackBufferFormat;
    desc.Usage = D3DUSAGE_RENDERTARGET;
    desc.Pool = D3DPOOL_DEFAULT;
    desc.Width = parameters.BackBufferWidth;
    desc.Height = parameters.BackBufferHeight;
    // Uses link_ because the initialiser has already moved link away.
    backBuffer_ = Ref<SurfaceImpl>::Adopt(new SurfaceImpl(
        link_, desc, (parameters.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0));
    backBuffer_->implicit = true;
    // Only the implicit chain gets a depth surface. desc is reused, so pool and extents stay those
    // of the back buffer.
    if (implicit && parameters.EnableAutoDepthStencil) {
        desc.Format = parameters.AutoDepthStencilFormat;
        desc.Usage = D3DUSAGE_DEPTHSTENCIL;
        const bool lockable = desc.Format == D3DFMT_D16_LOCKABLE || desc.Format == D3DFMT_D32F_LOCKABLE;
        depthStencil_ = Ref<SurfaceImpl>::Adopt(new SurfaceImpl(link_, desc, lockable));
        depthStencil_->implicit = true;
    }
}

HRESULT SwapChainImpl::Present(const RECT*, const RECT*, HWND overrideWindow, const void*, DWORD) {
    std::unique_lock lock(link_->mutex);
    DeviceBase* device = link_->device;
    // Released before the call, so PresentChain can reach code that takes the same mutex. The
    // rectangles, the region and the flags are not passed on.
    lock.unlock();
    if (!device) return D3DERR_INVALIDCALL;
    return device->PresentChain(*this, overrideWindow);
}

HRESULT SwapChainImpl::GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE, IDirect3DSurface9** surface) {
    // A count of 0 is taken as 1, so index 0 is valid for every chain.
    if (!surface || index >= std::max(1u, parameters_.BackBufferCount)) return D3DERR_INVALIDCALL;
    // Every back buffer of a chain is one surface: the layer keeps one.
    *surface = backBuffer_.Get();
    backBuffer_->AddRef();
    return D3D_OK;
}

HRESULT SwapChainImpl::GetPresentParameters(D3DPRESENT_PARAMETERS* parameters) {
    if (!parameters) return D3DERR_INVALIDCALL;
    *parameters = parameters_;
    return D3D_OK;
}

HRESULT SwapChainImpl::GetDevice(IDirect3DDevice9** device) { return DeviceOf(link_, device); }

// ---------------------------------------------------------------------------
SurfaceImpl* AsSurface(IDirect3DSurface9* surface) { return dynamic_cast<SurfaceImpl*>(surface); }
// TextureCore and IDirect3DBaseTexture9 are separate bases of the texture classes, so this crosses
// from one to the other and needs the run-time cast. As with the other casts here, null or an
// object of another class gives null, and no reference is added.
TextureCore* AsTexture(IDirect3DBaseTexture9* texture) { return dynamic_cast<TextureCore*>(texture); }
VertexBufferImpl* AsVertexBuffer(IDirect3DVertexBuffer9* buffer) {
    return dynamic_cast<VertexBufferImpl*>(buffer);
}
IndexBufferImpl* AsIndexBuffer(IDirect3DIndexBuffer9* buffer) {
    return dynamic_cast<IndexBufferImpl*>(buffer);
}

}  // namespace gpu::detail
