// The member paths the seed archives hold, which the harnesses try on every
// input (members are found by the digest of their path, never listed), and
// the base archive under the patch deltas.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzz {

inline constexpr const char* kMemberPaths[] = {"songs/a.bin", "songs/b.txt", "empty.bin",
                                                 "Docs/Guide.md"};
inline constexpr size_t kMemberPathCount = sizeof(kMemberPaths) / sizeof(kMemberPaths[0]);

// Deterministic member contents: a text-like run and a noisy run.
std::vector<uint8_t> MemberBytes(size_t index);
// A package archive of the members, in 64 KiB blocks.
std::vector<uint8_t> DeltaBaseArchive();

}  // namespace fuzz
