// The engine's counted text.
#include "engine/main/system/KyString.h"

#include <locale.h>

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "tov/Memory/Memory.h"
#include "tov/System/TextHelpers.h"

namespace {

// Buffers come in these sizes while they are small (255 keeps a size the
// byte-sized tables of older code can name).
constexpr uint32_t kSteps[] = {32, 64, 128, 255, 512, 1024};

// The function-local static is created by the first call, once even when threads race for it, and
// stays until the process ends. ToFloat needs it because strtod follows the process locale, where
// "1.5" could stop at the point.
locale_t CLocale() {
    static const locale_t kLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return kLocale;
}

// The "-0" rule: a text of zero converts successfully.
bool MayBeZero(const char* text) {
    // The search covers the whole text, not just its leading number: "x0" converts to 0 and still
    // answers true, while "abc" answers false.
    return std::strpbrk(text, "-0") != nullptr;
}

// The byte is read as unsigned, as strcmp does, so a first byte of 0xC3 gives -195 and not a
// positive number. An empty text gives 0, which makes the null string and "" compare equal.
int32_t CompareNull(const char* text) {
    return -static_cast<int32_t>(static_cast<unsigned char>(text[0]));
}

}  // namespace

uint32_t KyString::GetBufferSize(uint32_t length) {
    // With the 12-byte header, length 18 makes a request of 31 and gets the 32-byte step. Length
    // 19 makes 32, and as a step must be larger than the request, it gets 64.
    const uint32_t request = length == 0 ? kHeaderSize + 2 : length + kHeaderSize + 1;
    for (uint32_t step : kSteps)
        if (step > request) return step;
    // Past the steps the size follows the text closely: length 2000 requests 2013 bytes and gets
    // 2014, which leaves room for one more character.
    return request + 1;
}

char* KyString::Allocate(uint32_t bufferSize, const char* text, uint32_t length) {
    // The caller must pass a size that covers header, text and terminator; nothing here checks it
    // against the length. With length 0 the text is not read, so it may be null.
    auto* header = static_cast<Header*>(tov::Malloc(bufferSize));
    if (header == nullptr) return nullptr;
    header->bufferSize = bufferSize;
    header->references = 1;
    header->length = length;
    // The handle handed out points past the header, so Release has to step back by the same 12
    // bytes before it frees.
    char* characters = reinterpret_cast<char*>(header) + kHeaderSize;
    if (length > 0) std::memcpy(characters, text, length);
    characters[length] = '\0';
    return characters;
}

void KyString::Release(char* text) {
    if (text == nullptr) return;
    auto* header = reinterpret_cast<Header*>(text - kHeaderSize);
    // fetch_sub answers the count before the decrease, so 1 means this was the last holder. The
    // acquire-release order makes the other holders' work on the buffer visible before it is
    // freed.
    if (std::atomic_ref<uint32_t>(header->references).fetch_sub(1, std::memory_order_acq_rel) == 1)
        tov::Free(header);
}

KyString::KyString(uint32_t capacity) {
    m_text = Allocate(GetBufferSize(capacity), nullptr, 0);
}

KyString::KyString(const char* text) {
    if (text == nullptr) return;
    const auto length = static_cast<uint32_t>(std::strlen(text));
    m_text = Allocate(GetBufferSize(length), text, length);
}

KyString::KyString(const KyString& other) {
    if (other.m_text == nullptr) return;
    // Unlike assignment, this copies the characters. The new buffer is sized by the text, so spare
    // room in the other string is not carried over. Concatenate counts on the copy being separate.
    const uint32_t length = other.Length();
    m_text = Allocate(GetBufferSize(length), other.m_text, length);
}

KyString::KyString(int32_t value) {
    // The longest result, "-2147483648", takes 11 characters and a terminator.
    char text[16];
    const int32_t length = tov::Snprintf(text, sizeof(text), "%d", value);
    m_text = Allocate(GetBufferSize(static_cast<uint32_t>(length)), text, static_cast<uint32_t>(length));
}

KyString::~KyString() {
    Release(m_text);
}

KyString& KyString::operator=(const KyString& other) {
    // Equal handles cover self-assignment, strings that already share and two null strings; the
    // count must not change for them.
    if (other.m_text == m_text) return *this;
    // Relaxed order is enough for the increase: the other string holds a reference throughout, so
    // the buffer cannot go away meanwhile.
    if (other.m_text != nullptr)
        std::atomic_ref<uint32_t>(other.GetHeader()->references).fetch_add(1, std::memory_order_relaxed);
    Release(m_text);
    m_text = other.m_text;
    return *this;
}

KyString& KyString::operator=(const char* text) {
    if (text == nullptr) {
        Release(m_text);
        m_text = nullptr;
        return *this;
    }
    // The string's own text is already in place, so nothing is copied and a shared buffer stays
    // shared.
    if (m_text != nullptr && text == m_text) return *this;
    const auto length = static_cast<uint32_t>(std::strlen(text));
    // Writing in place is allowed only to the sole holder; otherwise the strings that share the
    // buffer would change too.
    if (m_text != nullptr && GetReferenceCount() == 1 && length <= GetCapacity()) {
        // memmove: the text may be a part of this very buffer.
        std::memmove(m_text, text, length);
        m_text[length] = '\0';
        GetHeader()->length = length;
        return *this;
    }
    // The copy is made before the old buffer is released, because the text may point into it. When
    // memory is out, the string keeps its old text.
    char* copy = Allocate(GetBufferSize(length), text, length);
    if (copy == nullptr) return *this;
    Release(m_text);
    m_text = copy;
    return *this;
}

uint32_t KyString::Length() const {
    return m_text != nullptr ? GetHeader()->length : 0;
}

uint32_t KyString::GetCapacity() const {
    // A 32-byte buffer has room for 32 - 12 - 1 = 19 characters.
    return m_text != nullptr ? GetHeader()->bufferSize - kHeaderSize - 1 : 0;
}

uint32_t KyString::GetReferenceCount() const {
    if (m_text == nullptr) return 0;
    return std::atomic_ref<uint32_t>(GetHeader()->references).load(std::memory_order_relaxed);
}

bool KyString::MakeUnique(uint32_t length) {
    // A count of 1 cannot rise during the call: only a holder can share the buffer, and this
    // object is the sole one.
    if (m_text != nullptr && GetReferenceCount() == 1 && length <= GetCapacity()) return true;
    const uint32_t keep = Length() < length ? Length() : length;
    // The null string comes through here as well, with nothing to keep, and leaves with an empty
    // buffer of its own instead of a null handle.
    char* copy = Allocate(GetBufferSize(length), m_text, keep);
    if (copy == nullptr) return false;
    Release(m_text);
    m_text = copy;
    return true;
}

// ---- Comparison and conversion

int32_t KyString::Compare(const char* text) const {
    if (m_text == nullptr || text == nullptr) {
        // At least one side is null here, so the pointers are equal only when both are.
        if (m_text == text) return 0;
        return m_text == nullptr ? CompareNull(text) : -CompareNull(m_text);
    }
    return std::strcmp(m_text, text);
}

int32_t KyString::CompareNoCase(const char* text) const {
    if (m_text == nullptr || text == nullptr) return Compare(text);
    return tov::Stricmp(m_text, text);
}

bool KyString::ToFloat(float& value) const {
    const char* text = GetText();
    // No end pointer is asked for, so text after the number is ignored: "1.5px" gives 1.5.
    value = static_cast<float>(strtod_l(text, nullptr, CLocale()));
    return value != 0.0f || MayBeZero(text);
}

bool KyString::ToInt(int32_t& value) const {
    const char* text = GetText();
    // The wide result lets the next line clamp what does not fit: "3000000000" gives 2147483647.
    // With base 10, "0x10" reads as 0 and counts as a successful zero.
    const long long number = std::strtoll(text, nullptr, 10);
    value = number > INT32_MAX ? INT32_MAX : number < INT32_MIN ? INT32_MIN : static_cast<int32_t>(number);
    return value != 0 || MayBeZero(text);
}

// ---- Search and pieces

int32_t KyString::Find(const char* pattern, uint32_t start) const {
    if (IsEmpty() || pattern == nullptr || pattern[0] == '\0' || start >= Length()) return kNotFound;
    const char* found = std::strstr(m_text + start, pattern);
    // The index counts from the start of the text, not from `start`: looking for "b" in "abcb"
    // from 2 answers 3.
    return found != nullptr ? static_cast<int32_t>(found - m_text) : kNotFound;
}

KyString KyString::GetSubstring(uint32_t begin, uint32_t end) const {
    KyString piece;
    if (begin >= end || end > Length()) return piece;
    piece.m_text = Allocate(GetBufferSize(end - begin), m_text + begin, end - begin);
    return piece;
}

// ---- Changes

void KyString::ToLower() {
    // Unsharing comes first, so strings that shared the buffer keep their capitals. If it fails,
    // the text stays as it was.
    if (m_text == nullptr || !MakeUnique(Length())) return;
    for (char* c = m_text; *c != '\0'; ++c)
        if (*c >= 'A' && *c <= 'Z') *c = static_cast<char>(*c - 'A' + 'a');
}

bool KyString::Reserve(uint32_t count) {
    return MakeUnique(Length() + count);
}

bool KyString::Concatenate(const char* text) {
    if (text == nullptr || text[0] == '\0') return true;
    const uint32_t length = Length();
    const auto added = static_cast<uint32_t>(std::strlen(text));
    // The text may live in this buffer, which Reserve may replace.
    const bool own = m_text != nullptr && text >= m_text && text <= m_text + length;
    const KyString hold = own ? KyString(text) : KyString();
    const char* source = own ? hold.m_text : text;
    if (!Reserve(added)) return false;
    // Source and destination cannot overlap, as memcpy demands: a text from this buffer was copied
    // into `hold` first.
    std::memcpy(m_text + length, source, added);
    m_text[length + added] = '\0';
    GetHeader()->length = length + added;
    return true;
}

bool KyString::Concatenate(const KyString& other) {
    if (other.m_text == m_text) {
        // Sharing (or being) this buffer: take the text before it changes.
        const KyString copy(other);
        return Concatenate(copy.GetText());
    }
    return Concatenate(other.GetText());
}

bool KyString::Format(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    va_list measure;
    va_copy(measure, arguments);
    // Measuring uses up an argument list, so it gets its own copy and the original is left for the
    // real print.
    const int32_t needed = tov::GetFormattedLength(format, measure);
    va_end(measure);
    if (needed < 0) {
        va_end(arguments);
        return false;
    }
    // The usable size doubles, each step rounded up by the size rule.
    uint32_t usable = m_text != nullptr ? GetCapacity() : GetBufferSize(0) - kHeaderSize - 1;
    while (usable < static_cast<uint32_t>(needed)) usable = GetBufferSize(usable * 2) - kHeaderSize - 1;
    // A null string that needs 30 characters starts at 19 usable, then takes GetBufferSize(38) =
    // 64 bytes, 51 usable. Printing into a new buffer lets the arguments point into the present
    // text, which is released only afterwards.
    char* buffer = Allocate(usable + kHeaderSize + 1, nullptr, 0);
    if (buffer == nullptr) {
        va_end(arguments);
        return false;
    }
    tov::Vsnprintf(buffer, usable + 1, format, arguments);
    va_end(arguments);
    // Allocate stored length 0, so the measured length has to be entered by hand.
    reinterpret_cast<Header*>(buffer - kHeaderSize)->length = static_cast<uint32_t>(needed);
    Release(m_text);
    m_text = buffer;
    return true;
}
