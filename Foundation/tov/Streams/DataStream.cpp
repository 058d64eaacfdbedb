// The data stream: bounded reads and growing writes in the stream's byte order.
#include "tov/Streams/DataStream.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace tov {
namespace {

// The byte-order value that names this host's order. Streams marked with it
// are never swapped; streams marked 0 always are.
constexpr int32_t kHostByteOrderFlag = 1;
// Value 1 stands for little-endian only on such a host, so a big-endian build stops here instead
// of writing streams with the wrong mark.
static_assert(std::endian::native == std::endian::little,
              "streams in the host's order are stored little-endian");

// The least a buffer grows by, so that a run of small writes does not reallocate each time.
constexpr uint32_t kGrowStep = 1024;

// A block of the allocation entry points that is given back when it goes.
class ScratchBlock {
public:
    explicit ScratchBlock(uint32_t bytes) : m_bytes(Malloc(bytes)) {}
    ~ScratchBlock() { Free(m_bytes); }
    // A copied block would free the same memory twice.
    ScratchBlock(const ScratchBlock&) = delete;
    ScratchBlock& operator=(const ScratchBlock&) = delete;
    void* Get() const { return m_bytes; }

private:
    void* m_bytes;
};

}  // namespace

DataStream::DataStream(uint32_t capacity)
    : m_buffer(static_cast<uint8_t*>(Malloc(capacity, 0))), m_info(NewObject<StreamInfo>()) {
    // A failed allocation leaves capacity 0, so the next write has to go through Grow before it
    // touches the buffer.
    m_capacity = m_buffer != nullptr ? capacity : 0;
}

DataStream::DataStream(const DataStream& other, bool readOnly)
    : m_buffer(static_cast<uint8_t*>(Malloc(other.m_capacity, 0))),
      m_info(other.m_info),
      m_readOnly(readOnly) {
    // Without a buffer the copy stays empty, with size, position and capacity 0, though it still
    // shares the StreamInfo.
    if (m_buffer == nullptr) return;
    m_capacity = other.m_capacity;
    if (other.m_size != 0) std::memcpy(m_buffer, other.m_buffer, other.m_size);
    m_size = other.m_size;
    m_position = other.m_position;
}

DataStream::~DataStream() {
    if (m_ownsBuffer) Free(m_buffer);
}

bool DataStream::NeedsSwap() const {
    int32_t order = m_info != nullptr ? m_info->GetByteOrder() : kHostByteOrderFlag;
    // With the host flag at 1 only order 0 swaps; a missing StreamInfo counts as host order, and a
    // value such as 7 does not swap either.
    return (order == 1 && kHostByteOrderFlag != 1) || (order == 0 && kHostByteOrderFlag == 1);
}

bool DataStream::Seek(uint32_t offset) {
    // An offset equal to the size is accepted: it is where appending starts.
    if (offset > m_size) return false;
    m_position = offset;
    return true;
}

// Relies on size never exceeding capacity, so the subtraction cannot wrap. With capacity 1024 and
// size 1000, asking for 100 finds 24 free and grows to max(2048, 1100) = 2048; asking for 5000
// grows to 6000. The sums are 64-bit so that they cannot wrap before the limit check.
bool DataStream::Grow(uint32_t count) {
    if (m_capacity - m_size >= count) return true;
    uint64_t wanted =
        std::max<uint64_t>(uint64_t{m_capacity} + kGrowStep, uint64_t{m_size} + count);
    // Sizes and offsets are 32-bit: a stream cannot hold 4 GiB.
    if (wanted > UINT32_MAX) return false;
    void* grown = Realloc(m_buffer, static_cast<size_t>(wanted), 0);
    if (grown == nullptr) return false;
    m_buffer = static_cast<uint8_t*>(grown);
    m_capacity = static_cast<uint32_t>(wanted);
    return true;
}

// Writes at the position, which may lie inside the written bytes: 4 bytes at position 10 of a
// 100-byte stream overwrite, move the position to 14 and keep the size at 100. Room is still
// requested after the size, so even an overwrite can grow the buffer.
bool DataStream::WriteRawBuffer(const void* bytes, uint32_t count) {
    if (m_readOnly) return false;
    if (count == 0) return true;
    if (bytes == nullptr) return false;
    // Bytes taken from this stream's own buffer move with it when it grows.
    auto source = reinterpret_cast<uintptr_t>(bytes);
    auto start = reinterpret_cast<uintptr_t>(m_buffer);
    bool fromOwnBuffer = m_buffer != nullptr && source >= start && source < start + m_capacity;
    // Taken before Grow, while the old address still means something; used only when the source
    // lies in this buffer.
    uintptr_t sourceOffset = source - start;
    if (!Grow(count)) return false;
    const void* from = fromOwnBuffer ? m_buffer + sourceOffset : bytes;
    // Source and destination may overlap when the bytes come from this buffer, which memcpy does
    // not allow.
    std::memmove(m_buffer + m_position, from, count);
    m_position += count;
    m_size = std::max(m_size, m_position);
    return true;
}

bool DataStream::ReadRawBuffer(void* bytes, uint32_t count) {
    if (count == 0) return true;
    // Comparing with the bytes left, instead of adding count to the position, keeps a huge count
    // from wrapping past the check.
    if (bytes == nullptr || m_size - m_position < count) return false;
    std::memcpy(bytes, m_buffer + m_position, count);
    m_position += count;
    return true;
}

void DataStream::SwapIfNeeded64(void* value) const {
    if (!NeedsSwap()) return;
    auto* bytes = static_cast<uint8_t*>(value);
    std::reverse(bytes, bytes + 8);
}

// The value is reversed in a local copy, so the caller's stays intact. At most 8 bytes fit. In a
// stream of order 0, the 16-bit value 0x1234 lies in memory as 34 12 and is written as 12 34.
bool DataStream::WriteOrdered(const void* value, uint32_t bytes) {
    uint8_t ordered[8];
    std::memcpy(ordered, value, bytes);
    if (bytes > 1 && NeedsSwap()) std::reverse(ordered, ordered + bytes);
    return WriteRawBuffer(ordered, bytes);
}

bool DataStream::ReadOrdered(void* value, uint32_t bytes) {
    uint8_t ordered[8];
    // The destination is touched only after the read succeeds, which keeps it unchanged on
    // failure.
    if (!ReadRawBuffer(ordered, bytes)) return false;
    if (bytes > 1 && NeedsSwap()) std::reverse(ordered, ordered + bytes);
    std::memcpy(value, ordered, bytes);
    return true;
}

bool DataStream::WriteUInt8(uint8_t value) {
    return WriteRawBuffer(&value, 1);
}
bool DataStream::WriteInt8(int8_t value) {
    return WriteRawBuffer(&value, 1);
}
bool DataStream::WriteBool(bool value) {
    return WriteUInt8(value ? 1 : 0);
}
bool DataStream::WriteChar(char value) {
    return WriteRawBuffer(&value, 1);
}
bool DataStream::WriteUInt16(uint16_t value) {
    return WriteOrdered(&value, 2);
}
bool DataStream::WriteInt16(int16_t value) {
    return WriteOrdered(&value, 2);
}
bool DataStream::PutRaw32(uint32_t value) {
    return WriteOrdered(&value, 4);
}
bool DataStream::WriteInt32(int32_t value) {
    return WriteOrdered(&value, 4);
}
bool DataStream::WriteFloat32(float value) {
    return WriteOrdered(&value, 4);
}
bool DataStream::WriteUInt64(uint64_t value) {
    return WriteOrdered(&value, 8);
}
bool DataStream::WriteInt64(int64_t value) {
    return WriteOrdered(&value, 8);
}
bool DataStream::WriteFloat64(double value) {
    return WriteOrdered(&value, 8);
}

bool DataStream::ReadUInt8(uint8_t& value) {
    return ReadRawBuffer(&value, 1);
}
bool DataStream::ReadInt8(int8_t& value) {
    return ReadRawBuffer(&value, 1);
}
bool DataStream::ReadChar(char& value) {
    return ReadRawBuffer(&value, 1);
}
bool DataStream::ReadUInt16(uint16_t& value) {
    return ReadOrdered(&value, 2);
}
bool DataStream::ReadInt16(int16_t& value) {
    return ReadOrdered(&value, 2);
}
bool DataStream::ReadUInt32(uint32_t& value) {
    return ReadOrdered(&value, 4);
}
bool DataStream::ReadInt32(int32_t& value) {
    return ReadOrdered(&value, 4);
}
bool DataStream::ReadFloat32(float& value) {
    return ReadOrdered(&value, 4);
}
bool DataStream::ReadUInt64(uint64_t& value) {
    return ReadOrdered(&value, 8);
}
bool DataStream::ReadInt64(int64_t& value) {
    return ReadOrdered(&value, 8);
}
bool DataStream::ReadFloat64(double& value) {
    return ReadOrdered(&value, 8);
}

bool DataStream::ReadBool(bool& value) {
    uint8_t byte = 0;
    if (!ReadUInt8(byte)) return false;
    value = byte != 0;
    return true;
}

bool DataStream::WriteString(std::string_view text) {
    // Grow does not look at the read-only flag, so it is tested here first. The size limit keeps 4
    // + bytes from wrapping.
    if (m_readOnly || text.size() > UINT32_MAX - 4) return false;
    uint32_t bytes = static_cast<uint32_t>(text.size());
    // Room for the whole record first, so that a failure leaves no lone length.
    if (!Grow(4 + bytes)) return false;
    // In host order "abc" becomes 03 00 00 00 61 62 63. An empty text writes just the zero length,
    // and its possibly null data pointer is never examined.
    return PutRaw32(bytes) && WriteRawBuffer(text.data(), bytes);
}

bool DataStream::ReadString(utf8string& text) {
    uint32_t bytes = 0;
    if (!ReadUInt32(bytes)) return false;
    if (bytes == 0) {
        text.clear();
        return true;
    }
    if (m_size - m_position < bytes) return false;
    const char* start = reinterpret_cast<const char*>(m_buffer + m_position);
    const void* zero = std::memchr(start, 0, bytes);
    text.assign(start, zero != nullptr ? static_cast<const char*>(zero) - start : bytes);
    // Moves past the full announced length even if the text was cut: bytes 'a', 'b', 0, 'c', 'd'
    // give "ab" but consume five.
    m_position += bytes;
    return true;
}

bool DataStream::SkipString() {
    uint32_t bytes = 0;
    // When the bytes are missing, the position stays just after the length.
    if (!ReadUInt32(bytes) || m_size - m_position < bytes) return false;
    m_position += bytes;
    return true;
}

bool DataStream::WritePoint3(float x, float y, float z) {
    // Room for all three 4-byte floats is secured first, so a failed growth cannot leave part of a
    // point.
    if (m_readOnly || !Grow(12)) return false;
    return WriteFloat32(x) && WriteFloat32(y) && WriteFloat32(z);
}

bool DataStream::WriteStream(DataStream& other) {
    if (m_readOnly) return false;
    // Taken before anything is written, because writing the length can enlarge the size when both
    // streams are the same. The other stream's position plays no part.
    uint32_t bytes = other.m_size;
    if (bytes > UINT32_MAX - 4 || !Grow(4 + bytes)) return false;
    bool written;
    if (&other == this) {
        // The length goes in before the bytes are copied, and may land on them.
        ScratchBlock copy(bytes);
        if (copy.Get() == nullptr) return false;
        if (bytes != 0) std::memcpy(copy.Get(), m_buffer, bytes);
        written = PutRaw32(bytes) && WriteRawBuffer(copy.Get(), bytes);
    } else {
        written = PutRaw32(bytes) && WriteRawBuffer(other.m_buffer, bytes);
    }
    // Set only after the copy, since a stream written into itself would otherwise refuse its own
    // bytes. Early returns leave the other stream writable.
    other.m_readOnly = true;
    return written;
}

bool DataStream::ReadStream(DataStream& other) {
    uint32_t bytes = 0;
    if (!ReadUInt32(bytes) || m_size - m_position < bytes) return false;
    const uint8_t* source = m_buffer + m_position;
    bool written;
    if (&other == this) {
        ScratchBlock copy(bytes);
        if (copy.Get() == nullptr) return false;
        if (bytes != 0) std::memcpy(copy.Get(), source, bytes);
        // Stepping past the record first makes the copy land behind it: a 4-byte payload after its
        // count at offset 0 is written at offset 8.
        m_position += bytes;
        written = WriteRawBuffer(copy.Get(), bytes);
    } else {
        // This stream has consumed the record even if the other one then refuses the write.
        m_position += bytes;
        written = other.WriteRawBuffer(source, bytes);
    }
    // Also done after a refused write; when both streams are the same, this rewinds the stream
    // being read.
    other.m_position = 0;
    return written;
}

}  // namespace tov
