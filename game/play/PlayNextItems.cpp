/*
 * Reads, flags and searches play-next items, which are entities a container refers to by string
 * key. An item is active while its cleaned flag reads as false; retiring sets that flag and leaves
 * the reference in the container, so the searches and walks must filter on it. The typed readers
 * feed the Matches tests, where the derived kind tests first ask the kind and then add conditions
 * of their own. RetireItemsWhere applies such a test to the active items, and FindItemKeyByCommand
 * yields a key that ItemAtKey can turn back into an entity.
 */
#include "game/play/PlayNextItems.h"

#include "runtime/tun/Properties/AssocProperty.h"
#include "runtime/tun/Properties/TypedProperty.h"

namespace TQPlayNext {

bool ReadBool(tun::Entity& item, uint32_t property, bool& out) {
    bool value = false;
    // A result of 0 means the read succeeded; anything else leaves the caller's value alone.
    if (item.GetPropertyValue(property, &value, tun::BooleanType::kDataType) != 0) return false;
    out = value;
    return true;
}

bool ReadUInt32(tun::Entity& item, uint32_t property, uint32_t& out) {
    uint32_t value = 0;
    if (item.GetPropertyValue(property, &value, tun::UInt32Type::kDataType) != 0) return false;
    out = value;
    return true;
}

bool ReadText(tun::Entity& item, uint32_t property, tov::utf8string& out) {
    tov::utf8string value;
    if (item.GetPropertyValue(property, &value, tun::StringType::kDataType) != 0) return false;
    out = value;
    return true;
}

bool FlagOf(tun::Entity& item, uint32_t property) {
    bool value = false;
    // The result can be ignored because a failed read leaves the initial false in place.
    ReadBool(item, property, value);
    return value;
}

// An item whose cleaned flag can't be read counts as inactive, not as active: the flag must be
// readable and false.
bool IsItemActive(tun::Entity* item) {
    bool cleaned = true;
    return item != nullptr && ReadBool(*item, playnextids::kCleaned, cleaned) && !cleaned;
}

// Only the flag changes. The container still holds the item under its key, and retiring it twice
// has no further effect.
void RetireItem(tun::Entity* item) {
    const bool yes = true;
    if (item != nullptr)
        item->SetPropertyValue(playnextids::kCleaned, &yes, tun::BooleanType::kDataType);
}

void SetQualified(tun::Entity* item) {
    const bool yes = true;
    if (item != nullptr)
        item->SetPropertyValue(playnextids::kQualified, &yes, tun::BooleanType::kDataType);
}

// Unlike SetQualified, this can also write false, so an earlier success can be taken back.
void SetSuccessfulPerformance(tun::EntityManager* entities, bool value, tun::EntityID id) {
    if (entities == nullptr || TQIsNullEntityRef(id)) return;
    if (tun::Entity* item = entities->LookupEntity(id))
        item->SetPropertyValue(playnextids::kSuccessfulPerformance, &value,
                               tun::BooleanType::kDataType);
}

// A stored 5 answers 5 and leaves 6. A stored 0xFFFFFFFF is answered as it is and leaves 1,
// because 0 is the answer for failure and is skipped on the wrap.
uint32_t AllocatePlayNextId(tun::Entity* counter) {
    uint32_t id = 0;
    if (counter == nullptr || !ReadUInt32(*counter, playnextids::kNextPlayNextId, id)) return 0;
    const uint32_t next = id == 0xFFFFFFFFu ? 1u : id + 1u;
    counter->SetPropertyValue(playnextids::kNextPlayNextId, &next, tun::UInt32Type::kDataType);
    return id;
}

tun::Entity* ItemAtKey(tun::Entity* container, tun::EntityManager* entities,
                       const tov::utf8string& key) {
    if (container == nullptr || entities == nullptr) return nullptr;
    tun::EntityID id = 0;
    if (container->GetPropertyValueByKey(playnextids::kPlayNextSaveData, key, &id,
                                         tun::kEntityRefDataType) != 0 ||
        TQIsNullEntityRef(id))
        return nullptr;
    return entities->LookupEntity(id);
}

// The key is written only on a match, so a caller must look at the result before using it.
bool FindItemKeyByCommand(tun::Entity* container, tun::EntityManager* entities,
                          tov::utf8string& key, const char* command) {
    if (container == nullptr || entities == nullptr || command == nullptr) return false;
    const tov::utf8string wanted(command);
    tov::utf8string compare;
    // Every builder looks its command up first: the container's own list is
    // walked in place, in its key order, without a copy of its keys or a
    // look-up per key.
    using EntityRefs = tun::AssocProperty<tun::EntityRefType>;
    const tun::IProperty* own = container->GetLocalOverride(playnextids::kPlayNextSaveData);
    // The class id check is what makes the cast to the associative type below valid.
    if (own != nullptr && own->GetPropertyClassID() == tun::EntityRefType::kAssocClassID) {
        for (const auto& [candidate, id] : static_cast<const EntityRefs*>(own)->GetMap()) {
            if (TQIsNullEntityRef(id)) continue;
            tun::Entity* item = entities->LookupEntity(id);
            if (item == nullptr) continue;
            // The command the builder wrote is the item's own value, read in
            // place; the active test is asked of the equal ones only.
            const tun::IProperty* text = item->GetLocalOverride(playnextids::kCompareStr);
            // The item's own string is compared without a copy. When the item has no local value,
            // or one of another class, the general read decides instead.
            const bool equal =
                text != nullptr && text->GetPropertyClassID() == tun::StringType::kClassID
                    ? static_cast<const tun::TypedProperty<tun::StringType>*>(text)->Get() == wanted
                    : ReadText(*item, playnextids::kCompareStr, compare) && compare == wanted;
            // A retired item with the same command doesn't end the search, so an active one under
            // a later key is still found.
            if (equal && IsItemActive(item)) {
                key = candidate;
                return true;
            }
        }
        // Once the container's own list has been walked, a miss is final and the keyed search
        // below isn't tried.
        return false;
    }
    // Reached when the container has no list of its own in the expected class; keys are fetched
    // and each item is looked up by key.
    tun::PropertyKeyList keys;
    if (container->GetPropertyKeys(playnextids::kPlayNextSaveData, keys) != 0) return false;
    for (const tov::utf8string& candidate : keys) {
        tun::Entity* item = ItemAtKey(container, entities, candidate);
        if (item == nullptr || !IsItemActive(item)) continue;
        if (ReadText(*item, playnextids::kCompareStr, compare) && compare == wanted) {
            key = candidate;
            return true;
        }
    }
    return false;
}

void RetireItemsWhere(tun::Entity* container, tun::EntityManager* entities,
                      const TQPlayNextItemTest& test) {
    // The walk runs over a list of keys fetched beforehand, and the callback changes only the
    // item's flag, not the container.
    ForEachActiveItem(container, entities, [&](const tov::utf8string&, tun::Entity& item) {
        if (test.Matches(item)) RetireItem(&item);
    });
}

// Retires each active item with the command, where FindItemKeyByCommand stops at the first.
void ForceClean(tun::Entity* container, tun::EntityManager* entities, const char* command) {
    if (command == nullptr) return;
    RetireItemsWhere(container, entities,
                     TQPlayNextCommandTest(playnextids::kCompareStr, tov::utf8string(command)));
}

}  // namespace TQPlayNext

bool TQPlayNextCommandTest::Matches(tun::Entity& item) const {
    tov::utf8string text;
    return TQPlayNext::ReadText(item, m_property, text) && text == m_text;
}

// Both texts must be readable and equal; an item lacking either one is refused.
bool TQPlayNextKindTest::Matches(tun::Entity& item) const {
    tov::utf8string type;
    tov::utf8string subtype;
    return TQPlayNext::ReadText(item, playnextids::kPlayNextType, type) && type == m_type &&
           TQPlayNext::ReadText(item, playnextids::kPlayNextSubType, subtype) &&
           subtype == m_subtype;
}

bool TQPlayNextKindTextTest::Matches(tun::Entity& item) const {
    tov::utf8string text;
    return TQPlayNextKindTest::Matches(item) && TQPlayNext::ReadText(item, m_property, text) &&
           text == m_text;
}

// An unreadable flag is refused even when the wanted value is false, unlike FlagOf, which would
// read it as false.
bool TQPlayNextKindFlagTest::Matches(tun::Entity& item) const {
    bool value = false;
    return TQPlayNextKindTest::Matches(item) && TQPlayNext::ReadBool(item, m_property, value) &&
           value == m_value;
}

bool TQPlayNextKindNumberTest::Matches(tun::Entity& item) const {
    uint32_t value = 0;
    return TQPlayNextKindTest::Matches(item) && TQPlayNext::ReadUInt32(item, m_property, value) &&
           value == m_value;
}

// Reaching the requirement exactly is enough: with 100 required, 100 earned matches and 99
// doesn't. An unreadable qualified flag counts as not qualified, but an unreadable requirement or
// points value refuses the item.
bool TQPlayNextKindTextPointsTest::Matches(tun::Entity& item) const {
    uint32_t required = 0;
    uint32_t earned = 0;
    return TQPlayNextKindTextTest::Matches(item) &&
           !TQPlayNext::FlagOf(item, playnextids::kQualified) &&
           TQPlayNext::ReadUInt32(item, playnextids::kCQPRequired, required) &&
           TQPlayNext::ReadUInt32(item, playnextids::kPointsEarned, earned) && earned >= required;
}
