// fv_movie: movies of the UI kit without the game.
//   write OUT --size WxH --fps N --frames N [--compressed] [--script FILE]
//                        a movie file (".gfx" names get the kit's flavour)
//                        and, with --script, its script beside it
//   info FILE            what the movie manager loads for FILE (the ".gfx"
//                        variant first): size, frame rate, frame count
//   run FILE --frames N [--invoke NAME:ARG]... [--get PATH]... [--key VK]...
//                        plays N frames through the movie manager, then
//                        calls the root's functions, presses the keys and
//                        prints the variables; the script's traces go to
//                        standard output
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/dx9/device/KyDX9Direct3D.h"
#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/main/system/KyMain.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "game/ui/kit/KyGFxAllocator.h"
#include "game/ui/manager/KyGFxManager.h"
#include "platform/gpu/SimulatedDevice.h"
#include "tools/common/ToolCli.h"
#include "tools/movie/MovieWriter.h"
#include "tov/Log/Logger.h"
#include "tov/Log/PrintDestination.h"
#include "tov/Strings/InternedString.h"

namespace {

// The ranges and defaults in this text are written out by hand. They repeat the limits in Parse
// and the initial values in Options, so a change to either has to be made here as well.
constexpr toolcli::Tool kTool = {
    "fv_movie",
    "usage: fv_movie write OUT --size WxH --fps N --frames N [--compressed] [--script FILE]\n"
    "       fv_movie info FILE\n"
    "       fv_movie run FILE --frames N [--invoke NAME:ARG]... [--get PATH]... [--key VK]...\n"
    "       fv_movie --help | --version\n"
    "  --size WxH       pixels, 1 to 8192 each (640x360)\n"
    "  --fps N          frames per second, 0 to 255 (24)\n"
    "  --frames N       write: frames of the timeline, 1 to 65535 (1); run: frames to play, 0 to 100000\n"
    "  --compressed     zlib after the header (CWS or CFX)\n"
    "  --script FILE    the movie's Lua script, copied beside it as OUT.lua\n"
    "  --invoke NAME:ARG  calls the root's function NAME with ARG (a number, else text)\n"
    "  --get PATH       prints a variable (\"_root.score\")\n"
    "  --key VK         presses and releases a key (a virtual key code, 1 to 255)\n"};

struct Options {
    std::string command;
    std::string file;
    uint32_t width = 640, height = 360;
    double fps = 24.0;
    uint64_t frames = 1;
    // Since frames starts at 1, its value cannot tell whether --frames was given. Parse needs to
    // know, because run insists on the option while write accepts the default.
    bool framesGiven = false;
    bool compressed = false;
    std::string script;
    std::vector<std::string> invokes, gets;
    std::vector<uint64_t> keys;
};

// The script's traces, on standard output.
class PrintingLog final : public uikit::Log {
public:
    void LogMessage(const char* text) override { std::printf("%s\n", text); }
};

// Every movie the tool runs takes input.
class NoRouter final : public KyGFxInputRouter {
public:
    void ProcessInput(KyGFxMovie*) override {}
};

// Fills the options and returns -1 when the tool should go on; otherwise returns the exit code of
// the error it has reported, which main passes on. The command is read before the loop because the
// range of --frames depends on it.
int Parse(int argc, char** argv, Options& options) {
    if (argc < 2) return toolcli::UsageError(kTool, "name a command: write, info or run");
    options.command = argv[1];
    if (options.command != "write" && options.command != "info" && options.command != "run") {
        if (toolcli::LooksLikeOption(argv[1])) return toolcli::UsageError(kTool, std::string("unknown option ") + argv[1]);
        return toolcli::UsageError(kTool, "unknown command " + options.command);
    }
    for (int i = 2; i < argc; ++i) {
        const std::string word = argv[i];
        // Takes the next word as the option's value and moves i past it, so the loop does not read
        // it again. At the end of the line it returns false and leaves text null, which is why the
        // error calls below put an empty string in its place.
        auto value = [&](const char** out) {
            if (i + 1 >= argc) return false;
            *out = argv[++i];
            return true;
        };
        const char* text = nullptr;
        if (word == "--size") {
            if (!value(&text)) return toolcli::BadValue(kTool, "--size", "", "WxH of 1 to 8192");
            // The text is split at the first x: "800x600" gives "800" and "600". Both halves must
            // pass before either is stored, so a bad height does not leave a new width behind.
            const char* x = std::strchr(text, 'x');
            uint64_t w = 0, h = 0;
            if (x == nullptr || !toolcli::ReadCount(std::string(text, x).c_str(), 1, 8192, &w) ||
                !toolcli::ReadCount(x + 1, 1, 8192, &h))
                return toolcli::BadValue(kTool, "--size", text, "WxH of 1 to 8192");
            options.width = static_cast<uint32_t>(w);
            options.height = static_cast<uint32_t>(h);
        } else if (word == "--fps") {
            if (!value(&text) || !toolcli::ReadNumber(text, 0, 255, &options.fps))
                return toolcli::BadValue(kTool, "--fps", text != nullptr ? text : "", "frames per second from 0 to 255");
        } else if (word == "--frames") {
            // A run may play 0 frames, which still loads the movie, makes the calls and prints the
            // variables. A written movie needs at least 1. Both upper limits fit the 32-bit count
            // that Write casts to.
            const uint64_t most = options.command == "run" ? 100000 : 65535;
            const uint64_t least = options.command == "run" ? 0 : 1;
            if (!value(&text) || !toolcli::ReadCount(text, least, most, &options.frames))
                return toolcli::BadValue(kTool, "--frames", text != nullptr ? text : "",
                                         "a count from " + std::to_string(least) + " to " + std::to_string(most));
            options.framesGiven = true;
        } else if (word == "--compressed") {
            options.compressed = true;
        } else if (word == "--script") {
            if (!value(&text) || toolcli::LooksLikeOption(text))
                return toolcli::UsageError(kTool, "--script takes a file");
            options.script = text;
        } else if (word == "--invoke") {
            // The colon must be there with a name in front of it, and Run relies on this when it
            // splits the text. The argument may be empty: "reset:" is accepted and passes an empty
            // string.
            if (!value(&text) || std::strchr(text, ':') == nullptr || text[0] == ':')
                return toolcli::BadValue(kTool, "--invoke", text != nullptr ? text : "", "NAME:ARG");
            options.invokes.push_back(text);
        } else if (word == "--get") {
            if (!value(&text) || toolcli::LooksLikeOption(text)) return toolcli::UsageError(kTool, "--get takes a path");
            options.gets.push_back(text);
        } else if (word == "--key") {
            uint64_t key = 0;
            if (!value(&text) || !toolcli::ReadCount(text, 1, 255, &key))
                return toolcli::BadValue(kTool, "--key", text != nullptr ? text : "", "a virtual key from 1 to 255");
            options.keys.push_back(key);
        } else if (toolcli::LooksLikeOption(word.c_str())) {
            return toolcli::UsageError(kTool, "unknown option " + word);
        } else if (options.file.empty()) {
            options.file = word;
        } else {
            return toolcli::UsageError(kTool, options.command + " takes one file");
        }
    }
    if (options.file.empty()) return toolcli::UsageError(kTool, options.command + " needs a file");
    const bool writeOnly = options.width != 640 || options.height != 360 || options.compressed || !options.script.empty();
    if (options.command != "write" && writeOnly)
        return toolcli::UsageError(kTool, "--size, --fps, --compressed and --script belong to write");
    if (options.command != "run" && (!options.invokes.empty() || !options.gets.empty() || !options.keys.empty()))
        return toolcli::UsageError(kTool, "--invoke, --get and --key belong to run");
    // Asked for explicitly, so that the default of 1, meant for write, does not decide how long a
    // movie plays.
    if (options.command == "run" && !options.framesGiven) return toolcli::UsageError(kTool, "run needs --frames");
    return -1;
}

// Reads the whole script before writing, so an unreadable or empty one ends the command before any
// output is made. Refusing an empty script also lets an empty string mean "no script" in the rest
// of the function.
int Write(const Options& options) {
    std::string script;
    if (!options.script.empty()) {
        // Binary mode keeps the script's bytes as they are, with no translation of line ends.
        std::ifstream in(options.script, std::ios::binary);
        if (!in) return toolcli::Failed(kTool, options.script, "cannot be read");
        std::stringstream text;
        text << in.rdbuf();
        script = text.str();
        if (script.empty()) return toolcli::Failed(kTool, options.script, "is empty");
    }
    moviegen::MovieDescription movie;
    movie.width = options.width;
    movie.height = options.height;
    movie.frameRate = options.fps;
    movie.frameCount = static_cast<uint32_t>(options.frames);
    movie.compressed = options.compressed;
    // The flavour follows from the output's name alone; there is no option for it.
    movie.gfx = moviegen::IsGfxName(options.file);
    std::string reason;
    if (!moviegen::WriteMovieFiles(options.file, movie, script, &reason)) return toolcli::WriteFailed(kTool, options.file);
    // The joined script text is a temporary, but it lives until the whole printf statement ends,
    // so its c_str() stays valid for the call.
    std::printf("%s: %ux%u, %g fps, %u frames%s%s\n", options.file.c_str(), movie.width, movie.height, movie.frameRate,
                movie.frameCount, movie.compressed ? ", compressed" : "",
                script.empty() ? "" : (", script " + options.file + ".lua").c_str());
    return toolcli::kExitDone;
}

// The engine the manager needs: a renderer on the simulating device.
class Engine {
public:
    Engine() {
        // The engine's lines (refused files, failing scripts) go to standard
        // error; standard output is the tool's.
        tov::GetLogger();  // the default's settings carry over to ours
        tov::Logger* logger = new tov::Logger();
        tov::SmartPointer<tov::ILogDestination> errors(new tov::PrintDestination("default", tov::PrintSettings(), stderr));
        logger->AddDestination(errors, true, false);
        // Our logger is put in place before the libraries start, so that lines they log while
        // starting go to standard error as well.
        tov::SetLogger(logger);
        tov::InternedStringTable::Init();
        KyMainInit();
        KySluicewayLibrary::InitWithWorkers(0);
        KyMeshLibrary::Init();
        KyDX9Direct3D::Init();
        // The simulated adapters have to be in place before the renderer is created below, so that
        // it is made on them and not on the machine's own hardware.
        KyDX9Direct3D::UseSimulatedAdapters({gpu::TypicalSimulatedAdapter()});
        KyDX9CreationParameters settings;
        settings.m_uiWidth = 640;
        settings.m_uiHeight = 360;
        settings.m_uiDeviceKind = 1;
        // Creation can fail. The manager is then not created either and stays null, so Info and
        // Run test the manager alone before they call Load, which uses it unchecked.
        renderer = KyDX9Renderer::Create(settings);
        if (renderer) manager = KyGFxManager::Create(renderer, ".", false, nullptr, &allocator, nullptr);
        if (manager) {
            // The log is set here, before any movie is loaded, so that a script's first traces
            // reach standard output too.
            manager->GetLoader()->SetState(uikit::kStateLog, log.Get());
        }
    }
    // Members are destroyed only after this body has run, so the manager and the renderer are let
    // go by hand first; otherwise they would be released after their libraries had shut down. The
    // manager goes before the renderer it was created with, and the libraries then stop in the
    // reverse of their starting order.
    ~Engine() {
        manager = nullptr;
        renderer = nullptr;
        KyDX9Direct3D::Shutdown();
        KyMeshLibrary::Shutdown();
        KySluicewayLibrary::Shutdown();
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
    }
    // The movie, or null after the failure's one line.
    KyGFxMovie* Load(const std::string& file) {
        KyGFxMovie* movie = manager->AddOverlayMovie(file.c_str(), true, true);
        // A refusal kept by the loader has already been logged to standard error. The tool adds
        // its own line only when there is none, which is the case of a missing file, so the user
        // sees one line and not two.
        if (movie == nullptr && manager->GetLoader()->GetLastRefusal().empty())
            toolcli::Failed(kTool, file, "no movie there (neither the .gfx variant nor the file)");
        return movie;
    }

    // The manager is given this object's address, so it is declared ahead of the manager and
    // outlives it.
    KyGFxSysAlloc allocator;
    uikit::Ptr<uikit::Log> log = uikit::Ptr<uikit::Log>::Adopt(new PrintingLog());
    KyPointer<KyDX9Renderer> renderer;
    KyPointer<KyGFxManager> manager;
};

// Loads the movie through the same Engine as Run but never advances it, so what it prints comes
// from loading alone.
int Info(const Options& options) {
    Engine engine;
    if (!engine.manager) return toolcli::Failed(kTool, options.file, "no movie manager (no renderer)");
    KyGFxMovie* movie = engine.Load(options.file);
    if (movie == nullptr) return toolcli::kExitFailed;
    const uikit::MovieInfo& info = movie->GetInfo();
    std::printf("%s: found %s\n", options.file.c_str(), movie->GetLoadedPath().c_str());
    std::printf("  %s%s, version %u, %u bytes\n", info.gfx ? "gfx" : "swf", info.compressed ? " (compressed)" : "",
                info.version, info.fileLength);
    std::printf("  %dx%d, %g fps, %u frames\n", info.width, info.height, info.frameRate, info.frameCount);
    return toolcli::kExitDone;
}

// Becomes a number only if strtod consumes the whole text and the result is finite. "12" is the
// number 12 and "0x10" is 16, while "12a" stays text because the parse stops at the a. "nan" and
// "1e999", which overflows to infinity, stay text as well, and so does an empty argument.
uikit::Value Argument(const std::string& text) {
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    if (!text.empty() && end != nullptr && *end == '\0' && std::isfinite(number)) return uikit::Value(number);
    return uikit::Value(text);
}

// Strings are put in quotes so that the text "5" can be told from the number 5. Arrays show only
// their size and objects only their kind; the contents are not walked.
std::string Describe(const uikit::Value& value) {
    char number[64];
    switch (value.GetKind()) {
        case uikit::kValueBoolean: return value.GetBool() ? "true" : "false";
        // Fifteen digits hide the rounding of binary fractions: 0.1 prints as 0.1, where seventeen
        // would give 0.10000000000000001. The buffer is copied into the returned string.
        case uikit::kValueNumber: std::snprintf(number, sizeof(number), "%.15g", value.GetNumber()); return number;
        case uikit::kValueString: return "\"" + value.GetText() + "\"";
        case uikit::kValueNull: return "null";
        case uikit::kValueArray: return "[array of " + std::to_string(value.GetArraySize()) + "]";
        case uikit::kValueObject: return "[object]";
        case uikit::kValueDisplayObject: return "[display object]";
        default: return "undefined";
    }
}

// Works in a fixed order whatever the order on the command line: all frames, then the calls, then
// the keys, then the variables. The variables therefore show what the calls and keys changed at
// once, but nothing that would need a further frame, as the movie is not advanced again.
int Run(const Options& options) {
    Engine engine;
    if (!engine.manager) return toolcli::Failed(kTool, options.file, "no movie manager (no renderer)");
    KyGFxMovie* movie = engine.Load(options.file);
    if (movie == nullptr) return toolcli::kExitFailed;
    KyPointer<KyGFxInputRouter> router = new NoRouter();
    movie->SetInputRouter(router);
    // Frames at the movie's own rate, on a clock of our own.
    const float rate = movie->GetInfo().frameRate;
    // Milliseconds per frame, cut to a whole number and raised by one so that a step is never
    // shorter than the frame's period. At 24 frames per second 1000 / 24 is 41.67, which becomes
    // 41 and then 42. A rate of 0 would divide by zero, so it gets a step of 16.
    const uint32_t step = rate > 0.0f ? static_cast<uint32_t>(1000.0f / rate) + 1 : 16;
    uint32_t now = 1000;
    // Gives the manager a starting time, so that the first Advance in the loop is one step later,
    // like those after it. With --frames 0 this is the only Advance.
    engine.manager->Advance(now);
    for (uint64_t frame = 0; frame < options.frames; ++frame) {
        now += step;
        engine.manager->UpdateInput();
        engine.manager->Advance(now);
        engine.manager->RenderOverlays();
    }
    uikit::MovieView* view = movie->GetView();
    for (const std::string& invoke : options.invokes) {
        // Splits at the first colon, so the argument may contain more of them: "say:a:b" calls say
        // with "a:b". Parse has made sure that a colon is there.
        const size_t colon = invoke.find(':');
        const std::string name = invoke.substr(0, colon);
        const uikit::Value argument = Argument(invoke.substr(colon + 1));
        uikit::Value result;
        // Only whether the call was made is printed; the function's result is dropped. A call that
        // fails does not stop the run or change the exit code.
        const bool called = view->Invoke(name.c_str(), &result, &argument, 1);
        std::printf("%s: %s\n", name.c_str(), called ? "true" : "false");
    }
    for (uint64_t key : options.keys) {
        uikit::Event event;
        event.kind = uikit::kEventKeyDown;
        event.keyCode = static_cast<uint32_t>(key);
        const uint32_t answer = engine.manager->HandleEvent(event);
        // The same event is sent again as the release, with its key code kept. The printed answer
        // is the one to the press; the answer to the release is ignored.
        event.kind = uikit::kEventKeyUp;
        engine.manager->HandleEvent(event);
        std::printf("key %u: %s\n", event.keyCode, (answer & uikit::kEventHandled) != 0 ? "handled" : "not handled");
    }
    for (const std::string& path : options.gets) {
        // A fresh value for each path, so nothing from the previous variable can show up in this
        // one's line.
        uikit::Value value;
        view->GetVariable(&value, path.c_str());
        std::printf("%s = %s\n", path.c_str(), Describe(value).c_str());
    }
    std::printf("frame %u of %u\n", view->GetCurrentFrame(), view->GetFrameCount());
    return toolcli::kExitDone;
}

}  // namespace

int main(int argc, char** argv) {
    int code = 0;
    // Answered before Parse, which would refuse --help as an unknown option in the command's
    // place.
    if (toolcli::AnswerHelpOrVersion(kTool, argc, argv, &code)) return code;
    Options options;
    const int parsed = Parse(argc, argv, options);
    if (parsed >= 0) return parsed;
    if (options.command == "write") return Write(options);
    if (options.command == "info") return Info(options);
    // Parse lets through only write, info and run, so what is left here is run.
    return Run(options);
}
