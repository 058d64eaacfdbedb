// links: imagegen
// Images at 2048 x 2048: DXT1 and DXT5 decoding against libsquish's
// DecompressImage, a mipmap chain of RGBA texels against stb_image_resize's
// box filter level by level, and reading an RLE TGA against stb_image.
// Every peer runs on one thread, as ours do. The distribution's libsquish
// spreads DecompressImage over OpenMP threads, and the rates come from the
// calling thread's processor time: measured that way it counted only the
// caller's share of the work (22.9 ms of real time against 8.7 ms of the
// caller's time for DXT5 on a loaded machine) and was set to one thread
// before anything runs.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <squish.h>
#include <stb/stb_image.h>
#include <stb/stb_image_resize.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "bench/RatioReporter.h"
#include "engine/main/image/KyDevImageConverter.h"
#include "engine/main/image/KyDxtDecoder.h"
#include "engine/main/image/readers/KyTgaReader.h"
#include "engine/main/stream/KyMemStream.h"
#include "engine/main/system/KyMain.h"
#include "tools/image/ImageWriters.h"
#include "tov/Strings/InternedString.h"

namespace {

// A power of two, so halving reaches 1 x 1 without a remainder: level 0 is 2048 wide and level 11
// is 1 wide. It also divides by 4, so DXT blocks cover the image exactly.
constexpr uint32_t kSide = 2048;

// Used as a static inside a benchmark function, because the library may enter that function
// several times while it settles the iteration count. The set-up then runs only on the first
// entry.
struct Engine {
    Engine() {
        tov::InternedStringTable::Init();
        KyMainInit();
    }
};

const std::vector<uint8_t>& Gradient() {
    static const std::vector<uint8_t> rgba = imagegen::MakeGradient(kSide, kSide);
    return rgba;
}

const std::vector<uint8_t>& Blocks(int dxt) {
    // Indexed by the DXT number itself, so dxt must stay within 0 to 5; an empty slot means not
    // compressed yet. Slots 1 and 5 are the ones used, and both decoders read the same bytes from
    // them. At 8 and 16 bytes for each 4 x 4 block, the base image takes 2 MiB and 4 MiB.
    static std::vector<uint8_t> cache[6];
    if (cache[dxt].empty()) cache[dxt] = imagegen::CompressDxt(Gradient(), kSide, kSide, dxt);
    return cache[dxt];
}

void BM_DxtDecode(benchmark::State& state) {
    static Engine engine;
    const int dxt = static_cast<int>(state.range(0));
    const std::vector<uint8_t>& blocks = Blocks(dxt);
    // Widening the first factor makes the whole product size_t. At 2048 it is 16,777,216 and would
    // fit in 32 bits, but a side of 32768 would wrap to 0. The buffer is allocated before the loop
    // and overwritten in each pass.
    std::vector<uint8_t> rgba(size_t{kSide} * kSide * 4);
    KyDxtDecoder decoder;
    for (auto _ : state) {
        decoder.DecompressLevel(dxt == 1 ? KyPixelFormat::KIND_DXT1 : KyPixelFormat::KIND_DXT5, blocks.data(), kSide,
                                kSide, rgba.data());
        benchmark::DoNotOptimize(rgba.data());
    }
    // Counts the RGBA bytes written and not the blocks read, so the DXT1 and DXT5 rates can be
    // compared with each other.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(rgba.size()));
}
BENCHMARK(BM_DxtDecode)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

void BM_SquishDecode(benchmark::State& state) {
    const int dxt = static_cast<int>(state.range(0));
    const std::vector<uint8_t>& blocks = Blocks(dxt);
    std::vector<uint8_t> rgba(size_t{kSide} * kSide * 4);
    for (auto _ : state) {
        squish::DecompressImage(rgba.data(), kSide, kSide, blocks.data(), dxt == 1 ? squish::kDxt1 : squish::kDxt5);
        benchmark::DoNotOptimize(rgba.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(rgba.size()));
}
BENCHMARK(BM_SquishDecode)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

void BM_MipmapChain(benchmark::State& state) {
    static Engine engine;
    KyPointer<KyDevImageConverter> converter = new KyDevImageConverter();
    KyPointer<KyPixelData> source = KyPixelData::Create(kSide, kSide, KyPixelFormat::FMT_R8G8B8A8, 1);
    // A single copy for the whole image, which needs the source's rows to lie tightly packed, as
    // the gradient's do.
    std::memcpy(source->GetPixels(), Gradient().data(), Gradient().size());
    // Made with 0 as its last argument where the source has 1; the loop reads the result down at
    // level 11, the 1 x 1 one. Creating it here keeps that cost out of the timing.
    KyPointer<KyPixelData> chain = KyPixelData::Create(kSide, kSide, KyPixelFormat::FMT_R8G8B8A8, 0);
    for (auto _ : state) {
        KyPointer<KyPixelData> made = converter->GenerateMipmaps(*source, chain);
        benchmark::DoNotOptimize(made->GetPixels(11));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Gradient().size()));
}
BENCHMARK(BM_MipmapChain)->Unit(benchmark::kMillisecond);

void BM_StbBoxChain(benchmark::State& state) {
    std::vector<std::vector<uint8_t>> levels;
    // Allocates 11 buffers, for sides 1024 down to 1. The loop ends because 1 / 2 is 0 in whole
    // numbers. The base level needs none, as it is read straight from the gradient.
    for (uint32_t side = kSide / 2; side >= 1; side /= 2) levels.emplace_back(size_t{side} * side * 4);
    for (auto _ : state) {
        // Both are reset in each pass. From here on, side is always the width of the image that
        // above points to, so the two must advance together at the end of each level.
        const uint8_t* above = Gradient().data();
        uint32_t side = kSide;
        for (std::vector<uint8_t>& level : levels) {
            const int half = static_cast<int>(side / 2);
            // The zero strides mean packed rows. Channel 3 of 4 is named as alpha, so colours are
            // weighted by it, and the linear colour space averages the bytes without an sRGB
            // conversion.
            stbir_resize_uint8_generic(above, int(side), int(side), 0, level.data(), half, half, 0, 4, 3, 0,
                                       STBIR_EDGE_CLAMP, STBIR_FILTER_BOX, STBIR_COLORSPACE_LINEAR, nullptr);
            above = level.data();
            side /= 2;
        }
        benchmark::DoNotOptimize(levels.back().data());
    }
    // Counts the base level alone, as BM_MipmapChain does, so the two rates describe the same
    // work.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Gradient().size()));
}
BENCHMARK(BM_StbBoxChain)->Unit(benchmark::kMillisecond);

const std::vector<uint8_t>& RleTga() {
    static const std::vector<uint8_t> bytes = imagegen::WriteTgaRgba(Gradient(), kSide, kSide, 32, true);
    return bytes;
}

void BM_TgaRead(benchmark::State& state) {
    static Engine engine;
    KyTgaReader reader;
    for (auto _ : state) {
        // A new stream for each pass, so reading starts at the first byte again; the reader itself
        // is kept. The stream's size is 32 bits wide, which this image fits easily.
        KyMemStream file(RleTga().data(), static_cast<uint32_t>(RleTga().size()));
        KyPointer<KyPixelData> data = reader.ReadFile(file, nullptr);
        benchmark::DoNotOptimize(data->GetPixels());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Gradient().size()));
}
BENCHMARK(BM_TgaRead)->Unit(benchmark::kMillisecond);

void BM_StbTgaRead(benchmark::State& state) {
    for (auto _ : state) {
        int w = 0, h = 0, n = 0;
        // The final 4 asks for RGBA whatever the file holds, while n receives the file's own
        // channel count. The texels are allocated and freed within the pass, so both are timed.
        stbi_uc* texels = stbi_load_from_memory(RleTga().data(), int(RleTga().size()), &w, &h, &n, 4);
        benchmark::DoNotOptimize(texels);
        stbi_image_free(texels);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Gradient().size()));
}
BENCHMARK(BM_StbTgaRead)->Unit(benchmark::kMillisecond);

}  // namespace

// libgomp comes with libsquish; without it there is nothing to limit.
void RunOpenMpOnOneThread() {
    using SetThreads = void (*)(int);
    // Looked up by name among the libraries already loaded, so the program needs no OpenMP at link
    // time, and a null result simply leaves things as they are.
    auto set = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "omp_set_num_threads"));
    if (set != nullptr) set(1);
}

int main(int argc, char** argv) {
    RunOpenMpOnOneThread();
    // The names must match the registered ones, including the /1 and /5 that Arg appends. Each
    // pair sets our benchmark against its peer with a goal of 1.0, equal speed.
    return bench::RunWithRatios(argc, argv,
                                {{"BM_DxtDecode/1", "BM_SquishDecode/1", 1.0},
                                 {"BM_DxtDecode/5", "BM_SquishDecode/5", 1.0},
                                 {"BM_MipmapChain", "BM_StbBoxChain", 1.0},
                                 {"BM_TgaRead", "BM_StbTgaRead", 1.0}});
}
