// The eighteen property value types: the type names that flat-model files use,
// the property class ids of the scalar class and its associative twin, the
// data-type id that both report, and the value type that callers pass.
#pragma once

#include <cstdint>

#include "runtime/tun/Ids.h"
#include "tov/Assets/AssetID.h"
#include "tov/Math/Color.h"
#include "tov/Math/Matrix3.h"
#include "tov/Math/Point2.h"
#include "tov/Math/Point3.h"
#include "tov/Object/ClassInfo.h"
#include "tov/Strings/utf8string.h"

namespace tun {

// Callers that read or write entity references pass exactly this data type;
// it lies outside the 0xF00000xx range of the others.
constexpr tov::ClassID kEntityRefDataType = 0x00004BA1;
// The value of a new EntityRef property: the id whose high word is 0xF0000000
// and whose low word is 0 (not the invalid id 0).
constexpr EntityID kDefaultEntityRef = 0xF000000000000000ull;

// One tag type per value type: TypedProperty<Tag> and AssocProperty<Tag>.
struct BooleanType {
    using Value = bool;  // default: one byte, false
    static constexpr const char* kName = "Boolean";
    static constexpr const char* kAssocName = "AssocBoolean";
    // Equals and AssignValue in TypedProperty compare this id and then cast with no further check,
    // so it must stay unique: two tags with one id would let a property of one type be read as the
    // other.
    static constexpr tov::ClassID kClassID = 0xF0000100;
    // From Boolean to EntityRef the associative id lies 0xC above the scalar one: 0xF0000100 + 0xC
    // = 0xF000010C. From Point2 on the two ids are neighbours, so no single step leads from one to
    // the other.
    static constexpr tov::ClassID kAssocClassID = 0xF000010C;
    // GetValueStorage takes this id, not the class id; the scalar class answers null for any
    // other.
    static constexpr tov::ClassID kDataType = 0xF0000001;
};

// The stream form varies in size: a length byte, then at most 4 bytes. The letter A takes 2 bytes,
// a three-byte character takes 4.
struct CharType {
    using Value = tov::utf8char_t;  // default: the zero character
    static constexpr const char* kName = "Char";
    static constexpr const char* kAssocName = "AssocChar";
    static constexpr tov::ClassID kClassID = 0xF0000101;
    static constexpr tov::ClassID kAssocClassID = 0xF000010D;
    static constexpr tov::ClassID kDataType = 0xF0000002;
};

// Text is parsed as 32 bits and then checked against the 16-bit range, so 32767 is stored while
// 32768 is refused instead of wrapping to -32768.
struct SInt16Type {
    using Value = int16_t;  // default: 0
    static constexpr const char* kName = "SInt16";
    static constexpr const char* kAssocName = "AssocSInt16";
    static constexpr tov::ClassID kClassID = 0xF0000102;
    static constexpr tov::ClassID kAssocClassID = 0xF000010E;
    // Data-type ids have gaps (Char is 0xF0000002, this one 0xF0000005) and cannot be computed
    // from the class id.
    static constexpr tov::ClassID kDataType = 0xF0000005;
};

struct UInt16Type {
    using Value = uint16_t;  // default: 0
    static constexpr const char* kName = "UInt16";
    static constexpr const char* kAssocName = "AssocUInt16";
    static constexpr tov::ClassID kClassID = 0xF0000103;
    static constexpr tov::ClassID kAssocClassID = 0xF000010F;
    static constexpr tov::ClassID kDataType = 0xF0000006;
};

struct SInt32Type {
    using Value = int32_t;  // default: 0
    static constexpr const char* kName = "SInt32";
    static constexpr const char* kAssocName = "AssocSInt32";
    static constexpr tov::ClassID kClassID = 0xF0000104;
    static constexpr tov::ClassID kAssocClassID = 0xF0000110;
    static constexpr tov::ClassID kDataType = 0xF0000007;
};

struct UInt32Type {
    using Value = uint32_t;  // default: 0
    static constexpr const char* kName = "UInt32";
    static constexpr const char* kAssocName = "AssocUInt32";
    static constexpr tov::ClassID kClassID = 0xF0000105;
    static constexpr tov::ClassID kAssocClassID = 0xF0000111;
    static constexpr tov::ClassID kDataType = 0xF0000008;
};

struct SInt64Type {
    using Value = int64_t;  // default: 0
    static constexpr const char* kName = "SInt64";
    static constexpr const char* kAssocName = "AssocSInt64";
    static constexpr tov::ClassID kClassID = 0xF0000106;
    static constexpr tov::ClassID kAssocClassID = 0xF0000112;
    static constexpr tov::ClassID kDataType = 0xF0000009;
};

struct UInt64Type {
    using Value = uint64_t;  // default: 0
    static constexpr const char* kName = "UInt64";
    static constexpr const char* kAssocName = "AssocUInt64";
    static constexpr tov::ClassID kClassID = 0xF0000107;
    static constexpr tov::ClassID kAssocClassID = 0xF0000113;
    static constexpr tov::ClassID kDataType = 0xF000000A;
};

// Equality is IEEE, which shows in SetValue: writing NaN over NaN counts as a change, while
// writing -0 over +0 counts as unchanged and leaves +0 stored.
struct Float32Type {
    using Value = float;  // default: 0
    static constexpr const char* kName = "Float32";
    static constexpr const char* kAssocName = "AssocFloat32";
    static constexpr tov::ClassID kClassID = 0xF0000108;
    static constexpr tov::ClassID kAssocClassID = 0xF0000114;
    static constexpr tov::ClassID kDataType = 0xF000000B;
};

struct Float64Type {
    using Value = double;  // default: 0
    static constexpr const char* kName = "Float64";
    static constexpr const char* kAssocName = "AssocFloat64";
    static constexpr tov::ClassID kClassID = 0xF0000109;
    static constexpr tov::ClassID kAssocClassID = 0xF0000115;
    static constexpr tov::ClassID kDataType = 0xF000000C;
};

// Every text is accepted as a value, so SetValueFromString cannot fail for this type.
struct StringType {
    using Value = tov::utf8string;  // default: empty
    static constexpr const char* kName = "String";
    static constexpr const char* kAssocName = "AssocString";
    static constexpr tov::ClassID kClassID = 0xF000010A;
    static constexpr tov::ClassID kAssocClassID = 0xF0000116;
    static constexpr tov::ClassID kDataType = 0xF000000D;
};

// Parsed, compared and streamed by the same number rules as UInt64; the default and the ids are
// what set it apart.
struct EntityRefType {
    using Value = EntityID;  // default: high word 0xF0000000, low word 0
    static constexpr const char* kName = "EntityRef";
    static constexpr const char* kAssocName = "AssocEntityRef";
    static constexpr tov::ClassID kClassID = 0xF000010B;
    static constexpr tov::ClassID kAssocClassID = 0xF0000117;
    // Same number as kEntityRefDataType, written out a second time; the two must change together,
    // because callers pass the constant and the property compares with this one.
    static constexpr tov::ClassID kDataType = 0x00004BA1;
};

// The vector rules treat the value as a plain array of floats, here 2. A static_assert on the size
// stops the build if the value type gains a member.
struct Point2Type {
    using Value = tov::Point2;  // default: 0, 0
    static constexpr const char* kName = "Point2";
    static constexpr const char* kAssocName = "AssocPoint2";
    static constexpr tov::ClassID kClassID = 0xF0000118;
    // Paired numbering starts here: scalar 0xF0000118, associative 0xF0000119.
    static constexpr tov::ClassID kAssocClassID = 0xF0000119;
    static constexpr tov::ClassID kDataType = 0xF000000E;
};

// The one type marked kPlainStoredValue, so an owner may compare and assign the stored value in
// place of calling SetValue. Its equality rule must therefore remain the plain operator==.
struct Point3Type {
    using Value = tov::Point3;  // default: 0, 0, 0
    static constexpr const char* kName = "Point3";
    static constexpr const char* kAssocName = "AssocPoint3";
    static constexpr tov::ClassID kClassID = 0xF000011A;
    static constexpr tov::ClassID kAssocClassID = 0xF000011B;
    static constexpr tov::ClassID kDataType = 0xF000000F;
};

// Nine floats, 36 bytes in the stream. If only 20 bytes are left, a read fills the first five
// components and the last four keep their old values.
struct Matrix3Type {
    using Value = tov::Matrix3;  // default: all nine 0
    static constexpr const char* kName = "Matrix3";
    static constexpr const char* kAssocName = "AssocMatrix3";
    static constexpr tov::ClassID kClassID = 0xF000011C;
    static constexpr tov::ClassID kAssocClassID = 0xF000011D;
    static constexpr tov::ClassID kDataType = 0xF0000011;
};

// Shares the three-float form and the text parser of Point3, yet a Color property never equals a
// Point3 property, because Equals compares class ids first.
struct ColorType {
    using Value = tov::Color;  // default: 0, 0, 0
    static constexpr const char* kName = "Color";
    static constexpr const char* kAssocName = "AssocColor";
    static constexpr tov::ClassID kClassID = 0xF000011E;
    static constexpr tov::ClassID kAssocClassID = 0xF000011F;
    static constexpr tov::ClassID kDataType = 0xF0000012;
};

// Takes 16 bytes in the stream against 12 for Color. The value carries no type mark of its own, so
// the reader must already know which of the two was written.
struct ColorAType {
    using Value = tov::ColorA;  // default: 0, 0, 0, 0
    static constexpr const char* kName = "ColorA";
    static constexpr const char* kAssocName = "AssocColorA";
    static constexpr tov::ClassID kClassID = 0xF0000120;
    static constexpr tov::ClassID kAssocClassID = 0xF0000121;
    static constexpr tov::ClassID kDataType = 0xF0000013;
};

// Equality looks at the URN alone, but the stream holds all three parts in order: URN, flag byte,
// 32-bit value. A value made from text has flag 0 and value 0.
struct AssetIDType {
    using Value = tov::AssetID;  // default: empty URN, flag 0, value 0
    static constexpr const char* kName = "AssetID";
    static constexpr const char* kAssocName = "AssocAssetID";
    static constexpr tov::ClassID kClassID = 0xF0000122;
    static constexpr tov::ClassID kAssocClassID = 0xF0000123;
    static constexpr tov::ClassID kDataType = 0xF0000015;
};

}  // namespace tun
