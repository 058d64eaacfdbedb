// The recording renderer's log and injected failures.
#include "engine/testsupport/RecordingRenderer.h"

namespace kytest {

RecordingRenderer::RecordingRenderer() = default;
RecordingRenderer::~RecordingRenderer() = default;

bool RecordingRenderer::Log(Record record) {
    uint32_t& failures = m_failures[static_cast<int>(record.call)];
    record.succeeded = failures == 0;
    if (failures > 0) --failures;
    if (m_recording) m_log.push_back(record);
    return record.succeeded;
}

std::vector<RecordingRenderer::Record> RecordingRenderer::Find(Call call) const {
    std::vector<Record> found;
    for (const Record& record : m_log)
        if (record.call == call) found.push_back(record);
    return found;
}

void RecordingRenderer::FailNext(Call call, uint32_t times) {
    m_failures[static_cast<int>(call)] += times;
}

KyRenderTargetGroup* RecordingRenderer::GetGroup(uint32_t index) {
    return index < kGroupCount ? reinterpret_cast<KyRenderTargetGroup*>(&m_groups[index]) : nullptr;
}

int32_t RecordingRenderer::GroupNumber(const KyRenderTargetGroup* group) const {
    const char* address = reinterpret_cast<const char*>(group);
    if (address < m_groups || address >= m_groups + kGroupCount) return -1;
    return static_cast<int32_t>(address - m_groups);
}

KyRenderTargetGroup* RecordingRenderer::GetDefaultRenderTargetGroup() const {
    return const_cast<RecordingRenderer*>(this)->GetGroup(0);
}

bool RecordingRenderer::ReleasePropertyRendererData(KyProperty* property) {
    ++releasedProperties;
    return true;
}

bool RecordingRenderer::ReleaseEffectRendererData(KyDynamicEffect* effect) {
    ++releasedEffects;
    return true;
}

bool RecordingRenderer::CreateGPUProgramCache(KyMaterial*, bool autoSave, bool, bool, bool, const char* directory) {
    lastCacheAutoSave = autoSave;
    lastCacheDirectory = directory;
    return true;
}

bool RecordingRenderer::BeginFrameImpl() {
    return Log({Call::kBeginFrame});
}

bool RecordingRenderer::EndFrameImpl() {
    return Log({Call::kEndFrame});
}

bool RecordingRenderer::DisplayFrameImpl() {
    return Log({Call::kDisplayFrame});
}

void RecordingRenderer::ClearBufferImpl(const KyRect* rect, uint32_t clearMode) {
    Record record{Call::kClear};
    record.clearMode = clearMode;
    record.hasRect = rect != nullptr;
    if (rect != nullptr) record.rect = *rect;
    Log(record);
}

void RecordingRenderer::SetCameraDataImpl(const KyPoint3& location, const KyPoint3& direction, const KyPoint3& up,
                                          const KyPoint3& right, const KyFrustum& frustum, const KyRect& viewport) {
    Record record{Call::kSetCamera};
    record.location = location;
    record.direction = direction;
    record.up = up;
    record.right = right;
    record.frustum = frustum;
    record.viewport = viewport;
    m_camera = record;
    Log(record);
}

void RecordingRenderer::SetScissorRectImpl(const KyRect* rect) {
    Record record{Call::kScissor};
    record.hasRect = rect != nullptr;
    if (rect != nullptr) record.rect = *rect;
    Log(record);
}

void RecordingRenderer::SetScreenSpaceCameraDataImpl(const KyRect* viewport) {
    Record record{Call::kScreenSpaceCamera};
    record.hasRect = viewport != nullptr;
    if (viewport != nullptr) record.rect = *viewport;
    Log(record);
}

void RecordingRenderer::GetCameraDataImpl(KyPoint3& location, KyPoint3& direction, KyPoint3& up, KyPoint3& right,
                                          KyFrustum& frustum, KyRect& viewport) {
    location = m_camera.location;
    direction = m_camera.direction;
    up = m_camera.up;
    right = m_camera.right;
    frustum = m_camera.frustum;
    viewport = m_camera.viewport;
}

bool RecordingRenderer::BeginUsingRenderTargetGroupImpl(KyRenderTargetGroup* group, uint32_t clearMode) {
    Record record{Call::kBeginGroup};
    record.group = GroupNumber(group);
    record.clearMode = clearMode;
    if (!Log(record) || record.group < 0) return false;
    m_current = group;
    return true;
}

bool RecordingRenderer::EndUsingRenderTargetGroupImpl(bool, uint32_t) {
    if (!Log({Call::kEndGroup})) return false;
    m_last = m_current;
    m_current = nullptr;
    return true;
}

void RecordingRenderer::RenderMeshImpl(KyRenderObject*) {
    Log({Call::kRenderMesh});
}

}  // namespace kytest
