// The simulator: attach and its bindings, passes, failures.
#include "engine/mesh/mesh/KyMeshProcesses.h"
#include "engine/particles/colliders/KyPSSimulatorCollidersStep.h"
#include "engine/particles/core/KyPSSemantics.h"
#include "engine/particles/core/KyPSSimulator.h"
#include "engine/particles/core/KyPSSimulatorFinalStep.h"
#include "engine/particles/core/KyPSSimulatorGeneralStep.h"
#include "engine/particles/forces/KyPSSimulatorForcesStep.h"
#include "engine/particles/tests/ParticleTestSupport.h"
#include "engine/sluiceway/KySluicewayTask.h"
#include "engine/sluiceway/KySluicewayWorkflowManager.h"

using namespace particletest;
using PS = KyPSParticleSystem;
namespace Sem = KyPSSemantics;

namespace {

class SimulatorTest : public ParticleTest {};

class NopKernel : public KySluicewayKernel {
public:
    NopKernel() : KySluicewayKernel("TestStepKernel") {}
    void Execute(KySluicewayWorkload&) override { ++runs; }
    int runs = 0;
};

// A step of chosen inputs and outputs; it can be told to fail its attach.
class TestStep : public KyPSSimulatorStep {
public:
    TestStep(std::vector<uint32_t> inputs, std::vector<uint32_t> outputs, bool fail = false)
        : m_in(std::move(inputs)), m_out(std::move(outputs)), m_fail(fail) {}
    KySluicewayKernel* GetKernel() override { return &kernel; }
    KySluicewayTask* Attach(KyPSParticleSystem*) override {
        ++attaches;
        if (m_fail) return nullptr;
        KySluicewayTask* task = KySluicewayTask::GetFreeTask(4, 4);
        for (uint32_t s : m_in) MakeInput(s);
        for (uint32_t s : m_out) MakeOutput(s);
        return task;
    }
    void Detach(KyPSParticleSystem* system) override {
        ++detaches;
        KyPSSimulatorStep::Detach(system);
    }
    bool Update(KyPSParticleSystem* system, float) override {
        ++updates;
        SetStreamCounts(system->GetNumParticles());
        return work;
    }
    NopKernel kernel;
    bool work = true;
    int attaches = 0;
    int detaches = 0;
    int updates = 0;

private:
    std::vector<uint32_t> m_in;
    std::vector<uint32_t> m_out;
    bool m_fail;
};

// A step that writes flags, as the colliders step does: it reads the
// general step's order.
class FlagWriter : public TestStep {
public:
    FlagWriter() : TestStep({Sem::kFlags}, {Sem::kFlags}) {}
    KySluicewayTask* Attach(KyPSParticleSystem* system) override {
        KySluicewayTask* task = TestStep::Attach(system);
        AddInputStream(Sem::GetGeneralOrder(), new KySluicewayStream(nullptr, 4, 0, false));
        return task;
    }
};

KyPointer<PS> SystemWith(KyPSSimulator* simulator, uint32_t capacity) {
    KyPointer<PS> system = new PS(simulator, capacity, 16, {}, 16, {}, false, false, false, false, false, true, nullptr);
    return system;
}

}  // namespace

TEST_F(SimulatorTest, CapacityZeroAttachesWithoutTasksAndNeverSubmits) {
    auto* simulator = new KyPSSimulator();
    simulator->AddStep(new KyPSSimulatorGeneralStep());
    simulator->AddStep(new KyPSSimulatorFinalStep());
    KyPointer<PS> system = SystemWith(simulator, 0);
    ASSERT_TRUE(system->AddModifier(simulator, true));
    EXPECT_TRUE(system->IsModifierActive(0));
    EXPECT_EQ(simulator->GetTaskCount(), 0u);
    EXPECT_TRUE(simulator->HasSubmitSyncPoint(KySync::SYNC_UPDATE));
    EXPECT_TRUE(simulator->HasCompleteSyncPoint(KySync::SYNC_VISIBLE));
    KyPointer<KyMeshUpdateProcess> process = new KyMeshUpdateProcess();
    process->m_fTime = 1.0f;
    EXPECT_FALSE(simulator->SubmitTasks(system, {KySync::SYNC_UPDATE, KySync::SYNC_ANY, process, nullptr},
                                        process->GetWorkflowManager()));
}

TEST_F(SimulatorTest, OneTimeSubmitsOnePass) {
    auto* simulator = new KyPSSimulator();
    auto* step = new TestStep({Sem::kAge}, {Sem::kAge});
    simulator->AddStep(step);
    KyPointer<PS> system = SystemWith(simulator, 8);
    ASSERT_TRUE(system->AddModifier(simulator, true));
    AddLive(system, {Particle{}});
    KyPointer<KyMeshUpdateProcess> process = new KyMeshUpdateProcess();
    process->m_fTime = 1.0f;
    const KySyncArgs args{KySync::SYNC_UPDATE, KySync::SYNC_ANY, process, nullptr};
    EXPECT_TRUE(simulator->SubmitTasks(system, args, process->GetWorkflowManager()));
    EXPECT_FALSE(simulator->SubmitTasks(system, args, process->GetWorkflowManager()));
    EXPECT_EQ(step->updates, 1);
    process->SubmitMeshWork();
    simulator->CompleteTasks(system, {});
    EXPECT_EQ(step->kernel.runs, 1);
    // A step without work this pass gets no workflow.
    step->work = false;
    process->m_fTime = 2.0f;
    EXPECT_FALSE(simulator->SubmitTasks(system, args, process->GetWorkflowManager()));
    EXPECT_TRUE(simulator->IsComplete(system, {}));
}

TEST_F(SimulatorTest, AnInputBindsTheFirstEarlierProducersStream) {
    auto* simulator = new KyPSSimulator();
    auto* a = new TestStep({}, {Sem::kVelocity});
    auto* b = new TestStep({}, {Sem::kVelocity});
    auto* c = new TestStep({Sem::kVelocity, Sem::kAge}, {});
    simulator->AddStep(a);
    simulator->AddStep(b);
    simulator->AddStep(c);
    KyPointer<PS> system = SystemWith(simulator, 8);
    ASSERT_TRUE(system->AddModifier(simulator, true));
    EXPECT_EQ(c->GetInputStream(0), a->GetOutputStream(0));
    EXPECT_NE(c->GetInputStream(0), b->GetOutputStream(0));
    // The stream views the system's array; the unshared input is C's own.
    EXPECT_EQ(c->GetInputStream(0)->GetData(), system->GetVelocities());
    EXPECT_EQ(c->GetInputStream(1)->GetData(), system->GetAges());
    EXPECT_EQ(simulator->GetInputBindingCount(), 1u);
    EXPECT_EQ(simulator->GetOutputBindingCount(), 2u);
    // The last task reads the sync stream the others write.
    EXPECT_EQ(simulator->GetTaskAt(2)->GetInput(simulator->GetTaskAt(2)->GetInputCount() - 1),
              simulator->GetSyncStream());
    EXPECT_EQ(simulator->GetTaskAt(0)->GetOutput(1), simulator->GetSyncStream());
}

TEST_F(SimulatorTest, AddStepIsRefusedWhileAttached) {
    auto* simulator = new KyPSSimulator();
    EXPECT_EQ(simulator->AddStep(new TestStep({}, {Sem::kAge})), 0);
    KyPointer<PS> system = SystemWith(simulator, 4);
    ASSERT_TRUE(system->AddModifier(simulator, true));
    KyPointer<KyPSSimulatorStep> late = new TestStep({}, {});
    EXPECT_EQ(simulator->AddStep(late), -1);
    EXPECT_EQ(simulator->GetStepCount(), 1u);
    ASSERT_TRUE(system->DetachModifier(simulator));
    EXPECT_EQ(simulator->AddStep(late), 1);
}

TEST_F(SimulatorTest, AFailedAttachLeavesNothingAttached) {
    auto* simulator = new KyPSSimulator();
    auto* first = new TestStep({Sem::kAge}, {Sem::kAge});
    auto* failing = new TestStep({}, {}, true);
    simulator->AddStep(first);
    simulator->AddStep(failing);
    KyPointer<PS> system = SystemWith(simulator, 4);
    ASSERT_TRUE(system->AddModifier(simulator, true));
    EXPECT_FALSE(system->IsModifierActive(0));
    // The first step was detached again and no binding survives.
    EXPECT_EQ(first->attaches, 1);
    EXPECT_EQ(first->detaches, 1);
    EXPECT_EQ(first->GetInputCount(), 0u);
    EXPECT_EQ(simulator->GetInputBindingCount(), 0u);
    EXPECT_EQ(simulator->GetOutputBindingCount(), 0u);
    EXPECT_EQ(simulator->GetTaskCount(), 0u);
    EXPECT_FALSE(simulator->IsAttached());
}

TEST_F(SimulatorTest, AReattachMakesNewStreams) {
    KyPointer<PS> system = PS::Create(8, 16, {}, 16, {}, false, true, true, false, true, false, false, true);
    KyPSSimulator* simulator = system->GetSimulator();
    ASSERT_EQ(simulator->GetStepCount(), 4u);
    auto* final = static_cast<KyPSSimulatorFinalStep*>(simulator->GetStepAt(3));
    ASSERT_TRUE(KyIsExactKindOf(&KyPSSimulatorFinalStep::ms_RTTI, final));
    ASSERT_TRUE(simulator->IsAttached());
    // General, forces, colliders, final: the final step's velocities are
    // the forces step's output, its positions the colliders step's.
    ASSERT_TRUE(KyIsExactKindOf(&KyPSSimulatorForcesStep::ms_RTTI, simulator->GetStepAt(1)));
    ASSERT_TRUE(KyIsExactKindOf(&KyPSSimulatorCollidersStep::ms_RTTI, simulator->GetStepAt(2)));
    EXPECT_EQ(final->GetInputStream(1), simulator->GetStepAt(1)->GetOutputStream(0));
    EXPECT_EQ(final->GetInputStream(0), simulator->GetStepAt(2)->GetOutputStream(0));
    // The final step's age input is its own; nothing before it writes ages.
    ASSERT_EQ(final->GetInputSemantic(2), Sem::Get(Sem::kAge));
    ASSERT_TRUE(system->DetachModifier(simulator));
    EXPECT_EQ(final->GetInputCount(), 0u);
    ASSERT_TRUE(system->AttachModifier(simulator));
    EXPECT_EQ(final->GetInputCount(), 6u);
    EXPECT_EQ(final->GetInputStream(2)->GetData(), system->GetAges());
    EXPECT_EQ(final->GetOutputStream(1)->GetData(), system->GetAges());
    // The streams of the first attach were destroyed at detach (the leak
    // check of the sanitized run sees any that were not); a pass runs.
    AddLive(system, {Particle{}});
    Frame(system, 1.0f);
    Frame(system, 2.5f);
    // Born with last update 0: two passes age it to the pass time.
    EXPECT_EQ(system->GetAges()[0], 2.5f);
}

TEST_F(SimulatorTest, AStepLeavesTheCountsOfStreamsEarlierTasksWrite) {
    KyPointer<PS> system = PS::Create(8, 16, {}, 16, {}, false, false, false, false, true, false, false, true);
    KyPSSimulator* simulator = system->GetSimulator();
    KyPSSimulatorStep* forces = simulator->GetStepAt(1);
    KyPSSimulatorStep* final = simulator->GetStepAt(3);
    // The forces task may still be running when the final step prepares:
    // its velocity stream is the forces step's to count.
    KySluicewayStream* velocities = forces->GetOutputStream(0);
    ASSERT_EQ(final->GetInputStream(1), velocities);
    AddLive(system, {Particle{}, Particle{}});
    velocities->SetElementCount(5);
    final->Update(system, 1.0f);
    EXPECT_EQ(velocities->GetElementCount(), 5u);
    // Its own streams take the live count.
    EXPECT_EQ(final->GetInputStream(2)->GetElementCount(), 2u);
    forces->Update(system, 1.0f);
    EXPECT_EQ(velocities->GetElementCount(), 2u);
}

TEST_F(SimulatorTest, AStepWritingFlagsRunsAfterTheGeneralStep) {
    auto* simulator = new KyPSSimulator();
    auto* general = new KyPSSimulatorGeneralStep();
    auto* writer = new FlagWriter();
    simulator->AddStep(general);
    simulator->AddStep(writer);
    simulator->AddStep(new KyPSSimulatorFinalStep());
    KyPointer<PS> system = SystemWith(simulator, 8);
    ASSERT_TRUE(system->AddModifier(simulator, true));
    // The writer's order input is the general task's output, so the task
    // system runs the writer after the general task reads the flags.
    const int32_t order = static_cast<int32_t>(writer->GetInputCount()) - 1;
    ASSERT_GE(order, 0);
    ASSERT_EQ(writer->GetInputSemantic(order), Sem::GetGeneralOrder());
    bool produced = false;
    for (uint32_t j = 0; j < general->GetOutputCount(); ++j)
        produced = produced || general->GetOutputStream(j) == writer->GetInputStream(order);
    EXPECT_TRUE(produced);
    EXPECT_EQ(writer->GetInputStream(order)->GetProducers().GetTaskCount(), 1u);
}
