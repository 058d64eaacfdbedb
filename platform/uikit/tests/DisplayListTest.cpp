// The stand-in kit's display list seen from movie scripts: clips and their
// properties, symbols, mouse handlers and key focus, images, and the limits
// on what a script may build.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/gpu/ImageFiles.h"
#include "platform/uikit/Kit.h"
#include "platform/uikit/standin/DisplayList.h"
#include "platform/uikit/standin/StandinHeap.h"
#include "platform/uikit/standin/StandinMovie.h"
#include "tools/movie/MovieWriter.h"

namespace {

using uikit::Ptr;
using uikit::Value;
using uikit::standin::ClipData;
using uikit::standin::GetClip;

// Counts occurrences, not lines: the search starts again one character after each hit, so a
// message holding the needle twice would count twice. Pass a phrase that a log line holds once,
// such as "deeper than 64".
size_t CountLinesWith(const std::string& text, const std::string& needle) {
    size_t count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
    return count;
}

class RecordingCommands final : public uikit::FSCommandHandler {
public:
    void Callback(uikit::MovieView*, const char* command, const char* arguments) override {
        // Each call adds one "command:arguments " entry with a trailing space, so a whole run
        // compares as one string in order: press on the clip left gives "press:left ". The colon
        // is left out when the arguments are empty. The first character is read without a null
        // check, so arguments must point to a string.
        seen += std::string(command) + (arguments[0] != '\0' ? ":" + std::string(arguments) : "") + " ";
    }
    // Grows over all the views a test opens, so a test clears it between phases and table rows.
    std::string seen;
};

class DisplayListTest : public testing::Test {
protected:
    void SetUp() override {
        // Named after the running test, so tests of this suite running at once do not write over
        // each other's movies. SetUp also empties the folder, for a run that was killed never
        // reached TearDown.
        folder = std::filesystem::path(testing::TempDir()) /
                 ("clips_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(folder);
        // The movie lives one level below the test's folder, which leaves room for a file that is
        // outside the movie's folder and still removed by TearDown.
        std::filesystem::create_directories(folder / "menus");
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // A 200 x 100 movie in menus/ with the script; its fscommands are recorded.
    Ptr<uikit::MovieView> Open(const std::string& script) {
        // Every call in a test writes the same path again, so a test that loops over rows depends
        // on the movie being read anew with the row's script.
        moviegen::MovieDescription movie;
        movie.width = 200;
        movie.height = 100;
        movie.frameCount = 10;
        const std::string path = (folder / "menus" / "menu.swf").string();
        std::string reason;
        EXPECT_TRUE(moviegen::WriteMovieFiles(path, movie, script, &reason)) << reason;
        // Adopt takes over the reference the call returns, where Share would add one and leak the
        // movie.
        Ptr<uikit::MovieDef> definition = Ptr<uikit::MovieDef>::Adopt(loader.CreateMovie(path.c_str()));
        if (!definition) return {};
        // The tests read the script's variables and log lines right after Open without advancing
        // the view, so the first frame has to be initialised here. The view keeps its own
        // reference to the definition, so the local one may go.
        Ptr<uikit::MovieView> view = Ptr<uikit::MovieView>::Adopt(definition->CreateInstance(uikit::MemoryParams(), true));
        // The handler can only be set once the instance exists, so a command sent while the script
        // first runs would not be recorded. The test scripts therefore call fscommand from
        // handlers that events start later.
        view->SetFSCommandHandler(commands.Get());
        return view;
    }
    // Strings come back as they are and numbers through std::to_string, which prints six decimals
    // (42 gives "42.000000"). Anything else gives "?", so the scripts put booleans and nil through
    // tostring before storing them.
    std::string Text(uikit::MovieView* view, const char* path) {
        Value value;
        view->GetVariable(&value, path);
        return value.IsString() ? value.GetText() : value.IsNumber() ? std::to_string(value.GetNumber()) : "?";
    }
    // The position is in viewport pixels, not stage units. The tests that set no viewport pass
    // stage coordinates, as the two agree there.
    static uikit::Event Mouse(uikit::EventKind kind, float x, float y) {
        uikit::Event event;
        event.kind = kind;
        event.x = x;
        event.y = y;
        return event;
    }
    static uikit::Event Key(uikit::EventKind kind, uint32_t code) {
        uikit::Event event;
        event.kind = kind;
        event.keyCode = code;
        return event;
    }
    void WritePng(const std::string& path, uint32_t width, uint32_t height, uint32_t argb) {
        gpu::ImageData image;
        image.format = gpu::D3DFMT_A8R8G8B8;
        image.width = width;
        image.height = height;
        // Widening the width first makes the whole product size_t arithmetic; two uint32_t factors
        // would be multiplied in 32 bits and could wrap.
        image.images.emplace_back(size_t{width} * height * 4);
        for (size_t i = 0; i < size_t{width} * height; ++i) {
            // B, G, R, A in memory.
            image.images[0][i * 4 + 0] = static_cast<uint8_t>(argb);
            // The shifts pick the channels out of 0xAARRGGBB: 0x80FF4020 is stored as the bytes 20
            // 40 FF 80.
            image.images[0][i * 4 + 1] = static_cast<uint8_t>(argb >> 8);
            image.images[0][i * 4 + 2] = static_cast<uint8_t>(argb >> 16);
            image.images[0][i * 4 + 3] = static_cast<uint8_t>(argb >> 24);
        }
        std::vector<uint8_t> bytes;
        // A fatal assertion needs a function returning void, and it leaves only this helper: the
        // calling test is marked failed but runs on.
        ASSERT_TRUE(gpu::EncodeImageFile(image, gpu::D3DXIFF_PNG, &bytes));
        // The stream closes when the helper returns, so the file is complete before a movie asks
        // for it.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Gives nullptr when the path names nothing or names a plain value, so callers assert on it
    // first. The pointer is used after the local value has gone, so it counts on the display list
    // still holding the clip: read it before a script removes the clip.
    const ClipData* Clip(uikit::MovieView* view, const char* path) {
        Value value;
        if (!view->GetVariable(&value, path) || !value.IsManaged()) return nullptr;
        return GetClip(value.GetObject());
    }

    std::filesystem::path folder;
    uikit::Loader loader;
    // The fixture keeps its own reference, so the recorded text can still be read whatever the
    // view does with its handler.
    Ptr<RecordingCommands> commands = Ptr<RecordingCommands>::Adopt(new RecordingCommands());
};

TEST_F(DisplayListTest, ClipsTakeTheirPropertiesDepthsAndSymbols) {
    // The script mixes good and bad writes. 0/0 is not a number and leaves _y at 0, alpha 250 is
    // held to 100, size 0 becomes 1, and the unknown alignment keeps the earlier 'center'. The two
    // attachMovie calls use ':' and '.', and both forms must work.
    Ptr<uikit::MovieView> view = Open(
        "symbols = {}\n"
        "function symbols.Button(clip) clip.drawRect(0, 0, 40, 10, 0x336699); clip.kind = 'button' end\n"
        "local menu = _root.createEmptyMovieClip('menu', 5)\n"
        "menu._x = 10; menu._y = 0/0; menu._alpha = 250; menu._visible = false\n"
        "local play = menu:attachMovie('Button', 'play', 2, {label = 'Play'})\n"
        "local quit = menu.attachMovie('Button', 'quit', 1)\n"
        "local none = menu.attachMovie('Nothing', 'x', 3)\n"
        "local title = menu.createTextField('title', 7, 4, 6, 120, 30)\n"
        "title.text = 'Main'; title.font = '$Title'; title.size = 0; title.textColor = 0xFFEE00\n"
        "title.align = 'center'; title.align = 'sideways'\n"
        "_root.answers = menu._x .. ' ' .. menu._y .. ' ' .. menu._alpha .. ' ' .. tostring(menu._visible) .. ' ' ..\n"
        "  play.label .. ' ' .. play.kind .. ' ' .. tostring(none) .. ' ' .. play._name .. ' ' ..\n"
        "  tostring(play._parent._name) .. ' ' .. menu.getNextHighestDepth() .. ' ' .. title.size .. ' ' ..\n"
        "  title.align .. ' ' .. title.font\n"
        "local again = menu.createEmptyMovieClip('again', 2)\n"
        "_root.replaced = tostring(menu.play) .. ' ' .. tostring(again._name)\n");
    ASSERT_TRUE(view);
    // The words follow the order of the script's concatenation. The first "nil" is the clip of the
    // unknown symbol 'Nothing', and 8 is the next free depth above the title at 7.
    EXPECT_EQ(Text(view.Get(), "answers"), "10 0 100 false Play button nil play menu 8 1 center $Title");
    EXPECT_EQ(Text(view.Get(), "replaced"), "nil again") << "a clip at a taken depth replaces the one there";
    const ClipData* menu = Clip(view.Get(), "menu");
    ASSERT_NE(menu, nullptr);
    // Four children were made but three remain: 'again' took depth 2 from 'play'. That leaves quit
    // at 1, again at 2 and title at 7, although quit was attached after play.
    ASSERT_EQ(menu->children.size(), 3u);
    // Drawn lowest depth first.
    EXPECT_EQ(GetClip(menu->children[0].GetObject())->name, "quit");
    EXPECT_EQ(GetClip(menu->children[1].GetObject())->name, "again");
    EXPECT_EQ(GetClip(menu->children[2].GetObject())->name, "title");
    const ClipData* title = Clip(view.Get(), "menu.title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->textField.text, "Main");
    EXPECT_EQ(title->textField.color, 0xFFEE00u);
    EXPECT_EQ(title->textField.width, 120.0);
    const ClipData* quit = Clip(view.Get(), "menu.quit");
    ASSERT_NE(quit, nullptr);
    // The rectangle comes from the symbol's function, so it shows that attaching ran that function
    // on this clip. The script gave drawRect no alpha, and 100 is what it then gets.
    ASSERT_EQ(quit->rects.size(), 1u);
    EXPECT_EQ(quit->rects[0].rgb, 0x336699u);
    EXPECT_EQ(quit->rects[0].alpha, 100.0);
}

TEST_F(DisplayListTest, RemovedClipsLeaveTheTreeAndTheWalk) {
    Ptr<uikit::MovieView> view = Open(
        "local a = _root.createEmptyMovieClip('a', 1)\n"
        "a.drawRect(0, 0, 5, 5, 0xFF0000)\n"
        "local b = a.createEmptyMovieClip('b', 1)\n"
        "b.drawRect(0, 0, 5, 5, 0x00FF00)\n"
        "local hidden = _root.createEmptyMovieClip('hidden', 2)\n"
        "hidden.drawRect(0, 0, 5, 5, 0x0000FF); hidden._visible = false\n"
        "function _root.drop() return a.removeMovieClip() end\n"
        "function _root.dropAgain() return a.removeMovieClip() end\n");
    ASSERT_TRUE(view);
    // The display list is not part of the kit's public view interface, so the test goes to the
    // concrete class. The cast is unchecked and holds only while the loader makes views of this
    // class.
    auto* impl = static_cast<uikit::standin::MovieViewImpl*>(view.Get());
    auto drawnRects = [&] {
        std::string colours;
        impl->Clips().Walk([&](const uikit::standin::DrawnClip& drawn) {
            // Colours are written in decimal: 0xFF0000 is 16711680 and 0x00FF00 is 65280. The
            // order of the text is the order of the walk, a parent's shapes before its child's;
            // the hidden clip would have added 255.
            for (const auto& rect : drawn.data->rects) colours += std::to_string(rect.rgb) + " ";
        });
        return colours;
    };
    EXPECT_EQ(drawnRects(), "16711680 65280 ") << "an invisible clip is not drawn";
    // Counts a, b and hidden: an invisible clip still counts, and the root does not.
    EXPECT_EQ(impl->Clips().GetClipCount(), 3u);
    Value result;
    ASSERT_TRUE(view->Invoke("drop", &result, nullptr, 0));
    EXPECT_TRUE(result.IsBoolean() && result.GetBool());
    EXPECT_EQ(drawnRects(), "");
    // Removing a takes its child b along, so only hidden is left.
    EXPECT_EQ(impl->Clips().GetClipCount(), 1u);
    EXPECT_FALSE(view->GetVariable(&result, "a")) << "the parent no longer names it";
    // The script's local still refers to the removed clip, so the call itself works. The answer
    // must be false, as there is nothing left to remove.
    ASSERT_TRUE(view->Invoke("dropAgain", &result, nullptr, 0));
    EXPECT_TRUE(result.IsBoolean() && !result.GetBool());
}

// Two buttons side by side: "left" at x 0..50, "right" at x 100..150 (a
// child of a moved and scaled clip), rows 0..20.
constexpr const char* kButtons =
    "local function button(parent, name, depth)\n"
    "  local b = parent.createEmptyMovieClip(name, depth)\n"
    "  b.drawRect(0, 0, 50, 20, 0x808080)\n"
    "  b.onPress = function(self) fscommand('press', self._name) end\n"
    "  b.onRelease = function(self) fscommand('release', self._name) end\n"
    "  b.onRollOver = function(self) fscommand('over', self._name) end\n"
    "  b.onRollOut = function(self) fscommand('out', self._name) end\n"
    "  return b\n"
    "end\n"
    "button(_root, 'left', 1)\n"
    "local group = _root.createEmptyMovieClip('group', 2)\n"
    "group._x = 100; group._xscale = 50\n"
    "local right = button(group, 'right', 1)\n"
    "right._xscale = 200\n"
    "local label = right.createTextField('label', 1, 0, 0, 50, 20)\n"
    "label.text = 'R'\n";

// The right button tests nested transforms: its parent sits at x 100 with a scale of 50%, its own
// scale is 200%, so 50 units come out as 50 x 0.5 x 2 = 50 pixels, x 100 to 150. The label over it
// has no handlers, so a hit on the label must reach the button.
TEST_F(DisplayListTest, ReleaseCountsOnlyOverTheClipThePressWasOn) {
    const struct {
        const char* name;
        float downX, upX;
        const char* seen;
    } rows[] = {
        {"down and up inside", 10, 40, "over:left press:left release:left "},
        {"down inside, up outside", 10, 70, "over:left press:left out:left "},
        {"down outside, up inside", 70, 10, "over:left "},
        {"down on one, up on the other", 10, 120, "over:left press:left out:left over:right "},
        {"a child's shape is its button's", 125, 125, "over:right press:right release:right "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The recorder outlives the row's view, so the commands of the row before have to go
        // first. The view is new for each row, so no press or hover carries over.
        commands->seen.clear();
        Ptr<uikit::MovieView> view = Open(kButtons);
        ASSERT_TRUE(view);
        // No move is sent before the press. The button events must place the pointer themselves,
        // which is why "over" comes before "press", and why a release at x 70 gives "out" and no
        // "release".
        view->HandleEvent(Mouse(uikit::kEventMouseDown, row.downX, 10));
        view->HandleEvent(Mouse(uikit::kEventMouseUp, row.upX, 10));
        EXPECT_EQ(commands->seen, row.seen);
    }
}

TEST_F(DisplayListTest, RollOverAndRollOutComeOnceEach) {
    Ptr<uikit::MovieView> view = Open(kButtons);
    ASSERT_TRUE(view);
    // Traced over the row: 60 is in the gap, 5 enters left, 20 to 49 stay inside, 80 leaves it, 90
    // is still in the gap, 110 enters right, 140 stays and 160 leaves. Ten moves give four
    // commands.
    for (float x : {60.0f, 5.0f, 20.0f, 45.0f, 49.0f, 80.0f, 90.0f, 110.0f, 140.0f, 160.0f})
        view->HandleEvent(Mouse(uikit::kEventMouseMove, x, 10));
    EXPECT_EQ(commands->seen, "over:left out:left over:right out:right ");
    commands->seen.clear();
    // Off the rows (y past 20) is off both.
    view->HandleEvent(Mouse(uikit::kEventMouseMove, 10, 10));
    view->HandleEvent(Mouse(uikit::kEventMouseMove, 10, 30));
    EXPECT_EQ(commands->seen, "over:left out:left ");
}

TEST_F(DisplayListTest, ThePointerIsPlacedOnTheStageByTheScaleMode) {
    Ptr<uikit::MovieView> view = Open(kButtons);
    ASSERT_TRUE(view);
    // The 200 x 100 stage stretched over a viewport twice as large.
    uikit::Viewport viewport;
    // Both axes scale by 2 (400 over 200, 200 over 100), so a pointer position is halved to reach
    // the stage. Without the scaling, x 90 would lie in the gap between the buttons and nothing
    // would be recorded.
    viewport.bufferWidth = viewport.width = 400;
    viewport.bufferHeight = viewport.height = 200;
    view->SetViewport(viewport);
    view->SetViewScaleMode(uikit::kScaleExactFit);
    view->HandleEvent(Mouse(uikit::kEventMouseMove, 90, 30));
    EXPECT_EQ(commands->seen, "over:left ") << "(45, 15) on the stage";
    view->HandleEvent(Mouse(uikit::kEventMouseMove, 90, 50));
    EXPECT_EQ(commands->seen, "over:left out:left ") << "(45, 25) is below the buttons";
}

TEST_F(DisplayListTest, TheFocusedClipGetsKeysFirst) {
    Ptr<uikit::MovieView> view = Open(
        "local list = _root.createEmptyMovieClip('list', 1)\n"
        "function list.onKeyDown(self, code) fscommand('list', code); return code == 40 end\n"
        "local listener = {}\n"
        "function listener.onKeyDown(self, code) fscommand('listener', code) end\n"
        "Key.addListener(listener)\n"
        "function _root.focus() return Selection.setFocus(list) end\n"
        "function _root.unfocus() Selection.setFocus(nil); return Selection.getFocus() == nil end\n"
        "function _root.focusNothing() return Selection.setFocus({}) end\n");
    ASSERT_TRUE(view);
    // The list's handler answers true for code 40 only, so the same key tells apart who was asked:
    // without a focus it goes straight to the listener.
    view->HandleEvent(Key(uikit::kEventKeyDown, 40));
    EXPECT_EQ(commands->seen, "listener:40 ") << "no focus yet";
    commands->seen.clear();
    Value result;
    ASSERT_TRUE(view->Invoke("focus", &result, nullptr, 0));
    EXPECT_TRUE(result.GetBool());
    // With the focus on the list its true answer does two things: the listener is not called, and
    // the host sees the event as handled.
    EXPECT_EQ(view->HandleEvent(Key(uikit::kEventKeyDown, 40)), uint32_t{uikit::kEventHandled});
    EXPECT_EQ(commands->seen, "list:40 ") << "a true answer keeps the key";
    commands->seen.clear();
    // The list answers false for 38, so the key goes on to the listener after it.
    view->HandleEvent(Key(uikit::kEventKeyDown, 38));
    EXPECT_EQ(commands->seen, "list:38 listener:38 ");
    commands->seen.clear();
    // A plain table is refused with false. The next step clears the focus with nil, and the last
    // key shows that the list is no longer asked.
    ASSERT_TRUE(view->Invoke("focusNothing", &result, nullptr, 0));
    EXPECT_FALSE(result.GetBool()) << "only clips take the focus";
    ASSERT_TRUE(view->Invoke("unfocus", &result, nullptr, 0));
    EXPECT_TRUE(result.GetBool());
    view->HandleEvent(Key(uikit::kEventKeyDown, 40));
    EXPECT_EQ(commands->seen, "listener:40 ");
}

TEST_F(DisplayListTest, TheTreeRefusesChildrenPastItsLimitsWithOneLineEach) {
    // The script runs inside Open, so the capture has to start before it.
    testing::internal::CaptureStdout();
    Ptr<uikit::MovieView> view = Open(
        "local clip = _root\n"
        "for level = 1, 64 do clip = clip.createEmptyMovieClip('c', 1) end\n"
        "_root.deepest = tostring(clip ~= nil)\n"
        "local refused = clip.createEmptyMovieClip('c', 1)\n"
        "local again = clip.createEmptyMovieClip('d', 2)\n"
        "_root.tooDeep = tostring(refused) .. ' ' .. tostring(again)\n"
        "local made = 64\n"
        "for i = 1, 10000 do if _root.createEmptyMovieClip('m' .. i, i + 1) then made = made + 1 end end\n"
        "_root.count = made\n");
    // The capture is ended before the first assertion that can leave the test; otherwise a failure
    // would leave the output captured.
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(view);
    EXPECT_EQ(Text(view.Get(), "deepest"), "true") << "64 levels below the root are allowed";
    EXPECT_EQ(Text(view.Get(), "tooDeep"), "nil nil");
    // The chain of 64 clips leaves room for 9936 of the 10000 asked for, so the last 64 calls
    // return nil. The loop uses depths from 2 up, since a clip at depth 1 of the root would
    // replace the chain.
    EXPECT_EQ(view->GetVariableDouble("count"), 10000.0);
    // Two calls were refused for depth and 64 for the count, yet each limit logs once.
    EXPECT_EQ(CountLinesWith(log, "deeper than 64"), 1u) << log;
    EXPECT_EQ(CountLinesWith(log, "past 10000 clips"), 1u) << log;
}

TEST_F(DisplayListTest, TextsAreCutAt4096Characters) {
    Ptr<uikit::MovieView> view = Open(
        "local field = _root.createTextField('t', 1, 0, 0, 10, 10)\n"
        "field.text = string.rep('a', 4095) .. '\\u{e9}\\u{e9}'\n"
        "local other = _root.createTextField('u', 2, 0, 0, 10, 10)\n"
        "other.text = 42\n");
    ASSERT_TRUE(view);
    const ClipData* field = Clip(view.Get(), "t");
    ASSERT_NE(field, nullptr);
    // The text is 4095 letters and two accented ones. The first of these is character 4096 and
    // takes two bytes, so the kept text is 4097 bytes long.
    EXPECT_EQ(field->textField.text, std::string(4095, 'a') + "\xC3\xA9") << "cut at a character, not a byte";
    EXPECT_EQ(Clip(view.Get(), "u")->textField.text, "42");
    EXPECT_EQ(uikit::standin::DisplayList::CutText(std::string(5000, 'x')).size(), 4096u);
}

TEST_F(DisplayListTest, ImagesComeFromTheMoviesFolderThroughThePngState) {
    std::filesystem::create_directories(folder / "menus" / "art");
    WritePng((folder / "menus" / "art" / "cover.png").string(), 4, 2, 0x80FF4020);
    // A good PNG that exists, so only the check of the folder can refuse it, not a failing open or
    // decode.
    WritePng((folder / "outside.png").string(), 4, 2, 0xFFFFFFFF);
    std::ofstream((folder / "menus" / "broken.png").string()) << "not an image";
    Ptr<uikit::SupportState> png = Ptr<uikit::SupportState>::Adopt(uikit::CreateSupportState(uikit::kStatePngSupport));
    // The state goes in before any movie is made, because a definition works with what the loader
    // held at that time.
    loader.SetState(uikit::kStatePngSupport, png.Get());
    const struct {
        const char* name;
        const char* path;
        bool reads;
        const char* line;
    } rows[] = {
        {"below the movie", "art/cover.png", true, nullptr},
        {"folded inside", "art/../art/./cover.png", true, nullptr},
        {"climbs out", "../outside.png", false, "outside the movie's folder"},
        {"climbs out later", "art/../../outside.png", false, "outside the movie's folder"},
        {"absolute", "/etc/passwd", false, "outside the movie's folder"},
        {"missing", "art/none.png", false, "does not open"},
        {"does not decode", "broken.png", false, "not a PNG file"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        testing::internal::CaptureStdout();
        // The image is asked for twice, first at its own size and then in a box of 8 x 8. The
        // second call sets the box width checked below, and shows that a failure is not logged
        // again.
        Ptr<uikit::MovieView> view = Open(std::string("local c = _root.createEmptyMovieClip('c', 1)\n"
                                                      "_root.first = tostring(c.loadImage('") +
                                          row.path + "'))\nc.loadImage('" + row.path + "', 8, 8)\n");
        const std::string log = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(view);
        EXPECT_EQ(Text(view.Get(), "first"), row.reads ? "true" : "false");
        const ClipData* clip = Clip(view.Get(), "c");
        ASSERT_NE(clip, nullptr);
        // A failed load still leaves an image on the clip, marked as failed; it is not null.
        ASSERT_TRUE(clip->image);
        EXPECT_EQ(clip->image->failed, !row.reads);
        EXPECT_EQ(clip->imageWidth, 8.0);
        if (row.reads) {
            ASSERT_EQ(clip->image->width, 4u);
            ASSERT_EQ(clip->image->height, 2u);
            // The decoded texels are in R, G, B, A order: 0x80FF4020 gives FF 40 20 80, with the
            // alpha last and the colours not multiplied by it.
            EXPECT_EQ(clip->image->rgba[0], 0xFF);
            EXPECT_EQ(clip->image->rgba[1], 0x40);
            EXPECT_EQ(clip->image->rgba[2], 0x20);
            EXPECT_EQ(clip->image->rgba[3], 0x80);
            EXPECT_EQ(CountLinesWith(log, "image"), 0u) << log;
        } else {
            EXPECT_EQ(CountLinesWith(log, "image"), 1u) << "one line for two tries: " << log;
            EXPECT_EQ(CountLinesWith(log, row.line), 1u) << log;
        }
    }
}

TEST_F(DisplayListTest, APngWithoutTheLoadersPngStateDoesNotRead) {
    WritePng((folder / "menus" / "cover.png").string(), 2, 2, 0xFF000000);
    testing::internal::CaptureStdout();
    // The file is a good PNG inside the movie's folder, so the missing state is the only reason
    // left for the refusal.
    Ptr<uikit::MovieView> view = Open("_root.ok = tostring(_root.createEmptyMovieClip('c', 1).loadImage('cover.png'))\n");
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(view);
    EXPECT_EQ(Text(view.Get(), "ok"), "false");
    EXPECT_EQ(CountLinesWith(log, "PNG state"), 1u) << log;
}

}  // namespace
