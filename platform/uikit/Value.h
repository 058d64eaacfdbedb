// The UI kit's value: one ActionScript value as the host sees it. A value of
// an object, an array or a display object is managed: it holds one count of
// the kit object it names (through the object interface of the movie that
// made it) and gives it back when it is overwritten or destroyed.
//
// Thread: a value belongs to the thread of its movie (the main thread).
#pragma once

#include <cstdint>
#include <string>

namespace uikit {

class ObjectInterface;
struct KitObject;

// The type word: a kind in the low bits, the managed bit for values that hold
// a kit object, and the kit's conversion request bit.
enum ValueKind : uint32_t {
    kValueUndefined = 0,
    kValueNull = 1,
    kValueBoolean = 2,
    kValueNumber = 3,
    kValueString = 4,
    kValueStringW = 5,
    kValueObject = 6,
    kValueArray = 7,
    kValueDisplayObject = 8,
};
inline constexpr uint32_t kValueManagedBit = 0x40;
inline constexpr uint32_t kValueConvertBit = 0x80;
inline constexpr uint32_t kValueKindMask = 0x8F;

struct DisplayInfo;
struct Matrix2D;
struct Matrix3D;

class Value {
public:
    Value() = default;
    Value(double number) : m_type(kValueNumber), m_number(number) {}
    Value(bool flag) : m_type(kValueBoolean), m_boolean(flag) {}
    Value(const char* text) : m_type(kValueString), m_text(text != nullptr ? text : "") {}
    Value(const std::string& text) : m_type(kValueString), m_text(text) {}
    // A managed value of a kit object (takes a count of it).
    Value(ObjectInterface* objects, KitObject* object, ValueKind kind);
    static Value Null() {
        Value value;
        value.m_type = kValueNull;
        return value;
    }
    Value(const Value& other);
    Value(Value&& other) noexcept;
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;
    ~Value();

    // The kind without the managed and conversion bits.
    ValueKind GetKind() const { return static_cast<ValueKind>(m_type & 0x0F); }
    uint32_t GetTypeWord() const { return m_type; }
    bool IsManaged() const { return (m_type & kValueManagedBit) != 0; }
    bool IsUndefined() const { return GetKind() == kValueUndefined; }
    bool IsNull() const { return GetKind() == kValueNull; }
    bool IsBoolean() const { return GetKind() == kValueBoolean; }
    bool IsNumber() const { return GetKind() == kValueNumber; }
    bool IsString() const { return GetKind() == kValueString; }
    bool IsObject() const {
        return GetKind() == kValueObject || GetKind() == kValueArray ||
               GetKind() == kValueDisplayObject;
    }
    bool IsArray() const { return GetKind() == kValueArray; }
    bool IsDisplayObject() const { return GetKind() == kValueDisplayObject; }

    bool GetBool() const { return m_boolean; }
    double GetNumber() const { return m_number; }
    const char* GetString() const { return m_text.c_str(); }
    const std::string& GetText() const { return m_text; }
    KitObject* GetObject() const { return m_object; }
    ObjectInterface* GetObjectInterface() const { return m_objects; }
    void SetUndefined();
    void SetNull();

    // ---- Object operations (nothing, false or undefined on a value that
    // is no object).
    bool HasMember(const char* name) const;
    bool GetMember(const char* name, Value* out) const;
    bool SetMember(const char* name, const Value& value);
    bool DeleteMember(const char* name);
    // Calls visit(name, value) for every member in the order they were set.
    // The value handed over is the member itself: a visitor reads it and
    // leaves the walked object alone.
    class MemberVisitor {
    public:
        virtual ~MemberVisitor() = default;
        virtual void Visit(const char* name, const Value& value) = 0;
    };
    void VisitMembers(MemberVisitor* visitor) const;
    bool Invoke(const char* name, Value* result, const Value* arguments, uint32_t count);
    bool Invoke(const char* name, Value* result = nullptr) { return Invoke(name, result, nullptr, 0); }

    // ---- Arrays.
    uint32_t GetArraySize() const;
    bool SetArraySize(uint32_t size);
    bool GetElement(uint32_t index, Value* out) const;
    bool SetElement(uint32_t index, const Value& value);
    bool PushBack(const Value& value);
    class ArrayVisitor {
    public:
        virtual ~ArrayVisitor() = default;
        virtual void Visit(uint32_t index, const Value& value) = 0;
    };
    // Elements from `index` on, at most `count` of them (0: to the end).
    void VisitElements(ArrayVisitor* visitor, uint32_t index = 0, uint32_t count = 0) const;

    // ---- Display objects.
    bool GetDisplayInfo(DisplayInfo* info) const;
    bool SetDisplayInfo(const DisplayInfo& info);
    bool GetDisplayMatrix(Matrix2D* matrix) const;
    bool SetDisplayMatrix(const Matrix2D& matrix);
    bool GetMatrix3D(Matrix3D* matrix) const;
    bool SetMatrix3D(const Matrix3D& matrix);
    bool SetText(const char* text);
    bool SetTextHTML(const char* html);
    bool GetText(Value* out) const;
    bool GotoAndStop(const char* label);
    bool GotoAndStop(uint32_t frame);
    bool GotoAndPlay(const char* label);
    bool GotoAndPlay(uint32_t frame);
    // A library symbol as a new child; depth -1 takes the next free depth.
    bool AttachMovie(Value* out, const char* symbol, const char* instance, int32_t depth = -1,
                     const Value* initialObject = nullptr);

private:
    void Take();
    void Drop();

    ObjectInterface* m_objects = nullptr;
    uint32_t m_type = kValueUndefined;
    union {
        double m_number = 0.0;
        bool m_boolean;
        KitObject* m_object;
    };
    std::string m_text;
};

// Display properties, with the bits of SetDisplayInfo that say which fields
// are set.
struct DisplayInfo {
    enum : uint32_t {
        kX = 0x1, kY = 0x2, kRotation = 0x4, kXScale = 0x8, kYScale = 0x10, kAlpha = 0x20,
        kVisible = 0x40, kZ = 0x80, kXRotation = 0x100, kYRotation = 0x200, kZScale = 0x400,
    };
    uint32_t flags = 0;
    double x = 0, y = 0, rotation = 0, xscale = 100, yscale = 100, alpha = 100;
    bool visible = true;
    double z = 0, xrotation = 0, yrotation = 0, zscale = 100;
};

// A 2D transformation: rows (a, b, tx) and (c, d, ty).
struct Matrix2D {
    float m[2][3] = {{1, 0, 0}, {0, 1, 0}};
};
// Row-major 4 x 4.
struct Matrix3D {
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

}  // namespace uikit
