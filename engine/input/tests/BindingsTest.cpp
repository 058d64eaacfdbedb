// Mapped mode: bindings bound to the devices' controls, their events on
// changes, ranges, modifiers and conflicts, and the map's removal.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/input/KyInputSemantics.h"
#include "engine/input/tests/InputTestSupport.h"

namespace {

using inputtest::ScriptedMachine;

// The offset 30 is 0x1E, the number the scripts use for this key, and it is also the control index
// the first test expects after binding.
constexpr uint32_t kKeyA = 0x20000000 + 30;
constexpr uint32_t kPadA = 0x1000010C;
constexpr uint32_t kPadB = 0x1000010D;
constexpr uint32_t kPadL2 = 0x10000105;

KyInputBinding MakeBinding(uint32_t appData, uint32_t semantic, uint32_t flags) {
    KyInputBinding binding;
    binding.appData = appData;
    binding.semantic = semantic;
    binding.flags = flags;
    return binding;
}

// (application data, value) of every queued event, oldest first; the queue
// is emptied.
std::vector<std::pair<uint32_t, int32_t>> TakeEvents(KyInputSystem& system) {
    // The values are copied out before the recycle call, because the event pointers belong to the
    // system and must not be read once they are recycled. Emptying the queue each time lets a test
    // compare one poll's events alone.
    std::vector<std::pair<uint32_t, int32_t>> events;
    for (KyInputBindingEvent* event = system.GetFirstBindingEvent(); event != nullptr;
         event = system.GetNextBindingEvent()) {
        events.emplace_back(event->appData, event->value);
    }
    system.RecycleBindingEvents();
    return events;
}

using Events = std::vector<std::pair<uint32_t, int32_t>>;

// The number that opens a script line is the poll that plays it, so the key goes down in poll 1,
// stays down through poll 2 and comes up in poll 3. The boolean binding speaks only at the two
// edges, with 1 and 0. The every-evaluation binding speaks in all four polls with the key's value,
// 255 or 0.
TEST(InputBindings, AKeyReportsItsEdgesOrEveryPoll) {
    ScriptedMachine machine("1 key 0x1E down\n3 key 0x1E up\n");
    const KyInputBindingMapPtr map(new KyInputBindingMap());
    map->AddBinding(MakeBinding(1, kKeyA, KyInputBinding::kBoolean));
    // Qualified with no modifiers: no conflict with the first.
    map->AddBinding(MakeBinding(2, kKeyA, KyInputBinding::kEveryEvaluation |
                                              KyInputBinding::kModifierQualified));
    KyInputSystemPtr system = machine.OpenSystem();
    ASSERT_NE(system, nullptr);
    // The map is set here after the devices are open, so this call has to bind them itself. Most
    // tests below hand the map to OpenSystem instead, and their devices open with the map already
    // in place.
    EXPECT_EQ(system->SetBindingMap(map.Get()), kKyInputSuccess);
    EXPECT_EQ(system->GetMode(), KyInputSystem::kModeMapped);
    EXPECT_EQ(map->GetBinding(0)->bindState, KyInputBinding::kBound);
    EXPECT_EQ(map->GetBinding(0)->controlIndex, 30);
    // Each inner list is one poll. Within a poll the events follow the order in which the bindings
    // were added, and the comparison depends on that order.
    const Events expected[] = {{{1, 1}, {2, 255}}, {{2, 255}}, {{1, 0}, {2, 0}}, {{2, 0}}};
    for (const Events& poll : expected) {
        EXPECT_EQ(system->PollDevicesAndBindings(), kKyInputSuccess);
        EXPECT_EQ(TakeEvents(*system), poll);
    }
}

TEST(InputBindings, APadButtonReportsCrossingItsRangeOrEveryChangeOfItsValue) {
    ScriptedMachine machine(
        "0 pad 0 connect\n"
        "1 pad 0 trigger left 50\n1 pad 0 press LTHUMB\n"
        "2 pad 0 trigger left 150\n"
        "3 pad 0 trigger left 150\n3 pad 0 release LTHUMB\n");
    const KyInputBindingMapPtr map(new KyInputBindingMap());
    map->AddBinding(MakeBinding(1, kPadL2, KyInputBinding::kEveryPadChange));
    // This range starts at 100, so a button at rest (0) is outside it and a full press (255) is
    // inside. Entering the range reports the value 255, and leaving it reports 0.
    KyInputBinding ranged = MakeBinding(2, kPadA, KyInputBinding::kRange);
    ranged.rangeLow = 100;
    ranged.rangeHigh = 255;
    map->AddBinding(ranged);
    // The variable can be reused because AddBinding keeps its own copy; binding 2 still has its
    // range of 100 to 255. The new range excludes 0, and binding 3 must stay silent in all three
    // polls.
    ranged = MakeBinding(3, kPadB, KyInputBinding::kRange);
    ranged.rangeLow = 1;
    ranged.rangeHigh = 20;
    map->AddBinding(ranged);
    KyInputSystemPtr system = machine.OpenSystem(map.Get());
    ASSERT_NE(system, nullptr);
    // Poll 1 brings the trigger to 50 and the press. In poll 2 the trigger moves to 150 while the
    // button stays in range, so only binding 1 reports. Poll 3 sets the trigger to 150 again,
    // which is no change, and only the release is reported.
    const Events expected[] = {{{1, 50}, {2, 255}}, {{1, 150}}, {{2, 0}}};
    for (const Events& poll : expected) {
        system->PollDevicesAndBindings();
        EXPECT_EQ(TakeEvents(*system), poll);
    }
}

// One conflict does not stop the pass: the duplicate stays unbound, while the qualified binding
// and the any-key binding after it still get their states. The first binding added wins the key.
TEST(InputBindings, ASecondUnqualifiedBindingOfAKeyConflicts) {
    ScriptedMachine machine;
    const KyInputBindingMapPtr map(new KyInputBindingMap());
    map->AddBinding(MakeBinding(1, kKeyA, 0));
    map->AddBinding(MakeBinding(2, kKeyA, 0));
    KyInputBinding qualified = MakeBinding(3, kKeyA, KyInputBinding::kModifierQualified);
    qualified.keyboardModifiers = 0x1;
    map->AddBinding(qualified);
    map->AddBinding(MakeBinding(4, KyInputSemantic::kKeyAnyBase, 0));
    KyInputSystemPtr system = machine.OpenSystem();
    ASSERT_NE(system, nullptr);
    // Setting the map reports that the keyboard's bindings failed, whereas BindKeyboard, called
    // directly at the end, returns the conflict itself. Binding again with the same map meets the
    // same conflict.
    EXPECT_EQ(system->SetBindingMap(map.Get()), kKyInputKeyboardBindingFailed);
    EXPECT_EQ(map->GetBinding(0)->bindState, KyInputBinding::kBound);
    EXPECT_EQ(map->GetBinding(1)->bindState, KyInputBinding::kUnbound);
    EXPECT_EQ(map->GetBinding(2)->bindState, KyInputBinding::kBound);
    EXPECT_EQ(map->GetBinding(3)->bindState, KyInputBinding::kAny);
    EXPECT_EQ(system->BindKeyboard(), kKyInputBindingConflict);
}

// Key 0x1D supplies the modifier 0x1 that binding 1 asks for. Without it the press in poll 1 is
// silent, and so is the modifier alone in poll 3; the press in poll 4 reports 255. In poll 5 the
// key is still held, but binding 1 does not repeat itself.
TEST(InputBindings, ModifierQualifiedBindingsNeedTheirModifiersOrTheButtonsOwnBit) {
    ScriptedMachine machine(
        "0 pad 0 connect\n"
        "1 key 0x1E down\n2 key 0x1E up\n"
        "3 key 0x1D down\n4 key 0x1E down\n"
        "5 pad 0 press LTHUMB\n");
    const KyInputBindingMapPtr map(new KyInputBindingMap());
    KyInputBinding control = MakeBinding(1, kKeyA, KyInputBinding::kModifierQualified);
    control.keyboardModifiers = 0x1;
    map->AddBinding(control);
    // This binding asks for no modifiers, yet a held pad button sets its own bit in the pad's
    // modifier mask. The match must tolerate that bit, or the binding could not fire.
    map->AddBinding(MakeBinding(2, kPadA, KyInputBinding::kModifierQualified));
    KyInputSystemPtr system = machine.OpenSystem(map.Get());
    ASSERT_NE(system, nullptr);
    const Events expected[] = {{}, {}, {}, {{1, 255}}, {{2, 255}}};
    for (const Events& poll : expected) {
        system->PollDevicesAndBindings();
        EXPECT_EQ(TakeEvents(*system), poll);
    }
}

TEST(InputBindings, RemovingTheMapRecyclesTheQueuedEventsAndUnbindsEveryDevice) {
    ScriptedMachine machine("1 key 0x1E down\n2 key 0x1E up\n");
    const KyInputBindingMapPtr map(new KyInputBindingMap());
    map->AddBinding(MakeBinding(1, kKeyA, KyInputBinding::kEveryEvaluation));
    KyInputSystemPtr system = machine.OpenSystem(map.Get());
    ASSERT_NE(system, nullptr);
    system->PollDevicesAndBindings();
    ASSERT_EQ(system->GetBindingEventCount(), 1u);
    // Popping takes the event out of the queue, so the next poll leaves a count of 1 and not 2.
    // That second event, from the key's release, is the one still queued when the map is removed.
    KyInputBindingEvent* popped = system->PopBindingEvent();
    ASSERT_NE(popped, nullptr);
    EXPECT_EQ(popped->deviceId, system->GetKeyboard()->GetInfo()->GetDeviceID());
    system->PollDevicesAndBindings();
    EXPECT_EQ(system->GetBindingEventCount(), 1u);
    EXPECT_EQ(system->SetBindingMap(nullptr), kKyInputSuccess);
    EXPECT_EQ(system->GetBindingEventCount(), 0u);
    EXPECT_EQ(system->GetMode(), KyInputSystem::kModeImmediate);
    EXPECT_FALSE(system->GetKeyboard()->HasBindings());
    // Polling without a map must still succeed and must queue nothing.
    EXPECT_EQ(system->PollDevicesAndBindings(), kKyInputSuccess);
    EXPECT_EQ(system->GetBindingEventCount(), 0u);
}

// Eight objects do not cover nine requests, so a second block of 16 is added: 8 + 16 = 24
// allocated, and the next block would be 32. Releasing the nine makes all 24 free; the pool does
// not shrink.
TEST(InputBindings, TheEventPoolGrowsByDoublingBlocks) {
    KyTObjectPool<KyInputBindingEvent> pool(8);
    std::vector<KyInputBindingEvent*> taken;
    for (int i = 0; i < 9; ++i) taken.push_back(pool.GetFreeObject());
    EXPECT_EQ(pool.GetAllocatedCount(), 24u);
    EXPECT_EQ(pool.GetGrowth(), 32u);
    for (KyInputBindingEvent* event : taken) pool.ReleaseObject(event);
    EXPECT_EQ(pool.GetFreeCount(), 24u);
}

}  // namespace
