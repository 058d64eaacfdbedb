// Meshes: streams and primitive counts, the modifier slots, the passes that
// submit and complete modifier work, cloning and the file record.
#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "engine/main/materials/KySingleShaderMaterial.h"
#include "engine/main/object/KyStandardSemantics.h"
#include "engine/main/render/KyCamera.h"
#include "engine/main/render/frame/KyRenderView.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/shadows/KyShadowManager.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/mesh/mesh/KyMeshProcesses.h"
#include "engine/mesh/screen/KyScreenFillingRenderViewImpl.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/mesh/tests/MeshTestSupport.h"
#include "engine/sluiceway/KySluicewayKernel.h"
#include "engine/sluiceway/KySluicewayStream.h"
#include "engine/sluiceway/KySluicewayTask.h"
#include "engine/sluiceway/KySluicewayWorkflowManager.h"

namespace meshtest {
namespace {

using S = KyDataStream;
using E = KyDataStreamElement;
namespace Sync = KySync;

// Scans the standard semantics by text, skipping entries that do not exist. An unknown name gives
// an empty string instead of a failure. The result is a reference, so the fallback has to be
// static to outlive the call.
const KyFixedString& Sem(const char* name) {
    for (uint32_t i = 0; i < KyStandardSemantics::kCount; ++i)
        if (KyStandardSemantics::Get(i).Exists() && std::string(KyStandardSemantics::Get(i).GetText()) == name)
            return KyStandardSemantics::Get(i);
    static const KyFixedString kNone;
    return kNone;
}

// Counts the blocks it runs.
class CountingKernel : public KySluicewayKernel {
public:
    CountingKernel() : KySluicewayKernel("CountingKernel") {}
    void Execute(KySluicewayWorkload&) override { runs.fetch_add(1); }
    // Atomic, so Execute may run on several threads at once without losing a count.
    std::atomic<int> runs{0};
};

// A modifier that logs every call; its submissions add one task of the
// counting kernel to the manager.
class LoggingModifier : public KyMeshModifier {
    // The class needs its own RTTI entry so that GetModifierByType can find it through ms_RTTI.
    KY_DECLARE_RTTI
public:
    // One logged call. Attach and Detach carry no sync points and log zeros. The defaulted
    // comparison lets a test compare a whole log, order included, with a literal vector.
    struct Call {
        char what;  // 'S'ubmit, 'C'omplete, 'A'ttach, 'D'etach
        uint16_t submit;
        uint16_t complete;
        bool operator==(const Call&) const = default;
    };
    // The attaches flag becomes the return value of Attach, so a test can make a modifier that
    // refuses its mesh.
    explicit LoggingModifier(const char* name = "", bool attaches = true) : name(name), attaches(attaches) {}
    // Drops the reference kept in task. A modifier that was never given both a kernel and a
    // manager has no task to release.
    ~LoggingModifier() override {
        if (task != nullptr) task->DecRefCount();
    }
    bool Attach(KyMesh*) override {
        calls.push_back({'A', 0, 0});
        return attaches;
    }
    bool Detach(KyMesh*) override {
        calls.push_back({'D', 0, 0});
        return true;
    }
    // Logs before it checks anything, so a test that passes a null manager still sees the call.
    // Without a kernel or a manager it returns false and adds no work.
    bool SubmitTasks(KyMesh*, const KySyncArgs& args, KySluicewayWorkflowManager* manager) override {
        calls.push_back({'S', args.m_submitPoint, args.m_completePoint});
        if (kernel == nullptr || manager == nullptr) return false;
        // The task is built on the first real submission and used again for later ones. It has no
        // input and one output of a single element, and the tests below count one kernel run per
        // submission.
        if (task == nullptr) {
            task = KySluicewayTask::GetFreeTask(0, 1);
            task->SetKernel(kernel);
            task->SetBlockSize(KySluicewayTask::kUnlimitedBlock);
            task->AddOutput(&output);
        }
        // The group key is made from the same two points that were logged. A null result from
        // AddTask is reported as a failed submission.
        return manager->AddTask(task, KySync::GroupKey(args.m_submitPoint, args.m_completePoint), false) != nullptr;
    }
    // Records the call and waits for nothing itself.
    bool CompleteTasks(KyMesh*, const KySyncArgs& args) override {
        calls.push_back({'C', args.m_submitPoint, args.m_completePoint});
        return true;
    }
    bool IsComplete(KyMesh*, const KySyncArgs&) override { return true; }
    // The return value says whether the modifier knows the option, and value carries the answer. A
    // known option answered with false is therefore different from an unknown one.
    bool GetMaterialOption(const char* option, bool& value) const override {
        if (std::string(option) != "TRANSFORM_SKINNED") return false;
        value = answer;
        return true;
    }

    std::string name;
    bool attaches;
    bool answer = false;
    std::vector<Call> calls;
    // Not owned. The tests that set it declare the kernel before the modifiers, so it is destroyed
    // after them. While it is null, submissions are logged but add no task.
    CountingKernel* kernel = nullptr;
    float value = 0.0f;
    // Wraps the single float above. The task keeps the address of this stream, so the modifier
    // must outlive any run of its task.
    KySluicewayStream output{&value, sizeof(float), 1};
    // Null until the first submission that has both a kernel and a manager; the destructor
    // releases it.
    KySluicewayTask* task = nullptr;
};
KY_IMPLEMENT_RTTI(LoggingModifier, KyMeshModifier)

using Call = LoggingModifier::Call;

// Builds a modifier with at most one sync point on each side. Zero is not a point here: it leaves
// that side's list empty, which the matching tests depend on.
KyPointer<LoggingModifier> Modifier(const char* name, uint16_t submit, uint16_t complete, bool attaches = true) {
    KyPointer<LoggingModifier> modifier(new LoggingModifier(name, attaches));
    if (submit != 0) modifier->AddSubmitSyncPoint(submit);
    if (complete != 0) modifier->AddCompleteSyncPoint(complete);
    return modifier;
}

using MeshTestF = MeshTest;

TEST_F(MeshTestF, PrimitiveCountsComeFromTheIndexRegionElseThePositions) {
    struct Row {
        const char* name;
        uint32_t type;
        uint32_t indices;    // 0: no index stream
        uint32_t positions;
        // The primitive count the mesh is expected to report.
        uint32_t cached;
    };
    // Lists divide and drop the remainder: 36 indices / 3 = 12 triangles, and 7 quad indices / 4 =
    // 1. Strips subtract: 100 - 2 = 98 triangles, and one record of a line strip gives 1 - 1 = 0.
    // Where both streams exist the indices decide, since 24 positions would have given 8 triangles
    // and 8 positions 2 quads. A two-record strip gives 0, and the unknown type 9 gives 0 whatever
    // its streams hold.
    const Row rows[] = {
        {"36 indices of triangles", KyMesh::PRIMITIVE_TRIANGLES, 36, 24, 12},
        {"a 100-record strip", KyMesh::PRIMITIVE_TRISTRIPS, 0, 100, 98},
        {"a 2-record strip", KyMesh::PRIMITIVE_TRISTRIPS, 0, 2, 0},
        {"a 1-record line strip", KyMesh::PRIMITIVE_LINESTRIPS, 0, 1, 0},
        {"7 quad indices", KyMesh::PRIMITIVE_QUADS, 7, 8, 1},
        {"points", KyMesh::PRIMITIVE_POINTS, 0, 5, 5},
        {"an unknown type", 9, 0, 5, 0},
        {"nothing", KyMesh::PRIMITIVE_TRIANGLES, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KyPointer<KyMesh> mesh(new KyMesh());
        mesh->SetPrimitiveType(row.type);
        const uint8_t access = S::CPU_READ | S::CPU_WRITE_STATIC;
        // Zero adds no stream at all, so the last row is a mesh without streams and must still
        // count to 0.
        if (row.positions != 0) {
            ASSERT_NE(mesh->AddStream(Sem("POSITION"), 0, E::F_FLOAT32_3, row.positions, access, S::USAGE_VERTEX),
                      nullptr);
        }
        if (row.indices != 0) {
            ASSERT_NE(mesh->AddStream(Sem("INDEX"), 0, E::F_UINT16_1, row.indices, access, S::USAGE_INDEX), nullptr);
        }
        mesh->UpdateCachedPrimitiveCount();
        EXPECT_EQ(mesh->GetCachedPrimitiveCount(), row.cached);
    }
    EXPECT_STREQ(KyMesh::GetPrimitiveTypeName(KyMesh::PRIMITIVE_LINESTRIPS), "PRIMITIVE_LINESTRIPS");
    // A value without a name gives an empty string, not null, so callers can print it directly.
    EXPECT_STREQ(KyMesh::GetPrimitiveTypeName(6), "");
}

// Streams 0 and 1 both bind TEXCOORD 0 but in different formats; stream 2 binds TEXCOORD 1 and is
// longer, 6 elements against 4.
TEST_F(MeshTestF, LookupsFindTheFirstBindingAndAFormatMismatchEndsTheSearch) {
    KyPointer<KyMesh> mesh(new KyMesh());
    const uint8_t access = S::CPU_READ | S::CPU_WRITE_STATIC;
    mesh->AddStream(Sem("TEXCOORD"), 0, E::F_FLOAT16_2, 4, access, S::USAGE_VERTEX);
    mesh->AddStream(Sem("TEXCOORD"), 0, E::F_FLOAT32_2, 4, access, S::USAGE_VERTEX);
    mesh->AddStream(Sem("TEXCOORD"), 1, E::F_FLOAT32_2, 6, access, S::USAGE_VERTEX);
    int32_t reference = 0;
    int32_t element = 0;
    // The search stops at stream 0, the first binding of TEXCOORD 0. Its format is not the one
    // asked for, so the call fails although stream 1 would match, and reference is overwritten
    // with -1.
    EXPECT_FALSE(mesh->FindStreamRef(Sem("TEXCOORD"), 0, E::F_FLOAT32_2, reference, element));
    EXPECT_EQ(reference, -1);
    EXPECT_TRUE(mesh->FindStreamRef(Sem("TEXCOORD"), 0, E::F_FLOAT16_2, reference, element));
    EXPECT_EQ(reference, 0);
    EXPECT_EQ(mesh->FindStreamRef(Sem("TEXCOORD"), 1), mesh->GetStreamRefAt(2));
    // Bindings are counted, not distinct indices: 0, 0 and 1 make three.
    EXPECT_EQ(mesh->GetSemanticCount(Sem("TEXCOORD")), 3u);
    EXPECT_TRUE(mesh->ContainsData(Sem("TEXCOORD"), 1));
    EXPECT_FALSE(mesh->ContainsData(Sem("TEXCOORD"), 2));
    // The element count follows the binding that is asked for, here the 6 elements of the third
    // stream, while the vertex count of the same submesh is 4.
    EXPECT_EQ(mesh->GetSubmeshElementCount(0, Sem("TEXCOORD"), 1), 6u);
    EXPECT_EQ(mesh->GetVertexCount(0), 4u);
    // Submesh 1 does not exist yet. Asking for it gives 0 instead of failing.
    EXPECT_EQ(mesh->GetSubmeshElementCount(1, Sem("TEXCOORD"), 1), 0u);
    // A second submesh maps nowhere until bound: its regions are empty.
    mesh->SetSubmeshCount(2);
    EXPECT_EQ(mesh->GetSubmeshElementCount(1, Sem("TEXCOORD"), 1), 0u);
    // The region starts at element 2 and holds 4, which reaches exactly to the end of the
    // 6-element stream. The second number is a count, not an end, as the next line shows.
    EXPECT_EQ(mesh->GetStreamRefAt(2)->BindRegion(1, {2, 4}), 1u);
    EXPECT_EQ(mesh->GetSubmeshElementCount(1, Sem("TEXCOORD"), 1), 4u);
}

// The mesh keeps an active bit for each modifier slot. Each insertion or removal has to shift the
// bits together with the modifiers, or a modifier would take over its neighbour's state.
TEST_F(MeshTestF, ModifierSlotsHoldSevenAndMoveWithTheirActiveBits) {
    KyPointer<KyMesh> mesh(new KyMesh());
    auto first = Modifier("first", Sync::SYNC_UPDATE, Sync::SYNC_UPDATE);
    auto second = Modifier("second", Sync::SYNC_UPDATE, Sync::SYNC_UPDATE);
    ASSERT_TRUE(mesh->AddModifier(first, true));
    ASSERT_TRUE(mesh->AddModifier(second, false));
    auto inserted = Modifier("new", Sync::SYNC_UPDATE, Sync::SYNC_UPDATE);
    // Before the insertion slots 0 and 1 are active and inactive. Afterwards the new modifier is
    // active in slot 0, and the old pair sits in slots 1 and 2 with its states unchanged.
    ASSERT_TRUE(mesh->AddModifierAt(0, inserted, true));
    EXPECT_EQ(mesh->GetModifierAt(0), inserted.Get());
    EXPECT_EQ(mesh->GetModifierAt(1), first.Get());
    EXPECT_EQ(mesh->GetModifierAt(2), second.Get());
    EXPECT_TRUE(mesh->IsModifierActive(0));
    EXPECT_TRUE(mesh->IsModifierActive(1));
    EXPECT_FALSE(mesh->IsModifierActive(2));

    std::vector<KyPointer<LoggingModifier>> more;
    // Three modifiers are in place, and these four fill the seven slots.
    for (int i = 0; i < 4; ++i) {
        more.push_back(Modifier("more", Sync::SYNC_UPDATE, Sync::SYNC_UPDATE));
        ASSERT_TRUE(mesh->AddModifier(more.back(), true));
    }
    auto eighth = Modifier("eighth", Sync::SYNC_UPDATE, Sync::SYNC_UPDATE);
    // A full mesh refuses the modifier and keeps no trace of it: the count stays at 7 and a search
    // gives -1.
    EXPECT_FALSE(mesh->AddModifier(eighth, true));
    EXPECT_EQ(mesh->GetModifierCount(), 7u);
    EXPECT_EQ(mesh->FindModifier(eighth), -1);

    // Removing an active one completes everything and detaches it.
    ASSERT_TRUE(mesh->RemoveModifier(first));
    // Completion uses SYNC_ANY on both sides and comes before Detach, so outstanding work is
    // finished while the modifier still belongs to the mesh.
    EXPECT_EQ(first->calls, (std::vector<Call>{{'A', 0, 0}, {'C', Sync::SYNC_ANY, Sync::SYNC_ANY}, {'D', 0, 0}}));
    // Six modifiers remain. The inactive one moved from slot 2 to 1, the last active one from 6 to
    // 5, and the bit of the emptied slot 6 must be clear.
    EXPECT_EQ(mesh->GetModifierAt(1), second.Get());
    EXPECT_FALSE(mesh->IsModifierActive(1));
    EXPECT_TRUE(mesh->IsModifierActive(5));
    EXPECT_FALSE(mesh->IsModifierActive(6));
    // Slot 6 is now past the end, and the modifier on the next line has already left, so both
    // removals report false.
    EXPECT_FALSE(mesh->RemoveModifierAt(6));
    EXPECT_FALSE(mesh->RemoveModifier(first));

    // A modifier that does not attach stays inactive in its slot.
    auto refuses = Modifier("refuses", Sync::SYNC_UPDATE, Sync::SYNC_UPDATE, false);
    // AddModifier succeeds even though Attach refuses: success means that a slot was taken, not
    // that the modifier is active. Detaching a modifier that is already inactive also reports
    // success.
    ASSERT_TRUE(mesh->AddModifier(refuses, true));
    EXPECT_FALSE(mesh->IsModifierActive(6));
    EXPECT_FALSE(mesh->AttachModifier(refuses));
    EXPECT_TRUE(mesh->DetachModifier(refuses));
    // This modifier was added inactive, so attaching it now turns on the bit of the slot it has
    // moved to.
    EXPECT_TRUE(mesh->AttachModifier(second));
    EXPECT_TRUE(mesh->IsModifierActive(1));
    // All modifiers here share one type, so the one in the lowest slot is returned. No modifier is
    // of the mesh's type, which gives null.
    EXPECT_EQ(mesh->GetModifierByType(&LoggingModifier::ms_RTTI), inserted.Get());
    EXPECT_EQ(mesh->GetModifierByType(&KyMesh::ms_RTTI), nullptr);
}

TEST_F(MeshTestF, MaterialOptionsAreAnsweredByTheFirstActiveModifierThatKnowsThem) {
    KyPointer<KyMesh> mesh(new KyMesh());
    auto inactive = Modifier("inactive", Sync::SYNC_UPDATE, Sync::SYNC_UPDATE);
    // Would answer true if it were asked, so the false below shows that an inactive modifier is
    // passed over.
    inactive->answer = true;
    auto active = Modifier("active", Sync::SYNC_UPDATE, Sync::SYNC_UPDATE);
    mesh->AddModifier(inactive, false);
    EXPECT_FALSE(mesh->GetMaterialOption("TRANSFORM_SKINNED"));
    mesh->AddModifier(active, true);
    active->answer = false;
    EXPECT_FALSE(mesh->GetMaterialOption("TRANSFORM_SKINNED"));
    // Once attached, this modifier is asked first because it sits in slot 0. Its true wins over
    // the false of the modifier in slot 1.
    mesh->AttachModifier(inactive);
    EXPECT_TRUE(mesh->GetMaterialOption("TRANSFORM_SKINNED"));
    // No modifier knows this option, and the mesh then answers false.
    EXPECT_FALSE(mesh->GetMaterialOption("TRANSFORM_INSTANCED"));
}

TEST_F(MeshTestF, SyncArgsReachOnlyTheModifiersThatListThePoint) {
    KyPointer<KyMesh> mesh(new KyMesh());
    auto visible = Modifier("visible", Sync::SYNC_VISIBLE, Sync::SYNC_VISIBLE);
    auto render = Modifier("render", Sync::SYNC_UPDATE, Sync::SYNC_RENDER);
    auto none = Modifier("none", 0, 0);
    mesh->AddModifier(visible, true);
    mesh->AddModifier(render, true);
    mesh->AddModifier(none, true);
    // SYNC_ANY in the arguments matches a listed submit point, so the complete side decides. Only
    // the first modifier lists SYNC_VISIBLE there; the second completes at SYNC_RENDER and is left
    // out.
    mesh->CompleteModifierTasks({Sync::SYNC_ANY, Sync::SYNC_VISIBLE});
    // No manager is needed, because the modifiers have no kernel and just log the call.
    mesh->SubmitModifierTasks({Sync::SYNC_ANY, Sync::SYNC_ANY}, nullptr);
    mesh->CompleteModifierTasks({Sync::SYNC_ANY, Sync::SYNC_ANY});
    EXPECT_EQ(visible->calls, (std::vector<Call>{{'A', 0, 0},
                                                 {'C', Sync::SYNC_ANY, Sync::SYNC_VISIBLE},
                                                 {'S', Sync::SYNC_ANY, Sync::SYNC_ANY},
                                                 {'C', Sync::SYNC_ANY, Sync::SYNC_ANY}}));
    EXPECT_EQ(render->calls, (std::vector<Call>{{'A', 0, 0},
                                                {'S', Sync::SYNC_ANY, Sync::SYNC_ANY},
                                                {'C', Sync::SYNC_ANY, Sync::SYNC_ANY}}));
    // No points: nothing matches, not even SyncAny.
    EXPECT_EQ(none->calls, (std::vector<Call>{{'A', 0, 0}}));

    // Completion reaches meshes anywhere below a node.
    KyPointer<KyNode> root(new KyNode());
    // The mesh hangs two levels below the root, so the call has to walk the graph and not just the
    // direct children.
    KyPointer<KyNode> inner(new KyNode());
    root->AttachChild(inner);
    inner->AttachChild(mesh);
    visible->calls.clear();
    KyMesh::CompleteSceneGraphModifiers(root);
    EXPECT_EQ(visible->calls, (std::vector<Call>{{'C', Sync::SYNC_ANY, Sync::SYNC_ANY}}));
}

// Sync args match a modifier on both sides: one with a submit point and no
// complete point is never given work nothing would complete, and one with
// only a complete point is not completed.
TEST_F(MeshTestF, SyncArgsMatchAModifierOnBothItsSubmitAndCompleteSides) {
    struct Row {
        const char* name;
        uint16_t submit;
        uint16_t complete;
        // Whether the submit and the complete call below should both arrive; in these rows either
        // both do or neither does.
        bool reached;
    };
    const Row rows[] = {
        {"submit point only", Sync::SYNC_VISIBLE, 0, false},
        {"complete point only", 0, Sync::SYNC_VISIBLE, false},
        {"both points", Sync::SYNC_VISIBLE, Sync::SYNC_VISIBLE, true},
        {"both points, another complete point", Sync::SYNC_VISIBLE, Sync::SYNC_RENDER, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KyPointer<KyMesh> mesh(new KyMesh());
        auto modifier = Modifier(row.name, row.submit, row.complete);
        mesh->AddModifier(modifier, true);
        // Removes the 'A' that adding the modifier logged, leaving just the calls of the two
        // passes.
        modifier->calls.clear();
        mesh->SubmitModifierTasks({Sync::SYNC_VISIBLE, Sync::SYNC_ANY}, nullptr);
        // Completion is asked for at the row's own point. A row without one uses SYNC_VISIBLE
        // instead, since the argument has to name some point. In the row with just a complete
        // point this side matches, and the empty submit list alone keeps the call away.
        mesh->CompleteModifierTasks(
            {Sync::SYNC_ANY, row.complete == 0 ? Sync::SYNC_VISIBLE : row.complete});
        const std::vector<Call> expected =
            row.reached ? std::vector<Call>{{'S', Sync::SYNC_VISIBLE, Sync::SYNC_ANY},
                                            {'C', Sync::SYNC_ANY, row.complete}}
                        : std::vector<Call>{};
        EXPECT_EQ(modifier->calls, expected);
    }
}

TEST_F(MeshTestF, TheUpdatePassCompletesLastFramesWorkBeforeItSubmits) {
    KyPointer<KyMesh> mesh(new KyMesh());
    auto modifier = Modifier("update", Sync::SYNC_UPDATE, Sync::SYNC_POST_UPDATE);
    mesh->AddModifier(modifier, true);
    KyPointer<KyMeshUpdateProcess> process(new KyMeshUpdateProcess());
    modifier->calls.clear();
    // Completion has to come first: it finishes what the previous update started before the same
    // modifier is given new work. The two calls name different points, SYNC_POST_UPDATE for
    // completing and SYNC_UPDATE for submitting.
    mesh->Update(*process);
    EXPECT_EQ(modifier->calls, (std::vector<Call>{{'C', Sync::SYNC_ANY, Sync::SYNC_POST_UPDATE},
                                                  {'S', Sync::SYNC_UPDATE, Sync::SYNC_ANY}}));
    // Without the submit flag the pass only completes.
    modifier->calls.clear();
    // Turning submission off must not turn completion off, or work already under way would be left
    // unfinished.
    process->m_bSubmitModifiers = false;
    mesh->Update(*process);
    EXPECT_EQ(modifier->calls, (std::vector<Call>{{'C', Sync::SYNC_ANY, Sync::SYNC_POST_UPDATE}}));
}

TEST_F(MeshTestF, TheBatchedProcessSubmitsNothingUntilAskedOnce) {
    // Declared first so that it is destroyed last; the modifiers hold a plain pointer to it.
    CountingKernel kernel;
    KyPointer<KyNode> root(new KyNode());
    std::vector<KyPointer<LoggingModifier>> modifiers;
    for (int i = 0; i < 3; ++i) {
        KyPointer<KyMesh> mesh(new KyMesh());
        modifiers.push_back(Modifier("update", Sync::SYNC_UPDATE, Sync::SYNC_UPDATE));
        modifiers.back()->kernel = &kernel;
        mesh->AddModifier(modifiers.back(), true);
        root->AttachChild(mesh);
    }
    KyPointer<KyBatchedUpdateProcess> batched(new KyBatchedUpdateProcess());
    // The walk collects the work of all three meshes but hands nothing over, so no kernel has run
    // yet.
    root->Update(*batched);
    EXPECT_EQ(kernel.runs.load(), 0);
    // Returns true when there was work to hand over. The batch is empty afterwards, which is why
    // the second call below returns false.
    EXPECT_TRUE(batched->SubmitBatchedTasks());
    // The runs are counted after completion, when the submitted tasks must have finished.
    KyMesh::CompleteSceneGraphModifiers(root);
    EXPECT_EQ(kernel.runs.load(), 3);
    EXPECT_FALSE(batched->SubmitBatchedTasks());

    // The plain process submits after the object it updates.
    KyPointer<KyMeshUpdateProcess> plain(new KyMeshUpdateProcess());
    root->Update(*plain);
    // Each of the three modifiers has run a second time, 3 + 3 = 6, without a separate submit
    // call.
    EXPECT_EQ(kernel.runs.load(), 6);
}

TEST_F(MeshTestF, AVisibleMeshCompletesItsVisibleWorkAndTheMeshCullerSubmitsWhatStartsThereAfterTheCull) {
    CountingKernel kernel;
    KyPointer<KyNode> root(new KyNode());
    std::vector<KyPointer<LoggingModifier>> modifiers;
    std::vector<KyPointer<KyMesh>> meshes;
    // The default camera looks along +x; its frustum lies between x = 1 and
    // x = 2.
    for (const float x : {1.5f, -1.5f}) {
        KyPointer<KyMesh> mesh(new KyMesh());
        // The small radius keeps the first mesh wholly inside the frustum, from 1.45 to 1.55 along
        // x, and the second wholly behind the camera, so neither result rests on a borderline
        // case.
        mesh->SetModelBound(KyBound{{0.0f, 0.0f, 0.0f}, 0.05f});
        mesh->SetTranslate({x, 0.0f, 0.0f});
        modifiers.push_back(Modifier("visible", Sync::SYNC_VISIBLE, Sync::SYNC_VISIBLE));
        modifiers.back()->kernel = &kernel;
        mesh->AddModifier(modifiers.back(), true);
        modifiers.back()->calls.clear();
        root->AttachChild(mesh);
        meshes.push_back(mesh);
    }
    // Brings the world transforms and bounds up to date before the cull reads them. The modifiers
    // list just SYNC_VISIBLE, so this pass adds nothing to their logs.
    root->Update(0.0f);
    KyPointer<KyCamera> camera(new KyCamera());
    camera->Update(0.0f);
    KyVisibleArray visible;
    // The culler writes into the array through this pointer, so the array has to outlive it.
    KyPointer<KyMeshCullingProcess> culler(new KyMeshCullingProcess(&visible));
    KySceneList scenes;
    scenes.Append(root);

    // The walk alone queues the visible mesh's work; the end of the cull
    // submits it.
    culler->ProcessScenes(camera, scenes, nullptr);
    ASSERT_EQ(visible.GetCount(), 1u);
    EXPECT_EQ(visible.GetAt(0), meshes[0].Get());
    // The visible mesh first completes its earlier work and then receives the submit call. The
    // mesh behind the camera gets neither.
    EXPECT_EQ(modifiers[0]->calls, (std::vector<Call>{{'C', Sync::SYNC_ANY, Sync::SYNC_VISIBLE},
                                                      {'S', Sync::SYNC_VISIBLE, Sync::SYNC_ANY}}));
    EXPECT_TRUE(modifiers[1]->calls.empty());
    EXPECT_EQ(kernel.runs.load(), 0);
    // Hands over what the walk queued. The submit call was logged before this, but the kernel had
    // not run.
    culler->PostCull();
    KyMesh::CompleteSceneGraphModifiers(root);
    EXPECT_EQ(kernel.runs.load(), 1);

    // Without the submit flag, and with a plain frustum culler, visible
    // meshes only complete.
    culler->SetSubmitModifiers(false);
    KyPointer<KyFrustumCullingProcess> plain(new KyFrustumCullingProcess(&visible));
    for (KyCullingProcess* process : {static_cast<KyCullingProcess*>(culler.Get()),
                                      static_cast<KyCullingProcess*>(plain.Get())}) {
        modifiers[0]->calls.clear();
        // Both cullers fill the same array. Emptying it makes the count of 1 belong to the cull
        // that follows.
        visible.RemoveAll();
        process->Cull(camera, scenes, nullptr);
        EXPECT_EQ(visible.GetCount(), 1u);
        EXPECT_EQ(modifiers[0]->calls, (std::vector<Call>{{'C', Sync::SYNC_ANY, Sync::SYNC_VISIBLE}}));
    }
    // Unchanged since the first cull, so neither of these culls started any work.
    EXPECT_EQ(kernel.runs.load(), 1);
}

TEST_F(MeshTestF, AMeshIsARenderObjectWhoseFileRecordCarriesItsMaterials) {
    KyPointer<KyMesh> mesh(new KyMesh());
    mesh->AddStream(Sem("POSITION"), 0, E::F_FLOAT32_3, 3, S::CPU_READ | S::CPU_WRITE_STATIC, S::USAGE_VERTEX);
    KyPointer<KyMaterial> material = KySingleShaderMaterial::Create(KyFixedString("MeshTestMaterial"), false);
    ASSERT_NE(material, nullptr);
    ASSERT_TRUE(mesh->ApplyMaterialAndActivate(material));
    ASSERT_TRUE(LoadBytes(SaveToBytes({mesh})));
    auto* loaded = KyDynamicCast<KyMesh>(Top(0));
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->IsEqual(mesh));
    ASSERT_EQ(loaded->GetMaterialCount(), 1u);
    // The pointers are compared, not the contents: loading has to find the existing material
    // instead of making a second one.
    EXPECT_EQ(loaded->GetMaterialInstance(0)->GetMaterial(), material.Get());
    EXPECT_EQ(loaded->GetActiveMaterialIndex(), 0);

    // Its property and effect states come from its update; materials ask
    // again for their shaders.
    KyPointer<KyNode> root(new KyNode());
    root->AttachChild(mesh);
    // Cleared first, so the kReevaluate seen below must come from UpdateProperties.
    mesh->SetMaterialNeedsUpdate(false);
    root->UpdateProperties();
    EXPECT_NE(mesh->GetPropertyState(), nullptr);
    EXPECT_EQ(mesh->GetMaterialInstance(0)->GetMaterialNeedsUpdate(), KyMaterialInstance::kReevaluate);
}

TEST_F(MeshTestF, SyncPointListsKeepOneEntryPerPointAndRemoveByMovingTheLast) {
    auto modifier = Modifier("lists", 0, 0);
    EXPECT_EQ(modifier->AddSubmitSyncPoint(Sync::SYNC_UPDATE), 0u);
    // Adding a point twice returns the index of the existing entry and leaves the list at one.
    EXPECT_EQ(modifier->AddSubmitSyncPoint(Sync::SYNC_UPDATE), 0u);
    EXPECT_EQ(modifier->GetSubmitSyncPointCount(), 1u);
    for (uint16_t point : {Sync::SYNC_UPDATE, Sync::SYNC_VISIBLE, Sync::SYNC_RENDER})
        modifier->AddCompleteSyncPoint(point);
    // The list holds UPDATE, VISIBLE, RENDER. Removing slot 0 moves the last entry there, giving
    // RENDER, VISIBLE, so indices are not stable across a removal.
    EXPECT_TRUE(modifier->RemoveCompleteSyncPoint(Sync::SYNC_UPDATE));
    EXPECT_EQ(modifier->GetCompleteSyncPoint(0), Sync::SYNC_RENDER);
    EXPECT_FALSE(modifier->RemoveCompleteSyncPoint(Sync::SYNC_UPDATE));
    EXPECT_STREQ(KySync::GetName(Sync::SYNC_PHYSICS_COMPLETED), "SyncPhysicsCompleted");
    EXPECT_STREQ(KySync::GetName(0x8001), "SyncPointUnknown");
    // Equality: every point of one is in the other; SyncAny matches any.
    auto any = Modifier("any", Sync::SYNC_ANY, Sync::SYNC_ANY);
    auto some = Modifier("some", Sync::SYNC_UPDATE, Sync::SYNC_RENDER);
    // The comparison is not symmetric: SYNC_ANY acts as a wildcard when it belongs to the modifier
    // being called, but not when it belongs to the argument.
    EXPECT_TRUE(any->IsEqual(some));
    EXPECT_FALSE(some->IsEqual(any));
}

// Create function for the stream loader. It ignores the class arguments; the sync points of a
// loaded modifier come from the file.
KyObject* CreateLoggingModifier(const char**, uint32_t) {
    return new LoggingModifier("loaded");
}

TEST_F(MeshTestF, TheFileRecordRoundTripsAndLinkedModifiersAttach) {
    // The modifier class belongs to this test, so the stream can create it just while this loader
    // is registered. It is unregistered at the end to leave the loader table as it was.
    KyStream::RegisterLoader("LoggingModifier", &CreateLoggingModifier);
    KyPointer<KyMesh> mesh(new KyMesh());
    mesh->SetPrimitiveType(KyMesh::PRIMITIVE_TRISTRIPS);
    // Four points, which a triangle strip turns into 4 - 2 = 2 triangles.
    const float positions[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    const uint8_t access = S::CPU_READ | S::CPU_WRITE_STATIC;
    mesh->AddStream(Sem("POSITION"), 0, E::F_FLOAT32_3, 4, access, S::USAGE_VERTEX, positions);
    KyDataStreamRef* scratch = mesh->AddStream(Sem("TEXCOORD"), 3, E::F_FLOAT32_2, 4, access, S::USAGE_VERTEX);
    mesh->RecomputeBound();
    auto modifier = Modifier("saved", Sync::SYNC_VISIBLE, Sync::SYNC_VISIBLE);
    modifier->AddCompleteSyncPoint(Sync::SYNC_RENDER);
    mesh->AddModifier(modifier, true);

    // A stream that is not streamable is neither written nor counted.
    scratch->GetDataStream()->SetStreamable(false);
    const std::vector<uint8_t> bytes = SaveToBytes({mesh});
    ASSERT_TRUE(LoadBytes(bytes)) << m_stream->GetLastErrorMessage();
    auto* loaded = KyDynamicCast<KyMesh>(Top(0));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetStreamRefCount(), 1u);
    EXPECT_EQ(loaded->GetCachedPrimitiveCount(), 2u);
    ASSERT_EQ(loaded->GetModifierCount(), 1u);
    // An active modifier in the file has to be active again after loading, not just present.
    EXPECT_TRUE(loaded->IsModifierActive(0));
    // The original is rebuilt with just the stream that was written. Otherwise the comparison
    // below would fail on the stream the file left out.
    mesh->RemoveAllStreamRefs();
    mesh->AddStream(Sem("POSITION"), 0, E::F_FLOAT32_3, 4, access, S::USAGE_VERTEX, positions);
    EXPECT_TRUE(loaded->IsEqual(mesh));
    EXPECT_EQ(loaded->GetModelBound().radius, mesh->GetModelBound().radius);

    // A reference whose bindings do not name its stream's elements one for
    // one fails the load.
    KyDataStreamRef* odd = mesh->GetStreamRefAt(0);
    // The reference now has two bindings for a stream with a single element. Saving does not
    // object; the mismatch is caught on load.
    odd->SetBindingCount(2);
    odd->BindSemantic(1, Sem("NORMAL"), 0);
    EXPECT_FALSE(LoadBytes(SaveToBytes({mesh})));
    KyStream::UnregisterLoader("LoggingModifier");
}

// A mesh of three single-element streams (positions, colours, indices);
// saved with a node beside it, the file's objects are the mesh, its three
// streams, then the node.
KyPointer<KyMesh> ThreeStreamMesh() {
    KyPointer<KyMesh> mesh(new KyMesh());
    const float positions[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const float colours[] = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1};
    const uint16_t indices[] = {0, 1, 2};
    const uint8_t access = S::CPU_READ | S::CPU_WRITE_STATIC;
    mesh->AddStream(Sem("POSITION"), 0, E::F_FLOAT32_3, 3, access, S::USAGE_VERTEX, positions);
    // The extra GPU_READ gives this stream different class arguments from the others, so a test
    // can find its entry in the file by content.
    mesh->AddStream(Sem("COLOR"), 0, E::F_FLOAT32_4, 3, access | S::GPU_READ, S::USAGE_VERTEX,
                    colours);
    mesh->AddStream(Sem("INDEX"), 0, E::F_UINT16_1, 3, access, S::USAGE_INDEX, indices);
    mesh->RecomputeBound();
    return mesh;
}

// Where the colour reference's link id sits in a three-stream mesh file:
// after the link come the per-instance byte, one region, one binding.
size_t ColourLinkAt(const std::vector<uint8_t>& bytes) {
    // Four bytes of link id, low byte first, then one per-instance byte, then two four-byte
    // counts. The id is 2 because the mesh is object 0 and the positions are object 1.
    const uint8_t reference[] = {2, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    const auto at =
        std::search(bytes.begin(), bytes.end(), std::begin(reference), std::end(reference));
    // Zero stands for not found, and the caller checks for it before touching the bytes.
    return at == bytes.end() ? 0 : static_cast<size_t>(at - bytes.begin());
}

// A reference whose link resolves to no stream (the stream's create
// function refused its class arguments, or the link names a node) loads as
// a reference without a stream; the mesh saves it back in its place, so the
// references after it keep their bindings on every reload.
TEST_F(MeshTestF, AReferenceToNoStreamLoadsAndSavesBackInItsPlace) {
    struct Row {
        const char* name;
        // Edits the saved bytes in place without changing their number, so everything after the
        // damage stays where it was. It returns void because ASSERT macros can only be used in
        // functions that do.
        void (*damage)(std::vector<uint8_t>& bytes, size_t linkAt);
    };
    const Row rows[] = {
        {"stream class arguments out of range",
         [](std::vector<uint8_t>& bytes, size_t) {
             // The colour stream is the one of usage 1 with GPU read: 0x13.
             const std::string entry = std::string("KyDataStream\x01") +
                                       "1\x01"
                                       "19";
             // The pattern above is written as separate literals because a hex escape takes in all
             // the hex digits after it: "\x011" in one piece would be read as a single character.
             const auto at = std::search(bytes.begin(), bytes.end(), entry.begin(), entry.end());
             ASSERT_NE(at, bytes.end());
             // The class name takes 12 characters and the separator one, so index 13 is the first
             // argument, the usage.
             at[13] = '7';  // usage 7
         }},
        {"link to a node", [](std::vector<uint8_t>& bytes, size_t linkAt) { bytes[linkAt] = 4; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KyPointer<KyMesh> mesh = ThreeStreamMesh();
        KyPointer<KyNode> node(new KyNode());
        // The node is saved after the mesh. With the mesh as object 0 and its streams as 1 to 3
        // the node becomes object 4, the id that the second row writes over the colour link.
        std::vector<uint8_t> bytes = SaveToBytes({mesh, node});
        const size_t linkAt = ColourLinkAt(bytes);
        ASSERT_NE(linkAt, 0u);
        row.damage(bytes, linkAt);
        ASSERT_TRUE(LoadBytes(bytes)) << m_stream->GetLastErrorMessage();
        // Held by a smart pointer because another file is loaded below and this mesh is still
        // compared afterwards.
        KyPointer<KyMesh> loaded(KyDynamicCast<KyMesh>(Top(0)));
        ASSERT_NE(loaded, nullptr);
        ASSERT_EQ(loaded->GetStreamRefCount(), 3u);
        // The reference keeps its slot and its binding; just the stream is missing.
        EXPECT_EQ(loaded->GetStreamRefAt(1)->GetDataStream(), nullptr);
        EXPECT_EQ(loaded->GetStreamRefAt(1)->GetBinding(0).m_semantic, Sem("COLOR"));
        EXPECT_EQ(loaded->GetCachedPrimitiveCount(), 1u) << "the indices are where they were";

        // The second round trip starts from the mesh with the missing stream. If saving skipped
        // that reference, the count would drop to 2 and the indices would move to slot 1.
        ASSERT_TRUE(LoadBytes(SaveToBytes({loaded}))) << m_stream->GetLastErrorMessage();
        auto* again = KyDynamicCast<KyMesh>(Top(0));
        ASSERT_NE(again, nullptr);
        EXPECT_TRUE(loaded->IsEqual(again));
        ASSERT_EQ(again->GetStreamRefCount(), 3u);
        EXPECT_EQ(again->GetStreamRefAt(1)->GetDataStream(), nullptr);
        EXPECT_EQ(again->GetStreamRefAt(2)->GetBinding(0).m_semantic, Sem("INDEX"));
        ASSERT_NE(again->GetStreamRefAt(2)->GetDataStream(), nullptr);
        EXPECT_EQ(again->GetStreamRefAt(2)->GetDataStream()->GetUsage(),
                  static_cast<uint32_t>(S::USAGE_INDEX));
    }
}

TEST_F(MeshTestF, ClonesCopyStreamsAndCloneTheirModifiers) {
    KyPointer<KyMesh> mesh(new KyMesh());
    mesh->SetPrimitiveType(KyMesh::PRIMITIVE_LINES);
    // Two points, 2 apart along x: one line, with a bounding sphere centred between them and a
    // radius of 1.
    const float positions[] = {0, 0, 0, 2, 0, 0};
    mesh->AddStream(Sem("POSITION"), 0, E::F_FLOAT32_3, 2, S::CPU_READ | S::CPU_WRITE_MUTABLE, S::USAGE_VERTEX,
                    positions);
    mesh->RecomputeBound();
    EXPECT_EQ(mesh->GetModelBound().radius, 1.0f);
    KyPointer<KyMesh> clone(static_cast<KyMesh*>(mesh->Clone()));
    ASSERT_NE(clone, nullptr);
    EXPECT_TRUE(clone->IsEqual(mesh));
    EXPECT_EQ(clone->GetCachedPrimitiveCount(), 1u);
    // A mutable, readable stream is copied, not shared.
    EXPECT_NE(clone->GetStreamRefAt(0)->GetDataStream(), mesh->GetStreamRefAt(0)->GetDataStream());
}

TEST_F(MeshTestF, TheLibraryInstallsItsHooksAndTakesOnlyItsLoadersAndUpdateProcessAway) {
    EXPECT_NE(dynamic_cast<KyMeshUpdateProcess*>(KyAVObject::GetDefaultUpdateProcess()), nullptr);
    EXPECT_NE(KyStream::GetLoader("KyMesh"), nullptr);
    // The second call must do no harm, since a library may be shut down by more than one caller.
    KyMeshLibrary::Shutdown();
    KyMeshLibrary::Shutdown();
    EXPECT_EQ(KyAVObject::GetDefaultUpdateProcess(), nullptr);
    EXPECT_EQ(KyStream::GetLoader("KyMesh"), nullptr);
    EXPECT_EQ(KyStream::GetLoader("KyDataStream"), nullptr);
    // Screen-filling views and the shadow manager's culling process are the
    // mesh library's kinds, made through the hooks that stay installed.
    KyPointer<KyScreenFillingRenderView> view(KyScreenFillingRenderView::Create());
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->GetRTTI()->IsKindOf(&KyScreenFillingRenderViewImpl::ms_RTTI));
    // Started after the mesh library was shut down, so the culling process it gets shows that the
    // hook is still in place.
    ASSERT_TRUE(KyShadowManager::Initialize());
    KyShadowManager* shadows = KyShadowManager::Get();
    ASSERT_NE(shadows, nullptr);
    ASSERT_NE(shadows->GetCullingProcess(), nullptr);
    EXPECT_TRUE(shadows->GetCullingProcess()->GetRTTI()->IsKindOf(&KyMeshCullingProcess::ms_RTTI));
    KyShadowManager::Shutdown();
    // Brings the library back up before the test ends. A second call in a row is allowed and
    // leaves the loaders registered.
    KyMeshLibrary::Init();
    KyMeshLibrary::Init();
    EXPECT_NE(KyStream::GetLoader("KyMesh"), nullptr);
}

}  // namespace
}  // namespace meshtest
