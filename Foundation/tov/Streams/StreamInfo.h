// The record that a data stream shares with its copies: the byte order of its
// data and a value that travels with the stream without being part of its bytes.
#pragma once

#include <cstdint>

#include "tov/Memory/Memory.h"
#include "tov/Object/SmartPointer.h"

namespace tov {

// Byte-order values: 1 names the host's order (little-endian on this
// platform), 0 the other order. Other values never swap.
constexpr int32_t kByteOrderHost = 1;
constexpr int32_t kByteOrderOther = 0;

class StreamInfo {
public:
    TOV_DECLARE_ALLOCATION

    StreamInfo() = default;
    StreamInfo(const StreamInfo&) = delete;
    StreamInfo& operator=(const StreamInfo&) = delete;

    // Plain count, starting at 0, like the streams that hold the record.
    void IncRefCount() { ++m_refCount; }
    void DecRefCount() {
        if (--m_refCount == 0) delete this;
    }
    int32_t GetRefCount() const { return m_refCount; }

    // Messages keep their source here (0 when the record is made).
    uint32_t GetUserValue() const { return m_userValue; }
    void SetUserValue(uint32_t value) { m_userValue = value; }
    int32_t GetByteOrder() const { return m_byteOrder; }
    void SetByteOrder(int32_t byteOrder) { m_byteOrder = byteOrder; }

private:
    int32_t m_refCount = 0;
    uint32_t m_userValue = 0;
    int32_t m_byteOrder = kByteOrderHost;
    [[maybe_unused]] int32_t m_reserved = 0;  // the record's fourth word, kept for its layout
};

using StreamInfoPtr = SmartPointer<StreamInfo>;

}  // namespace tov
