// The desktop side of the application: the platform service, the renderer
// tag and the game window's procedure.
#include "Application/Win32/startup/MainService_Win32.h"

#include <time.h>

#include <cstdio>

#include "Application/Win32/content/DLCService.h"
#include "Application/Win32/profiles/ProfileService.h"
#include "Application/Win32/run/InputEventLog.h"
#include "Application/Win32/run/SongKeys.h"
#include "Application/Win32/session/inputs/InputSource.h"
#include "Application/Win32/session/inputs/SessionPadPolicy.h"
#include "Application/Win32/session/music/MusicService.h"
#include "Application/Win32/startup/StartUpChecks.h"
#include "Application/Win32/startup/StartUpFailure.h"
#include "engine/main/system/KySystem.h"
#include "game/presentation/localization/Localization.h"
#include "game/ui/service/GFxActionscript.h"
#include "game/ui/service/GFxService.h"
#include "game/ui/service/GFxValueWrapper.h"
#include "platform/gpu/DeviceFactory.h"
#include "platform/sdl/SdlDesktop.h"
#include "platform/window/MessageQueue.h"
#include "platform/window/Window.h"
#include "runtime/tun/Lua/SchedulerLua.h"
#include "tov/Config/ConfigSection.h"
#include "tov/Config/IConfigManager.h"
#include "tov/Log/Log.h"
#include "tov/Math/ValueText.h"
#include "tov/Messages/MessageService.h"
#include "tov/Platform/Win32PlatformService.h"

TOV_IMPLEMENT_CLASS(MainService_Win32, MainService)

namespace {

constexpr const char* kWindowName = "Fretvault";
constexpr uint32_t kHelpMessage = 0x0053;  // WM_HELP
constexpr int32_t kForceMinimise = 11;     // SW_FORCEMINIMIZE

}  // namespace

MainService_Win32::MainService_Win32() = default;
MainService_Win32::~MainService_Win32() = default;

void MainService_Win32::Shutdown() {
    // It observes the input service, which goes with the manager.
    if (m_songKeys != nullptr) m_songKeys->Detach();
    m_songKeys.reset();
    MainService::Shutdown();
    // SDL's video stays up for the process once it drew: the GL driver it
    // loaded stays loaded too, so what the driver holds is not read as leaks
    // of a module gone.
    if (m_desktop != nullptr) win32::KeepGlDriverModulesLoaded();
    m_desktop.reset();
}

void MainService_Win32::OpenScreen() {
    tov::ServiceManager* manager = GetServiceManager();
    auto* config = manager->GetSystemServiceAs<tov::IConfigManager>();
    gpu::DeviceChoice choice;
    if (config == nullptr ||
        !gpu::ParseDeviceKind(config->GetValueString("Headless.Renderer").c_str(), &choice) ||
        !choice.window) {
        return;
    }
    std::string error;
    m_desktop = win32::SdlDesktop::Open(&error);
    if (m_desktop == nullptr) {
        TOV_LOG(tov::kLogLvl0, "window: none on the screen (%s)", error.c_str());
        return;
    }
    TOV_LOG(tov::kLogLvl0, "window: on the screen; closing it ends the run as a quit");
}

bool MainService_Win32::Init(win32::ModuleHandle instance, win32::ModuleHandle previousInstance,
                             int32_t argumentCount, const char* const* arguments) {
    if (!MainService::Init(instance, previousInstance, argumentCount, arguments)) return false;
    // The Flash UI service: the movies, their input and the window's keys
    // and mouse (WindowProc hands it what it does not handle itself). At
    // 1150 unless the service settings move it or switch it off.
    if (IsServiceEnabled(GFxService::kClassID, true)) {
        tov::SmartPointer<GFxService> flash(new GFxService());
        RegisterService(GFxService::kClassID, flash, GFxService::kApplicationPriority, true);
        // The fonts' languages and "$[" texts are the session's localization.
        GFxService::LanguagePort language;
        language.currentLanguage = []() -> std::string {
            TQMusicService* session = TQMusicService::GetSession();
            TQLocalization* localization = session != nullptr ? session->GetLocalization() : nullptr;
            return localization != nullptr ? localization->GetLanguageText().c_str() : "";
        };
        language.localize = [](const char* text, std::string* out) {
            TQMusicService* session = TQMusicService::GetSession();
            TQLocalization* localization = session != nullptr ? session->GetLocalization() : nullptr;
            if (localization == nullptr) return false;
            *out = localization->Localize(tov::utf8string(text)).c_str();
            return true;
        };
        language.installTranslator = [](uikit::Loader* loader) {
            uikit::Ptr<TQLocalizationTranslator> translator =
                uikit::Ptr<TQLocalizationTranslator>::Adopt(TQLocalization::GetGlobalTranslator());
            return TQLocalization::InstallTranslator(loader, translator.Get());
        };
        flash->SetLanguagePort(std::move(language));
        // The Flash value wrappers and the data stream's GetObject, and the
        // movies' calls and variables ("toskGFx").
        tun::RegisterLuaModuleOpener(&luaopen_GFxValues);
        tun::RegisterLuaModuleOpener(&luaopen_toskGFx);
    }
    if (!RegisterInputService()) return false;
    OpenScreen();
    // The window and its message pump, at the service's own priority (6500).
    tov::SmartPointer<tov::Win32PlatformService> platform(
        new tov::Win32PlatformService(instance, 0, 0, win32::SW_SHOWNORMAL));
    platform->SetClassName(kWindowName);
    platform->SetTitle(kWindowName);
    platform->SetIcons(kIconResource, kIconResource);
    platform->SetWindowProcedure(&MainService_Win32::WindowProc);
    platform->SetApplication(this);
    RegisterService(tov::Win32PlatformService::kClassID, platform, platform->GetPriority(), false);
    // The players' profiles and saves.
    tov::SmartPointer<TQProfileService_Win32> profiles(new TQProfileService_Win32());
    RegisterService(TQProfileService_Win32::kClassID, profiles, profiles->GetPriority(), false);
    // Pads reach the movies only when the session accepts them: a signed-in
    // player's, or any while the session manages the pads itself.
    if (auto* flash = GetServiceManager()->GetSystemServiceAs<GFxService>()) {
        m_padPolicy = std::make_unique<TQSessionPadPolicy>(profiles.Get());
        flash->SetPadPolicy(m_padPolicy.get());
    }
    // Downloadable content from the "Content" folder.
    tov::SmartPointer<TQDLCService_Steam> content(new TQDLCService_Steam());
    RegisterService(TQDLCService_Steam::kClassID, content, content->GetPriority(), false);
    return true;
}

// Keyboard, mouse and pads: the input layer's source, then the input service
// (4500) that polls it and raises the action maps' events. It needs the
// window the platform service makes next.
bool MainService_Win32::RegisterInputService() {
    if (!IsServiceEnabled(InputService::kClassID, true)) return true;
    tov::ServiceManager* manager = GetServiceManager();
    auto* config = manager->GetSystemServiceAs<tov::IConfigManager>();
    const tov::utf8string script =
        config != nullptr ? config->GetValueString(kInputScriptSetting) : tov::utf8string();
    tov::utf8string source;
    tov::utf8string error;
    if (!InstallInputSource(script, source, error)) {
        TOV_LOG(tov::kLogErr0, "%s", error.c_str());
        SayStartUpFailure("%s", error.c_str());
        return false;
    }
    TOV_LOG(tov::kLogLvl0, "input: devices from %s", source.c_str());
    tov::SmartPointer<InputService> input(new InputService(false, true));
    RegisterService(InputService::kClassID, input, input->GetPriority(), true);
    m_songKeys = std::make_unique<SongKeys>(input.Get());
    if (config != nullptr && config->IsTrue(InputEventLog::kSetting, false)) {
        m_inputLog = new InputEventLog(input, manager->GetSystemServiceAs<tov::MessageService>());
    }
    return true;
}

int32_t MainService_Win32::OnTick() {
    MainService::OnTick();
    return tov::kStepPending;
}

tov::utf8string MainService_Win32::GetRendererTag() const {
    tov::ServiceManager* manager = GetServiceManager();
    auto* config =
        manager != nullptr ? manager->GetSystemServiceAs<tov::IConfigManager>() : nullptr;
    tov::ConfigSection* root = config != nullptr ? config->GetRoot() : nullptr;
    const tov::ConfigSection* section =
        root != nullptr ? root->FindSection("Renderer.Win32") : nullptr;
    if (section == nullptr) return "urn:DX9";
    tov::utf8string text;
    bool useD3D10 = false;
    if (section->GetValue("UseD3D10Renderer", text) && tov::ParseBool(text, useD3D10) && useD3D10) {
        return "urn:D3D10";
    }
    return "urn:DX9";
}

uint32_t MainService_Win32::FormatTimeStamp(char* buffer, uint32_t size) {
    if (buffer == nullptr || size == 0) return 0;
    timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local = {};
    localtime_r(&now.tv_sec, &local);
    const int written =
        std::snprintf(buffer, size, "%4d/%02d/%02d %02d:%02d:%02d.%03d", local.tm_year + 1900,
                      local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                      static_cast<int>(now.tv_nsec / 1000000));
    if (written < 0) {
        buffer[0] = '\0';
        return 0;
    }
    return static_cast<uint32_t>(written) < size ? static_cast<uint32_t>(written) : size - 1;
}

win32::LResult MainService_Win32::WindowProc(win32::WindowHandle window, uint32_t message,
                                             win32::WParam wParam, win32::LParam lParam) {
    switch (message) {
        case win32::WM_CLOSE:
            // The close button (or the screen's window taken away): the person
            // is done. The window stays until the program ends; a song ends
            // as a quit that writes what it has, as an interrupt does.
            TOV_LOG(tov::kLogLvl0, "window: closed; the run ends as a quit");
            tov::ServiceManager::RequestInterrupt();
            return 0;
        case win32::WM_DESTROY:
            win32::PostQuitMessage(0);
            return 0;
        case win32::WM_ACTIVATEAPP:
            // The platform service turns these into the sound output's focus.
            win32::PostMessageA(window,
                                wParam == 1 ? tov::Win32PlatformService::kActivatedMessage
                                            : tov::Win32PlatformService::kDeactivatedMessage,
                                0, 0);
            return 0;
        case kHelpMessage:
            // The help button of a start-up box: out of the way, and to the
            // support page (a headless desktop has no browser to open).
            if (KyMessageBoxActive()) {
                win32::ShowWindow(window, kForceMinimise);
                TOV_LOG(tov::kLogLvl0, "open %s", kSupportAddress);
            }
            return 0;
        default:
            // The Flash UI service's hook takes the rest (keys, characters,
            // the mouse and the cursor); before the service named itself it
            // hands them to the default procedure.
            return GFxWindowProc(window, message, wParam, lParam);
    }
}
