// The library registry: dependency order, start and end order, the fixed
// table's bound, and the process's static data manager around the foundation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tov/Assert/Assert.h"
#include "tov/Memory/Memory.h"
#include "tov/Memory/MemoryManager.h"
#include "tov/Strings/InternedString.h"
#include "tov/Strings/utf8string.h"
#include "tov/System/LibraryRegistry.h"
#include "tov/System/StaticDataManager.h"
#include "tov/System/SystemInfo.h"
#include "tov/Threads/Thread.h"

namespace {

// GetRecordAt counts by place in the computed order, while GetRecord, used by the manager's test
// at the end, finds every registered library. The names are copied into strings, so lists compare
// by content and not by pointer.
std::vector<std::string> OrderOf(const tov::LibraryRegistry& registry) {
    std::vector<std::string> names;
    for (uint32_t i = 0; i < registry.GetCount(); ++i)
        names.push_back(registry.GetRecordAt(i).name);
    return names;
}

// A name that is not in the list yields order.size(), one past the last position. A missing
// dependency therefore compares as later than every library present, and the less-than checks
// below fail for it.
size_t PositionOf(const std::vector<std::string>& order, const std::string& name) {
    for (size_t i = 0; i < order.size(); ++i) {
        if (order[i] == name) return i;
    }
    return order.size();
}

TEST(LibraryRegistry, TheEngineLibrariesRunAfterEveryLibraryTheyName) {
    struct Library {
        const char* name;
        const char* dependencies;
    };
    // Each row names only rows above it, so the graph has no cycle and nothing may stay unordered.
    // KyMesh, for example, needs KySluiceway and KyMain, and KyMain in turn needs KySystem.
    const Library libraries[] = {
        {"tun", ""},
        {"tunLua", "tun"},
        {"KySystem", ""},
        {"KyMain", "KySystem"},
        {"KySluiceway", "KyMain"},
        {"KyMesh", "KySluiceway KyMain"},
        {"KyAnimation", "KyMesh KySluiceway KyMain"},
        {"KyParticle", "KyAnimation KyMesh KySluiceway KyMain"},
        {"KyDX9Renderer", "KyMesh KySluiceway KyMain"},
        {"KyDX9RendererSetup", "KyDX9Renderer"},
        {"KyD3DXEffectShader", "KyDX9Renderer KyMesh KySluiceway KyMain"},
        {"KyBinaryShaderLib", "KyMain KySluiceway"},
        {"PostEffects", "KyMesh KyMain"},
        {"TQMaterial", "KyMesh KySluiceway KyMain"},
    };
    tov::LibraryRegistry registry;
    for (const Library& library : libraries) {
        // All four callbacks are null because only the ordering is under test. ComputeOrder is
        // called directly below, without starting anything.
        ASSERT_TRUE(registry.Register(library.name, nullptr, nullptr, nullptr, nullptr,
                                      library.dependencies));
    }
    registry.ComputeOrder();
    const std::vector<std::string> order = OrderOf(registry);
    // This has to hold before positions are compared: PositionOf reports a lost library as the
    // last position, which would let the checks on its dependencies pass.
    ASSERT_EQ(order.size(), std::size(libraries));
    EXPECT_EQ(registry.GetUnorderedCount(), 0u);
    // Many orders satisfy the table, so the test checks each dependency pair instead of one exact
    // sequence.
    for (const Library& library : libraries) {
        SCOPED_TRACE(library.name);
        std::vector<tov::utf8string, tov::StdAllocator<tov::utf8string>> names;
        tov::utf8string(library.dependencies).split(" ", names);
        for (const tov::utf8string& dependency : names) {
            EXPECT_LT(PositionOf(order, dependency.c_str()), PositionOf(order, library.name))
                << dependency.c_str();
        }
    }
    // These two pairs use literal names and do not go through split, so they still test the order
    // if split were to return no names.
    EXPECT_LT(PositionOf(order, "KySystem"), PositionOf(order, "KyMain"));
    EXPECT_LT(PositionOf(order, "KyMain"), PositionOf(order, "KySluiceway"));
}

TEST(LibraryRegistry, OrdersAsTheReadyStackDecides) {
    // In the first case A and B wait for nothing and are stacked in that order, so B runs first. D
    // still waits for A. Running A then frees C and D, D lands on top, and the result is B, A, D,
    // C. In the second case one unknown name makes the whole registry fall back to registration
    // order, so A runs before the B it names, yet nothing counts as unordered. In the cycle case
    // only C can run; A, B and the self-naming D follow and give the count of 3.
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> libraries;
        std::vector<std::string> order;
        uint32_t unordered;
    };
    const Case cases[] = {
        {"the last made ready runs next",
         {{"A", ""}, {"B", ""}, {"C", "A"}, {"D", "B A"}},
         {"B", "A", "D", "C"},
         0},
        {"an unregistered name keeps registration order",
         {{"A", "B"}, {"B", ""}, {"C", "Missing"}},
         {"A", "B", "C"},
         0},
        {"a name listed twice counts once", {{"A", "B B"}, {"B", ""}}, {"B", "A"}, 0},
        {"blanks around names are skipped", {{"A", "  B  "}, {"B", ""}}, {"B", "A"}, 0},
        {"a cycle runs after the others, in registration order",
         {{"A", "B"}, {"B", "A"}, {"C", ""}, {"D", "D"}},
         {"C", "A", "B", "D"},
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tov::LibraryRegistry registry;
        for (const auto& [name, dependencies] : c.libraries) {
            registry.Register(name, nullptr, nullptr, nullptr, nullptr, dependencies);
        }
        registry.ComputeOrder();
        // The exact sequence is compared here, unlike in the test above, so a change in how ties
        // are broken fails even when every dependency is still respected.
        EXPECT_EQ(OrderOf(registry), c.order);
        EXPECT_EQ(registry.GetUnorderedCount(), c.unordered);
    }
}

// ---- Callbacks that leave a trace.
std::vector<std::string> g_trace;
// The callbacks take no arguments, so TraceInitB reaches the registry under test through this
// pointer. It must be set before InitLibraries runs.
tov::LibraryRegistry* g_running = nullptr;

void TraceInitA() {
    g_trace.push_back("init A");
}
void TraceShutdownA() {
    g_trace.push_back("shutdown A");
}
void TraceThreadInitA() {
    g_trace.push_back("thread init A");
}
void TraceThreadShutdownA() {
    g_trace.push_back("thread shutdown A");
}
void TraceInitLate() {
    g_trace.push_back("init Late");
}
void TraceShutdownLate() {
    g_trace.push_back("shutdown Late");
}
// B registers another library while it starts.
void TraceInitB() {
    g_trace.push_back("init B");
    // This registration arrives while InitLibraries is still running its libraries. The test
    // expects Late to be started by that same call, after the libraries that were already ordered.
    g_running->Register("Late", &TraceInitLate, &TraceShutdownLate, nullptr, nullptr, "");
}
void TraceShutdownB() {
    g_trace.push_back("shutdown B");
}
void TraceInitC() {
    g_trace.push_back("init C");
}

TEST(LibraryRegistry, StartsInOrderAndEndsInReverse) {
    g_trace.clear();
    tov::LibraryRegistry registry;
    g_running = &registry;
    // A is registered before the B it names, so registration order alone would give the wrong
    // trace.
    registry.Register("A", &TraceInitA, &TraceShutdownA, &TraceThreadInitA, &TraceThreadShutdownA,
                      "B");
    // A null dependency string is accepted and means the same as no dependencies.
    registry.Register("B", &TraceInitB, &TraceShutdownB, nullptr, nullptr, nullptr);
    // B runs first and registers Late. A follows, with its per-thread callback directly after its
    // init, and Late comes last. That makes three initialised libraries.
    registry.InitLibraries();
    EXPECT_EQ(g_trace,
              (std::vector<std::string>{"init B", "init A", "thread init A", "init Late"}));
    EXPECT_EQ(registry.GetInitialisedCount(), 3u);

    // A second start runs only what registered since, in its own position.
    g_trace.clear();
    // C has only an init callback. Its null shutdown is skipped, which is why C does not appear in
    // the final trace.
    registry.Register("C", &TraceInitC, nullptr, nullptr, nullptr, "");
    registry.InitLibraries();
    EXPECT_EQ(g_trace, std::vector<std::string>{"init C"});

    g_trace.clear();
    // Only A has per-thread callbacks, so these two calls leave one entry each. The trace holds a
    // single thread shutdown, the one made here: the registry's ShutdownLibraries adds none of its
    // own.
    registry.PerThreadInit();
    registry.PerThreadShutdown();
    registry.ShutdownLibraries();
    EXPECT_EQ(g_trace, (std::vector<std::string>{"thread init A", "thread shutdown A",
                                                 "shutdown Late", "shutdown A", "shutdown B"}));
    EXPECT_EQ(registry.GetInitialisedCount(), 0u);
    // The registry is a local of this test, so the pointer must not outlive it.
    g_running = nullptr;
}

TEST(LibraryRegistry, RefusesRegistrationsBeyondItsTable) {
    tov::LibraryRegistry registry;
    std::vector<std::string> names;
    // Two names more than the table holds. All of them are built before the first registration, so
    // a growing vector cannot move a string whose pointer was already handed over.
    for (uint32_t i = 0; i < tov::LibraryRegistry::kMaxLibraries + 2; ++i) {
        names.push_back("Library" + std::to_string(i));
    }
    for (uint32_t i = 0; i < names.size(); ++i) {
        // Each library names the one before it, which leaves a single valid order for the whole
        // chain.
        const bool accepted = registry.Register(names[i].c_str(), nullptr, nullptr, nullptr,
                                                nullptr, i > 0 ? names[i - 1].c_str() : "");
        EXPECT_EQ(accepted, i < tov::LibraryRegistry::kMaxLibraries) << i;
    }
    EXPECT_EQ(registry.GetCount(), tov::LibraryRegistry::kMaxLibraries);
    EXPECT_EQ(registry.GetRefusedCount(), 2u);
    // With 32 places, indexes 0 to 31 are accepted and 32 and 33 are refused. Only the first
    // refused name is kept, so Library33 shows up in the count alone.
    EXPECT_STREQ(registry.GetFirstRefusedName(), "Library32");
    // The table it kept still orders: each library after the one before it.
    registry.InitLibraries();
    const std::vector<std::string> order = OrderOf(registry);
    EXPECT_EQ(order.front(), "Library0");
    EXPECT_EQ(order.back(), "Library31");
}

// ---- The process's manager, with one library registered the way engine
// libraries register theirs.
std::vector<std::string> g_processTrace;
// The probe callbacks write to a trace of their own, because they belong to the process's manager
// and not to a registry local to one test.
void ProbeInit() {
    g_processTrace.push_back("init");
}
void ProbeShutdown() {
    g_processTrace.push_back("shutdown");
}
void ProbeThreadInit() {
    g_processTrace.push_back("thread init");
}
void ProbeThreadShutdown() {
    g_processTrace.push_back("thread shutdown");
}

// Constant initialisation sets this to zero before any constructor in this file runs, so both
// registration objects below can count on it. It must stay declared ahead of them.
uint32_t g_probeRegistrations = 0;
// Constructing this object only records the callbacks. They first run in InitLibraries, which the
// child process confirms by finding the trace empty beforehand.
const tov::LibraryRegistration s_probe(g_probeRegistrations, "LibraryProbe", &ProbeInit,
                                       &ProbeShutdown, &ProbeThreadInit, &ProbeThreadShutdown, "");
// A second object of the same library, as a second translation unit would
// make, registers nothing.
const tov::LibraryRegistration s_probeAgain(g_probeRegistrations, "LibraryProbe", &ProbeInit,
                                            &ProbeShutdown, &ProbeThreadInit, &ProbeThreadShutdown,
                                            "");

class ProbeRunnable : public tov::ThreadRunnable {
public:
    uint32_t Execute(tov::Thread*) override {
        // Marks the thread's own work, so the trace shows whether the per-thread callbacks ran
        // before and after it.
        g_processTrace.push_back("body");
        return 0;
    }
};

// Runs in a child process: the sequence changes process-wide state for good.
[[noreturn]] void StartAndStopTheProcess() {
    // Only the exit code reaches the parent, so each check is folded into this flag instead of
    // using test macros. Once it is false, later checks are skipped but the sequence still runs to
    // its end.
    bool ok = true;
    tov::StaticDataManager::ShutdownLibraries();  // nothing started: nothing happens
    ok = ok && g_processTrace.empty() && !tov::MemoryManager::IsShutDown();

    // Null options are accepted, and GetOptions still returns an object afterwards.
    tov::StaticDataManager::InitLibraries(nullptr);
    ok = ok && tov::StaticDataManager::IsInitialised() &&
         tov::StaticDataManager::GetOptions() != nullptr &&
         tov::InternedStringTable::Get() != nullptr && tov::SystemInfo::Get() != nullptr &&
         tov::GetAssertHandler() == &tov::ShowAssertDialog;
    // The starting thread gets the per-thread callback too, right after the library's init.
    ok = ok && g_processTrace == std::vector<std::string>{"init", "thread init"};

    // A thread started afterwards runs the library's per-thread callbacks
    // around its body.
    g_processTrace.clear();
    ProbeRunnable runnable;
    tov::Thread* thread = tov::Thread::Create(&runnable, tov::Thread::kDefaultStackSize, "probe");
    ok = ok && thread != nullptr;
    if (thread != nullptr) {
        thread->Resume();
        // The trace is read straight after this without a lock, so the check relies on the delete
        // returning only once the thread has finished its shutdown callback.
        delete thread;
    }
    ok = ok && g_processTrace == std::vector<std::string>{"thread init", "body", "thread shutdown"};

    g_processTrace.clear();
    // Allocated before the shutdown and released after it, to exercise a release that comes too
    // late for the memory manager.
    void* block = tov::Malloc(40);
    tov::StaticDataManager::ShutdownLibraries();
    // The per-thread shutdown of the calling thread comes before the library's own shutdown, the
    // reverse of the start.
    ok = ok && g_processTrace == std::vector<std::string>{"thread shutdown", "shutdown"};
    ok = ok && !tov::StaticDataManager::IsInitialised() &&
         tov::StaticDataManager::GetOptions() == nullptr &&
         tov::InternedStringTable::Get() == nullptr && tov::SystemInfo::Get() == nullptr &&
         tov::MemoryManager::IsShutDown();
    // Releases after the shutdown reach no allocator.
    tov::Free(block);
    // _Exit runs no static destructors or exit handlers, which would otherwise execute after the
    // memory manager has been shut down.
    std::_Exit(ok ? 0 : 1);
}

TEST(StaticDataManager, StartsTheFoundationThenTheLibrariesAndEndsInReverse) {
    // Both registration objects raised the counter, but the loop below must find a single record:
    // the second object sees a non-zero counter and adds nothing.
    EXPECT_EQ(g_probeRegistrations, 2u);
    const tov::LibraryRegistry& registry = tov::StaticDataManager::GetRegistry();
    uint32_t probes = 0;
    for (uint32_t i = 0; i < registry.GetCount(); ++i) {
        if (std::string(registry.GetRecord(i).name) == "LibraryProbe") ++probes;
    }
    EXPECT_EQ(probes, 1u);
    // A forked child would inherit the static manager that any earlier
    // allocation in this process built, and Shutdown leaves that one alone:
    // the child must start from nothing.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style runs the test program again for the child, so the static registrations
    // above are made afresh there and the parent's own manager is never started or stopped by this
    // test.
    EXPECT_EXIT(StartAndStopTheProcess(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
