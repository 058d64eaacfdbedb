/*
 * Reaches the shared clip-fade effect and the venue's background cameras, looking up the entities
 * anew on every call and keeping none of them between calls. Activating, restarting or stopping
 * the clip fade hands the effect its entity ids with SetEntities and then has it act on them with
 * UpdateSlots, in that order. The camera calls walk the entity manager's table and invoke
 * behaviours on each entity that has a background camera model. Without a service manager or an
 * entity manager the searches come back empty and the camera calls send nothing.
 */
#include "Application/Win32/run/HeadlessVenue.h"

#include <cinttypes>

#include "game/presentation/cameras/CameraBackground.h"
#include "game/presentation/render/ClipFadeEffect.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Models/FlatModel.h"
#include "tov/Log/Log.h"
#include "tov/Services/ServiceManager.h"
#include "tov/Streams/DataStream.h"

namespace {

// The slot the highway's parts of the first group take.
constexpr uint16_t kLoggedSlot = 4;

}  // namespace

// Walks the whole table and keeps the smallest matching id: matches met in the order 9, 4, 7 give
// 4. An entity that arrives after one call is found by the next.
tun::EntityID HeadlessVenue::FindSettingsEntity() const {
    auto* entities = m_services != nullptr ? m_services->GetSystemServiceAs<tun::EntityManager>() : nullptr;
    if (entities == nullptr) return tun::kInvalidEntityID;
    const tov::utf8string model(kSettingsModel);
    tun::EntityID found = tun::kInvalidEntityID;
    // The table has no order of its own: the lowest id is the same one every run.
    for (tun::Entity* entity = entities->GetFirstEntity(); entity != nullptr;
         entity = entities->GetNextEntity(entity)) {
        // An entity may have no model, so that test has to come before the name test that
        // dereferences it.
        if (entity->GetModel() == nullptr || !entity->GetModel()->ContainsModelByName(model)) continue;
        if (found == tun::kInvalidEntityID || entity->GetID() < found) found = entity->GetID();
    }
    return found;
}

void HeadlessVenue::SetClipFadeActive(bool active) {
    TQClipFadeEffect& effect = TQClipFadeEffect::Get();
    if (!active) {
        StopClipFade();
        return;
    }
    const tun::EntityID settings = FindSettingsEntity();
    effect.SetEntities(settings, tun::kInvalidEntityID);
    effect.UpdateSlots();
    // The flag holds back only the log lines; the slots above are updated on every call. A call
    // that finds no settings entity sets it too.
    if (m_logged) return;
    m_logged = true;
    if (settings == tun::kInvalidEntityID) {
        TOV_LOG(tov::kLogLvl0, "clip fade: no %s entity; the slots stay open", kSettingsModel);
        return;
    }
    const TQClipFadeEffect::Slot& slot = effect.GetSlot(kLoggedSlot);
    TOV_LOG(tov::kLogLvl0,
            "clip fade: slots from the settings entity %" PRIu64
            " (slot %u: clip %g to %g, fades %g to %g)",
            settings, unsigned(kLoggedSlot), double(slot.clipBegin), double(slot.clipEnd),
            double(slot.fadeInEdge), double(slot.fadeOutEdge));
}

void HeadlessVenue::RestartClipFade() {
    TQClipFadeEffect& effect = TQClipFadeEffect::Get();
    const tun::EntityID settings = FindSettingsEntity();
    // Letting go first makes the effect open its slots and read them anew.
    effect.SetEntities(tun::kInvalidEntityID, tun::kInvalidEntityID);
    // This update runs while the ids are still invalid. Without it the second SetEntities would
    // replace them before any UpdateSlots call had seen them.
    effect.UpdateSlots();
    effect.SetEntities(settings, tun::kInvalidEntityID);
    effect.UpdateSlots();
}

void HeadlessVenue::StopClipFade() {
    TQClipFadeEffect& effect = TQClipFadeEffect::Get();
    effect.SetEntities(tun::kInvalidEntityID, tun::kInvalidEntityID);
    effect.UpdateSlots();
}

void HeadlessVenue::ResetClipFade() { TQClipFadeEffect::Get().ClearAll(); }

// Adds to `behaviours` rather than setting it, so the caller must start it at zero. With three
// cameras of which one refuses the second behaviour, the result is 2, yet the registries of all
// three are added up.
int HeadlessVenue::SendToBackgroundCameras(uint32_t first, uint32_t second, size_t* behaviours) const {
    auto* entities = m_services != nullptr ? m_services->GetSystemServiceAs<tun::EntityManager>() : nullptr;
    if (entities == nullptr) return 0;
    int count = 0;
    for (tun::Entity* entity = entities->GetFirstEntity(); entity != nullptr;
         entity = entities->GetNextEntity(entity)) {
        tov::SmartPointer<tun::IBuiltinModel> found = entity->FindBuiltinModel(TQCameraBackground::kClassID);
        auto* camera = tov::QueryInterfaceAs<TQCameraBackground>(found.Get());
        if (camera == nullptr) continue;
        // Both results are stored before they are combined: putting the calls directly into the &&
        // would skip the second behaviour whenever the first was refused.
        const bool firstTaken = camera->InvokeBehavior(first, nullptr);
        const bool secondTaken = camera->InvokeBehavior(second, nullptr);
        if (firstTaken && secondTaken) ++count;
        if (behaviours != nullptr) *behaviours += camera->GetRegistry().size();
    }
    return count;
}

namespace {
constexpr const char* kNoteEventGroup = "Note";
}  // namespace

void HeadlessVenue::SendBackgroundCameraEvent(const char* event) {
    auto* entities = m_services != nullptr ? m_services->GetSystemServiceAs<tun::EntityManager>() : nullptr;
    if (entities == nullptr || event == nullptr) return;
    for (tun::Entity* entity = entities->GetFirstEntity(); entity != nullptr;
         entity = entities->GetNextEntity(entity)) {
        tov::SmartPointer<tun::IBuiltinModel> found = entity->FindBuiltinModel(TQCameraBackground::kClassID);
        auto* camera = tov::QueryInterfaceAs<TQCameraBackground>(found.Get());
        if (camera == nullptr) continue;
        // Each camera gets a stream of its own, so no camera starts from a read position that
        // another one left behind.
        tov::SmartPointer<tov::DataStream> arguments(new tov::DataStream(128));
        // The event's group, which the behaviours pass over, then its name.
        arguments->WriteString(TQCameraBackground::kPerformanceEvent);
        arguments->WriteString(kNoteEventGroup);
        arguments->WriteString(event);
        // The rewind has to follow the last write, so that reading starts at the first of the
        // three strings.
        arguments->Reset();
        camera->InvokeBehavior(TQCameraBackground::kOnGameEvent, arguments.Get());
    }
}

void HeadlessVenue::StartBackgroundCamera() {
    // Must start at zero, as the call below only adds to it and leaves it alone when there is no
    // entity manager.
    size_t behaviours = 0;
    const int count =
        SendToBackgroundCameras(TQCameraBackground::kStart, TQCameraBackground::kStartAmbient, &behaviours);
    TOV_LOG(tov::kLogLvl0, "background camera: ambient run started on %d camera(s), %zu behaviour(s) registered",
            count, behaviours);
}

void HeadlessVenue::StopBackgroundCamera() {
    // The reverse of the starting order: the ambient run ends before the camera itself is stopped.
    const int count = SendToBackgroundCameras(TQCameraBackground::kStopAmbient, TQCameraBackground::kStop);
    TOV_LOG(tov::kLogLvl0, "background camera: ambient run stopped on %d camera(s)", count);
}
