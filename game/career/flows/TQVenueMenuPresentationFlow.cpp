// The venue menu's ambient presentation.
#include "game/career/flows/TQVenueMenuPresentationFlow.h"

#include <cstdio>
#include <mutex>

#include "game/career/flows/TQFlowWorld.h"
#include "runtime/tun/Entities/Entity.h"

// Loops ambient camera shots for as long as the main menu has an entry in the menu registry. A
// presentation begins from Start, if the menu is registered by then, or through the behaviour;
// Update then goes from state 1 to 2, which builds the playlist, and to 3, which plays it round
// and round. m_presenting gates all of this, so Update does nothing outside a presentation. The
// sequence family lookup defined here also serves the reward flow.
TOV_IMPLEMENT_CLASS(TQVenueMenuPresentation_Flow, tun::IBuiltinModelImpl)

namespace {

using VenueFlow = TQVenueMenuPresentation_Flow;
namespace flowids = tqflowids;

void VenueBegin(tun::IBuiltinModel* c, tov::DataStream*) {
    static_cast<VenueFlow*>(c)->BeginPresentation();
}
void VenueEnd(tun::IBuiltinModel* c, tov::DataStream*) {
    static_cast<VenueFlow*>(c)->EndPresentation();
}
void VenueStep(tun::IBuiltinModel* c, tov::DataStream*) {
    static_cast<VenueFlow*>(c)->Update();
}

// Gives 0 for a missing id as well as for a failed acquire, so BeginPresentation can test one
// value for both.
uint64_t ResolveVenueEntity(uint64_t id, uint64_t held) {
    ITQFlowWorld& world = TQFlowWorld();
    if (held != 0) world.ReleaseEntity(held);
    return id != 0 && world.AcquireEntity(id) ? id : 0;
}

}  // namespace

// Asks for the names numbered 1, 2, 3 and so on and stops at the first one the entity does not
// have, so the numbering must have no gaps: with 1, 2 and 4 present the result holds two ids. The
// member at position i is therefore number i + 1, which the reward flow relies on for its log
// names.
std::vector<int32_t> TQCollectSequenceFamily(uint64_t entity, const tov::utf8string& pattern) {
    std::vector<int32_t> family;
    if (entity == 0 || pattern.empty()) return family;
    ITQFlowWorld& world = TQFlowWorld();
    for (int32_t i = 1; i < 10000; ++i) {
        tov::utf8string name;
        if (!TQFormatSequenceName(pattern, i, name)) break;
        const int32_t sequence = world.GetSequenceID(entity, name);
        if (sequence == kTQNoSequence) break;
        family.push_back(sequence);
    }
    return family;
}

tun::IBuiltinModel* VenueFlow::Create() {
    return new VenueFlow();
}

const tun::PropertyAccessorMap& VenueFlow::GetPropertyAccessors() const {
    static tun::PropertyAccessorMap table;
    // Entities are made on the asset loader's thread too; the framework
    // empties the table at its shutdown and the next request builds it again.
    std::lock_guard<std::mutex> hold(TQFlowTableLock());
    if (table.empty()) {
        TQAddFlowAccessor(table, flowids::kEnabled,
                          new TQFlowBoolAccessor<VenueFlow>(&VenueFlow::m_enabled));
        TQAddFlowAccessor(table, flowids::kNotifyEntity,
                          new TQFlowEntityRefAccessor<VenueFlow>(&VenueFlow::m_notifyEntityId));
        TQAddFlowAccessor(table, flowids::kCameraEntity,
                          new TQFlowEntityRefAccessor<VenueFlow>(&VenueFlow::m_cameraEntityId));
        TQAddFlowAccessor(table, flowids::kToggleEntity,
                          new TQFlowEntityRefAccessor<VenueFlow>(&VenueFlow::m_toggleEntityId));
        tun::RegisterBuiltinModelPropertyMap(&table);
    }
    return table;
}

const TQFlowBehaviorTable& VenueFlow::GetBehaviorTable() {
    static TQFlowBehaviorTable table;
    std::lock_guard<std::mutex> hold(TQFlowTableLock());
    if (table.empty()) {
        TQAddFlowBehavior(table, flowids::kBeginPresentation, &VenueBegin);
        TQAddFlowBehavior(table, flowids::kEndPresentation, &VenueEnd);
        TQAddFlowBehavior(table, flowids::kUpdate, &VenueStep);
        TQRegisterFlowBehaviorTable(&table);
    }
    return table;
}

bool VenueFlow::ExecuteBehavior(tun::BehaviorDescriptor* descriptor, tov::DataStream* arguments) {
    return TQRunFlowBehavior(GetBehaviorTable(), this, descriptor, arguments);
}

void VenueFlow::OnLifecycleEnd(int32_t step) {
    if (step == tun::kLifecycleSetFinished) Start();
    if (step == tun::kLifecycleDestroy) Stop();
}

void VenueFlow::DetachOwner() {
    ReleaseEntities();
    IBuiltinModelImpl::DetachOwner();
}

uint64_t VenueFlow::OwnerId() const {
    return GetOwner() != nullptr ? GetOwner()->GetID() : 0;
}

void VenueFlow::ReleaseEntities() {
    ITQFlowWorld& world = TQFlowWorld();
    for (uint64_t* held : {&m_notify, &m_camera, &m_toggle}) {
        if (*held != 0) world.ReleaseEntity(*held);
        *held = 0;
    }
}

bool VenueFlow::IsMainMenuRegistered() const {
    ITQFlowWorld& world = TQFlowWorld();
    return world.HasMenuRegistry() && world.GetMenuEntry(tov::utf8string(kMainMenu)) != 0;
}

void VenueFlow::Start() {
    // The entities come before the menu test because BeginPresentation refuses to start while one
    // of the three is 0.
    m_notify = ResolveVenueEntity(m_notifyEntityId, m_notify);
    m_camera = ResolveVenueEntity(m_cameraEntityId, m_camera);
    m_toggle = ResolveVenueEntity(m_toggleEntityId, m_toggle);
    m_state = 1;
    if (IsMainMenuRegistered()) BeginPresentation();
    if (const uint64_t owner = OwnerId()) TQFlowWorld().AddEntityToList(owner);
}

void VenueFlow::Stop() {
    // Has to run while the entities are still held, since it switches the toggle off and calls the
    // notify entity; DetachOwner must come later.
    EndPresentation();
    if (const uint64_t owner = OwnerId()) TQFlowWorld().RemoveEntityFromList(owner);
}

void VenueFlow::BeginPresentation() {
    if (!m_enabled || m_presenting || m_notify == 0 || m_camera == 0 || m_toggle == 0) return;
    ITQFlowWorld& world = TQFlowWorld();
    // Set before the calls to other entities, so a BeginPresentation that comes back through them
    // returns at once.
    m_presenting = true;
    world.SetBool(m_toggle, flowids::kEnabled, true);
    world.CallBehavior(m_notify, flowids::kOnFlowBegin);
    world.CallBehavior(m_notify, flowids::kOnPresentationBegin);
    world.Log("venue flow: presentation begins");
}

void VenueFlow::EndPresentation() {
    if (!m_enabled || !m_presenting) return;
    ITQFlowWorld& world = TQFlowWorld();
    m_presenting = false;
    StopCurrentShot();
    // The playlist and m_nextIndex are kept, so the next presentation goes from state 1 straight
    // to 3 and resumes with the following shot.
    m_state = 1;
    if (m_toggle != 0) {
        world.SetBool(m_toggle, flowids::kEnabled, false);
        if (m_notify != 0) {
            world.CallBehavior(m_notify, flowids::kOnPresentationEnd);
            world.CallBehavior(m_notify, flowids::kOnFlowEnd);
        }
    }
    world.Log("venue flow: presentation ends");
}

void VenueFlow::StopCurrentShot() {
    ITQFlowWorld& world = TQFlowWorld();
    // The camera is reset only while its actor still targets this flow's shot; an animation
    // started by something else is left alone.
    if (m_currentSequence != kTQNoSequence && m_camera != 0 &&
        world.ActorTargets(m_camera, m_currentSequence))
        world.ResetAnimation(m_camera);
    m_currentSequence = kTQNoSequence;
}

void VenueFlow::Update() {
    if (!m_enabled || !m_presenting) return;
    // The registry entry is polled at each step, and its absence ends the presentation. The
    // entry's return does not restart it: that takes another BeginPresentation or Start.
    if (!IsMainMenuRegistered()) {
        EndPresentation();
        return;
    }
    ITQFlowWorld& world = TQFlowWorld();
    switch (m_state) {
        case 1:
            m_state = m_playlist.empty() ? 2 : 3;
            break;
        case 2:
            // An empty result stays in state 2, so the families are looked up again at the next
            // step.
            BuildPlaylist();
            if (!m_playlist.empty()) {
                char line[96];
                std::snprintf(line, sizeof(line), "venue flow: %zu ambient shots",
                              m_playlist.size());
                world.Log(line);
                m_state = 3;
            }
            break;
        case 3:
            if (m_currentSequence != kTQNoSequence && m_camera != 0 &&
                !world.IsSequenceDone(m_camera, m_currentSequence))
                break;
            // After the last shot the same order starts over, without a new draw. The wrap also
            // gives PlayNext a valid index, which it does not test itself.
            if (m_nextIndex >= m_playlist.size()) m_nextIndex = 0;
            PlayNext();
            break;
        default:
            break;
    }
}

void VenueFlow::PlayNext() {
    if (m_playlist.empty()) return;
    ITQFlowWorld& world = TQFlowWorld();
    m_currentSequence = m_playlist[m_nextIndex];
    if (m_camera != 0) {
        if (world.HasActor(m_camera)) world.ResetActor(m_camera);
        world.StartSequence(m_camera, m_currentSequence, 1.0f);
    }
    char line[96];
    std::snprintf(line, sizeof(line), "venue flow: shot %u (sequence %d)", m_nextIndex + 1,
                  m_currentSequence);
    world.Log(line);
    ++m_nextIndex;
}

// Each pass takes one random shot from each family in turn and removes it, so no member is drawn
// twice. With 2, 1 and 3 members, two passes give T, H, V, T, V: the H family is empty by then and
// skipped, which also keeps the modulo from dividing by zero.
void VenueFlow::BuildPlaylist() {
    m_playlist.clear();
    std::vector<int32_t> families[3] = {
        TQCollectSequenceFamily(m_camera, tov::utf8string("camera_ambient_T_%02d")),
        TQCollectSequenceFamily(m_camera, tov::utf8string("camera_ambient_H_%02d")),
        TQCollectSequenceFamily(m_camera, tov::utf8string("camera_ambient_V_%02d")),
    };
    ITQFlowWorld& world = TQFlowWorld();
    for (int32_t pass = 0; pass < kPasses; ++pass) {
        for (std::vector<int32_t>& family : families) {
            if (family.empty()) continue;
            const int32_t draw = world.Random();
            const size_t r = static_cast<size_t>(draw < 0 ? 0 : draw) % family.size();
            m_playlist.push_back(family[r]);
            family.erase(family.begin() + static_cast<std::ptrdiff_t>(r));
        }
    }
}
