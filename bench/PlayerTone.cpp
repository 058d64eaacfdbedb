// links: audiotone data
// A player tone as the tone manager makes it under its lock: an 11-pedal
// description (every chain slot filled, two effects and three knobs a pedal,
// knob values for two of them) read by TQPlayerTone::LoadFromJSON against a
// catalogue of 11 pedal entries, then applied into 22 free effect slots of
// an engine that only counts; against building the same pedals by hand and
// applying them the same way (the floor). Goal: at most 1.5 times the
// floor's time, a rate of at least 0.67 of it.
//
// Where it stands (Release, core 7 of a shared machine at loads of 8 to 11):
// 0.80x to 0.83x of the floor, 7.8 to 8.3 us against 6.5 to 7.1 us (0.54x
// to 1.02x before, the slower runs swinging to 16 us within one run while
// the floor held). Interning the member names once per tone and reading the
// catalogue's keys without copying them took it from 0.29x; members found by
// their key's identity and typed getters that take no count took the search
// from about a quarter of the tone to 2 %; the tone and the catalogue walk
// read every value in place. The last step: the member names and the path to
// the pedal entries are the catalogue's, made once (the tone interned 21
// names and each pedal "Key" again, about 8 %), the entries are found once a
// tone rather than once a pedal through a counted root (7 %), a pedal's key
// is matched by its interned key's pointer and knob names by the key's size
// before its bytes. What is left is mostly the pedal's own strings (the
// bank, effect and knob names copied into its records), which the floor
// copies too, and Apply, which both sides run.
//
// The tone and its floor run in 21 alternating rounds of 0.05 s (the order
// reversed every other round), the ratio the median of each run's rate over
// that of the floor's run beside it: run once each, a second apart, the
// two sides met the shared machine's load at different moments (0.60x one
// loaded run, 0.81x-0.85x quiet). Release, core 3, load 11-12.5, five runs
// each way in the same minutes against the same libraries, quiet and with a
// busy loop on the core for 40 % of the run: 0.81-0.88x in rounds
// (0.78-0.97x run once each). The program takes 3-4 s at
// --benchmark_min_time=0.2.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "RatioReporter.h"
#include "audio/tone/PlayerAudioNodes.h"
#include "audio/tone/TQPlayerTone.h"
#include "audio/tone/TQToneManager.h"
#include "audio/tone/TQToneServices.h"
#include "audio/tone/ToneRecords.h"
#include "data/json/JSONLibrary.h"
#include "data/json/JSONParser.h"

namespace {

constexpr int kPedals = TQToneRecords::kEffectSlotCount;

struct CountingEngine final : ITQToneEngine {
    uint32_t next = 1;
    uint32_t GetIDFromString(const char* name) override {
        uint32_t hash = 2166136261u;
        for (const char* c = name; *c != '\0'; ++c) hash = (hash ^ uint8_t(*c)) * 16777619u;
        return hash;
    }
    uint32_t CloneEffect(uint32_t, uint32_t, uint32_t) override { return next++; }
    void SetEffect(uint32_t, uint32_t, uint32_t) override {}
    void SetEffectParam(uint32_t, uint16_t, float) override {}
    void RenderAudio() override {}
    bool GetGlobalRTPCValue(const char*, float&) override { return false; }
};

struct QuietAudio final : ITQAudioService {
    float last = 0.0f;
    bool PostEvent(const char*, uint32_t, TQEventCallback, void*) override { return false; }
    void SetGlobalRTPC(const char*, float value) override { last = value; }
    void SetRTPC(const char*, float value) override { last = value; }
    int32_t LoadBankAsync(const char*, TQBankCallback, void*) override { return -1; }
    int32_t UnloadBankAsync(const char*, TQBankCallback, void*) override { return 0; }
    void UnloadBank(const char*) override {}
};

struct QuietSession final : ITQToneSession {
    float sum = 0.0f;
    void SetStoredRTPCValue(const char*, float) override {}
    void SetRTPCValue(const char*, float value) override { sum += value; }
    int32_t GetPlayerInputCode(int32_t) override { return 5; }
    bool GetEntityMusicMute() override { return false; }
    bool GetMusicFlag() override { return false; }
    int32_t GetPlayerGuitarClass(int32_t) override { return 1; }
    bool GetPlayerOptionFloat(int32_t, const char*, float&) override { return false; }
    bool GetPlayerOptionBool(int32_t, const char*, bool&) override { return false; }
    void SetPlayerOptionNumber(int32_t, const char*, double) override {}
};

struct CatalogueServices final : IToneRecordServices {
    JSONObjectPtr root;
    JSONObjectPtr GetDatabaseRoot() override { return root; }
    JSONObjectPtr GetProfile(int32_t) override { return JSONObjectPtr(); }
    int32_t GetPlayerGuitarClass(int32_t) override { return 1; }
    int32_t GetActiveSlot(int32_t) override { return -1; }
    float GetToneBalance(int32_t) override { return 1.0f; }
    void ReactivateSlot(int32_t, int32_t) override {}
    void SendDatabaseMessage(const char*, const char*, JSONObjectPtr) override {}
    void SetAchievement(int32_t, int32_t) override {}
    void Unlock(int32_t, const char*, const char*) override {}
    bool ShouldSaveXMLCopy() override { return false; }
};

std::string PedalKey(int i) { return "Pedal_" + std::to_string(i); }
std::string KnobParameter(int i, int k) { return PedalKey(i) + "_Knob" + std::to_string(k); }
std::string EffectName(int i, int e) { return PedalKey(i) + "_Fx" + std::to_string(e); }

JSONObjectPtr Parse(const std::string& text) {
    const char* cursor = text.c_str();
    const JSONValuePtr value = JSONParseText(&cursor, nullptr);
    return value && value->AsObject() ? JSONObjectPtr(value->AsObject()) : JSONObjectPtr();
}

std::string CatalogueText() {
    std::string text = R"({"Tones": {"Pedals": {"Entries": [)";
    for (int i = 0; i < kPedals; ++i) {
        text += (i > 0 ? "," : "");
        text += R"({"Key": ")" + PedalKey(i) + R"(", "SoundBank": "Pedals.bnk", "Effects": [)";
        text += R"({"Name": ")" + EffectName(i, 0) + R"("}, {"Name": ")" + EffectName(i, 1) + R"("}],)";
        text += R"( "Knobs": [)";
        for (int k = 0; k < 3; ++k) {
            text += (k > 0 ? "," : "");
            text += R"({"TonePedalRTPCName": ")" + KnobParameter(i, k) + R"(", "Name": "Knob)" +
                    std::to_string(k) + R"(", "DefaultValue": 40})";
        }
        text += "]}";
    }
    return text + "]}}}";
}

std::string DescriptionText() {
    std::string text = R"({"Volume": -8, "PedalList": {)";
    for (int i = 0; i < kPedals; ++i) {
        text += (i > 0 ? "," : "");
        text += std::string("\"") + TQToneRecords::kEffectSlotNames[i] + R"(": {"PedalKey": ")" +
                PedalKey(i) + R"(", "KnobValues": {")" + KnobParameter(i, 0) + R"(": 70, ")" +
                KnobParameter(i, 1) + R"(": 30}})";
    }
    return text + "}}";
}

struct Fixture {
    CountingEngine engine;
    QuietAudio audio;
    QuietSession session;
    TQToneServices services{&engine, &audio, nullptr, &session};
    CatalogueServices records;
    std::unique_ptr<TQToneRecords> catalogue;
    std::unique_ptr<TQToneManager> manager;
    JSONObjectPtr description;
    std::vector<TQPedalSlot> slots;
};

Fixture& GetFixture() {
    static Fixture* fixture = [] {
        auto* f = new Fixture;
        f->records.root = Parse(CatalogueText());
        f->catalogue = std::make_unique<TQToneRecords>(f->records, "unused");
        f->manager = std::make_unique<TQToneManager>(f->services, nullptr, nullptr);
        f->description = Parse(DescriptionText());
        for (uint32_t i = 0; i < 2 * kPedals; ++i) f->slots.push_back({100u + i / 4, i % 4});
        return f;
    }();
    return *fixture;
}

void BM_PlayerToneFromJSON(benchmark::State& state) {
    Fixture& f = GetFixture();
    if (!f.records.root || !f.description) return state.SkipWithError("fixture did not parse");
    for (auto _ : state) {
        TQPlayerToneRef tone(new TQPlayerTone);
        tone->LoadFromJSON(*f.description, *f.catalogue);
        tone->playerIndex = 0;
        tone->Apply(*f.manager, f.slots);
        if (!tone->AreEffectsAttached()) return state.SkipWithError("the tone did not attach");
        benchmark::DoNotOptimize(tone->pedals.data());
    }
    state.SetItemsProcessed(state.iterations() * kPedals);
}

void BM_PlayerToneByHand(benchmark::State& state) {
    Fixture& f = GetFixture();
    const float values[3] = {70.0f, 30.0f, 40.0f};
    for (auto _ : state) {
        TQPlayerToneRef tone(new TQPlayerTone);
        tone->toneBalance.store(-8.0f);
        for (int i = 0; i < kPedals; ++i) {
            TQTonePedal pedal;
            pedal.chainSlot = i;
            pedal.soundBank = "Pedals.bnk";
            for (int e = 0; e < 2; ++e) pedal.effects.emplace_back(tov::utf8string(EffectName(i, e).c_str()));
            for (int k = 0; k < 3; ++k) {
                pedal.knobs.push_back({tov::utf8string(("Knob" + std::to_string(k)).c_str()),
                                       tov::utf8string(KnobParameter(i, k).c_str()), values[k]});
            }
            tone->pedals.push_back(std::move(pedal));
        }
        tone->playerIndex = 0;
        tone->Apply(*f.manager, f.slots);
        benchmark::DoNotOptimize(tone->pedals.data());
    }
    state.SetItemsProcessed(state.iterations() * kPedals);
}

// The rounds each compared row runs and the least time of each run (see the
// top).
constexpr int kRounds = 21;
constexpr double kRoundTime = 0.05;

}  // namespace

int main(int argc, char** argv) {
    JSONLibraryStartup();
    // The tone and its floor in alternating short rounds (see the top).
    bench::RegisterRounds({{"BM_PlayerToneFromJSON", BM_PlayerToneFromJSON}, {"BM_PlayerToneByHand", BM_PlayerToneByHand}},
                          kRounds, kRoundTime, benchmark::kMicrosecond);
    const int result = bench::RunWithRatios(
        argc, argv,
        {{bench::RoundName("BM_PlayerToneFromJSON", kRoundTime),
          bench::RoundName("BM_PlayerToneByHand", kRoundTime), 1.0 / 1.5, true}});
    {
        Fixture& f = GetFixture();
        f.manager.reset();
        f.catalogue.reset();
        f.description = nullptr;
        f.records.root = nullptr;
    }
    JSONLibraryShutdown();
    return result;
}
