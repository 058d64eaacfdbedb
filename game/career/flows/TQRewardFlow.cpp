// The reward presentation flow: its state machine, the model stage, the
// camera playlist, the queue and the clean-up.
#include "game/career/flows/TQRewardFlow.h"

#include <cmath>
#include <cstdio>
#include <mutex>

#include "data/json/JSONKey.h"
#include "data/json/JSONNumber.h"
#include "data/json/JSONObject.h"
#include "game/career/flows/TQVenueMenuPresentationFlow.h"
#include "runtime/tun/Entities/Entity.h"
#include "tov/Streams/DataStream.h"

// Takes rewards one at a time through a numbered state machine: Start enters state 1, Update calls
// Step, and Step runs one state per call. Behaviours such as PresentationReady, FadeOutDone and
// DismissReward set flags or edit the queue, and a later Step reads them, so every wait is a poll.
// A reward passes 5, 6 (model), 7 to 10 (shots), 13, 12, 14 and 15; from there the flow returns to
// 5 or 4, or leaves through 16 to 17. Stop drives the same states with m_abort set, so clean-up
// has a single path.
TOV_IMPLEMENT_CLASS(TQReward_Flow, tun::IBuiltinModelImpl)

namespace {

using RewardFlow = TQReward_Flow;
namespace flowids = tqflowids;

void RewardQueue(tun::IBuiltinModel* c, tov::DataStream* a) {
    static_cast<RewardFlow*>(c)->QueueReward(a);
}
void RewardDismiss(tun::IBuiltinModel* c, tov::DataStream* a) {
    static_cast<RewardFlow*>(c)->DismissReward(a);
}
void RewardStep(tun::IBuiltinModel* c, tov::DataStream*) {
    static_cast<RewardFlow*>(c)->Update();
}
void RewardFadedOut(tun::IBuiltinModel* c, tov::DataStream*) {
    static_cast<RewardFlow*>(c)->FadeOutDone();
}
void RewardFadedIn(tun::IBuiltinModel* c, tov::DataStream*) {
    static_cast<RewardFlow*>(c)->FadeInDone();
}
void RewardReady(tun::IBuiltinModel* c, tov::DataStream*) {
    static_cast<RewardFlow*>(c)->PresentationReady();
}

// Releases the entity held so far, then acquires the new one. No id or a failed acquire gives 0,
// so a nonzero m_notify, m_camera or m_anchor means a hold that has to be released once.
uint64_t ResolveRewardEntity(uint64_t id, uint64_t held) {
    ITQFlowWorld& world = TQFlowWorld();
    if (held != 0) world.ReleaseEntity(held);
    return id != 0 && world.AcquireEntity(id) ? id : 0;
}

// The index of one draw among `count` members.
size_t DrawMember(size_t count) {
    // count must not be 0, or the modulo divides by zero; PreparePlaylist tests for an empty
    // family first. A value of 7 among 3 members gives index 1, and a negative value gives index
    // 0.
    const int32_t value = TQFlowWorld().Random();
    return static_cast<size_t>(value < 0 ? 0 : value) % count;
}

}  // namespace

RewardFlow::~TQReward_Flow() {
    ReleaseEntities();
    ReleaseModel();
}

tun::IBuiltinModel* RewardFlow::Create() {
    return new RewardFlow();
}

const tun::PropertyAccessorMap& RewardFlow::GetPropertyAccessors() const {
    static tun::PropertyAccessorMap table;
    // Entities are made on the asset loader's thread too; the framework
    // empties the table at its shutdown and the next request builds it again.
    std::lock_guard<std::mutex> hold(TQFlowTableLock());
    if (table.empty()) {
        TQAddFlowAccessor(table, flowids::kEnabled,
                          new TQFlowBoolAccessor<RewardFlow>(&RewardFlow::m_enabled));
        TQAddFlowAccessor(table, flowids::kNotifyEntity,
                          new TQFlowEntityRefAccessor<RewardFlow>(&RewardFlow::m_notifyEntityId));
        TQAddFlowAccessor(table, flowids::kCameraEntity,
                          new TQFlowEntityRefAccessor<RewardFlow>(&RewardFlow::m_cameraEntityId));
        TQAddFlowAccessor(table, flowids::kAnchorEntity,
                          new TQFlowEntityRefAccessor<RewardFlow>(&RewardFlow::m_anchorEntityId));
        TQAddFlowAccessor(table, flowids::kMenuName,
                          new TQFlowStringAccessor<RewardFlow>(&RewardFlow::m_menuName));
        TQAddFlowAccessor(table, flowids::kMovieEntity,
                          new TQFlowEntityRefAccessor<RewardFlow>(&RewardFlow::m_movieEntityId));
        TQAddFlowAccessor(table, flowids::kIsPresenting,
                          new TQFlowComputedBoolAccessor<RewardFlow>(&RewardFlow::IsPresenting));
        tun::RegisterBuiltinModelPropertyMap(&table);
    }
    return table;
}

const TQFlowBehaviorTable& RewardFlow::GetBehaviorTable() {
    static TQFlowBehaviorTable table;
    std::lock_guard<std::mutex> hold(TQFlowTableLock());
    if (table.empty()) {
        TQAddFlowBehavior(table, flowids::kQueueReward, &RewardQueue);
        TQAddFlowBehavior(table, flowids::kDismissReward, &RewardDismiss);
        TQAddFlowBehavior(table, flowids::kUpdate, &RewardStep);
        TQAddFlowBehavior(table, flowids::kFadeOutDone, &RewardFadedOut);
        TQAddFlowBehavior(table, flowids::kFadeInDone, &RewardFadedIn);
        TQAddFlowBehavior(table, flowids::kPresentationReady, &RewardReady);
        TQRegisterFlowBehaviorTable(&table);
    }
    return table;
}

bool RewardFlow::ExecuteBehavior(tun::BehaviorDescriptor* descriptor, tov::DataStream* arguments) {
    return TQRunFlowBehavior(GetBehaviorTable(), this, descriptor, arguments);
}

void RewardFlow::OnLifecycleEnd(int32_t step) {
    if (step == tun::kLifecycleSetFinished) Start();
    if (step == tun::kLifecycleDestroy) Stop();
}

// Stop has to run before this: its abort steps still notify m_notify and take it off the entity
// list, which they skip once the ids are 0.
void RewardFlow::DetachOwner() {
    ReleaseEntities();
    IBuiltinModelImpl::DetachOwner();
}

uint64_t RewardFlow::OwnerId() const {
    return GetOwner() != nullptr ? GetOwner()->GetID() : 0;
}

void RewardFlow::ReleaseEntities() {
    ITQFlowWorld& world = TQFlowWorld();
    for (uint64_t* held : {&m_notify, &m_camera, &m_anchor}) {
        if (*held != 0) world.ReleaseEntity(*held);
        *held = 0;
    }
}

void RewardFlow::ReleaseModel() {
    if (m_model == 0) return;
    TQFlowWorld().DespawnEntity(m_model);
    m_model = 0;
}

// ---- Behaviours

void RewardFlow::QueueReward(tov::DataStream* arguments) {
    if (!m_enabled || arguments == nullptr) return;
    TQPendingReward reward;
    // Outside input: every field must be there whole, or nothing is queued.
    if (!arguments->ReadUInt32(reward.PlayerIndex) ||
        !tqflowbind::ReadString(*arguments, reward.UnlockKey) ||
        !tqflowbind::ReadString(*arguments, reward.ModelName) ||
        !tqflowbind::ReadString(*arguments, reward.KfmAssetId))
        return;
    QueueReward(reward);
}

void RewardFlow::QueueReward(const TQPendingReward& reward) {
    if (m_enabled) m_queue.push_back(reward);
}

void RewardFlow::DismissReward(tov::DataStream* arguments) {
    if (!m_enabled || arguments == nullptr) return;
    tov::utf8string key;
    bool notify = false;
    if (!tqflowbind::ReadString(*arguments, key) || !tqflowbind::ReadBool(*arguments, notify))
        return;
    DismissReward(key, notify);
}

void RewardFlow::DismissReward(const tov::utf8string& unlockKey, bool notify) {
    // An empty key is refused because m_current.UnlockKey is empty between rewards and would match
    // it. A reward queued with an empty key can therefore not be dismissed.
    if (!m_enabled || unlockKey.empty()) return;
    // The current reward is only flagged; Step ends it when it next tests m_finished. Queued
    // rewards with the same key stay, as the removal below is not reached: with A showing and A, B
    // queued, dismissing A leaves A, B.
    if (unlockKey == m_current.UnlockKey) {
        m_finished = true;
        m_silent = !notify;
        return;
    }
    std::erase_if(m_queue, [&](const TQPendingReward& r) { return r.UnlockKey == unlockKey; });
}

void RewardFlow::Update() {
    if (m_enabled) Step();
}

// ---- Start and stop

void RewardFlow::Start() {
    m_notify = ResolveRewardEntity(m_notifyEntityId, m_notify);
    m_camera = ResolveRewardEntity(m_cameraEntityId, m_camera);
    m_anchor = ResolveRewardEntity(m_anchorEntityId, m_anchor);
    ChangeState(1);
    if (const uint64_t owner = OwnerId()) TQFlowWorld().AddEntityToList(owner);
}

void RewardFlow::Stop() {
    ITQFlowWorld& world = TQFlowWorld();
    if (const uint64_t owner = OwnerId()) world.RemoveEntityFromList(owner);
    // Step is called directly because Update does nothing on a disabled flow. From state 1 the
    // abort takes 13 steps to reach 15, one to leave it and one for 16; a reward in progress adds
    // up to three clean-up steps in 15.
    if (m_state != 0 && m_state != kDoneState) {
        m_abort = true;
        // Nothing waits while aborting: a few dozen steps reach the end.
        for (int32_t guard = 0; guard < 256 && m_state != kDoneState; ++guard) Step();
    }
    // HideMenu has used the entry by now; a destroyed flow must not stay
    // registered under its menu name.
    if (m_menuEntryWritten && !m_menuName.empty()) {
        const uint64_t owner = OwnerId();
        if (owner != 0 && world.GetMenuEntry(m_menuName) == owner)
            world.RemoveMenuEntry(m_menuName);
        m_menuEntryWritten = false;
    }
}

// ---- The state machine

void RewardFlow::ChangeState(int32_t state) {
    m_state = state;
    ITQFlowWorld& world = TQFlowWorld();
    // The model wait in state 6 and the linger in 15 both count from this time, so a waiting state
    // must not change to itself or its clock would restart.
    m_stateEntryTime = world.GetTime();
    char line[64];
    std::snprintf(line, sizeof(line), "reward flow: state %d", state);
    world.Log(line);
}

// Run by the constructor and by state 5 for each reward. m_model is not touched: Linger has to
// release it before state 5 comes round again, or ModelStage would place the old entity for the
// new reward.
void RewardFlow::ResetReward() {
    m_modelRequested = false;
    m_modelSpawned = false;
    m_modelPlaced = false;
    m_sequencesPrepared = false;
    m_current.UnlockKey.clear();
    m_current.ModelName.clear();
    m_current.KfmAssetId.clear();
    m_playlist.clear();
    m_playlistNames.clear();
    m_nextIndex = 0;
    m_ready = false;
    m_fadePending = false;
    m_fadedOut = true;
    m_fadedIn = true;
}

void RewardFlow::Notify(tun::BehaviorID behavior, const char* name) {
    if (m_notify == 0) return;
    ITQFlowWorld& world = TQFlowWorld();
    world.CallBehavior(m_notify, behavior);
    char line[160];
    std::snprintf(line, sizeof(line), "reward flow: %s %s", name, m_current.UnlockKey.c_str());
    world.Log(line);
}

// The end of a fade is reported through FadeOutDone or FadeInDone. Whoever waits for it must clear
// m_fadedOut or m_fadedIn beforehand, or the wait ends before the fade has run.
void RewardFlow::Fade(const char* function) {
    ITQFlowWorld& world = TQFlowWorld();
    world.InvokeActionscript(m_movieEntityId, function, "");
    char line[64];
    std::snprintf(line, sizeof(line), "reward flow: %s", function);
    world.Log(line);
}

void RewardFlow::Step() {
    ITQFlowWorld& world = TQFlowWorld();
    const bool aborting = m_abort;
    // One case runs per call, so a ChangeState takes effect at the next step. When aborting,
    // states 2 to 10 and 13 move on without their waits.
    switch (m_state) {
        case 1:
            m_notifyListed = false;
            if (!aborting) m_abort = false;
            m_finished = false;
            m_silent = false;
            ChangeState(2);
            break;
        case 2:
            // A named flow waits here until there is a menu registry to enter itself in; without a
            // name there is nothing to wait for. The written flag keeps an earlier success when a
            // later write fails.
            if (m_menuName.empty()) {
                ChangeState(3);
            } else if (world.HasMenuRegistry()) {
                if (const uint64_t owner = OwnerId())
                    m_menuEntryWritten =
                        world.SetMenuEntry(m_menuName, owner) || m_menuEntryWritten;
                ChangeState(3);
            } else if (aborting) {
                ChangeState(3);
            }
            break;
        case 3:
            if (aborting) {
                ChangeState(4);
                break;
            }
            // Waits for PresentationReady and all three entities. Only Start resolves the
            // entities, so one that could not be acquired holds the flow in this state while
            // rewards go on queuing.
            if (!m_ready || m_notify == 0 || m_camera == 0 || m_anchor == 0) break;
            CopyAnchorTo(m_camera);
            world.AddEntityToList(m_notify);
            m_notifyListed = true;
            ChangeState(4);
            break;
        case 4:
            if (aborting || !m_queue.empty()) {
                ChangeState(5);
                break;
            }
            FillQueue();
            break;
        case 5:
            ResetReward();
            if (aborting) {
                ChangeState(6);
                break;
            }
            // DismissReward can empty the queue between the step that saw an entry and this one.
            // m_finished then carries the blank reward through the following states without
            // loading a model.
            if (m_queue.empty()) {
                m_finished = true;
                ChangeState(6);
                break;
            }
            m_current = m_queue.front();
            m_queue.erase(m_queue.begin());
            Notify(flowids::kOnFlowBegin, "OnFlowBegin");
            Notify(flowids::kOnRewardBegin, "OnRewardBegin");
            ChangeState(6);
            break;
        case 6:
            // A reward dismissed this early still walks through the later states: 8 passes at once
            // because ResetReward left m_fadedOut true, and 10 begins the closing fade.
            if (aborting || m_finished) {
                ChangeState(7);
                break;
            }
            if (ModelStage()) ChangeState(7);
            break;
        case 7:
            if (aborting || m_finished) {
                ChangeState(8);
                break;
            }
            // The first shot is started before state 8 asks for the fade. m_fadedOut is cleared
            // here so that only a FadeOutDone from now on can end state 8.
            Notify(flowids::kBeginPresentation, "BeginPresentation");
            PlayNext();
            m_fadePending = true;
            m_fadedOut = false;
            ChangeState(8);
            break;
        case 8:
            if (aborting) {
                ChangeState(9);
                break;
            }
            // m_finished is not tested here, so a dismissal during the opening fade takes effect
            // once that fade has ended. The pending flag keeps the fade from being sent again at
            // each step.
            if (m_fadePending && m_fadedIn) {
                Fade("FadeBlackOut");
                m_fadePending = false;
            }
            if (m_fadedOut) ChangeState(9);
            break;
        case 9:
            if (aborting || m_finished) {
                ChangeState(10);
                break;
            }
            // Plays the rest of the list once. With three shots, state 7 started index 0 and this
            // state starts 1 and 2; when the last one ends, m_nextIndex is 3 and goes back to 0
            // for the loop in state 10.
            if (IsSequencePlaying()) break;
            if (m_nextIndex < m_playlist.size()) {
                PlayNext();
                break;
            }
            m_nextIndex = 0;
            ChangeState(10);
            break;
        case 10:
            // The list repeats in this state until the reward is dismissed or the flow stops.
            // m_fadedIn is cleared before state 13 asks for FadeBlackIn, so an earlier report
            // cannot end that wait.
            if (aborting || m_finished) {
                m_fadePending = true;
                m_fadedIn = false;
                ChangeState(13);
                break;
            }
            if (IsSequencePlaying()) break;
            if (m_nextIndex >= m_playlist.size()) m_nextIndex = 0;
            PlayNext();
            break;
        case 13:
            if (aborting) {
                ChangeState(12);
                break;
            }
            if (m_fadePending && m_fadedOut) {
                Fade("FadeBlackIn");
                m_fadePending = false;
            }
            if (!m_fadedIn) break;
            if (!world.HasPendingRewards()) Fade("FadeBlackOut");
            ChangeState(12);
            break;
        case 12:
            if (!m_silent) Notify(flowids::kEndPresentation, "EndPresentation");
            m_finished = false;
            ChangeState(14);
            break;
        case 14:
            // m_silent, set by a dismissal without notify, holds back EndPresentation, OnRewardEnd
            // and OnFlowEnd alike, so it is cleared only after this last use.
            if (!m_silent) {
                Notify(flowids::kOnRewardEnd, "OnRewardEnd");
                Notify(flowids::kOnFlowEnd, "OnFlowEnd");
            }
            m_silent = false;
            if (m_model != 0) world.SetEntityShown(m_model, false);
            ChangeState(15);
            break;
        case 15:
            if (Linger()) break;
            break;
        case 16:
            if (m_notifyListed) {
                if (m_notify != 0) world.RemoveEntityFromList(m_notify);
                m_notifyListed = false;
            }
            world.HideMenu(m_menuName);
            ChangeState(kDoneState);
            break;
        default:
            break;
    }
}

// One clean-up action a frame, then the linger: true when it acted.
bool RewardFlow::Linger() {
    // The release is spread over steps: the model name, then the entity, then the playlist. Only a
    // step that finds nothing left to release goes on to the exits below.
    if (m_modelRequested) {
        m_current.ModelName.clear();
        m_modelRequested = false;
        return true;
    }
    if (m_model != 0) {
        ReleaseModel();
        m_modelPlaced = false;
        m_current.UnlockKey.clear();
        m_current.KfmAssetId.clear();
        return true;
    }
    if (m_sequencesPrepared) {
        m_playlist.clear();
        m_playlistNames.clear();
        m_nextIndex = 0;
        m_currentSequence = kTQNoSequence;
        m_sequencesPrepared = false;
        return true;
    }
    ITQFlowWorld& world = TQFlowWorld();
    // The order decides: an abort wins, then a queued reward, then the time limit, then rewards in
    // the database. Time runs from entering state 15, clean-up steps included: entered at 50.0, an
    // idle flow leaves at the first step from 60.0 on.
    if (m_abort) {
        ChangeState(16);
    } else if (!m_queue.empty()) {
        ChangeState(5);
    } else if (world.GetTime() - m_stateEntryTime >= kLingerSeconds) {
        ChangeState(16);
    } else if (world.HasPendingRewards()) {
        ChangeState(4);
    }
    return false;
}

void RewardFlow::CopyAnchorTo(uint64_t entity) {
    ITQFlowWorld& world = TQFlowWorld();
    // Each read starts from the zero vector: an unreadable value writes zeros.
    tov::Point3 position{0.0f, 0.0f, 0.0f};
    tov::Point3 direction{0.0f, 0.0f, 0.0f};
    if (m_anchor != 0) {
        world.GetPoint3(m_anchor, flowids::kPosition, position);
        world.GetPoint3(m_anchor, flowids::kDirection, direction);
    }
    world.SetPoint3(entity, flowids::kPosition, position);
    world.SetPoint3(entity, flowids::kDirection, direction);
}

// Abandons the current reward by changing to state 14. ModelStage has to return false right after
// this call, or Step would follow with ChangeState(7) and present a reward without a model.
void RewardFlow::DropReward(const char* why) {
    ITQFlowWorld& world = TQFlowWorld();
    char line[512];
    std::snprintf(line, sizeof(line), "reward flow: reward \"%s\" dropped: model \"%s\" %s",
                  m_current.UnlockKey.c_str(), m_current.ModelName.c_str(), why);
    world.Log(line);
    ReleaseModel();
    m_modelPlaced = false;
    // Nothing was presented: no fades and no EndPresentation, but the
    // begin notices the reward sent get their end notices (state 14).
    m_finished = false;
    ChangeState(14);
}

// Does one part of the loading per call: ask for the flat model, poll for it, spawn the entity,
// wait for it, place and show it, build the playlist. The flags record how far it got, and false
// means call again, or that DropReward has already changed the state.
bool RewardFlow::ModelStage() {
    ITQFlowWorld& world = TQFlowWorld();
    if (!m_modelRequested) {
        m_modelRequested = true;
        world.ResolveFlatModel(m_current.ModelName);
        return false;
    }
    if (m_model == 0) {
        if (!world.HasFlatModel(m_current.ModelName)) {
            if (world.GetTime() - m_stateEntryTime >= kModelWaitSeconds)
                DropReward("was not found within 10 s");
            return false;
        }
        if (!m_modelSpawned) {
            m_model = world.SpawnModelEntity(m_current.ModelName, m_current.KfmAssetId);
            m_modelSpawned = true;
            if (m_model == 0) DropReward("could not be made into an entity");
        }
        return false;
    }
    if (!m_modelPlaced) {
        // No property of an entity that went away is read.
        if (!world.EntityExists(m_model)) {
            m_model = 0;
            DropReward("went away before it was shown");
            return false;
        }
        // Both flags must read true before the model is placed and shown. The 10 s limit covers
        // the wait for the flat model and not this one.
        bool loaded = false;
        bool active = false;
        world.GetBool(m_model, flowids::kIsLoaded, loaded);
        world.GetBool(m_model, flowids::kIsActive, active);
        if (!loaded || !active) return false;
        CopyAnchorTo(m_model);
        world.SetEntityShown(m_model, true);
        m_modelPlaced = true;
    }
    if (m_sequencesPrepared) return true;
    if (!PreparePlaylist()) return false;
    m_sequencesPrepared = true;
    return true;
}

// Builds the shot list from two name patterns read from the model, while the sequences are looked
// up on the camera: up to count random shots of the first family, then one of the second as the
// last. On false, ModelStage tries again at the next step.
bool RewardFlow::PreparePlaylist() {
    ITQFlowWorld& world = TQFlowWorld();
    tov::utf8string patternA;
    tov::utf8string patternB;
    if (!world.GetString(m_model, flowids::kCameraSequencePattern, patternA)) patternA.clear();
    if (!world.GetString(m_model, flowids::kCameraFinalSequencePattern, patternB)) patternB.clear();
    if (patternA.empty() && patternB.empty()) return false;
    uint32_t count = kDefaultSequenceCount;
    if (!world.GetUInt32(m_model, flowids::kCameraSequenceCount, count))
        count = kDefaultSequenceCount;
    if (!world.HasActor(m_model)) return false;
    std::vector<int32_t> familyA = TQCollectSequenceFamily(m_camera, patternA);
    if (familyA.empty() && patternB.empty()) return false;
    // The names beside the ids, for the log: index i of a family is i + 1.
    std::vector<int32_t> indexA(familyA.size());
    for (size_t i = 0; i < indexA.size(); ++i) indexA[i] = int32_t(i + 1);
    m_playlist.clear();
    m_playlistNames.clear();
    // Drawn members leave both vectors, so ids and name numbers stay paired and no member is drawn
    // twice. With five members and random values 7 and 7, the first draw is 7 % 5 = 2, number 3;
    // the second is 7 % 4 = 3 among 1, 2, 4, 5, number 5. A family smaller than count ends the
    // loop early.
    for (uint32_t n = 0; n < count && !familyA.empty(); ++n) {
        const size_t r = DrawMember(familyA.size());
        tov::utf8string name;
        TQFormatSequenceName(patternA, indexA[r], name);
        m_playlist.push_back(familyA[r]);
        m_playlistNames.push_back(name);
        familyA.erase(familyA.begin() + std::ptrdiff_t(r));
        indexA.erase(indexA.begin() + std::ptrdiff_t(r));
    }
    if (!patternB.empty()) {
        const std::vector<int32_t> familyB = TQCollectSequenceFamily(m_camera, patternB);
        if (!familyB.empty()) {
            const size_t r = DrawMember(familyB.size());
            tov::utf8string name;
            TQFormatSequenceName(patternB, int32_t(r + 1), name);
            m_playlist.push_back(familyB[r]);
            m_playlistNames.push_back(name);
        }
    }
    return !m_playlist.empty();
}

void RewardFlow::PlayNext() {
    if (m_nextIndex >= m_playlist.size()) return;
    ITQFlowWorld& world = TQFlowWorld();
    m_currentSequence = m_playlist[m_nextIndex];
    if (m_camera != 0) {
        if (world.HasActor(m_camera)) world.ResetActor(m_camera);
        world.StartSequence(m_camera, m_currentSequence, 1.0f);
    }
    char line[160];
    std::snprintf(
        line, sizeof(line), "reward flow: shot %s",
        m_nextIndex < m_playlistNames.size() ? m_playlistNames[m_nextIndex].c_str() : "?");
    world.Log(line);
    ++m_nextIndex;
}

// No sequence or no camera counts as not playing, so states 9 and 10 move on instead of waiting
// for an end that cannot come.
bool RewardFlow::IsSequencePlaying() const {
    return m_currentSequence != kTQNoSequence && m_camera != 0 &&
           !TQFlowWorld().IsSequenceDone(m_camera, m_currentSequence);
}

// ---- The queue from the database

bool RewardFlow::ReadPendingEntry(const JSONObject* entry, TQPendingReward& reward) {
    if (entry == nullptr) return false;
    reward = TQPendingReward();
    entry->GetStringMember(JSONKey::Intern("UnlockKey"), reward.UnlockKey);
    entry->GetStringMember(JSONKey::Intern("ModelName"), reward.ModelName);
    entry->GetStringMember(JSONKey::Intern("KfmAssetId"), reward.KfmAssetId);
    const JSONValuePtr index = entry->GetMember(JSONKey::Intern("PlayerIndex"));
    const JSONNumber* number = index != nullptr ? index->AsNumber() : nullptr;
    // A missing or non-numeric index keeps the 0 of the fresh reward. The range is tested before
    // the cast, which is undefined for a double outside uint32_t, and the negated comparison also
    // sends NaN to 0. So -3 gives 0, 2.9 gives 2 and 5e9 gives 4294967295.
    if (number != nullptr) {
        const double value = number->GetValue();
        if (!(value > 0.0))
            reward.PlayerIndex = 0;
        else if (value >= 4294967295.0)
            reward.PlayerIndex = UINT32_MAX;
        else
            reward.PlayerIndex = static_cast<uint32_t>(value);
    }
    return true;
}

// Moves entries from the database array into the queue. Each is removed before it is judged, so an
// entry without a model name or animation asset is dropped and does not come up again.
void RewardFlow::FillQueue() {
    const JSONArrayPtr rewards = TQFlowWorld().GetPendingRewards();
    while (rewards != nullptr && rewards->GetCount() > 0) {
        const JSONValuePtr first = rewards->GetAt(0);
        JSONObjectPtr entry(first != nullptr ? first->AsObject() : nullptr);
        rewards->RemoveAt(0);
        // An element that is no object ends this frame's filling.
        if (entry == nullptr) return;
        TQPendingReward reward;
        ReadPendingEntry(entry.Get(), reward);
        if (!reward.ModelName.empty() && !reward.KfmAssetId.empty()) m_queue.push_back(reward);
    }
}
