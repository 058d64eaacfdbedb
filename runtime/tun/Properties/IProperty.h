// The value of one property: a typed scalar or an ordered map of typed values
// behind one interface that entities, flat models, builtin components and the
// script bindings share.
#pragma once

#include <cstdint>

#include "runtime/tun/Ids.h"
#include "runtime/tun/TextList.h"
#include "tov/Memory/Memory.h"
#include "tov/Object/ClassInfo.h"
#include "tov/Strings/utf8string.h"

namespace tov {
class DataStream;
}

namespace tun {

// Answers of the property operations, shared with the entity's property
// operations (which add the codes marked "entity").
enum PropertyResult : int32_t {
    PropertyResult_Ok = 0,
    // The text does not parse as the property's type; (entity) the caller's
    // data type differs from the property's.
    PropertyResult_TypeMismatch = 1,
    PropertyResult_PropertyNotFound = 3,  // (entity, builtin facade) no such property
    PropertyResult_NoModel = 6,           // (entity) no flat model
    PropertyResult_NotScalar = 7,         // scalar operation on an associative property
    PropertyResult_NotAssociative = 8,    // keyed operation on a scalar property
    // The key is absent; (entity) no local override of the property.
    PropertyResult_KeyNotFound = 9,
    PropertyResult_ReadOnly = 10,  // (entity) PropertyTrait_ReadOnly
    PropertyResult_NotOwner = 11,  // (entity) a replica without PropertyTrait_Mutable
    // SetValue or SetValueByKey found an equal value: nothing changed.
    PropertyResult_Unchanged = 14,
};

// The keys of an associative property, in key order.
using PropertyKeyList = TextList;

// A property object has no reference count: its one owner (a model's
// descriptor, an entity's override table, a temporary) destroys it through
// the virtual destructor and never shares it; Clone makes an independent copy.
// It takes no locks: its owner serialises access.
//
// Value arguments are the address of a caller's variable of the property's
// value type; callers that cannot know the type compare GetDataType first.
// Every operation that takes a PropertyID ignores it except the builtin-model
// facade, which uses it to choose one of its properties.
//
// The shared bodies of the scalar and keyed operations answer the misuse
// codes: scalar classes replace the scalar ones, associative classes the
// keyed ones.
class IProperty {
public:
    TOV_DECLARE_ALLOCATION

    IProperty() = default;
    IProperty(const IProperty&) = delete;
    IProperty& operator=(const IProperty&) = delete;
    virtual ~IProperty() = default;

    // 9 when the key is absent (out untouched).
    virtual int32_t GetValueByKey(PropertyID id, const tov::utf8string& key, void* out);
    virtual int32_t GetValue(PropertyID id, void* out);
    // 14 when an equal value is stored already.
    virtual int32_t SetValueByKey(PropertyID id, const tov::utf8string& key, const void* value);
    virtual int32_t SetValue(PropertyID id, const void* value);
    // 1 when the text does not convert (nothing changes, no key is created);
    // never 14.
    virtual int32_t SetValueFromStringByKey(PropertyID id, const tov::utf8string& key,
                                            const tov::utf8string& text);
    virtual int32_t SetValueFromString(PropertyID id, const tov::utf8string& text);
    virtual int32_t GetCount(PropertyID id, uint32_t& count);
    // Empties the list, then appends every key in key order.
    virtual int32_t GetKeys(PropertyID id, PropertyKeyList& keys);
    // The empty key asks for the first key; the key after the last is the
    // empty text. An absent non-empty key answers 9, next untouched.
    virtual int32_t GetNextKey(PropertyID id, const tov::utf8string& key, tov::utf8string& next);
    virtual int32_t RemoveKey(PropertyID id, const tov::utf8string& key);

    // Tells the scalar class from its associative twin.
    virtual tov::ClassID GetPropertyClassID() const = 0;
    // Shared by a scalar class and its associative twin.
    virtual tov::ClassID GetDataType(PropertyID id) const = 0;
    // A new independent property of the same class and value; null when
    // memory is exhausted.
    virtual IProperty* Clone() const = 0;
    // The value's stream form only: no type, id or length.
    virtual void Write(PropertyID id, tov::DataStream& stream) = 0;
    // Takes the values the stream holds whole (an associative property merges
    // them in); always true.
    virtual bool Read(PropertyID id, tov::DataStream& stream) = 0;
    // Moves past one stored value without changing the property; always true.
    virtual bool SkipValue(PropertyID id, tov::DataStream& stream) = 0;
    // Same object, or same property class and equal values (exact: a NaN
    // never equals anything but its own object).
    virtual bool Equals(const IProperty* other) const = 0;
    // Takes the other's value (the whole map of an associative property) when
    // it is of the same property class; false, nothing changed, otherwise or
    // for a class that cannot copy in place. Lets an owner keep one object
    // and give it back its default instead of making a new clone.
    virtual bool AssignValue(const IProperty* other);
    // The stored value itself when the property is one plain value of that
    // data type, for an owner that reads and writes it every frame without a
    // call (the entity's typed handle access); null for every other class.
    // It stays the value's place for the property's life.
    virtual void* GetValueStorage(tov::ClassID dataType);
};

// Makes a new property holding its type's default (or an empty map); null
// when memory is exhausted. The flat-model manager keeps one per type name.
using PropertyCreateFunction = IProperty* (*)();

}  // namespace tun
