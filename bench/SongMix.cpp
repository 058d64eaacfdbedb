// links: audioengine audiotone bankgen tonerender guitarsynth
// The whole mix of a song as the game plays it: the song's own audio streamed
// as Vorbis from its bank's file, the player's instrument through a full tone
// (the tone bank's input voice under three tone effects, every stage on), and
// 32 looping sound effects. buffer_percent is the share of a 256-frame
// buffer's duration that rendering it takes on one core.
//
// BM_SongTimeAgainstTheClock plays a three-minute song to its end and reads
// its play position from the engine every 60 buffers, against the time the
// rendered buffers make: the drift, in milliseconds, is what the game's song
// time (which follows that position) can be away from the audio's clock.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "AudioBenchEngine.h"
#include "audio/engine/core/AudioMgr.h"
#include "audio/engine/core/EngineState.h"
#include "audio/engine/core/EventPosting.h"
#include "audio/engine/core/GameCommands.h"
#include "audio/engine/core/LowerMix.h"
#include "audio/engine/objects/SrcCodecs.h"
#include "audio/engine/plugin/AuPlugin.h"
#include "audio/tone/InstrumentInputSource.h"
#include "audio/tone/ToneDesignerFX.h"
#include "audio/tone/ToneDesignerFXParams.h"
#include "tools/bankgen/BankWriter.h"
#include "tools/bankgen/ItemWriter.h"
#include "tools/bankgen/NodeBlocks.h"
#include "tools/bankgen/SongBank.h"
#include "audio/input/synth/Presets.h"
#include "tools/tonerender/ToneKit.h"

namespace {

constexpr double kBufferSeconds = 256.0 / 48000.0;
constexpr uint32_t kRate = 48000;
constexpr uint32_t kSongSeconds = 180;
constexpr uint32_t kEffectVoices = 32;
constexpr AuGameObjectID kSongObject = 0x200;
constexpr AuGameObjectID kInputObject = 0x100;  // instrument input 0
const char* const kKey = "Bench";

std::thread::id g_mixThread;

class MixSink final : public CAuThreadSink {
public:
    MixSink() : CAuThreadSink("SongMix", g_mixThread) {}
};

// Three minutes of a band: a bass line, a chord and a beat of noise bursts,
// the same every run.
bankgen::WaveDescription BandWave() {
    bankgen::WaveDescription wave;
    wave.sampleRate = kRate;
    wave.channels = 2;
    const uint32_t frames = kSongSeconds * kRate;
    wave.frames.resize(size_t(frames) * 2);
    uint32_t noise = 0x1234567u;
    for (uint32_t i = 0; i < frames; ++i) {
        const double t = double(i) / kRate;
        const double beat = std::fmod(t, 0.5);
        noise = noise * 1664525u + 1013904223u;
        const double hit = std::exp(-beat * 30.0) * (double(noise >> 8) / double(1u << 24) - 0.5);
        const double bass = 0.3 * std::sin(2.0 * M_PI * (55.0 + 27.5 * (int(t / 2.0) % 2)) * t);
        const double chord =
            0.1 * (std::sin(2.0 * M_PI * 220.0 * t) + std::sin(2.0 * M_PI * 277.2 * t));
        wave.frames[2 * i] = int16_t(std::lround(12000.0 * (bass + chord + hit)));
        wave.frames[2 * i + 1] = int16_t(std::lround(12000.0 * (bass + 0.8 * chord + hit)));
    }
    return wave;
}

// Every stage of the tone effect on, with the first effect driven.
std::vector<uint8_t> FullTone(bool driven) {
    ToneDesignerFXParams params;
    auto set = [&](uint16_t id, float value) { params.SetParam(id, &value, sizeof value); };
    auto setInt = [&](uint16_t id, int32_t value) { params.SetParam(id, &value, sizeof value); };
    for (uint16_t id : {kToneCutEnable, kToneDriveEnable, kToneEqEnable, kToneNoiseEnable,
                        kToneModelEnable, kToneGateEnable, kToneLofiEnable})
        setInt(id, 1);
    setInt(kToneDriveType, 3);
    set(kToneDriveAmount, driven ? 60.0f : 10.0f);
    setInt(kToneModelIndex, 54);
    set(kToneNoiseLevel, -70.0f);
    set(kToneLofiBandLimit, 12.0f);
    set(kToneMix, 100.0f);
    std::vector<uint8_t> block(ToneDesignerFXParams::kPackedBlockSize);
    params.WritePackedBlock(block.data());
    return block;
}

// The tone kit's bank with the full tone in each bus of the chain, and 32
// looping effect sounds under the master.
std::vector<uint8_t> ToneAndEffectsBank() {
    using namespace bankgen;
    const AuPluginID toneKey = AU::AuMakePluginKey(
        ToneDesignerFX::kPluginId, ToneDesignerFX::kCompanyId, AU::AuPluginTypeEffect);
    BankDescription tone = tonekit::MakeToneBank();
    BankDescription bank = tone;
    bank.items.clear();
    // The chain's buses (after the master) come back with the full tone in
    // their first slot; the effects are read before the buses that use them.
    for (size_t i = 0; i < tone.items.size(); ++i) {
        const Item& item = tone.items[i];
        if (item.type != AuBankItem_Bus || i == 0) {
            bank.items.push_back(item);
            continue;
        }
        EffectDescription effect;
        effect.id = item.id + 1;
        effect.pluginKey = toneKey;
        effect.params = FullTone(i == 1);
        bank.items.push_back(EffectItem(effect));
        BusDescription bus;
        bus.id = item.id;
        bus.parentBusId = tone.items[i - 1].id;
        bus.fx.entries.push_back(FxSlotEntry{0, effect.id, false, false});
        bank.items.push_back(BusItem(bus, false));
    }
    bank.media.push_back(
        Media{77, WriteWave(MakeSineWave(WaveEncoding::Adpcm, 330.0f, 48000, 48000))});
    for (uint32_t v = 0; v < kEffectVoices; ++v) {
        SoundDescription sound;
        sound.id = BankIdFromName("Effect_" + std::to_string(v));
        if (!InMemorySource(bank, 77, sound.source)) return {};
        sound.loopCount = 0;
        ActorNodeBase base;
        base.outputBusId = BankIdFromName(tonekit::kMasterBus);
        base.params.pitch.value = float(v * 37 % 1200);
        base.params.volume.value = -24.0f;
        base.positioning.overrideParent = true;
        sound.nodeBlock = ActorNodeBlock(base);
        bank.items.push_back(SoundItem(sound));
        AddOneActionEvent(bank, "Play_Effect_" + std::to_string(v), 0x4011, sound.id);
    }
    return WriteBank(bank);
}

// The engine on this thread with the song's stream beside it in a folder of
// its own, the tone, the effects and the song's bank loaded.
class SongMixRig {
public:
    explicit SongMixRig(benchmark::State& state) {
        char pattern[] = "/tmp/fv_bench_XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            state.SkipWithError("no folder");
            return;
        }
        m_folder = pattern;
        const bankgen::SongBank song = bankgen::MakeSongBank(kKey, BandWave());
        if (!song.ok || !bankgen::WriteBytesToFile(
                            m_folder + "/" + std::to_string(song.streamId) + ".wem", song.stream)) {
            state.SkipWithError("the song could not be written");
            return;
        }
        g_mixThread = std::this_thread::get_id();
        AU::MemoryMgr::Init();
        // The program's form of the folder: '\' separators.
        m_base = m_folder;
        for (char& c : m_base) c = c == '/' ? '\\' : c;
        AuStreamMgrSettings streams;
        streams.basePath = m_base.c_str();
        streams.idFileExtension = ".wem";
        CAuStreamMgr* manager = CAuStreamMgr::Create(streams);
        if (!StartBenchEngine(state) || manager == nullptr) return;
        // Every buffer a voice wants is read when it asks: the rig renders
        // as fast as it can, faster than a device would ask.
        manager->SetReadsOnCaller(true);
        // The song is Vorbis: the codec table must list it.
        (void)AuRegisterStockCodecs();
        (void)RegisterToneDesignerFX();
        (void)RegisterInstrumentInputSource();
        {
            tov::ScopedLock guard(AuGlobalLock());
            InstallBenchSink<MixSink>();
        }
        if (!m_tone.Load(ToneAndEffectsBank()) || !m_song.Load(bankgen::WriteBank(song.bank))) {
            state.SkipWithError("a bank did not load");
            return;
        }
        AU::SoundEngine::RegisterGameObj(kSongObject, "song");
        AU::SoundEngine::RegisterGameObj(kInputObject, "input");
        m_ready = true;
    }
    ~SongMixRig() {
        if (AU::SoundEngine::IsInitialized()) AU::SoundEngine::StopAll();
        StopBenchEngine();
        std::error_code ignored;
        if (!m_folder.empty()) std::filesystem::remove_all(m_folder, ignored);
    }
    bool Ready() const { return m_ready; }

private:
    std::string m_folder;
    std::string m_base;
    BenchBank m_tone;
    BenchBank m_song;
    bool m_ready = false;
};

void BM_SongMixBuffer(benchmark::State& state) {
    SongMixRig rig(state);
    if (!rig.Ready()) return;
    Signal riff;
    bool bass = false;
    MakePreset("riff", riff, bass);
    TQInstrumentInputRing* input = TQInstrumentInputRing::ForInput(0);
    input->Reset();
    AU::SoundEngine::PostEvent(bankgen::SongPlayEvent(kKey).c_str(), kSongObject,
                               AU_EnableGetSourcePlayPosition);
    AU::SoundEngine::PostEvent(tonekit::kPlayEvent, kInputObject);
    for (uint32_t v = 0; v < kEffectVoices; ++v)
        AU::SoundEngine::PostEvent(("Play_Effect_" + std::to_string(v)).c_str(), kSongObject);
    AU::SoundEngine::RenderAudio();
    size_t fed = 0;
    auto feed = [&] {
        // The cable delivers a buffer's worth as the buffer renders.
        if (fed + 256 > riff.size()) fed = 0;
        input->Push(riff.data() + fed, 256);
        fed += 256;
    };
    for (int i = 0; i < 16; ++i) {
        feed();
        g_pAudioMgr->Perform();
    }
    double seconds = 0.0;
    for (auto _ : state) {
        feed();
        const auto began = std::chrono::steady_clock::now();
        g_pAudioMgr->Perform();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    }
    const double buffers = double(state.iterations());
    state.counters["buffer_percent"] = 100.0 * seconds / buffers / kBufferSeconds;
    tov::ScopedLock guard(AuGlobalLock());
    uint32_t voices = 0;
    CAuLowerMix& mix = CAuLowerEngine::GetMix();
    for (uint32_t i = 0; i < mix.NumContexts(); ++i) voices += mix.Context(i)->voices.Length();
    state.counters["voices"] = voices;
}
BENCHMARK(BM_SongMixBuffer)->Unit(benchmark::kMicrosecond);

void BM_SongTimeAgainstTheClock(benchmark::State& state) {
    SongMixRig rig(state);
    if (!rig.Ready()) return;
    double worst = 0.0;
    double last = 0.0;
    uint32_t reads = 0;
    for (auto _ : state) {
        const AuPlayingID song = AU::SoundEngine::PostEvent(
            bankgen::SongPlayEvent(kKey).c_str(), kSongObject, AU_EnableGetSourcePlayPosition);
        AU::SoundEngine::RenderAudio();
        const uint64_t buffers = uint64_t(kSongSeconds) * kRate / 256;
        for (uint64_t b = 0; b < buffers; ++b) {
            // Buffer b: the song started in buffer 0, and the engine reports
            // where the last buffer rendered began.
            g_pAudioMgr->Perform();
            if (b % 60 != 59) continue;
            int32_t position = 0;
            if (AU::SoundEngine::GetSourcePlayPosition(song, &position, false) != AU_Success)
                continue;
            const double clockMs = double(b) * 256.0 * 1000.0 / kRate;
            last = double(position) - clockMs;
            worst = std::max(worst, std::fabs(last));
            ++reads;
        }
        AU::SoundEngine::StopAll();
        AU::SoundEngine::RenderAudio();
        g_pAudioMgr->Perform();
    }
    state.counters["drift_ms_worst"] = worst;
    state.counters["drift_ms_at_end"] = last;
    state.counters["position_reads"] = reads;
}
BENCHMARK(BM_SongTimeAgainstTheClock)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
