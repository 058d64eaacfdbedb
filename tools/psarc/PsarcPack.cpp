// psarc-pack: packs a folder into a package archive.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files/PsarcFormat.h"
#include "tools/psarc/PsarcWriter.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: psarc-pack [--block-size N] [--raw] [--keep-case] <folder> <archive>\n"
                 "  --block-size N  uncompressed block size (default 65536; 0 stores members "
                 "whole)\n"
                 "  --raw           store every block uncompressed\n"
                 "  --keep-case     hash paths as written instead of lower-cased\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    PsarcWriterOptions options;
    int argument = 1;
    for (; argument < argc && std::strncmp(argv[argument], "--", 2) == 0; ++argument) {
        if (std::strcmp(argv[argument], "--raw") == 0) {
            options.compress = false;
        } else if (std::strcmp(argv[argument], "--keep-case") == 0) {
            options.lowerCasePaths = false;
        } else if (std::strcmp(argv[argument], "--block-size") == 0 && argument + 1 < argc) {
            char* end = nullptr;
            unsigned long value = std::strtoul(argv[++argument], &end, 10);
            if (end == argv[argument] || *end != '\0' || value > kPsarcMaxBlockSize) {
                return Usage();
            }
            options.blockSize = static_cast<uint32_t>(value);
        } else {
            return Usage();
        }
    }
    if (argc - argument != 2) return Usage();
    std::string error;
    if (!PackFolder(argv[argument], argv[argument + 1], options, &error)) {
        std::fprintf(stderr, "psarc-pack: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
