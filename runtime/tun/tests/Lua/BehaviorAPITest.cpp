// The script module "BehaviorAPI" on a running world: its constants and
// variables, categories, argument checks and their texts, entity queries,
// counters, property access, creation with a callback, stream messages and
// entity ids of all 64 bits.
#include <gtest/gtest.h>

#include "LuaTestSupport.h"
#include "runtime/tun/Behavior/BehaviorAPI.h"
#include "runtime/tun/Lua/SchedulerLua.h"
#include "runtime/tun/Models/ModelTraits.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "runtime/tun/tests/World/WorldHarness.h"
#include "tov/Assets/Loading/AssetLoadResponse.h"
#include "tov/Assets/StreamMessage.h"
#include "tov/Messages/MessageHandlerRecord.h"

namespace {

using luatest::ErrorOf;
using luatest::Eval;

// Builds one behaviour element for a model's XML. The name must match a function in the EseProbe
// script for the behaviour to have an effect there; an empty traits text leaves the trait element
// out.
std::string ProbeBehavior(const char* name, uint32_t id, const char* traits = "") {
    std::string xml = "<behavior id=\"" + std::to_string(id) + "\" name=\"" + name +
                      "\" type=\"Lua\" source=\"Probe\">";
    if (traits[0] != '\0') xml += std::string("<trait value=\"") + traits + "\"/>";
    return xml + "</behavior>";
}

// Hears the stream messages scripts send.
class StreamHearer : public tov::IBase {
    TOV_DECLARE_CLASS(StreamHearer, 0xE0F31301)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    void OnStream(tov::StreamMessage* message, const tov::Category&) {
        // A message without a stream would be recorded as 0, so it would show up in the list
        // rather than pass unnoticed.
        tov::DataStream* stream = message->GetStreamForReading();
        uint32_t value = 0;
        if (stream != nullptr) stream->ReadUInt32(value);
        heard.push_back(value);
    }
    std::vector<uint32_t> heard;
};

}  // namespace

// The macro stands at global scope, so the unnamed namespace is closed before it and opened again
// after it.
TOV_IMPLEMENT_CLASS(StreamHearer, tov::IBase)

namespace {

// Ties message id 0xE000000F to OnStream. A script has to send with this same id for a
// StreamHearer to hear it.
const tov::MessageHandler<tov::StreamMessage, StreamHearer> s_streamHeard(0xE000000F,
                                                                          &StreamHearer::OnStream);

class BehaviorApi : public testing::Test {
protected:
    // The order matters: the runtime is registered under "Lua", the type the behaviours name, and
    // initialized before the main state is fetched; models and script are in place before entities
    // are spawned from them.
    void SetUp() override {
        runtime = new tun::SchedulerLua();
        ASSERT_TRUE(world.Scheduler().RegisterScriptRuntime("Lua", tun::BehaviorType_Lua, runtime));
        runtime->Initialize(&world.Scheduler());
        state = tun::GetMainLuaState();
        ASSERT_NE(state, nullptr);
        // The start values sit at the edges the tests need. Count holds the largest 32-bit value,
        // so one increment wraps it to 0; Big has all 64 bits set; Fixed is read-only, so writes
        // to it must be refused.
        world.AddModel(worldtest::ModelXml(
            "Crate", 70,
            worldtest::Property("Count", 701, "UInt32", "4294967295") +
                worldtest::Property("Name", 702, "String", "plain") +
                worldtest::Property("Fixed", 703, "SInt32", "3", "ReadOnly") +
                worldtest::Property("Big", 704, "UInt64", "18446744073709551615") +
                worldtest::Property("Weight", 705, "Float32", "1.5") +
                worldtest::Property("Tags", 706, "AssocSInt32", "") +
                worldtest::Property("Lit", 707, "Boolean", "true") +
                worldtest::Property("Letter", 708, "Char", "x") +
                worldtest::Property("Friend", 709, "EntityRef", "")));
        world.AddModel(worldtest::ModelXml("Probe", 71,
                                           ProbeBehavior("Run", 711, "NoBlock") +
                                               ProbeBehavior("OnMade", 712) +
                                               ProbeBehavior("Heard", 713)));
        // Run calls whatever global function `probe` holds at that moment, which package.seeall
        // makes visible inside the module. The plain assignments to result and made land in the
        // module's table, so tests read them as EseProbe.result and EseProbe.made.
        const std::string script = R"(
            module('EseProbe', package.seeall)
            function Run(id, args) result = probe(id) end
            function OnMade(id, args) made = {args:GetEntityID(), args:GetUInt32()} end
        )";
        ASSERT_TRUE(runtime->LoadScript(script.data(), script.size(), "EseProbe", false));
        crate = world.Spawn("Crate");
        probe = world.Spawn("Probe");
        world.Frame();
        // Lua integers are signed 64-bit, and a decimal literal too large for them is read as a
        // float, which would lose the low bits of the id. Written as a signed number, the id keeps
        // its bit pattern.
        Eval(state, "crate = " + std::to_string(static_cast<int64_t>(crate->GetID())));
    }

    // Runs `body` (a function of the probing entity's id) inside a behaviour;
    // its result as text.
    std::string InBehavior(const std::string& body) {
        // The trailing "return 1" proves that the chunk compiled and ran; a syntax error in the
        // body is told apart from a behaviour that gave nothing.
        if (Eval(state, "probe = function(id) " + body + " end return 1") != "1")
            return "<bad body>";
        // Cleared so that a behaviour which fails or does not run cannot pass with the result of
        // the call before it.
        Eval(state, "EseProbe.result = nil");
        // This only queues the behaviour; it runs in the frame that follows.
        probe->QueueBehaviorByName("Run", "", nullptr, 0.0, 0, 0);
        world.Frame();
        return Eval(state, "return tostring(EseProbe.result)");
    }

    worldtest::World world;
    tun::SchedulerLuaPtr runtime;
    lua_State* state = nullptr;
    tun::EntityPtr crate;
    tun::EntityPtr probe;
};

// The rows share one crate and run from top to bottom, so later ones build on earlier ones. Count
// goes from 4294967295 to 0 by the increment, back to 4294967295 by the decrement, and is then
// swapped for 7. Name becomes "hello", then "last", which the read by id 702 still finds, while
// its default stays "plain". Reordering rows changes what they should expect.
TEST_F(BehaviorApi, ScriptsSeeTheModulesValuesAndTexts) {
    struct Row {
        const char* code;
        const char* expected;
    };
    // Worked category: CreateCategory(5, 1, 2) puts 1 at bit 27, which is 8000000 hex, and adds 2
    // in the low bits. In the next row 0x08000000 does not fit in the low 27 bits and leaves
    // nothing there. The unique categories count per service, so service 7 gets 1 and 2 and
    // service 8 starts again at 1, giving "121".
    const Row rows[] = {
        // Variables and constants.
        {"return BehaviorAPI.kFlatModelID_INVALID == 0 and "
         "math.type(BehaviorAPI.kPropertyID_INVALID)",
         "float"},
        {"return BehaviorAPI.KQ_UINT32_MAX == -1", "true"},
        {"return BehaviorAPI.KQ_UINT64_MAX", "(18446744073709551615ull)"},
        {"return BehaviorAPI.ModelTrait_ToolBuiltinModel == -2147483648", "true"},
        {"return BehaviorAPI.BehaviorType_Lua + BehaviorAPI.ec_EntityNotFound", "8.0"},
        // Categories.
        {"return string.format('%X', BehaviorAPI.CreateCategory(5, 1, 2))", "C000000008000002"},
        {"return string.format('%X', BehaviorAPI.CreateCategory(1, 0, 0x08000000))",
         "C800000000000000"},
        {"return string.format('%X', BehaviorAPI.GetServicePublicCategory(0x07001002))",
         "C000007FF7001002"},
        {"return string.format('%X', BehaviorAPI.GetServicePublicCategory(0x07001002, -1))",
         "C000007FF7001002"},
        {"local a = BehaviorAPI.GetServiceProcessUniqueCategory(7) "
         "local b = BehaviorAPI.GetServiceProcessUniqueCategory(7) "
         "local c = BehaviorAPI.GetServiceProcessUniqueCategory(8) "
         "return ((a >> 27) & 0xFFFFFFFF) .. ((b >> 27) & 0xFFFFFFFF) .. ((c >> 27) & 0xFFFFFFFF)",
         "121"},
        {"return string.format('%X', BehaviorAPI.CreateApplicationCategory(3))",
         "C00000001FF01007"},
        // Plain answers.
        {"return BehaviorAPI.GetPlatformName() .. BehaviorAPI.GetBuildConfiguration()",
         "Win32Shipping"},
        {"return tostring(BehaviorAPI.AddUpdateNotificationByEntity(crate, 'X', crate))", "false"},
        {"return tostring(BehaviorAPI.AddUpdateNotificationByModel(crate, 'X', 'Crate'))", "false"},
        {"return BehaviorAPI.HasPropertyKey(0, 'Tags', '')", "1"},
        {"return BehaviorAPI.GetEnumValue('NoSuchEnum', 'Value')", "0"},
        {"return tostring(BehaviorAPI.SendEvent(crate, '', nil))", "false"},
        {"return tostring(BehaviorAPI.SendEvent(0, 'Run'))", "false"},
        {"return tostring(BehaviorAPI.SendEvent(0xC000000000000000, 'Run'))", "false"},
        {"return BehaviorAPI.GetExecutingEntityId() .. BehaviorAPI.GetCurrentEventID()", "00"},
        {"return tostring(BehaviorAPI.LoadBlockFile('Nowhere', 'NoSuchBehavior'))", "false"},
        // 64-bit entity ids, through queries.
        {"return BehaviorAPI.GetModelName(crate)", "Crate"},
        {"return BehaviorAPI.IsKindOf(crate, 'Crate') .. BehaviorAPI.HasMixin(crate, 'Crate')",
         "01"},
        {"return BehaviorAPI.IsKindOf(crate + 1000, 'Crate')", "2"},
        {"local code, list = BehaviorAPI.FindMatchingProperties(crate, 'i') return code .. ':' .. "
         "table.concat(list, ',')",
         "0:Big,Fixed,Friend,Lit,Weight"},
        {"local n, ids = BehaviorAPI.FindEntitiesByModel('Crate') return n .. ':' .. "
         "tostring(ids[1] == crate)",
         "1:true"},
        {"return string.format('%X', BehaviorAPI.GetProperty(crate, 'Big'))", "FFFFFFFFFFFFFFFF"},
        {"return BehaviorAPI.GetProperty(crate, 'Big')", "-1"},
        // Counters: UInt32 only, wrapping.
        {"return BehaviorAPI.IncrementProperty(crate, 'Count') .. ',' .. "
         "BehaviorAPI.GetProperty(crate, 'Count')",
         "0,0"},
        {"return BehaviorAPI.DecrementProperty(crate, 'Count')", "4294967295"},
        {"return BehaviorAPI.SwapProperty(crate, 'Count', 7) .. ',' .. "
         "BehaviorAPI.GetProperty(crate, 'Count')",
         "4294967295,7"},
        {"return BehaviorAPI.IncrementProperty(crate, 'Fixed') .. ',' .. "
         "BehaviorAPI.GetProperty(crate, 'Fixed')",
         "0,3"},
        // Properties.
        {"return BehaviorAPI.SetProperty(crate, 'Name', 'hello') .. BehaviorAPI.GetProperty(crate, "
         "'Name')",
         "0hello"},
        {"return BehaviorAPI.SetProperty(crate, 'Fixed', 9) .. ',' .. "
         "BehaviorAPI.GetProperty(crate, 'Fixed')",
         "10,3"},
        {"return BehaviorAPI.SetProperty(crate, 'Nothing', 1)", "5"},
        {"return BehaviorAPI.SetProperty(crate + 1000, 'Name', 'x')", "12"},
        {"return tostring(BehaviorAPI.GetProperty(crate, 'Nothing'))", "nil"},
        {"return BehaviorAPI.SetProperty(crate, 'Tags', 'red', 4) .. ',' .. "
         "BehaviorAPI.GetProperty(crate, 'Tags', 'red')",
         "0,4"},
        {"return BehaviorAPI.SetProperty(crate, 'Name', 'key', 'extra', 'last') .. "
         "BehaviorAPI.GetProperty(crate, 'Name')",
         "0last"},
        {"return BehaviorAPI.GetProperty(crate, 702)", "last"},
        {"return BehaviorAPI.GetDefaultProperty(crate, 'Name')", "plain"},
        {"return BehaviorAPI.GetProperty(crate, 'Letter')", "x"},
        {"return BehaviorAPI.SetProperty(crate, 'Friend', crate) .. "
         "tostring(BehaviorAPI.GetProperty(crate, "
         "'Friend') == crate)",
         "0true"},
    };
    // Swap answers the old value, increment and decrement the new one. An increment answers 0 both
    // when Count wraps and when Fixed is refused, so those rows read the property back as well.
    // With surplus arguments, SetProperty takes the last one as the value.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(Eval(state, row.code), row.expected);
        // A value left behind on the Lua stack by one call would pile up over the rows, so the
        // stack must be empty after each.
        EXPECT_EQ(lua_gettop(state), 0);
    }
}

TEST_F(BehaviorApi, BadArgumentsRaiseTheirTexts) {
    struct Row {
        const char* code;
        const char* error;
    };
    // A text names the native function, which can differ from the name the script used: LogError
    // reports itself as LogErrorLua. Overloaded functions cannot name one argument, so they only
    // say that no overload matches.
    const Row rows[] = {
        {"BehaviorAPI.kFlatModelID_INVALID = 5", "This variable is immutable"},
        {"BehaviorAPI.GetGameTime(1)",
         "Error in BehaviorAPI::GetGameTime expected 0..0 args, got 1"},
        {"BehaviorAPI.SendEvent(1, 'B', nil, nil, 'soon')",
         "Error in BehaviorAPI::SendEvent (arg 5), expected 'double' got 'string'"},
        {"BehaviorAPI.LogError(1, 'x', 1)",
         "Error in BehaviorAPI::LogErrorLua (arg 3), expected 'bool' got 'number'"},
        {"BehaviorAPI.LoadBlockFile(nil)",
         "Error in BehaviorAPI::LoadBlockFile (arg 1), expected 'char *' got 'nil'"},
        {"BehaviorAPI.GetServicePrivateCategory('x')",
         "No matching function for overloaded 'GetServicePrivateCategory'"},
        {"BehaviorAPI.GetModelName('x')", "No matching function for overloaded 'GetModelName'"},
        {"BehaviorAPI.SetProperty(crate, 'Weight', 'heavy')", "Type error in"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        const std::string error = ErrorOf(state, row.code);
        // Searched for as a part, since the message may carry more text around it.
        EXPECT_NE(error.find(row.error), std::string::npos) << error;
        EXPECT_EQ(lua_gettop(state), 0);
    }
    // The refused 'heavy' in the last row must not have touched the property. It is read natively
    // by its id, past the script layer.
    float weight = 0;
    crate->GetPropertyValue(705, &weight, tun::Float32Type::kDataType);
    EXPECT_FLOAT_EQ(weight, 1.5f);
    // Only the five-character prefix is checked. A level of 9 comes out as 3, and the flag at the
    // end switches the prefix from Lvl to Err.
    EXPECT_EQ(BehaviorAPI::FormatLogLine(1, 9, "x", false).substr(0, 5), "Lvl3|");
    EXPECT_EQ(BehaviorAPI::FormatLogLine(36, 0, "bad", true).substr(0, 5), "Err0|");
}

TEST_F(BehaviorApi, TheRunningBehaviourActsForItsEntity) {
    const std::string probeId = std::to_string(static_cast<int64_t>(probe->GetID()));
    // Outside a behaviour the same call answers 0, as the row in the first test shows.
    EXPECT_EQ(InBehavior("return BehaviorAPI.GetExecutingEntityId() == id"), "true");
    // Called without an id, GetModelName falls back to the entity whose behaviour is running.
    EXPECT_EQ(InBehavior("return BehaviorAPI.GetModelName()"), "Probe");
    EXPECT_EQ(InBehavior("return BehaviorAPI.GetCurrentEventID() ~= 0"), "true");
    // Every entity but the caller, appended to what the list holds.
    EXPECT_EQ(InBehavior("local n, ids = BehaviorAPI.FindAllEntities() return n .. ':' .. "
                         "tostring(ids[1] == crate)"),
              "1:true");
    // True means that the event was sent, not that anything handled it: the Crate model declares
    // no behaviours.
    EXPECT_EQ(InBehavior("return tostring(BehaviorAPI.SendEvent(crate, 'OnMade'))"), "true");

    // A creation callback hears the entity even when it is made at once.
    const std::string made = InBehavior("return BehaviorAPI.CreateEntity('Crate', nil, 'OnMade')");
    // The new id comes back as decimal text and is pasted into the Lua code below, where it is
    // compared as an integer again.
    ASSERT_NE(made, "0");
    // The callback is itself a behaviour and may run later than the frame InBehavior uses, so a
    // few more frames are given before looking.
    world.Frames(3);
    EXPECT_EQ(Eval(state, "return EseProbe.made[1] == " + made), "true");
    EXPECT_EQ(Eval(state, "return EseProbe.made[2]"), std::to_string(tov::kAssetLoadLoaded));
    // One that cannot be made answers 0, and its callback hears the failure.
    Eval(state, "EseProbe.made = nil");
    EXPECT_EQ(InBehavior("return BehaviorAPI.CreateEntity('NoSuchModel', nil, 'OnMade')"), "0");
    world.Frames(3);
    // The second value is the load result, 6 here, where the successful creation above gave
    // kAssetLoadLoaded.
    EXPECT_EQ(Eval(state, "return EseProbe.made[2]"), "6");
}

TEST_F(BehaviorApi, StreamsReachTheirCategoryAsStreamMessages) {
    tov::SmartPointer<StreamHearer> hearer(new StreamHearer());
    // The category has to be the same for subscribing, sending and unsubscribing; scripts get it
    // as a signed number for the same reason as entity ids.
    const tov::Category heard(tov::Category::kUsagePrivate, 5, 0x07F31301);
    world.Messages().Subscribe(hearer, &heard, 0, false);
    Eval(state, "heard = " + std::to_string(static_cast<int64_t>(heard.GetValue())));
    // Three sends, of which one may be heard. The second uses a message id StreamHearer has no
    // handler for, and the third has no stream.
    EXPECT_EQ(Eval(state,
                   "local s = DataStream.new() s:PutUInt32(42) "
                   "BehaviorAPI.SendStream(heard, 0xE000000F, s) "
                   "BehaviorAPI.SendStream(heard, 0x2000, s) "
                   "BehaviorAPI.SendStream(heard, 0xE000000F, nil) return 1"),
              "1");
    // Messages sent by the script are delivered during the frame, not inside SendStream.
    world.Frame();
    // The braces make a list with the single element 42. A message from the nil stream would have
    // added a 0.
    EXPECT_EQ(hearer->heard, std::vector<uint32_t>{42});
    world.Messages().Unsubscribe(hearer, &heard, false);
}

TEST_F(BehaviorApi, DumpShowsEveryPropertyAndCharactersAsCharacters) {
    // Tags starts out empty, so one entry is set to give the dump a keyed line to show.
    int32_t three = 3;
    ASSERT_EQ(crate->SetPropertyValueByKey(706, "k", &three, tun::SInt32Type::kDataType), 0);
    const std::string dump = BehaviorAPI::ComposePropertyDump(*crate).c_str();
    // The text needs 51 characters: 32 before the digits, 16 digits and 3 dots. With the closing
    // zero it fits in 64.
    char header[64];
    std::snprintf(header, sizeof(header), "Dumping properties for entity 0x%016llx...",
                  static_cast<unsigned long long>(crate->GetID()));
    // Position 0 means the dump begins with the header.
    EXPECT_EQ(dump.find(header), 0u);
    // One search checks two things: Letter prints as x and not as a number, and Lit follows it
    // directly, so the properties come in order of name.
    EXPECT_NE(dump.find("\nLetter = x\nLit = true\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("\n[Tags]\n-> k = 3"), std::string::npos) << dump;
    EXPECT_NE(dump.find("\nFriend = 0x0000000000000000\n"), std::string::npos) << dump;
    // An id of 0 and a failed BreakIfFalse must both return to the script; otherwise the final 1
    // is not reached.
    EXPECT_EQ(Eval(state,
                   "BehaviorAPI.DumpProperties(crate) BehaviorAPI.DumpProperties(0) "
                   "BehaviorAPI.BreakIfFalse(false) return 1"),
              "1");
}

}  // namespace
