// The game window's title while a song plays.
#include "Application/Win32/run/WindowTitle.h"

#include "platform/window/Window.h"
#include "tov/Platform/Win32PlatformService.h"
#include "tov/Services/ServiceManager.h"

// A null or empty song drops the separator as well, so (nullptr, true) gives "Fretvault (paused)".
std::string SongWindowTitle(const char* song, bool paused) {
    std::string title = "Fretvault";
    if (song != nullptr && song[0] != '\0') title += std::string(" - ") + song;
    title += paused ? " (paused)" : " (playing)";
    return title;
}

void SongWindowTitleKeeper::Show(tov::ServiceManager* manager, const char* song, bool paused) {
    std::string title = SongWindowTitle(song, paused);
    if (title == m_shown || manager == nullptr) return;
    auto* platform = manager->GetSystemServiceAs<tov::Win32PlatformService>();
    if (platform == nullptr || platform->GetWindow() == win32::kNoWindow) return;
    // The title is remembered only once the call reports success, so a failed call, like a missing
    // window above, is tried again at the next Show.
    if (win32::SetWindowTextA(platform->GetWindow(), title.c_str())) m_shown = std::move(title);
}
