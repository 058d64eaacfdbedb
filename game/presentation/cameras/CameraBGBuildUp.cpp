// TQCameraBGBehavior_BuildUp: the turn toward the stage during a streak.
#include "game/presentation/cameras/CameraBGBuildUp.h"

#include <algorithm>
#include <cmath>

#include "game/presentation/cameras/CameraProperties.h"
#include "game/presentation/cameras/CameraSession.h"
#include "game/presentation/cameras/CameraTransforms.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Models/FlatModel.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Math/Quaternion.h"
#include "tov/Math/Random.h"

namespace tqbuildup {

// The queue keeps the oldest time on top, so dropping stops at the first event still inside the
// window, whatever order they were pushed in. With length 4 at song time 10 the cutoff is 6: of
// events at 6, 7 and 9 the first is dropped and the rate is 2 / 4 = 0.5. The peak only rises here;
// SetPeak is the way to lower it.
void EventWindow::Refresh(double songTime, float length) {
    if (m_times.empty()) {
        m_rate = 0.0f;
        return;
    }
    const double cutoff = songTime - length;
    while (!m_times.empty() && cutoff >= m_times.top()) m_times.pop();
    m_rate = !m_times.empty() && length > 0.0f ? static_cast<float>(m_times.size()) / length : 0.0f;
    m_peak = std::max(m_peak, m_rate);
}

// Level 2 of 8 gives 0.25 and level 0 of 8 gives the floor of 0.1. There is no upper cap: a level
// above its maximum gives more than 1.
float MasteryOf(int32_t level, int32_t maximum) {
    const float v = maximum > 0 ? static_cast<float>(level) / static_cast<float>(maximum) : 0.0f;
    return v > 0.1f ? v : 0.1f;
}

// ra and rb place one draw in each range, x being the start and y the end. With now 100, a (10,
// 20), b (30, 50) and both draws 0.5, the candidates are 115 and 140; mastery 0.4 gives 115 + 25 *
// 0.4 = 125. The min and max make the order of the two ranges irrelevant.
double SpanEnd(double now, const tov::Point2& a, const tov::Point2& b, float mastery, float ra, float rb) {
    const double c = now + a.x + ra * (a.y - a.x);
    const double d = now + b.x + rb * (b.y - b.x);
    return std::min(c, d) + (std::max(c, d) - std::min(c, d)) * mastery;
}

// With a negative speedFactor the target v is a negative speed that fades as progress nears 0.
// Drive 1, factor -0.5 and easeTime 1 give a = -0.5 and divisor 0.5, so progress 0.25 yields v =
// -0.25, and progress of 0.5 or more the full -0.5. The result moves from e toward v by v * dt *
// acceleration and does not go below v.
float ReturnLaw(float e, float progress, float drive, float speedFactor, float easeTime, float acceleration,
                float dt) {
    const float a = drive * speedFactor;
    const float divisor = -easeTime * a;
    if (divisor == 0.0f) return 0.0f;
    const float v = a * std::min(progress / divisor, 1.0f);
    return std::max(e + v * dt * acceleration, v);
}

// The rate sets the top speed s, and the distance left to the limit eases it off. Gain 0.1, rate
// 3, offset 1 and drive 0.5 give s = 0.25; with easeTime 2 and 0.1 left, v = 0.25 * (0.1 / 0.5) =
// 0.05. Speeding up scales with v, so it can start from rest; slowing down scales with e and stops
// at v.
float BuildLaw(float e, float progress, float limit, float rate, float rateOffset, float drive, float gain,
               float easeTime, float acceleration, float dt) {
    const float s = gain * std::max(rate - rateOffset + drive, 0.0f);
    const float divisor = s * easeTime;
    const float v = divisor != 0.0f ? s * std::min(std::min(limit - progress, 1.0f) / divisor, 1.0f) : 0.0f;
    if (v >= e) return std::min(v, e + dt * v * acceleration);
    return std::max(e - dt * e * acceleration, v);
}

}  // namespace tqbuildup

namespace {
float Draw() {
    return static_cast<float>(tov::Rand()) / static_cast<float>(tov::kRandMax);
}
bool AllFinite(std::initializer_list<float> values) {
    return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}
}  // namespace

TOV_IMPLEMENT_CLASS(TQCameraBGBehavior_BuildUp, tun::IBuiltinModelImpl)

const tun::PropertyAccessorMap& TQCameraBGBehavior_BuildUp::GetPropertyAccessors() const {
    using S = TQCameraBGBehavior_BuildUp;
    // Built on the first call and shared by every instance: the accessors hold member pointers,
    // not objects.
    static tun::PropertyAccessorMap* table = [] {
        auto* map = tov::NewObject<tun::PropertyAccessorMap>();
        AddCommonProperties<S>(*map);
        TQAddCameraField<S, float>(*map, 0x8E2F1CF7, &S::m_driveLow);
        TQAddCameraField<S, float>(*map, 0xB82D439E, &S::m_driveHigh);
        TQAddCameraField<S, float>(*map, 0x6D84ECD0, &S::m_arrivalAngle);
        TQAddCameraField<S, float>(*map, 0xAC0C549A, &S::m_eventWindow);
        TQAddCameraField<S, tov::Point2>(*map, 0xD4375D2F, &S::m_restartDelayA);
        TQAddCameraField<S, tov::Point2>(*map, 0x3BB37571, &S::m_restartDelayB);
        TQAddCameraField<S, tov::Point2>(*map, 0xCBBCF2BD, &S::m_runTimeA);
        TQAddCameraField<S, tov::Point2>(*map, 0x8186434C, &S::m_runTimeB);
        TQAddCameraField<S, float>(*map, 0x601E89E6, &S::m_holdTime);
        TQAddCameraField<S, float>(*map, 0x4FDD9F46, &S::m_modeCooldown);
        TQAddCameraField<S, float>(*map, 0x5445DAB7, &S::m_startRate);
        TQAddCameraField<S, float>(*map, 0x2DC4C8B9, &S::m_rateOffset);
        TQAddCameraField<S, float>(*map, 0xCA728A80, &S::m_minimumRate);
        TQAddCameraField<S, float>(*map, 0x9B1EAD82, &S::m_buildAcceleration);
        TQAddCameraField<S, float>(*map, 0x2A7CBD8F, &S::m_buildGain);
        TQAddCameraField<S, float>(*map, 0x95771F75, &S::m_buildEaseTime);
        TQAddCameraField<S, float>(*map, 0x8A33501F, &S::m_slackAcceleration);
        TQAddCameraField<S, float>(*map, 0xA7732CDC, &S::m_slackSpeed);
        TQAddCameraField<S, float>(*map, 0xD59DC212, &S::m_slackEaseTime);
        TQAddCameraField<S, float>(*map, 0x37B0FD7C, &S::m_returnAcceleration);
        TQAddCameraField<S, float>(*map, 0x7820BE8B, &S::m_returnSpeed);
        TQAddCameraField<S, float>(*map, 0x1AD88E3F, &S::m_returnEaseTime);
        tun::RegisterBuiltinModelPropertyMap(map);
        return map;
    }();
    return *table;
}

// Without a session the time is 0, which makes both IsAvailable (while idle) and IsRunning answer
// false.
double TQCameraBGBehavior_BuildUp::SongTime() {
    ITQCameraSession* session = TQGetCameraSession();
    return session != nullptr ? session->GetSongTime() : 0.0;
}

void TQCameraBGBehavior_BuildUp::OnLifecycleEnd(int32_t step) {
    if (step == 3) m_nextActivation = 0.0;
    // Must come before the base call: HandleDestroy clears m_active, after which Deactivate would
    // return early and StopWork would not run.
    if (step == 4) Deactivate();
    TQCameraBGBehavior::OnLifecycleEnd(step);
}

// True means the id was recognised, even when the handler then ignored the event, for instance
// while disabled.
bool TQCameraBGBehavior_BuildUp::InvokeOwnBehavior(tun::BehaviorID id, tov::DataStream* arguments) {
    if (id == kOnGameEvent) {
        OnGameEvent(arguments);
        return true;
    }
    if (id == kCountRateEvent) {
        CountRateEvent();
        return true;
    }
    if (id == kCountOtherEvent) {
        CountOtherEvent();
        return true;
    }
    return false;
}

void TQCameraBGBehavior_BuildUp::OnGameEvent(tov::DataStream* arguments) {
    if (!m_enabled || arguments == nullptr || m_owner == nullptr || m_owner->GetModel() == nullptr) return;
    tov::utf8string group;
    tov::utf8string name;
    if (!arguments->ReadString(group) || !arguments->ReadString(name) || name.empty()) return;
    // The model acts as the filter: an event whose name it does not define is dropped before
    // anything is copied.
    if (m_owner->GetModel()->FindBehaviorByName(name) == nullptr) return;
    const size_t rest = tqcamera::BytesLeft(*arguments);
    tov::SmartPointer<tov::DataStream> copy(new tov::DataStream(rest + 16));
    // The remaining bytes are copied raw, without decoding, so the copy has to carry the byte
    // order they were written in.
    copy->GetStreamInfo()->SetByteOrder(arguments->GetStreamInfo()->GetByteOrder());
    if (rest > 0) copy->WriteRawBuffer(arguments->GetBuffer() + arguments->GetPosition(), rest);
    copy->Reset();
    copy->SetReadOnly(true);
    m_owner->SendEvent(m_owner->GetID(), m_owner->GetModel()->GetName(), name, copy.Get(), "", 0.0);
}

void TQCameraBGBehavior_BuildUp::RefreshWindows() {
    const double now = SongTime();
    m_windowA.Refresh(now, m_eventWindow);
    m_windowB.Refresh(now, m_eventWindow);
}

void TQCameraBGBehavior_BuildUp::CountRateEvent() {
    if (!m_enabled) return;
    m_windowA.Push(static_cast<float>(SongTime()));
    // While active, Step refreshes the windows on each update; while idle no Step runs, and this
    // refresh supplies the rate that IsAvailable tests.
    if (!IsActive()) RefreshWindows();
}

void TQCameraBGBehavior_BuildUp::CountOtherEvent() {
    if (!m_enabled) return;
    m_windowB.Push(static_cast<float>(SongTime()));
    if (!IsActive()) RefreshWindows();
}

bool TQCameraBGBehavior_BuildUp::IsAvailable() const {
    if (!m_enabled) return false;
    // Once active, the rate, restart delay and flow tests no longer apply; the end of a run is
    // decided in Step and reported through IsRunning.
    if (IsActive()) return true;
    // A window of no length has no rate to go by; numbers that are not
    // finite leave the behaviour idle.
    if (!(m_eventWindow > 0.0f) ||
        !AllFinite({m_driveLow, m_driveHigh, m_startRate, m_rateOffset, m_minimumRate, m_buildGain,
                    m_buildEaseTime, m_slackSpeed, m_slackEaseTime, m_returnSpeed, m_returnEaseTime})) {
        return false;
    }
    const double now = SongTime();
    // Song time must have passed one whole window length and the restart delay drawn by StopWork,
    // and the rate must be strictly above m_startRate.
    if (!(now > m_eventWindow) || now < m_nextActivation || !(m_windowA.GetRate() > m_startRate)) return false;
    return PassesAvailableFor();
}

// m_done only turns this answer false. The behaviour stays active, with the camera still set by
// Step, until Deactivate is called.
bool TQCameraBGBehavior_BuildUp::IsRunning() const {
    return m_enabled && IsActive() && !m_done && SongTime() > 0.0;
}

// Also lifts the restart delay. m_active, the motion fields and the windows' peaks are left as
// they are.
void TQCameraBGBehavior_BuildUp::Reset() {
    m_windowA.Clear();
    m_windowB.Clear();
    m_nextActivation = 0.0;
    m_endTime = 0.0;
    m_done = m_atLimit = m_pullingBack = m_finished = false;
}

void TQCameraBGBehavior_BuildUp::ClearMotion() {
    m_startPending = false;
    m_latch = false;
    m_start = m_end = m_activeStart = m_activeEnd = Identity();
    m_speed = 0.0f;
    m_progress = 0.0f;
}

void TQCameraBGBehavior_BuildUp::StartWork() {
    m_pullingBack = m_atLimit = m_finished = m_done = false;
    ClearMotion();
    tun::Entity* camera = GetCameraEntity();
    // When the world transform cannot be read, the start orientation is built from the camera's
    // direction property instead.
    if (!TQGetCameraWorldTransform(&m_start, nullptr, camera) && camera != nullptr) {
        tov::Point3 direction;
        camera->GetPropertyValue(kTQDirectionProperty, &direction, tun::Point3Type::kDataType);
        m_start = TQDirectionToRotation(direction);
    }
    // The peak restarts from the present rate. A peak of 8 kept from an earlier run would make a
    // present rate of 5 fall below 8 - 2.2, and the camera would pull back at once.
    m_windowA.SetPeak(m_windowA.GetRate());
    m_windowB.SetPeak(m_windowB.GetRate());
    ITQCameraSession* session = TQGetCameraSession();
    tun::Entity* game = session != nullptr ? session->GetGameEntity() : nullptr;
    m_mastery = 0.0f;
    if (game != nullptr) {
        int32_t level = 1, maximum = 1;
        // A failed read counts as 1, so with neither value readable the mastery is 1 / 1 = 1.
        // Without a game entity it stays 0, and the camera has no room to turn.
        if (game->GetPropertyValue(kPhraseLevel, &level, tun::SInt32Type::kDataType) != tun::PropertyResult_Ok)
            level = 1;
        if (game->GetPropertyValue(kPhraseMaxLevel, &maximum, tun::SInt32Type::kDataType) != tun::PropertyResult_Ok)
            maximum = 1;
        m_mastery = tqbuildup::MasteryOf(level, maximum);
    }
    // Mastery is used directly as the share of the full turn that may be reached: 0.25 stops a
    // quarter of the way to the target.
    m_progressLimit = m_mastery;
    // Interpolates between the two drives: low 1, high 3 and mastery 0.25 give 1.5.
    m_drive = m_driveLow + (m_driveHigh - m_driveLow) * m_mastery;
    const float ra = Draw();
    const float rb = Draw();
    m_endTime = tqbuildup::SpanEnd(SongTime(), m_runTimeA, m_runTimeB, m_mastery, ra, rb);
    m_targetRotation = TQDirectionToRotation(m_rotation);
    m_end = m_targetRotation;
    m_startPending = true;
    // Makes the next Step take over the start and end orientations stored here.
    m_latch = true;
    TQSuspendCameraSync(camera);
}

void TQCameraBGBehavior_BuildUp::StopWork() {
    const float ra = Draw();
    const float rb = Draw();
    // Uses the mastery fixed by StartWork, so a higher mastery places the next start nearer the
    // later of the two draws.
    m_nextActivation = tqbuildup::SpanEnd(SongTime(), m_restartDelayA, m_restartDelayB, m_mastery, ra, rb);
    // Emptied so that a new run needs freshly counted events, even once the delay is over.
    m_windowA.Clear();
    m_windowB.Clear();
    ClearMotion();
    TQSkipCameraSyncOnce(GetCameraEntity());
}

void TQCameraBGBehavior_BuildUp::ActiveUpdate() {
    ITQCameraSession* session = TQGetCameraSession();
    Step(session != nullptr ? session->GetClampedFrameTime() : 0.0f);
}

void TQCameraBGBehavior_BuildUp::Step(float frameTime) {
    if (!IsActive() || !m_enabled) return;
    // Limits the movement of one step: a frame of 0.2 s moves the camera as one of 0.06 s. The end
    // and hold times below still follow unclamped song time.
    const float dt = std::clamp(std::isfinite(frameTime) ? frameTime : 0.0f, 0.0f, tqbuildup::kLongestStep);
    RefreshWindows();
    if (m_latch) {
        m_latch = false;
        if (m_startPending) {
            m_speed = 0.0f;
            m_progress = 0.0f;
            m_activeStart = m_start;
            m_activeEnd = m_end;
        }
    }
    tun::Entity* camera = GetCameraEntity();
    tov::Point3 position;
    if (camera != nullptr) camera->GetPropertyValue(kTQPositionProperty, &position, tun::Point3Type::kDataType);
    // Held for the whole step, so the speed law and the state change below work from the same
    // direction; a change takes effect on the next step.
    const bool back = m_pullingBack;
    const float rate = m_windowA.GetRate();
    const float peak = m_windowA.GetPeak();
    if (back) {
        m_speed = tqbuildup::ReturnLaw(m_speed, m_progress, m_drive, m_returnSpeed, m_returnEaseTime,
                                       m_returnAcceleration, dt);
    } else if (rate < peak - tqbuildup::kSlackMargin) {
        m_speed = tqbuildup::ReturnLaw(m_speed, m_progress, m_drive, m_slackSpeed, m_slackEaseTime,
                                       m_slackAcceleration, dt);
    } else {
        m_speed = tqbuildup::BuildLaw(m_speed, m_progress, m_progressLimit, rate, m_rateOffset, m_drive, m_buildGain,
                                      m_buildEaseTime, m_buildAcceleration, dt);
    }
    if (!std::isfinite(m_speed)) m_speed = 0.0f;
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires.
    m_progress = std::clamp(m_progress + m_speed * dt, 0.0f, std::max(m_progressLimit, 0.0f));

    const double now = SongTime();
    if (!back) {
        // The order decides whether the turn may resume: a pull back for a low or fallen rate
        // leaves m_finished false, while a run time or hold that is over sets it.
        if (rate < m_minimumRate) {
            m_pullingBack = true;
        } else if (now > m_endTime) {
            m_pullingBack = true;
            m_finished = true;
        } else if (rate < peak - tqbuildup::kPullBackMargin) {
            m_pullingBack = true;
        } else if (m_progress > m_progressLimit - 0.01f) {
            // The first step at the limit starts the hold and later ones test it. Dropping away
            // from the limit clears m_atLimit, so the next arrival holds for the full time again.
            if (!m_atLimit) {
                m_atLimit = true;
                m_holdUntil = now + m_holdTime;
            } else if (now > m_holdUntil) {
                m_pullingBack = true;
                m_finished = true;
            }
        } else {
            m_atLimit = false;
        }
    } else if (!m_finished && rate > peak - tqbuildup::kPullBackMargin) {
        m_pullingBack = false;
        m_endTime += tqbuildup::kResumeExtension;
    }

    tov::Quaternion from, to;
    from.FromRotation(m_activeStart);
    to.FromRotation(m_activeEnd);
    // The position is the one read from the camera in this step, so only the orientation is
    // changed. Progress 0 is the starting orientation and 1 the target.
    TQSetEntityTransform(TQSlerpShortWay(m_progress, from, to).ToRotation(), camera, position);
    // m_arrivalAngle is compared with progress, so it acts as a share of the turn: 0.05 means the
    // last twentieth of the way back. The pull back test matters because progress is also near 0
    // at the start. Once set, m_done holds until Reset or the next StartWork.
    m_done = m_done || (m_pullingBack && m_progress <= m_arrivalAngle);
    TQSuspendCameraSync(camera);
}
