// What every harness shares: the process set-up the program's start-up does,
// memory files over the fuzzer's bytes, and the checks that hold a reader to
// its results. A failed check aborts, which the fuzzer reports with the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "files/IFile.h"
#include "files/IFileSystem.h"

namespace fuzz {

// Starts the foundation and the file layer once per process.
void StartOnce();

[[noreturn]] inline void Fail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
    std::abort();
}

#define FUZZ_CHECK(condition) \
    ((condition) ? (void)0 : ::fuzz::Fail(#condition, __FILE__, __LINE__))

// A counted memory file over a copy of the bytes.
IFilePtr MemoryFileOf(const uint8_t* data, size_t size);

// Reads the file whole, then again in pieces of varied sizes, then at places
// chosen from `steer`: each read must give the same bytes as the whole read
// at that place, and never more than the file holds. The bytes read whole.
std::vector<uint8_t> CheckReads(IFile* file, const uint8_t* steer, size_t steerSize);

// Opens each path, checks its reads, and checks that two opens of one path
// read the same bytes.
void CheckMembers(IFileSystem* fileSystem, const char* const* paths, size_t pathCount,
                  const uint8_t* steer, size_t steerSize);

}  // namespace fuzz
