// The program's entry point: starts the foundation, builds the application,
// runs the service loop and tears everything down in reverse order.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "Application/Win32/FrameLimitService.h"
#include "Application/Win32/MainService.h"
#include "tov/FoundationLibrary.h"
#include "tov/Object/SmartPointer.h"
#include "tov/Services/ServiceManager.h"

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

// Only "--frames N" is read here. The configuration manager's command-line
// source sees every argument: settings such as ServiceManager.Sleep=-1 go
// into the configuration, and "--frames" and its count, which are no
// settings, only become numbered parameters there.
bool ReadFrameLimit(int argumentCount, char** arguments, uint32_t* frameLimit) {
    *frameLimit = 0;
    for (int i = 1; i < argumentCount; ++i) {
        if (std::strcmp(arguments[i], "--frames") != 0) continue;
        if (i + 1 >= argumentCount || !ParseFrameCount(arguments[i + 1], frameLimit)) return false;
        ++i;
    }
    return true;
}

int RunApplication(int argumentCount, char** arguments, uint32_t frameLimit) {
    tov::SmartPointer<MainService> application(new MainService());
    application->SetCommandLine(argumentCount, arguments);
    tov::ServiceManager* manager = application->GetServiceManager();
    bool ready = manager != nullptr && application->Init();
    if (ready && frameLimit > 0) {
        tov::SmartPointer<FrameLimitService> limiter(new FrameLimitService(frameLimit));
        ready = manager->RegisterSystemServiceDefault(FrameLimitService::kClassID, limiter) != 0;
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
    if (!ReadFrameLimit(argumentCount, arguments, &frameLimit)) {
        std::fprintf(stderr,
                     "usage: fretvault [--frames N] [Section.Name=value ...]"
                     "  (N: a positive frame count)\n");
        return kExitUsage;
    }
    tov::InitFoundation();
    const int exitCode = RunApplication(argumentCount, arguments, frameLimit);
    // Last: every object of the program has been released by now.
    tov::ShutdownFoundation();
    return exitCode;
}
