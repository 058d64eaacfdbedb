// The renderer base: frame protocol, group binding, the renderer lock,
// reports, shader macros and the program-cache registry.
//
// [SECTION] Life and reports
// [SECTION] Frames and groups
// [SECTION] Guarded drawing calls and the lock
// [SECTION] Macros, caches, materials and shaders
#include "engine/main/render/KyRenderer.h"

#include <cstdarg>
#include <cstring>

#include "engine/main/materials/KyStandardMaterial.h"
#include "engine/main/render/Ky2DBuffer.h"
#include "engine/main/render/KyCamera.h"
#include "engine/main/scene/KyRenderObject.h"
#include "engine/main/materials/KyGPUProgramCache.h"
#include "engine/main/shaders/KyShader.h"
#include "tov/System/TextHelpers.h"

// Clears, camera calls and mesh draws pass a state check here before they reach the concrete
// renderer's Impl half. Frame calls move m_eFrameState, binding a group sets
// m_bRenderTargetGroupBound and takes the renderer lock, and CanDraw wants both an open frame and
// a bound group. A failed bind, a successful unbind, the end of a frame and destruction each give
// that lock back. Reports and the static release calls go through s_reportHook and s_renderer and
// do nothing while these are null; macros and program caches live in tables keyed by name.
KY_IMPLEMENT_RTTI(KyRenderer, KyObject)

namespace {

// Set and cleared at start-up and shutdown only.
KyRenderer* s_renderer = nullptr;
KyRendererReportHook* s_reportHook = nullptr;

// Report uses these values as indexes into kPrefixes, so both must keep the same order.
enum class ReportKind { kMessage, kWarning, kError };

void Report(ReportKind kind, const char* format, va_list arguments) {
    if (s_reportHook == nullptr) return;
    static constexpr const char* kPrefixes[] = {"KyRenderer MESSAGE: ", "KyRenderer WARNING: ", "KyRenderer ERROR: "};
    // Holds 1022 characters, a newline and the terminator. After the 20 characters of the message
    // prefix, the formatter gets 1022 + 1 - 20 = 1003 bytes, so at most 1002 characters of text;
    // the newline then lands at index 1022 and the terminator at 1023, the last byte.
    char line[1024];
    const char* prefix = kPrefixes[static_cast<int>(kind)];
    const size_t prefixLength = std::strlen(prefix);
    std::memcpy(line, prefix, prefixLength);
    // The text is cut so that the line keeps room for its newline.
    tov::Vsnprintf(line + prefixLength, KyRenderer::kMaxReportLine + 1 - prefixLength, format, arguments);
    size_t length = std::strlen(line);
    // Text that ends in its own newline is left alone; text that was cut has lost it and gets one
    // here.
    if (length == 0 || line[length - 1] != '\n') {
        line[length++] = '\n';
        line[length] = '\0';
    }
    switch (kind) {
        case ReportKind::kMessage: s_reportHook->ReportMessage(line); break;
        case ReportKind::kWarning: s_reportHook->ReportWarning(line); break;
        case ReportKind::kError: s_reportHook->ReportError(line); break;
    }
}

}  // namespace

// =====================================================================
// [SECTION] Life and reports
// =====================================================================

KyRenderer::KyRenderer() {
    s_renderer = this;
    // If this allocation fails, both material pointers are null, and GetDefaultMaterial answers
    // null until a concrete renderer sets a material.
    m_spInitialDefaultMaterial = new (std::nothrow) KyStandardMaterial();
    if (m_spInitialDefaultMaterial) m_spInitialDefaultMaterial->AddDefaultFallbacks();
    m_spDefaultMaterial = m_spInitialDefaultMaterial.Get();
}

KyRenderer::~KyRenderer() {
    // Withdrawn before the members go, so a release call made while materials are destroyed finds
    // no renderer instead of reaching a pure virtual whose implementation went with the derived
    // class. The test leaves a renderer published later in place.
    if (s_renderer == this) s_renderer = nullptr;
    // A group still bound holds the lock, which must be free to go.
    if (m_bRenderTargetGroupBound) {
        // Unlocks directly, not through UnlockRenderer: the derived part is already destroyed, so
        // OnLastUnlock would reach only the empty base version.
        m_bRenderTargetGroupBound = false;
        m_kRendererLock.Unlock();
    }
    m_kGlobalMacros.RemoveAll();
    for (uint32_t i = 0; i < m_kTypeMacroMaps.GetSize(); ++i) tov::DeleteObject(m_kTypeMacroMaps.GetAt(i));
    m_kTypeMacroMaps.RemoveAll();
    m_kTypeMacros.RemoveAll();
    m_kProgramCaches.RemoveAll();
    m_spErrorShader = nullptr;
    m_spDefaultMaterial = nullptr;
    m_spInitialDefaultMaterial = nullptr;
}

void KyRenderer::SetCurrentDefaultMaterial(KyMaterial* material) {
    if (material != nullptr)
        m_spDefaultMaterial = material;
    else
        m_spDefaultMaterial = m_spInitialDefaultMaterial.Get();
}

void KyRenderer::Message(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    Report(ReportKind::kMessage, format, arguments);
    va_end(arguments);
}

void KyRenderer::Warning(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    Report(ReportKind::kWarning, format, arguments);
    va_end(arguments);
}

void KyRenderer::Error(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    Report(ReportKind::kError, format, arguments);
    va_end(arguments);
}

void KyRenderer::SetReportHook(KyRendererReportHook* hook) {
    s_reportHook = hook;
}

void KyRenderer::ClearReportHook() {
    s_reportHook = nullptr;
}

KyRenderer* KyRenderer::GetRenderer() {
    return s_renderer;
}

void KyRenderer::ClearRenderer() {
    s_renderer = nullptr;
}

void KyRenderer::ReleasePropertyData(KyProperty* property) {
    if (s_renderer != nullptr) s_renderer->ReleasePropertyRendererData(property);
}

void KyRenderer::ReleaseEffectData(KyDynamicEffect* effect) {
    if (s_renderer != nullptr) s_renderer->ReleaseEffectRendererData(effect);
}

void KyRenderer::GetDebugStrings(KyDebugStringArray& strings) const {
    KyObject::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(GetRTTI()->GetName()));
}

// =====================================================================
// [SECTION] Frames and groups
// =====================================================================

bool KyRenderer::BeginFrame() {
    // The state is tested first, so a call at the wrong time never reaches the device. It changes
    // only after the device has begun, so a failed begin leaves the renderer idle and can be
    // repeated.
    if (m_eFrameState != kFrameIdle || !BeginFrameImpl()) return false;
    m_eFrameState = kFrameOpen;
    return true;
}

bool KyRenderer::EndFrame() {
    if (m_eFrameState != kFrameOpen) return false;
    // Must come before EndFrameImpl, so that the group is ended while the device's frame is still
    // open.
    ReleaseBoundGroup("EndFrame");
    const bool ended = EndFrameImpl();
    // A frame the device failed to end goes straight back to idle: DisplayFrame refuses it and the
    // next BeginFrame can start.
    m_eFrameState = ended ? kFrameEnded : kFrameIdle;
    return ended;
}

bool KyRenderer::DisplayFrame() {
    if (m_eFrameState != kFrameEnded) return false;
    const bool displayed = DisplayFrameImpl();
    // Idle even when the display failed, so one failure does not block later frames; the frame
    // counter then keeps its value.
    m_eFrameState = kFrameIdle;
    if (displayed) ++m_uiFrameID;
    return displayed;
}

// Uses the same device halves as a displayed frame; only the state differs. EndFrame and
// DisplayFrame refuse kFrameRenderOnly, so such a frame can end only through EndRenderOnlyFrame.
bool KyRenderer::BeginRenderOnlyFrame() {
    if (m_eFrameState != kFrameIdle || !BeginFrameImpl()) return false;
    m_eFrameState = kFrameRenderOnly;
    return true;
}

bool KyRenderer::EndRenderOnlyFrame() {
    if (m_eFrameState != kFrameRenderOnly) return false;
    ReleaseBoundGroup("EndRenderOnlyFrame");
    const bool ended = EndFrameImpl();
    m_eFrameState = kFrameIdle;
    return ended;
}

void KyRenderer::ReleaseBoundGroup(const char* caller) {
    if (!m_bRenderTargetGroupBound) return;
    // The group was never unbound, or its unbinding failed: one more try,
    // then the framework lets go either way, so the lock is free for the
    // threads that make resources and the next frame can bind again.
    Warning("KyRenderer::%s> A render target group is still bound; releasing it.", caller);
    EndUsingRenderTargetGroupImpl(true, 0);
    m_pkBindingGroup = nullptr;
    m_bRenderTargetGroupBound = false;
    UnlockRenderer();
}

bool KyRenderer::BeginUsingRenderTargetGroup(KyRenderTargetGroup* group, uint32_t clearMode) {
    // Groups do not nest: a second bind fails until the first group is unbound.
    if ((m_eFrameState != kFrameOpen && m_eFrameState != kFrameRenderOnly) || m_bRenderTargetGroupBound) return false;
    if (group == nullptr) {
        Warning("KyRenderer::BeginUsingRenderTargetGroup> Failed - NULL pointer for render target. Call "
                "BeginUsingDefaultRenderTargetGroup if you intended to use the backbuffer instead.");
        return false;
    }
    // Taken before the device half runs and given back if that fails. After a success it stays
    // held on return, so the same thread must unbind, and other threads that want the lock wait
    // until then.
    LockRenderer();
    m_pkBindingGroup = group;
    if (!BeginUsingRenderTargetGroupImpl(group, clearMode)) {
        m_pkBindingGroup = nullptr;
        UnlockRenderer();
        return false;
    }
    m_bRenderTargetGroupBound = true;
    return true;
}

bool KyRenderer::BeginUsingDefaultRenderTargetGroup(uint32_t clearMode) {
    return BeginUsingRenderTargetGroup(GetDefaultRenderTargetGroup(), clearMode);
}

bool KyRenderer::EndUsingRenderTargetGroup(bool value1, uint32_t value2) {
    if ((m_eFrameState != kFrameOpen && m_eFrameState != kFrameRenderOnly) || !m_bRenderTargetGroupBound)
        return false;
    // On failure the flag and the lock stay as they are, so the caller may try again; failing
    // that, ReleaseBoundGroup lets the group go at the end of the frame.
    if (!EndUsingRenderTargetGroupImpl(value1, value2)) return false;
    m_pkBindingGroup = nullptr;
    m_bRenderTargetGroupBound = false;
    UnlockRenderer();
    return true;
}

// =====================================================================
// [SECTION] Guarded drawing calls and the lock
// =====================================================================

void KyRenderer::ClearBuffer(const KyRect* rect, uint32_t clearMode) {
    if (CanDraw()) ClearBufferImpl(rect, clearMode);
}

void KyRenderer::SetCameraData(const KyCamera* camera) {
    if (!CanDraw() || camera == nullptr) return;
    SetCameraDataImpl(camera->GetWorldLocation(), camera->GetWorldDirection(), camera->GetWorldUpVector(),
                      camera->GetWorldRightVector(), camera->GetViewFrustum(), camera->GetViewPort());
}

void KyRenderer::SetCameraData(const KyPoint3& location, const KyPoint3& direction, const KyPoint3& up,
                               const KyPoint3& right, const KyFrustum& frustum, const KyRect& viewport) {
    if (CanDraw()) SetCameraDataImpl(location, direction, up, right, frustum, viewport);
}

void KyRenderer::GetCameraData(KyPoint3& location, KyPoint3& direction, KyPoint3& up, KyPoint3& right,
                               KyFrustum& frustum, KyRect& viewport) {
    // Without an open frame and a bound group, the outputs keep whatever the caller had in them.
    if (CanDraw()) GetCameraDataImpl(location, direction, up, right, frustum, viewport);
}

void KyRenderer::SetScreenSpaceCameraData(const KyRect* viewport) {
    if (CanDraw()) SetScreenSpaceCameraDataImpl(viewport);
}

void KyRenderer::ConvertFromNormalizedToPixels(float x, float y, uint32_t& pixelX, uint32_t& pixelY) {
    pixelX = 0;
    pixelY = 0;
    const Ky2DBuffer* back = GetDefaultBackBuffer();
    if (back == nullptr) return;
    // A script's NaN or a position off the screen must not reach the
    // conversion to an unsigned number.
    const auto scale = [](float unit, uint32_t size) {
        // NaN fails the first comparison and becomes 0. For a width of 1280, 0.25 gives 320, -3
        // gives 0, and 1 or more gives 1280, the far edge, which is one past the last pixel index.
        const double held = unit >= 0.0f ? (unit <= 1.0f ? unit : 1.0) : 0.0;
        return static_cast<uint32_t>(held * size);
    };
    pixelX = scale(x, back->GetWidth());
    pixelY = scale(y, back->GetHeight());
}

void KyRenderer::SetScissorRect(const KyRect* rect) {
    if (CanDraw()) SetScissorRectImpl(rect);
}

void KyRenderer::RenderMesh(KyRenderObject* renderObject) {
    if (CanDraw() && renderObject != nullptr) RenderMeshImpl(renderObject);
}

void KyRenderer::LockRenderer() {
    m_kRendererLock.Lock();
    // Read with the lock held, so no other thread can change the count. A nested lock, such as one
    // taken while a group is bound, goes from 1 to 2 and back without running either hook.
    if (m_kRendererLock.GetLockCount() == 1) OnFirstLock();
}

void KyRenderer::UnlockRenderer() {
    // Tested before unlocking, so that OnLastUnlock still runs under the lock; afterwards another
    // thread may already hold it.
    if (m_kRendererLock.GetLockCount() == 1) OnLastUnlock();
    m_kRendererLock.Unlock();
}

// =====================================================================
// [SECTION] Macros, caches, materials and shaders
// =====================================================================

KyShaderMacroMap* KyRenderer::GetShaderMacroMap(const KyFixedString& fileType, bool create) {
    if (!fileType.Exists() || fileType.GetLength() == 0) return nullptr;
    KyShaderMacroMap* map = nullptr;
    if (m_kTypeMacros.GetAt(fileType, map) || !create) return map;
    map = tov::NewObject<KyShaderMacroMap>();
    if (map == nullptr) return nullptr;
    if (m_kTypeMacroMaps.Add(map) == KyTArray<KyShaderMacroMap*>::kMaxSize || !m_kTypeMacros.SetAt(fileType, map)) {
        m_kTypeMacroMaps.RemoveAt(static_cast<uint32_t>(m_kTypeMacroMaps.Find(map)));
        tov::DeleteObject(map);
        return nullptr;
    }
    return map;
}

void KyRenderer::AddShaderMacro(const KyFixedString& name, const KyFixedString& value, const KyFixedString& fileType) {
    if (!name.Exists() || name.GetLength() == 0) return;
    KyShaderMacroMap* map = fileType.Exists() && fileType.GetLength() > 0 ? GetShaderMacroMap(fileType, true)
                                                                         : &m_kGlobalMacros;
    if (map != nullptr) map->Insert(name, value);
}

// Each name is inserted from its strongest source alone. With A = 1 globally, A = 2 for the file
// type and A = 3 explicit, the first two passes skip A and the last inserts 3. Entries already in
// result are not cleared, so it must start empty to hold these macros alone.
void KyRenderer::GetShaderMacros(const KyFixedString& fileType, const KyShaderMacroMap* explicitMacros,
                                 KyShaderMacroMap& result) {
    const KyShaderMacroMap* typeMacros = GetShaderMacroMap(fileType, false);
    auto overridden = [explicitMacros](const KyFixedString& name) {
        return explicitMacros != nullptr && explicitMacros->Contains(name);
    };
    m_kGlobalMacros.ForEach([&](const KyFixedString& name, const KyFixedString& value) {
        if ((typeMacros == nullptr || !typeMacros->Contains(name)) && !overridden(name)) result.Insert(name, value);
    });
    if (typeMacros != nullptr) {
        typeMacros->ForEach([&](const KyFixedString& name, const KyFixedString& value) {
            if (!overridden(name)) result.Insert(name, value);
        });
    }
    if (explicitMacros != nullptr)
        explicitMacros->ForEach([&](const KyFixedString& name, const KyFixedString& value) { result.Insert(name, value); });
}

// A null cache is refused because LoadGPUProgramCaches calls the registered caches without testing
// for null.
bool KyRenderer::RegisterGPUProgramCache(const KyFixedString& name, KyGPUProgramCache* cache) {
    return name.Exists() && cache != nullptr && m_kProgramCaches.SetAt(name, cache);
}

KyGPUProgramCache* KyRenderer::FindGPUProgramCache(const KyFixedString& name) const {
    KyPointer<KyGPUProgramCache> cache;
    m_kProgramCaches.GetAt(name, cache);
    // The local reference ends on return; the registry's own reference keeps the cache alive for
    // the caller.
    return cache;
}

void KyRenderer::GetGPUProgramCacheNames(KyTArray<KyFixedString>& names) const {
    m_kProgramCaches.ForEach([&names](const KyFixedString& name, const KyPointer<KyGPUProgramCache>&) { names.Add(name); });
}

void KyRenderer::LookUpRendererResource(const KyFixedString& name, const char* argument) {
    KyGPUProgramCache* cache = FindGPUProgramCache(name);
    if (cache == nullptr) return;
    KyPointer<KyGPUProgramCache> companion = cache->CreateCompanion(argument);
    if (companion) cache->Merge(*companion);
}

bool KyRenderer::LoadGPUProgramCaches(uint32_t count) {
    bool workLeft = false;
    m_kProgramCaches.ForEach([&](const KyFixedString&, const KyPointer<KyGPUProgramCache>& cache) {
        // ForEach has no early exit here, so once a cache has work left, this test skips the rest.
        // A cache that cannot begin loading does not count as work left, so it cannot keep the
        // caller's loop going.
        if (workLeft || cache->IsLoaded() || !cache->BeginLoad()) return;
        if (cache->LoadEntries(count)) {
            workLeft = true;
            return;
        }
        // Reached when this cache has no entries left. The walk then goes on and the next cache
        // gets the full count again: with a count of 10, a first cache that finishes its last 3
        // still lets the second load 10.
        cache->EndLoad();
    });
    return workLeft;
}

bool KyRenderer::SetUpProgramCache(KyMaterial* material) {
    // Must precede the call below, which reads the setting back as an argument. The setting is
    // static, so it stays off afterwards for other caches too.
    KyGPUProgramCache::SetAutoSave(false);
    return CreateGPUProgramCache(material, KyGPUProgramCache::GetAutoSave(), KyGPUProgramCache::GetWriteProgramText(),
                                 KyGPUProgramCache::GetLoadOnCreate(), KyGPUProgramCache::GetLock(),
                                 KyGPUProgramCache::GetDefaultDirectory());
}

const KyPixelFormat* KyRenderer::FindDefaultDepthStencilFormat(const KyPixelFormat* format) const {
    return FindClosestDepthStencilFormat(format, 24, 8);
}

KyDepthStencilBuffer* KyRenderer::CreateDepthStencilBuffer(Ky2DBuffer* colorBuffer) {
    if (colorBuffer == nullptr) return nullptr;
    const KyPixelFormat* depthFormat = FindDefaultDepthStencilFormat(colorBuffer->GetPixelFormat());
    if (depthFormat == nullptr) return nullptr;
    const Ky2DBuffer::RendererData* data = colorBuffer->GetRendererData();
    // A colour buffer without renderer data has no multisample setting to copy, so the marker for
    // none is passed instead.
    const uint32_t multisample = data != nullptr ? data->GetMultisample() : Ky2DBuffer::kNoMultisampleSetting;
    return KyDepthStencilBuffer::Create(colorBuffer->GetWidth(), colorBuffer->GetHeight(), this, depthFormat,
                                        multisample);
}

void KyRenderer::SetErrorShader(KyShader* shader) {
    // Because null is ignored, an error shader can be replaced here but not removed; the
    // destructor drops it.
    if (shader == nullptr || shader == m_spErrorShader) return;
    m_spErrorShader = shader;
}

void KyRenderer::ApplyDefaultMaterial(KyRenderObject* renderObject) {
    if (renderObject != nullptr)
        renderObject->ApplyMaterialAndActivate(m_spDefaultMaterial, KyMaterialInstance::kNoExtraData);
}
