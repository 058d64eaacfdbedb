// Values: the counts of managed values and the forwarding of object
// operations to the movie's object interface.
#include "platform/uikit/Value.h"

#include <utility>

#include "platform/uikit/ObjectInterface.h"

namespace uikit {

Value::Value(ObjectInterface* objects, KitObject* object, ValueKind kind) {
    if (objects == nullptr || object == nullptr) {
        m_type = kValueNull;
        return;
    }
    m_objects = objects;
    m_object = object;
    m_type = kind | kValueManagedBit;
    Take();
}

Value::Value(const Value& other) : m_objects(other.m_objects), m_type(other.m_type), m_text(other.m_text) {
    m_number = other.m_number;
    if (IsManaged()) m_object = other.m_object;
    Take();
}

Value::Value(Value&& other) noexcept
    : m_objects(std::exchange(other.m_objects, nullptr)),
      m_type(std::exchange(other.m_type, kValueUndefined)),
      m_text(std::move(other.m_text)) {
    m_number = other.m_number;
    if (IsManaged()) m_object = other.m_object;
}

Value& Value::operator=(const Value& other) {
    if (this == &other) return *this;
    Value copy(other);
    *this = std::move(copy);
    return *this;
}

Value& Value::operator=(Value&& other) noexcept {
    if (this == &other) return *this;
    // The old object goes after the new value is in place: dropping it may
    // free objects that the new value's source still reaches.
    Value old;
    old.m_objects = m_objects;
    old.m_type = m_type;
    old.m_number = m_number;
    if (IsManaged()) old.m_object = m_object;
    m_objects = std::exchange(other.m_objects, nullptr);
    m_type = std::exchange(other.m_type, kValueUndefined);
    m_text = std::move(other.m_text);
    m_number = other.m_number;
    if (IsManaged()) m_object = other.m_object;
    return *this;
}

Value::~Value() { Drop(); }

void Value::Take() {
    if (IsManaged() && m_objects != nullptr) m_objects->AddRef(m_object);
}

void Value::Drop() {
    if (IsManaged() && m_objects != nullptr) m_objects->Release(m_object);
    m_objects = nullptr;
    m_type = kValueUndefined;
    m_number = 0.0;
}

void Value::SetUndefined() {
    Drop();
    m_text.clear();
}

void Value::SetNull() {
    SetUndefined();
    m_type = kValueNull;
}

#define FV_UIKIT_OBJECT_CALL(fallback, call)                      \
    if (!IsObject() || m_objects == nullptr) return fallback;     \
    return m_objects->call

bool Value::HasMember(const char* name) const {
    FV_UIKIT_OBJECT_CALL(false, HasMember(m_object, name));
}
bool Value::GetMember(const char* name, Value* out) const {
    FV_UIKIT_OBJECT_CALL(false, GetMember(m_object, name, out));
}
bool Value::SetMember(const char* name, const Value& value) {
    FV_UIKIT_OBJECT_CALL(false, SetMember(m_object, name, value));
}
bool Value::DeleteMember(const char* name) {
    FV_UIKIT_OBJECT_CALL(false, DeleteMember(m_object, name));
}
void Value::VisitMembers(MemberVisitor* visitor) const {
    if (!IsObject() || m_objects == nullptr || visitor == nullptr) return;
    m_objects->VisitMembers(m_object, visitor);
}
bool Value::Invoke(const char* name, Value* result, const Value* arguments, uint32_t count) {
    FV_UIKIT_OBJECT_CALL(false, Invoke(m_object, name, result, arguments, count));
}
uint32_t Value::GetArraySize() const {
    if (!IsArray() || m_objects == nullptr) return 0;
    return m_objects->GetArraySize(m_object);
}
bool Value::SetArraySize(uint32_t size) {
    if (!IsArray() || m_objects == nullptr) return false;
    return m_objects->SetArraySize(m_object, size);
}
bool Value::GetElement(uint32_t index, Value* out) const {
    if (!IsArray() || m_objects == nullptr) return false;
    return m_objects->GetElement(m_object, index, out);
}
bool Value::SetElement(uint32_t index, const Value& value) {
    if (!IsArray() || m_objects == nullptr) return false;
    return m_objects->SetElement(m_object, index, value);
}
bool Value::PushBack(const Value& value) { return SetElement(GetArraySize(), value); }
void Value::VisitElements(ArrayVisitor* visitor, uint32_t index, uint32_t count) const {
    if (!IsArray() || m_objects == nullptr || visitor == nullptr) return;
    m_objects->VisitElements(m_object, visitor, index, count);
}
bool Value::GetDisplayInfo(DisplayInfo* info) const {
    FV_UIKIT_OBJECT_CALL(false, GetDisplayInfo(m_object, info));
}
bool Value::SetDisplayInfo(const DisplayInfo& info) {
    FV_UIKIT_OBJECT_CALL(false, SetDisplayInfo(m_object, info));
}
bool Value::GetDisplayMatrix(Matrix2D* matrix) const {
    FV_UIKIT_OBJECT_CALL(false, GetDisplayMatrix(m_object, matrix));
}
bool Value::SetDisplayMatrix(const Matrix2D& matrix) {
    FV_UIKIT_OBJECT_CALL(false, SetDisplayMatrix(m_object, matrix));
}
bool Value::GetMatrix3D(Matrix3D* matrix) const {
    FV_UIKIT_OBJECT_CALL(false, GetMatrix3D(m_object, matrix));
}
bool Value::SetMatrix3D(const Matrix3D& matrix) {
    FV_UIKIT_OBJECT_CALL(false, SetMatrix3D(m_object, matrix));
}
bool Value::SetText(const char* text) { FV_UIKIT_OBJECT_CALL(false, SetText(m_object, text, false)); }
bool Value::SetTextHTML(const char* html) { FV_UIKIT_OBJECT_CALL(false, SetText(m_object, html, true)); }
bool Value::GetText(Value* out) const { FV_UIKIT_OBJECT_CALL(false, GetText(m_object, out)); }
bool Value::GotoAndStop(const char* label) {
    FV_UIKIT_OBJECT_CALL(false, GotoFrame(m_object, label, 0, false));
}
bool Value::GotoAndStop(uint32_t frame) {
    FV_UIKIT_OBJECT_CALL(false, GotoFrame(m_object, nullptr, frame, false));
}
bool Value::GotoAndPlay(const char* label) {
    FV_UIKIT_OBJECT_CALL(false, GotoFrame(m_object, label, 0, true));
}
bool Value::GotoAndPlay(uint32_t frame) {
    FV_UIKIT_OBJECT_CALL(false, GotoFrame(m_object, nullptr, frame, true));
}
bool Value::AttachMovie(Value* out, const char* symbol, const char* instance, int32_t depth,
                        const Value* initialObject) {
    FV_UIKIT_OBJECT_CALL(false, AttachMovie(m_object, out, symbol, instance, depth, initialObject));
}

#undef FV_UIKIT_OBJECT_CALL

}  // namespace uikit
