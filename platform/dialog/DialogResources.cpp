// The program's dialog resources: the renderer settings dialog (101), its
// renderer page (105), the Direct3D 9 options view (106) and the unused
// Direct3D 10 page (108). Rectangles are dialog units (x, y, right, bottom).
#include "platform/dialog/Dialog.h"
#include "platform/window/WindowClass.h"

namespace win32 {
namespace {

using K = ControlKind;

// Holds the settings dialog and its pages as constant data and looks them up by id. This helper
// lets the rows below give position and size, while a Rect stores edges: R(7, 7, 217, 66) becomes
// left 7, top 7, right 224, bottom 73. FindDialogTemplate checks the module, then scans the table
// that Templates builds once, and hands out pointers into it.
Rect R(int32_t x, int32_t y, int32_t width, int32_t height) { return Rect{x, y, x + width, y + height}; }

// Building the table inside the function delays it until the first lookup, and C++ makes that
// initialization happen once even when threads race. Nothing changes the vector afterwards, so
// pointers to its entries stay valid until static destruction.
const std::vector<DialogTemplate>& Templates() {
    // Rows are filled by position, so their values must follow the field order of DialogTemplate
    // and ControlTemplate. Control ids are unique only within one template at best: 1022 is a
    // check box in 101 but a combo box in 106, and the labels share id 0, so such a control can't
    // be singled out by id.
    static const std::vector<DialogTemplate> templates = {
        {101,
         "Settings",
         false,
         231,
         112,
         {
             {1001, K::TabControl, "", R(7, 7, 217, 66), {}},
             {1022, K::CheckBox, "Do not show this dialog again", R(7, 78, 140, 10), {}},
             {1011, K::CheckBox, "Save settings", R(7, 92, 100, 10), {}},
             {3, K::PushButton, "Advanced >>", R(174, 75, 50, 14), {}},
             {1, K::DefaultPushButton, "OK", R(120, 92, 50, 14), {}},
             {2, K::PushButton, "Cancel", R(174, 92, 50, 14), {}},
         }},
        {105,
         "",
         true,
         210,
         24,
         {
             {0, K::Label, "Renderer:", R(4, 8, 50, 8), {}},
             {1002, K::ComboBox, "", R(70, 6, 130, 12), {"DirectX 10", "DirectX 9"}},
         }},
        {106,
         "",
         true,
         210,
         200,
         {
             {0, K::Label, "Resolution:", R(4, 6, 60, 8), {}},
             {1003, K::ComboBox, "", R(70, 4, 130, 12), {}},
             {0, K::Label, "Aspect ratio:", R(4, 21, 60, 8), {}},
             {1026, K::RadioButton, "Any", R(70, 20, 30, 10), {}},
             {1027, K::RadioButton, "Normal (4:3)", R(102, 20, 55, 10), {}},
             {1028, K::RadioButton, "Widescreen (16:9)", R(70, 32, 80, 10), {}},
             {1019, K::CheckBox, "Full Screen", R(152, 32, 55, 10), {}},
             {1029, K::GroupBox, "Advanced options", R(2, 48, 206, 150), {}},
             {0, K::Label, "Adapter:", R(8, 62, 60, 8), {}},
             {1007, K::ComboBox, "", R(70, 60, 130, 12), {}},
             {0, K::GroupBox, "Device options", R(8, 76, 95, 40), {}},
             {1014, K::RadioButton, "HAL", R(14, 88, 35, 10), {}},
             {1015, K::RadioButton, "REF", R(54, 88, 35, 10), {}},
             {1013, K::CheckBox, "Pure device", R(14, 102, 80, 10), {}},
             {0, K::GroupBox, "Vertex processing", R(107, 76, 95, 40), {}},
             {1016, K::RadioButton, "Hardware", R(113, 88, 45, 10), {}},
             {1017, K::RadioButton, "Mixed", R(160, 88, 38, 10), {}},
             {1018, K::RadioButton, "Software", R(113, 102, 45, 10), {}},
             {1008, K::CheckBox, "Use NVPerfHud device", R(8, 122, 110, 10), {}},
             {1023, K::CheckBox, "Lock to vsync", R(124, 122, 75, 10), {}},
             {0, K::Label, "Render Target Format:", R(8, 138, 80, 8), {}},
             {1021, K::ComboBox, "", R(90, 136, 110, 12), {}},
             {0, K::Label, "Depth / Stencil Buffer Format:", R(8, 154, 80, 8), {}},
             {1022, K::ComboBox, "", R(90, 152, 110, 12), {}},
             {0, K::Label, "Multisampling:", R(8, 170, 80, 8), {}},
             {1009, K::ComboBox, "", R(90, 168, 110, 12), {}},
         }},
        {108,
         "",
         true,
         210,
         40,
         {
             {0, K::GroupBox, "Direct3D10 Specific Options", R(2, 2, 206, 34), {}},
             {0, K::Label, "Display:", R(8, 16, 60, 8), {}},
             {1025, K::ComboBox, "", R(70, 14, 130, 12), {}},
         }},
    };
    return templates;
}

}  // namespace

const DialogTemplate* FindDialogTemplate(ModuleHandle instance, uint32_t templateId) {
    // A known id still gives null for another module, so null alone doesn't tell a wrong module
    // from a wrong id.
    if (instance != GetModuleHandleA(nullptr)) return nullptr;
    // The loop must bind by reference, since the address of an entry is returned; a copy would be
    // gone by then.
    for (const DialogTemplate& entry : Templates())
        if (entry.id == templateId) return &entry;
    return nullptr;
}

}  // namespace win32
