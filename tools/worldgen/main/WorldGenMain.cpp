// fv_worldgen: writes the demo world that `fretvault --load-block urn:Demo
// AssetWeb.Path=<folder>` loads.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/worldgen/WorldWriter.h"

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0) {
        std::fputs(
            "usage: fv_worldgen <folder> [--entities N]\n"
            "  writes models, scripts, the block urn:Demo and their asset-web metadata\n"
            "       fv_worldgen <folder> --input\n"
            "  writes the input demo: the block urn:InputDemo of one InputTester whose\n"
            "  InputHandler binds Jump, PadCombo and Steer, and names Input/ActionMaps.xml\n",
            argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    if (argc == 3 && std::strcmp(argv[2], "--input") == 0) {
        if (!worldgen::WriteInputDemoWorld(argv[1])) {
            std::fprintf(stderr, "fv_worldgen: cannot write the input demo in %s\n", argv[1]);
            return 1;
        }
        std::printf("fv_worldgen: block urn:InputDemo in %s; its action map is %s (%s/Input/ActionMaps.xml)\n",
                    argv[1], worldgen::kInputDemoActionMapURN, argv[1]);
        return 0;
    }
    unsigned long entities = 100;
    if (argc == 4 && std::strcmp(argv[2], "--entities") == 0) {
        char* end = nullptr;
        entities = std::strtoul(argv[3], &end, 10);
        if (end == argv[3] || *end != '\0' || entities == 0 || entities > 1000000) {
            std::fputs("fv_worldgen: --entities needs a count from 1 to 1000000\n", stderr);
            return 2;
        }
    } else if (argc != 2) {
        std::fputs("usage: fv_worldgen <folder> [--entities N]\n", stderr);
        return 2;
    }
    if (!worldgen::WriteDemoWorld(argv[1], static_cast<uint32_t>(entities))) {
        std::fprintf(stderr, "fv_worldgen: cannot write the world in %s\n", argv[1]);
        return 1;
    }
    std::printf("fv_worldgen: block urn:Demo of %lu entities in %s\n", entities, argv[1]);
    return 0;
}
