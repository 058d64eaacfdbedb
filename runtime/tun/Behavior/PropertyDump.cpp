// The property dump of the behaviour API: every property of an entity's
// model as text, read with the data type of its own type.
#include <cinttypes>

#include "runtime/tun/Behavior/BehaviorAPI.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Math/ValueText.h"

namespace BehaviorAPI {

namespace {

using tun::Entity;
using tun::PropertyID;

// Reads the value (by key when one is given) and formats it; false when the
// read fails.
template <typename T, typename Format>
bool DumpValue(Entity& entity, PropertyID id, const tov::utf8string* key, tov::ClassID dataType,
               Format format, tov::utf8string& out) {
    // The read lands in a local first, so out keeps its old text when the read fails and the
    // returned bool alone tells the caller whether out is current.
    T value{};
    // T and dataType have to describe the same type, because the entity gets only an address and
    // this id. DumpText keeps the two paired case by case; a wrong pair would read or write the
    // wrong number of bytes.
    const int32_t result = key != nullptr ? entity.GetPropertyValueByKey(id, *key, &value, dataType)
                                          : entity.GetPropertyValue(id, &value, dataType);
    if (result != 0) return false;
    format(value, out);
    return true;
}

// The value text of one property; false ("???") when it cannot be read.
// A Char reads with its own data type and shows the character.
bool DumpText(Entity& entity, PropertyID id, const tov::utf8string* key, tov::ClassID type,
              tov::utf8string& out) {
    // Each case fixes three things together: the C++ type that holds the value, the id handed to
    // the entity and the formatter. A new type needs a case here and an entry in IsDumpedType, or
    // its properties are listed as "unknown type".
    switch (type) {
        case tun::BooleanType::kDataType:
            return DumpValue<bool>(entity, id, key, type, tov::FormatBool, out);
        case tun::CharType::kDataType:
            return DumpValue<tov::utf8char_t>(
                entity, id, key, type,
                [](const tov::utf8char_t& c, tov::utf8string& text) { text = c.c_str(); }, out);
        case 0xF0000003:
            return DumpValue<int8_t>(entity, id, key, type, tov::FormatSInt8, out);
        case 0xF0000004:
            return DumpValue<uint8_t>(entity, id, key, type, tov::FormatUInt8, out);
        case tun::SInt16Type::kDataType:
            return DumpValue<int16_t>(entity, id, key, type, tov::FormatSInt16, out);
        case tun::UInt16Type::kDataType:
            return DumpValue<uint16_t>(entity, id, key, type, tov::FormatUInt16, out);
        case tun::SInt32Type::kDataType:
            return DumpValue<int32_t>(entity, id, key, type, tov::FormatSInt32, out);
        case tun::UInt32Type::kDataType:
            return DumpValue<uint32_t>(entity, id, key, type, tov::FormatUInt32, out);
        case tun::SInt64Type::kDataType:
            return DumpValue<int64_t>(entity, id, key, type, tov::FormatSInt64, out);
        // References are read as plain 64-bit numbers and shown as 16 padded upper-case hex
        // digits: 0x1AB becomes "0x00000000000001AB". The dump's header line uses lower-case
        // digits for the entity's own id.
        case tun::EntityRefType::kDataType:
            return DumpValue<uint64_t>(
                entity, id, key, type,
                [](uint64_t v, tov::utf8string& text) {
                    text = tov::utf8string(tov::utf8string::kFormatted, "0x%016" PRIX64, v);
                },
                out);
        case tun::UInt64Type::kDataType:
            return DumpValue<uint64_t>(entity, id, key, type, tov::FormatUInt64, out);
        case tun::Float32Type::kDataType:
            return DumpValue<float>(entity, id, key, type, tov::FormatFloat32, out);
        case tun::Float64Type::kDataType:
            return DumpValue<double>(entity, id, key, type, tov::FormatFloat64, out);
        case tun::StringType::kDataType:
            return DumpValue<tov::utf8string>(
                entity, id, key, type,
                [](const tov::utf8string& v, tov::utf8string& text) { text = v; }, out);
        case tun::Point2Type::kDataType:
            return DumpValue<tov::Point2>(entity, id, key, type, tov::FormatPoint2, out);
        case tun::Point3Type::kDataType:
            return DumpValue<tov::Point3>(entity, id, key, type, tov::FormatPoint3, out);
        case tun::Matrix3Type::kDataType:
            return DumpValue<tov::Matrix3>(
                entity, id, key, type,
                [](const tov::Matrix3& v, tov::utf8string& text) {
                    // A matrix that was read but cannot be formatted puts the placeholder into the
                    // text itself, since DumpValue reports success once the read worked.
                    if (!tov::FormatMatrix3(v, text)) text = "???";
                },
                out);
        case tun::ColorType::kDataType:
            return DumpValue<tov::Color>(entity, id, key, type, tov::FormatColor, out);
        case tun::ColorAType::kDataType:
            return DumpValue<tov::ColorA>(entity, id, key, type, tov::FormatColorA, out);
        case tun::AssetIDType::kDataType:
            return DumpValue<tov::AssetID>(
                entity, id, key, type,
                [](const tov::AssetID& v, tov::utf8string& text) { text = v.urn; }, out);
        default:
            return false;
    }
}

// Gate in front of DumpText. The range ends at 0xF000000F and the later ids are listed singly, so
// 0xF0000010 and 0xF0000014 pass only if one of them is the entity reference type.
bool IsDumpedType(tov::ClassID type) {
    return (type >= tun::BooleanType::kDataType && type <= 0xF000000F) || type == 0xF0000011 ||
           type == 0xF0000012 || type == 0xF0000013 || type == 0xF0000015 ||
           type == tun::kEntityRefDataType;
}

}  // namespace

// Walks the model's names in the order GetPropertyNames delivers them. A failure stays with its
// property: it leaves a placeholder or an error line and the loop goes on, so one unreadable
// property does not cut the dump short.
tov::utf8string ComposePropertyDump(Entity& entity) {
    tov::utf8string text(tov::utf8string::kFormatted,
                         "Dumping properties for entity 0x%016" PRIx64 "...",
                         static_cast<uint64_t>(entity.GetID()));
    tun::TextList names;
    // An entity without a model leaves the list empty, and the dump is then the header line alone.
    if (entity.GetModel() != nullptr) entity.GetModel()->GetPropertyNames(names);
    for (const tov::utf8string& name : names) {
        tov::ClassID type = 0;
        if (entity.GetPropertyTypeByName(name, type) != 0 || !IsDumpedType(type)) {
            text +=
                tov::utf8string(tov::utf8string::kFormatted, "\n%s, unknown type", name.c_str());
            continue;
        }
        const PropertyID id = entity.GetPropertyIDByName(name);
        uint32_t count = 0;
        tov::utf8string value;
        // Success of this call marks the property as associative; the number does not matter. With
        // keys a and b holding 1 and 2, property hp gives "[hp]", "-> a = 1", "-> b = 2"; with no
        // keys it gives just "[hp]".
        if (entity.GetPropertyCountByName(name, count) == 0) {
            text += tov::utf8string(tov::utf8string::kFormatted, "\n[%s]", name.c_str());
            tun::TextList keys;
            if (entity.GetPropertyKeysByName(name, keys) != 0) {
                // The "[name]" line is already in the text, so this message appears beneath the
                // property it belongs to.
                text += "\nError receiving keys";
                continue;
            }
            for (const tov::utf8string& key : keys) {
                // The value string is reused from key to key. After a failed read it may still
                // hold the previous key's text, which is why the flag picks what is printed.
                const bool read = id != 0 && DumpText(entity, id, &key, type, value);
                text += tov::utf8string(tov::utf8string::kFormatted, "\n-> %s = %s", key.c_str(),
                                        read ? value.c_str() : "???");
            }
            continue;
        }
        const bool read = id != 0 && DumpText(entity, id, nullptr, type, value);
        text += tov::utf8string(tov::utf8string::kFormatted, "\n%s = %s", name.c_str(),
                                read ? value.c_str() : "???");
    }
    return text;
}

}  // namespace BehaviorAPI
