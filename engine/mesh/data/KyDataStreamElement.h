// Element formats and element sets: the description of one interleaved
// record of a data stream. A format code is (component count << 16) |
// (component size << 8) | index into a table of 62 formats; every query
// reads only the low byte (the row), except the name, which needs the exact
// code of a row.
#pragma once

#include <cstdint>
#include <vector>

#include "tov/Memory/Memory.h"

struct KyDataStreamElement {
    // Component types.
    enum Type : uint8_t { UNKNOWN = 0, INT8 = 1, UINT8 = 2, INT16 = 3, UINT16 = 4, INT32 = 5, UINT32 = 6, FLOAT16 = 7, FLOAT32 = 8 };

    // The codes of the table's rows.
    enum Format : uint32_t {
        F_UNKNOWN = 0,
#define KY_FORMAT_GROUP(name, group, size) \
    F_##name##_1 = 0x00010000u | ((size) << 8) | ((group)*4 + 1), \
    F_##name##_2 = 0x00020000u | ((size) << 8) | ((group)*4 + 2), \
    F_##name##_3 = 0x00030000u | ((size) << 8) | ((group)*4 + 3), \
    F_##name##_4 = 0x00040000u | ((size) << 8) | ((group)*4 + 4),
        KY_FORMAT_GROUP(INT8, 0, 1) KY_FORMAT_GROUP(UINT8, 1, 1) KY_FORMAT_GROUP(NORMINT8, 2, 1)
        KY_FORMAT_GROUP(NORMUINT8, 3, 1) KY_FORMAT_GROUP(INT16, 4, 2) KY_FORMAT_GROUP(UINT16, 5, 2)
        KY_FORMAT_GROUP(NORMINT16, 6, 2) KY_FORMAT_GROUP(NORMUINT16, 7, 2) KY_FORMAT_GROUP(INT32, 8, 4)
        KY_FORMAT_GROUP(UINT32, 9, 4) KY_FORMAT_GROUP(NORMINT32, 10, 4) KY_FORMAT_GROUP(NORMUINT32, 11, 4)
        KY_FORMAT_GROUP(FLOAT16, 12, 2) KY_FORMAT_GROUP(FLOAT32, 13, 4)
#undef KY_FORMAT_GROUP
        F_UINT_10_10_10_L1 = 0x00010439,
        F_NORMINT_10_10_10_L1 = 0x0001043A,
        F_NORMINT_11_11_10 = 0x0001043B,
        F_NORMUINT8_4_BGRA = 0x0004013C,
        F_NORMINT_10_10_10_2 = 0x0001043D,
        F_UINT_10_10_10_2 = 0x0001043E,
    };
    static constexpr uint32_t kNoOffset = 0xFFFFFFFF;
    static constexpr uint32_t kRowCount = 62;

    uint32_t m_offset = kNoOffset;  // bytes from the record's start
    uint32_t m_format = F_UNKNOWN;

    bool operator==(const KyDataStreamElement&) const = default;
};

// The record: elements in order, each at the running total of the sizes
// before it; the total is the stride.
class KyDataStreamElementSet {
public:
    // Appends {stride, format} and adds the format's size to the stride.
    void AddElement(uint32_t format);
    uint32_t GetCount() const { return static_cast<uint32_t>(m_elements.size()); }
    const KyDataStreamElement& GetAt(uint32_t index) const { return m_elements[index]; }
    uint32_t GetStride() const { return m_stride; }
    void RemoveAll() {
        m_elements.clear();
        m_stride = 0;
    }
    bool operator==(const KyDataStreamElementSet&) const = default;

private:
    std::vector<KyDataStreamElement, tov::StdAllocator<KyDataStreamElement>> m_elements;
    uint32_t m_stride = 0;
};

// ---- Format queries (a code with bit 31 set answers 0 or false).
uint32_t KyGetComponentCount(uint32_t format);
uint32_t KyGetComponentSize(uint32_t format);
uint32_t KyGetFormatSize(uint32_t format);
uint32_t KyGetComponentType(uint32_t format);
bool KyIsPackedFormat(uint32_t format);
bool KyIsNormalizedFormat(uint32_t format);
bool KyIsLastComponentOne(uint32_t format);
// Packed rows: the fields of the layout; 0 for unpacked rows.
uint32_t KyGetPackedFieldCount(uint32_t format);
// The bit width of packed field i (lowest field first); 0 elsewhere.
uint32_t KyGetPackedFieldBits(uint32_t format, uint32_t field);
// The row of (type, count 1 to 4, normalized; ignored for floats); 0 else.
uint32_t KyGetFormat(uint32_t type, uint32_t count, bool normalized);
// The row's name for an exact row code; otherwise "CustomFormat:%Xh" with
// the code, written into the scratch buffer (at least 24 bytes).
const char* KyGetFormatName(uint32_t format, char* scratch, uint32_t scratchSize);
// "INT8" ... "FLOAT32", else "UNKNOWN".
const char* KyGetComponentTypeName(uint32_t type);

// The size of each component of the record, in order (a packed format is
// one 4-byte component): what byte swapping of stream data needs. At most
// kMaxComponents; false (keeping the entries so far) when an element would
// pass it.
struct KyComponentSizeList {
    static constexpr uint32_t kMaxComponents = 64;
    uint32_t sizes[kMaxComponents] = {};
    uint32_t count = 0;
};
bool KyBuildComponentSizeList(const KyDataStreamElementSet& elements, KyComponentSizeList& list);
