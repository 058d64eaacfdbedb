// fv_venuekit: writes the venue's content into a program folder (effect
// sources, loading textures, the clip-fade settings and the block
// urn:Venue), beside the highway kit's.
//
//   fv_venuekit FOLDER
#include <cstdio>
#include <string>

#include "engine/mesh/system/KyMeshLibrary.h"
#include "tools/common/ToolCli.h"
#include "tools/venuekit/VenueKit.h"
#include "tov/System/StaticDataManager.h"

namespace {

constexpr toolcli::Tool kTool = {"fv_venuekit",
                                 "usage: fv_venuekit FOLDER\n"
                                 "       fv_venuekit --help | --version\n"};

}  // namespace

int main(int argc, char** argv) {
    int code = 0;
    if (toolcli::AnswerHelpOrVersion(kTool, argc, argv, &code)) return code;
    if (argc >= 2 && toolcli::LooksLikeOption(argv[1]))
        return toolcli::UsageError(kTool, std::string("unknown option ") + argv[1]);
    if (argc != 2) return toolcli::UsageError(kTool, "name the folder to write");
    // The stage's scene goes through the scene-graph writer.
    tov::StaticDataManager::InitLibraries(nullptr);
    int result = 2;
    std::string reason;
    if (!KyMeshLibrary::IsInitialised()) {
        std::fprintf(stderr, "fv_venuekit: the mesh library did not start\n");
    } else if (!venuekit::WriteVenue(argv[1], reason)) {
        result = toolcli::Failed(kTool, argv[1], reason);
    } else {
        for (const std::string& file : venuekit::VenueFiles()) std::printf("%s/%s\n", argv[1], file.c_str());
        result = 0;
    }
    tov::StaticDataManager::ShutdownLibraries();
    return result;
}
