// links: saves
// The save container's block cipher on 4 MB, enciphered and deciphered in
// place, in MB/s, against nettle's AES-256 doing the same blocks one after
// another (its ECB: aes256_encrypt and aes256_decrypt over the whole
// buffer), the peer. The goal is at least 0.8x of the peer either way.
// Before timing, the two must give the same cipher text for the same key
// and blocks, so each side is known to do the whole work.
//
// Where it stands (Release, a shared 15-core machine, 3 repetitions,
// medians, four runs): enciphering 4.8 to 5.9 GB/s against nettle's 5.2 to
// 5.5 GB/s, 0.90x to 1.10x (1.07x in three of the four runs); deciphering
// 5.7 to 5.8 GB/s against 5.2 to 5.5 GB/s, 1.05x to 1.09x. Like nettle, the
// cipher (files/Aes256) runs the processor's AES instructions, chosen once
// behind a check of the processor, with eight blocks in flight; the table
// cipher it falls back to ran 200 MB/s (0.04x).
#include <benchmark/benchmark.h>
#include <nettle/aes.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "RatioReporter.h"
#include "data/saves/SaveCipher.h"
#include "tov/Memory/MemoryManager.h"

namespace {

constexpr uint32_t kBytes = 4u << 20;

std::vector<uint8_t> Payload() {
    std::vector<uint8_t> bytes(kBytes);
    uint32_t state = 0x9E3779B9u;
    for (uint8_t& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<uint8_t>(state >> 24);
    }
    return bytes;
}

const std::vector<uint8_t>& Plain() {
    static const std::vector<uint8_t> plain = Payload();
    return plain;
}

bool SameCipherText() {
    const TQSaveCipher cipher(TQDefaultSaveKey());
    std::vector<uint8_t> ours = Plain();
    uint32_t length = kBytes;
    cipher.EncipherInPlace(ours.data(), length);
    aes256_ctx context;
    aes256_set_encrypt_key(&context, TQDefaultSaveKey());
    std::vector<uint8_t> theirs(kBytes);
    aes256_encrypt(&context, kBytes, theirs.data(), Plain().data());
    if (length != kBytes || ours != theirs) return false;
    aes256_set_decrypt_key(&context, TQDefaultSaveKey());
    std::vector<uint8_t> back(kBytes);
    aes256_decrypt(&context, kBytes, back.data(), theirs.data());
    if (!cipher.DecipherInPlace(length, ours.data())) return false;
    return ours == Plain() && back == Plain();
}

bool Checked(benchmark::State& state) {
    static const bool same = SameCipherText();
    if (!same) state.SkipWithError("the cipher and nettle give different cipher text");
    return same;
}

void BM_SaveEncipher(benchmark::State& state) {
    if (!Checked(state)) return;
    const TQSaveCipher cipher(TQDefaultSaveKey());
    std::vector<uint8_t> buffer = Plain();
    for (auto _ : state) {
        uint32_t length = kBytes;
        cipher.EncipherInPlace(buffer.data(), length);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}

void BM_NettleEncrypt(benchmark::State& state) {
    if (!Checked(state)) return;
    aes256_ctx context;
    aes256_set_encrypt_key(&context, TQDefaultSaveKey());
    std::vector<uint8_t> buffer = Plain();
    for (auto _ : state) {
        aes256_encrypt(&context, kBytes, buffer.data(), buffer.data());
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}

void BM_SaveDecipher(benchmark::State& state) {
    if (!Checked(state)) return;
    const TQSaveCipher cipher(TQDefaultSaveKey());
    std::vector<uint8_t> buffer = Plain();
    for (auto _ : state) {
        cipher.DecipherInPlace(kBytes, buffer.data());
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}

void BM_NettleDecrypt(benchmark::State& state) {
    if (!Checked(state)) return;
    aes256_ctx context;
    aes256_set_decrypt_key(&context, TQDefaultSaveKey());
    std::vector<uint8_t> buffer = Plain();
    for (auto _ : state) {
        aes256_decrypt(&context, kBytes, buffer.data(), buffer.data());
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}

}  // namespace

BENCHMARK(BM_SaveEncipher)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NettleEncrypt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveDecipher)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NettleDecrypt)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    tov::MemoryManager::PerThreadInit();
    const int result = bench::RunWithRatios(argc, argv,
                                            {{"BM_SaveEncipher", "BM_NettleEncrypt", 0.8},
                                             {"BM_SaveDecipher", "BM_NettleDecrypt", 0.8}});
    tov::MemoryManager::PerThreadShutdown();
    return result;
}
