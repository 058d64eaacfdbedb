// The highway messaging component: its properties, behaviours, the display
// payload and the preparation steps.
#include "game/presentation/texts/NotewayMessaging.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Models/BehaviorDescriptor.h"
#include "runtime/tun/Models/FlatModelManager.h"
#include "runtime/tun/Models/PropertyDescriptor.h"
#include "tov/Streams/DataStream.h"

// Shows a timed text on the note highway through the entity that owns the component. Behaviours
// come in by id, are looked up in a handler table and run one method each. Updates carry the
// component through its preparation one step per call, and after that they watch the clock; a
// display sets the hide time that they compare against. All outside work goes through one host
// shared by every instance, and without it displays and preparation do nothing. The shown flag
// controls the updates: a hidden component gets none until the next display.
TOV_IMPLEMENT_CLASS(TQNotewayMessaging, tun::IBuiltinModelImpl)

namespace {

// Borrowed, not owned: nothing here deletes it, and the methods test it for null before use.
ITQMessagingHost* s_host = nullptr;

bool Finite(const tov::Point3& point) {
    return std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z);
}

}  // namespace

// "shown" answers an unchanged write as unchanged, so that the entity's own
// write (which the component's writes go through) raises its change
// notification exactly when the flag changed.
class TQMessagingShownAccessor final : public tun::PropertyAccessor {
public:
    int32_t GetValue(tun::IBuiltinModel* component, void* out) override {
        *static_cast<bool*>(out) = Of(component).m_shown;
        return tun::PropertyResult_Ok;
    }
    int32_t SetValue(tun::IBuiltinModel* component, const void* value) override {
        return Store(component, *static_cast<const bool*>(value));
    }
    int32_t SetValueFromString(tun::IBuiltinModel* component,
                               const tov::utf8string& text) override {
        // Just these two exact spellings are accepted; "True" or "1" is a type mismatch and leaves
        // the flag as it was.
        if (text == "true" || text == "false") return Store(component, text == "true");
        return tun::PropertyResult_TypeMismatch;
    }
    int32_t ResetToDefault(tun::IBuiltinModel* component,
                           const tun::PropertyDescriptor& descriptor) override {
        tun::IProperty* defaults = descriptor.GetDefaultValue();
        bool value = true;
        // On a missing or unreadable default the flag keeps its value; the `true` above is a
        // placeholder that is not stored in that case.
        if (defaults == nullptr || defaults->GetValue(descriptor.GetID(), &value) != 0)
            return tun::PropertyResult_TypeMismatch;
        // Written directly and not through Store, so a reset reports Ok even when the flag already
        // had the default value.
        Of(component).m_shown = value;
        return tun::PropertyResult_Ok;
    }
    tov::ClassID GetDataType() const override { return tun::BooleanType::kDataType; }
    void Write(tun::IBuiltinModel* component, tov::DataStream& stream) override {
        stream.WriteUInt8(Of(component).m_shown ? 1 : 0);
    }
    bool Read(tun::IBuiltinModel* component, tov::DataStream& stream) override {
        uint8_t value = 0;
        if (!stream.ReadUInt8(value)) return false;
        // Any byte other than 0 reads as true. A stream that has ended leaves the flag untouched.
        Of(component).m_shown = value != 0;
        return true;
    }
    bool Skip(tun::IBuiltinModel*, tov::DataStream& stream) override {
        uint8_t value = 0;
        // Takes exactly the one byte that Write produces; otherwise the properties that follow in
        // the stream would be read from the wrong place.
        return stream.ReadUInt8(value);
    }

private:
    static TQNotewayMessaging& Of(tun::IBuiltinModel* component) {
        return *static_cast<TQNotewayMessaging*>(component);
    }
    static int32_t Store(tun::IBuiltinModel* component, bool shown) {
        // With the flag true, writing true returns Unchanged and writing false returns Ok.
        // SetShown relies on this result being different from 0.
        if (Of(component).m_shown == shown) return tun::PropertyResult_Unchanged;
        Of(component).m_shown = shown;
        return tun::PropertyResult_Ok;
    }
};

// Readiness: both load flags and the movie; writing it changes nothing.
class TQMessagingReadyAccessor final : public tun::PropertyAccessor {
public:
    int32_t GetValue(tun::IBuiltinModel* component, void* out) override {
        *static_cast<bool*>(out) = static_cast<TQNotewayMessaging*>(component)->IsReady();
        return tun::PropertyResult_Ok;
    }
    int32_t SetValue(tun::IBuiltinModel*, const void*) override { return tun::PropertyResult_Ok; }
    int32_t SetValueFromString(tun::IBuiltinModel*, const tov::utf8string&) override {
        return tun::PropertyResult_Ok;
    }
    int32_t ResetToDefault(tun::IBuiltinModel*, const tun::PropertyDescriptor&) override {
        // A reset is refused, while the two setters above accept a value and drop it.
        return tun::PropertyResult_ReadOnly;
    }
    tov::ClassID GetDataType() const override { return tun::BooleanType::kDataType; }
    void Write(tun::IBuiltinModel* component, tov::DataStream& stream) override {
        stream.WriteUInt8(static_cast<TQNotewayMessaging*>(component)->IsReady() ? 1 : 0);
    }
    bool Read(tun::IBuiltinModel*, tov::DataStream& stream) override {
        // The stored byte is consumed but not applied: readiness follows from this instance's own
        // load flags and movie. Skip does not use the component, so null is fine here.
        return Skip(nullptr, stream);
    }
    bool Skip(tun::IBuiltinModel*, tov::DataStream& stream) override {
        uint8_t value = 0;
        return stream.ReadUInt8(value);
    }
};

bool TQNotewayMessage::Read(tov::DataStream& stream) {
    // The order is fixed: x, y, z, duration, text. A failure part way leaves the earlier fields
    // filled, so the message must not be used after false.
    if (!stream.ReadFloat32(position.x) || !stream.ReadFloat32(position.y) ||
        !stream.ReadFloat32(position.z) || !stream.ReadFloat32(duration) ||
        !stream.ReadString(text))
        return false;
    // Keeps NaN and infinity out of the entity's position and the hide time; a NaN hide time would
    // make the comparison in Update false for good.
    if (!Finite(position) || !std::isfinite(duration)) return false;
    // Bytes left after the text mean that the optional block follows, and it then has to be
    // complete: a payload that ends inside it fails as a whole.
    hasOptionalFields = !stream.IsEof();
    if (!hasOptionalFields) return true;
    // Both reserved values are read and dropped, because the alignment comes after them in the
    // stream.
    tov::utf8string reserved;
    uint8_t reservedFlag = 0;
    return stream.ReadString(sequenceName) && stream.ReadString(reserved) &&
           stream.ReadUInt8(reservedFlag) && stream.ReadUInt16(align);
}

void TQNotewayMessaging::SetHost(ITQMessagingHost* host) {
    s_host = host;
}
ITQMessagingHost* TQNotewayMessaging::GetHost() {
    return s_host;
}

void TQNotewayMessaging::Register(tun::FlatModelManager& models) {
    models.RegisterBuiltinModel(tov::utf8string(kModelName), kClassID, &TQNotewayMessaging::Create);
}

tun::IBuiltinModel* TQNotewayMessaging::Create() {
    return new TQNotewayMessaging();
}

const tun::PropertyAccessorMap& TQNotewayMessaging::GetPropertyAccessors() const {
    // One table serves all instances, since the accessors are given the component with each call.
    static tun::PropertyAccessorMap table;
    // Again after the framework emptied it at its shutdown.
    if (table.empty()) {
        using C = TQNotewayMessaging;
        // The table is static, so the lambda can use it without a capture.
        auto add = [](tun::PropertyID id, tun::PropertyAccessor* accessor) {
            table[id] = tun::PropertyAccessorPtr(accessor);
        };
        add(kLinkProperty, new tun::MemberPropertyAccessor<C, tun::EntityRefType>(&C::m_link));
        add(kSequenceProperty, new tun::MemberPropertyAccessor<C, tun::UInt32Type>(&C::m_sequence));
        add(kFrequencyProperty,
            new tun::MemberPropertyAccessor<C, tun::Float32Type>(&C::m_frequency));
        add(kDefaultSequenceProperty,
            new tun::MemberPropertyAccessor<C, tun::StringType>(&C::m_defaultSequenceName));
        add(kScriptFlagProperty,
            new tun::MemberPropertyAccessor<C, tun::BooleanType>(&C::m_scriptFlag));
        add(kHideTimeProperty,
            new tun::MemberPropertyAccessor<C, tun::Float32Type>(&C::m_hideTime));
        add(kOffsetProperty, new tun::MemberPropertyAccessor<C, tun::Point3Type>(&C::m_offset));
        add(kAlignShiftProperty,
            new tun::MemberPropertyAccessor<C, tun::Float32Type>(&C::m_alignShift));
        add(kShownProperty, new TQMessagingShownAccessor());
        add(kReadyProperty, new TQMessagingReadyAccessor());
        // The framework gets the address of the table and empties it at shutdown, so it has to be
        // announced again after each refill.
        tun::RegisterBuiltinModelPropertyMap(&table);
    }
    return table;
}

const std::map<tun::BehaviorID, TQNotewayMessaging::Handler>& TQNotewayMessaging::Handlers() {
    // The ids for registering and unregistering are absent on purpose of the table: this component
    // calls those on its owner and does not handle them itself.
    static const std::map<tun::BehaviorID, Handler> handlers = {
        {kLoadedABehavior, &TQNotewayMessaging::OnLoadedA},
        {kLoadedBBehavior, &TQNotewayMessaging::OnLoadedB},
        {kIdleBehavior, &TQNotewayMessaging::OnIdle},
        {kDisplayBehavior, &TQNotewayMessaging::Display},
        {kHideBehavior, &TQNotewayMessaging::OnHide},
        {kUpdateBehavior, &TQNotewayMessaging::UpdateIfShown},
    };
    return handlers;
}

bool TQNotewayMessaging::RunBehavior(tun::BehaviorID id, tov::DataStream* arguments) {
    const auto found = Handlers().find(id);
    // An unknown id has no effect, and the false tells the caller that nothing here handled it.
    if (found == Handlers().end()) return false;
    (this->*found->second)(arguments);
    return true;
}

bool TQNotewayMessaging::ExecuteBehavior(tun::BehaviorDescriptor* descriptor,
                                         tov::DataStream* arguments) {
    return descriptor != nullptr && RunBehavior(descriptor->GetID(), arguments);
}

void TQNotewayMessaging::OnLifecycleEnd(int32_t step) {
    tun::Entity* owner = GetOwner();
    // Without a host the entity neither joins nor registers here; Update tries the registration
    // again later.
    if (owner == nullptr || s_host == nullptr) return;
    if (step == 3) {
        s_host->JoinEntityList(*owner);
        RegisterOwner();
    } else if (step == 4) {
        s_host->LeaveEntityList(*owner);
        UnregisterOwner();
    }
}

void TQNotewayMessaging::UpdateIfShown(tov::DataStream*) {
    // The flag starts true so that preparation can run at all. The first hide then stops the
    // updates until a display sets it again.
    if (m_shown) Update();
}

void TQNotewayMessaging::Update() {
    // The order of the branches is the order of preparation. Once the movie is ready, one update
    // registers if that is still open, the next does the first hide, and later ones compare the
    // time.
    if (!IsReady()) {
        PrepareMovie();
    } else if (!m_registered) {
        RegisterOwner();
    } else if (m_hideRequested) {
        Hide();
        // Starts true and is cleared here, so this branch runs once in the life of the component.
        m_hideRequested = false;
    } else if (s_host != nullptr && s_host->GetGameTime() > double(m_hideTime.Get())) {
        Hide();
    }
}

void TQNotewayMessaging::PrepareMovie() {
    tun::Entity* owner = GetOwner();
    // Waits for both load behaviours, in whichever order they come. Once the movie is ready this
    // returns at once, as nothing sets the flag back.
    if (m_movieReady || !m_loadedA || !m_loadedB || owner == nullptr || s_host == nullptr) return;
    const tun::EntityID self = owner->GetID();
    // The entity names itself as owner of the movie before the host is asked to load it.
    owner->SetPropertyValue(kMovieOwnerProperty, &self, tun::EntityRefType::kDataType);
    // While the movie is loading or missing the flag stays false, so the next update asks again.
    if (s_host->PrepareMovie(*owner) == ITQMessagingHost::kMovieLoaded) m_movieReady = true;
}

void TQNotewayMessaging::RegisterOwner() {
    tun::Entity* owner = GetOwner();
    if (owner == nullptr) return;
    // An owner without a model is called with model id 0.
    const tun::FlatModelID model = owner->GetModel() != nullptr ? owner->GetModel()->GetID() : 0;
    owner->CallImmediateBehavior(kRegisterBehavior, model, nullptr, 0, tun::kInvalidEntityID);
    tun::EntityID link = 0;
    // Success is judged by the link property and not by the call: it must read without error and
    // differ from 0. Otherwise the component stays unregistered and a later update tries again.
    if (owner->GetPropertyValue(kLinkProperty, &link, tun::EntityRefType::kDataType) == 0 &&
        link != 0)
        m_registered = true;
}

void TQNotewayMessaging::UnregisterOwner() {
    tun::Entity* owner = GetOwner();
    // Makes a second call, or one before any registration, do nothing.
    if (!m_registered || owner == nullptr) return;
    const tun::FlatModelID model = owner->GetModel() != nullptr ? owner->GetModel()->GetID() : 0;
    owner->CallImmediateBehavior(kUnregisterBehavior, model, nullptr, 0, tun::kInvalidEntityID);
    // Clears the link so that a later RegisterOwner cannot take the old value for a new
    // registration.
    owner->ResetProperty(kLinkProperty);
    m_registered = false;
}

void TQNotewayMessaging::SetShown(bool shown) {
    // Through the entity, which stores it here and announces the change.
    tun::Entity* owner = GetOwner();
    // The direct write covers a missing owner, a result other than 0 (an unchanged flag included)
    // and a write that succeeded without reaching this component. Whatever the entity answers, the
    // flag ends up as asked.
    if (owner == nullptr ||
        owner->SetPropertyValue(kShownProperty, &shown, tun::BooleanType::kDataType) != 0 ||
        m_shown != shown)
        m_shown = shown;
}

void TQNotewayMessaging::Call(const char* argument) {
    tun::Entity* owner = GetOwner();
    if (owner != nullptr && s_host != nullptr)
        s_host->InvokeActionscript(owner->GetID(), kFunction, argument);
}

void TQNotewayMessaging::Display(tov::DataStream* arguments) {
    TQNotewayMessage message;
    // A payload cut short or with numbers that are not finite shows nothing.
    if (arguments == nullptr || !message.Read(*arguments)) return;
    tun::Entity* owner = GetOwner();
    // A display that comes too early is dropped and not queued.
    if (!IsReady() || !m_registered || owner == nullptr || s_host == nullptr) return;
    // Must happen for the text to go away again: with the flag false, UpdateIfShown would not look
    // at the hide time.
    SetShown(true);
    s_host->ShowEntity(*owner, true);
    tov::Point3 position = message.position;
    position += m_offset.Get();
    // Right alignment moves the text down in y, left and centre move it up by the same amount.
    // With y 10, offset 0.5 and shift 2, right gives 8.5 and the others 12.5; a short payload
    // stays at 10.5.
    if (message.hasOptionalFields)
        position.y += message.align == 1 ? -m_alignShift.Get() : m_alignShift.Get();
    owner->SetPropertyValue(kPositionProperty, &position, tun::Point3Type::kDataType);
    // An absolute game time: shown at 10 for 2.5 seconds, the text is hidden by the first update
    // after 12.5. The sum is made in double and rounded once when stored.
    const float hideTime = static_cast<float>(s_host->GetGameTime() + double(message.duration));
    m_hideTime.SetValue(0, &hideTime);

    // The old sequence is stopped before another is chosen, and its id is cleared, so that when no
    // candidate is found the next display does not stop it a second time.
    if (GetSequence() != ITQMessagingHost::kNoSequence) {
        s_host->DeactivateSequence(*owner, GetSequence());
        // The property is unsigned, so -2 is stored as 4294967294, and GetSequence casts it back
        // before comparing.
        const uint32_t none = static_cast<uint32_t>(ITQMessagingHost::kNoSequence);
        m_sequence.SetValue(0, &none);
    }
    // In order of preference: the message's own name, the default property, the fixed fallback.
    // Empty and unknown names are passed over, and if none is known the text still appears,
    // without an animation.
    const tov::utf8string candidates[] = {
        message.hasOptionalFields ? message.sequenceName : tov::utf8string(),
        m_defaultSequenceName.Get(), tov::utf8string(kFallbackSequence)};
    for (const tov::utf8string& name : candidates) {
        if (name.empty()) continue;
        const int32_t sequence = s_host->FindSequence(*owner, name.c_str());
        if (sequence == ITQMessagingHost::kNoSequence) continue;
        const uint32_t stored = static_cast<uint32_t>(sequence);
        m_sequence.SetValue(0, &stored);
        s_host->PlaySequence(*owner, sequence, m_frequency.Get());
        break;
    }
    // The movie parses the argument itself: the text goes as it is.
    char duration[64];
    // "%f" writes six decimals, so 2.5 seconds with the text "Hi" becomes "Display(Hi,2.500000)".
    // Even the largest float needs fewer than 50 characters, so the buffer is enough.
    std::snprintf(duration, sizeof(duration), "%f", double(message.duration));
    const std::string display =
        std::string("Display(") + message.text.c_str() + "," + duration + ")";
    Call(display.c_str());
    // Sent after the text, and just for payloads that carry an alignment; a short payload sends no
    // align command.
    if (message.hasOptionalFields)
        Call(message.align == 0   ? "Align(Left)"
             : message.align == 1 ? "Align(Right)"
                                  : "Align(Center)");
}

void TQNotewayMessaging::Hide() {
    // Sent even when no text is up, as for the first hide during preparation. The sequence is not
    // stopped here; its id stays stored, and the next Display deactivates it.
    Call("Hide()");
    SetShown(false);
    if (tun::Entity* owner = GetOwner(); owner != nullptr && s_host != nullptr)
        s_host->ShowEntity(*owner, false);
}
