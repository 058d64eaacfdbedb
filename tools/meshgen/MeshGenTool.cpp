// fv_meshgen: procedural meshes and the task system's workflows.
//   fv_meshgen OUTDIR        writes OUTDIR/meshes.kyf (every primitive type,
//                            float and half positions), arm.kyf (the
//                            four-bone arms), morph.kyf (the morph grids),
//                            field.kyf (1,000 instanced cubes) and old.kyf
//                            (older geometry, 20.3.0.9)
//   fv_meshgen --frames N OUTDIR
//                            plays those files for N frames: bends the
//                            arms, morphs the grids, culls the field; every
//                            tenth frame prints the checks
//   fv_meshgen --check       saves and loads the meshes in memory; prints
//                            "equal" and how many bounds and normals agree
//   fv_meshgen --tasks N     runs 10,000 three-stage workflows on N workers
//                            and in immediate mode; prints the stage-order
//                            check and the speed-up
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/main/stream/KyStream.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "tools/common/ToolCli.h"
#include "engine/mesh/mesh/KyMeshModifier.h"
#include "tools/meshgen/MeshGen.h"
#include "tools/meshgen/ModifierScenes.h"
#include "tov/System/StaticDataManager.h"

namespace {

// Runs one mode per command line and turns its outcome into the exit code. main answers help and
// version before it starts the libraries, then Run picks the mode from the exact argument count
// and the first word. Write saves the generated scenes, Frames plays a folder of such files, and
// Check and Tasks print the counts that the meshgen functions return. The libraries have to be up
// before a mode runs, and go down only after it has returned.
constexpr toolcli::Tool kTool = {
    "fv_meshgen",
                 "usage: fv_meshgen OUTDIR\n"
                 "       fv_meshgen --frames N OUTDIR  (1 to 100000 frames)\n"
                 "       fv_meshgen --check\n"
                 "       fv_meshgen --tasks WORKERS      (1 to 64)\n"
                 "       fv_meshgen --help | --version\n"};

// A scene file in the folder, written whole or not at all.
bool Save(const char* folder, const char* name, KyObject* top) {
    const std::string path = (std::filesystem::path(folder) / name).string();
    KyStream stream;
    stream.InsertObject(top);
    std::string reason;
    // The stream writes to the temporary path it is handed, not to path itself. The name is
    // printed only after success, so standard output lists finished files.
    if (!toolcli::WriteThrough(path, [&](const std::string& temporary) { return stream.Save(temporary.c_str()); },
                               &reason)) {
        toolcli::Failed(kTool, path, reason);
        return false;
    }
    std::printf("%s\n", path.c_str());
    return true;
}

int Write(const char* folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // Built before the first save, so a field that cannot be instanced, seen here as a node
    // without children, ends the run before a file is written.
    KyPointer<KyNode> field = meshgen::BuildCubeField();
    if (field->GetArrayCount() == 0) {
        std::fprintf(stderr, "fv_meshgen: the cube field cannot be instanced\n");
        return 1;
    }
    // The chain stops at the first file that fails. Save has already reported the reason, and
    // files saved before it stay.
    if (!Save(folder, "meshes.kyf", meshgen::BuildScene()) || !Save(folder, "arm.kyf", meshgen::BuildArms()) ||
        !Save(folder, "morph.kyf", meshgen::BuildMorphGrids()) || !Save(folder, "field.kyf", field))
        return 1;
    // This one comes as finished bytes and not as a scene object, so it is written with fwrite and
    // not through KyStream.
    const std::vector<uint8_t> old = meshgen::BuildOldGeometry();
    const std::string path = (std::filesystem::path(folder) / "old.kyf").string();
    std::string reason;
    const bool written = toolcli::WriteThrough(
        path,
        [&](const std::string& temporary) {
            FILE* file = std::fopen(temporary.c_str(), "wb");
            if (file == nullptr) return false;
            const bool all = std::fwrite(old.data(), 1, old.size(), file) == old.size();
            // fclose stands first so that the file is closed after a short write too. Its own
            // result counts because buffered bytes may fail only at this point.
            return std::fclose(file) == 0 && all;
        },
        &reason);
    if (!written) return toolcli::Failed(kTool, path, reason);
    std::printf("%s\n", path.c_str());
    return 0;
}

int Frames(const char* text, const char* folder) {
    uint64_t count = 0;
    if (!toolcli::ReadCount(text, 1, 100000, &count)) return toolcli::BadValue(kTool, "--frames", text, "1 to 100000");
    // The cast loses nothing, as ReadCount has limited count to 100000.
    const meshgen::PlayResult result = meshgen::Play(folder, static_cast<uint32_t>(count));
    if (!result.error.empty()) {
        std::fprintf(stderr, "fv_meshgen: %s\n", result.error.c_str());
        return 1;
    }
    std::printf("older geometry: %u meshes\n", result.convertedMeshes);
    // Starts as false when no older mesh was converted, so the run then fails even if the frames
    // agree.
    bool ok = result.convertedMeshes > 0;
    for (const meshgen::FrameReport& frame : result.frames) {
        // A gap that is not a number fails too, because its comparison with 1e-4 is false.
        const bool good = frame.rendered == frame.bruteForce && frame.armError < 1e-4f && frame.morphError < 1e-4f &&
                          frame.hardwareBones == 4;
        ok = ok && good;
        // Skips the printing for frames that are neither a multiple of ten nor the last; they have
        // already counted in ok. The address test finds the last one, which works because frame is
        // a reference into the vector, not a copy.
        if (frame.frame % 10 != 0 && &frame != &result.frames.back()) continue;
        std::printf(
            "frame %u: arms %u software skinned (largest gap to single-vertex skinning %.6f), hardware arm %u bone "
            "matrices; grid %u targets (gap %.6f); field %u of %u instances rendered, brute force %u%s\n",
            frame.frame, frame.armsSkinned, frame.armError, frame.hardwareBones, frame.morphActive, frame.morphError,
            frame.rendered, frame.instances, frame.bruteForce, good ? "" : "  MISMATCH");
    }
    std::printf("%s\n", ok ? "all frames agree" : "frames disagree");
    return ok ? 0 : 1;
}

int Check() {
    const meshgen::CheckResult result = meshgen::Check();
    if (!result.error.empty()) {
        std::fprintf(stderr, "fv_meshgen: %s\n", result.error.c_str());
        return 1;
    }
    std::printf("%s\n", result.equal ? "equal" : "different");
    std::printf("bounds: %u of %u equal\n", result.boundsEqual, result.meshes);
    std::printf("normals: %u of %u equal\n", result.normalsEqual, result.normalMeshes);
    const bool ok = result.equal && result.boundsEqual == result.meshes && result.normalsEqual == result.normalMeshes;
    return ok ? 0 : 1;
}

int Tasks(const char* text) {
    uint64_t count = 0;
    if (!toolcli::ReadCount(text, 1, 64, &count)) return toolcli::BadValue(kTool, "--tasks", text, "1 to 64 workers");
    const long workers = static_cast<long>(count);
    constexpr uint32_t kWorkflows = 10000;
    constexpr uint32_t kInFlight = 200;
    // Both runs use the same counts, so their times can be compared. RunWorkflows restarts the
    // task system itself, so nothing has to be set up between them. With 200 in flight, 10,000
    // workflows take 50 batches.
    const meshgen::TaskRunResult threaded = meshgen::RunWorkflows(static_cast<uint32_t>(workers), kWorkflows, kInFlight);
    const meshgen::TaskRunResult immediate = meshgen::RunWorkflows(0, kWorkflows, kInFlight);
    std::printf("workflows: %u on %ld workers, %u in immediate mode\n", threaded.workflows, workers,
                immediate.workflows);
    // The last test catches a threaded run that did nothing, where 0 in order out of 0 would pass.
    const bool ordered = threaded.inOrder == threaded.workflows && immediate.inOrder == immediate.workflows &&
                         threaded.workflows == kWorkflows;
    std::printf("stage order: %s (%u and %u of %u in order)\n", ordered ? "kept" : "BROKEN", threaded.inOrder,
                immediate.inOrder, kWorkflows);
    std::printf("time: %.3f s on %ld workers, %.3f s immediate\n", threaded.seconds, workers, immediate.seconds);
    // 2.0 s immediate against 0.5 s threaded prints 4.00x. The figure does not affect the exit
    // code; only the stage order does.
    std::printf("speed-up over immediate mode: %.2fx\n",
                threaded.seconds > 0.0 ? immediate.seconds / threaded.seconds : 0.0);
    return ordered ? 0 : 1;
}

int Run(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--check") == 0) return Check();
    if (argc == 3 && std::strcmp(argv[1], "--tasks") == 0) return Tasks(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "--frames") == 0) return Frames(argv[2], argv[3]);
    if (argc == 2 && !toolcli::LooksLikeOption(argv[1])) return Write(argv[1]);
    // The known options are excluded here, so --tasks without a number gets the general usage
    // message below and not "unknown option".
    if (argc >= 2 && toolcli::LooksLikeOption(argv[1]) && std::strcmp(argv[1], "--check") != 0 &&
        std::strcmp(argv[1], "--tasks") != 0 && std::strcmp(argv[1], "--frames") != 0)
        return toolcli::UsageError(kTool, std::string("unknown option ") + argv[1]);
    return toolcli::UsageError(kTool, "name the folder to write, or --check, or --tasks WORKERS");
}

}  // namespace

int main(int argc, char** argv) {
    int code = 0;
    if (toolcli::AnswerHelpOrVersion(kTool, argc, argv, &code)) return code;
    tov::StaticDataManager::InitLibraries(nullptr);
    // Stays 2 when the mesh library is not up and Run is skipped.
    int result = 2;
    // The tool targets the Direct3D 9 renderer's platform: instancing is set
    // up as it draws there.
    KyMeshModifier::SetTargetPlatform(2);
    if (KyMeshLibrary::IsInitialised()) result = Run(argc, argv);
    else std::fprintf(stderr, "fv_meshgen: the mesh library did not start\n");
    // Comes after Run has returned, when the smart pointers that held its scenes are gone.
    tov::StaticDataManager::ShutdownLibraries();
    return result;
}
