// The stand-in UI kit: counts and collection of its heap, views' variables
// and calls, the loader's headers, and movie scripts that fail.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "platform/uikit/Kit.h"
#include "platform/uikit/standin/MovieHeader.h"
#include "platform/uikit/standin/MovieScript.h"
#include "platform/uikit/standin/StandinHeap.h"
#include "tools/movie/MovieWriter.h"

namespace {

using uikit::Ptr;
using uikit::Value;

// Counts lines, not hits: a line that holds the needle twice counts once. "a\nba\n" searched for
// "a" gives 2, because after the second line start equals the size of 5 and no empty last line is
// looked at. Empty text gives 0.
size_t CountLines(const std::string& text, const std::string& needle) {
    size_t count = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a newline ends at the end of the text. With npos left in end, end +
        // 1 would wrap to 0 and the loop would start over forever.
        if (end == std::string::npos) end = text.size();
        if (text.substr(start, end - start).find(needle) != std::string::npos) ++count;
        start = end + 1;
    }
    return count;
}

// Keeps the number of calls but only the latest call's user data and number. It answers 7.0 each
// time, so a test can tell that the result travelled back to the caller.
class RecordingFunction final : public uikit::FunctionHandler {
public:
    void Call(const Params& params) override {
        ++calls;
        lastUserData = params.userData;
        // When the first argument is missing or not a number, lastNumber keeps what an earlier
        // call left there.
        if (params.argumentCount > 0 && params.arguments[0].IsNumber()) lastNumber = params.arguments[0].GetNumber();
        *params.result = Value(7.0);
    }
    int calls = 0;
    void* lastUserData = nullptr;
    double lastNumber = 0;
};

class RecordingFSCommand final : public uikit::FSCommandHandler {
public:
    // Joins both texts with a bar and stores a copy, so the pointers need to be valid only during
    // the call. Neither may be null, since both go straight into a std::string.
    void Callback(uikit::MovieView*, const char* command, const char* arguments) override {
        seen.push_back(std::string(command) + "|" + arguments);
    }
    std::vector<std::string> seen;
};

class RecordingExternal final : public uikit::ExternalInterface {
public:
    // Writes the method and its arguments as one line, so Ask with 3 and 'x' becomes "Ask|3|x".
    // Numbers are cut to int first: 3.0 reads "3", and 2.5 would read "2".
    void Callback(uikit::MovieView*, const char* method, const Value* arguments, uint32_t count) override {
        std::string line = method;
        for (uint32_t i = 0; i < count; ++i)
            line += "|" + (arguments[i].IsNumber() ? std::to_string(static_cast<int>(arguments[i].GetNumber()))
                                                   : arguments[i].GetText());
        seen.push_back(line);
    }
    std::vector<std::string> seen;
};

// Gives each test an empty folder of its own and a fresh loader. The usual path is Write, then
// Open, which loads the definition and makes a view from it; OpenScript does both for a movie that
// matters only for its script.
class StandinKit : public testing::Test {
protected:
    void SetUp() override {
        // The folder carries the running test's name, so tests of this fixture that run at the
        // same time in separate processes don't delete each other's files.
        folder = std::filesystem::path(testing::TempDir()) /
                 ("uikit_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        // A run that died before TearDown leaves its folder behind; clearing it here keeps old
        // movies out of this run.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Returns the path even when writing fails. The failure is recorded with its reason and the
    // test goes on, so a later load of that path may fail as well.
    std::string Write(const std::string& name, const moviegen::MovieDescription& movie,
                      const std::string& script = "") {
        const std::string path = (folder / name).string();
        std::string reason;
        EXPECT_TRUE(moviegen::WriteMovieFiles(path, movie, script, &reason)) << reason;
        return path;
    }
    // Puts down raw bytes, for files the movie writer would not produce. Binary mode matters: in
    // text mode some platforms would change newline bytes and shift the header.
    void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // CreateMovie and CreateInstance hand over a count, which Adopt takes without adding another.
    // The local definition gives its count up on return, so callers work with the view alone. A
    // refused movie yields an empty Ptr.
    Ptr<uikit::MovieView> Open(const std::string& path) {
        Ptr<uikit::MovieDef> definition = Ptr<uikit::MovieDef>::Adopt(loader.CreateMovie(path.c_str()));
        if (!definition) return {};
        return Ptr<uikit::MovieView>::Adopt(definition->CreateInstance(uikit::MemoryParams(), true));
    }
    // The file is called scripted.swf on every call, so a second call in one test overwrites the
    // first movie's file; the tests of failing scripts look for this name in the log. Ten frames
    // leave room for timeline jumps such as the one to frame 7.
    Ptr<uikit::MovieView> OpenScript(const std::string& script) {
        moviegen::MovieDescription movie;
        movie.frameCount = 10;
        return Open(Write("scripted.swf", movie, script));
    }

    std::filesystem::path folder;
    uikit::Loader loader;
};

// ---- Heap ---------------------------------------------------------------------

TEST_F(StandinKit, AFunctionWithUserDataKeepsItsHandler) {
    Ptr<uikit::MovieView> view = OpenScript("");
    ASSERT_TRUE(view);
    int marker = 0;
    auto* handler = new RecordingFunction();
    Value function;
    view->CreateFunction(&function, handler, &marker);
    Value object;
    view->CreateObject(&object);
    object.SetMember("call", function);
    // From here on the member "call" is what keeps the function alive, so the Invoke below also
    // proves that a member holds its value.
    function.SetUndefined();
    // Share adds a count of its own, so the recorder can still be read after the call. Adopt would
    // take over the creator's count, which is released separately on the next line.
    Ptr<RecordingFunction> kept = Ptr<RecordingFunction>::Share(handler);
    handler->Release();  // the creator's count: only the function holds it now

    Value result;
    const Value argument(3.0);
    ASSERT_TRUE(object.Invoke("call", &result, &argument, 1));
    EXPECT_EQ(kept->calls, 1);
    // Compares addresses: the function must pass on the very pointer given to CreateFunction, not
    // a copy of what it points at.
    EXPECT_EQ(kept->lastUserData, &marker);
    EXPECT_EQ(kept->lastNumber, 3.0);
    EXPECT_EQ(result.GetNumber(), 7.0);
}

TEST_F(StandinKit, ADroppedObjectGoesAtOnce) {
    Ptr<uikit::MovieView> view = OpenScript("");
    // A view may have live objects of its own, so the tests compare with this starting count
    // instead of with zero.
    const uint32_t before = view->GetLiveObjectCount();
    Value object;
    view->CreateObject(&object);
    Value child;
    view->CreateArray(&child);
    object.SetMember("child", child);
    // Gives up the test's hold on the array. The object still holds it as a member, so both
    // objects are counted on the next line.
    child.SetUndefined();
    EXPECT_EQ(view->GetLiveObjectCount(), before + 2);
    // The object's last count goes, and that in turn releases the array. No ForceCollectGarbage is
    // called, so counting alone has to bring the number back.
    object.SetUndefined();
    EXPECT_EQ(view->GetLiveObjectCount(), before) << "the object and the array only it held";
}

TEST_F(StandinKit, ACycleGoesAtCollectionAndAHostHeldValueStays) {
    Ptr<uikit::MovieView> view = OpenScript("");
    const uint32_t before = view->GetLiveObjectCount();
    // Builds two heap objects that hold each other and leaves the caller with a count on the
    // object only; the local function and handler give theirs up when the lambda ends. Two calls
    // therefore add four live objects.
    auto make = [&](Value* object) {
        Value function;
        Ptr<RecordingFunction> handler = Ptr<RecordingFunction>::Adopt(new RecordingFunction());
        view->CreateFunction(&function, handler.Get());
        view->CreateObject(object);
        object->SetMember("method", function);
        function.SetMember("owner", *object);  // object <-> function
    };
    Value dropped, held;
    make(&dropped);
    make(&held);
    dropped.SetUndefined();
    EXPECT_EQ(view->GetLiveObjectCount(), before + 4) << "counts alone never free a cycle";
    view->ForceCollectGarbage();
    EXPECT_EQ(view->GetLiveObjectCount(), before + 2) << "the dropped cycle went, the held one stays";
    Value method;
    EXPECT_TRUE(held.GetMember("method", &method));
    // A function answers IsObject too. Reading it from the held pair shows that the collection
    // left the members of reachable objects in place.
    EXPECT_TRUE(method.IsObject());
    // This handle has to go as well: the function reaches the object through "owner", so holding
    // it would keep the whole pair alive through the next collection.
    method.SetUndefined();
    held.SetUndefined();
    view->ForceCollectGarbage();
    EXPECT_EQ(view->GetLiveObjectCount(), before);
}

TEST_F(StandinKit, MembersKeepTheOrderTheyWereSetIn) {
    Ptr<uikit::MovieView> view = OpenScript("");
    Value object;
    view->CreateObject(&object);
    for (const char* name : {"zeta", "alpha", "mid"}) object.SetMember(name, Value(1.0));
    object.SetMember("alpha", Value(2.0));  // a replaced member keeps its place
    struct Names : Value::MemberVisitor {
        std::string order;
        void Visit(const char* name, const Value&) override { order += std::string(name) + " "; }
    } names;
    // The visit follows insertion order: neither sorted, which would put alpha first, nor by last
    // write, which would put it at the end.
    object.VisitMembers(&names);
    EXPECT_EQ(names.order, "zeta alpha mid ");
}

TEST_F(StandinKit, ManyMembersAreFoundKeepTheirPlaceAndSurviveDeletes) {
    // Past a dozen members the names are found through an index: overwrites,
    // deletes and re-adds must read as they do on a small object.
    Ptr<uikit::MovieView> view = OpenScript("");
    Value object;
    view->CreateObject(&object);
    // A plain list that repeats each change made to the object, so the whole visiting order can be
    // compared at the end.
    std::vector<std::string> expected;
    for (int i = 0; i < 60; ++i) {
        expected.push_back("m" + std::to_string(i));
        object.SetMember(expected.back().c_str(), Value(double(i)));
    }
    object.SetMember("", Value(-1.0));  // the empty name is a name too
    expected.push_back("");
    object.SetMember("m7", Value(700.0));  // a replaced member keeps its place
    EXPECT_TRUE(object.DeleteMember("m3"));
    // The second delete of the same name finds nothing and must say so.
    EXPECT_FALSE(object.DeleteMember("m3"));
    EXPECT_TRUE(object.DeleteMember("m59"));
    // The higher position goes first. Erasing position 3 before it would move m59 down to 58, and
    // position 59 would then hold the empty name. The list ends with 60 names, the last two being
    // the empty name and m3.
    expected.erase(expected.begin() + 59);
    expected.erase(expected.begin() + 3);
    object.SetMember("m3", Value(3.5));  // back after a delete: now last
    expected.push_back("m3");
    object.SetMember("m1", Value(100.0));

    struct Names : Value::MemberVisitor {
        std::vector<std::string> order;
        void Visit(const char* name, const Value&) override { order.emplace_back(name); }
    } names;
    object.VisitMembers(&names);
    EXPECT_EQ(names.order, expected);
    // The misses are near ones: a deleted name, a bare prefix, a name with a letter too many and
    // one in the other case. A lookup must compare the whole name and respect case.
    const struct {
        const char* name;
        bool found;
        double value;
    } cases[] = {{"m0", true, 0.0}, {"m1", true, 100.0}, {"m7", true, 700.0}, {"m3", true, 3.5},
                 {"m58", true, 58.0}, {"", true, -1.0}, {"m59", false, 0.0}, {"m", false, 0.0},
                 {"m10x", false, 0.0}, {"M1", false, 0.0}};
    for (const auto& c : cases) {
        // Made anew for each case, so a failed GetMember is checked against an undefined value and
        // not against the previous case's number.
        Value value;
        EXPECT_EQ(object.HasMember(c.name), c.found) << "'" << c.name << "'";
        EXPECT_EQ(object.GetMember(c.name, &value), c.found) << "'" << c.name << "'";
        if (c.found) EXPECT_EQ(value.GetNumber(), c.value) << "'" << c.name << "'";
        else EXPECT_TRUE(value.IsUndefined()) << "'" << c.name << "'";
    }
}

TEST_F(StandinKit, AnObjectMadeAfterOthersWentStartsEmpty) {
    // Freed objects are kept for the next ones made: nothing of the old ones
    // may show through, whatever kind either was.
    Ptr<uikit::MovieView> view = OpenScript("function _root.me(self) return _root end\n");
    Value root;
    ASSERT_TRUE(view->Invoke("me", &root, nullptr, 0));
    ASSERT_TRUE(root.IsDisplayObject());
    // Taken while root is already held, so that handle is part of the baseline and doesn't upset
    // the comparison after the loop.
    const uint32_t before = view->GetLiveObjectCount();
    // The first round leaves used objects behind and the later rounds can pick them up. Each round
    // checks its new objects first and only then fills them with things that would show in the
    // next.
    for (int round = 0; round < 3; ++round) {
        Value object, array, clip;
        view->CreateObject(&object);
        view->CreateArray(&array);
        ASSERT_TRUE(root.AttachMovie(&clip, "Symbol", ("clip" + std::to_string(round)).c_str()));
        EXPECT_FALSE(object.HasMember("kept")) << round;
        EXPECT_EQ(array.GetArraySize(), 0u) << round;
        Value text;
        ASSERT_TRUE(clip.GetText(&text));
        // A newly attached clip has its symbol's name as its text, so "changed" from an earlier
        // round would be noticed here.
        EXPECT_STREQ(text.GetString(), "Symbol") << round;
        uikit::DisplayInfo info;
        ASSERT_TRUE(clip.GetDisplayInfo(&info));
        EXPECT_EQ(info.x, uikit::DisplayInfo().x) << round;
        // Twenty members take the object past the dozen at which names are found through an index,
        // so a leftover index would be caught too, not just leftover members.
        for (int i = 0; i < 20; ++i) object.SetMember(("kept" + std::to_string(i)).c_str(), Value(1.0));
        object.SetMember("kept", array);
        array.SetElement(4, Value(2.0));
        uikit::DisplayInfo moved;
        moved.flags = uikit::DisplayInfo::kX;
        moved.x = 42.0;
        ASSERT_TRUE(clip.SetDisplayInfo(moved));
        ASSERT_TRUE(clip.SetText("changed"));
        // Takes the clip away from its parent. The local handle still holds it until the round
        // ends; without this step the root would keep every clip and the final count would be
        // three too high.
        EXPECT_TRUE(root.DeleteMember(("clip" + std::to_string(round)).c_str()));
    }
    EXPECT_EQ(view->GetLiveObjectCount(), before);
}

TEST_F(StandinKit, DisplayObjectsTakeFlaggedPropertiesTextAndAttachedChildren) {
    Ptr<uikit::MovieView> view = OpenScript("");
    Value initial;
    // A plain object, kept for contrast: SetText must refuse it further down, while it works on an
    // attached clip.
    view->CreateObject(&initial);
    initial.SetMember("label", Value("Play"));
    // The root of a view is a display object; a script reaches it as _root.
    Ptr<uikit::MovieView> scripted = OpenScript("function _root.me(self) return _root end\n");
    Value me;
    ASSERT_TRUE(scripted->Invoke("me", &me, nullptr, 0));
    ASSERT_TRUE(me.IsDisplayObject());
    Value first, second;
    ASSERT_TRUE(me.AttachMovie(&first, "Button", "play"));
    ASSERT_TRUE(me.AttachMovie(&second, "Button", "quit"));
    EXPECT_TRUE(first.IsDisplayObject());
    // Clips attached one after the other to the same parent get consecutive values here, the
    // second exactly one above the first.
    EXPECT_EQ(first.GetObject()->nextDepth + 1, second.GetObject()->nextDepth) << "the next free depth";
    Value found;
    EXPECT_TRUE(me.GetMember("quit", &found));

    uikit::DisplayInfo info;
    // The flags choose which fields SetDisplayInfo takes over. x becomes 12 and alpha 50, while
    // the 99 in y is ignored and reads back as 0.
    info.flags = uikit::DisplayInfo::kX | uikit::DisplayInfo::kAlpha;
    info.x = 12;
    info.y = 99;  // not flagged: stays
    info.alpha = 50;
    ASSERT_TRUE(first.SetDisplayInfo(info));
    uikit::DisplayInfo read;
    ASSERT_TRUE(first.GetDisplayInfo(&read));
    EXPECT_EQ(read.x, 12);
    EXPECT_EQ(read.y, 0);
    EXPECT_EQ(read.alpha, 50);
    EXPECT_TRUE(first.SetText("Start"));
    Value text;
    ASSERT_TRUE(first.GetText(&text));
    EXPECT_EQ(text.GetText(), "Start");
    EXPECT_FALSE(initial.SetText("objects have no text"));
    uikit::Matrix2D matrix;
    matrix.m[0][2] = 5;
    ASSERT_TRUE(first.SetDisplayMatrix(matrix));
    uikit::Matrix2D back;
    first.GetDisplayMatrix(&back);
    EXPECT_EQ(back.m[0][2], 5.0f);
}

// ---- Views ----------------------------------------------------------------------

TEST_F(StandinKit, StickyVariablesMakeTheirPathAndNormalOnesNeedIt) {
    Ptr<uikit::MovieView> view = OpenScript("");
    // Nothing has made _root.a yet, and a normal set doesn't create the missing step, so it is
    // refused.
    EXPECT_FALSE(view->SetVariable("_root.a.b", Value(1.0), uikit::kSetVarNormal));
    ASSERT_TRUE(view->SetVariable("_root.a.b", Value(4.0), uikit::kSetVarSticky));
    EXPECT_EQ(view->GetVariableDouble("_root.a.b"), 4.0);
    Value a;
    ASSERT_TRUE(view->GetVariable(&a, "_root.a"));
    EXPECT_TRUE(a.IsObject());
    EXPECT_TRUE(view->SetVariable("_root.a.b", Value(5.0), uikit::kSetVarNormal)) << "the path exists now";
    EXPECT_EQ(view->GetVariableDouble("a.b"), 5.0) << "a path without _root starts at the root";
    // An empty name between two dots makes the path invalid. Even a sticky set refuses it instead
    // of creating a member with an empty name.
    EXPECT_FALSE(view->SetVariable("_root..b", Value(1.0), uikit::kSetVarSticky));
}

TEST_F(StandinKit, GetVariableDoubleReadsNumbersAndNumericText) {
    Ptr<uikit::MovieView> view = OpenScript("");
    // Text counts only if all of it is a number: "12.5" gives 12.5, but "12.5x" gives 0 and not
    // its leading part. "nan" and empty text also give 0, and true gives 1.
    const struct {
        Value value;
        double expected;
    } rows[] = {{Value("12.5"), 12.5}, {Value(3.25), 3.25}, {Value("12.5x"), 0.0}, {Value("nan"), 0.0},
                {Value(""), 0.0},      {Value(true), 1.0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value.IsString() ? row.value.GetText() : "a number");
        // Sticky, because the first row has to create the variable; the later rows replace its
        // value.
        view->SetVariable("_root.v", row.value, uikit::kSetVarSticky);
        EXPECT_EQ(view->GetVariableDouble("_root.v"), row.expected);
    }
}

TEST_F(StandinKit, SetVariableArrayFillsFromItsIndex) {
    Ptr<uikit::MovieView> view = OpenScript("");
    const Value values[] = {Value(1.0), Value("two"), Value(true)};
    ASSERT_TRUE(view->SetVariableArray("_root.list", 0, values, 3, uikit::kSetVarSticky));
    Value list;
    ASSERT_TRUE(view->GetVariable(&list, "_root.list"));
    ASSERT_EQ(list.GetArraySize(), 3u);
    Value element;
    list.GetElement(1, &element);
    EXPECT_EQ(element.GetText(), "two");
    // Writes one value starting at index 2, so the true stored there becomes 1.0. The list handle
    // fetched earlier sees the change, which shows that it refers to the same array and not to a
    // copy.
    ASSERT_TRUE(view->SetVariableArray("_root.list", 2, values, 1, uikit::kSetVarNormal));
    list.GetElement(2, &element);
    EXPECT_EQ(element.GetNumber(), 1.0);
}

TEST_F(StandinKit, InvokeReachesTheScriptAndAnUnknownNameAnswersFalse) {
    Ptr<uikit::MovieView> view = OpenScript(
        "function _root.setScore(self, n) _root.score = n * 2; return n + 1 end\n");
    ASSERT_TRUE(view);
    Value result;
    const Value five(5.0);
    // With n = 5 the script stores 5 * 2 = 10 in _root.score and returns 5 + 1 = 6, so the
    // argument, the side effect and the result are each checked by a different number.
    ASSERT_TRUE(view->Invoke("setScore", &result, &five, 1));
    EXPECT_EQ(result.GetNumber(), 6.0);
    EXPECT_EQ(view->GetVariableDouble("_root.score"), 10.0);
    EXPECT_FALSE(view->Invoke("noSuchFunction", &result, &five, 1));
    // A failed call clears the result; the 6 from the call before must not remain and pass for an
    // answer.
    EXPECT_TRUE(result.IsUndefined());
}

TEST_F(StandinKit, FSCommandExternalInterfaceAndKeysReachTheirHandlers) {
    Ptr<uikit::MovieView> view = OpenScript(
        "local listener = {}\n"
        "function listener.onKeyDown(self, code) fscommand('key', code) end\n"
        "Key.addListener(listener)\n"
        "fscommand('Hello', 'world')\n"
        "ExternalInterface.call('Ask', 3, 'x')\n");
    ASSERT_TRUE(view);
    // The script ran at creation, before the handlers: nothing was seen.
    Ptr<RecordingFSCommand> commands = Ptr<RecordingFSCommand>::Adopt(new RecordingFSCommand());
    Ptr<RecordingExternal> external = Ptr<RecordingExternal>::Adopt(new RecordingExternal());
    view->SetFSCommandHandler(commands.Get());
    view->SetExternalInterface(external.Get());
    uikit::Event key;
    key.kind = uikit::kEventKeyDown;
    key.keyCode = 65;
    // The script's listener has an onKeyDown, so the event counts as handled. It sends the key
    // code on through fscommand, where the number 65 arrives as the text "65".
    EXPECT_EQ(view->HandleEvent(key), uint32_t{uikit::kEventHandled});
    key.kind = uikit::kEventKeyUp;
    EXPECT_EQ(view->HandleEvent(key), uint32_t{uikit::kEventNotHandled}) << "no onKeyUp";
    // One entry, not two: the 'Hello' sent while the script ran at creation was dropped, not kept
    // for a handler set later.
    ASSERT_EQ(commands->seen.size(), 1u);
    EXPECT_EQ(commands->seen[0], "key|65");

    // Here the calls sit inside a function, so they happen only at Invoke, after the handlers are
    // set. The recorders are shared with the first view, which is why the commands now number two.
    Ptr<uikit::MovieView> second = OpenScript(
        "function _root.go(self) fscommand('Hello', 'world'); ExternalInterface.call('Ask', 3, 'x') end\n");
    second->SetFSCommandHandler(commands.Get());
    second->SetExternalInterface(external.Get());
    ASSERT_TRUE(second->Invoke("go", nullptr, nullptr, 0));
    ASSERT_EQ(commands->seen.size(), 2u);
    EXPECT_EQ(commands->seen[1], "Hello|world");
    // A single entry, from the second view; the first view's call at creation never arrived.
    ASSERT_EQ(external->seen.size(), 1u);
    EXPECT_EQ(external->seen[0], "Ask|3|x");
}

TEST_F(StandinKit, OnEnterFrameRunsPerFrameAndLabelsMoveTheTimeline) {
    // The script sets a global table named labels that maps a label to its frame number, and
    // gotoAndStop looks up 'outro' there to find frame 7.
    Ptr<uikit::MovieView> view = OpenScript(
        "labels = { outro = 7 }\n"
        "_root.frames = 0\n"
        "_root.onEnterFrame = function(self) _root.frames = _root.frames + 1 end\n"
        "function _root.jump(self) return gotoAndStop('outro') end\n");
    ASSERT_TRUE(view);
    // 0.5 s * 24 = 12 steps. The movie has only ten frames, so the handler must go on being called
    // once the timeline has passed its end.
    view->Advance(0.5f, 100);  // 24 fps: 12 frames
    EXPECT_EQ(view->GetVariableDouble("_root.frames"), 12.0);
    Value moved;
    ASSERT_TRUE(view->Invoke("jump", &moved, nullptr, 0));
    EXPECT_TRUE(moved.GetBool());
    EXPECT_EQ(view->GetCurrentFrame(), 7u);
    // The jump also stops the timeline, as gotoAndStop promises; the view was advancing before it.
    EXPECT_FALSE(view->IsPlaying());
}

// ---- Scripts that fail ------------------------------------------------------------

TEST_F(StandinKit, AFailingScriptIsStoppedWithOneLineAndItsMoviePlaysOn) {
    // Each row fails in a different way: when compiling, by raising an error, by never ending, and
    // by using a library that scripts can't use. The line is the text that the report must
    // contain.
    const struct {
        const char* name;
        const char* script;
        const char* line;
    } rows[] = {
        {"does not compile", "function (", "script does not compile"},
        {"raises", "error('boom')", "boom"},
        {"runs past its budget", "while true do end", "instruction budget exceeded"},
        {"reaches for the machine", "io.open('x')", "script stopped"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The script runs while the view is being created, so the capture has to start before
        // OpenScript.
        testing::internal::CaptureStdout();
        Ptr<uikit::MovieView> view = OpenScript(row.script);
        const std::string log = testing::internal::GetCapturedStdout();
        // A failing script doesn't fail the movie: the view is still made, and below it still
        // advances past frame 1.
        ASSERT_TRUE(view);
        EXPECT_EQ(CountLines(log, "movie scripted.swf"), 1u) << log;
        EXPECT_EQ(CountLines(log, row.line), 1u) << log;
        view->Advance(1.0f, 100);
        EXPECT_GT(view->GetCurrentFrame(), 1u) << "the movie keeps running";
    }
}

TEST_F(StandinKit, AFunctionPastItsBudgetStopsAndTheNextCallRuns) {
    Ptr<uikit::MovieView> view = OpenScript(
        "function _root.spin(self) while true do end end\n"
        "function _root.ok(self) return 1 end\n");
    testing::internal::CaptureStdout();
    // True although the function was cut off: the answer says that the function was found and
    // called, not that it finished. An unknown name gives false.
    EXPECT_TRUE(view->Invoke("spin", nullptr, nullptr, 0));
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(CountLines(log, "instruction budget exceeded"), 1u) << log;
    Value result;
    // The budget must start afresh for this call. If the spent one carried over, even a function
    // this short would be stopped.
    ASSERT_TRUE(view->Invoke("ok", &result, nullptr, 0));
    EXPECT_EQ(result.GetNumber(), 1.0);
}

TEST(ScriptNumbers, OnlyFiniteWholeNumbersInRangeAreIntegers) {
    // Checked against the range 1 to 65535. 0 and -1 fall below it, 2.5 has a fraction, and 65535
    // shows that the upper end is included. NaN, the infinities and 1e300 must be turned away
    // before any cast, because converting a double that doesn't fit an int64_t is undefined in
    // C++.
    const struct {
        double number;
        bool accepted;
    } rows[] = {{3.0, true},
                {0.0, false},
                {-1.0, false},
                {2.5, false},
                {std::numeric_limits<double>::quiet_NaN(), false},
                {std::numeric_limits<double>::infinity(), false},
                {-std::numeric_limits<double>::infinity(), false},
                {1e300, false},
                {65535.0, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.number);
        int64_t out = -7;
        EXPECT_EQ(uikit::standin::ScriptNumberToInteger(row.number, 1, 65535, &out), row.accepted);
        if (row.accepted) {
            EXPECT_EQ(out, static_cast<int64_t>(row.number));
        }
    }
}

// ---- The loader -------------------------------------------------------------------

TEST_F(StandinKit, TheLoaderReadsAllFourFlavours) {
    const struct {
        const char* name;
        bool compressed;
    } rows[] = {{"plain.swf", false}, {"packed.swf", true}, {"plain.gfx", false}, {"packed.gfx", true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        moviegen::MovieDescription movie;
        movie.width = 800;
        movie.height = 450;
        movie.frameRate = 24.5;
        movie.frameCount = 300;
        movie.compressed = row.compressed;
        // Derived from the file name, because the loader expects the magic to match the extension;
        // a plain SWF header under a .gfx name is refused as unknown.
        movie.gfx = moviegen::IsGfxName(row.name);
        const std::string path = Write(row.name, movie);
        uikit::MovieInfo info;
        ASSERT_TRUE(loader.GetMovieInfo(path.c_str(), &info));
        EXPECT_EQ(info.width, 800);
        EXPECT_EQ(info.height, 450);
        EXPECT_FLOAT_EQ(info.frameRate, 24.5f);
        EXPECT_EQ(info.frameCount, 300u);
        EXPECT_EQ(info.compressed, row.compressed);
    }
}

TEST_F(StandinKit, TruncatedAndLyingFilesAreRefusedWithOneLine) {
    moviegen::MovieDescription plain;
    moviegen::MovieDescription packed;
    packed.compressed = true;
    const std::vector<uint8_t> good = moviegen::WriteMovie(plain);
    const std::vector<uint8_t> goodPacked = moviegen::WriteMovie(packed);
    // Takes the bytes by value, as cut does, so each row damages its own copy and the good movies
    // stay whole for the next row.
    auto with = [](std::vector<uint8_t> bytes, size_t at, uint8_t value) {
        bytes[at] = value;
        return bytes;
    };
    auto cut = [](std::vector<uint8_t> bytes, size_t size) {
        bytes.resize(size);
        return bytes;
    };
    // In a SWF header bytes 0 to 2 are the magic, 4 to 7 the little-endian length, and the RECT
    // starts at 8. The RECT row sets the length to 13, leaving 5 bytes, while 0xF8 asks for 31
    // bits per side: 5 + 4 * 31 = 129 bits, or 17 bytes. In the packed movie, adding 1 to byte 5
    // raises the stated length by 256.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;
    } rows[] = {
        {"short.swf", cut(good, 5), "shorter than its header"},
        {"magic.swf", with(good, 0, 'X'), "unknown magic"},
        {"gfxmagic.gfx", good, "unknown magic"},  // FWS under a .gfx name
        {"small.swf", with(good, 4, 3), "length below the header"},
        {"huge.swf", with(good, 7, 0x7F), "length past"},
        {"truncated.swf", cut(good, good.size() - 3), "shorter than its length"},
        {"rect.swf", with(with(good, 4, 13), 8, 0xF8), "RECT past the end"},
        {"inflate.swf", with(goodPacked, 10, 0xFF), "does not inflate"},
        {"cutpacked.swf", cut(goodPacked, 12), "does not inflate"},
        // A length past what the body inflates to: the rest was never written.
        {"longpacked.swf", with(goodPacked, 5, static_cast<uint8_t>(goodPacked[5] + 1)), "does not inflate"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = (folder / row.name).string();
        WriteBytes(path, row.bytes);
        testing::internal::CaptureStdout();
        uikit::MovieInfo info;
        const bool read = loader.GetMovieInfo(path.c_str(), &info);
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(read);
        // Looks for the file's name, so the one line printed must say which file was refused.
        EXPECT_EQ(CountLines(log, row.name), 1u) << log;
        EXPECT_NE(loader.GetLastRefusal().find(row.reason), std::string::npos) << loader.GetLastRefusal();
        // CreateMovie must refuse what GetMovieInfo refuses. It runs after the capture has ended,
        // so its own output is not in the count above.
        EXPECT_EQ(loader.CreateMovie(path.c_str()), nullptr);
    }
    // A file that is not there is no refusal: the caller tries another name.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(loader.GetMovieInfo((folder / "missing.swf").string().c_str(), nullptr));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// ---- Fonts --------------------------------------------------------------------

// A font movie's script names its fonts; the library takes them in the
// movies' order, the earliest movie keeping a name, and finds their files
// from each movie's folder.
TEST_F(StandinKit, AFontLibraryTakesTheFontsItsMoviesDeclare) {
    moviegen::MovieDescription movie;
    std::filesystem::create_directories(folder / "sub");
    // The four traced calls answer true, then false three times: for a name already taken, an
    // empty name and an empty file. The refused 'Title' doesn't use up the name, so the last line
    // can still declare it.
    const std::string first = Write("fonts_en.swf", movie,
                                    "trace(tostring(declareFont('Body', 'Body.kff')))\n"
                                    "trace(tostring(declareFont('Body', 'Other.kff')))\n"
                                    "trace(tostring(declareFont('', 'Empty.kff')))\n"
                                    "trace(tostring(declareFont('Title', '')))\n"
                                    "declareFont('Title', 'sub/Title.kff')\n");
    // 'Title' loses to the earlier movie and Late.kff is never used. Small.kff is looked for in
    // sub, next to this movie, not in the first movie's folder.
    const std::string second = Write("sub/fonts_more.swf", movie,
                                     "declareFont('Title', 'Late.kff')\ndeclareFont('Small', 'Small.kff')\n");
    Ptr<uikit::FontLib> library = Ptr<uikit::FontLib>::Adopt(new uikit::FontLib());
    testing::internal::CaptureStdout();
    // The order is part of the test: with the second movie first, 'Title' would belong to
    // Late.kff.
    for (const std::string& path : {first, second}) {
        Ptr<uikit::MovieDef> definition = Ptr<uikit::MovieDef>::Adopt(loader.CreateMovie(path.c_str()));
        ASSERT_TRUE(definition);
        // The definition's Ptr ends with each round, yet the library is asked about its fonts only
        // after the loop, so it can't depend on the caller keeping the definitions.
        library->AddFontsFrom(definition.Get());
    }
    const std::string log = testing::internal::GetCapturedStdout();
    // The script ran once, answering each declaration.
    EXPECT_EQ(CountLines(log, "fonts_en.swf: true"), 1u) << log;
    EXPECT_EQ(CountLines(log, "fonts_en.swf: false"), 3u) << log;
    ASSERT_EQ(library->GetFontMovieCount(), 2u);
    const struct {
        const char* name;
        std::filesystem::path file;
    } rows[] = {{"Body", folder / "Body.kff"},
                {"Title", folder / "sub" / "Title.kff"},
                {"Small", folder / "sub" / "Small.kff"}};
    ASSERT_EQ(library->GetFontCount(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(library->GetFonts()[i].name, rows[i].name);
        const uikit::FontLib::Font* font = library->FindFont(rows[i].name);
        ASSERT_NE(font, nullptr);
        // Compared as paths, not as text, so a different but equivalent directory separator
        // doesn't fail the test.
        EXPECT_EQ(std::filesystem::path(font->file), rows[i].file);
    }
    // 'Other' appeared only as a file name in a refused declaration, so no font goes by it. Asking
    // for a null name is allowed and finds nothing.
    EXPECT_EQ(library->FindFont("Other"), nullptr);
    EXPECT_EQ(library->FindFont(nullptr), nullptr);
}

// A movie without a script, or whose script fails, gives no fonts.
TEST_F(StandinKit, AFontMovieWithoutDeclarationsGivesNoFonts) {
    moviegen::MovieDescription movie;
    const std::string plain = Write("plain.swf", movie);
    // declareFont needs a file as well as a name; with one argument the script fails, and that is
    // reported in a single line.
    const std::string broken = Write("broken.swf", movie, "declareFont('Body')\n");
    Ptr<uikit::FontLib> library = Ptr<uikit::FontLib>::Adopt(new uikit::FontLib());
    testing::internal::CaptureStdout();
    for (const std::string& path : {plain, broken}) {
        Ptr<uikit::MovieDef> definition = Ptr<uikit::MovieDef>::Adopt(loader.CreateMovie(path.c_str()));
        ASSERT_TRUE(definition);
        library->AddFontsFrom(definition.Get());
    }
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(CountLines(log, "broken.swf"), 1u) << log;
    // Both movies count as font movies even though neither adds a font, so this number says
    // nothing about how many fonts there are.
    EXPECT_EQ(library->GetFontMovieCount(), 2u);
    EXPECT_EQ(library->GetFontCount(), 0u);
}

}  // namespace
