// The game's shader sort processor and its render-list hook.
#include "game/presentation/render/ShaderSortDirectionProcessor.h"

#include <algorithm>

const KyRTTI KyShaderSortDirectionProcessor::ms_RTTI("KyShaderSortDirectionProcessor",
                                                     &KyShaderSortProcessor::ms_RTTI);

void TQRenderListHook::Collect(KyRenderObject* object) {
    if (object == nullptr) return;
    if (std::find(m_collected.begin(), m_collected.end(), object) == m_collected.end())
        m_collected.push_back(object);
}

KyShaderSortDirectionProcessor::KyShaderSortDirectionProcessor()
    : KyShaderSortProcessor(32, 37, 512, 128) {}

void KyShaderSortDirectionProcessor::BeforeProcessList(const KyVisibleArray& visible,
                                                       KyVisibleArray& output, void* data) {
    const bool hooked =
        m_spHook && data != nullptr && *static_cast<const uint8_t*>(data) != 0;
    if (hooked) {
        switch (m_spHook->GetMode()) {
        case TQRenderListHook::kNotify:
            m_spHook->OnNotify();
            break;
        case TQRenderListHook::kCollect:
            m_spHook->OnCollectStart();
            break;
        case TQRenderListHook::kSuppress:
            ++m_suppressed;
            m_spHook->OnSuppress();
            return;
        default:
            break;
        }
    }
    KyShaderSortProcessor::BeforeProcessList(visible, output, data);
    if (hooked && m_spHook->GetMode() == TQRenderListHook::kCollect) m_spHook->OnCollectEnd();
}
