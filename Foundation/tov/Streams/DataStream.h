// The byte stream in which messages, properties and script data travel: a
// growable buffer, a position, and a shared record of the data's byte order.
#pragma once

#include <cstdint>
#include <string_view>

#include "tov/Memory/Memory.h"
#include "tov/Object/SmartPointer.h"
#include "tov/Streams/StreamInfo.h"
#include "tov/Strings/utf8string.h"

namespace tov {

// Multi-byte values are written in the byte order of the stream's StreamInfo,
// swapped from the host's when the two differ. Every read is bounded by the
// size written so far: a read that finds too few bytes answers false and
// leaves its destination and the position as they were. Writes answer false
// when the stream is read-only or cannot grow. One thread at a time.
class DataStream {
public:
    TOV_DECLARE_ALLOCATION

    // An empty writable stream of that capacity with a new StreamInfo in the
    // host's byte order.
    explicit DataStream(uint32_t capacity = 1024);
    // Copies the other's written bytes (in a buffer of its capacity), its size
    // and position, and shares its StreamInfo.
    DataStream(const DataStream& other, bool readOnly = false);
    DataStream& operator=(const DataStream&) = delete;
    virtual ~DataStream();

    // Plain count: streams belong to one thread at a time. Starts at 0.
    void IncRefCount() { ++m_refCount; }
    void DecRefCount() {
        if (--m_refCount == 0) delete this;
    }
    int32_t GetRefCount() const { return m_refCount; }

    const uint8_t* GetBuffer() const { return m_buffer; }
    uint32_t GetCapacity() const { return m_capacity; }
    // Bytes written so far; reads stop here.
    uint32_t GetSize() const { return m_size; }
    // Offset of the next byte to read or write.
    uint32_t GetPosition() const { return m_position; }
    bool IsEof() const { return m_position >= m_size; }
    bool IsReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    StreamInfo* GetStreamInfo() const { return m_info; }
    // Whether multi-byte values are reversed between the host and the stream.
    bool NeedsSwap() const;

    // False (position unchanged) when offset is beyond the size.
    bool Seek(uint32_t offset);
    // Back to the start; the size is kept.
    void Reset() { m_position = 0; }

    bool WriteRawBuffer(const void* bytes, uint32_t count);
    // Nothing is read when count is 0 or fewer bytes remain before the size.
    bool ReadRawBuffer(void* bytes, uint32_t count);

    bool WriteUInt8(uint8_t value);
    bool WriteInt8(int8_t value);
    bool WriteBool(bool value);
    bool WriteChar(char value);
    bool WriteUInt16(uint16_t value);
    bool WriteInt16(int16_t value);
    // A 32-bit value in the stream's byte order (also the bits of a Float32).
    bool PutRaw32(uint32_t value);
    bool WriteUInt32(uint32_t value) { return PutRaw32(value); }
    bool WriteInt32(int32_t value);
    bool WriteFloat32(float value);
    // 64-bit values, categories among them, as one 8-byte unit.
    bool WriteUInt64(uint64_t value);
    bool WriteInt64(int64_t value);
    bool WriteFloat64(double value);

    bool ReadUInt8(uint8_t& value);
    bool ReadInt8(int8_t& value);
    // Any non-zero byte reads as true.
    bool ReadBool(bool& value);
    bool ReadChar(char& value);
    bool ReadUInt16(uint16_t& value);
    bool ReadInt16(int16_t& value);
    bool ReadUInt32(uint32_t& value);
    bool ReadUInt32Into(uint32_t& value) { return ReadUInt32(value); }
    bool ReadInt32(int32_t& value);
    bool ReadFloat32(float& value);
    bool ReadUInt64(uint64_t& value);
    bool ReadInt64(int64_t& value);
    bool ReadFloat64(double& value);

    // Reverses the 8 bytes at `value` when the stream's order is not the host's.
    void SwapIfNeeded64(void* value) const;

    // UInt32 byte length, then the bytes without a terminator.
    bool WriteString(std::string_view text);
    // Reads the UInt32 length and that many bytes; the text becomes those bytes
    // up to the first zero byte, the empty text for a length of 0. When the
    // length announces more bytes than remain, the length is consumed and the
    // text is left as it was.
    bool ReadString(utf8string& text);
    // Reads the length and moves past the bytes when they are all there.
    bool SkipString();

    bool WritePoint3(float x, float y, float z);

    // Writes the other stream's size as UInt32 and its written bytes, then
    // makes it read-only. Nothing at all on a read-only stream.
    bool WriteStream(DataStream& other);
    // Reads a UInt32 count and that many bytes, which are written into the
    // other stream at its position unless it is read-only; the other stream
    // is then rewound. Nothing more than the count is read when the bytes are
    // not all there.
    bool ReadStream(DataStream& other);

    DataStream& operator<<(uint8_t value) { return Chain(WriteUInt8(value)); }
    DataStream& operator<<(int8_t value) { return Chain(WriteInt8(value)); }
    DataStream& operator<<(bool value) { return Chain(WriteBool(value)); }
    DataStream& operator<<(char value) { return Chain(WriteChar(value)); }
    DataStream& operator<<(uint16_t value) { return Chain(WriteUInt16(value)); }
    DataStream& operator<<(int16_t value) { return Chain(WriteInt16(value)); }
    DataStream& operator<<(uint32_t value) { return Chain(PutRaw32(value)); }
    DataStream& operator<<(int32_t value) { return Chain(WriteInt32(value)); }
    DataStream& operator<<(float value) { return Chain(WriteFloat32(value)); }
    DataStream& operator<<(uint64_t value) { return Chain(WriteUInt64(value)); }
    DataStream& operator<<(int64_t value) { return Chain(WriteInt64(value)); }
    DataStream& operator<<(double value) { return Chain(WriteFloat64(value)); }
    DataStream& operator<<(const utf8string& text) { return Chain(WriteString(text)); }

    DataStream& operator>>(uint8_t& value) { return Chain(ReadUInt8(value)); }
    DataStream& operator>>(int8_t& value) { return Chain(ReadInt8(value)); }
    DataStream& operator>>(bool& value) { return Chain(ReadBool(value)); }
    DataStream& operator>>(char& value) { return Chain(ReadChar(value)); }
    DataStream& operator>>(uint16_t& value) { return Chain(ReadUInt16(value)); }
    DataStream& operator>>(int16_t& value) { return Chain(ReadInt16(value)); }
    DataStream& operator>>(uint32_t& value) { return Chain(ReadUInt32(value)); }
    DataStream& operator>>(int32_t& value) { return Chain(ReadInt32(value)); }
    DataStream& operator>>(float& value) { return Chain(ReadFloat32(value)); }
    DataStream& operator>>(uint64_t& value) { return Chain(ReadUInt64(value)); }
    DataStream& operator>>(int64_t& value) { return Chain(ReadInt64(value)); }
    DataStream& operator>>(double& value) { return Chain(ReadFloat64(value)); }
    DataStream& operator>>(utf8string& text) { return Chain(ReadString(text)); }

private:
    DataStream& Chain(bool) { return *this; }
    // Makes room for `count` more bytes after the size.
    bool Grow(uint32_t count);
    bool WriteOrdered(const void* value, uint32_t bytes);
    bool ReadOrdered(void* value, uint32_t bytes);

    int32_t m_refCount = 0;
    uint8_t* m_buffer = nullptr;
    uint32_t m_capacity = 0;
    uint32_t m_size = 0;
    uint32_t m_position = 0;
    StreamInfoPtr m_info;
    bool m_readOnly = false;
    bool m_ownsBuffer = true;
};

using DataStreamPtr = SmartPointer<DataStream>;

}  // namespace tov
