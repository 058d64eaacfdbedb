// The program's entry point: starts the foundation, builds the application,
// runs the service loop and tears everything down in reverse order.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "Application/Win32/BlockCommandService.h"
#include "Application/Win32/FrameLimitService.h"
#include "Application/Win32/MainService.h"
#include "tov/Object/SmartPointer.h"
#include "tov/Services/ServiceManager.h"
#include "tov/System/StaticDataManager.h"

namespace {

constexpr int kExitClean = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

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
    "usage: fretvault [--frames N] [--load-block NAME] [Section.Name=value ...]\n"
    "  --frames N          end after N frames (a positive count below 2^32);\n"
    "                      without it the program runs until SIGINT or SIGTERM\n"
    "  --load-block NAME   load the block of that asset name, tag or URN and\n"
    "                      log the codes heard and the entities built\n"
    "  Section.Name=value  a setting, above those of Config.ini\n"
    "  --help              this text\n";

enum class Arguments { kRun, kHelp, kRefused };

// Only the program's own options are read here. The configuration manager's
// command-line source sees every argument: settings such as
// ServiceManager.Sleep=-1 go into the configuration, and other words,
// "--frames" and its count among them, only become numbered parameters there.
// Anything else that looks like an option is a mistake worth stopping for.
Arguments ReadArguments(int argumentCount, char** arguments, uint32_t* frameLimit,
                        const char** blockName) {
    *frameLimit = 0;
    *blockName = nullptr;
    for (int i = 1; i < argumentCount; ++i) {
        const char* argument = arguments[i];
        if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0)
            return Arguments::kHelp;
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
        if (argument[0] == '-' && std::strchr(argument, '=') == nullptr) {
            std::fprintf(stderr, "fretvault: unknown option \"%s\"\n", argument);
            return Arguments::kRefused;
        }
    }
    return Arguments::kRun;
}

int RunApplication(int argumentCount, char** arguments, uint32_t frameLimit,
                   const char* blockName) {
    tov::SmartPointer<MainService> application(new MainService());
    application->SetCommandLine(argumentCount, arguments);
    tov::ServiceManager* manager = application->GetServiceManager();
    bool ready = manager != nullptr && application->Init();
    if (ready && frameLimit > 0) {
        tov::SmartPointer<FrameLimitService> limiter(new FrameLimitService(frameLimit));
        ready = manager->RegisterSystemServiceDefault(FrameLimitService::kClassID, limiter) != 0;
    }
    if (ready && blockName != nullptr) {
        tov::SmartPointer<BlockCommandService> block(new BlockCommandService(blockName));
        ready = manager->RegisterSystemServiceDefault(BlockCommandService::kClassID, block) != 0;
    }
    if (!ready) {
        std::fprintf(stderr, "Fretvault: the application could not be initialised.\n");
        application->Shutdown();
        return kExitFailure;
    }
    manager->InstallSignalHandlers();
    manager->Run();
    const bool failed = manager->HasFailure();
    // The manager goes first: it holds a reference to the application.
    application->Shutdown();
    return failed ? kExitFailure : kExitClean;
}

}  // namespace

int main(int argumentCount, char** arguments) {
    uint32_t frameLimit = 0;
    const char* blockName = nullptr;
    switch (ReadArguments(argumentCount, arguments, &frameLimit, &blockName)) {
        case Arguments::kHelp:
            std::fputs(kUsage, stdout);
            return kExitClean;
        case Arguments::kRefused:
            std::fputs(kUsage, stderr);
            return kExitUsage;
        case Arguments::kRun:
            break;
    }
    // The foundation first, then every registered library in dependency order.
    tov::StaticDataManager::InitLibraries(nullptr);
    const int exitCode = RunApplication(argumentCount, arguments, frameLimit, blockName);
    // Last: every object of the program has been released by now.
    tov::StaticDataManager::ShutdownLibraries();
    return exitCode;
}
