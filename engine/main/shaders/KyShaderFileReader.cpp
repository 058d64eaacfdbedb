// Bounded reads of shader files.
#include "engine/main/shaders/KyShaderFileReader.h"

#include "tov/Memory/Memory.h"

// Bytes between the file position and its end, and the bound each read checks first. A failed Tell
// (negative) or a position at or past the end counts as 0, so the unsigned subtraction cannot
// wrap.
uint32_t KyShaderFileReader::BytesLeft() const {
    const uint32_t size = m_file.GetSize();
    const int32_t position = m_file.Tell();
    return position >= 0 && static_cast<uint32_t>(position) < size ? size - static_cast<uint32_t>(position) : 0;
}

bool KyShaderFileReader::ReadUInt32(uint32_t& value) {
    static constexpr uint32_t kWord = 4;
    uint32_t read = 0;
    // A failed read leaves the caller's value as it was, since only a complete word is copied out
    // of the local.
    if (!m_good || BytesLeft() < 4 || m_file.ReadComponents(&read, 4, &kWord, 1) != 4) return Fail();
    value = read;
    return true;
}

bool KyShaderFileReader::ReadInt32(int32_t& value) {
    uint32_t read = 0;
    if (!ReadUInt32(read)) return false;
    value = static_cast<int32_t>(read);
    return true;
}

bool KyShaderFileReader::ReadBytes(uint8_t* bytes, uint32_t count) {
    if (!m_good || BytesLeft() < count || m_file.Read(bytes, count) != count) return Fail();
    return true;
}

bool KyShaderFileReader::ReadText(KyFixedString& text) {
    uint32_t length = 0;
    if (!ReadUInt32(length)) return false;
    if (length == 0) {
        text = KyFixedString();
        return true;
    }
    // Checked before allocating, so a corrupt length cannot ask for a huge block.
    if (length > BytesLeft() || length >= tov::InternedString::kMaxLength) return Fail();
    // Names are short; a long one takes a block of its own until interned.
    char stackBuffer[1024];
    // Length 1023 still fits the stack buffer with its terminator; 1024 takes a block, which is
    // freed below whether or not the read succeeds.
    char* buffer = length < sizeof(stackBuffer) ? stackBuffer : static_cast<char*>(tov::Malloc(length + 1));
    if (buffer == nullptr) return Fail();
    const bool read = ReadBytes(reinterpret_cast<uint8_t*>(buffer), length);
    buffer[read ? length : 0] = '\0';
    if (read) text = KyFixedString(buffer);
    if (buffer != stackBuffer) tov::Free(buffer);
    return read;
}

bool KyShaderFileReader::ReadCount(uint32_t& count, uint32_t minimumSize, uint32_t limit) {
    uint32_t read = 0;
    if (!ReadUInt32(read)) return false;
    // The product is taken in 64 bits: 0x40000000 records of 8 bytes would wrap to 0 in 32 bits
    // and pass.
    if (read > limit || static_cast<uint64_t>(read) * minimumSize > BytesLeft()) return Fail();
    count = read;
    return true;
}
