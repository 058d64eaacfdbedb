// The harnesses' shared set-up and read checks.
#include "fuzz/FuzzSupport.h"

#include <algorithm>
#include <cstring>

#include "files/FileNameAtom.h"
#include "files/MemoryBuffer.h"
#include "files/MemoryFile.h"
#include "files/PsarcBlockPool.h"
#include "tov/System/StaticDataManager.h"
#include "tov/Log/Logger.h"
#include "tov/Memory/Memory.h"

namespace fuzz {

// The function-local static runs the set-up lambda on the first call alone, so a harness can call
// this at the top of each input.
void StartOnce() {
    static const bool started = [] {
        tov::StaticDataManager::InitLibraries(nullptr);
        FileNameAtomTable::Init();
        PsarcBlockPool::Init();
        // Refusals are logged; at fuzzing speed that is only noise.
        if (std::getenv("FV_FUZZ_LOG") == nullptr) {
            if (tov::Logger* logger = tov::GetLogger()) logger->RemoveDestinationByName("default");
        }
        return true;
    }();
    (void)started;
}

IFilePtr MemoryFileOf(const uint8_t* data, size_t size) {
    // The extra byte keeps the request above zero for an empty input; the copy is released through
    // FreeMallocedData, handed over below.
    void* copy = tov::Malloc(size + 1);
    if (size != 0) std::memcpy(copy, data, size);
    MemoryBuffer* buffer = MemoryBuffer::Create(copy, static_cast<uint32_t>(size), 0,
                                                &MemoryBuffer::FreeMallocedData, nullptr);
    return IFilePtr(MemoryFile::Create(buffer));
}

std::vector<uint8_t> CheckReads(IFile* file, const uint8_t* steer, size_t steerSize) {
    const uint32_t size = file->GetSize();
    // A member may claim up to 4 GiB; the first 16 MiB show as much.
    const uint32_t checked = std::min<uint32_t>(size, 16u << 20);
    std::vector<uint8_t> whole(checked);
    // Only an empty file may refuse the seek to its start.
    FUZZ_CHECK(file->Seek(0) || size == 0);
    const uint32_t got = checked == 0 ? 0 : file->Read(whole.data(), checked);
    FUZZ_CHECK(got <= checked);
    // A short read is accepted; the comparisons below then reach only as far as these bytes.
    whole.resize(got);

    // In pieces from the start: the same bytes, as far as the whole read got.
    if (size != 0 && file->Seek(0)) {
        // Holds the largest request below: 1 + 255 * 271 = 69106 bytes.
        std::vector<uint8_t> piece(70000);
        uint32_t at = 0;
        for (size_t i = 0; at < whole.size(); ++i) {
            // Never zero, so a read of 0 means the file gave no more. Without steering bytes each
            // piece is one byte.
            const uint32_t ask = 1 + (steerSize != 0 ? steer[i % steerSize] : 0) * 271u;
            const uint32_t read = file->Read(piece.data(), ask);
            FUZZ_CHECK(read <= ask);
            if (read == 0) break;
            FUZZ_CHECK(at + read <= size);
            // A piece may run past the whole read: with 16777216 bytes in `whole` and `at` at
            // 16777200, a read of 100 compares 16. The loop condition keeps the subtraction from
            // wrapping.
            const uint32_t comparable =
                std::min<uint32_t>(read, static_cast<uint32_t>(whole.size()) - at);
            FUZZ_CHECK(std::memcmp(piece.data(), whole.data() + at, comparable) == 0);
            at += read;
        }
    }

    // At places the steering bytes choose.
    std::vector<uint8_t> bytes(4096);
    // Each probe takes four bytes, three for the place and one for the length, so 64 bytes give at
    // most 16 probes.
    for (size_t i = 0; i + 3 < steerSize && i < 64; i += 4) {
        if (checked == 0) break;
        // Bytes 0, 1, 2 make 258, which with `checked` at 100 becomes place 58.
        const uint32_t place =
            (uint32_t{steer[i]} << 16 | uint32_t{steer[i + 1]} << 8 | steer[i + 2]) % checked;
        // At most 1 + 255 * 16 = 4081, within the 4096-byte buffer.
        const uint32_t ask = 1 + steer[i + 3] * 16u;
        if (!file->Seek(place)) continue;
        const uint32_t read = file->Read(bytes.data(), ask);
        FUZZ_CHECK(read <= ask && place + read <= size);
        // After a short whole read the place can lie beyond it; then only the bounds are checked.
        if (place < whole.size()) {
            const uint32_t comparable =
                std::min<uint32_t>(read, static_cast<uint32_t>(whole.size()) - place);
            FUZZ_CHECK(std::memcmp(bytes.data(), whole.data() + place, comparable) == 0);
        }
    }
    return whole;
}

void CheckMembers(IFileSystem* fileSystem, const char* const* paths, size_t pathCount,
                  const uint8_t* steer, size_t steerSize) {
    for (size_t p = 0; p < pathCount; ++p) {
        IFilePtr first = OpenFileCounted(fileSystem, paths[p]);
        // A path that does not open is skipped, but one that opened must open again while the
        // first file is still held.
        if (!first) continue;
        const std::vector<uint8_t> bytes = CheckReads(first, steer, steerSize);
        IFilePtr second = OpenFileCounted(fileSystem, paths[p]);
        FUZZ_CHECK(second);
        std::vector<uint8_t> again(bytes.size());
        const uint32_t got =
            again.empty() ? 0 : second->Read(again.data(), static_cast<uint32_t>(again.size()));
        // A second file of the member gets at least as far, with the same bytes.
        FUZZ_CHECK(got == again.size());
        FUZZ_CHECK(again == bytes);
    }
}

}  // namespace fuzz
