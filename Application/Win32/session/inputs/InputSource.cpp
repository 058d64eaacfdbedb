// The choice of the input layer's source.
#include "Application/Win32/session/inputs/InputSource.h"

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/input/InputHardware.h"
#include "platform/input/ScriptedInput.h"
#include "platform/input/SdlInput.h"
#include "tov/Files/NativePath.h"
#include "tov/Log/Log.h"

namespace {

// Bad script lines do not stop the install: the parser collects them in `problems`, each is
// logged, and the source is used with what remains.
void InstallScript(const std::string& text, const char* name, tov::utf8string& description) {
    std::vector<std::string> problems;
    auto source = std::make_unique<inputlayer::ScriptedSource>(text, &problems);
    for (const std::string& problem : problems) {
        TOV_LOG(tov::kLogErr2, "input script %s: %s", name, problem.c_str());
    }
    // Built before the move below, because `source` is null once the hardware layer has taken it.
    description = tov::utf8string(tov::utf8string::kFormatted, "the scripted layer (%s, %zu commands)",
                                  name, source->GetCommandCount());
    inputlayer::Hardware::Get().Install(std::move(source));
}

}  // namespace

bool InstallInputSource(const tov::utf8string& scriptPath, tov::utf8string& description,
                        tov::utf8string& error) {
    // A named script wins even on a machine with a display, and when it cannot be read there is no
    // fallback: the caller gets false.
    if (!scriptPath.empty()) {
        std::ifstream file(tov::ToNativePath(scriptPath.c_str()).c_str(), std::ios::binary);
        if (!file) {
            error = tov::utf8string(tov::utf8string::kFormatted, "%s: %s cannot be read",
                                    kInputScriptSetting, scriptPath.c_str());
            return false;
        }
        std::ostringstream text;
        // An empty file inserts nothing and leaves `text` empty, so it runs as a script with no
        // text.
        text << file.rdbuf();
        InstallScript(text.str(), scriptPath.c_str(), description);
        return true;
    }
    if (inputlayer::SdlSource::HasDisplay()) {
        std::string why;
        // A null result leaves its reason in `why`, and control then falls through to the empty
        // script, so a failed SDL2 start still returns true.
        if (std::unique_ptr<inputlayer::SdlSource> sdl = inputlayer::SdlSource::Create(why)) {
            inputlayer::Hardware::Get().Install(std::move(sdl));
            description = "SDL2";
            return true;
        }
        TOV_LOG(tov::kLogErr2, "input: SDL2 does not start (%s); no device will be read", why.c_str());
    }
    InstallScript(std::string(), "empty", description);
    return true;
}
