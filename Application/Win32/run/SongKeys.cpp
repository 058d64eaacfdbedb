// The player's keys while a song plays.
#include "Application/Win32/run/SongKeys.h"

#include "Application/Win32/session/music/MusicService.h"
#include "tov/Log/Log.h"
#include "tov/Services/ServiceManager.h"

SongKeys::SongKeys(InputService* service) : m_service(service) {
    if (m_service != nullptr) m_service->AddEventObserver(this);
}

SongKeys::~SongKeys() {
    Detach();
}

void SongKeys::Detach() {
    if (m_service != nullptr) m_service->RemoveEventObserver(this);
    m_service = nullptr;
}

void SongKeys::OnInputEvent(const tov::utf8string& name, int32_t, float, float, float, float) {
    TQMusicService* session = TQMusicService::GetSession();
    if (session == nullptr || !session->IsGameRunning()) return;
    if (name == kPauseEvent) {
        session->TogglePause();
        TOV_LOG(tov::kLogLvl0, "keys: the song is %s", session->IsPaused() ? "paused" : "playing");
    } else if (name == kQuitEvent) {
        // The quit to the result: the song ends as an interrupt ends it.
        TOV_LOG(tov::kLogLvl0, "keys: quit; the song ends as a quit");
        tov::ServiceManager::RequestInterrupt();
    }
}
