// The play-next item helpers the song modes own: the item and container
// property ids, the active test, retiring and flagging items, the counter
// of item ids, the look-up by command and the walks that retire or qualify
// the items a test accepts.
//
// A container keeps its items in the associative EntityRef "PlayNextSaveData"
// keyed "0", "1", ...; walks go in the property's key order and skip null
// ids, unknown entities and retired items. Main thread only.
#pragma once

#include <cstdint>
#include <utility>

#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "runtime/tun/Ids.h"
#include "tov/Strings/utf8string.h"


namespace playnextids {
// Containers (the profile, a song save).
constexpr uint32_t kPlayNextSaveData = 0x7C99710A;  // assoc EntityRef
constexpr uint32_t kNextPlayNextId = 0x682AE792;    // UInt32
// Items.
constexpr uint32_t kPlayNextId = 0x81DE984D;             // UInt32
constexpr uint32_t kPriority = 0x21D6EE6F;               // UInt32
constexpr uint32_t kGameTypeName = 0x94FE38B2;           // String
constexpr uint32_t kCompareStr = 0x297A83B5;             // String
constexpr uint32_t kPlayNextType = 0x771839CE;           // String
constexpr uint32_t kPlayNextSubType = 0x708707F4;        // String
constexpr uint32_t kCommandOnSelected = 0xED8B9E32;      // assoc String
constexpr uint32_t kSongDataFileIdStr = 0xE7C95B55;      // String
constexpr uint32_t kSongDisplayName = 0x9DC0ED2B;        // String
constexpr uint32_t kEventId = 0xD09064F8;                // UInt32
constexpr uint32_t kEventTitle = 0x825104B7;             // String
constexpr uint32_t kGuitarClass = 0x471B80E2;            // String
constexpr uint32_t kMasterMode = 0xC8932E20;             // Boolean
constexpr uint32_t kCQPRequired = 0x36F94749;            // UInt32
constexpr uint32_t kPointsEarned = 0xD5BC08FE;           // UInt32
constexpr uint32_t kIsEventSong = 0xC5CCC658;            // Boolean
constexpr uint32_t kSectionIndex = 0xEBDD8E61;           // UInt32
constexpr uint32_t kSectionName = 0x84F38E54;            // String
constexpr uint32_t kSectionMastery = 0x8D7F3B78;         // Float32
constexpr uint32_t kSectionPhraseLevels = 0xDFA5E59B;    // assoc SInt32
constexpr uint32_t kPhraseIndex = 0x8D9F2828;            // UInt32
constexpr uint32_t kPhraseLevel = 0xC5B3F313;            // UInt32
constexpr uint32_t kArticulationType = 0xB640F6E1;       // SInt32
constexpr uint32_t kArticulationName = 0xC8A69E48;       // String
constexpr uint32_t kChordId = 0x64178C40;                // SInt32
constexpr uint32_t kChordName = 0x70628D69;              // String
constexpr uint32_t kStrumfairUnlockKey = 0xA99900A3;     // String
constexpr uint32_t kUnlockKey = 0x15568093;              // String
constexpr uint32_t kUnlockType = 0x34237DF1;             // String
constexpr uint32_t kUnlockName = 0x158839A0;             // String
constexpr uint32_t kUnlockDescription = 0xD280B3CF;      // String
constexpr uint32_t kIntervalStart = 0x93BFC21C;          // Float32
constexpr uint32_t kIntervalEnd = 0x35CF5A3B;            // Float32
constexpr uint32_t kSuccessfulPerformance = 0x56A139AE;  // Boolean
constexpr uint32_t kQualified = 0x35C9E260;              // Boolean
constexpr uint32_t kMasterPlayNextEvent = 0xA719B77E;    // Boolean
constexpr uint32_t kIsNew = 0x0C1ABBC0;                  // Boolean
constexpr uint32_t kCleaned = 0xE76764C0;                // Boolean
// The session entity's item being played.
constexpr uint32_t kCurrentPlayNext = 0xD74E0C49;  // EntityRef

// Item models.
constexpr uint32_t kEventItemModel = 0x6E3CCE33;
constexpr uint32_t kSongItemModel = 0x9756B4C7;
constexpr uint32_t kUnqualifiedEventSongItemModel = 0x1B54658A;
constexpr uint32_t kUnlockItemModel = 0xF958735D;
constexpr uint32_t kArticulationItemModel = 0x13D4AA1E;
constexpr uint32_t kStrumfairItemModel = 0xA1C26F03;
constexpr uint32_t kChordItemModel = 0xC62C0D4D;
constexpr uint32_t kSectionItemModel = 0x3D4AE479;
constexpr uint32_t kPhraseItemModel = 0x00B0E68F;
constexpr uint32_t kIntervalItemModel = 0xFE908DC4;
}  // namespace playnextids

// Accepts or refuses one item of a walk.
class TQPlayNextItemTest {
public:
    virtual ~TQPlayNextItemTest() = default;
    virtual bool Matches(tun::Entity& item) const = 0;
};

// The string property equals a text.
class TQPlayNextCommandTest final : public TQPlayNextItemTest {
public:
    TQPlayNextCommandTest(uint32_t property, tov::utf8string text)
        : m_property(property), m_text(std::move(text)) {}
    bool Matches(tun::Entity& item) const override;

private:
    uint32_t m_property;
    tov::utf8string m_text;
};

// The kind (type and subtype) matches and one property holds a value.
class TQPlayNextKindTest : public TQPlayNextItemTest {
public:
    TQPlayNextKindTest(const char* type, const char* subtype) : m_type(type), m_subtype(subtype) {}
    bool Matches(tun::Entity& item) const override;

protected:
    tov::utf8string m_type;
    tov::utf8string m_subtype;
};
class TQPlayNextKindTextTest : public TQPlayNextKindTest {
public:
    TQPlayNextKindTextTest(uint32_t property, tov::utf8string text, const char* type,
                           const char* subtype)
        : TQPlayNextKindTest(type, subtype), m_property(property), m_text(std::move(text)) {}
    bool Matches(tun::Entity& item) const override;

private:
    uint32_t m_property;
    tov::utf8string m_text;
};
class TQPlayNextKindFlagTest final : public TQPlayNextKindTest {
public:
    TQPlayNextKindFlagTest(uint32_t property, bool value, const char* type, const char* subtype)
        : TQPlayNextKindTest(type, subtype), m_property(property), m_value(value) {}
    bool Matches(tun::Entity& item) const override;

private:
    uint32_t m_property;
    bool m_value;
};
class TQPlayNextKindNumberTest final : public TQPlayNextKindTest {
public:
    TQPlayNextKindNumberTest(uint32_t property, uint32_t value, const char* type,
                             const char* subtype)
        : TQPlayNextKindTest(type, subtype), m_property(property), m_value(value) {}
    bool Matches(tun::Entity& item) const override;

private:
    uint32_t m_property;
    uint32_t m_value;
};
// Kind and text, not yet qualified, and its points reach its requirement.
class TQPlayNextKindTextPointsTest final : public TQPlayNextKindTextTest {
public:
    using TQPlayNextKindTextTest::TQPlayNextKindTextTest;
    bool Matches(tun::Entity& item) const override;
};

namespace TQPlayNext {

// Readers that answer false (out unchanged) when the property is unreadable.
bool ReadBool(tun::Entity& item, uint32_t property, bool& out);
bool ReadUInt32(tun::Entity& item, uint32_t property, uint32_t& out);
bool ReadText(tun::Entity& item, uint32_t property, tov::utf8string& out);
// Unreadable flags read as false.
bool FlagOf(tun::Entity& item, uint32_t property);

bool IsItemActive(tun::Entity* item);
void RetireItem(tun::Entity* item);
void SetQualified(tun::Entity* item);
void SetSuccessfulPerformance(tun::EntityManager* entities, bool value, tun::EntityID item);
// Answers the entity's counter and stores it plus one (1 after the largest);
// 0, with nothing stored, for a null entity or an unreadable counter.
uint32_t AllocatePlayNextId(tun::Entity* counter);

// Calls visit(key, item) for every active item in key order.
template <typename Visit>
void ForEachActiveItem(tun::Entity* container, tun::EntityManager* entities, Visit&& visit);

bool FindItemKeyByCommand(tun::Entity* container, tun::EntityManager* entities,
                          tov::utf8string& key, const char* command);
// The item stored under the key, or null.
tun::Entity* ItemAtKey(tun::Entity* container, tun::EntityManager* entities,
                       const tov::utf8string& key);
void ForceClean(tun::Entity* container, tun::EntityManager* entities, const char* command);
void RetireItemsWhere(tun::Entity* container, tun::EntityManager* entities,
                      const TQPlayNextItemTest& test);

}  // namespace TQPlayNext

bool TQIsNullEntityRef(tun::EntityID id);

template <typename Visit>
void TQPlayNext::ForEachActiveItem(tun::Entity* container, tun::EntityManager* entities,
                                   Visit&& visit) {
    if (container == nullptr || entities == nullptr) return;
    tun::PropertyKeyList keys;
    if (container->GetPropertyKeys(playnextids::kPlayNextSaveData, keys) != 0) return;
    for (const tov::utf8string& key : keys) {
        tun::Entity* item = ItemAtKey(container, entities, key);
        if (item != nullptr && IsItemActive(item)) visit(key, *item);
    }
}
