// KyString: the engine's counted text for generated strings (shader code,
// descriptions). The handle points at the characters; a header of three u32
// (buffer size with header and terminator, reference count, length) sits in
// front of them. Copies made by assignment share one buffer, and every change
// first makes the buffer its own (copy on write). A null handle is the null
// string, which reads as empty.
//
// The count changes with interlocked operations, so strings that share a
// buffer may live on different threads; one string object is used by one
// thread at a time.
#pragma once

#include <cstdint>

class KyString {
public:
    // Failure of Find.
    static constexpr int32_t kNotFound = -1;

    KyString() = default;
    // Empty text with room for `capacity` characters.
    explicit KyString(uint32_t capacity);
    // A copy of the text; null stays the null string.
    KyString(const char* text);
    // A buffer of its own holding the other's text.
    KyString(const KyString& other);
    // "%d"
    explicit KyString(int32_t value);
    ~KyString();

    // Shares the other's buffer.
    KyString& operator=(const KyString& other);
    // Reuses the buffer when it is unshared and large enough.
    KyString& operator=(const char* text);

    // "" for the null string.
    const char* GetText() const { return m_text != nullptr ? m_text : ""; }
    // Null for the null string.
    const char* GetHandle() const { return m_text; }
    uint32_t Length() const;
    // The null string or no characters.
    bool IsEmpty() const { return Length() == 0; }
    // Room for characters before the buffer must grow.
    uint32_t GetCapacity() const;
    // Strings sharing this buffer, this one included; 0 for the null string.
    uint32_t GetReferenceCount() const;

    // strcmp's sign; a null string sorts before any text: null against text
    // answers minus the text's first character, text against null its first
    // character, null against null 0.
    int32_t Compare(const char* text) const;
    int32_t CompareNoCase(const char* text) const;
    bool operator==(const char* text) const { return Compare(text) == 0; }

    // The leading number of the text (the "C" locale's syntax). True when it
    // is not 0, or when the text holds a '-' or a '0' (a text of zero).
    bool ToFloat(float& value) const;
    bool ToInt(int32_t& value) const;

    // Index of the first occurrence from `start`; kNotFound for an empty
    // string or pattern, or no occurrence.
    int32_t Find(const char* pattern, uint32_t start = 0) const;
    // [begin, end) when begin < end <= Length(), else the null string.
    KyString GetSubstring(uint32_t begin, uint32_t end) const;

    // ASCII A to Z become a to z, in place.
    void ToLower();
    // Room for `count` more characters, the text kept.
    bool Reserve(uint32_t count);
    // Appends; appending a string to itself doubles it.
    bool Concatenate(const char* text);
    bool Concatenate(const KyString& other);
    // printf into the string, growing the buffer as the text needs.
    bool Format(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // The buffer size the size rule gives for `length` characters.
    static uint32_t GetBufferSize(uint32_t length);

private:
    struct Header {
        uint32_t bufferSize;  // header, characters and terminator
        uint32_t references;  // interlocked
        uint32_t length;
    };
    static constexpr uint32_t kHeaderSize = sizeof(Header);

    Header* GetHeader() const { return reinterpret_cast<Header*>(m_text - kHeaderSize); }
    // A new unshared buffer of `bufferSize` bytes holding `length` characters
    // of `text` (which may be this string's own); null when memory is out.
    static char* Allocate(uint32_t bufferSize, const char* text, uint32_t length);
    static void Release(char* text);
    // Unshares the buffer, making sure it holds `length` characters.
    bool MakeUnique(uint32_t length);

    char* m_text = nullptr;
};
