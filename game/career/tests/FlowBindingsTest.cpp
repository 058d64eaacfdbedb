// The menu flows' bindings: each accessor's text and stream forms, the
// computed IsPresenting, the tables, and the one-integer sequence patterns.
#include <gtest/gtest.h>

#include <string>

#include "game/career/flows/TQFlowBindings.h"
#include "game/career/flows/TQRewardFlow.h"
#include "game/career/flows/TQVenueMenuPresentationFlow.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Streams/DataStream.h"
#include "tov/Streams/StreamInfo.h"

namespace {

namespace flowids = tqflowids;

// Gives null for an id the flow's table lacks. The accessor belongs to the table, not to the
// caller, and the flow to work on is passed separately to each accessor call.
tun::PropertyAccessor* Accessor(const tun::IBuiltinModel& flow, tun::PropertyID id) {
    const auto& table = flow.GetPropertyAccessors();
    const auto found = table.find(id);
    return found != table.end() ? found->second.Get() : nullptr;
}

TEST(FlowBindings, BooleanTextsParseInAnyLetterCaseAndOthersAreRefused) {
    struct Row {
        const char* text;
        int32_t result;
        bool value;
    };
    // A result of 0 means accepted and 1 refused. The whole text has to match, so "true " with its
    // trailing space is refused, and so is "2", although it is a nonzero number.
    const Row rows[] = {{"1", 0, true},      {"TRUE", 0, true},   {"0", 0, false},
                        {"false", 0, false}, {"yes", 1, true},    {"", 1, true},
                        {"true ", 1, true},  {"FaLsE", 0, false}, {"2", 1, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        TQReward_Flow flow;
        // Starting from true shows that a refused text leaves the field alone, and that "0" and
        // "false" really write.
        flow.m_enabled = true;
        EXPECT_EQ(Accessor(flow, flowids::kEnabled)->SetValueFromString(&flow, row.text),
                  row.result);
        EXPECT_EQ(flow.m_enabled, row.value);
    }
}

TEST(FlowBindings, EntityRefTextsTakeABasePrefixAndRefuseTrailingText) {
    struct Row {
        const char* text;
        int32_t result;
        uint64_t value;
    };
    // The prefix picks the base: 0x1F is 16 + 15 = 31, and 017 is octal, 8 + 7 = 15. The largest
    // 64-bit value passes, while one more is refused, not clamped or wrapped. "-1" is refused too,
    // though strtoull would accept it and wrap it round.
    const Row rows[] = {{"1234", 0, 1234},
                        {"0x1F", 0, 31},
                        {"017", 0, 15},
                        {"18446744073709551615", 0, UINT64_MAX},
                        {"18446744073709551616", 1, 7},
                        {"12ab", 1, 7},
                        {"0x", 1, 7},
                        {"-1", 1, 7},
                        {"", 1, 7},
                        {"0", 0, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        TQVenueMenuPresentation_Flow flow;
        // The 7 is a marker: refused rows expect to find it still there, while "0" must replace
        // it.
        flow.m_cameraEntityId = 7;
        EXPECT_EQ(Accessor(flow, flowids::kCameraEntity)->SetValueFromString(&flow, row.text),
                  row.result);
        EXPECT_EQ(flow.m_cameraEntityId, row.value);
    }
}

TEST(FlowBindings, StreamFormsRoundTripInBothByteOrders) {
    for (int32_t order : {tov::kByteOrderHost, tov::kByteOrderOther}) {
        SCOPED_TRACE(order);
        TQReward_Flow from;
        from.m_enabled = true;
        from.m_notifyEntityId = 0x0102030405060708ull;
        from.m_menuName = "Rewards";
        tov::DataStream stream;
        // The order is set before the first write, and the same stream is then read back, so both
        // directions use it.
        stream.GetStreamInfo()->SetByteOrder(order);
        // The stream holds no property ids, only the values one after another, so the reading loop
        // must go through the ids in this same order.
        for (tun::PropertyID id : {flowids::kEnabled, flowids::kNotifyEntity, flowids::kMenuName})
            Accessor(from, id)->Write(&from, stream);
        // The EntityRef's eight bytes in the stream's order (the host is
        // little-endian).
        const uint8_t first = stream.GetBuffer()[1];
        // The Boolean takes the single byte at offset 0, so offset 1 is where the EntityRef
        // begins. Its low byte 0x08 comes first in host order and its high byte 0x01 in the other.
        // Without this check, a stream that ignored the order would still pass the round trip.
        EXPECT_EQ(first, order == tov::kByteOrderOther ? 0x01 : 0x08);
        // Writing left the position at the end, so it has to go back before the values can be
        // read.
        stream.Seek(0);
        TQReward_Flow to;
        for (tun::PropertyID id : {flowids::kEnabled, flowids::kNotifyEntity, flowids::kMenuName})
            EXPECT_TRUE(Accessor(to, id)->Read(&to, stream));
        EXPECT_TRUE(to.m_enabled);
        EXPECT_EQ(to.m_notifyEntityId, 0x0102030405060708ull);
        EXPECT_EQ(std::string(to.m_menuName.c_str()), "Rewards");
    }
}

TEST(FlowBindings, AStringLengthBeyondTheStreamIsRefusedAndNeverReadPast) {
    tov::DataStream stream;
    // This is the string's length prefix. It promises 1000 bytes, but only three follow.
    stream.WriteUInt32(1000);
    stream.WriteRawBuffer("abc", 3);
    stream.Seek(0);
    TQReward_Flow flow;
    flow.m_menuName = "kept";
    tun::PropertyAccessor* name = Accessor(flow, flowids::kMenuName);
    EXPECT_FALSE(name->Read(&flow, stream));
    EXPECT_EQ(std::string(flow.m_menuName.c_str()), "kept");
    // A refused read also puts the position back in front of the length, not just after it. Skip
    // follows the same rule.
    EXPECT_EQ(stream.GetPosition(), 0u);
    EXPECT_FALSE(name->Skip(&flow, stream));
    EXPECT_EQ(stream.GetPosition(), 0u);
    // Too few bytes for an EntityRef or a Boolean.
    tov::DataStream empty;
    EXPECT_FALSE(Accessor(flow, flowids::kNotifyEntity)->Read(&flow, empty));
    EXPECT_FALSE(Accessor(flow, flowids::kEnabled)->Read(&flow, empty));
}

TEST(FlowBindings, IsPresentingIsComputedAndWritesAreIgnored) {
    TQReward_Flow flow;
    tun::PropertyAccessor* presenting = Accessor(flow, flowids::kIsPresenting);
    ASSERT_NE(presenting, nullptr);
    EXPECT_EQ(presenting->GetDataType(), tun::BooleanType::kDataType);
    const bool yes = true;
    // The writes answer success, 0 or true, although they change nothing, so code that sets every
    // property in turn does not fail on this one.
    EXPECT_EQ(presenting->SetValue(&flow, &yes), 0);
    EXPECT_EQ(presenting->SetValueFromString(&flow, "true"), 0);
    tov::DataStream stream;
    stream.WriteUInt8(1);
    stream.Seek(0);
    EXPECT_TRUE(presenting->Read(&flow, stream));
    // Starting from true proves that GetValue stores its answer: a fresh flow is not presenting,
    // so the false must come from the call.
    bool read = true;
    EXPECT_EQ(presenting->GetValue(&flow, &read), 0);
    EXPECT_FALSE(read);
}

TEST(FlowBindings, ScalarAccessorsAnswerEightToKeyedCallsAndNameTheirTypes) {
    TQReward_Flow flow;
    struct Row {
        tun::PropertyID id;
        tov::ClassID type;
    };
    const Row rows[] = {{flowids::kEnabled, tun::BooleanType::kDataType},
                        {flowids::kNotifyEntity, tun::EntityRefType::kDataType},
                        {flowids::kCameraEntity, tun::EntityRefType::kDataType},
                        {flowids::kAnchorEntity, tun::EntityRefType::kDataType},
                        {flowids::kMenuName, tun::StringType::kDataType},
                        {flowids::kMovieEntity, tun::EntityRefType::kDataType},
                        {flowids::kIsPresenting, tun::BooleanType::kDataType}};
    // Seven entries and seven rows, each looked up below, mean that the table holds nothing else.
    // A new accessor needs a row here as well as a new count.
    EXPECT_EQ(flow.GetPropertyAccessors().size(), 7u);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        tun::PropertyAccessor* accessor = Accessor(flow, row.id);
        ASSERT_NE(accessor, nullptr);
        EXPECT_EQ(accessor->GetDataType(), row.type);
        uint32_t count = 0;
        // The 8 is the answer of a scalar property to a keyed call, distinct from the 0 and 1 of
        // the text setters. It holds for reading the count and for writing under a key.
        EXPECT_EQ(accessor->GetCount(&flow, count), 8);
        EXPECT_EQ(accessor->SetValueFromStringByKey(&flow, "k", "1"), 8);
    }
    TQVenueMenuPresentation_Flow venue;
    EXPECT_EQ(venue.GetPropertyAccessors().size(), 4u);
    EXPECT_NE(Accessor(venue, flowids::kToggleEntity), nullptr);
}

TEST(FlowBindings, TablesAreBuiltOnceAndHoldTheBehaviours) {
    TQReward_Flow a;
    TQReward_Flow b;
    // Comparing addresses, not contents, shows that the two flows share one table. An accessor
    // therefore serves every instance of the class and must keep no state of a single flow.
    EXPECT_EQ(&a.GetPropertyAccessors(), &b.GetPropertyAccessors());
    const tun::PropertyAccessor* first = Accessor(a, flowids::kEnabled);
    EXPECT_EQ(Accessor(b, flowids::kEnabled), first);
    const TQFlowBehaviorTable& rewards = TQReward_Flow::GetBehaviorTable();
    EXPECT_EQ(&rewards, &TQReward_Flow::GetBehaviorTable());
    for (tun::BehaviorID id :
         {flowids::kQueueReward, flowids::kDismissReward, flowids::kUpdate, flowids::kFadeOutDone,
          flowids::kFadeInDone, flowids::kPresentationReady})
        EXPECT_EQ(rewards.count(id), 1u) << id;
    // With each of the six ids found once, the size rules out any further behaviour. The venue
    // table is checked in the same way, and kUpdate is in both.
    EXPECT_EQ(rewards.size(), 6u);
    const TQFlowBehaviorTable& venue = TQVenueMenuPresentation_Flow::GetBehaviorTable();
    for (tun::BehaviorID id :
         {flowids::kBeginPresentation, flowids::kEndPresentation, flowids::kUpdate})
        EXPECT_EQ(venue.count(id), 1u) << id;
    EXPECT_EQ(venue.size(), 3u);
}

TEST(FlowBindings, SequencePatternsTakeOneIntegerConversionOnly) {
    struct Row {
        const char* pattern;
        bool formats;
        const char* name;
    };
    // Flags and a short width are allowed: with 7, %02d gives 07 and %3i pads to three characters.
    // %% is a literal percent sign and does not count as the conversion. Refused are patterns with
    // no conversion or with two, other conversions (even %x), a three-digit width, a length
    // modifier and a lone percent sign. In a printf-style call with one int, %s would take the
    // number for a pointer and a second %d would have no argument.
    const Row rows[] = {{"cam_%d", true, "cam_7"},
                        {"camera_ambient_H_%02d", true, "camera_ambient_H_07"},
                        {"shot%3i", true, "shot  7"},
                        {"%-3u|", true, "7  |"},
                        {"100%%_%d", true, "100%_7"},
                        {"cam", false, ""},
                        {"%d_%d", false, ""},
                        {"%s", false, ""},
                        {"%n", false, ""},
                        {"%x", false, ""},
                        {"%123d", false, ""},
                        {"%", false, ""},
                        {"%ld", false, ""}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pattern);
        tov::utf8string name("untouched");
        EXPECT_EQ(TQFormatSequenceName(row.pattern, 7, name), row.formats);
        // Only accepted patterns have their name compared, so the empty names in the refused rows
        // are fillers.
        if (row.formats) {
            EXPECT_EQ(std::string(name.c_str()), row.name);
        }
    }
}

}  // namespace
