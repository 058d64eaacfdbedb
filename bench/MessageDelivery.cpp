// links: tov
// Posting 100,000 messages over 10 categories and delivering them at the
// message service's next tick: cost per message.
#include <benchmark/benchmark.h>

#include <vector>

#include "tov/Messages/IMessage.h"
#include "tov/Messages/MessageHandlerRecord.h"
#include "tov/Messages/MessageService.h"
#include "tov/Object/SmartPointer.h"

namespace {

constexpr int kMessages = 100000;
// Divides kMessages evenly, so each category gets 10,000 messages per iteration.
constexpr int kCategories = 10;

class BeatMessage : public tov::IMessage {
    TOV_DECLARE_CLASS(BeatMessage, 0xE0FB0101)
public:
    int beat = 0;
};
TOV_IMPLEMENT_CLASS(BeatMessage, tov::IMessage)

class BeatCounter : public tov::IBase {
    TOV_DECLARE_CLASS(BeatCounter, 0xE0FB0102)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    // Adds the payload instead of counting calls; with every beat set to 1, sum equals the number
    // of deliveries to this counter.
    void OnBeat(BeatMessage* message, const tov::Category&) { sum += message->beat; }
    long sum = 0;
};
TOV_IMPLEMENT_CLASS(BeatCounter, tov::IBase)

const tov::MessageHandler<BeatMessage, BeatCounter> s_beatHandler(BeatMessage::kClassID,
                                                                  &BeatCounter::OnBeat);

void PostAndDeliverNextTick(benchmark::State& state) {
    tov::SmartPointer<tov::MessageService> service(new tov::MessageService());
    std::vector<tov::Category> categories;
    std::vector<tov::SmartPointer<BeatCounter>> counters;
    for (int i = 0; i < kCategories; ++i) {
        // The last argument differs per category, running from 0x07013000 to 0x07013009, and
        // counter i is subscribed with category i.
        categories.emplace_back(0, 0xFFE, 0x07013000 + i);
        counters.emplace_back(new BeatCounter());
        service->Subscribe(counters.back(), &categories.back(), 0, false);
    }
    // Made once: the sender's allocation is not what is measured.
    std::vector<tov::SmartPointer<BeatMessage>> messages;
    messages.reserve(kMessages);
    for (int i = 0; i < kMessages; ++i) {
        messages.emplace_back(new BeatMessage());
        messages.back()->beat = 1;
    }

    for (auto _ : state) {
        for (int i = 0; i < kMessages; ++i) {
            // Goes round the categories in turn: message 23 is sent to category 3. The same
            // message objects are sent again in every iteration.
            service->Send(messages[i], &categories[i % kCategories], 0);
        }
        // Kept inside the timed loop so that the result covers delivery as well as posting.
        service->OnTick();
    }
    // The counters are never reset between iterations, so the expected total grows with them: 3
    // iterations must give 300,000. Summing after the loop keeps this check out of the timing.
    long delivered = 0;
    for (const auto& counter : counters) delivered += counter->sum;
    if (delivered != static_cast<long>(state.iterations()) * kMessages) {
        state.SkipWithError("a message was lost or delivered twice");
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(PostAndDeliverNextTick)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
