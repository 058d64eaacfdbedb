// links: files psarc
// Package-archive member reads, sequential and at random offsets, against
// plain zlib uncompress of the same blocks; 7z member extraction against the
// 7-Zip tool extracting the same member, and every member of a solid archive
// against the tool extracting them all on one thread; the decode file
// system's throughput. The ratios are printed after the runs.
//
// Each read and its yardstick run in 9 alternating rounds of 0.05 s (at
// least one iteration: a solid archive's is some 0.2 s), the order reversed
// every other round, each ratio the median of each run's rate over that of
// its yardstick's run beside it: run once each, the two sides met the shared
// machine's load at different moments, and the solid archive's one timed
// read was its first, slower one (208-211 ms against 194-200 ms for those
// after it; the tool starts afresh each time). Release, core 4, load 9-12.5,
// five runs each way in the same minutes against the same libraries, quiet
// and with a busy loop on the core for 40 % of the run: the solid archive
// 0.91-0.94x in rounds (0.85-1.16x run once each, 0.87-0.89x of them
// quiet), one member 0.93-0.97x (0.94-0.99x), the package's sequential
// reads 0.96-0.98x (0.93-1.01x), its random reads 0.98-1.01x (0.98-1.02x).
// The program takes 10-12 s at --benchmark_min_time=0.2.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ProcessTemp.h"
#include "RatioReporter.h"
#include "files/DecodeFileSystem.h"
#include "files/EncipheredFile.h"
#include "files/FileNameAtom.h"
#include "files/MemoryFile.h"
#include "files/PsarcBlockPool.h"
#include "files/PsarcFileSystem.h"
#include "files/SevenZipFileSystem.h"
#include "tools/psarc/PsarcWriter.h"

namespace {

using ByteVector = std::vector<uint8_t>;

constexpr uint32_t kBlock = 65536;
constexpr uint32_t kMemberSize = 16u << 20;
constexpr uint32_t kRandomReadSize = 4096;

// Text-like runs that compress well, interleaved with noise that does not.
ByteVector ContentBytes(size_t size, uint32_t seed) {
    ByteVector bytes(size);
    uint32_t state = seed;
    for (size_t i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        bytes[i] =
            (i >> 14) % 4 == 3 ? uint8_t(state >> 24) : uint8_t('a' + (i * 7 + (i >> 9)) % 26);
    }
    return bytes;
}

IFilePtr MemoryFileOf(const ByteVector& bytes) {
    void* data = tov::Malloc(bytes.size() + 1);
    std::memcpy(data, bytes.data(), bytes.size());
    return IFilePtr(MemoryFile::Create(MemoryBuffer::Create(
        data, uint32_t(bytes.size()), 0, &MemoryBuffer::FreeMallocedData, nullptr)));
}

struct PsarcFixture {
    ByteVector archive;
    // The member's blocks as stored, and whether each is compressed.
    std::vector<ByteVector> blocks;
    std::vector<bool> compressed;
};

PsarcFixture& Psarc() {
    static PsarcFixture fixture = [] {
        PsarcFixture made;
        PsarcWriter writer;
        writer.AddMember("Songs/Audio/song.ogg", ContentBytes(kMemberSize, 1));
        made.archive = writer.Build();
        // The member's blocks, found through the archive's own table.
        auto number = [&](size_t at, int width) {
            uint64_t value = 0;
            for (int i = 0; i < width; ++i) value = (value << 8) | made.archive[at + i];
            return value;
        };
        uint32_t entryCount = uint32_t(number(20, 4));
        size_t entry = kPsarcHeaderSize + kPsarcEntrySize;
        uint32_t first = uint32_t(number(entry + 16, 4));
        size_t offset = size_t(number(entry + 25, 5));
        size_t table = kPsarcHeaderSize + size_t{entryCount} * kPsarcEntrySize;
        for (uint32_t block = 0; block < kMemberSize / kBlock; ++block) {
            uint32_t stored = uint32_t(number(table + (first + block) * 2, 2));
            bool packed = stored != 0 && stored != kBlock;
            if (!packed) stored = kBlock;
            made.blocks.emplace_back(made.archive.begin() + ptrdiff_t(offset),
                                     made.archive.begin() + ptrdiff_t(offset + stored));
            made.compressed.push_back(packed);
            offset += stored;
        }
        return made;
    }();
    return fixture;
}

// The block a zlib-only reader would inflate: compressed ones through
// uncompress, raw ones copied.
void DecodeBlock(const PsarcFixture& fixture, size_t block, uint8_t* out) {
    if (!fixture.compressed[block]) {
        std::memcpy(out, fixture.blocks[block].data(), kBlock);
        return;
    }
    uLongf produced = kBlock;
    uncompress(out, &produced, fixture.blocks[block].data(), fixture.blocks[block].size());
}

void BM_PsarcSequentialRead(benchmark::State& state) {
    CountedPtr<PsarcFileSystem> psarc(PsarcFileSystem::Create(MemoryFileOf(Psarc().archive), 0));
    ByteVector chunk(kBlock);
    for (auto _ : state) {
        IFilePtr file = OpenFileCounted(psarc, "songs/audio/song.ogg");
        while (file->Read(chunk.data(), kBlock) != 0) benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kMemberSize);
}

void BM_ZlibSequentialBlocks(benchmark::State& state) {
    const PsarcFixture& fixture = Psarc();
    ByteVector chunk(kBlock);
    for (auto _ : state) {
        for (size_t block = 0; block < fixture.blocks.size(); ++block) {
            DecodeBlock(fixture, block, chunk.data());
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kMemberSize);
}

// Each read lands in another block, so every read inflates one.
std::vector<uint32_t> RandomOffsets() {
    std::vector<uint32_t> offsets;
    uint32_t state = 12345;
    for (int i = 0; i < 256; ++i) {
        state = state * 1664525u + 1013904223u;
        offsets.push_back((state >> 8) % (kMemberSize - kRandomReadSize));
    }
    return offsets;
}

void BM_PsarcRandomRead(benchmark::State& state) {
    CountedPtr<PsarcFileSystem> psarc(PsarcFileSystem::Create(MemoryFileOf(Psarc().archive), 0));
    IFilePtr file = OpenFileCounted(psarc, "songs/audio/song.ogg");
    const std::vector<uint32_t> offsets = RandomOffsets();
    ByteVector chunk(kRandomReadSize);
    for (auto _ : state) {
        for (uint32_t offset : offsets) {
            file->Seek(offset);
            file->Read(chunk.data(), kRandomReadSize);
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(offsets.size()));
}

void BM_ZlibRandomBlocks(benchmark::State& state) {
    const PsarcFixture& fixture = Psarc();
    const std::vector<uint32_t> offsets = RandomOffsets();
    ByteVector block(2 * kBlock), chunk(kRandomReadSize);
    for (auto _ : state) {
        for (uint32_t offset : offsets) {
            size_t first = offset / kBlock, last = (offset + kRandomReadSize - 1) / kBlock;
            for (size_t b = first; b <= last; ++b)
                DecodeBlock(fixture, b, block.data() + (b - first) * kBlock);
            std::memcpy(chunk.data(), block.data() + offset % kBlock, kRandomReadSize);
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(offsets.size()));
}

// A 7z archive of one member, made by the tool in a temporary folder.
struct SevenZipFixture {
    std::filesystem::path folder;
    ByteVector archive;
    ~SevenZipFixture() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

SevenZipFixture* SevenZip() {
    static SevenZipFixture* fixture = []() -> SevenZipFixture* {
        if (std::system("command -v 7zz >/dev/null 2>&1") != 0) return nullptr;
        static SevenZipFixture made;
        made.folder = bench::ProcessTempPath("fv-bench-7z");
        std::filesystem::create_directories(made.folder);
        ByteVector content = ContentBytes(4u << 20, 2);
        std::ofstream(made.folder / "song.ogg", std::ios::binary)
            .write(reinterpret_cast<const char*>(content.data()), std::streamsize(content.size()));
        std::string command = "cd '" + made.folder.string() +
                              "' && rm -f song.7z && 7zz a -t7z -bso0 -bsp0 song.7z song.ogg";
        if (std::system(command.c_str()) != 0) return nullptr;
        std::ifstream stream(made.folder / "song.7z", std::ios::binary);
        made.archive.assign(std::istreambuf_iterator<char>(stream), {});
        return &made;
    }();
    return fixture;
}

void BM_SevenZipMemberExtract(benchmark::State& state) {
    SevenZipFixture* fixture = SevenZip();
    if (fixture == nullptr) {
        state.SkipWithError("7zz is not installed");
        return;
    }
    CountedPtr<SevenZipFileSystem> sevenZip(
        SevenZipFileSystem::Create(MemoryFileOf(fixture->archive), 0));
    for (auto _ : state) {
        IFilePtr file = OpenFileCounted(sevenZip, "song.ogg");
        benchmark::DoNotOptimize(file->GetSize());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * (4 << 20));
}

// Runs 7zz with these arguments, its output to /dev/null, and answers the CPU
// seconds (user and system) of that one process, or a negative number when it
// fails: no shell is started, and the yardstick is the tool's own work.
double SevenZipToolSeconds(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    std::string program = "7zz";
    argv.push_back(program.data());
    std::vector<std::string> words = arguments;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, "7zz", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1.0;
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1.0;
    auto seconds = [](const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void RunSevenZipTool(benchmark::State& state, const std::vector<std::string>& arguments) {
    for (auto _ : state) {
        const double seconds = SevenZipToolSeconds(arguments);
        if (seconds < 0.0) {
            state.SkipWithError("7zz failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
}

void BM_SevenZipToolExtract(benchmark::State& state) {
    SevenZipFixture* fixture = SevenZip();
    if (fixture == nullptr) {
        state.SkipWithError("7zz is not installed");
        return;
    }
    RunSevenZipTool(state, {"x", "-so", "-bso0", "-bsp0", (fixture->folder / "song.7z").string(), "song.ogg"});
    state.SetBytesProcessed(int64_t(state.iterations()) * (4 << 20));
}

constexpr int kSolidMembers = 12;

// Twelve members of about 1 MiB in one solid LZMA2 block, made by the tool
// on one thread.
struct SolidFixture {
    std::filesystem::path folder;
    ByteVector archive;
    size_t totalSize = 0;
    ~SolidFixture() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

// Two digits, so that the tool's name order, the archive's order and the
// order of the reads below are one: both sides read the solid block once.
std::string SolidMemberName(int index) {
    char name[32];
    std::snprintf(name, sizeof(name), "member%02d.bin", index);
    return name;
}

SolidFixture* Solid() {
    static SolidFixture* fixture = []() -> SolidFixture* {
        if (std::system("command -v 7zz >/dev/null 2>&1") != 0) return nullptr;
        static SolidFixture made;
        made.folder = bench::ProcessTempPath("fv-bench-7z-solid");
        std::filesystem::remove_all(made.folder);
        std::filesystem::create_directories(made.folder);
        std::string names;
        for (int i = 0; i < kSolidMembers; ++i) {
            // No size a multiple of 64 KiB: the installed decoder's skip fault
            // is not what this measures.
            const uint32_t size = (1u << 20) + 1000u + uint32_t(i) * 4099u;
            ByteVector content = ContentBytes(size, 10 + uint32_t(i));
            made.totalSize += content.size();
            std::ofstream(made.folder / SolidMemberName(i), std::ios::binary)
                .write(reinterpret_cast<const char*>(content.data()),
                       std::streamsize(content.size()));
            names.append(" ").append(SolidMemberName(i));
        }
        std::string command = "cd '" + made.folder.string() +
                              "' && 7zz a -t7z -ms=on -m0=LZMA2 -mmt1 -bso0 -bsp0 solid.7z" + names;
        if (std::system(command.c_str()) != 0) return nullptr;
        std::ifstream stream(made.folder / "solid.7z", std::ios::binary);
        made.archive.assign(std::istreambuf_iterator<char>(stream), {});
        return &made;
    }();
    return fixture;
}

// Mount the archive, then open and read every member in archive order.
void BM_SevenZipSolidEveryMember(benchmark::State& state) {
    SolidFixture* fixture = Solid();
    if (fixture == nullptr) {
        state.SkipWithError("7zz is not installed");
        return;
    }
    ByteVector chunk(kBlock);
    for (auto _ : state) {
        CountedPtr<SevenZipFileSystem> sevenZip(
            SevenZipFileSystem::Create(MemoryFileOf(fixture->archive), 0));
        size_t total = 0;
        for (int i = 0; i < kSolidMembers && sevenZip; ++i) {
            IFilePtr file = OpenFileCounted(sevenZip, SolidMemberName(i).c_str());
            if (!file) break;
            for (uint32_t got; (got = file->Read(chunk.data(), kBlock)) != 0;) total += got;
        }
        if (total != fixture->totalSize) {
            state.SkipWithError("the solid archive did not read whole");
            return;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fixture->totalSize));
}

void BM_SevenZipToolSolidEveryMember(benchmark::State& state) {
    SolidFixture* fixture = Solid();
    if (fixture == nullptr) {
        state.SkipWithError("7zz is not installed");
        return;
    }
    RunSevenZipTool(state, {"x", "-so", "-mmt1", "-bso0", "-bsp0", (fixture->folder / "solid.7z").string()});
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fixture->totalSize));
}

void BM_DecodeFileSystemOpen(benchmark::State& state) {
    const uint32_t size = uint32_t(state.range(0));
    uint8_t key[Aes256::kKeySize];
    GetDefaultFileKey(key);
    ByteVector plain = ContentBytes(size, 3);
    uint32_t encipheredSize = 0;
    uint8_t* enciphered = EncipherFileData(plain.data(), size, key, &encipheredSize);
    char name[DecodeFileSystem::kMaxEncodedName + 1];
    DecodeFileSystem::EncodeName("Config.enc", name, sizeof(name));
    // The enciphered copy sits stored whole in a package archive, so the inner
    // read is a copy and the measurement is the deciphering.
    PsarcWriterOptions options;
    options.blockSize = 0;
    PsarcWriter writer(options);
    writer.AddMember(name, enciphered, encipheredSize);
    tov::Free(enciphered);
    CountedPtr<PsarcFileSystem> inner(PsarcFileSystem::Create(MemoryFileOf(writer.Build()), 0));
    CountedPtr<DecodeFileSystem> decode(DecodeFileSystem::Create(inner));
    for (auto _ : state) {
        IFilePtr file = OpenFileCounted(decode, "Config.enc");
        benchmark::DoNotOptimize(file->GetSize());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
}

// The rounds each compared row runs and the least time of each run (see the
// top).
constexpr int kRounds = 9;
constexpr double kRoundTime = 0.05;

}  // namespace

int main(int argc, char** argv) {
    FileNameAtomTable::Init();
    PsarcBlockPool::Init();
    // Each read and its yardstick in alternating short rounds (see the top);
    // the tool's rows time themselves by its processor time.
    bench::RegisterRounds({{"BM_PsarcSequentialRead", BM_PsarcSequentialRead},
                           {"BM_ZlibSequentialBlocks", BM_ZlibSequentialBlocks},
                           {"BM_PsarcRandomRead", BM_PsarcRandomRead},
                           {"BM_ZlibRandomBlocks", BM_ZlibRandomBlocks},
                           {"BM_SevenZipMemberExtract", BM_SevenZipMemberExtract},
                           {"BM_SevenZipToolExtract", BM_SevenZipToolExtract, true},
                           {"BM_SevenZipSolidEveryMember", BM_SevenZipSolidEveryMember},
                           {"BM_SevenZipToolSolidEveryMember", BM_SevenZipToolSolidEveryMember, true}},
                          kRounds, kRoundTime, benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_DecodeFileSystemOpen", BM_DecodeFileSystemOpen)
        ->Arg(4 << 10)
        ->Arg(1 << 20)
        ->Unit(benchmark::kMicrosecond);
    int result = bench::RunWithRatios(
        argc, argv,
        {{bench::RoundName("BM_PsarcSequentialRead", kRoundTime),
          bench::RoundName("BM_ZlibSequentialBlocks", kRoundTime), 0.9, true},
         {bench::RoundName("BM_PsarcRandomRead", kRoundTime),
          bench::RoundName("BM_ZlibRandomBlocks", kRoundTime), 0.9, true},
         {bench::RoundName("BM_SevenZipMemberExtract", kRoundTime),
          bench::RoundName("BM_SevenZipToolExtract", kRoundTime) + "/manual_time", 0.8, true},
         {bench::RoundName("BM_SevenZipSolidEveryMember", kRoundTime),
          bench::RoundName("BM_SevenZipToolSolidEveryMember", kRoundTime) + "/manual_time", 0.8,
          true}});
    PsarcBlockPool::Shutdown();
    FileNameAtomTable::Shutdown();
    return result;
}
