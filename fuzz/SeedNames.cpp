// The seed archives' members and the patch deltas' base archive.
#include "fuzz/SeedNames.h"

#include "tools/psarc/PsarcWriter.h"

namespace fuzz {

std::vector<uint8_t> MemberBytes(size_t index) {
    // 70000 bytes exceed one 64 KiB block (65536), so the first member spans two; the third is
    // empty.
    static const size_t kSizes[] = {70000, 3000, 0, 40};
    std::vector<uint8_t> bytes(kSizes[index % kMemberPathCount]);
    uint32_t state = 2654435761u * static_cast<uint32_t>(index + 1);
    for (size_t i = 0; i < bytes.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        // Runs alternate every 4096 bytes: 0 to 4095 are letters, 4096 to 8191 noise. The
        // 3000-byte member is therefore all letters.
        bytes[i] = (i / 4096) % 2 == 0 ? static_cast<uint8_t>('a' + i % 26)
                                        : static_cast<uint8_t>(state >> 24);
    }
    return bytes;
}

std::vector<uint8_t> DeltaBaseArchive() {
    PsarcWriter writer;
    for (size_t i = 0; i < kMemberPathCount; ++i) writer.AddMember(kMemberPaths[i], MemberBytes(i));
    return writer.Build();
}

}  // namespace fuzz
