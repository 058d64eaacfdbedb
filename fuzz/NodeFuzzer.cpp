// The blocks every node item of a bank ends with: any bytes are read or
// refused without reading past them, and a node read from them goes with all
// it linked, subscribed and joined.
#include <cstdlib>
#include <cstring>

#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/Curves.h"
#include "audio/engine/core/FxObjects.h"
#include "audio/engine/core/ItemCursor.h"
#include "audio/engine/core/RTPCMgr.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/core/StateMgr.h"
#include "audio/engine/core/TransitionMgr.h"
#include "audio/engine/memory/AuMemoryMgr.h"
#include "audio/engine/objects/ActorNode.h"
#include "audio/engine/objects/StateObject.h"
#include "fuzz/FuzzSupport.h"

namespace {

// The ids the seeds name: an output bus, a motion bus, a parent, an effect,
// a state object and a state group.
constexpr AuUniqueID kBus = 50;
constexpr AuUniqueID kMotionBus = 51;
constexpr AuUniqueID kParent = 60;
constexpr AuUniqueID kEffect = 10;
constexpr AuUniqueID kStateObject = 300;
constexpr AuUniqueID kGroup = 40;

// One class plays the output bus, the motion bus, the parent and the node under test; the type
// passed in decides which links it accepts.
class FuzzNode : public CAuWithChildren<CAuActorNode> {
public:
    FuzzNode(AuUniqueID id, AuNodeType type) : CAuWithChildren<CAuActorNode>(id), m_type(type) {}
    AuNodeType NodeType() const override { return m_type; }

protected:
    bool IsBusNode() const override { return m_type == AuNodeBus; }
    // A bus does not take the child as its own: it sets itself as the child's output or feedback
    // bus. Other types fall through to the normal child handling, which is how g_parent gains
    // children.
    AURESULT AcceptChild(CAuAudioNode* child) override {
        if (m_type == AuNodeBus) {
            child->SetOutputBus(this);
            return AU_Success;
        }
        if (m_type == AuNodeMotionBus) {
            child->AsPropertyNode()->SetFeedbackBus(this);
            return AU_Success;
        }
        return CAuAudioNode::AcceptChild(child);
    }

private:
    AuNodeType m_type;
};

// Handed to the transition manager's Init as its callback; no time ever passes here.
uint32_t NoFrames() {
    return 0;
}

// The reference taken here is never released, so the object lasts for the whole process. Putting
// it in the index lets input bytes that name its id find it.
template <typename T, typename... Args>
T* Keep(Args&&... args) {
    T* object = AuNew<T>(g_DefaultPoolId, std::forward<Args>(args)...);
    if (object == nullptr) std::abort();
    object->AddRef();
    g_pIndex->Insert(object);
    return object;
}

FuzzNode* g_bus = nullptr;
FuzzNode* g_motionBus = nullptr;
FuzzNode* g_parent = nullptr;

// The static initializer runs on the first call and later calls skip it. Order matters: the pool
// exists before anything is allocated from it, and the managers are ready before the lasting nodes
// are made.
void StartNodesOnce() {
    static const bool started = [] {
        if (AU::MemoryMgr::Init() != AU_Success) std::abort();
        g_DefaultPoolId =
            AU::MemoryMgr::CreatePool(nullptr, 0x800000, 64, AU::MemoryMgr::AuMemAttrAllocated);
        g_pIndex = AuNew<CAuObjectIndex>(g_DefaultPoolId);
        g_pTransitionMgr = AuNew<CAuTransitionMgr>(g_DefaultPoolId);
        g_pRTPCMgr = AuNew<CAuRTPCMgr>(g_DefaultPoolId);
        g_pStateMgr = AuNew<CAuStateMgr>(g_DefaultPoolId);
        // The tests run left to right and stop at the first failure, so the null checks precede
        // the Init calls made through those pointers, and the state group is added to an
        // initialized manager.
        if (g_pIndex == nullptr || g_pTransitionMgr == nullptr || g_pRTPCMgr == nullptr ||
            g_pStateMgr == nullptr || AuCurves::BuildTables() != AU_Success ||
            g_pTransitionMgr->Init(0, 5, NoFrames) != AU_Success ||
            g_pRTPCMgr->Init() != AU_Success || g_pStateMgr->Init() != AU_Success ||
            g_pStateMgr->AddStateGroup(kGroup) != AU_Success) {
            std::abort();
        }
        g_bus = Keep<FuzzNode>(kBus, AuNodeBus);
        g_motionBus = Keep<FuzzNode>(kMotionBus, AuNodeMotionBus);
        g_parent = Keep<FuzzNode>(kParent, AuNodeActorMixer);
        Keep<CAuFxBase>(kEffect);
        Keep<CAuState>(kStateObject);
        return true;
    }();
    (void)started;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::StartOnce();
    StartNodesOnce();
    // Inputs above 1 MiB are skipped, which also keeps the cast of size to 32 bits below lossless.
    if (size > 0x100000) return 0;
    // A copy of exactly the bytes, so that a read past them is caught.
    auto* bytes = static_cast<uint8_t*>(std::malloc(size == 0 ? 1 : size));
    if (size != 0) std::memcpy(bytes, data, size);
    // Counted after the lasting nodes exist and before the test node is inserted, so the count
    // must return to exactly this.
    const uint32_t nodesBefore = g_pIndex->Count(AuIdxAudioNode);

    auto* node = AuNew<FuzzNode>(g_DefaultPoolId, 1000u, AuNodeSound);
    FUZZ_CHECK(node != nullptr);
    node->AddRef();
    g_pIndex->Insert(node);
    AuItemCursor cursor(bytes, static_cast<uint32_t>(size));
    // A refusal is a valid outcome. It can come after some links were already made, so the
    // teardown checks below run for both results.
    const AURESULT result = node->SetNodeBaseParams(cursor, false, false, true);
    FUZZ_CHECK(cursor.Offset() <= size);
    // A successful read leaves the node without a parent or under the one lasting parent.
    FUZZ_CHECK(result != AU_Success || node->Parent() == nullptr || node->Parent() == g_parent);
    // This gives up the harness's reference; node is not touched afterwards. The checks that
    // follow look only at the shared objects, where a forgotten link, subscription or state
    // membership would show. The copied bytes are freed after them, so they outlive the node.
    node->Release();

    FUZZ_CHECK(g_pIndex->Count(AuIdxAudioNode) == nodesBefore);
    FUZZ_CHECK(g_bus->ChildCount() == 0);
    FUZZ_CHECK(g_motionBus->ChildCount() == 0);
    FUZZ_CHECK(g_parent->ChildCount() == 0);
    FUZZ_CHECK(g_pRTPCMgr->NumSubscriptions() == 0);
    FUZZ_CHECK(g_pStateMgr->NumMembers(kGroup) == 0);
    std::free(bytes);
    return 0;
}
