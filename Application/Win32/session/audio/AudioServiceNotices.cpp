// The audio service's end notices: posted with the event, marked on the
// engine's thread when it ends, handed to the main thread afterwards.
#include "Application/Win32/session/audio/AudioService.h"

// Each posted event with a notice has one record in a list shared under m_noticeLock. The record's
// address travels as the callback's cookie, the end callback sets its ended flag, and
// TakeEndedNotices later hands out the flagged records. A record must therefore keep its address
// from the post until it is taken.
uint32_t AudioService::PostEventWithNotice(const char* eventName, uint64_t entity,
                                           const char* notice, bool flag) {
    if (eventName == nullptr || eventName[0] == '\0') return 0;
    EventNotice* record = nullptr;
    {
        std::lock_guard<std::mutex> hold(m_noticeLock);
        m_notices.push_back(
            EventNotice{eventName, entity, notice != nullptr ? notice : "", flag, false, this});
        record = &m_notices.back();
    }
    // Posted with the lock released, because OnNoticeEvent takes the same lock.
    const uint32_t playingId = PostEvent(eventName, kEventEnded, &OnNoticeEvent, record);
    if (playingId == 0) {
        std::lock_guard<std::mutex> hold(m_noticeLock);
        // Matched by address, so another notice with the same event and entity stays.
        m_notices.remove_if([record](const EventNotice& entry) { return &entry == record; });
    }
    return playingId;
}

void AudioService::OnNoticeEvent(uint32_t callbackKind, uint32_t, void* cookie) {
    auto* record = static_cast<EventNotice*>(cookie);
    if (record == nullptr || (callbackKind & kEventEnded) == 0) return;
    std::lock_guard<std::mutex> hold(record->service->m_noticeLock);
    record->ended = true;
}

std::vector<AudioService::EventNotice> AudioService::TakeEndedNotices() {
    std::vector<EventNotice> ended;
    std::lock_guard<std::mutex> hold(m_noticeLock);
    for (auto at = m_notices.begin(); at != m_notices.end();) {
        if (!at->ended) {
            ++at;
            continue;
        }
        // Copied before the erase destroys the record; records still playing stay in place for
        // their callback.
        ended.push_back(*at);
        at = m_notices.erase(at);
    }
    return ended;
}

size_t AudioService::GetPendingNoticeCount() {
    std::lock_guard<std::mutex> hold(m_noticeLock);
    return m_notices.size();
}
