// The program's entry point: starts the foundation, builds the application,
// runs the service loop and tears everything down in reverse order.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Application/Win32/content/FileSystemSetup.h"
#include "Application/Win32/run/BlockCommandService.h"
#include "Application/Win32/run/FrameLimitService.h"
#include "Application/Win32/startup/FVLogger.h"
#include "Application/Win32/startup/MainService_Win32.h"
#include "Application/Win32/startup/NativePaths.h"
#include "Application/Win32/startup/SettingsFile.h"
#include "Application/Win32/startup/StartUpChecks.h"
#include "Application/Win32/startup/StartUpFailure.h"
#include "audio/engine/core/Sink.h"
#include "files/PsarcBlockPool.h"
#include "platform/dialog/MessageBox.h"
#include "platform/system/CrashReport.h"
#include "platform/window/WindowClass.h"
#include "runtime/tun/Lua/SchedulerLua.h"
#include "tov/Config/ConfigManager.h"
#include "tov/Config/IConfigSource.h"
#include "tov/Log/Log.h"
#include "tov/Object/SmartPointer.h"
#include "tov/Services/ServiceManager.h"
#include "tov/System/StaticDataManager.h"

namespace {

constexpr int kExitClean = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
// Added to the number of the signal that ended the run.
constexpr int kExitSignal = 128;

// A positive decimal count that fits 32 bits; nothing else.
bool ParseFrameCount(const char* text, uint32_t* count) {
    uint64_t value = 0;
    if (text[0] == '\0') return false;
    for (const char* cursor = text; *cursor != '\0'; ++cursor) {
        if (*cursor < '0' || *cursor > '9') return false;
        value = value * 10 + static_cast<uint64_t>(*cursor - '0');
        if (value > UINT32_MAX) return false;
    }
    if (value == 0) return false;
    *count = static_cast<uint32_t>(value);
    return true;
}

constexpr const char* kUsage =
    "usage: fretvault [--frames N] [--load-block NAME] [--program-folder DIR]\n"
    "                 [Section.Name=value ...]\n"
    "  --frames N          end after N frames (a positive count below 2^32);\n"
    "                      without it the program runs until SIGINT or SIGTERM\n"
    "  --load-block NAME   load the block of that asset name, tag or URN and\n"
    "                      log the codes heard and the entities built;\n"
    "                      NAME,NAME... loads each\n"
    "  --program-folder DIR  run as if the program sat in DIR: Fretvault.ini,\n"
    "                      Tmp\\ and the working folder are there (default:\n"
    "                      the executable's folder)\n"
    "  Section.Name=value  a setting, above those of Config.ini\n"
    "  --help              this text\n"
    "  --version           the program's version\n";

// Settings that name files or folders: a relative name means the shell's
// folder, as it does for any program, although the program works in its own
// folder.
constexpr const char* kPathSettings[] = {
    "Headless.Input=",   "Headless.Input2=", "Headless.Report=",   "Headless.ToneCapture=",
    "Headless.Capture=", "AssetWeb.Path=",   "AssetWeb.RapidPath=", "Headless.ScreenShot=",
    "Headless.Mic=",     "Headless.StartCommand=", "Headless.Results=", "Headless.InputScript=",
    "Headless.PlayerTake=", "Headless.HudLog="};

// The arguments with those settings' relative names made absolute against
// the folder the program was started in.
std::vector<std::string> ResolveShellPaths(int argumentCount, char** arguments) {
    std::vector<std::string> resolved(arguments, arguments + argumentCount);
    char folder[4096];
    if (getcwd(folder, sizeof(folder)) == nullptr) return resolved;
    for (std::string& argument : resolved) {
        for (const char* setting : kPathSettings) {
            const size_t length = std::strlen(setting);
            if (argument.compare(0, length, setting) != 0) continue;
            const std::string value = argument.substr(length);
            if (!value.empty() && value[0] != '/')
                argument = std::string(setting) + folder + "/" + value;
        }
    }
    return resolved;
}

// A box in a run without a window: its whole text to the log, and the
// first line of a box that tells something to standard error. Nobody is
// there to answer a question: the box answers "continue" on its own, and
// the question stays in the log. A statement shown again (the sound engine
// looks for its output device more than once) reaches the terminal once.
void ReportBoxOnTerminal(const char* text, const char* caption, uint32_t flags) {
    TOV_LOG(tov::kLogErr1, "%s: %s", caption, text);
    if ((flags & win32::MB_TYPEMASK) == win32::MB_YESNO) return;
    const char* end = std::strchr(text, '\n');
    const std::string line(text, end != nullptr ? size_t(end - text) : std::strlen(text));
    static std::vector<std::string> s_told;
    if (std::find(s_told.begin(), s_told.end(), line) != s_told.end()) return;
    s_told.push_back(line);
    std::fprintf(stderr, "fretvault: %s\n", line.c_str());
}

// A setting given on the command line that nothing read by the end of the
// run is most likely misspelt (TQ.EnableAutoPaly) or meant for a part that
// did not run: each is named once on standard error; the exit is the run's.
void SayUnreadSettings(const tov::ServiceManager& manager) {
    const auto* config = manager.GetSystemServiceAs<tov::IConfigManager>();
    const tov::ConfigSection* root = config != nullptr ? config->GetRoot() : nullptr;
    if (root == nullptr) return;
    for (const tov::utf8string& name : tov::ListUnreadValues(*root, tov::kConfigSourceCommandLine))
        std::fprintf(stderr, "fretvault: setting %s was given but nothing reads it\n",
                     name.c_str());
}

// A world's script that does not compile or fails when required is said on
// the terminal whatever the log's destinations: its entities would stand
// there doing nothing, and the run would look sound.
void SayScriptError(const char* line) { std::fprintf(stderr, "fretvault: %s\n", line); }

enum class Arguments { kRun, kHelp, kVersion, kRefused };

// Only the program's own options are read here. The configuration manager's
// command-line source sees every argument: settings such as
// ServiceManager.Sleep=-1 go into the configuration, and other words,
// "--frames" and its count among them, only become numbered parameters there.
// Anything else that looks like an option is a mistake worth stopping for.
Arguments ReadArguments(int argumentCount, char** arguments, uint32_t* frameLimit,
                        const char** blockName, const char** programFolder) {
    *frameLimit = 0;
    *blockName = nullptr;
    *programFolder = nullptr;
    for (int i = 1; i < argumentCount; ++i) {
        const char* argument = arguments[i];
        if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0)
            return Arguments::kHelp;
        if (std::strcmp(argument, "--version") == 0) return Arguments::kVersion;
        if (std::strcmp(argument, "--frames") == 0) {
            if (i + 1 >= argumentCount || !ParseFrameCount(arguments[i + 1], frameLimit)) {
                std::fprintf(stderr, "fretvault: --frames needs a positive count below 2^32\n");
                return Arguments::kRefused;
            }
            ++i;
            continue;
        }
        if (std::strcmp(argument, "--load-block") == 0) {
            if (i + 1 >= argumentCount || arguments[i + 1][0] == '\0') {
                std::fprintf(stderr, "fretvault: --load-block needs a block name\n");
                return Arguments::kRefused;
            }
            *blockName = arguments[++i];
            continue;
        }
        if (std::strcmp(argument, "--program-folder") == 0) {
            if (i + 1 >= argumentCount || arguments[i + 1][0] == '\0') {
                std::fprintf(stderr, "fretvault: --program-folder needs a folder\n");
                return Arguments::kRefused;
            }
            *programFolder = arguments[++i];
            continue;
        }
        if (argument[0] == '-' && std::strchr(argument, '=') == nullptr) {
            std::fprintf(stderr, "fretvault: unknown option \"%s\"\n", argument);
            return Arguments::kRefused;
        }
    }
    return Arguments::kRun;
}

// Steps 9 to 12 of the start-up: the application, its services, the frames
// and the application's shutdown. A failed start-up still shuts down.
int RunApplication(int argumentCount, char** arguments, uint32_t frameLimit,
                   const char* blockName) {
    tov::SmartPointer<MainService> application(new MainService_Win32());
    tov::ServiceManager* manager = application->GetServiceManager();
    bool ready =
        manager != nullptr && application->Init(win32::GetModuleHandleA(nullptr),
                                                win32::ModuleHandle{}, argumentCount, arguments);
    if (ready && frameLimit > 0) {
        tov::SmartPointer<FrameLimitService> limiter(new FrameLimitService(frameLimit));
        ready = manager->RegisterSystemServiceDefault(FrameLimitService::kClassID, limiter) != 0;
    }
    if (ready && blockName != nullptr) {
        tov::SmartPointer<BlockCommandService> block(new BlockCommandService(blockName));
        ready = manager->RegisterSystemServiceDefault(BlockCommandService::kClassID, block) != 0;
    }
    if (!ready) {
        // Each failure of the start-up says its own reason; this line is for
        // one that had none to say.
        if (!StartUpFailureSaid()) SayStartUpFailure("the application could not be initialised");
        application->Shutdown();
        return kExitFailure;
    }
    manager->InstallSignalHandlers();
    manager->Run();
    SayUnreadSettings(*manager);
    const bool failed = manager->HasFailure();
    // The manager goes first: it holds a reference to the application.
    application->Shutdown();
    // A run ended by SIGINT or SIGTERM says so and exits as the shell
    // expects of a signal (128 + its number), unless what it had to write
    // failed: that failure was said, and the run failed.
    if (const int signal = tov::ServiceManager::GetInterruptSignal(); signal != 0) {
        std::fprintf(stderr, "fretvault: interrupted\n");
        if (!failed) return kExitSignal + signal;
    }
    return failed ? kExitFailure : kExitClean;
}

// The start-up around the application, in its binding order; the steps'
// numbers are those the comments refer to.
int RunProgram(int argumentCount, char** arguments, uint32_t frameLimit, const char* blockName,
               const char* programFolder) {
    // 1. A fault leaves a note with the build number.
    win32::SetUnhandledExceptionFilter(&TopLevelExceptionFilter);
    win32::SetMessageBoxObserver(&ReportBoxOnTerminal);
    tun::SetScriptErrorReporter(&SayScriptError);
    // 2. XP or later; nothing else has been started yet.
    if (!CheckWindowsVersion()) return kExitClean;
    // 3. The foundation, then every registered library in dependency order.
    tov::StaticDataManager::InitLibraries(nullptr);
    // The program's logger, before anything logs: what the start-up says
    // waits for the destinations the configuration names, and goes nowhere
    // without one.
    {
        tov::SmartPointer<FVLogger> logger(new FVLogger());
        logger->HoldStartUpEntries();
        tov::SetLogger(logger);
    }
    int exitCode = kExitFailure;
    if (programFolder != nullptr && !SetProgramFolder(programFolder)) {
        std::fprintf(stderr, "fretvault: no folder \"%s\"\n", programFolder);
    } else {
        // 4. The settings file, only when missing; damaged lines are logged
        // whenever a reader meets them.
        InstallSettingsProblemLog();
        WriteDefaultIniFile();
        // 5 to 7. The program's folders, the foundation's path hooks and
        // the working folder.
        if (!InitNativePaths()) {
            TOV_LOG(tov::kLogErr1, "the executable's folder cannot be found");
        }
        InstallNativePathHooks();
        SetWorkingDirectoryToExecutable();
        // 8. The file systems: package archives share the pool's buffers.
        PsarcBlockPool::Init();
        FileSystemFolders folders;
        folders.executableFolder = GetExecutableFolder();
        folders.contentFolder = GetContentFolder();
        if (!MountFileSystems(folders)) {
            TOV_LOG(tov::kLogErr1, "the file systems could not be mounted: files are read "
                    "from the disk only");
        }
        AuSetDeviceErrorHandler(&AskSoundInitFailure);
        // 9 to 12.
        exitCode = RunApplication(argumentCount, arguments, frameLimit, blockName);
        AuSetDeviceErrorHandler(nullptr);
        // 13 and 14: the file systems go after every file is closed.
        UnmountFileSystems();
        PsarcBlockPool::Shutdown();
    }
    // 15. Last: every object of the program has been released by now.
    tov::StaticDataManager::ShutdownLibraries();
    return exitCode;
}

}  // namespace

int main(int argumentCount, char** arguments) {
    uint32_t frameLimit = 0;
    const char* blockName = nullptr;
    const char* programFolder = nullptr;
    switch (ReadArguments(argumentCount, arguments, &frameLimit, &blockName, &programFolder)) {
        case Arguments::kHelp:
            std::fputs(kUsage, stdout);
            return kExitClean;
        case Arguments::kVersion:
            std::printf("fretvault (Fretvault) %s\n", FV_VERSION);
            return kExitClean;
        case Arguments::kRefused:
            std::fputs(kUsage, stderr);
            return kExitUsage;
        case Arguments::kRun:
            break;
    }
    std::vector<std::string> resolved = ResolveShellPaths(argumentCount, arguments);
    std::vector<char*> pointers;
    for (std::string& argument : resolved) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    return RunProgram(argumentCount, pointers.data(), frameLimit, blockName, programFolder);
}
