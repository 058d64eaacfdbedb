// Buffer data of render targets: creation from device surfaces, binding,
// presenting, releasing and re-creating; the bound-target table.
//
// [SECTION] Multisample words and the bound-target table
// [SECTION] The base
// [SECTION] Texture, wrapped and on-screen buffers
// [SECTION] Depth/stencil buffers
#include "engine/dx9/buffers/KyDX92DBufferData.h"

#include "engine/dx9/device/KyDX9Formats.h"
#include "engine/dx9/renderer/KyDX9Renderer.h"

using namespace gpu;
using Kind = KyDX9Direct3D::ReleaseKind;

// =====================================================================
// [SECTION] Multisample words and the bound-target table
// =====================================================================

namespace KyDX9Multisample {

namespace {
// Packs the sample count into the high byte and the quality into the low byte: 4 samples at
// quality 2 give 0x0402. A type outside the handled range counts as 1 sample, and a quality above
// 255 loses its higher bits.
uint16_t Word(D3DMULTISAMPLE_TYPE type, DWORD quality) {
    uint32_t samples = 1;
    // Tested first, because this type's own enum value is 1 and would otherwise read as a single
    // sample. The count 255 marks it in the word, and ToType turns it back.
    if (type == D3DMULTISAMPLE_NONMASKABLE) samples = 255;
    else if (type >= D3DMULTISAMPLE_2_SAMPLES && type <= 16) samples = type;
    return static_cast<uint16_t>((samples << 8) | (quality & 0xFF));
}
}  // namespace

uint16_t FromDescription(const D3DSURFACE_DESC& desc) {
    return Word(desc.MultiSampleType, desc.MultiSampleQuality);
}

D3DMULTISAMPLE_TYPE ToType(uint32_t word) {
    const uint32_t samples = (word >> 8) & 0xFF;
    // 16-bit words below 0x200 hold a count of 0 or 1, and both mean no multisampling. 0x0402
    // passes on to the next line and gives the 4-sample type; 0xFF00 falls through to the
    // non-maskable type.
    if (samples == 1 || word < 0x200) return D3DMULTISAMPLE_NONE;
    if (samples <= 16) return static_cast<D3DMULTISAMPLE_TYPE>(samples);
    return D3DMULTISAMPLE_NONMASKABLE;
}

uint32_t ToQuality(uint32_t word) {
    return word & 0xFF;
}

}  // namespace KyDX9Multisample

namespace KyDX9BoundTargets {

namespace {
// Identities only (no references): a surface that goes is forgotten first.
struct Table {
    // A slot equal to a buffer's surface makes KyDX92DBufferData::SetRenderTarget skip the device
    // call, so the entries must match what the device really has bound.
    IDirect3DSurface9* targets[kMaxTargets] = {};
    IDirect3DSurface9* depth = nullptr;
    // Stays 1 until SetLimits is called, so until then index 0 alone passes the check in
    // KyDX92DBufferData::SetRenderTarget.
    uint32_t simultaneous = 1;
    bool independent = false;
};
Table s_table;
}  // namespace

IDirect3DSurface9* GetRenderTarget(uint32_t index) {
    return index < kMaxTargets ? s_table.targets[index] : nullptr;
}
void SetRenderTarget(uint32_t index, IDirect3DSurface9* surface) {
    // An index past the table is ignored, and GetRenderTarget answers null for it. This changes
    // the record only; binding on the device is up to the caller.
    if (index < kMaxTargets) s_table.targets[index] = surface;
}
IDirect3DSurface9* GetDepthStencil() { return s_table.depth; }
void SetDepthStencil(IDirect3DSurface9* surface) { s_table.depth = surface; }
void Forget(IDirect3DSurface9* surface) {
    if (surface == nullptr) return;
    // The walk does not stop at the first match, so a surface recorded at several indices leaves
    // no stale entry.
    for (IDirect3DSurface9*& target : s_table.targets)
        if (target == surface) target = nullptr;
    if (s_table.depth == surface) s_table.depth = nullptr;
}
void SetLimits(uint32_t simultaneousTargets, bool independentBitDepths) {
    s_table.simultaneous = simultaneousTargets;
    s_table.independent = independentBitDepths;
}
uint32_t GetSimultaneousTargets() { return s_table.simultaneous; }
// The limits return to their defaults along with the surfaces, so SetLimits has to run again
// before an index above 0 can be bound.
void Clear() { s_table = Table(); }

}  // namespace KyDX9BoundTargets

// =====================================================================
// [SECTION] The base
// =====================================================================

KyDX92DBufferData::KyDX92DBufferData() : RendererData(&m_kFormat, Ky2DBuffer::kNoMultisampleSetting) {}

// Runs after the derived destructors. A derived class whose surface must go before its device or
// swap chain therefore calls ReleaseSurface itself, and this second call finds null.
KyDX92DBufferData::~KyDX92DBufferData() {
    ReleaseSurface();
}

// Takes over the caller's reference without adding one, so a caller that keeps its own must AddRef
// first, as KyDX9Direct3DBufferData::Create does. When GetDesc fails the surface stays held, and a
// later ReleaseSurface drops it.
bool KyDX92DBufferData::AdoptSurface(IDirect3DSurface9* surface) {
    ReleaseSurface();
    m_pkSurface = surface;
    if (surface == nullptr) return false;
    D3DSURFACE_DESC desc;
    if (FAILED(surface->GetDesc(&desc))) return false;
    m_kFormat = KyDX9Formats::FromDevice(desc.Format);
    m_pkPixelFormat = &m_kFormat;
    m_uiMultisample = KyDX9Multisample::FromDescription(desc);
    return true;
}

// Needs an adopted surface, whose size a newly made engine buffer takes. A buffer passed in is not
// resized here, and `depth` matters only when a new one is made.
bool KyDX92DBufferData::AttachTo(Ky2DBuffer* buffer, bool depth) {
    D3DSURFACE_DESC desc;
    if (m_pkSurface == nullptr || FAILED(m_pkSurface->GetDesc(&desc))) return false;
    if (buffer == nullptr) {
        buffer = depth ? KyDepthStencilBuffer::CreateFromRendererData(desc.Width, desc.Height, this)
                       : Ky2DBuffer::Create(desc.Width, desc.Height, this);
        if (buffer == nullptr) return false;
    } else {
        buffer->SetRendererData(this);
    }
    m_pkBuffer = buffer;
    return true;
}

void KyDX92DBufferData::ReleaseSurface() {
    if (m_pkSurface == nullptr) return;
    // Must come before the release: the table holds no reference, and a new surface could get the
    // same address, pass for already bound and never be set on the device.
    KyDX9BoundTargets::Forget(m_pkSurface);
    KyDX9Renderer::ReleaseResource(m_pkSurface, Kind::kReleaseSurface);
    m_pkSurface = nullptr;
}

// The surface made after a device reset may have other dimensions, so the engine buffer is brought
// in line with it. Without a buffer or a surface nothing happens.
void KyDX92DBufferData::ResizeBuffer() {
    D3DSURFACE_DESC desc;
    if (m_pkBuffer != nullptr && m_pkSurface != nullptr && SUCCEEDED(m_pkSurface->GetDesc(&desc)))
        m_pkBuffer->Resize(desc.Width, desc.Height);
}

bool KyDX92DBufferData::Shutdown() {
    ReleaseReferences();
    return true;
}

void KyDX92DBufferData::ReleaseReferences() {
    ReleaseSurface();
}

bool KyDX92DBufferData::SetRenderTarget(IDirect3DDevice9* device, uint32_t index) {
    // The index has to pass both the device's limit and the table's size. With a limit of 4, index
    // 4 returns false and nothing is bound.
    if (m_pkSurface == nullptr || device == nullptr || index >= KyDX9BoundTargets::GetSimultaneousTargets() ||
        index >= KyDX9BoundTargets::kMaxTargets)
        return false;
    // Setting a surface that is already bound costs no device call. The table is written after the
    // device accepts the surface, so a failed call leaves the earlier record standing.
    if (KyDX9BoundTargets::GetRenderTarget(index) != m_pkSurface) {
        if (FAILED(device->SetRenderTarget(index, m_pkSurface))) return false;
        KyDX9BoundTargets::SetRenderTarget(index, m_pkSurface);
    }
    return true;
}

// =====================================================================
// [SECTION] Texture, wrapped and on-screen buffers
// =====================================================================

KyDX9TextureBufferData* KyDX9TextureBufferData::Create(IDirect3DTexture9* texture, Ky2DBuffer* buffer) {
    if (texture == nullptr) return nullptr;
    IDirect3DSurface9* surface = nullptr;
    // The surface comes back with a reference of its own, which AdoptSurface takes over; no extra
    // AddRef is needed for it.
    const HRESULT result = texture->GetSurfaceLevel(0, &surface);
    if (FAILED(result)) {
        KyRenderer::Warning("KyDX9TextureBufferData::Create> FAILED- GetSurfaceLevel - %s",
                            KyDX9Renderer::GetResultName(result));
        return nullptr;
    }
    KyPointer<KyDX9TextureBufferData> data = new KyDX9TextureBufferData();
    // The data holds the texture by its own reference, apart from the surface's. ReleaseTexture
    // gives it back, on the failing path below as well, through the destructor.
    texture->AddRef();
    data->m_pkTexture = texture;
    if (!data->AdoptSurface(surface) || !data->AttachTo(buffer, false)) return nullptr;
    return data.Get();
}

KyDX9TextureBufferData* KyDX9TextureBufferData::Create(IDirect3DCubeTexture9* cube, D3DCUBEMAP_FACES face,
                                                       Ky2DBuffer* buffer) {
    if (cube == nullptr) return nullptr;
    IDirect3DSurface9* surface = nullptr;
    // One data object covers a single face at level 0, so rendering to a whole cube takes six of
    // them.
    const HRESULT result = cube->GetCubeMapSurface(face, 0, &surface);
    if (FAILED(result)) {
        KyRenderer::Warning("KyDX9TextureBufferData::Create> FAILED- GetSurfaceLevel - %s",
                            KyDX9Renderer::GetResultName(result));
        return nullptr;
    }
    KyPointer<KyDX9TextureBufferData> data = new KyDX9TextureBufferData();
    cube->AddRef();
    data->m_pkTexture = cube;
    if (!data->AdoptSurface(surface) || !data->AttachTo(buffer, false)) return nullptr;
    return data.Get();
}

KyDX9TextureBufferData::~KyDX9TextureBufferData() {
    ReleaseTexture();
}

// The pointer is cleared after the release, so the destructor can follow ReleaseReferences without
// releasing the texture twice.
void KyDX9TextureBufferData::ReleaseTexture() {
    if (m_pkTexture != nullptr) KyDX9Renderer::ReleaseResource(m_pkTexture, Kind::kReleaseTexture);
    m_pkTexture = nullptr;
}

void KyDX9TextureBufferData::ReleaseReferences() {
    KyDX92DBufferData::ReleaseReferences();
    ReleaseTexture();
}

KyDX9Direct3DBufferData* KyDX9Direct3DBufferData::Create(IDirect3DSurface9* surface, Ky2DBuffer* buffer) {
    if (surface == nullptr) return nullptr;
    KyPointer<KyDX9Direct3DBufferData> data = new KyDX9Direct3DBufferData();
    // The caller keeps its own reference; this one belongs to the data and is dropped by
    // ReleaseSurface.
    surface->AddRef();
    if (!data->AdoptSurface(surface) || !data->AttachTo(buffer, false)) return nullptr;
    return data.Get();
}

KyDX9ImplicitBufferData* KyDX9ImplicitBufferData::Create(IDirect3DDevice9* device,
                                                         const D3DPRESENT_PARAMETERS& parameters, Ky2DBuffer* buffer) {
    if (device == nullptr) return nullptr;
    IDirect3DSurface9* surface = nullptr;
    // This returns whatever is bound at index 0 at the moment, so Create must run while the
    // device's own back buffer is still the target.
    if (FAILED(device->GetRenderTarget(0, &surface))) return nullptr;
    KyPointer<KyDX9ImplicitBufferData> data = new KyDX9ImplicitBufferData();
    data->m_kParameters = parameters;
    device->AddRef();
    data->m_pkDevice = device;
    if (!data->AdoptSurface(surface) || !data->AttachTo(buffer, false)) return nullptr;
    // No device call is needed, because the surface was just read from that slot; the table only
    // has to learn of it.
    KyDX9BoundTargets::SetRenderTarget(0, surface);
    KyRenderer::Message("KyDX9Renderer::Create> Using %s backbuffer format\n", FormatName(data->m_kParameters.BackBufferFormat));
    return data.Get();
}

bool KyDX9ImplicitBufferData::DisplayFrame() {
    // Null arguments present the whole back buffer to the device's window. A lost device makes
    // Present fail, which comes out as false.
    return m_pkDevice != nullptr && SUCCEEDED(m_pkDevice->Present(nullptr, nullptr, 0, nullptr));
}

// A device reset fails while a reference to its back buffer is held, so this has to run before the
// reset and Recreate after it.
bool KyDX9ImplicitBufferData::Shutdown() {
    // The device stays: it is the one that is reset.
    ReleaseSurface();
    return true;
}

bool KyDX9ImplicitBufferData::Recreate(IDirect3DDevice9* device) {
    // A reset replaces the device's bindings, so the old entries would describe surfaces that are
    // no longer set. They are cleared even when no device is passed.
    KyDX9BoundTargets::SetRenderTarget(0, nullptr);
    KyDX9BoundTargets::SetDepthStencil(nullptr);
    if (device == nullptr) return false;
    // The new reference is taken before the old one is dropped. When the same device is passed in,
    // the other order could release its last reference.
    device->AddRef();
    ReleaseDevice();
    m_pkDevice = device;
    IDirect3DSurface9* surface = nullptr;
    if (FAILED(device->GetRenderTarget(0, &surface)) || !AdoptSurface(surface)) {
        // AdoptSurface keeps the surface even when its description cannot be read, so the failing
        // path has to let it go here.
        ReleaseSurface();
        return false;
    }
    ResizeBuffer();
    KyRenderer::Message("KyDX9Renderer::Recreate> Using %s backbuffer format\n", FormatName(KyDX9Formats::ToDevice(m_kFormat)));
    // Set after AdoptSurface, whose release of the previous surface would clear this slot again if
    // both were the same surface.
    KyDX9BoundTargets::SetRenderTarget(0, surface);
    return true;
}

KyDX9ImplicitBufferData::~KyDX9ImplicitBufferData() {
    // The surface first: it belongs to the device.
    ReleaseSurface();
    ReleaseDevice();
}

void KyDX9ImplicitBufferData::ReleaseDevice() {
    if (m_pkDevice != nullptr) KyDX9Renderer::ReleaseResource(m_pkDevice, Kind::kReleaseOther);
    m_pkDevice = nullptr;
}

// Keeps the destructor's order, surface before device. Afterwards DisplayFrame finds no device and
// returns false.
void KyDX9ImplicitBufferData::ReleaseReferences() {
    KyDX92DBufferData::ReleaseReferences();
    ReleaseDevice();
}

KyDX9SwapChainBufferData* KyDX9SwapChainBufferData::Create(IDirect3DDevice9* device,
                                                           const D3DPRESENT_PARAMETERS& parameters,
                                                           Ky2DBuffer* buffer) {
    if (device == nullptr) return nullptr;
    KyPointer<KyDX9SwapChainBufferData> data = new KyDX9SwapChainBufferData();
    // The device may fill in members of these parameters, such as a size or format left open.
    // Passing the data's own copy leaves the caller's untouched and keeps the completed values for
    // Recreate and for the chain's depth buffer.
    data->m_kParameters = parameters;
    if (FAILED(device->CreateAdditionalSwapChain(&data->m_kParameters, &data->m_pkSwapChain))) return nullptr;
    IDirect3DSurface9* surface = nullptr;
    // The chain is already stored in the data, so an early return still releases it through the
    // destructor.
    if (FAILED(data->m_pkSwapChain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &surface))) return nullptr;
    if (!data->AdoptSurface(surface) || !data->AttachTo(buffer, false)) return nullptr;
    KyRenderer::Message("KyDX9Renderer::Create> Using %s backbuffer format\n", FormatName(data->m_kParameters.BackBufferFormat));
    return data.Get();
}

bool KyDX9SwapChainBufferData::DisplayFrame() {
    return m_pkSwapChain != nullptr && SUCCEEDED(m_pkSwapChain->Present(nullptr, nullptr, 0, nullptr, 0));
}

// Unlike the implicit buffer, this one gives up its chain too: an additional swap chain must be
// gone before the device is reset, and Recreate makes a new one.
bool KyDX9SwapChainBufferData::Shutdown() {
    ReleaseReferences();
    return true;
}

bool KyDX9SwapChainBufferData::Recreate(IDirect3DDevice9* device) {
    KyDX9BoundTargets::SetRenderTarget(0, nullptr);
    KyDX9BoundTargets::SetDepthStencil(nullptr);
    // The call overwrites m_pkSwapChain without releasing what it held, so Shutdown must have run
    // first.
    if (device == nullptr || device->CreateAdditionalSwapChain(&m_kParameters, &m_pkSwapChain) != D3D_OK) return false;
    IDirect3DSurface9* surface = nullptr;
    if (FAILED(m_pkSwapChain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &surface)) || !AdoptSurface(surface)) {
        // Drops the new chain together with the surface, so a failed Recreate leaves neither
        // behind and DisplayFrame returns false.
        ReleaseReferences();
        return false;
    }
    KyRenderer::Message("KyDX9Renderer::Recreate> Using %s backbuffer format\n", FormatName(m_kParameters.BackBufferFormat));
    ResizeBuffer();
    return true;
}

KyDX9SwapChainBufferData::~KyDX9SwapChainBufferData() {
    // The back buffer's surface goes before the chain it came from.
    ReleaseSurface();
    ReleaseChain();
}

void KyDX9SwapChainBufferData::ReleaseChain() {
    if (m_pkSwapChain != nullptr) KyDX9Renderer::ReleaseResource(m_pkSwapChain, Kind::kReleaseSwapChain);
    m_pkSwapChain = nullptr;
}

void KyDX9SwapChainBufferData::ReleaseReferences() {
    KyDX92DBufferData::ReleaseReferences();
    ReleaseChain();
}

// =====================================================================
// [SECTION] Depth/stencil buffers
// =====================================================================

KyDX9DepthStencilBufferData::~KyDX9DepthStencilBufferData() {
    // A depth surface still bound is unbound before it goes, so the device
    // never holds it past the data.
    KyDX9Renderer* renderer = KyDX9Renderer::GetCurrent();
    // The device is called from its own thread only, and only when this surface is the one on
    // record. The table entry is not cleared here: the base destructor runs next, and its
    // ReleaseSurface forgets it.
    if (m_pkSurface != nullptr && renderer != nullptr && renderer->GetD3DDevice() != nullptr &&
        KyDX9BoundTargets::GetDepthStencil() == m_pkSurface && renderer->IsDeviceThread()) {
        renderer->GetD3DDevice()->SetDepthStencilSurface(nullptr);
    }
}

bool KyDX9DepthStencilBufferData::SetDepthTarget(IDirect3DDevice9* device) {
    if (m_pkSurface == nullptr || device == nullptr) return false;
    // The comparison trusts the table, so code that sets a depth surface straight on the device
    // must record it too, or a needed call is skipped here.
    if (KyDX9BoundTargets::GetDepthStencil() != m_pkSurface) {
        if (FAILED(device->SetDepthStencilSurface(m_pkSurface))) return false;
        KyDX9BoundTargets::SetDepthStencil(m_pkSurface);
    }
    return true;
}

uint32_t KyDX9DepthStencilBufferData::GetDepthBits() const {
    return KyDX9Formats::DepthBits(m_kFormat);
}

uint32_t KyDX9DepthStencilBufferData::GetStencilBits() const {
    return KyDX9Formats::StencilBits(m_kFormat);
}

KyDX9ImplicitDepthStencilBufferData* KyDX9ImplicitDepthStencilBufferData::Create(IDirect3DDevice9* device,
                                                                                 Ky2DBuffer* buffer) {
    if (device == nullptr) return nullptr;
    IDirect3DSurface9* surface = nullptr;
    // A device created without a depth buffer has none to return; the result is then null and no
    // data is made.
    if (FAILED(device->GetDepthStencilSurface(&surface)) || surface == nullptr) return nullptr;
    KyPointer<KyDX9ImplicitDepthStencilBufferData> data = new KyDX9ImplicitDepthStencilBufferData();
    if (!data->AdoptSurface(surface) || !data->AttachTo(buffer, true)) return nullptr;
    KyDX9BoundTargets::SetDepthStencil(surface);
    return data.Get();
}

bool KyDX9ImplicitDepthStencilBufferData::Recreate(IDirect3DDevice9* device) {
    IDirect3DSurface9* surface = nullptr;
    // AdoptSurface also refuses a null surface, so this one test covers a missing device, a failed
    // query and an unreadable description.
    if (device == nullptr || FAILED(device->GetDepthStencilSurface(&surface)) || !AdoptSurface(surface)) {
        ReleaseSurface();
        return false;
    }
    ResizeBuffer();
    KyDX9BoundTargets::SetDepthStencil(surface);
    return true;
}

KyDX9SwapChainDepthStencilBufferData* KyDX9SwapChainDepthStencilBufferData::Create(IDirect3DDevice9* device,
                                                                                   KyDX9SwapChainBufferData* chain,
                                                                                   Ky2DBuffer* buffer) {
    if (device == nullptr || chain == nullptr) return nullptr;
    KyPointer<KyDX9SwapChainDepthStencilBufferData> data = new KyDX9SwapChainDepthStencilBufferData();
    // Stored before MakeSurface, which reads the size, format and multisampling through it.
    data->m_spChain = chain;
    if (!data->MakeSurface(device, "KyDX9SwapChainDepthStencilBufferData::Create") || !data->AttachTo(buffer, true))
        return nullptr;
    return data.Get();
}

bool KyDX9SwapChainDepthStencilBufferData::MakeSurface(IDirect3DDevice9* device, const char* caller) {
    const D3DPRESENT_PARAMETERS& parameters = m_spChain->GetPresentParameters();
    D3DSURFACE_DESC chainDesc;
    // The size is taken from the chain's back buffer, so after a reset the chain has to be
    // recreated before its depth buffer; without a back buffer this fails.
    if (m_spChain->GetSurface() == nullptr || FAILED(m_spChain->GetSurface()->GetDesc(&chainDesc))) return false;
    IDirect3DSurface9* surface = nullptr;
    // Multisampling is taken from the chain because depth and colour targets must agree in it.
    // TRUE lets the contents be discarded once another depth surface is set.
    if (FAILED(device->CreateDepthStencilSurface(chainDesc.Width, chainDesc.Height, parameters.AutoDepthStencilFormat,
                                                 parameters.MultiSampleType, parameters.MultiSampleQuality, TRUE,
                                                 &surface)))
        return false;
    KyRenderer::Message("%s> Using %s depth/stencil format\n", caller, FormatName(parameters.AutoDepthStencilFormat));
    if (!AdoptSurface(surface)) {
        ReleaseSurface();
        return false;
    }
    return true;
}

bool KyDX9SwapChainDepthStencilBufferData::Recreate(IDirect3DDevice9* device) {
    if (device == nullptr || !m_spChain || !MakeSurface(device, "KyDX9Renderer::Recreate")) return false;
    ResizeBuffer();
    return true;
}

namespace {

// Every additional depth/stencil buffer, for the device reset.
struct AdditionalList {
    // Guards the head, the count and the m_pkNext links of the entries.
    tov::CriticalSection lock;
    KyDX9AdditionalDepthStencilBufferData* first = nullptr;
    uint32_t count = 0;
};
AdditionalList& GetAdditional() {
    // Built on the first call, so it is ready for the first constructor that needs it, even during
    // static initialisation.
    static AdditionalList list;
    return list;
}

}  // namespace

KyDX9AdditionalDepthStencilBufferData::KyDX9AdditionalDepthStencilBufferData() {
    AdditionalList& list = GetAdditional();
    tov::ScopedLock guard(list.lock);
    // New entries go in at the front: after A and then B are made, the list runs B, A.
    m_pkNext = list.first;
    list.first = this;
    ++list.count;
}

KyDX9AdditionalDepthStencilBufferData::~KyDX9AdditionalDepthStencilBufferData() {
    AdditionalList& list = GetAdditional();
    tov::ScopedLock guard(list.lock);
    // Walks the addresses of the links, so the head needs no case of its own. To remove A from B,
    // A, `link` ends at B's m_pkNext, which then takes A's next pointer.
    for (KyDX9AdditionalDepthStencilBufferData** link = &list.first; *link != nullptr; link = &(*link)->m_pkNext) {
        if (*link == this) {
            *link = m_pkNext;
            --list.count;
            break;
        }
    }
}

KyDX9AdditionalDepthStencilBufferData* KyDX9AdditionalDepthStencilBufferData::Create(
    IDirect3DDevice9* device, KyDepthStencilBuffer* buffer, const KyPixelFormat* format, uint32_t multisample) {
    if (device == nullptr || format == nullptr || buffer == nullptr) return nullptr;
    const D3DFORMAT deviceFormat = KyDX9Formats::ToDevice(*format);
    // A format with no device counterpart is refused before an object is made, so nothing enters
    // the list for it.
    if (deviceFormat == D3DFMT_UNKNOWN) return nullptr;
    KyPointer<KyDX9AdditionalDepthStencilBufferData> data = new KyDX9AdditionalDepthStencilBufferData();
    data->m_eDeviceFormat = deviceFormat;
    // This is the requested word. AdoptSurface replaces it with what the surface reports, and
    // Recreate then asks for that one.
    data->m_uiMultisample = multisample;
    // The surface takes the engine buffer's size.
    data->m_pkBuffer = buffer;
    if (!data->MakeSurface(device, "KyDX9AdditionalDepthStencilBufferData::Create") ||
        !data->AttachTo(buffer, true))
        return nullptr;
    return data.Get();
}

bool KyDX9AdditionalDepthStencilBufferData::MakeSurface(IDirect3DDevice9* device, const char* caller) {
    KyDX9Renderer* renderer = KyDX9Renderer::GetCurrent();
    IDirect3D9* d3d = KyDX9Direct3D::GetDirect3D();
    const uint32_t width = m_pkBuffer != nullptr ? m_pkBuffer->GetWidth() : 0;
    const uint32_t height = m_pkBuffer != nullptr ? m_pkBuffer->GetHeight() : 0;
    // Starts as a failure, so a missing renderer or Direct3D object takes the same warning path as
    // an unsupported format.
    HRESULT result = D3DERR_INVALIDCALL;
    if (renderer != nullptr && d3d != nullptr) {
        result = d3d->CheckDeviceFormat(renderer->GetAdapter(), renderer->GetDeviceType(), renderer->GetAdapterFormat(),
                                        D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, m_eDeviceFormat);
    }
    if (FAILED(result)) {
        KyRenderer::Warning("%s> FAILED %s", caller, KyDX9Renderer::GetResultName(result));
        return false;
    }
    IDirect3DSurface9* surface = nullptr;
    // The word is split back into type and quality: 0x0400 asks for 4 samples at quality 0. FALSE
    // keeps the depth contents when another depth surface is set, unlike the chain's buffer.
    result = device->CreateDepthStencilSurface(width, height, m_eDeviceFormat, KyDX9Multisample::ToType(m_uiMultisample),
                                               KyDX9Multisample::ToQuality(m_uiMultisample), FALSE, &surface);
    if (FAILED(result)) {
        KyRenderer::Warning("%s> FAILED %s", caller, KyDX9Renderer::GetResultName(result));
        return false;
    }
    if (!AdoptSurface(surface)) {
        ReleaseSurface();
        return false;
    }
    return true;
}

bool KyDX9AdditionalDepthStencilBufferData::Recreate(IDirect3DDevice9* device) {
    if (m_eDeviceFormat == D3DFMT_UNKNOWN || device == nullptr) return false;
    // No resize is needed: the new surface takes its size from the engine buffer, which did not
    // change.
    return MakeSurface(device, "KyDX9AdditionalDepthStencilBufferData::Recreate");
}

uint32_t KyDX9AdditionalDepthStencilBufferData::GetInstanceCount() {
    AdditionalList& list = GetAdditional();
    tov::ScopedLock guard(list.lock);
    return list.count;
}

void KyDX9AdditionalDepthStencilBufferData::ShutdownAll() {
    AdditionalList& list = GetAdditional();
    tov::ScopedLock guard(list.lock);
    // The lock is held for the whole walk, so no entry can be linked or unlinked meanwhile. The
    // buffers stay in the list without their surfaces, which is how RecreateAll finds them again.
    for (KyDX9AdditionalDepthStencilBufferData* data = list.first; data != nullptr; data = data->m_pkNext)
        data->Shutdown();
}

void KyDX9AdditionalDepthStencilBufferData::RecreateAll(IDirect3DDevice9* device) {
    AdditionalList& list = GetAdditional();
    tov::ScopedLock guard(list.lock);
    // The result is not looked at, so one failure does not stop the others. A buffer that fails
    // after ShutdownAll stays without a surface, and its SetDepthTarget returns false.
    for (KyDX9AdditionalDepthStencilBufferData* data = list.first; data != nullptr; data = data->m_pkNext)
        data->Recreate(device);
}
