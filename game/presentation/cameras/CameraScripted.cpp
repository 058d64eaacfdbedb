// TQCameraScripted: locator moves, the ease towards the target and the
// locator map property.
#include "game/presentation/cameras/CameraScripted.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "game/presentation/cameras/CameraSession.h"
#include "game/presentation/cameras/CameraTransforms.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Log/Log.h"
#include "tov/Math/Quaternion.h"

// Each behaviour message or property access arrives through a table built on first use, and a move
// request only records what to do. MoveToLocator looks up the named locator, copies its placement
// and rates into m_target and the private custom locator, and raises m_movePending. The next Step
// hands that to StartMove, which either places the camera at once for a cut or arms an ease. Later
// Steps advance the ease from the camera's current placement until it arrives, then snap to the
// exact target and clear the blend state. The request therefore has no visible effect until a Step
// runs with an owner set.
TOV_IMPLEMENT_CLASS(TQCameraScripted, ITQCameraImpl)

namespace {

constexpr float kDegreesToRadians = 3.14159265f / 180.0f;
constexpr float kRadiansToDegrees = 180.0f / 3.14159265f;
// One threshold serves both distances in position units and distances in degrees. It is so small
// that at ordinary coordinates only practically equal values pass, so an ease can also end by its
// blend factors reaching 1.
constexpr float kSettled = 1.1920929e-07f;

// The locator map: name to entity id. Setting a name that is there keeps
// its id; scalar reads and writes are refused.
class LocatorMapAccessor final : public tun::PropertyAccessor {
public:
    using Map = TQCameraScripted::LocatorMap;

    int32_t GetValueByKey(tun::IBuiltinModel* component, const tov::utf8string& key, void* out) override {
        const Map& map = Of(component);
        const auto found = map.find(key);
        if (found == map.end()) return tun::PropertyResult_KeyNotFound;
        *static_cast<uint64_t*>(out) = found->second;
        return tun::PropertyResult_Ok;
    }
    int32_t SetValueByKey(tun::IBuiltinModel* component, const tov::utf8string& key,
                          const void* value) override {
        // std::map::emplace leaves an existing entry alone, and the result is Ok either way, so a
        // caller cannot tell from it whether the id was stored. To point a name at another entity,
        // remove the key first.
        Of(component).emplace(key, *static_cast<const uint64_t*>(value));
        return tun::PropertyResult_Ok;
    }
    int32_t SetValueFromStringByKey(tun::IBuiltinModel* component, const tov::utf8string& key,
                                    const tov::utf8string& text) override {
        uint64_t id = 0;
        // The text is parsed before the map is touched, so text that is not an id adds no entry.
        if (!tqcamera::ParseText(text, id)) return tun::PropertyResult_TypeMismatch;
        Of(component).emplace(key, id);
        return tun::PropertyResult_Ok;
    }
    // The old entries go first, so a descriptor without a default, or one whose keys cannot be
    // listed, still ends with an empty map and Ok. A default entry whose value cannot be read is
    // left out and the others are kept.
    int32_t ResetToDefault(tun::IBuiltinModel* component, const tun::PropertyDescriptor& descriptor) override {
        Map& map = Of(component);
        map.clear();
        tun::IProperty* defaults = descriptor.GetDefaultValue();
        tun::PropertyKeyList keys;
        if (defaults == nullptr || defaults->GetKeys(descriptor.GetID(), keys) != tun::PropertyResult_Ok)
            return tun::PropertyResult_Ok;
        for (const tov::utf8string& key : keys) {
            uint64_t id = 0;
            if (defaults->GetValueByKey(descriptor.GetID(), key, &id) == tun::PropertyResult_Ok) map.emplace(key, id);
        }
        return tun::PropertyResult_Ok;
    }
    tov::ClassID GetDataType() const override { return tqcamera::kDataTypeOf<uint64_t>; }
    int32_t GetCount(tun::IBuiltinModel* component, uint32_t& count) override {
        count = static_cast<uint32_t>(Of(component).size());
        return tun::PropertyResult_Ok;
    }
    int32_t GetKeys(tun::IBuiltinModel* component, tun::PropertyKeyList& keys) override {
        keys.clear();
        for (const auto& entry : Of(component)) keys.push_back(entry.first);
        return tun::PropertyResult_Ok;
    }
    // Walks the map in key order without holding an iterator between calls. An empty key asks for
    // the first name, and an empty answer marks the end. Because upper_bound needs no exact match,
    // the walk survives removal of the current key: with "A" and "C" left, asking after "B" gives
    // "C".
    int32_t GetNextKey(tun::IBuiltinModel* component, const tov::utf8string& key,
                       tov::utf8string& next) override {
        const Map& map = Of(component);
        const auto found = key.empty() ? map.begin() : map.upper_bound(key);
        next = found != map.end() ? found->first : tov::utf8string();
        return tun::PropertyResult_Ok;
    }
    int32_t RemoveKey(tun::IBuiltinModel* component, const tov::utf8string& key) override {
        return Of(component).erase(key) != 0 ? tun::PropertyResult_Ok : tun::PropertyResult_KeyNotFound;
    }
    // The layout is a 32-bit count, then a string and a 64-bit id for each entry. Read and Skip
    // depend on exactly this order and width, so the three have to change together.
    void Write(tun::IBuiltinModel* component, tov::DataStream& stream) override {
        const Map& map = Of(component);
        stream.WriteUInt32(static_cast<uint32_t>(map.size()));
        for (const auto& entry : map) {
            tqcamera::WriteValue(stream, entry.first);
            // The braces fix the value's type at 64 bits, which selects the 8-byte form that Skip
            // steps over.
            tqcamera::WriteValue(stream, uint64_t{entry.second});
        }
    }
    bool Read(tun::IBuiltinModel* component, tov::DataStream& stream) override {
        uint32_t count = 0;
        if (!stream.ReadUInt32(count)) return false;
        // Entries collect in a local map and replace the component's only when all have been read,
        // so a record cut short keeps the old locators. If a name occurs twice, the first id wins.
        Map read;
        for (uint32_t i = 0; i < count; ++i) {
            tov::utf8string key;
            uint64_t id = 0;
            // A count beyond the bytes stops at the end.
            if (!tqcamera::ReadValue(stream, key) || !tqcamera::ReadValue(stream, id)) return false;
            read.emplace(key, id);
        }
        Of(component) = std::move(read);
        return true;
    }
    // Consumes the same bytes as Read without needing a component, leaving the stream at whatever
    // follows the map.
    bool Skip(tun::IBuiltinModel*, tov::DataStream& stream) override {
        uint32_t count = 0;
        if (!stream.ReadUInt32(count)) return false;
        for (uint32_t i = 0; i < count; ++i) {
            if (!stream.SkipString() || !tqcamera::SkipBytes(stream, 8)) return false;
        }
        return true;
    }

private:
    // The cast is unchecked: this accessor may only be registered in the table of
    // TQCameraScripted, as GetPropertyAccessors does.
    static Map& Of(tun::IBuiltinModel* component) {
        return static_cast<TQCameraScripted*>(component)->m_locators;
    }
};

// Adds at most one turn per axis, so -90 becomes 270, while values of 0 and above pass unchanged.
tov::Point3 WrapPositive(tov::Point3 degrees) {
    if (degrees.x < 0.0f) degrees.x += 360.0f;
    if (degrees.y < 0.0f) degrees.y += 360.0f;
    if (degrees.z < 0.0f) degrees.z += 360.0f;
    return degrees;
}

float Distance(const tov::Point3& a, const tov::Point3& b) {
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return std::sqrt(x * x + y * y + z * z);
}

// The turns of the blend go through angles negated (the camera's rotations
// turn the other way from its angles).
tov::Quaternion RotationOf(const tov::Point3& degrees) {
    return TQQuaternionOfAngles({-degrees.x, -degrees.y, -degrees.z});
}
// Undoes the negation made by RotationOf. The two have to stay a pair, or angles taken through a
// quaternion and back would come out with their signs turned.
tov::Point3 AnglesOf(const tov::Quaternion& q) {
    const tov::Point3 angles = TQAnglesOfQuaternion(q);
    return {-angles.x, -angles.y, -angles.z};
}

float ReadFloat(tun::Entity& entity, tun::PropertyID id, float missing) {
    float value = missing;
    if (entity.GetPropertyValue(id, &value, tun::Float32Type::kDataType) != tun::PropertyResult_Ok ||
        !tqcamera::IsFinite(value)) {
        // Returns the fallback rather than the local value, since a non-finite rate would
        // otherwise spread into the blend factors and from there into the camera's placement.
        return missing;
    }
    return value;
}

}  // namespace

// The table is built once, on the first call, and shared by all cameras of this class. Accessors
// in it must therefore keep no per-camera state and work on the component passed to each call.
const tun::PropertyAccessorMap& TQCameraScripted::GetPropertyAccessors() const {
    static tun::PropertyAccessorMap* table = [] {
        auto* map = tov::NewObject<tun::PropertyAccessorMap>();
        AddBaseFields<TQCameraScripted>(*map);
        TQAddCameraField<TQCameraScripted, bool>(*map, kCopyCutProperty, &TQCameraScripted::m_copyCut);
        TQAddCameraField<TQCameraScripted, float>(*map, kValueProperty, &TQCameraScripted::m_value);
        map->emplace(kLocatorsProperty, tun::PropertyAccessorPtr(new LocatorMapAccessor()));
        tun::RegisterBuiltinModelPropertyMap(map);
        return map;
    }();
    return *table;
}

bool TQCameraScripted::InvokeBehavior(tun::BehaviorID id, tov::DataStream* arguments) {
    // Filled again after the shutdown list emptied it.
    static TQCameraBehaviorTable<TQCameraScripted> table;
    if (table.empty()) {
        table.emplace(kMoveToLocator, &TQCameraScripted::OnMoveToLocator);
        table.emplace(kSetupFraming, &TQCameraScripted::OnSetupFraming);
        table.emplace(kPause, &TQCameraScripted::OnPause);
        table.emplace(kResume, &TQCameraScripted::OnResume);
        // These ids are accepted and do nothing. Without the entries InvokeBehavior would return
        // false for them, as it does for an unknown id.
        for (const tun::BehaviorID ignored :
             {0x6CE0D0DFu, 0x72A7E093u, 0x237E0D08u, 0x99A96021u, 0xA0DA27AEu, 0xC492A970u, 0x35D8C9C8u}) {
            table.emplace(ignored, &TQCameraScripted::OnIgnored);
        }
        TQRegisterPropertyTable(table);
    }
    const auto found = table.find(id);
    if (found == table.end()) return false;
    (this->*(found->second))(arguments);
    return true;
}

void TQCameraScripted::OnLifecycleStep(int32_t step) {
    if (step == 3) MarkReady();
    if (step == 4) {
        LeaveService();
        MarkReady();
    }
}

void TQCameraScripted::BindToRenderFrame() {
    ITQCameraSession* session = TQGetCameraSession();
    if (session != nullptr) session->SetMainCamera(GetEntityID());
}

void TQCameraScripted::UnbindFromRenderFrame() {
    ITQCameraSession* session = TQGetCameraSession();
    // Clears the session's main camera only while it is still this one. If another camera has
    // bound itself in the meantime, a late unbind here must not take its place away.
    if (session != nullptr && session->GetMainCamera() == GetEntityID()) session->SetMainCamera(0);
}

void TQCameraScripted::OnResume(tov::DataStream*) {
    m_paused = false;
    // Moves the time mark to now, so the time spent paused is not counted as elapsed since the
    // last update.
    m_lastUpdateTime = Now();
}

void TQCameraScripted::OnSetupFraming(tov::DataStream* arguments) {
    // Four points of three 4-byte floats make 48 bytes. A shorter record is dropped before
    // anything is read, and the local array keeps m_setupPoints whole if a read still fails.
    if (arguments == nullptr || tqcamera::BytesLeft(*arguments) < 4 * 12) return;
    tov::Point3 points[4];
    for (tov::Point3& point : points) {
        if (!tqcamera::ReadValue(*arguments, point)) return;
    }
    std::copy(std::begin(points), std::end(points), std::begin(m_setupPoints));
    SetPosition(m_parkingPosition);
    SetDirection(m_parkingDirection);
}

void TQCameraScripted::OnMoveToLocator(tov::DataStream* arguments) {
    if (arguments == nullptr) return;
    tov::utf8string name;
    uint8_t mirrorPlacement = 0;
    uint8_t mirrorName = 0;
    tov::Point3 offset;
    if (!tqcamera::ReadValue(*arguments, name)) return;
    // A shorter record holds only its first fields: the rest read as no
    // mirroring and no offset.
    if (arguments->ReadUInt8(mirrorPlacement) && arguments->ReadUInt8(mirrorName) &&
        !tqcamera::ReadValue(*arguments, offset)) {
        // A failed read may already have filled some of the coordinates, so the offset goes back
        // to zero instead of being applied in part.
        offset = tov::Point3();
    }
    MoveToLocator(name, mirrorPlacement != 0, mirrorName != 0, offset);
}

tov::utf8string TQCameraScripted::MirrorLocatorName(const tov::utf8string& name) {
    const std::string text = name.c_str();
    static constexpr char kPrefix[] = "String";
    // sizeof counts the terminating zero, so the prefix's 7 stands for its six letters plus
    // exactly one digit. "String2" has 7 characters and becomes "String5", since 7 - 2 = 5, while
    // "String12" has 8 and is returned as it is.
    if (text.size() != sizeof(kPrefix) || text.compare(0, sizeof(kPrefix) - 1, kPrefix) != 0) return name;
    const char digit = text.back();
    if (digit < '1' || digit > '6') return name;
    return tov::utf8string((std::string(kPrefix) + static_cast<char>('0' + 7 - (digit - '0'))).c_str());
}

// Reflects the first two axes in y and derives the third. For angles of zero the matrix is the
// identity: the second column turns to (0, -1, 0) and the cross product gives (0, 0, -1), a half
// turn about x. Negating the whole middle row instead would give a reflection, which Euler angles
// cannot express.
tov::Point3 TQCameraScripted::MirrorDirection(const tov::Point3& degrees) {
    tov::Matrix3 m;
    m.FromEulerAnglesXYZ(degrees.x * kDegreesToRadians, degrees.y * kDegreesToRadians,
                         degrees.z * kDegreesToRadians);
    m.m[1][0] = -m.m[1][0];
    m.m[1][1] = -m.m[1][1];
    // The third column is rebuilt as the first two's cross product, so the
    // mirrored matrix stays a rotation.
    const tov::Point3 a{m.m[0][0], m.m[1][0], m.m[2][0]};
    const tov::Point3 b{m.m[0][1], m.m[1][1], m.m[2][1]};
    m.m[0][2] = a.y * b.z - a.z * b.y;
    m.m[1][2] = a.z * b.x - a.x * b.z;
    m.m[2][2] = a.x * b.y - a.y * b.x;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    m.ToEulerAnglesXYZ(x, y, z);
    return {x * kRadiansToDegrees, y * kRadiansToDegrees, z * kRadiansToDegrees};
}

// All checks come before the first member is written, so a false result leaves the current target
// and any ease under way untouched. On success only the request is stored; a second call before
// the next Step replaces the first.
bool TQCameraScripted::MoveToLocator(const tov::utf8string& name, bool mirrorPlacement, bool mirrorName,
                                     const tov::Point3& offset) {
    // The two mirror flags are independent: this one picks a different locator, while
    // mirrorPlacement reflects the placement of whichever locator was picked.
    const tov::utf8string chosen = mirrorName ? MirrorLocatorName(name) : name;
    const auto found = m_locators.find(chosen);
    tun::EntityManager* entities = m_owner != nullptr ? m_owner->GetEntityManager() : nullptr;
    tun::Entity* locator = found != m_locators.end() && entities != nullptr && found->second != 0
                               ? entities->LookupEntity(found->second)
                               : nullptr;
    if (locator == nullptr) return false;

    tov::Point3 position;
    tov::Point3 direction;
    if (locator->GetPropertyValue(kTQPositionProperty, &position, tun::Point3Type::kDataType) !=
            tun::PropertyResult_Ok ||
        locator->GetPropertyValue(kTQDirectionProperty, &direction, tun::Point3Type::kDataType) !=
            tun::PropertyResult_Ok) {
        return false;
    }
    if (mirrorPlacement) {
        position.y = -position.y;
        direction = MirrorDirection(direction);
    }
    // The offset is added after the mirroring and is not itself mirrored: a locator at y = 3 with
    // an offset of 1 ends at -3 + 1 = -2, not -4.
    position = {position.x + offset.x, position.y + offset.y, position.z + offset.z};
    // Checked after the sum, so that a non-finite offset or an overflowing addition is caught
    // along with a bad locator placement.
    if (!tqcamera::IsFinite(position) || !tqcamera::IsFinite(direction)) return false;

    Target target;
    // With m_copyCut off, or when the locator has no such property, cut stays false and the camera
    // eases.
    if (m_copyCut) locator->GetPropertyValue(kCutProperty, &target.cut, tun::BooleanType::kDataType);
    target.rotationRate = ReadFloat(*locator, kRotationRateProperty, kDefaultRotationRate);
    target.positionRate = ReadFloat(*locator, kPositionRateProperty, kDefaultPositionRate);
    target.spareRate = ReadFloat(*locator, kSpareRateProperty, 0.0f);
    target.position = position;
    target.direction = direction;
    m_target = target;
    WriteCustomLocator(target);
    m_cut = target.cut;
    m_movePending = true;
    m_moveEnabled = true;
    TOV_LOG(tov::kLogLvl0, "scripted camera: %s to %s", m_cut ? "cut" : "ease", chosen.c_str());
    return true;
}

tun::Entity* TQCameraScripted::CustomLocator() {
    if (m_customLocator != nullptr || m_customLocatorTried) return m_customLocator.Get();
    // Set before the attempt, so a failed spawn is not repeated at each later move; the early
    // return above then answers null.
    m_customLocatorTried = true;
    ITQCameraSession* session = TQGetCameraSession();
    tun::EntityManager* entities = m_owner != nullptr ? m_owner->GetEntityManager() : nullptr;
    const tun::EntityID id = session != nullptr ? session->SpawnEntityByModelID(kCustomLocatorModel) : 0;
    tun::Entity* locator = entities != nullptr && id != 0 ? entities->LookupEntity(id) : nullptr;
    if (locator == nullptr) {
        TOV_LOG(tov::kLogLvl0, "scripted camera: no custom locator of model 0x%08X; it flies by its own copy",
                kCustomLocatorModel);
        return nullptr;
    }
    TOV_LOG(tov::kLogLvl0, "scripted camera: custom locator 0x%016llX", static_cast<unsigned long long>(id));
    m_customLocator = locator;
    const tov::utf8string name(kCustomLocatorName);
    locator->SetPropertyValue(kNameProperty, &name, tun::StringType::kDataType);
    return locator;
}

// Without a custom locator nothing is written, and the move still works because ReadCustomLocator
// falls back to m_target.
void TQCameraScripted::WriteCustomLocator(const Target& target) {
    tun::Entity* locator = CustomLocator();
    if (locator == nullptr) return;
    locator->SetPropertyValue(kCutProperty, &target.cut, tun::BooleanType::kDataType);
    locator->SetPropertyValue(kRotationRateProperty, &target.rotationRate, tun::Float32Type::kDataType);
    locator->SetPropertyValue(kPositionRateProperty, &target.positionRate, tun::Float32Type::kDataType);
    locator->SetPropertyValue(kSpareRateProperty, &target.spareRate, tun::Float32Type::kDataType);
    locator->SetPropertyValue(kTQPositionProperty, &target.position, tun::Point3Type::kDataType);
    locator->SetPropertyValue(kTQDirectionProperty, &target.direction, tun::Point3Type::kDataType);
}

// Read when the move starts, not when it was requested, so changes made to the custom locator in
// between take effect. The cut flag is not read back: StartMove goes by m_cut.
TQCameraScripted::Target TQCameraScripted::ReadCustomLocator() const {
    Target target = m_target;
    tun::Entity* locator = m_customLocator.Get();
    if (locator == nullptr) return target;
    // Position and direction are read into locals and taken over only as a pair, so a failed read
    // of one cannot mix a new position with an old direction.
    tov::Point3 position = target.position, direction = target.direction;
    // A placement made non-finite since is passed over.
    if (locator->GetPropertyValue(kTQPositionProperty, &position, tun::Point3Type::kDataType) == 0 &&
        locator->GetPropertyValue(kTQDirectionProperty, &direction, tun::Point3Type::kDataType) == 0 &&
        tqcamera::IsFinite(position) && tqcamera::IsFinite(direction)) {
        target.position = position;
        target.direction = direction;
    }
    // A rate missing here falls back to the class default, not to the rate held in m_target.
    target.rotationRate = ReadFloat(*locator, kRotationRateProperty, kDefaultRotationRate);
    target.positionRate = ReadFloat(*locator, kPositionRateProperty, kDefaultPositionRate);
    return target;
}

void TQCameraScripted::Update() {
    Step(TakeTimeStep());
}

// Leaves m_movePending and m_cut alone, as StartMove calls this while it is still handling the
// request.
void TQCameraScripted::ClearBlend() {
    m_started = m_finishing = m_blendEnabled = m_moving = false;
    m_rotationBlend = m_positionBlend = 0.0f;
}

void TQCameraScripted::StartMove() {
    const Target target = ReadCustomLocator();
    if (m_cut) {
        // Drops an ease already under way. If m_moving or m_finishing stayed set, the same Step
        // would go on to pull the camera towards the old target.
        ClearBlend();
        SetPosition(target.position);
        SetDirection(target.direction);
        return;
    }
    if (!m_moveEnabled) return;
    ClearBlend();
    m_started = m_finishing = m_blendEnabled = m_moving = true;
    GetPosition(m_startPosition);
    GetDirection(m_startDirection);
    m_targetPosition = target.position;
    // Wrapped here because Step compares against this value after wrapping the camera's own angles
    // in the same way.
    m_targetDirection = WrapPositive(target.direction);
    m_targetRotation.FromEulerAnglesXYZ(m_targetDirection.x * kDegreesToRadians,
                                        m_targetDirection.y * kDegreesToRadians,
                                        m_targetDirection.z * kDegreesToRadians);
    m_rotationRate = target.rotationRate;
    m_positionRate = target.positionRate;
}

void TQCameraScripted::Step(float dt) {
    if (m_owner == nullptr) return;
    // Handled before the blend, so a new ease takes its first step within the same call.
    if (m_movePending) {
        StartMove();
        m_movePending = false;
    }
    if (m_moving) {
        if (!m_blendEnabled) {
            m_moving = false;
        } else {
            tov::Point3 position;
            tov::Point3 direction;
            GetPosition(position);
            GetDirection(direction);
            // The factor grows linearly: at 0.1 per second it reaches 1 after 10 seconds. Turn and
            // travel have separate factors, so with the default rates the turn is complete while
            // the travel, at 0.06, needs nearly 17 seconds.
            m_rotationBlend = std::clamp(m_rotationBlend + m_rotationRate * dt, 0.0f, 1.0f);
            const tov::Quaternion turned = TQSlerpShortWay(m_rotationBlend, RotationOf(direction),
                                                           RotationOf(m_targetDirection));
            const tov::Point3 newDirection = AnglesOf(turned);
            m_positionBlend = std::clamp(m_positionBlend + m_positionRate * dt, 0.0f, 1.0f);
            // The growing factor is applied to the distance still left, not to the whole path from
            // the start. Going from 0 to 100 with factors 0.25, 0.5, 0.75 and 1 gives 25, 62.5,
            // 90.625 and 100. Using the start position here would change the motion to an even
            // one.
            const tov::Point3 newPosition{position.x + m_positionBlend * (m_targetPosition.x - position.x),
                                          position.y + m_positionBlend * (m_targetPosition.y - position.y),
                                          position.z + m_positionBlend * (m_targetPosition.z - position.z)};
            SetPosition(newPosition);
            SetDirection(newDirection);
            // The angles compare in [0, 360): the turn answers (-180, 180],
            // the target was wrapped, and equal turns must count as there.
            if (Distance(newPosition, m_targetPosition) <= kSettled &&
                Distance(WrapPositive(newDirection), m_targetDirection) <= kSettled) {
                m_moving = false;
            }
            // Both factors at 1 mean this step has already moved the camera all the way. It ends
            // the move even if rounding in the angle conversion keeps the distance above kSettled.
            if (m_rotationBlend >= 1.0f && m_positionBlend >= 1.0f) m_moving = false;
        }
    }
    // Runs in the same step in which the move ends, replacing the rounded result with the exact
    // target. ClearBlend then lowers m_finishing, so the snap happens once and later placements by
    // others are not overwritten.
    if (m_finishing && !m_moving) {
        SetPosition(m_targetPosition);
        SetDirection(m_targetDirection);
        ClearBlend();
    }
}
