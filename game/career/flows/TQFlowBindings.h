// The binding of the two menu flows to the entity framework: their ids, the
// property accessors over their members (Boolean, EntityRef and string, each
// with a text and a stream form) and the behaviour objects of their tables.
//
// The tables are process-wide and built on first request (under a lock: the
// asset loader's thread makes entities too);
// the framework's shutdown empties the property tables and
// TQReleaseFlowBehaviorTables the behaviour tables, and the next request
// builds them again.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>

#include "runtime/tun/Entities/BuiltinModel.h"
#include "runtime/tun/Ids.h"
#include "tov/Object/SmartPointer.h"
#include "tov/Strings/utf8string.h"

namespace tov {
class DataStream;
}

namespace tqflowids {

// Flat-model ids of the two flows.
constexpr tun::FlatModelID kRewardFlowModel = 0xADDD8718;
constexpr tun::FlatModelID kVenueFlowModel = 0x90826EEE;

// Properties of the flows.
constexpr tun::PropertyID kEnabled = 0x2683E9EC;
constexpr tun::PropertyID kNotifyEntity = 0xBCF2D8DA;
constexpr tun::PropertyID kCameraEntity = 0xFB8828AC;
constexpr tun::PropertyID kAnchorEntity = 0x3A83D140;
constexpr tun::PropertyID kMenuName = 0xF3EAC5A8;
constexpr tun::PropertyID kMovieEntity = 0xA12CA83C;
constexpr tun::PropertyID kIsPresenting = 0x6FAE6238;
constexpr tun::PropertyID kToggleEntity = 0x6C9E8BA6;

// Behaviours of the flows.
constexpr tun::BehaviorID kQueueReward = 0x6F35267A;
constexpr tun::BehaviorID kDismissReward = 0x7BD65974;
constexpr tun::BehaviorID kUpdate = 0x45A3D847;
constexpr tun::BehaviorID kFadeOutDone = 0x41AB5058;
constexpr tun::BehaviorID kFadeInDone = 0xEF30185A;
constexpr tun::BehaviorID kPresentationReady = 0xFD6F7D14;
constexpr tun::BehaviorID kBeginPresentation = 0x6B21469B;
constexpr tun::BehaviorID kEndPresentation = 0xE8589380;

// Behaviours the flows call on other entities.
constexpr tun::BehaviorID kOnFlowBegin = 0x6CE0D0DF;
constexpr tun::BehaviorID kOnFlowEnd = 0xC2526943;
constexpr tun::BehaviorID kOnRewardBegin = 0x2DEA9CF6;
constexpr tun::BehaviorID kOnRewardEnd = 0x65962464;
constexpr tun::BehaviorID kOnPresentationBegin = 0x1F08451F;
constexpr tun::BehaviorID kOnPresentationEnd = 0x26C9F494;

// Properties the flows read or write on other entities.
constexpr tun::PropertyID kMenus = 0x1E3B2F43;                  // AssocEntityRef, menu registry
constexpr tun::PropertyID kPosition = 0xFD95CA52;               // Point3
constexpr tun::PropertyID kDirection = 0x68C7C29D;              // Point3
constexpr tun::PropertyID kKfmAsset = 0x12383CEA;               // AssetID
constexpr tun::PropertyID kIsLoaded = 0xF0E8DC8B;               // Boolean
constexpr tun::PropertyID kIsActive = 0x17AEBA8E;               // Boolean
constexpr tun::PropertyID kCameraSequencePattern = 0x8D3D37DC;  // String
constexpr tun::PropertyID kCameraFinalSequencePattern = 0x54F46C0A;  // String
constexpr tun::PropertyID kCameraSequenceCount = 0x03DE2359;         // UInt32

}  // namespace tqflowids

// ---- Text forms (outside input).

// "1" and "true" are true, "0" and "false" false, in any letter case;
// anything else does not parse.
bool TQParseFlowBool(const tov::utf8string& text, bool& value);
// An unsigned 64-bit number, decimal, or with a "0x" (hexadecimal) or "0"
// (octal) prefix; a sign, trailing characters or an overflow do not parse.
bool TQParseFlowEntityRef(const tov::utf8string& text, uint64_t& value);
// A sequence name from a pattern holding exactly one integer conversion
// ("%d", "%i" or "%u", with optional "0" or "-" flags and a width up to 2
// digits; "%%" is a percent sign). Any other pattern is refused (false).
bool TQFormatSequenceName(const tov::utf8string& pattern, int32_t index, tov::utf8string& name);

// ---- Property accessors.

enum class TQFlowValueKind : uint8_t { kBoolean, kEntityRef, kString };

// One property of a flow: the text and stream forms of its kind. Keyed and
// associative operations answer 8 (the property is scalar); get and set 0;
// set from text 1 when the text does not parse. A stream read that finds
// too few bytes answers false and leaves the member as it was.
class TQFlowPropertyAccessor : public tun::PropertyAccessor {
public:
    explicit TQFlowPropertyAccessor(TQFlowValueKind kind) : m_kind(kind) {}

    int32_t GetValueByKey(tun::IBuiltinModel*, const tov::utf8string&, void*) override;
    int32_t SetValueByKey(tun::IBuiltinModel*, const tov::utf8string&, const void*) override;
    int32_t SetValueFromStringByKey(tun::IBuiltinModel*, const tov::utf8string&,
                                    const tov::utf8string&) override;
    int32_t GetCount(tun::IBuiltinModel*, uint32_t&) override;
    int32_t GetKeys(tun::IBuiltinModel*, tun::PropertyKeyList&) override;
    int32_t GetNextKey(tun::IBuiltinModel*, const tov::utf8string&, tov::utf8string&) override;
    int32_t RemoveKey(tun::IBuiltinModel*, const tov::utf8string&) override;
    tov::ClassID GetDataType() const override;
    bool Skip(tun::IBuiltinModel* component, tov::DataStream& stream) override;

protected:
    TQFlowValueKind Kind() const { return m_kind; }

private:
    TQFlowValueKind m_kind;
};

// A Boolean member.
template <typename Component>
class TQFlowBoolAccessor final : public TQFlowPropertyAccessor {
public:
    explicit TQFlowBoolAccessor(bool Component::*member)
        : TQFlowPropertyAccessor(TQFlowValueKind::kBoolean), m_member(member) {}
    int32_t GetValue(tun::IBuiltinModel* c, void* out) override {
        *static_cast<bool*>(out) = Of(c);
        return tun::PropertyResult_Ok;
    }
    int32_t SetValue(tun::IBuiltinModel* c, const void* value) override {
        Of(c) = *static_cast<const bool*>(value);
        return tun::PropertyResult_Ok;
    }
    int32_t SetValueFromString(tun::IBuiltinModel* c, const tov::utf8string& text) override;
    int32_t ResetToDefault(tun::IBuiltinModel* c, const tun::PropertyDescriptor& d) override;
    void Write(tun::IBuiltinModel* c, tov::DataStream& stream) override;
    bool Read(tun::IBuiltinModel* c, tov::DataStream& stream) override;

private:
    bool& Of(tun::IBuiltinModel* c) { return static_cast<Component*>(c)->*m_member; }
    bool Component::*m_member;
};

// An EntityRef member.
template <typename Component>
class TQFlowEntityRefAccessor final : public TQFlowPropertyAccessor {
public:
    explicit TQFlowEntityRefAccessor(uint64_t Component::*member)
        : TQFlowPropertyAccessor(TQFlowValueKind::kEntityRef), m_member(member) {}
    int32_t GetValue(tun::IBuiltinModel* c, void* out) override {
        *static_cast<uint64_t*>(out) = Of(c);
        return tun::PropertyResult_Ok;
    }
    int32_t SetValue(tun::IBuiltinModel* c, const void* value) override {
        Of(c) = *static_cast<const uint64_t*>(value);
        return tun::PropertyResult_Ok;
    }
    int32_t SetValueFromString(tun::IBuiltinModel* c, const tov::utf8string& text) override;
    int32_t ResetToDefault(tun::IBuiltinModel* c, const tun::PropertyDescriptor& d) override;
    void Write(tun::IBuiltinModel* c, tov::DataStream& stream) override;
    bool Read(tun::IBuiltinModel* c, tov::DataStream& stream) override;

private:
    uint64_t& Of(tun::IBuiltinModel* c) { return static_cast<Component*>(c)->*m_member; }
    uint64_t Component::*m_member;
};

// A string member.
template <typename Component>
class TQFlowStringAccessor final : public TQFlowPropertyAccessor {
public:
    explicit TQFlowStringAccessor(tov::utf8string Component::*member)
        : TQFlowPropertyAccessor(TQFlowValueKind::kString), m_member(member) {}
    int32_t GetValue(tun::IBuiltinModel* c, void* out) override {
        *static_cast<tov::utf8string*>(out) = Of(c);
        return tun::PropertyResult_Ok;
    }
    int32_t SetValue(tun::IBuiltinModel* c, const void* value) override {
        Of(c) = *static_cast<const tov::utf8string*>(value);
        return tun::PropertyResult_Ok;
    }
    int32_t SetValueFromString(tun::IBuiltinModel* c, const tov::utf8string& text) override {
        Of(c) = text;
        return tun::PropertyResult_Ok;
    }
    int32_t ResetToDefault(tun::IBuiltinModel* c, const tun::PropertyDescriptor& d) override;
    void Write(tun::IBuiltinModel* c, tov::DataStream& stream) override;
    bool Read(tun::IBuiltinModel* c, tov::DataStream& stream) override;

private:
    tov::utf8string& Of(tun::IBuiltinModel* c) { return static_cast<Component*>(c)->*m_member; }
    tov::utf8string Component::*m_member;
};

// A Boolean the component computes: writes (plain, text and stream) are
// accepted and ignored, a read answers the computed value.
template <typename Component>
class TQFlowComputedBoolAccessor final : public TQFlowPropertyAccessor {
public:
    using Compute = bool (Component::*)() const;
    explicit TQFlowComputedBoolAccessor(Compute compute)
        : TQFlowPropertyAccessor(TQFlowValueKind::kBoolean), m_compute(compute) {}
    int32_t GetValue(tun::IBuiltinModel* c, void* out) override {
        *static_cast<bool*>(out) = (static_cast<Component*>(c)->*m_compute)();
        return tun::PropertyResult_Ok;
    }
    int32_t SetValue(tun::IBuiltinModel*, const void*) override { return tun::PropertyResult_Ok; }
    int32_t SetValueFromString(tun::IBuiltinModel*, const tov::utf8string&) override {
        return tun::PropertyResult_Ok;
    }
    int32_t ResetToDefault(tun::IBuiltinModel*, const tun::PropertyDescriptor&) override {
        return tun::PropertyResult_ReadOnly;
    }
    void Write(tun::IBuiltinModel* c, tov::DataStream& stream) override;
    bool Read(tun::IBuiltinModel* c, tov::DataStream& stream) override;

private:
    Compute m_compute;
};

// ---- The shared pieces of the accessors (TQFlowBindings.cpp).
namespace tqflowbind {
int32_t BoolFromText(bool& member, const tov::utf8string& text);
int32_t EntityRefFromText(uint64_t& member, const tov::utf8string& text);
int32_t BoolFromDefault(bool& member, const tun::PropertyDescriptor& descriptor);
int32_t EntityRefFromDefault(uint64_t& member, const tun::PropertyDescriptor& descriptor);
int32_t StringFromDefault(tov::utf8string& member, const tun::PropertyDescriptor& descriptor);
void WriteBool(tov::DataStream& stream, bool value);
bool ReadBool(tov::DataStream& stream, bool& value);
void WriteEntityRef(tov::DataStream& stream, uint64_t value);
bool ReadEntityRef(tov::DataStream& stream, uint64_t& value);
void WriteString(tov::DataStream& stream, const tov::utf8string& value);
bool ReadString(tov::DataStream& stream, tov::utf8string& value);
}  // namespace tqflowbind

template <typename C>
int32_t TQFlowBoolAccessor<C>::SetValueFromString(tun::IBuiltinModel* c,
                                                  const tov::utf8string& text) {
    return tqflowbind::BoolFromText(Of(c), text);
}
template <typename C>
int32_t TQFlowBoolAccessor<C>::ResetToDefault(tun::IBuiltinModel* c,
                                              const tun::PropertyDescriptor& d) {
    return tqflowbind::BoolFromDefault(Of(c), d);
}
template <typename C>
void TQFlowBoolAccessor<C>::Write(tun::IBuiltinModel* c, tov::DataStream& stream) {
    tqflowbind::WriteBool(stream, Of(c));
}
template <typename C>
bool TQFlowBoolAccessor<C>::Read(tun::IBuiltinModel* c, tov::DataStream& stream) {
    return tqflowbind::ReadBool(stream, Of(c));
}
template <typename C>
int32_t TQFlowEntityRefAccessor<C>::SetValueFromString(tun::IBuiltinModel* c,
                                                       const tov::utf8string& text) {
    return tqflowbind::EntityRefFromText(Of(c), text);
}
template <typename C>
int32_t TQFlowEntityRefAccessor<C>::ResetToDefault(tun::IBuiltinModel* c,
                                                   const tun::PropertyDescriptor& d) {
    return tqflowbind::EntityRefFromDefault(Of(c), d);
}
template <typename C>
void TQFlowEntityRefAccessor<C>::Write(tun::IBuiltinModel* c, tov::DataStream& stream) {
    tqflowbind::WriteEntityRef(stream, Of(c));
}
template <typename C>
bool TQFlowEntityRefAccessor<C>::Read(tun::IBuiltinModel* c, tov::DataStream& stream) {
    return tqflowbind::ReadEntityRef(stream, Of(c));
}
template <typename C>
int32_t TQFlowStringAccessor<C>::ResetToDefault(tun::IBuiltinModel* c,
                                                const tun::PropertyDescriptor& d) {
    return tqflowbind::StringFromDefault(Of(c), d);
}
template <typename C>
void TQFlowStringAccessor<C>::Write(tun::IBuiltinModel* c, tov::DataStream& stream) {
    tqflowbind::WriteString(stream, Of(c));
}
template <typename C>
bool TQFlowStringAccessor<C>::Read(tun::IBuiltinModel* c, tov::DataStream& stream) {
    return tqflowbind::ReadString(stream, Of(c));
}
template <typename C>
void TQFlowComputedBoolAccessor<C>::Write(tun::IBuiltinModel* c, tov::DataStream& stream) {
    tqflowbind::WriteBool(stream, (static_cast<C*>(c)->*m_compute)());
}
template <typename C>
bool TQFlowComputedBoolAccessor<C>::Read(tun::IBuiltinModel*, tov::DataStream& stream) {
    bool ignored = false;
    return tqflowbind::ReadBool(stream, ignored);
}

// ---- Behaviour objects.

// One behaviour of a flow: the operation it calls with the component and
// the behaviour's argument stream (null when there is none).
class TQFlowBehavior {
public:
    using Operation = void (*)(tun::IBuiltinModel* component, tov::DataStream* arguments);
    explicit TQFlowBehavior(Operation operation) : m_operation(operation) {}
    TQFlowBehavior(const TQFlowBehavior&) = delete;
    TQFlowBehavior& operator=(const TQFlowBehavior&) = delete;

    void IncRefCount() { ++m_refCount; }
    void DecRefCount() {
        if (--m_refCount == 0) delete this;
    }
    void Run(tun::IBuiltinModel* component, tov::DataStream* arguments) const {
        m_operation(component, arguments);
    }

private:
    Operation m_operation;
    int32_t m_refCount = 0;
};

using TQFlowBehaviorTable = std::map<tun::BehaviorID, tov::SmartPointer<TQFlowBehavior>>;

// Guards the first construction of the flows' tables.
std::mutex& TQFlowTableLock();

// Stores a new entry under the id, releasing an earlier one.
void TQAddFlowAccessor(tun::PropertyAccessorMap& table, tun::PropertyID id,
                       tun::PropertyAccessor* accessor);
void TQAddFlowBehavior(TQFlowBehaviorTable& table, tun::BehaviorID id,
                       TQFlowBehavior::Operation operation);
// Keeps the table until TQReleaseFlowBehaviorTables.
void TQRegisterFlowBehaviorTable(TQFlowBehaviorTable* table);
void TQReleaseFlowBehaviorTables();
// The behaviour of the descriptor's id in the table, run; false when the
// table has none.
bool TQRunFlowBehavior(const TQFlowBehaviorTable& table, tun::IBuiltinModel* component,
                       tun::BehaviorDescriptor* descriptor, tov::DataStream* arguments);
