// Extra data: small named values that tools and game code attach to named
// scene objects (tags, numbers, colours, vectors, strings, string lists with
// a selected index, raw bytes). Each class owns its payload.
#pragma once

#include <cstdint>

#include "engine/main/math/KyMath.h"
#include "engine/main/object/KyObject.h"
#include "tov/Strings/InternedString.h"

// Base of the payload classes below. It holds only the name; a subclass adds its value and
// overrides load, save, comparison and debug output for it. Load and save of a class must handle
// the same fields in the same order, because the stream is plain binary.
class KyExtraData : public KyObject {
    KY_DECLARE_RTTI
public:
    KyExtraData() = default;
    ~KyExtraData() override = default;

    const KyFixedString& GetName() const { return m_pcName; }
    void SetName(const KyFixedString& name) { m_pcName = name; }

    // Both answers default to true and are virtual, so a subclass can opt out; no class in this
    // header does.
    virtual bool IsStreamable() const { return true; }
    virtual bool IsCloneable() const { return true; }

    void LoadBinary(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

protected:
    // Takes the clone as a KyExtraData, so it can deal with the base part alone. A subclass has to
    // bring over its own payload, and one that holds a raw pointer must give the clone its own
    // allocation, or two objects would own the same memory.
    void CopyMembers(KyExtraData* clone, KyCloneContext& context);
    // The base test of every subclass: exactly the same class, same name.
    bool IsSameItem(const KyObject* other) const;

private:
    KyFixedString m_pcName;
};


class KyColorExtraData : public KyExtraData {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyColorExtraData)
    KyColorExtraData() = default;
    explicit KyColorExtraData(const KyColorA& color) : m_kColor(color) {}
    // A colour without alpha becomes fully opaque: (0.2, 0.4, 0.6) is stored as {0.2, 0.4, 0.6,
    // 1.0}. This differs from SetValue with a KyColor, which keeps the alpha already held.
    explicit KyColorExtraData(const KyColor& color) : m_kColor{color.r, color.g, color.b, 1.0f} {}
    const KyColorA& GetValue() const { return m_kColor; }
    // Replaces all four channels and stores them as given, without clamping to 0..1.
    void SetValue(float r, float g, float b, float a) { m_kColor = {r, g, b, a}; }
    // Alpha stays as it is.
    void SetValue(const KyColor& color) { m_kColor = {color.r, color.g, color.b, m_kColor.a}; }
    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    // The default is opaque black, not transparent black.
    KyColorA m_kColor{0.0f, 0.0f, 0.0f, 1.0f};
};

class KyFloatExtraData : public KyExtraData {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyFloatExtraData)
    KyFloatExtraData() = default;
    explicit KyFloatExtraData(float value) : m_fValue(value) {}
    float GetValue() const { return m_fValue; }
    void SetValue(float value) { m_fValue = value; }
    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    float m_fValue = 0.0f;
};

class KyFloatsExtraData : public KyExtraData {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyFloatsExtraData)
    KyFloatsExtraData() = default;
    // The member initialisers run before this body, so SetArray starts from a size of 0 and a null
    // pointer, not from garbage.
    KyFloatsExtraData(uint32_t count, const float* values) { SetArray(count, values); }
    // The array is held through a raw pointer, so it needs a release of its own, which the
    // single-value classes do without.
    ~KyFloatsExtraData() override;
    uint32_t GetSize() const { return m_uiSize; }
    // Points at the object's own storage, valid for GetSize() entries. Do not keep it across a
    // SetArray call or past the object's life.
    const float* GetArray() const { return m_pfValue; }
    // Copies the values; a null array or a count of 0 leaves it empty.
    void SetArray(uint32_t count, const float* values);
    bool SetValue(uint32_t index, float value);
    // An index out of range reads as 0, which looks the same as a stored 0. With three values,
    // index 2 reads the last one and index 3 gives 0.0; compare with GetSize() where the
    // difference matters.
    float GetValue(uint32_t index) const { return index < m_uiSize ? m_pfValue[index] : 0.0f; }
    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    // Must match the number of entries behind m_pfValue: GetValue checks this number alone before
    // it reads through the pointer, so the two have to change together.
    uint32_t m_uiSize = 0;
    float* m_pfValue = nullptr;
};

class KyBooleanExtraData : public KyExtraData {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyBooleanExtraData)
    KyBooleanExtraData() = default;
    explicit KyBooleanExtraData(bool value) : m_bValue(value) {}
    bool GetValue() const { return m_bValue; }
    void SetValue(bool value) { m_bValue = value; }
    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    bool m_bValue = false;
};

class KyIntegerExtraData : public KyExtraData {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyIntegerExtraData)
    KyIntegerExtraData() = default;
    explicit KyIntegerExtraData(int32_t value) : m_iValue(value) {}
    int32_t GetValue() const { return m_iValue; }
    void SetValue(int32_t value) { m_iValue = value; }
    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    int32_t m_iValue = 0;
};

// The integer counterpart of KyFloatsExtraData, but without access to single entries: callers read
// through GetArray() and must check the index against GetSize() themselves.
class KyIntegersExtraData : public KyExtraData {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyIntegersExtraData)
    KyIntegersExtraData() = default;
    KyIntegersExtraData(uint32_t count, const int32_t* values) { SetArray(count, values); }
    ~KyIntegersExtraData() override;
    uint32_t GetSize() const { return m_uiSize; }
    const int32_t* GetArray() const { return m_piValue; }
    void SetArray(uint32_t count, const int32_t* values);
    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    uint32_t m_uiSize = 0;
    int32_t* m_piValue = nullptr;
};

class KyVectorExtraData : public KyExtraData {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyVectorExtraData)
    KyVectorExtraData() = default;
    // Gives four consecutive floats inside the object, in the order x, y, z, w; the pointer lives
    // no longer than the object.
    const float* GetValue() const { return m_afVector; }
    void SetValue(float x, float y, float z, float w) {
        m_afVector[0] = x;
        m_afVector[1] = y;
        m_afVector[2] = z;
        m_afVector[3] = w;
    }
    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    float m_afVector[4] = {};
};

class KyStringExtraData : public KyExtraData {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyStringExtraData)
    KyStringExtraData() = default;
    explicit KyStringExtraData(const KyFixedString& value) : m_kString(value) {}
    const KyFixedString& GetValue() const { return m_kString; }
    void SetValue(const KyFixedString& value) { m_kString = value; }
    void LoadBinary(KyStream& stream) override;
    // The payload here is a second KyFixedString besides the name. It is private to this class, so
    // the base version cannot reach it.
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    KyFixedString m_kString;
};

// A list of owned C strings (null entries allowed).
class KyStringsExtraData : public KyExtraData {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyStringsExtraData)
    KyStringsExtraData() = default;
    ~KyStringsExtraData() override;
    uint32_t GetSize() const { return m_uiSize; }
    // Null has two meanings: the index is out of range, or the entry itself is null. Only a
    // comparison with GetSize() tells them apart.
    const char* GetValue(uint32_t index) const { return index < m_uiSize ? m_ppcValue[index] : nullptr; }
    // Copies the texts; false when memory is out (the list is then empty).
    bool SetArray(uint32_t count, const char* const* values);
    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

protected:
    void FreeStrings();
    // Takes the other list by its own type, so the caller must have made sure of the class before
    // it casts a KyObject to get here.
    bool StringsEqual(const KyStringsExtraData& other) const;

    // Protected, unlike the payloads of the other classes, so that KySwitchStringExtraData can
    // work on the same list.
    uint32_t m_uiSize = 0;
    // Ownership has two levels: the array of pointers and each text it points to. Releasing only
    // the array would leak the texts.
    char** m_ppcValue = nullptr;
};

// A string list with a selected index (-1: none).
class KySwitchStringExtraData : public KyStringsExtraData {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KySwitchStringExtraData)
    KySwitchStringExtraData() = default;
    // Passing the result straight to GetValue() is harmless for "none": -1 converts to 4294967295,
    // which is never below m_uiSize, so the text comes back null.
    int32_t GetIndex() const { return m_iIndex; }
    // The index is not checked against the list. SetArray belongs to the base class and cannot see
    // m_iIndex, so replacing the list leaves the selection as it was; set it again when the
    // entries change.
    void SetIndex(int32_t index) { m_iIndex = index; }
    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    int32_t m_iIndex = -1;
};

class KyBinaryExtraData : public KyExtraData {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyBinaryExtraData)
    KyBinaryExtraData() = default;
    ~KyBinaryExtraData() override;
    uint32_t GetSize() const { return m_uiSize; }
    const uint8_t* GetData() const { return m_pcBinaryData; }
    // Copies the bytes; false when memory is out.
    bool SetData(uint32_t size, const void* bytes);
    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    uint32_t m_uiSize = 0;
    // Null until data is set, and paired with m_uiSize, which counts bytes.
    uint8_t* m_pcBinaryData = nullptr;
};

// Kept only for older files: it reads nothing, and every item is removed
// from its owner once the file is linked.
class KyVertWeightsExtraData : public KyExtraData {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyVertWeightsExtraData)
    KyVertWeightsExtraData() = default;
    // Does not call the base version either, so not even the name is taken from the stream;
    // SaveBinary likewise writes nothing.
    void LoadBinary(KyStream& stream) override {}
    void SaveBinary(KyStream& stream) override {}
    bool RegisterForSave(KyStream& stream) override;
    // There is no payload to compare, so the same class and name is full equality.
    bool IsEqual(const KyObject* other) const override { return IsSameItem(other); }
};
