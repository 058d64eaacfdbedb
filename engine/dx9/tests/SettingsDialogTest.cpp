// The renderer settings dialog over the simulating device: what the options
// model offers (adapters, modes, formats, multisampling), what the view's
// controls show, and the settings window's layout and buttons.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/dx9/device/KyDX9AdapterList.h"
#include "engine/dx9/device/KyDX9Direct3D.h"
#include "engine/dx9/renderer/KyDX9RendererSetup.h"
#include "engine/dx9/settings/KyDX9RendererOptions.h"
#include "engine/dx9/settings/KyRendererOptionsView.h"
#include "engine/dx9/settings/KySettingsDialog.h"
#include "engine/dx9/tests/KyDX9TestSupport.h"
#include "platform/dialog/Dialog.h"
#include "platform/window/MessageQueue.h"
#include "platform/window/Window.h"
#include "platform/window/WindowClass.h"

namespace {

using namespace gpu;

struct Size {
    UINT width;
    UINT height;
};

// An adapter whose X8R8G8B8 modes are the sizes given.
SimulatedAdapter AdapterWithModes(const std::vector<Size>& sizes, const char* description = "Simulated adapter") {
    SimulatedAdapter adapter = TypicalSimulatedAdapter();
    // The description is a fixed array in the adapter identifier; snprintf cuts a longer text to
    // fit and still ends it with a null.
    std::snprintf(adapter.identifier.Description, sizeof(adapter.identifier.Description), "%s", description);
    // The typical adapter's own modes are dropped, so a test sees just its sizes. Order and
    // duplicates are kept, which the tests on indices and repeated modes rely on.
    adapter.modes.clear();
    for (const Size& size : sizes) adapter.modes.push_back(D3DDISPLAYMODE{size.width, size.height, 60, D3DFMT_X8R8G8B8});
    return adapter;
}

// The renderer's description of the adapters, as the dialog reads it.
class System {
public:
    // The adapter list is built from m_d3d, so m_d3d must be initialised first. That follows from
    // the order in which the members are declared, not from the order written here; swapping the
    // declarations would pass an interface that does not exist yet.
    explicit System(std::vector<SimulatedAdapter> adapters)
        : m_d3d(Ref<IDirect3D9>::Adopt(OpenSimulatedDirect3D(std::move(adapters)))),
          m_list(m_d3d.Get(), {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A1R5G5B5, D3DFMT_X1R5G5B5, D3DFMT_R5G6B5}) {}
    // Points into this object, so a System has to outlive the models and views that read it. The
    // tests declare it before them for that reason.
    const KyDX9AdapterList* Get() const { return &m_list; }

private:
    Ref<IDirect3D9> m_d3d;
    KyDX9AdapterList m_list;
};

// Tests work on three levels: the options model alone, a view inside a plain parent window, and
// the whole settings dialog driven by a script. The lower levels get their adapters from a System,
// the dialog through KyDX9Direct3D::UseSimulatedAdapters.
class SettingsDialogTest : public dx9test::DX9Test {
protected:
    // Observer, script and the thread's windows are set through free functions and so outlast a
    // test. They are cleared before the base class tears down, or the next test would start with
    // this one's script and windows.
    void TearDown() override {
        win32::SetDialogObserver(nullptr);
        win32::SetDialogScript({});
        win32::ResetCurrentThread();
        DX9Test::TearDown();
    }

    // A plain window to hold a view.
    win32::WindowHandle Parent() {
        // A static, so the class is registered once per process: registering the same name again
        // fails in Win32, and several tests call this function.
        static const win32::Atom registered = [] {
            win32::WindowClassEx windowClass;
            windowClass.size = sizeof(windowClass);
            windowClass.windowProcedure = win32::DefWindowProcA;
            windowClass.className = "SettingsTestParent";
            return win32::RegisterClassExA(&windowClass);
        }();
        (void)registered;
        // The caller destroys the window, and with it goes the view's page, which is its child.
        return win32::CreateWindowExA(0, "SettingsTestParent", "", 0, 0, 0, 400, 400, win32::kNoWindow, 0,
                                      win32::kSystemModule, nullptr);
    }

    // Reads the entries back from the control and not from the model, so it shows what a user
    // would see.
    static std::vector<std::string> Items(win32::WindowHandle view, uint32_t id) {
        std::vector<std::string> items;
        const win32::WindowHandle combo = win32::GetDlgItem(view, id);
        const auto count = win32::SendMessageA(combo, win32::CB_GETCOUNT, 0, 0);
        for (win32::WParam i = 0; i < static_cast<win32::WParam>(count); ++i) {
            // CB_GETLBTEXT is not told the size of the buffer, so each entry has to fit in 128
            // characters with its null.
            char text[128];
            win32::SendMessageA(combo, win32::CB_GETLBTEXT, i, reinterpret_cast<win32::LParam>(text));
            items.emplace_back(text);
        }
        return items;
    }
};

// An adapter is recognised by the word in its description, whatever its case and position. It is
// offered through a check box of its own and kept out of the adapter names, so here the names are
// empty and the box shows a disabled placeholder.
TEST_F(SettingsDialogTest, AnAdapterListOfOnlyAPerfHudAdapterLeavesTheAdapterBoxEmptyAndThePerfHudBoxOn) {
    System system({AdapterWithModes({{640, 480}, {1280, 720}}, "Instrumented PERFHUD adapter")});
    KyRendererSettings settings;
    KyDX9RendererOptionsView view(new KyDX9RendererOptions(&settings, system.Get()));
    const win32::WindowHandle parent = Parent();
    ASSERT_TRUE(view.InitDialog(parent));
    EXPECT_TRUE(view.GetModel()->IsPerfHudAvailable());
    EXPECT_TRUE(view.GetModel()->GetAdapterNames().empty());
    EXPECT_EQ(Items(view.GetWindow(), 1007), std::vector<std::string>{"(Empty)"});
    EXPECT_FALSE(win32::IsWindowEnabled(win32::GetDlgItem(view.GetWindow(), 1007)));
    EXPECT_TRUE(win32::IsWindowEnabled(win32::GetDlgItem(view.GetWindow(), 1008)));
    EXPECT_EQ(settings.perfHudAdapter, 0u);
    win32::DestroyWindow(parent);
}

// Adapter 0 is the PerfHUD one and adapter 1 has no description. The name list therefore has one
// entry, and its index is not the adapter's number.
TEST_F(SettingsDialogTest, AnAdapterWithoutADescriptionIsNamedUnknownAndThePerfHudOneGoesLast) {
    System system({AdapterWithModes({{640, 480}}, "PerfHUD 6"), AdapterWithModes({{640, 480}}, "")});
    KyRendererSettings settings;
    settings.nvPerfHud = 1;
    KyDX9RendererOptions model(&settings, system.Get());
    ASSERT_TRUE(model.Init());
    EXPECT_EQ(model.GetAdapterNames(), std::vector<std::string>{"<Unknown adapter>"});
    EXPECT_TRUE(model.IsPerfHudSelected());
    EXPECT_EQ(settings.perfHudAdapter, 0u);
    // PerfHUD forces the reference device and rules out a pure device.
    EXPECT_FALSE(model.CanUsePureDevice());
    // Entry 0 of the list is adapter 1, so the setting becomes 1. Choosing an ordinary adapter
    // also clears the PerfHUD setting, as the two exclude each other.
    ASSERT_TRUE(model.SelectAdapter(0));
    EXPECT_EQ(settings.nvPerfHud, 0);
    EXPECT_EQ(settings.adapter, 1u);
}

// Of the five modes 600 x 480 is too small and the second 640 x 480 is a repeat, so three remain.
// Filter 1 also keeps 1280 x 1024, though its ratio is 1.25 and not 1.33; filter 2 keeps 1280 x
// 720. An unknown filter such as 7 acts like 0 and hides nothing.
TEST_F(SettingsDialogTest, OfferedModesFollowTheMinimumSizeAndTheAspectFilter) {
    System system({AdapterWithModes({{600, 480}, {640, 480}, {1280, 1024}, {1280, 720}, {640, 480}})});
    KyRendererSettings settings;
    KyDX9RendererOptions model(&settings, system.Get());
    ASSERT_TRUE(model.Init());
    const struct Case {
        uint32_t filter;
        std::vector<std::string> modes;
    } cases[] = {
        {0, {"640 x 480", "1280 x 1024", "1280 x 720"}},
        {1, {"640 x 480", "1280 x 1024"}},
        {2, {"1280 x 720"}},
        {7, {"640 x 480", "1280 x 1024", "1280 x 720"}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.filter);
        model.SetAspectFilter(row.filter);
        EXPECT_EQ(model.GetModeNames(), row.modes);
    }
}

// The wanted size is 1000 x 700. For 800 x 600 the distance is 200 + 100 = 300, for 1024 x 768 it
// is 24 + 68 = 92, so entry 1 wins. The choice is also written to the settings, replacing the size
// that was asked for.
TEST_F(SettingsDialogTest, TheNearestModeIsTheSmallestSumOfDistances) {
    System system({AdapterWithModes({{800, 600}, {1024, 768}})});
    KyRendererSettings settings;
    settings.screenWidth = 1000;
    settings.screenHeight = 700;
    KyDX9RendererOptions model(&settings, system.Get());
    ASSERT_TRUE(model.Init());
    EXPECT_EQ(model.SelectNearestMode(), 1u);
    EXPECT_EQ(settings.screenWidth, 1024u);
    EXPECT_EQ(settings.screenHeight, 768u);
}

// A code packs two values: the high half holds 3 for four samples, the low half the quality level,
// so 0x30001 is four samples at level 1. Code 0 stands first and means none. With a single level
// the name leaves the level out.
TEST_F(SettingsDialogTest, SampleCountsAreNamedWithTheirLevelsOnlyWhenThereAreSeveral) {
    const struct Case {
        DWORD levels;
        std::vector<uint32_t> codes;
        std::vector<std::string> names;
    } cases[] = {
        {2, {0, 0x30000, 0x30001}, {"No Multisampling", "4 Multisamples, Level 0", "4 Multisamples, Level 1"}},
        {1, {0, 0x30000}, {"No Multisampling", "4 Multisamples"}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.levels);
        SimulatedAdapter adapter = AdapterWithModes({{1280, 720}});
        // Multisampling needs support from the colour format and the depth format together, so the
        // adapter is given it for the depth formats as well.
        for (D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_D16, D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D32,
                                 D3DFMT_D16_LOCKABLE})
            adapter.multiSample[{format, D3DMULTISAMPLE_4_SAMPLES}] = row.levels;
        System system({adapter});
        KyRendererSettings settings;
        KyDX9RendererOptions model(&settings, system.Get());
        ASSERT_TRUE(model.Init());
        EXPECT_EQ(model.GetMultisamples(), row.codes);
        EXPECT_EQ(model.GetMultisampleNames(), row.names);
        // The argument is a position in the list, not a code: 2 for the first row and 1 for the
        // second.
        model.SelectMultisample(static_cast<uint32_t>(row.codes.size()) - 1);
        EXPECT_EQ(settings.multisample, row.codes.back());
    }
}

// Neither format left to the adapter has stencil bits. Without the requirement both are offered;
// with it nothing fits and a single Unknown entry keeps the list from being empty.
TEST_F(SettingsDialogTest, RequiredStencilWithoutAStencilFormatLeavesOnlyUnknown) {
    SimulatedAdapter adapter = AdapterWithModes({{1280, 720}});
    adapter.formats[{D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE}] = {D3DFMT_D16, D3DFMT_D24X8};
    System system({adapter});
    KyRendererSettings settings;
    KyDX9RendererOptions model(&settings, system.Get());
    ASSERT_TRUE(model.Init());
    EXPECT_EQ(model.GetDepthFormatNames(), (std::vector<std::string>{"D16", "D24X8"}));
    // The setting's D24S8 is not offered, so the first entry replaced it.
    EXPECT_EQ(settings.depthStencilFormat, 80u);
    settings.stencil = 1;
    // The stencil setting was changed behind the model's back. Choosing the current render target
    // format again makes the model build its depth list anew.
    model.SelectRenderTargetFormat(model.GetRenderTargetFormatIndex());
    EXPECT_EQ(model.GetDepthFormatNames(), std::vector<std::string>{"Unknown"});
    EXPECT_EQ(settings.depthStencilFormat, 0u);
}

// The formats depend on the chosen size: 1280 x 720 exists in X8R8G8B8 alone, while 800 x 600,
// entry 1, also has an R5G6B5 mode.
TEST_F(SettingsDialogTest, TheRenderTargetFormatsAreThoseOfTheModesOfTheChosenSize) {
    SimulatedAdapter adapter = AdapterWithModes({{1280, 720}, {800, 600}});
    adapter.modes.push_back(D3DDISPLAYMODE{800, 600, 60, D3DFMT_R5G6B5});
    System system({adapter});
    KyRendererSettings settings;
    KyDX9RendererOptions model(&settings, system.Get());
    ASSERT_TRUE(model.Init());
    EXPECT_EQ(model.GetRenderTargetFormatNames(), std::vector<std::string>{"X8R8G8B8"});
    model.SelectMode(1);
    EXPECT_EQ(model.GetRenderTargetFormatNames(), (std::vector<std::string>{"X8R8G8B8", "R5G6B5"}));
    model.SelectRenderTargetFormat(1);
    // The setting stores a number for the format and not its place in the box, which was 1.
    EXPECT_EQ(settings.renderTargetFormat, 4u);
}

// Follows a click all the way: the control tells the view, the view calls the model, the model
// writes the settings, and the view then refreshes the other controls. Both ends are checked,
// settings and controls.
TEST_F(SettingsDialogTest, AViewCommandReachesTheModelAndTheControlsFollow) {
    System system({AdapterWithModes({{640, 480}, {800, 600}, {1280, 720}})});
    KyRendererSettings settings;
    KyDX9RendererOptionsView view(new KyDX9RendererOptions(&settings, system.Get()));
    const win32::WindowHandle parent = Parent();
    ASSERT_TRUE(view.InitDialog(parent));
    const win32::WindowHandle page = view.GetWindow();
    // The default settings match the third mode, 1280 x 720, so the box opens at selection 2.
    EXPECT_EQ(win32::SendDlgItemMessageA(page, 1003, win32::CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(win32::SendDlgItemMessageA(page, 1026, win32::BM_GETCHECK, 0, 0), win32::BST_CHECKED);
    // The pure device hides the vertex processing choice until it is unticked.
    EXPECT_FALSE(win32::IsWindowEnabled(win32::GetDlgItem(page, 1017)));
    // BM_CLICK acts as a user's click and sends the parent its command. Setting the check state
    // directly would change the box without telling the view.
    win32::SendDlgItemMessageA(page, 1013, win32::BM_CLICK, 0, 0);
    EXPECT_EQ(settings.pureDevice, 0);
    EXPECT_TRUE(win32::IsWindowEnabled(win32::GetDlgItem(page, 1017)));
    win32::SendDlgItemMessageA(page, 1017, win32::BM_CLICK, 0, 0);
    EXPECT_EQ(settings.vertexProcessing, 2u);
    // The 4:3 filter drops 1280 x 720, and the nearest 4:3 mode is chosen.
    win32::SendDlgItemMessageA(page, 1027, win32::BM_CLICK, 0, 0);
    // From 1280 x 720 the distance to 800 x 600 is 480 + 120 = 600 and to 640 x 480 it is 640 +
    // 240 = 880, so the width becomes 800. Ticking 1027 also unticks 1026.
    EXPECT_EQ(Items(page, 1003), (std::vector<std::string>{"640 x 480", "800 x 600"}));
    EXPECT_EQ(win32::SendDlgItemMessageA(page, 1026, win32::BM_GETCHECK, 0, 0), win32::BST_UNCHECKED);
    EXPECT_EQ(settings.screenWidth, 800u);
    win32::DestroyWindow(parent);
}

TEST_F(SettingsDialogTest, AdvancedTwiceReturnsTheDialogToItsBasicHeight) {
    // Comes before the setup and the dialog, so both find these adapters and not the machine's
    // own.
    KyDX9Direct3D::UseSimulatedAdapters({AdapterWithModes({{640, 480}, {1280, 720}})});
    // The observer is a lambda without captures, so it needs a variable with static storage to
    // write to. It is cleared first because its content would survive a repeated run.
    static std::string s_pages;
    s_pages.clear();
    win32::SetDialogObserver([](const char* text) { s_pages += text; });
    // Never handed to the dialog, which finds the setups that exist. It therefore has to be made
    // before InitDialog and stay alive while the dialog is used.
    KyDX9RendererSetup setup;
    KyRendererSettings settings;
    KyPointer<KySettingsDialog> dialog = new KySettingsDialog(&settings);
    ASSERT_TRUE(dialog->InitDialog(win32::GetModuleHandleA(nullptr), win32::kNoWindow));
    const win32::WindowHandle window = dialog->GetWindow();
    const auto height = [window] {
        win32::Rect rect;
        win32::GetWindowRect(window, &rect);
        return rect.Height();
    };
    std::vector<int32_t> heights;
    std::vector<std::string> texts;
    // Four presses make two full rounds, so a height that crept up by a few pixels per round would
    // show. Odd presses open the advanced part, even ones close it; the button's text names the
    // state by its arrows.
    for (int press = 0; press < 4; ++press) {
        win32::SendDlgItemMessageA(window, 3, win32::BM_CLICK, 0, 0);
        heights.push_back(height());
        texts.push_back(win32::GetWindowTextA(win32::GetDlgItem(window, 3)));
    }
    EXPECT_GT(heights[0], heights[1]);
    EXPECT_EQ(heights[0], heights[2]);
    EXPECT_EQ(heights[1], heights[3]);
    EXPECT_EQ(texts, (std::vector<std::string>{"Advanced <<", "Advanced >>", "Advanced <<", "Advanced >>"}));
    // The tab's display area is the page's basic height: the top of the
    // advanced group below the renderer box.
    win32::Rect tabs;
    win32::GetChildRect(win32::GetDlgItem(window, 1001), &tabs);
    win32::Rect display = tabs;
    // With a zero wParam the message turns the control's window rectangle into its display area,
    // in place. It works on a copy so that tabs keeps the outer rectangle.
    win32::SendMessageA(win32::GetDlgItem(window, 1001), win32::TCM_ADJUSTRECT, 0, reinterpret_cast<win32::LParam>(&display));
    // Dialog units depend on the dialog font, so the expected height is converted and not written
    // in pixels. The two parts, 48 and 18 vertical units, are converted separately and added
    // afterwards, so each is rounded by itself.
    win32::Rect units{0, 48, 0, 0};
    win32::MapDialogRect(&units);
    win32::Rect boxUnits{0, 0, 0, 6 + 12};
    win32::MapDialogRect(&boxUnits);
    EXPECT_EQ(display.Height(), units.top + boxUnits.bottom);
    // With the script empty the loop presses OK: accepted, the pages written
    // once as it opened.
    EXPECT_TRUE(dialog->ShowDialog(win32::kNoWindow, win32::AcceleratorHandle{}));
    // The dialog destroys its window when it ends, so the handle was saved beforehand to ask about
    // it here.
    EXPECT_FALSE(win32::IsWindow(window));
    // Found in the text the observer gathered: the page opened with 1280 x 720, the second entry,
    // selected.
    EXPECT_NE(s_pages.find("1003 combo box \"\" items [640 x 480 | 1280 x 720] selection 1 enabled"),
              std::string::npos);
    EXPECT_NE(win32::GetLastDialogDescription().find("3 button \"Advanced >>\""), std::string::npos);
}

TEST_F(SettingsDialogTest, AScriptStepPastTheListCancelsTheDialogWithTheReason) {
    KyDX9Direct3D::UseSimulatedAdapters({AdapterWithModes({{640, 480}, {1280, 720}})});
    win32::SetDialogObserver([](const char*) {});
    KyDX9RendererSetup setup;
    // Entry 1 is the last of two and is accepted; entry 2 is one too far. A step also fails when
    // the control does not exist or is of the wrong kind, as with ticking a combo box. The last
    // row presses button 2, which cancels without an error, so an empty error text does not by
    // itself mean that the dialog was accepted.
    const struct Case {
        win32::DialogStep step;
        const char* error;
        bool accepted;
    } cases[] = {
        {{win32::DialogStep::Select, 1003, 1}, "", true},
        {{win32::DialogStep::Select, 1003, 2}, "control 1003 has 2 items, no item 2", false},
        {{win32::DialogStep::Select, 9999, 0}, "the dialog has no control 9999 that takes this step", false},
        {{win32::DialogStep::Check, 1003, 1}, "the dialog has no control 1003 that takes this step", false},
        {{win32::DialogStep::Click, 2, 0}, "", false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.error);
        // Made anew for each row and started at 640 x 480, so a width of 1280 at the end can have
        // come from the script alone.
        KyRendererSettings settings;
        settings.screenWidth = 640;
        settings.screenHeight = 480;
        KyPointer<KySettingsDialog> dialog = new KySettingsDialog(&settings);
        ASSERT_TRUE(dialog->InitDialog(win32::GetModuleHandleA(nullptr), win32::kNoWindow));
        win32::SetDialogScript({row.step});
        EXPECT_EQ(dialog->ShowDialog(win32::kNoWindow, win32::AcceleratorHandle{}), row.accepted);
        EXPECT_EQ(win32::GetDialogScriptError(), row.error);
        if (row.accepted) {
            EXPECT_EQ(settings.screenWidth, 1280u);
        }
    }
}

// A setup exists, but without adapters it has no view to show, and the failure passes from the
// page up to the dialog. No window is left behind, and ShowDialog after a failed InitDialog
// answers false at once instead of waiting for input.
TEST_F(SettingsDialogTest, WithoutAnyViewTheRendererPageFails) {
    KyDX9Direct3D::UseSimulatedAdapters({});
    KyDX9RendererSetup setup;
    KyRendererSettings settings;
    KyPointer<KySettingsDialog> dialog = new KySettingsDialog(&settings);
    EXPECT_FALSE(dialog->InitDialog(win32::GetModuleHandleA(nullptr), win32::kNoWindow));
    EXPECT_EQ(dialog->GetWindow(), win32::kNoWindow);
    EXPECT_FALSE(dialog->ShowDialog(win32::kNoWindow, win32::AcceleratorHandle{}));
}

// A second kind of renderer for the page to choose among: a Direct3D 9
// view under another name and id, or one whose page cannot be made.
class OtherView : public KyDX9RendererOptionsView {
public:
    OtherView(KyDX9RendererOptions* model, bool fails) : KyDX9RendererOptionsView(model), m_bFails(fails) {}
    // When told to fail it stops before the base class runs, so no page window comes into being.
    bool InitDialog(win32::WindowHandle parent) override {
        return !m_bFails && KyDX9RendererOptionsView::InitDialog(parent);
    }
    const char* GetName() const override { return "Other"; }
    // The id ties things together: OtherSetup gives the same number, and a settings object with
    // rendererId 7 selects this view.
    uint32_t GetRendererID() const override { return 7; }

private:
    bool m_bFails;
};

// Makes and deletes its view itself and counts both, so a test can tell whether the page hands a
// view back exactly once.
class OtherSetup : public KyRendererSetup {
public:
    explicit OtherSetup(bool fails) : m_bFails(fails) {}
    // Catches a view that was never handed back. Inside a destructor the call goes to this class's
    // own DeleteOptionsView.
    ~OtherSetup() override { DeleteOptionsView(); }
    KyBaseRendererOptionsView* CreateOptionsView(KyRendererSettings& settings) override {
        ++created;
        // The pointer is overwritten, so an earlier view has to be gone through DeleteOptionsView
        // before another is made.
        m_pkView = new OtherView(new KyDX9RendererOptions(&settings), m_bFails);
        return m_pkView;
    }
    void DeleteOptionsView() override {
        // A call with no view left is not counted, and setting the pointer to null afterwards
        // makes a repeated call harmless. The destructor can thus call it again without disturbing
        // the count.
        if (m_pkView != nullptr) ++deleted;
        delete m_pkView;
        m_pkView = nullptr;
    }
    uint32_t GetRendererID() const override { return 7; }
    // The tests stay within the settings page and never start this renderer, so there is none to
    // make.
    KyPointer<KyRenderer> CreateRenderer(const KyRendererSettings&, win32::WindowHandle, win32::WindowHandle) override {
        return nullptr;
    }
    int created = 0;
    int deleted = 0;

private:
    bool m_bFails;
    KyBaseRendererOptionsView* m_pkView = nullptr;
};

TEST_F(SettingsDialogTest, ThePageShowsTheViewOfTheSettingsRendererAndSwitchesOnTheRendererBox) {
    KyDX9Direct3D::UseSimulatedAdapters({AdapterWithModes({{640, 480}, {1280, 720}})});
    win32::SetDialogObserver([](const char*) {});
    KyDX9RendererSetup setup;
    OtherSetup other(false);
    KyRendererSettings settings;
    // The page opens on the other renderer's view, so choosing entry 0 in the script is a real
    // switch.
    settings.rendererId = 7;
    KyPointer<KySettingsDialog> dialog = new KySettingsDialog(&settings);
    ASSERT_TRUE(dialog->InitDialog(win32::GetModuleHandleA(nullptr), win32::kNoWindow));
    // The script chooses the first renderer on the page's box, ticks "Do not
    // show this dialog again" (which ticks and locks "Save settings"), and
    // the loop presses OK.
    win32::SetDialogScript({{win32::DialogStep::Select, 1002, 0}, {win32::DialogStep::Check, 1022, 1}});
    ASSERT_TRUE(dialog->ShowDialog(win32::kNoWindow, win32::AcceleratorHandle{}));
    const std::string& last = win32::GetLastDialogDescription();
    EXPECT_NE(last.find("1002 combo box \"\" items [Direct3D 9 | Other] selection 0 enabled"), std::string::npos);
    EXPECT_NE(last.find("1011 check box \"Save settings\" checked disabled"), std::string::npos);
    // Showing the Direct3D 9 view applied its id; the other view is hidden.
    EXPECT_EQ(settings.rendererId, KyRendererSettings::kDX9RendererID);
    EXPECT_EQ(settings.showDialog, 0);
    // Exactly one hidden mark is expected: both views keep their windows and the one not chosen is
    // merely hidden. It comes after control 1009 of the first view, so it is the second view that
    // is hidden.
    const size_t hidden = last.find("(hidden)");
    ASSERT_NE(hidden, std::string::npos);
    EXPECT_EQ(last.find("(hidden)", hidden + 1), std::string::npos);
    EXPECT_GT(hidden, last.find("1009 combo box"));
    // Released before the counts are read, because the views go back to their setups along with
    // the dialog.
    dialog = nullptr;
    EXPECT_EQ(other.created, 1);
    EXPECT_EQ(other.deleted, 1);
}

// One failing renderer does not bring down the dialog: its view is deleted during InitDialog,
// while the dialog is still alive, and its name is left out of the renderer box. The later
// destructor of other finds no view and adds nothing to the count.
TEST_F(SettingsDialogTest, AViewWhosePageFailsIsHandedBackToItsSetup) {
    KyDX9Direct3D::UseSimulatedAdapters({AdapterWithModes({{640, 480}})});
    KyDX9RendererSetup setup;
    OtherSetup other(true);
    KyRendererSettings settings;
    KyPointer<KySettingsDialog> dialog = new KySettingsDialog(&settings);
    ASSERT_TRUE(dialog->InitDialog(win32::GetModuleHandleA(nullptr), win32::kNoWindow));
    EXPECT_EQ(other.created, 1);
    EXPECT_EQ(other.deleted, 1);
    EXPECT_NE(win32::DescribeDialog(dialog->GetWindow()).find("items [Direct3D 9] selection 0"), std::string::npos);
}

// Two failures that are reported differently: a module without the dialog template leaves the last
// diagnostic as it was, while a page without a parent writes a new one.
TEST_F(SettingsDialogTest, AWindowWithoutItsTemplateFailsWithoutADiagnosticForAMissingResourceType) {
    KyRendererSettings settings;
    KyPointer<KySettingsDialog> dialog = new KySettingsDialog(&settings);
    // A copy, so the comparison still holds the old text if the diagnostic is replaced.
    const std::string before = KySettingsLastDiagnostic();
    EXPECT_FALSE(dialog->InitDialog(win32::kSystemModule, win32::kNoWindow));
    EXPECT_EQ(KySettingsLastDiagnostic(), before);
    // A page without a parent window: 1400, formatted with its text.
    KyDX9Direct3D::UseSimulatedAdapters({AdapterWithModes({{640, 480}})});
    KyRendererTabController page;
    EXPECT_FALSE(page.InitDialog(&settings, win32::kNoWindow));
    // 0x578 is 1400 in hexadecimal. The line break at the very end comes with the system's message
    // text, which ends in a carriage return and line feed, while the breaks before it are plain
    // line feeds.
    EXPECT_EQ(KySettingsLastDiagnostic(),
              "Error in KyRendererTabController::InitDialog()\nCannot create a dialog.\nWindows reports error 0x578:\n"
              "Invalid window handle.\r\n");
}

}  // namespace
