// fv_particlegen: particle scenes built in code, stepped frame by frame.
//   fv_particlegen frames OUTDIR [--scene NAME] [--frames N] [--every N]
//                  [--seed N] [--birth-rate R] [--bounce B] [--ground-width W]
//                  [--window]
//     steps each scene (or the one named) at 1/60 s for N frames (60),
//     draws each frame on the GL device (headless, or in a window with
//     --window) over a one-colour background and, every N frames (10),
//     writes OUTDIR/<scene>_<frame>.png and prints
//     "<scene> <frame>: <n> live, <q> quads" (the fountain: "fountain
//     <frame>: <n> live, <s> spawned, <b> below", b the particles below the
//     ground plane inside the 8 × 8 square);
//     then replays the scene on one worker and on four and compares the
//     particle arrays bit for bit after every frame. It ends
//     "<scene>: F frames, P pictures, peak N live, 1 and 4 workers agree"
//     (the fountain: "... peak N live, S spawned at the ground, B below it,
//     1 and 4 workers agree", B the most below at any frame; exit 1 when
//     they differ). --seed seeds the generator (1); --birth-rate replaces
//     the spray's rate keys (the fountain's rate) by one rate per second (0
//     to 100000); --bounce sets the fountain ball's bounce (0 to 10) and
//     --ground-width its ground plate's width (0 to 100).
// Standard output is the tool's: one line per scene or file, a refused file
// named once. The engine's own log lines (a damaged file's offset, a
// refused link) go to fv_particlegen.log in OUTDIR (DIR for check), and to
// standard error only when that file cannot be written.
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <string>
#include <vector>

#include "engine/particles/system/KyParticleLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "tools/common/ToolCli.h"
#include "tools/particlegen/LegacyFiles.h"
#include "tools/particlegen/ParticleDraw.h"
#include "tools/particlegen/ParticleFiles.h"
#include "tools/particlegen/ParticleScenes.h"
#include "tov/Log/Logger.h"
#include "tov/Log/PrintDestination.h"
#include "tov/Math/Random.h"
#include "tov/System/StaticDataManager.h"

namespace {

const toolcli::Tool kTool{
    "fv_particlegen",
    "usage: fv_particlegen frames OUTDIR [--scene NAME] [--frames N] [--every N] [--seed N]\n"
    "                      [--birth-rate R] [--bounce B] [--ground-width W] [--window]\n"
    "       fv_particlegen frames --files DIR [--frames N] [--every N] [--window]\n"
    "       fv_particlegen frames --file FILE OUTDIR [--frames N] [--every N] [--window]\n"
    "       fv_particlegen write OUTDIR\n"
    "       fv_particlegen legacy OUTDIR\n"
    "       fv_particlegen check DIR\n"};

struct Options {
    std::string folder;
    // frames --files: the scene files of the folder; --file: one file.
    bool files = false;
    std::string file;
    std::string scene;
    uint32_t frames = 60;
    uint32_t every = 10;
    bool window = false;
    particlegen::SceneOptions scene_options;
};

// The engine's log file of this run; closed once the logger is gone.
std::FILE* g_logFile = nullptr;

// Sends the engine's log entries to FOLDER/fv_particlegen.log (made when
// `make`); without the file they stay on standard error.
void LogInto(const std::string& folder, bool make) {
    if (g_logFile != nullptr) return;
    std::error_code ignored;
    if (make) std::filesystem::create_directories(folder, ignored);
    std::FILE* file = std::fopen((folder + "/fv_particlegen.log").c_str(), "w");
    if (file == nullptr) return;
    tov::Logger* logger = tov::GetLogger();
    tov::SmartPointer<tov::ILogDestination> into(new tov::PrintDestination("default", tov::PrintSettings(), file));
    if (logger == nullptr || !logger->AddDestination(into, true, true)) {
        std::fclose(file);
        return;
    }
    g_logFile = file;
}

void Restart(uint32_t workers) {
    KySluicewayLibrary::Shutdown();
    KySluicewayLibrary::InitWithWorkers(workers);
}

// Every frame's arrays of one run.
std::vector<std::vector<uint8_t>> Replay(const std::string& name, const Options& options, uint32_t workers) {
    Restart(workers);
    std::vector<std::vector<uint8_t>> frames;
    particlegen::Scene scene;
    if (!particlegen::BuildScene(name, options.scene_options, scene)) return frames;
    for (uint32_t f = 1; f <= options.frames; ++f) {
        particlegen::StepFrame(scene, f);
        frames.push_back(particlegen::SnapshotArrays(*scene.system));
    }
    return frames;
}

int RunScene(const std::string& name, const Options& options, particlegen::FrameDrawer& drawer) {
    Restart(0);
    particlegen::Scene scene;
    if (!particlegen::BuildScene(name, options.scene_options, scene))
        return toolcli::Failed(kTool, name, "the scene cannot be built");
    const bool fountain = name == "fountain";
    uint32_t peak = 0;
    uint32_t pictures = 0;
    uint32_t mostBelow = 0;
    std::string error;
    for (uint32_t f = 1; f <= options.frames; ++f) {
        particlegen::StepFrame(scene, f);
        const uint32_t live = scene.system->GetNumParticles();
        if (live > peak) peak = live;
        const uint32_t below = fountain ? particlegen::BelowGround(scene) : 0;
        if (below > mostBelow) mostBelow = below;
        if (!drawer.Draw(scene, options.window, &error)) return toolcli::Failed(kTool, name, error);
        if (f % options.every != 0) continue;
        const std::string picture = options.folder + "/" + name + "_" + std::to_string(f) + ".png";
        if (!drawer.Save(picture, &error)) return toolcli::Failed(kTool, picture, error);
        ++pictures;
        if (fountain)
            std::printf("%s %u: %u live, %llu spawned, %u below\n", name.c_str(), f, live,
                        static_cast<unsigned long long>(particlegen::SpawnedCount(scene)), below);
        else
            std::printf("%s %u: %u live, %u quads\n", name.c_str(), f, live, particlegen::QuadCount(*scene.system));
    }
    const uint64_t spawned = particlegen::SpawnedCount(scene);
    scene = {};
    const auto one = Replay(name, options, 1);
    const auto four = Replay(name, options, 4);
    Restart(0);
    if (one.size() != options.frames || one != four) {
        uint32_t first = 0;
        while (first < one.size() && first < four.size() && one[first] == four[first]) ++first;
        return toolcli::Failed(kTool, name, "1 and 4 workers differ from frame " + std::to_string(first + 1));
    }
    if (fountain)
        std::printf("%s: %u frames, %u pictures, peak %u live, %llu spawned at the ground, %u below it, 1 and 4 "
                    "workers agree\n",
                    name.c_str(), options.frames, pictures, peak, static_cast<unsigned long long>(spawned), mostBelow);
    else
        std::printf("%s: %u frames, %u pictures, peak %u live, 1 and 4 workers agree\n", name.c_str(),
                    options.frames, pictures, peak);
    return toolcli::kExitDone;
}

std::string Stem(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// Draws one scene file; with a code scene of its name (scene files of
// the folder) compares the two frame by frame.
int RunFile(const std::string& path, const std::string& folder, const Options& options, bool compare,
            particlegen::FrameDrawer& drawer) {
    Restart(0);
    const std::string name = Stem(path);
    particlegen::Scene scene;
    std::string reason;
    if (!particlegen::LoadSceneFile(path, scene, &reason)) {
        std::printf("%s: refused (%s)\n", name.c_str(), reason.c_str());
        return toolcli::kExitFailed;
    }
    particlegen::Scene code;
    if (compare && !particlegen::BuildScene(scene.name, options.scene_options, code))
        return toolcli::Failed(kTool, name, "no scene of that name is built in code");
    uint32_t peak = 0;
    uint32_t pictures = 0;
    bool agree = true;
    std::string error;
    for (uint32_t f = 1; f <= options.frames; ++f) {
        tov::SRand(f);
        particlegen::StepFrame(scene, f);
        if (compare) {
            tov::SRand(f);
            particlegen::StepFrame(code, f);
            agree = agree && particlegen::SnapshotArrays(*scene.system) == particlegen::SnapshotArrays(*code.system);
        }
        const uint32_t live = scene.system ? scene.system->GetNumParticles() : 0;
        if (live > peak) peak = live;
        if (!drawer.Draw(scene, options.window, &error)) return toolcli::Failed(kTool, name, error);
        if (f % options.every != 0) continue;
        const std::string picture = folder + "/" + name + "_" + std::to_string(f) + ".png";
        if (!drawer.Save(picture, &error)) return toolcli::Failed(kTool, picture, error);
        ++pictures;
    }
    if (compare && !agree) return toolcli::Failed(kTool, name, "file and code differ");
    std::printf("%s: %u frames, %u pictures, peak %u live%s\n", name.c_str(), options.frames, pictures, peak,
                compare ? ", file and code agree" : "");
    return toolcli::kExitDone;
}

int RunWrite(int argc, char** argv) {
    if (argc != 3) return toolcli::UsageError(kTool, "write needs one folder");
    LogInto(argv[2], true);
    std::string error;
    if (!particlegen::WriteFiles(argv[2], &error)) return toolcli::Failed(kTool, "write", error);
    std::printf("write: %zu files\n", particlegen::FileTable().size());
    return toolcli::kExitDone;
}

// The scene files and, beside them, the older particle files.
int RunLegacy(int argc, char** argv) {
    if (argc != 3) return toolcli::UsageError(kTool, "legacy needs one folder");
    LogInto(argv[2], true);
    std::string error;
    if (!particlegen::WriteFiles(argv[2], &error) || !particlegen::WriteLegacyFiles(argv[2], &error))
        return toolcli::Failed(kTool, "legacy", error);
    std::printf("legacy: %zu files\n", particlegen::FileTable().size() + particlegen::LegacyFileCount());
    return toolcli::kExitDone;
}

int RunCheck(int argc, char** argv) {
    if (argc != 3) return toolcli::UsageError(kTool, "check needs one folder");
    LogInto(argv[2], false);
    Restart(0);
    uint32_t files = 0;
    uint32_t checks = 0;
    uint32_t differ = particlegen::CheckFiles(argv[2], &files, &checks);
    if (particlegen::HasLegacyFiles(argv[2])) differ += particlegen::CheckLegacyFiles(argv[2], &files, &checks);
    std::printf("check: %u files, %u checks, %u differ\n", files, checks, differ);
    return differ == 0 ? toolcli::kExitDone : toolcli::kExitFailed;
}

int Run(int argc, char** argv) {
    if (argc < 2) return toolcli::UsageError(kTool, "frames OUTDIR is needed");
    const std::string mode = argv[1];
    if (mode == "write") return RunWrite(argc, argv);
    if (mode == "check") return RunCheck(argc, argv);
    if (mode == "legacy") return RunLegacy(argc, argv);
    if (mode != "frames") return toolcli::UsageError(kTool, std::string("unknown mode ") + argv[1]);
    Options options;
    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--window") {
            options.window = true;
            continue;
        }
        if (option == "--files") {
            options.files = true;
            continue;
        }
        if (!toolcli::LooksLikeOption(argv[i])) {
            if (!options.folder.empty()) return toolcli::UsageError(kTool, "one folder only (got " + option + ")");
            options.folder = option;
            continue;
        }
        if (i + 1 >= argc) return toolcli::UsageError(kTool, option + " needs a value");
        const char* value = argv[++i];
        uint64_t count = 0;
        double number = 0.0;
        if (option == "--file") {
            options.file = value;
        } else if (option == "--scene") {
            options.scene = value;
            bool known = false;
            for (const std::string& name : particlegen::SceneNames()) known = known || name == options.scene;
            if (!known) return toolcli::UsageError(kTool, "no scene \"" + options.scene + "\"");
        } else if (option == "--frames") {
            if (!toolcli::ReadCount(value, 1, 100000, &count))
                return toolcli::BadValue(kTool, "--frames", value, "a count from 1 to 100000");
            options.frames = static_cast<uint32_t>(count);
        } else if (option == "--every") {
            if (!toolcli::ReadCount(value, 1, 100000, &count))
                return toolcli::BadValue(kTool, "--every", value, "a count from 1 to 100000");
            options.every = static_cast<uint32_t>(count);
        } else if (option == "--seed") {
            if (!toolcli::ReadCount(value, 0, 0xFFFFFFFF, &count))
                return toolcli::BadValue(kTool, "--seed", value, "a whole number from 0 to 4294967295");
            options.scene_options.seed = static_cast<uint32_t>(count);
        } else if (option == "--birth-rate") {
            if (!toolcli::ReadNumber(value, 0.0, 100000.0, &number))
                return toolcli::BadValue(kTool, "--birth-rate", value, "particles per second from 0 to 100000");
            options.scene_options.hasBirthRate = true;
            options.scene_options.birthRate = static_cast<float>(number);
        } else if (option == "--bounce") {
            if (!toolcli::ReadNumber(value, 0.0, 10.0, &number))
                return toolcli::BadValue(kTool, "--bounce", value, "a bounce from 0 to 10");
            options.scene_options.ballBounce = static_cast<float>(number);
        } else if (option == "--ground-width") {
            if (!toolcli::ReadNumber(value, 0.0, 100.0, &number))
                return toolcli::BadValue(kTool, "--ground-width", value, "a width from 0 to 100");
            options.scene_options.groundWidth = static_cast<float>(number);
        } else {
            return toolcli::UsageError(kTool, "unknown option " + option);
        }
    }
    if (options.folder.empty()) return toolcli::UsageError(kTool, "frames needs a folder");
    LogInto(options.folder, !options.files);
    particlegen::FrameDrawer drawer;
    std::string error;
    if (!drawer.Open(options.window, &error)) return toolcli::Failed(kTool, "GL device", error);
    if (!options.file.empty()) return RunFile(options.file, options.folder, options, false, drawer);
    int result = toolcli::kExitDone;
    if (options.files) {
        for (const particlegen::FileEntry& entry : particlegen::FileTable()) {
            if (entry.scene.empty()) continue;
            const int code = RunFile(options.folder + "/" + entry.file, options.folder, options, true, drawer);
            if (code != toolcli::kExitDone) result = code;
        }
        return result;
    }
    for (const std::string& name : particlegen::SceneNames()) {
        if (!options.scene.empty() && name != options.scene) continue;
        const int code = RunScene(name, options, drawer);
        if (code != toolcli::kExitDone) result = code;
    }
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    int code = 0;
    if (toolcli::AnswerHelpOrVersion(kTool, argc, argv, &code)) return code;
    tov::StaticDataManager::InitLibraries(nullptr);
    // Until a command names its folder the engine's lines go to standard
    // error; standard output is the tool's, one line per scene or file.
    {
        tov::GetLogger();  // the default's settings carry over to ours
        tov::Logger* logger = new tov::Logger();
        tov::SmartPointer<tov::ILogDestination> errors(
            new tov::PrintDestination("default", tov::PrintSettings(), stderr));
        logger->AddDestination(errors, true, false);
        tov::SetLogger(logger);
    }
    int result = toolcli::kExitFailed;
    if (KyParticleLibrary::IsInitialised()) result = Run(argc, argv);
    else std::fprintf(stderr, "fv_particlegen: the particle library did not start\n");
    tov::StaticDataManager::ShutdownLibraries();
    if (g_logFile != nullptr) std::fclose(g_logFile);
    return result;
}
