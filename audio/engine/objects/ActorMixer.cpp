// Actor-mixers and their bank items.
#include "audio/engine/objects/ActorMixer.h"

#include "audio/engine/bank/BankFormat.h"
#include "audio/engine/bank/BankMgr.h"
#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/ItemCursor.h"

// Creates actor-mixers and fills them from bank items. AuInstallActorMixerReader gives the bank
// manager one function that creates a mixer and one that reads an item's body; the latter wraps
// the bytes in a cursor for SetInitialValues, which reads the base block and then the children.
// CanAddChild only judges a child, while AcceptChild asks it first and sets the parent on success.
CAuActorMixer* CAuActorMixer::Create(AuUniqueID id) {
    auto* mixer = AuNew<CAuActorMixer>(g_DefaultPoolId, id);
    if (mixer == nullptr) return nullptr;
    mixer->AddRef();
    if (g_pIndex != nullptr) g_pIndex->Insert(mixer);
    return mixer;
}

AURESULT CAuActorMixer::CanAddChild(const CAuAudioNode& child) const {
    if (child.NodeType() == AuNodeBus) return AU_NotCompatible;
    if (child.Parent() != nullptr) return AU_ChildAlreadyHasAParent;
    // Reached only when the child has no parent, so a mixer that has one and is offered to itself
    // gets AU_ChildAlreadyHasAParent.
    if (&child == this) return AU_CannotAddItselfAsAChild;
    return AU_Success;
}

AURESULT CAuActorMixer::AcceptChild(CAuAudioNode* child) {
    const AURESULT result = CanAddChild(*child);
    if (result != AU_Success) return result;
    child->SetParent(this);
    return AU_Success;
}

AURESULT CAuActorMixer::SetInitialValues(AuItemCursor& cursor) {
    // Read only to move the cursor past the id to the base block.
    AuUniqueID id = 0;
    if (!cursor.Read(id)) return AU_BankReadShort;
    const AURESULT result = SetNodeBaseParams(cursor, false, false, AuLoadingBankHasMotion());
    if (result != AU_Success) return result;
    return ReadChildren(cursor);
}

namespace {

AURESULT ReadActorMixerItem(CAuIndexedObject* object, const uint8_t* body, uint32_t size,
                            bool /*existing*/) {
    AuItemCursor cursor(body, size);
    return static_cast<CAuActorMixer*>(object)->SetInitialValues(cursor);
}

}  // namespace

void AuInstallActorMixerReader() {
    // Static, so the address handed over stays valid after this function returns.
    static const AuBankItemReader reader{
        AuIdxAudioNode,
        [](AuUniqueID id) -> CAuIndexedObject* { return CAuActorMixer::Create(id); },
        ReadActorMixerItem, nullptr, false};
    CAuBankMgr::SetItemReader(AuBankItem_ActorMixer, &reader);
}
