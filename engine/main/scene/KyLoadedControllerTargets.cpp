// Lets go of the loaded controllers' targets that the load does not keep.
#include "engine/main/scene/KyLoadedControllerTargets.h"

#include <algorithm>
#include <unordered_set>

#include "engine/main/controllers/KyTimeController.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/stream/KyStream.h"
#include "tov/Log/Log.h"

namespace {

using HeldSet = std::unordered_set<const KyObject*>;

// What the trees hold: the top-level objects, their nodes' children and the
// properties of every object met, the usual targets of a file's controllers.
// By a list, not by recursion: the file decides the depth. A save registers
// all of them, so they spare the cost of a save's registration.
HeldSet HeldByTrees(const std::vector<KyPointer<KyObject>>& topObjects) {
    std::vector<const KyObject*> pending;
    for (const KyPointer<KyObject>& object : topObjects) pending.push_back(object.Get());
    HeldSet held;
    while (!pending.empty()) {
        const KyObject* object = pending.back();
        pending.pop_back();
        if (object == nullptr || !held.insert(object).second) continue;
        const auto* placed = KyDynamicCast<KyAVObject>(object);
        if (placed == nullptr) continue;
        for (const auto* entry = placed->GetPropertyList().GetHead(); entry != nullptr;
             entry = entry->next)
            pending.push_back(entry->item);
        if (const auto* node = KyDynamicCast<KyNode>(placed))
            for (uint32_t i = 0; i < node->GetArrayCount(); ++i) pending.push_back(node->GetAt(i));
    }
    return held;
}

}  // namespace

void KyDropControllerTargetsOutsideLoad(KyStream& stream,
                                        std::vector<KyPointer<KyObject>>& topObjects) {
    // Most files name as targets only objects of their trees; a controller
    // whose target is a top-level object needs no walk at all.
    HeldSet top;
    for (const KyPointer<KyObject>& object : topObjects) top.insert(object.Get());
    std::vector<KyTimeController*> suspects;
    for (uint32_t i = 0; i < stream.GetLoadedObjectCount(); ++i) {
        auto* controller = KyDynamicCast<KyTimeController>(stream.GetLoadedObject(i));
        if (controller != nullptr && controller->GetTarget() != nullptr &&
            top.count(controller->GetTarget()) == 0)
            suspects.push_back(controller);
    }
    if (suspects.empty()) return;
    const HeldSet held = HeldByTrees(topObjects);
    suspects.erase(std::remove_if(suspects.begin(), suspects.end(),
                                  [&held](const KyTimeController* controller) {
                                      return held.count(controller->GetTarget()) != 0;
                                  }),
                   suspects.end());
    if (suspects.empty()) return;

    // What a save of the top-level objects stores is what a load of it can
    // link again, and what the load keeps once the table goes: the same
    // registration, into a stream of its own so the loaded one's string
    // table is left alone.
    KyStream registrar;
    for (const KyPointer<KyObject>& object : topObjects)
        if (object) object->RegisterForSave(registrar);
    std::vector<KyTimeController*> lost;
    for (KyTimeController* controller : suspects)
        if (registrar.GetLinkIDFromObject(controller->GetTarget()) == KyStream::kNullLinkID)
            lost.push_back(controller);
    // Such a target's chain is no one's: emptied first, so that clearing a
    // target does not relink the chains that share its controllers (a kept
    // object's chain that holds the controller keeps what follows it).
    for (KyTimeController* controller : lost) controller->GetTarget()->RemoveAllControllers();
    for (KyTimeController* controller : lost) {
        controller->SetTarget(nullptr);
        // A controller that binds its target another way (a controller
        // manager, bound once when it is linked) keeps it: its own library
        // answers for it.
        if (controller->GetTarget() != nullptr) continue;
        TOV_LOG(tov::kLogErr1,
                "%s: a controller lets go of its target, an object that hangs in none of the "
                "file's trees",
                controller->GetRTTI()->GetName());
    }
}
