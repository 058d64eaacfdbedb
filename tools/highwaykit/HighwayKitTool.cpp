// fv_highwaykit: writes the note highway's content into a program folder
// (flat models, scenes, actors, textures, the "Guitars" record and the
// asset-web metadata), or prints one written file.
//
//   fv_highwaykit FOLDER
//   fv_highwaykit dump FILE
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/mesh/system/KyMeshLibrary.h"
#include "tools/common/ToolCli.h"
#include "tools/highwaykit/KitWriter.h"
#include "tov/System/StaticDataManager.h"

namespace {

constexpr toolcli::Tool kTool = {"fv_highwaykit",
                                 "usage: fv_highwaykit FOLDER\n"
                                 "       fv_highwaykit dump FILE\n"
                                 "       fv_highwaykit --help | --version\n"};

int Write(const char* folder) {
    std::string reason;
    if (!highwaykit::WriteKit(folder, reason)) return toolcli::Failed(kTool, folder, reason);
    for (const highwaykit::KitFile& file : highwaykit::KitFiles()) {
        std::printf("%s/%s\n", folder, file.path.c_str());
    }
    return 0;
}

int Dump(const char* path) {
    std::string text, reason;
    if (!highwaykit::DumpFile(path, text, reason)) return toolcli::Failed(kTool, path, reason);
    std::fputs(text.c_str(), stdout);
    return 0;
}

int Run(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "dump") == 0) return Dump(argv[2]);
    if (argc >= 2 && toolcli::LooksLikeOption(argv[1]))
        return toolcli::UsageError(kTool, std::string("unknown option ") + argv[1]);
    if (argc == 2 && std::strcmp(argv[1], "dump") != 0) return Write(argv[1]);
    return toolcli::UsageError(kTool, "name the folder to write, or dump FILE");
}

}  // namespace

int main(int argc, char** argv) {
    int code = 0;
    if (toolcli::AnswerHelpOrVersion(kTool, argc, argv, &code)) return code;
    tov::StaticDataManager::InitLibraries(nullptr);
    int result = 2;
    if (KyMeshLibrary::IsInitialised()) result = Run(argc, argv);
    else std::fprintf(stderr, "fv_highwaykit: the mesh library did not start\n");
    tov::StaticDataManager::ShutdownLibraries();
    return result;
}
