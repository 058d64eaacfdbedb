// links: presentation play kytestsupport
// The lyrics line's per-frame Update over a song's syllables: each
// syllable's colour state stepped against the song time and the judge's
// sung flags, the first visible glyph found and the colours of the next
// hundred glyphs written. 2,000 syllables (goal: well under 0.1 ms a call,
// update_share_of_60Hz under 0.006) and 500 to 8,000 to show it grows
// linearly (the fitted complexity). The song time walks through the line,
// one 60 Hz frame a call, with every third syllable sung;
// update_share_of_60Hz is one call over 16.7 ms. Where it stands (Release,
// a loaded shared machine, three runs): 5.3-7.5 us for 2,000 syllables
// (a share of 0.0003), some 300-380 million syllables a second from 500 to
// 8,000, fitted as N.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/main/render/frame/KyRenderFrame.h"
#include "engine/main/render/frame/KyRenderStep.h"
#include "engine/main/system/KyMain.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "engine/testsupport/RecordingRenderer.h"
#include "game/play/LyricsFont.h"
#include "game/presentation/render/LyricsRenderer.h"
#include "tov/Strings/InternedString.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr float kStep = 0.25f;  // one syllable every quarter second

// No banner or sustain pictures: Update never draws.
class BenchLyricsHost : public ITQLyricsHost {
public:
    KyPointer<KyTexture> LoadTexture(const std::string&) override { return nullptr; }
    KyRenderTargetGroup* GetStripGroup() override { return nullptr; }
    KyTexture* GetStripTexture() override { return nullptr; }
};

void BM_LyricsUpdate(benchmark::State& state) {
    const int count = int(state.range(0));
    tov::InternedStringTable::Init();
    KyMainInit();
    KySluicewayLibrary::InitWithWorkers(0);
    KyMeshLibrary::Init();
    {
        KyPointer<kytest::RecordingRenderer> renderer = new kytest::RecordingRenderer();
        TQLyricsFont font;
        font.BuildDefault();
        KyPointer<KyRenderFrame> sequence = new KyRenderFrame();
        for (const char* name : {"Background Step", "Objects Special Effect Render", "Render Step",
                                 "GFx Overlay Movie Step"}) {
            auto* step = new KyDefaultClickRenderStep();
            step->SetName(KyFixedString(name));
            sequence->AppendRenderStep(step);
        }
        const char* pieces[] = {"la", "lo", "le ", "na", "no-", "ne", "Ton", "ight "};
        TQArray<TQChartVocal> vocals;
        std::vector<TQVocalJudgeState> states;
        for (int i = 0; i < count; ++i) {
            TQChartVocal vocal;
            vocal.time = 1.0f + kStep * float(i);
            vocal.length = 0.2f;
            vocal.lyric = tov::utf8string(pieces[i % 8]);
            vocals.push_back(vocal);
            states.emplace_back();
            states.back().sung = i % 3 == 0;
        }
        BenchLyricsHost host;
        auto lyrics = std::make_unique<TQLyricsRenderer>(sequence, &host);
        lyrics->Setup(vocals, &states, &font);
        if (!lyrics->IsSetUp() || lyrics->GetSyllables().size() != size_t(count)) {
            state.SkipWithError("the lyrics were not set up");
        } else {
            const float end = 1.0f + kStep * float(count);
            float t = 0.0f;
            for (auto _ : state) {
                lyrics->Update(t);
                benchmark::DoNotOptimize(lyrics->GetColors());
                t += kFrame;
                if (t > end) t = 0.0f;
            }
            state.SetComplexityN(count);
            state.SetItemsProcessed(int64_t(state.iterations()) * count);
            state.counters["update_share_of_60Hz"] =
                benchmark::Counter(double(state.iterations()) / 60.0,
                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        }
        lyrics.reset();
        sequence = nullptr;
        renderer = nullptr;
    }
    KyMeshLibrary::Shutdown();
    KySluicewayLibrary::Shutdown();
    KyMainShutdown();
    tov::InternedStringTable::Shutdown();
}
BENCHMARK(BM_LyricsUpdate)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMicrosecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
