// TQCameraBot: presets, framing, the two controllers and the turn.
#include "game/presentation/cameras/CameraBot.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/presentation/cameras/CameraSession.h"
#include "game/presentation/cameras/CameraTransforms.h"
#include "tov/Math/Quaternion.h"

// Steers a camera toward a focus point worked out from the notes, pulling back as they spread out.
// OnSetupFraming has to come first: it derives the two anchors and the limits along the neck from
// the chosen preset. OnFrameNotes then turns a low and a high point into a zoom from 0 to 1, and
// that zoom into m_focusPoint, without moving anything. Update does the moving: Step runs one
// controller for x and z and another for y, and StepTurn blends the direction while a turn is
// active. m_focusPoint links the two halves, so the last accepted focus stays the target between
// notes.
TOV_IMPLEMENT_CLASS(TQCameraBot, ITQCameraImpl)

// Near anchor offset, far anchor offset, right- and left-handed directions,
// zoom ramp (start, full, width), lag ramp (start, full, width), the
// along-neck reference distance and the focus offsets at zoom 0 and 1.
const std::array<TQCameraBot::PresetRow, TQCameraBot::kPresetCount> TQCameraBot::kPresets = {{
    {37.0f, 0.0f, 14.5f, 101.07f, 0.0f, 46.55f, 270.0f, 352.0f, 170.0f, 270.0f, 8.0f, 170.0f,
     22.2f, 84.0f, 61.8f, 0.0f, 105.0f, 105.0f, 30.0f, 8.0f, 20.0f},
    {43.29f, 0.0f, 18.0f, 128.2519f, 0.0f, 61.78f, 270.0f, 352.0f, 170.0f, 270.0f, 8.0f, 170.0f,
     30.47f, 115.28f, 84.81f, 0.0f, 140.0f, 140.0f, 40.2f, 8.0f, 24.0f},
    {56.74f, 0.0f, 13.319f, 106.07f, 0.0f, 26.8f, 271.3977f, 352.1223f, 180.0996f, 271.3983f,
     8.1176f, 179.7106f, 22.2f, 84.0f, 61.8f, 0.0f, 105.0f, 105.0f, 30.0f, 8.0f, 25.0f},
    {56.74f, 0.0f, 13.32f, 128.24f, 0.0f, 26.8f, 271.397f, 352.122f, 180.099f, 271.398f, 8.117f,
     179.71f, 30.47f, 115.28f, 84.81f, 0.0f, 140.0f, 140.0f, 40.2f, 8.0f, 24.0f},
}};

// The same twelve rates that OnFixedTuning overwrites. A rate added to one has to be added to the
// other, or OnRestoreTuning leaves it at its fixed value.
const std::array<tun::PropertyID, 12> TQCameraBot::kRateProperties = {
    kSideAccelerationNear, kSideAccelerationFar, kSideDecelerationNear, kSideDecelerationFar,
    kSideReverseNear,      kSideReverseFar,      kNeckAccelerationNear, kNeckAccelerationFar,
    kNeckDecelerationNear, kNeckDecelerationFar, kNeckReverseNear,      kNeckReverseFar};

namespace {

tov::Point3 Add(const tov::Point3& a, const tov::Point3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
tov::Point3 Sub(const tov::Point3& a, const tov::Point3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
float Length(const tov::Point3& a) {
    return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
}
float Dot(const tov::Point3& a, const tov::Point3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// t is not clamped, so a t above 1 runs past b: Lerp(7, 13, 2) gives 19. Callers that need a
// bounded result clamp t themselves.
float Lerp(float a, float b, float t) {
    return a + t * (b - a);
}
// std::min and std::max answering values rather than references: the same
// choice (the first argument on a tie or a NaN) without storing both and
// loading the chosen one back, which lay on the framing's chain.
float Smaller(float a, float b) {
    return b < a ? b : a;
}
float Larger(float a, float b) {
    return a < b ? b : a;
}

// Expects a unit quaternion; any other length gives a matrix that is no pure rotation. A quarter
// turn about z (w = z = 0.7071) gives m[0][1] = -1 and m[1][0] = 1, the layout for column vectors.
tov::Matrix3 RotationOf(const tov::Quaternion& q) {
    tov::Matrix3 m;
    m.m[0][0] = 1.0f - 2.0f * (q.y * q.y + q.z * q.z);
    m.m[0][1] = 2.0f * (q.x * q.y - q.w * q.z);
    m.m[0][2] = 2.0f * (q.x * q.z + q.w * q.y);
    m.m[1][0] = 2.0f * (q.x * q.y + q.w * q.z);
    m.m[1][1] = 1.0f - 2.0f * (q.x * q.x + q.z * q.z);
    m.m[1][2] = 2.0f * (q.y * q.z - q.w * q.x);
    m.m[2][0] = 2.0f * (q.x * q.z - q.w * q.y);
    m.m[2][1] = 2.0f * (q.y * q.z + q.w * q.x);
    m.m[2][2] = 1.0f - 2.0f * (q.x * q.x + q.y * q.y);
    return m;
}

}  // namespace

TQCameraBot::TQCameraBot() = default;

const tun::PropertyAccessorMap& TQCameraBot::GetPropertyAccessors() const {
    // The lambda runs on the first call only, so later calls just return the finished map.
    static tun::PropertyAccessorMap* table = [] {
        auto* map = tov::NewObject<tun::PropertyAccessorMap>();
        AddBaseFields<TQCameraBot>(*map);
        using Bot = TQCameraBot;
        TQAddCameraField<Bot, float>(*map, kSideAccelerationNear, &Bot::m_sideAccelerationNear);
        TQAddCameraField<Bot, float>(*map, kSideAccelerationFar, &Bot::m_sideAccelerationFar);
        TQAddCameraField<Bot, float>(*map, kSideDecelerationNear, &Bot::m_sideDecelerationNear);
        TQAddCameraField<Bot, float>(*map, kSideDecelerationFar, &Bot::m_sideDecelerationFar);
        TQAddCameraField<Bot, float>(*map, kSideReverseNear, &Bot::m_sideReverseNear);
        TQAddCameraField<Bot, float>(*map, kSideReverseFar, &Bot::m_sideReverseFar);
        TQAddCameraField<Bot, float>(*map, kSideReferenceDistance, &Bot::m_sideReferenceDistance);
        TQAddCameraField<Bot, float>(*map, kNeckAccelerationNear, &Bot::m_neckAccelerationNear);
        TQAddCameraField<Bot, float>(*map, kNeckAccelerationFar, &Bot::m_neckAccelerationFar);
        TQAddCameraField<Bot, float>(*map, kNeckDecelerationNear, &Bot::m_neckDecelerationNear);
        TQAddCameraField<Bot, float>(*map, kNeckDecelerationFar, &Bot::m_neckDecelerationFar);
        TQAddCameraField<Bot, float>(*map, kNeckReverseNear, &Bot::m_neckReverseNear);
        TQAddCameraField<Bot, float>(*map, kNeckReverseFar, &Bot::m_neckReverseFar);
        TQAddCameraField<Bot, float>(*map, 0x8F6421C4, &Bot::m_storedValue1);
        TQAddCameraField<Bot, float>(*map, kLookAhead, &Bot::m_lookAhead);
        TQAddCameraField<Bot, float>(*map, 0x6A9C7EDA, &Bot::m_storedValue3);
        // These ids all map to one member, so a value written through one replaces what was
        // written through another.
        for (const tun::PropertyID id :
             {0x9AF296D5u, 0x3DCA7DF3u, 0x53378098u, 0xF9AAB61Du, 0x937EA9E8u, 0x2E375EC5u, 0x75808C54u}) {
            TQAddCameraField<Bot, float>(*map, id, &Bot::m_spareValue);
        }
        TQAddCameraField<Bot, tov::Point3>(*map, 0xDAE55633, &Bot::m_sparePoint);
        TQAddCameraField<Bot, tov::Point3>(*map, 0x82D749E2, &Bot::m_sparePoint);
        TQAddCameraField<Bot, tov::Point3>(*map, kFarAnchor, &Bot::m_farAnchor);
        TQAddCameraField<Bot, tov::Point3>(*map, kNearAnchor, &Bot::m_nearAnchor);
        TQAddCameraField<Bot, tov::Point3>(*map, kNeckEnd1, &Bot::m_neckEnd1);
        TQAddCameraField<Bot, tov::Point3>(*map, kNeckEnd2, &Bot::m_neckEnd2);
        // Writes go through SetPresetIndex so that the index is range-checked and m_preset moves
        // along with it.
        TQAddCameraField<Bot, uint32_t>(*map, kPresetIndex, &Bot::m_presetIndex, &Bot::SetPresetIndex);
        tun::RegisterBuiltinModelPropertyMap(map);
        return map;
    }();
    return *table;
}

// The result says whether the id is known, not whether its arguments were accepted: a handler that
// rejects its stream just returns, and the answer is still true.
bool TQCameraBot::InvokeBehavior(tun::BehaviorID id, tov::DataStream* arguments) {
    // The behaviour of every frame does not go through the table, nor
    // through the table's set-up: its registers and frame are the
    // table's call's alone.
    if (id == kFrameNotes) {
        OnFrameNotes(arguments);
        return true;
    }
    return InvokeFromTable(id, arguments);
}

bool TQCameraBot::InvokeFromTable(tun::BehaviorID id, tov::DataStream* arguments) {
    // Filled again after the shutdown list emptied it.
    static TQCameraBehaviorTable<TQCameraBot> table;
    if (table.empty()) {
        table = {
            {kStart, &TQCameraBot::OnStart},
            {kResume, &TQCameraBot::OnResume},
            {kPause, &TQCameraBot::OnPause},
            {kHoldFocus, &TQCameraBot::OnHoldFocus},
            {kSnapToFocus, &TQCameraBot::OnSnapToFocus},
            {kResetMotionState, &TQCameraBot::OnResetMotionState},
            {kRestoreTuning, &TQCameraBot::OnRestoreTuning},
            {kFixedTuning, &TQCameraBot::OnFixedTuning},
            {kSetupFraming, &TQCameraBot::OnSetupFraming},
            {kFrameNotes, &TQCameraBot::OnFrameNotes},
        };
        // Giving these ids a handler makes the lookup succeed, so they answer true, while an id
        // absent from the table answers false.
        for (const tun::BehaviorID ignored : {0x72A7E093u, 0x237E0D08u, 0x99A96021u, 0xA0DA27AEu,
                                              0xC492A970u, 0x35D8C9C8u, 0x2A245B2Bu, 0x515C326Au}) {
            table.emplace(ignored, &TQCameraBot::OnIgnored);
        }
        TQRegisterPropertyTable(table);
    }
    const auto found = table.find(id);
    if (found == table.end()) return false;
    (this->*(found->second))(arguments);
    return true;
}

// Keeps m_presetIndex and m_preset in agreement; an index past the end selects preset 0, not the
// last one. The anchors, offsets and direction are copied from the preset in OnSetupFraming, so
// after a change they stay those of the old preset until framing is set up again, while the zoom
// ramps follow at once.
void TQCameraBot::SetPresetIndex(uint32_t index) {
    m_presetIndex = index < kPresetCount ? index : 0;
    m_preset = &kPresets[m_presetIndex];
}

void TQCameraBot::OnLifecycleStep(int32_t step) {
    if (step == 3) ResetMotion();
    if (step == 4) {
        LeaveService();
        ResetMotion();
    }
}

void TQCameraBot::ResetMotion() {
    CaptureBasis();
    ClearMotionState();
}

// The direction held now becomes the one that StepTurn turns toward. Setting the focus to the
// present position leaves nothing to travel until OnFrameNotes supplies a new focus.
void TQCameraBot::CaptureBasis() {
    GetPosition(m_basisPosition);
    GetDirection(m_basisDirection);
    GetDirection(m_basisDirectionCopy);
    GetPosition(m_focusPoint);
}

void TQCameraBot::ClearMotionState() {
    m_focusHeight = 1000000.0f;
    m_side = Controller{};
    m_neck = Controller{};
    // Arms a turn without starting it: the next StepTurn records the start direction and the
    // length, because m_turnStarted is false.
    m_turnActive = true;
    m_turnStarted = false;
    m_turnProgress = 0.0f;
    m_turnRate = 0.0f;
}

tov::Point3& TQCameraBot::GetFocusPoint(tov::Point3& out) const {
    out = m_focusPoint;
    return out;
}

void TQCameraBot::BindToRenderFrame() {
    ITQCameraSession* session = TQGetCameraSession();
    if (session != nullptr) session->SetMainCamera(GetEntityID());
}

void TQCameraBot::UnbindFromRenderFrame() {
    ITQCameraSession* session = TQGetCameraSession();
    // Gives the place up only if the session still names this entity, so a camera that has taken
    // over in the meantime is not cleared.
    if (session != nullptr && session->GetMainCamera() == GetEntityID()) session->SetMainCamera(0);
}

void TQCameraBot::OnResume(tov::DataStream*) {
    m_paused = false;
    // Moving the last update time to now keeps the length of the pause out of a step measured from
    // it.
    m_lastUpdateTime = Now();
}

// Only the target changes. The controllers keep their speed, so a moving camera may coast on
// before it settles.
void TQCameraBot::OnHoldFocus(tov::DataStream*) {
    GetPosition(m_focusPoint);
}

void TQCameraBot::OnSnapToFocus(tov::DataStream*) {
    SetPosition(m_focusPoint);
}

void TQCameraBot::OnResetMotionState(tov::DataStream*) {
    ClearMotionState();
}

// Tracking comes back even without an owner; only the reset of the rates needs one.
void TQCameraBot::OnRestoreTuning(tov::DataStream*) {
    m_tracking = true;
    if (m_owner == nullptr) return;
    for (const tun::PropertyID id : kRateProperties) m_owner->ResetProperty(id);
}

// With near and far equal, the blend by distance in ControllerStep has no effect and the rates are
// constant. Clearing m_tracking also stops camera lag from adding zoom in OnFrameNotes.
void TQCameraBot::OnFixedTuning(tov::DataStream*) {
    m_tracking = false;
    m_sideAccelerationNear = m_sideAccelerationFar = 7.0f;
    m_neckAccelerationNear = m_neckAccelerationFar = 7.0f;
    m_sideDecelerationNear = m_sideDecelerationFar = 13.0f;
    m_sideReverseNear = m_sideReverseFar = 13.0f;
    m_neckDecelerationNear = m_neckDecelerationFar = 13.0f;
    m_neckReverseNear = m_neckReverseFar = 13.0f;
}

void TQCameraBot::OnSetupFraming(tov::DataStream* arguments) {
    // Four points and the handedness byte, all there and finite, or nothing.
    if (arguments == nullptr || tqcamera::BytesLeft(*arguments) < 4 * 12 + 1) return;
    // Read into locals first, so a failed read leaves the previous framing whole.
    tov::Point3 reference, end1, end2, height;
    uint8_t leftHanded = 0;
    if (!tqcamera::ReadValue(*arguments, reference) || !tqcamera::ReadValue(*arguments, end1) ||
        !tqcamera::ReadValue(*arguments, end2) || !tqcamera::ReadValue(*arguments, height) ||
        !arguments->ReadUInt8(leftHanded)) {
        return;
    }
    const PresetRow& preset = Preset();
    m_instrumentReference = reference;
    // The height point gives only its z; x and y come from the reference point.
    const tov::Point3 base{reference.x, reference.y, height.z};
    m_neckEnd1 = end1;
    m_neckEnd2 = end2;
    m_farAnchor = Add(base, {preset[3], preset[4], preset[5]});
    m_nearAnchor = Add(base, {preset[0], preset[1], preset[2]});
    m_anchorSpan = Sub(m_farAnchor, m_nearAnchor);

    // The neck ends seen from the far anchor, scaled onto the near anchor's
    // distance; a far anchor on the reference point scales by 1.
    const float farToReference = Length(Sub(m_farAnchor, reference));
    // With preset 0 and height.z equal to reference.z, the far anchor is about 111.3 from the
    // reference and 71.6 from the near anchor, so k is about 0.64. A neck end 20 to the side of
    // the far anchor in y then lands about 12.9 to the side.
    const float k = farToReference > 0.0f ? Length(m_anchorSpan) / farToReference : 1.0f;
    m_neckLow = m_nearAnchor;
    m_neckLow.y = m_farAnchor.y + (end1.y - m_farAnchor.y) * k;
    m_neckHigh = m_nearAnchor;
    m_neckHigh.y = m_farAnchor.y + (end2.y - m_farAnchor.y) * k;
    m_neckMiddlePoint = Add(m_neckLow, m_neckHigh) * 0.5f;
    m_neckMiddle = m_neckMiddlePoint.y;
    m_neckHalfWidth = std::fabs(m_neckHigh.y - m_neckLow.y) * 0.5f;

    // The left-handed direction starts at element 9 of the row and the right-handed one at 6. The
    // focus offsets change sign with it: preset 0 gives 8 and 20 right-handed, -8 and -20
    // left-handed.
    const size_t directionAt = leftHanded != 0 ? 9 : 6;
    const float side = leftHanded != 0 ? -1.0f : 1.0f;
    SetDirection({preset[directionAt], preset[directionAt + 1], preset[directionAt + 2]});
    m_neckOffsetZoom0 = side * preset[19];
    m_neckOffsetZoom1 = side * preset[20];

    // Has to follow SetDirection, because CaptureBasis reads the direction back as the goal of the
    // turn.
    ResetMotion();
    tov::Point3 position;
    tov::Point3 direction;
    GetPosition(position);
    GetDirection(direction);
    TQSetEntityTransform(TQDirectionToRotation(direction), m_owner, position, m_placement);
}

void TQCameraBot::OnFrameNotes(tov::DataStream* arguments) {
    constexpr uint32_t kFixedBytes = 4 + 1 + 12 + 12 + 8 + 2;
    if (arguments == nullptr) return;
    const uint32_t at = arguments->GetPosition();
    const uint32_t size = arguments->GetSize();
    // Testing size <= at first keeps the unsigned subtraction from wrapping round to a huge value.
    if (size <= at || size - at < kFixedBytes) return;
    // The fixed fields come every frame: decoded where they lie, in the
    // stream's byte order (value1, the tracking byte, the low and high
    // points, value5 and value6, the span count), and stepped over at once
    // (within the stream's size: the seek cannot fail).
    const uint8_t* fixed = arguments->GetBuffer() + at;
    arguments->Seek(at + kFixedBytes);
    const uint32_t spanBytes = size - at - kFixedBytes;
    const bool swap = arguments->NeedsSwap();
    // Offsets count from the start of the fixed fields. Copying byte by byte matters because most
    // fields lie unaligned, the first point at offset 5 for example.
    auto field = [fixed, swap](uint32_t at, auto& value) {
        uint8_t bytes[sizeof(value)];
        std::memcpy(bytes, fixed + at, sizeof(value));
        if (swap) std::reverse(bytes, bytes + sizeof(value));
        std::memcpy(&value, bytes, sizeof(value));
    };
    const uint8_t trackingRequest = fixed[4];
    tov::Point3 low, high;
    field(5, low.x);
    field(9, low.y);
    field(13, low.z);
    field(17, high.x);
    field(21, high.y);
    field(25, high.z);
    uint16_t count = 0;
    field(37, count);
    // A rejected frame has already been stepped over in the stream, but the previous spans and
    // focus point stay in force.
    if (!tqcamera::IsFinite(low) || !tqcamera::IsFinite(high)) return;
    // The spans that are there, however many the count announces, in the
    // last frame's storage (a record a frame: no allocation once it is big
    // enough).
    const uint32_t whole = std::min<uint32_t>(count, spanBytes / 16);
    m_noteSpans.clear();
    if (whole != 0) {
        m_noteSpans.reserve(whole);
        for (uint32_t i = 0; i < whole; ++i) {
            NoteSpan span;
            arguments->ReadFloat32(span.low);
            arguments->ReadFloat32(span.high);
            arguments->ReadFloat32(span.value3);
            arguments->ReadFloat32(span.value4);
            // A span with a non-finite end is dropped before the sort, since a NaN in a compared
            // field would break the strict ordering std::sort requires.
            if (tqcamera::IsFinite(span.low) && tqcamera::IsFinite(span.high)) m_noteSpans.push_back(span);
        }
        std::sort(m_noteSpans.begin(), m_noteSpans.end());
    }

    const PresetRow& preset = Preset();
    const float width = high.y - low.y;
    // Under preset 0 a spread of 22.2 or less gives 0, 53.1 gives 0.5, and 84 or more gives 1.
    const float zoomWidth = std::clamp((width - preset[12]) / preset[14], 0.0f, 1.0f);
    // Both limits close in on the middle of the neck as zoom grows. At zoom 1 they meet there, so
    // a fully pulled back camera no longer follows the notes sideways.
    auto lowLimit = [this](float t) { return Lerp(m_neckLow.y, m_neckMiddle, t); };
    auto highLimit = [this](float t) { return Lerp(m_neckHigh.y, m_neckMiddle, t); };
    auto offset = [this](float t) { return Lerp(m_neckOffsetZoom0, m_neckOffsetZoom1, t); };
    const float y = Smaller(highLimit(zoomWidth), Larger(lowLimit(zoomWidth), (low.y + high.y) * 0.5f));
    // The offset is added after the limits are applied, so it can carry the focus beyond them.
    const float candidate = y + offset(zoomWidth);

    float zoom = zoomWidth;
    // Both the byte in the stream and m_tracking must allow it; otherwise the spread of the notes
    // alone sets the zoom.
    if (trackingRequest != 0 && m_tracking) {
        // Only the lag reads where the camera is.
        tov::Point3 position;
        GetPosition(position);
        // Zero while the camera's y is within one width of the candidate on either side, otherwise
        // the distance outside that band. With candidate 100, width 30 and the camera at 50, the
        // lag is 20.
        const float lag = Larger(Larger(0.0f, (candidate - width) - position.y),
                                 Larger(0.0f, position.y - (candidate + width)));
        const float lagZoom = preset[17] > 0.0f ? std::clamp((lag - preset[15]) / preset[17], 0.0f, 1.0f) : 0.0f;
        // Lag can only add zoom. Under preset 0 a lag of 52.5 adds 0.5, so a width zoom of 0.7
        // ends at 1 rather than 1.2.
        zoom = std::clamp(zoomWidth + lagZoom, 0.0f, 1.0f);
    }
    m_focusPoint.x = Lerp(m_nearAnchor.x, m_farAnchor.x, zoom);
    m_focusPoint.z = Lerp(m_nearAnchor.z, m_farAnchor.z, zoom);
    // Lag may have raised the zoom and so narrowed the limits, which is why y is held to them a
    // second time, with the offset for the final zoom.
    m_focusPoint.y = Smaller(highLimit(zoom), Larger(lowLimit(zoom), y)) + offset(zoom);
    m_focusHeight = m_focusPoint.y;
}

void TQCameraBot::Update() {
    // Taken before m_active is tested, so the call is made on every update, active or not.
    const float dt = TakeTimeStep();
    if (dt != 0.0f && m_active) Step(dt);
}

TQCameraBot::Tuning TQCameraBot::SideTuning() const {
    return {m_sideAccelerationNear, m_sideAccelerationFar, m_sideDecelerationNear,
            m_sideDecelerationFar,  m_sideReverseNear,     m_sideReverseFar,
            m_sideReferenceDistance};
}

// The reference distance comes from the preset here, 30 or 40.2, while the side controller has its
// own property for it.
TQCameraBot::Tuning TQCameraBot::NeckTuning() const {
    return {m_neckAccelerationNear, m_neckAccelerationFar, m_neckDecelerationNear,
            m_neckDecelerationFar,  m_neckReverseNear,     m_neckReverseFar,
            Preset()[18]};
}

namespace {

// The controller step, written into each caller: the bot's two steps are
// then one stretch of code, their square roots and divisions interleaved.
[[gnu::always_inline]] inline tov::Point3 ControllerStep(TQCameraBot::Controller& controller,
                                                         const TQCameraBot::Tuning& tuning, tov::Point3 delta,
                                                         tov::Point3 position, tov::Point3 target, float dt) {
    tov::Point3 heading = delta;
    float distance = Length(heading);
    // Below 1e-6 the unit vector stays zero instead of being divided by a tiny length. Its dot
    // product is then 0, which sends a controller that still has speed into the reversal branch.
    tov::Point3 unit = distance > 1e-6f ? heading * (1.0f / distance) : tov::Point3{};
    // A zero reference distance blends nothing in: the near rates apply.
    const float r = tuning.referenceDistance != 0.0f ? distance / tuning.referenceDistance : 0.0f;
    const float acceleration = Lerp(tuning.accelerationNear, tuning.accelerationFar, r);
    const float deceleration = Lerp(tuning.decelerationNear, tuning.decelerationFar, r);
    const float reverse = Lerp(tuning.reverseNear, tuning.reverseFar, r);
    controller.acceleration = acceleration;
    controller.deceleration = deceleration;
    controller.reverseDeceleration = reverse;
    controller.coasting = false;

    // The target now lies behind or square to the last motion, or has been reached. The old speed
    // is worked off first, and the direction changes only once it is used up.
    if (controller.speed > 0.0f && Dot(controller.direction, unit) <= 0.0f) {
        // At distance 0 the blended rate would be the near one, so the far rate is taken
        // explicitly.
        controller.speed -= dt * (distance != 0.0f ? reverse : tuning.reverseFar);
        if (controller.speed > 0.0f) {
            unit = controller.direction;
            controller.coasting = true;
            if (distance == 0.0f) {
                heading = controller.direction;
                // The last direction stands in for the missing heading; its length gets the step
                // past the distance check below, which would otherwise stop the camera dead.
                distance = Length(heading);
            }
        } else {
            controller.speed = 0.0f;
        }
    }

    tov::Point3 moved = position;
    if (distance <= 0.0f) {
        controller.speed = 0.0f;
        return moved;
    }
    controller.direction = unit;
    const float s = controller.speed;
    // Speed up while the braking distance s²/decel is still within reach.
    if (s <= 0.0f || s * s <= distance * deceleration) {
        controller.speed = s + dt * acceleration;
    } else {
        controller.speed = Larger(0.0f, s - dt * deceleration);
    }
    const tov::Point3 move = unit * (dt * controller.speed);
    // A move longer than the remaining distance ends exactly on the target: at speed 60 and dt
    // 0.02 the move is 1.2, so with 0.5 left the target is returned. The speed is kept for the
    // next step.
    return Length(move) <= distance ? Add(position, move) : target;
}

}  // namespace

tov::Point3 TQCameraBot::StepController(Controller& controller, const Tuning& tuning, tov::Point3 delta,
                                        tov::Point3 position, tov::Point3 target, float dt) {
    return ControllerStep(controller, tuning, delta, position, target, dt);
}

void TQCameraBot::Step(float dt) {
    tov::Point3 position;
    GetPosition(position);
    const tov::Point3 delta = Sub(m_focusPoint, position);

    // Each target keeps the other controller's axes at the present position, so the two results
    // can be joined axis by axis below.
    const tov::Point3 sideTarget{m_focusPoint.x, position.y, m_focusPoint.z};
    const tov::Point3 side =
        ControllerStep(m_side, SideTuning(), {delta.x, 0.0f, delta.z}, position, sideTarget, dt);
    const tov::Point3 neckTarget{position.x, m_focusPoint.y, position.z};
    const tov::Point3 neck =
        ControllerStep(m_neck, NeckTuning(), {0.0f, delta.y, 0.0f}, position, neckTarget, dt);
    SetPosition({side.x, neck.y, side.z});
    // A done turn writes the basis direction again, here: the turn's own
    // registers and frame are the running turn's alone.
    if (!m_turnActive) {
        SetDirection(m_basisDirection);
        return;
    }
    // Passes the offset from before the move, so the turn's length is the full distance to the
    // focus when it starts.
    StepTurn(delta, dt);
}

void TQCameraBot::StepTurn(const tov::Point3& delta, float dt) {
    if (!m_turnStarted) {
        // The turn is measured in travel distance, not angle. Length and rate are fixed at the
        // start, so later changes to focus or tuning do not disturb a running turn. A length of 14
        // at a rate of 7 is done once dt adds up to 2.
        m_turnLength = Length(delta);
        GetDirection(m_turnStart);
        m_turnStarted = true;
        m_turnRate = m_sideAccelerationFar;
        m_turnProgress = 0.0f;
    }
    m_turnProgress += m_turnRate * dt;
    // A turn of no length is done at once.
    const float f = m_turnLength > 0.0f ? std::clamp(m_turnProgress / m_turnLength, 0.0f, 1.0f) : 1.0f;
    tov::Quaternion from;
    from.FromRotation(TQDirectionToRotation(m_turnStart));
    tov::Quaternion to;
    to.FromRotation(TQDirectionToRotation(m_basisDirection));
    // A quaternion and its negative are the same rotation; flipping the sign makes the blend take
    // the shorter way round.
    if (from.Dot(to) < 0.0f) to = -to;
    tov::Point3 position;
    // Read after Step has set the new position, so writing the transform changes the rotation
    // without undoing the move.
    GetPosition(position);
    TQSetEntityTransform(RotationOf(tov::Quaternion::Slerp(f, from, to)), m_owner, position, m_placement);
    if (f >= 1.0f) {
        // From the next update on, Step writes the basis direction itself, until ClearMotionState
        // arms another turn.
        m_turnActive = false;
        m_turnStarted = false;
    }
}
