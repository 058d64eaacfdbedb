// The format table and its queries.
#include "engine/mesh/data/KyDataStreamElement.h"

#include <cstdio>

namespace {

// Answers questions about element formats from one table, built at compile time and indexed by the
// low byte of a format code. The queries reject a code with bit 31 set, then go through Row, which
// turns an index past the table into row 0, so an unknown format has size 0.
// KyDataStreamElementSet uses the sizes to lay out a record, and KyBuildComponentSizeList flattens
// such a record into component sizes. Nothing here changes after construction, so the queries need
// no call order.
struct FormatRow {
    const char* name;
    uint32_t code;
    bool packed;
    bool isSigned;
    bool normalized;
    bool lastIsOne;
    uint8_t layout;
    uint8_t type;
    uint8_t bits[4];
};

// The order of the groups is part of the format codes: name [g][n - 1] lands in row g * 4 + n.
// Moving a group would pair names with the wrong codes and types.
constexpr const char* kGroupNames[14][4] = {
    {"F_INT8_1", "F_INT8_2", "F_INT8_3", "F_INT8_4"},
    {"F_UINT8_1", "F_UINT8_2", "F_UINT8_3", "F_UINT8_4"},
    {"F_NORMINT8_1", "F_NORMINT8_2", "F_NORMINT8_3", "F_NORMINT8_4"},
    {"F_NORMUINT8_1", "F_NORMUINT8_2", "F_NORMUINT8_3", "F_NORMUINT8_4"},
    {"F_INT16_1", "F_INT16_2", "F_INT16_3", "F_INT16_4"},
    {"F_UINT16_1", "F_UINT16_2", "F_UINT16_3", "F_UINT16_4"},
    {"F_NORMINT16_1", "F_NORMINT16_2", "F_NORMINT16_3", "F_NORMINT16_4"},
    {"F_NORMUINT16_1", "F_NORMUINT16_2", "F_NORMUINT16_3", "F_NORMUINT16_4"},
    {"F_INT32_1", "F_INT32_2", "F_INT32_3", "F_INT32_4"},
    {"F_UINT32_1", "F_UINT32_2", "F_UINT32_3", "F_UINT32_4"},
    {"F_NORMINT32_1", "F_NORMINT32_2", "F_NORMINT32_3", "F_NORMINT32_4"},
    {"F_NORMUINT32_1", "F_NORMUINT32_2", "F_NORMUINT32_3", "F_NORMUINT32_4"},
    {"F_FLOAT16_1", "F_FLOAT16_2", "F_FLOAT16_3", "F_FLOAT16_4"},
    {"F_FLOAT32_1", "F_FLOAT32_2", "F_FLOAT32_3", "F_FLOAT32_4"},
};

constexpr uint8_t TypeSize(uint8_t type) {
    switch (type) {
        case KyDataStreamElement::INT8:
        case KyDataStreamElement::UINT8: return 1;
        case KyDataStreamElement::INT16:
        case KyDataStreamElement::UINT16:
        case KyDataStreamElement::FLOAT16: return 2;
        case KyDataStreamElement::INT32:
        case KyDataStreamElement::UINT32:
        case KyDataStreamElement::FLOAT32: return 4;
        default: return 0;
    }
}

// Layouts fall into ranges by component count: 0 has one, 1 and 2 have two, 3 to 8 have three, and
// 9 upwards four. Row 60 uses 14 and so still counts four.
constexpr uint32_t LayoutCount(uint8_t layout) {
    return layout == 0 ? 1 : layout <= 2 ? 2 : layout <= 8 ? 3 : 4;
}

struct FormatTable {
    // One more than kRowCount, because row 0 is the unknown format and the real rows start at 1.
    FormatRow rows[KyDataStreamElement::kRowCount + 1] = {};
    constexpr FormatTable() {
        rows[0] = {"F_UNKNOWN", 0, false, false, false, false, 0, 0, {}};
        // The first layout of each component count, so LayoutCount gives back 1, 2, 3 and 4.
        constexpr uint8_t kLayouts[4] = {0, 1, 3, 9};
        for (uint32_t group = 0; group < 14; ++group) {
            // INT, UINT, NORMINT, NORMUINT for 8, 16 and 32 bits, then the floats.
            const uint32_t width = group < 4 ? 0 : group < 8 ? 1 : group < 12 ? 2 : 3;
            const uint32_t kind = group % 4;
            uint8_t type = 0;
            bool isSigned = false;
            bool normalized = false;
            if (group >= 12) {
                type = group == 12 ? KyDataStreamElement::FLOAT16 : KyDataStreamElement::FLOAT32;
                isSigned = true;
            } else {
                const bool unsignedType = kind == 1 || kind == 3;
                // Relies on the Type enum alternating signed and unsigned by width. Group 7 has
                // width 1 and kind 3, which gives 1 + 2 + 1 = 4, UINT16.
                type = static_cast<uint8_t>(1 + width * 2 + (unsignedType ? 1 : 0));
                isSigned = !unsignedType;
                normalized = kind >= 2;
            }
            for (uint32_t count = 1; count <= 4; ++count) {
                // The index is both the row's place and the low byte of its code. Group 13 with
                // count 3 gives 55 (0x37), and with size 4 the code is 0x00030437, F_FLOAT32_3.
                const uint32_t index = group * 4 + count;
                rows[index] = {kGroupNames[group][count - 1],
                               (count << 16) | (uint32_t{TypeSize(type)} << 8) | index,
                               false, isSigned, normalized, false, kLayouts[count - 1], type, {}};
            }
        }
        // Packed rows leave the type at 0, since the queries answer for them as one 4-byte UINT32;
        // their field widths add up to 32 bits. Row 60 is unpacked and differs from row 16 only in
        // name, code and layout.
        rows[57] = {"F_UINT_10_10_10_L1", 0x00010439, true, false, false, true, 9, 0, {10, 10, 10, 2}};
        rows[58] = {"F_NORMINT_10_10_10_L1", 0x0001043A, true, true, true, true, 9, 0, {10, 10, 10, 2}};
        rows[59] = {"F_NORMINT_11_11_10", 0x0001043B, true, true, true, false, 3, 0, {11, 11, 10, 0}};
        rows[60] = {"F_NORMUINT8_4_BGRA", 0x0004013C, false, false, true, false, 14, KyDataStreamElement::UINT8, {}};
        rows[61] = {"F_NORMINT_10_10_10_2", 0x0001043D, true, true, true, false, 9, 0, {10, 10, 10, 2}};
        rows[62] = {"F_UINT_10_10_10_2", 0x0001043E, true, false, false, false, 9, 0, {10, 10, 10, 2}};
    }
};

constexpr FormatTable kTable;

static_assert(kTable.rows[55].code == KyDataStreamElement::F_FLOAT32_3, "row 55 is three 32-bit floats");
static_assert(kTable.rows[32].code == KyDataStreamElement::F_NORMUINT16_4, "row 32 is four normalized u16");
static_assert(KyDataStreamElement::F_FLOAT32_3 == 0x00030437, "codes follow the table rule");

// Looks only at the low byte, so a code with wrong count or size bits still finds its row. An
// index of 63 or more falls back to row 0 instead of reading past the table.
const FormatRow& Row(uint32_t format) {
    const uint32_t index = format & 0xFF;
    return index <= KyDataStreamElement::kRowCount ? kTable.rows[index] : kTable.rows[0];
}

bool Negative(uint32_t format) {
    return (format & 0x80000000u) != 0;
}

}  // namespace

// The offset must be taken before the stride grows. F_FLOAT32_3 followed by F_NORMUINT8_4 gives
// offsets 0 and 12 and a stride of 16. An unknown format adds 0 bytes, so the next element gets
// the same offset.
void KyDataStreamElementSet::AddElement(uint32_t format) {
    KyDataStreamElement element;
    element.m_offset = m_stride;
    element.m_format = format;
    m_elements.push_back(element);
    m_stride += KyGetFormatSize(format);
}

// An unknown format without bit 31 answers 1 here, because row 0 has layout 0; test the component
// size, which is 0, to recognise it.
uint32_t KyGetComponentCount(uint32_t format) {
    if (Negative(format)) return 0;
    const FormatRow& row = Row(format);
    return row.packed ? 1 : LayoutCount(row.layout);
}

uint32_t KyGetComponentSize(uint32_t format) {
    if (Negative(format)) return 0;
    const FormatRow& row = Row(format);
    return row.packed ? 4 : TypeSize(row.type);
}

uint32_t KyGetFormatSize(uint32_t format) {
    if (Negative(format)) return 0;
    const FormatRow& row = Row(format);
    return row.packed ? 4 : TypeSize(row.type) * LayoutCount(row.layout);
}

uint32_t KyGetComponentType(uint32_t format) {
    if (Negative(format)) return 0;
    const FormatRow& row = Row(format);
    return row.packed ? uint32_t{KyDataStreamElement::UINT32} : uint32_t{row.type};
}

bool KyIsPackedFormat(uint32_t format) {
    return !Negative(format) && Row(format).packed;
}

bool KyIsNormalizedFormat(uint32_t format) {
    return !Negative(format) && Row(format).normalized;
}

bool KyIsLastComponentOne(uint32_t format) {
    return !Negative(format) && Row(format).lastIsOne;
}

uint32_t KyGetPackedFieldCount(uint32_t format) {
    if (Negative(format) || !Row(format).packed) return 0;
    return LayoutCount(Row(format).layout);
}

uint32_t KyGetPackedFieldBits(uint32_t format, uint32_t field) {
    // The count is at most 4, so this also keeps the index inside bits. It is 0 for unpacked and
    // negative codes, which therefore stop here too.
    if (field >= KyGetPackedFieldCount(format)) return 0;
    return Row(format).bits[field];
}

uint32_t KyGetFormat(uint32_t type, uint32_t count, bool normalized) {
    if (count < 1 || count > 4) return 0;
    // Stops at 56 to search only the regular rows. The packed rows have type 0 and would otherwise
    // match a request for UNKNOWN.
    for (uint32_t index = 1; index <= 56; ++index) {
        const FormatRow& row = kTable.rows[index];
        const bool isFloat = type == KyDataStreamElement::FLOAT16 || type == KyDataStreamElement::FLOAT32;
        if (row.type == type && LayoutCount(row.layout) == count && (isFloat || row.normalized == normalized))
            return row.code;
    }
    return 0;
}

const char* KyGetFormatName(uint32_t format, char* scratch, uint32_t scratchSize) {
    const FormatRow& row = Row(format);
    // The whole code must match, not just the row: 0x00030437 gives "F_FLOAT32_3", but 0x37 gives
    // "CustomFormat:37h". F_UNKNOWN is also written as a custom format. The result may point into
    // scratch, so scratch has to outlive it.
    if (!Negative(format) && (format & 0xFF) != 0 && row.code == format) return row.name;
    std::snprintf(scratch, scratchSize, "CustomFormat:%Xh", format);
    return scratch;
}

const char* KyGetComponentTypeName(uint32_t type) {
    static const char* const kNames[] = {"UNKNOWN", "INT8",   "UINT8",  "INT16",  "UINT16",
                                         "INT32",   "UINT32", "FLOAT16", "FLOAT32"};
    // The names are indexed by the Type value, so the array must keep the enum's order.
    return type <= KyDataStreamElement::FLOAT32 ? kNames[type] : "UNKNOWN";
}

bool KyBuildComponentSizeList(const KyDataStreamElementSet& elements, KyComponentSizeList& list) {
    list.count = 0;
    for (uint32_t i = 0; i < elements.GetCount(); ++i) {
        const uint32_t format = elements.GetAt(i).m_format;
        const uint32_t count = KyGetComponentCount(format);
        const uint32_t size = KyGetComponentSize(format);
        if (size == 0) continue;  // an unknown format holds no bytes to swap
        // Tested before the element writes anything, so an element goes in whole or not at all.
        // With 62 entries, a three-component element returns false and leaves 62.
        if (list.count + count > KyComponentSizeList::kMaxComponents) return false;
        for (uint32_t c = 0; c < count; ++c) list.sizes[list.count++] = size;
    }
    return true;
}
