// fv_kyf: lists, describes and writes scene-graph files.
//   fv_kyf dump FILE            tables, objects with their debug strings, top list
//   fv_kyf dump FILE FILE...    each file, loaded through one texture table,
//                               then the source textures and who shares them
//   fv_kyf dump --tree FILE     the hierarchy after an update at t = 0
//   fv_kyf dump --json FILE     a JSON description (to standard output)
//   fv_kyf write DESC.json OUT  the file a description describes
//   fv_kyf legacy OUT           a file of one object of every older geometry class
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "data/json/JSONLibrary.h"
#include "engine/main/stream/KyStream.h"
#include "tools/kyf/FVBox.h"
#include "tools/kyf/KyfDescription.h"
#include "tools/kyf/KyfDump.h"
#include "tools/kyf/KyfLegacy.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "tov/System/StaticDataManager.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: fv_kyf dump [--tree | --json] FILE.kyf\n"
                 "       fv_kyf dump FILE.kyf FILE.kyf...\n"
                 "       fv_kyf write DESCRIPTION.json OUT.kyf\n"
                 "       fv_kyf legacy OUT.kyf\n");
    return 2;
}

int Dump(const char* mode, const char* path) {
    // Meshes and their streams load too.
    if (!KyMeshLibrary::IsInitialised()) std::fprintf(stderr, "fv_kyf: the mesh library did not start\n");
    KyStream stream;
    stream.SetKeepObjectTable(true);
    stream.SetKeepDataBlocks(true);
    if (!stream.Load(path)) {
        std::fprintf(stderr, "fv_kyf: %s: %s (error %u)\n", path, stream.GetLastErrorMessage(),
                     stream.GetLastError());
        return 1;
    }
    if (stream.GetLastError() != 0)
        std::fprintf(stderr, "fv_kyf: %s: %s\n", path, stream.GetLastErrorMessage());
    std::string text;
    if (mode == nullptr) {
        text = kyf::ListFile(stream);
    } else if (std::strcmp(mode, "--tree") == 0) {
        text = kyf::ListTree(stream);
    } else {
        std::string error;
        if (!kyf::DescribeFile(stream, text, error)) {
            std::fprintf(stderr, "fv_kyf: %s: %s\n", path, error.c_str());
            return 1;
        }
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

// Every file through one texture table: a texture file that several scenes
// name is loaded once, and the listing says who shares it.
int DumpShared(int count, char** paths) {
    KyPointer<KySharedTextureTable> table = new KySharedTextureTable();
    std::vector<std::unique_ptr<KyStream>> streams;
    std::vector<const KyStream*> loaded;
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        streams.push_back(std::make_unique<KyStream>());
        KyStream& stream = *streams.back();
        stream.SetKeepObjectTable(true);
        stream.SetTextureTable(table);
        if (!stream.Load(paths[i])) {
            std::fprintf(stderr, "fv_kyf: %s: %s (error %u)\n", paths[i], stream.GetLastErrorMessage(),
                         stream.GetLastError());
            return 1;
        }
        const std::string text = "== " + std::string(paths[i]) + "\n" + kyf::ListFile(stream);
        std::fwrite(text.data(), 1, text.size(), stdout);
        loaded.push_back(&stream);
        names.push_back(paths[i]);
    }
    const std::string text = kyf::ListTextures(loaded, names);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

int Write(const char* descriptionPath, const char* outPath) {
    std::ifstream in(descriptionPath, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "fv_kyf: cannot read %s\n", descriptionPath);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    const std::string json = text.str();
    KyStream stream;
    std::string error;
    if (!kyf::BuildFromDescription(json.c_str(), stream, error)) {
        std::fprintf(stderr, "fv_kyf: %s: %s\n", descriptionPath, error.c_str());
        return 1;
    }
    if (!stream.Save(outPath)) {
        std::fprintf(stderr, "fv_kyf: cannot write %s\n", outPath);
        return 1;
    }
    return 0;
}

int WriteLegacy(const char* outPath) {
    const kyf::Bytes bytes = kyf::MakeLegacyFile().Build();
    std::ofstream out(outPath, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "fv_kyf: cannot write %s\n", outPath);
        return 1;
    }
    return 0;
}

int Run(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "dump") == 0) {
        if (argc == 3) return Dump(nullptr, argv[2]);
        if (argc == 4 && (std::strcmp(argv[2], "--tree") == 0 || std::strcmp(argv[2], "--json") == 0))
            return Dump(argv[2], argv[3]);
        if (argv[2][0] != '-') return DumpShared(argc - 2, argv + 2);
        return Usage();
    }
    if (argc == 4 && std::strcmp(argv[1], "write") == 0) return Write(argv[2], argv[3]);
    if (argc == 3 && std::strcmp(argv[1], "legacy") == 0) return WriteLegacy(argv[2]);
    return Usage();
}

}  // namespace

int main(int argc, char** argv) {
    tov::StaticDataManager::InitLibraries(nullptr);
    JSONLibraryStartup();
    kyf::RegisterBoxLoader();
    const int result = Run(argc, argv);
    kyf::UnregisterBoxLoader();
    JSONLibraryShutdown();
    tov::StaticDataManager::ShutdownLibraries();
    return result;
}
