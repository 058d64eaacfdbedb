// The renderer settings' keys, their reading and writing, and the list of
// renderer setups.
#include "engine/main/render/KyRendererSettings.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/main/render/KyRenderer.h"
#include "platform/profile/PrivateProfile.h"
#include "tov/Config/ConfigSection.h"
#include "tov/Config/IConfigManager.h"

namespace {

// Two tables pair each key's text with a pointer to a settings member, so both loaders walk the
// same lists and differ in where the text comes from and how it is parsed. A value outside its
// entry's range leaves the member alone, which lets the loaders run one after the other, each
// laying its values over what is there. Renderer setups enter a shared list from their constructor
// and leave it in their destructor, and creating a renderer searches that list by the id the
// loaders settled on.
struct NumberKey {
    const char* key;
    uint32_t KyRendererSettings::*field;
    // The values the field takes; others leave it as it was.
    uint32_t least = 0;
    // The defaults span the whole 32-bit range, so a table row with just a key and a field takes
    // any number.
    uint32_t most = 0xFFFFFFFFu;

    // Both ends count as accepted: with 1 to 3 for VertexProcessing, 3 is taken while 0 and 4 are
    // refused.
    bool Accepts(uint32_t value) const { return value >= least && value <= most; }
};

// A screen of no pixels or past any display's size, or a vertex processing
// kind the renderer has no device for, would reach the renderer's creation.
constexpr uint32_t kLargestScreen = 16384;
// Kept apart from NumberKey because a pointer to a byte member is another type; the loaders store
// 0 or 1 through it.
struct SwitchKey {
    const char* key;
    uint8_t KyRendererSettings::*field;
};

using S = KyRendererSettings;
// RendererID is read apart: UseD3D10Renderer decides what its absence means.
constexpr NumberKey kNumbers[] = {
    {"ScreenWidth", &S::screenWidth, 1, kLargestScreen},
    {"ScreenHeight", &S::screenHeight, 1, kLargestScreen},
    {"MinScreenWidth", &S::minScreenWidth, 1, kLargestScreen},
    {"MinScreenHeight", &S::minScreenHeight, 1, kLargestScreen},
    {"VertexProcessing", &S::vertexProcessing, 1, 3},
    {"DX9RenderTargetMode", &S::renderTargetFormat},
    {"DX9DepthSurfaceMode", &S::depthStencilFormat},
    {"DX9FrameBufferMode", &S::multisample},
    {"D3D10OutputIdx", &S::d3d10OutputIndex},
    {"D3D10MultisampleCount", &S::d3d10MultisampleCount},
    {"D3D10MultisampleQuality", &S::d3d10MultisampleQuality},
    {"D3D10DSFormat", &S::d3d10DepthStencilFormat},
    {"D3D10RTFormat", &S::d3d10RenderTargetFormat},
    {"D3D11OutputIdx", &S::d3d11OutputIndex},
    {"D3D11MultisampleCount", &S::d3d11MultisampleCount},
    {"D3D11MultisampleQuality", &S::d3d11MultisampleQuality},
    {"D3D11DSFormat", &S::d3d11DepthStencilFormat},
    {"D3D11RTFormat", &S::d3d11RenderTargetFormat},
    {"VisualQuality", &S::visualQuality},
};
constexpr SwitchKey kSwitches[] = {
    {"Fullscreen", &S::fullscreen},   {"NVPerfHUD", &S::nvPerfHud},       {"RefRast", &S::refRast},
    {"Use16Bit", &S::use16Bit},       {"PureDevice", &S::pureDevice},     {"VSync", &S::vsync},
    {"MultiThread", &S::multiThread}, {"RendererDialog", &S::showDialog},
};
// The position is the index into d3d11FeatureLevels, so the order must match it: entry 3 is level
// 10_0.
constexpr const char* kFeatureLevelKeys[6] = {"D3D11FeatureLevel9_1",  "D3D11FeatureLevel9_2",
                                              "D3D11FeatureLevel9_3",  "D3D11FeatureLevel10_0",
                                              "D3D11FeatureLevel10_1", "D3D11FeatureLevel11_0"};

// A whole number with base detection ("0x" hexadecimal, leading "0" octal);
// false for an empty text, trailing characters or a value past 32 bits.
bool ParseWholeNumber(const char* text, uint32_t& value) {
    if (text == nullptr || *text == '\0') return false;
    // strtoull sets errno on a range error but does not clear it on success, so an old error would
    // make a good number fail.
    errno = 0;
    char* end = nullptr;
    const unsigned long long parsed = std::strtoull(text, &end, 0);
    // With base 0, "0x10" gives 16 and "010" gives 8, while "08" stops after the 0 and is refused
    // for its trailing 8. strtoull takes a leading minus and wraps the result, hence the test of
    // the first character.
    if (errno != 0 || end == text || *end != '\0' || parsed > 0xFFFFFFFFull || *text == '-')
        return false;
    value = static_cast<uint32_t>(parsed);
    return true;
}

// Built on the first call, so a setup that is a global in another source file can register
// whatever the initialization order. The list is complete before that setup's constructor ends and
// is therefore destroyed after it.
std::vector<KyRendererSetup*>& Setups() {
    static std::vector<KyRendererSetup*> setups;
    return setups;
}

}  // namespace

void KyRendererSettings::LoadFromIni(const char* path) {
    if (path == nullptr) return;
    auto readInt = [path](const char* key, int32_t fallback) {
        return win32::GetPrivateProfileIntA(kSection, key, fallback, path);
    };
    for (const NumberKey& entry : kNumbers) {
        // The current value is the fallback, so an absent key reads back what the field already
        // holds. The casts keep all 32 bits both ways.
        const auto value = static_cast<uint32_t>(readInt(entry.key, static_cast<int32_t>(this->*entry.field)));
        if (entry.Accepts(value)) this->*entry.field = value;
    }
    for (const SwitchKey& entry : kSwitches)
        this->*entry.field = readInt(entry.key, this->*entry.field) != 0 ? 1 : 0;
    for (int i = 0; i < 6; ++i)
        d3d11FeatureLevels[i] = readInt(kFeatureLevelKeys[i], d3d11FeatureLevels[i]) != 0;
    const bool useD3D10 = readInt("UseD3D10Renderer", 0) != 0;
    // The marker serves as the fallback, so an absent key and a written 8 take the same path. Any
    // other id wins over UseD3D10Renderer.
    const uint32_t id =
        static_cast<uint32_t>(readInt("RendererID", static_cast<int32_t>(kRendererIDNotGiven)));
    if (id != kRendererIDNotGiven)
        rendererId = id;
    else if (useD3D10)
        rendererId = kD3D10RendererID;
    saveSettings = 0;
}

void KyRendererSettings::LoadFromConfig(const tov::IConfigManager* configuration) {
    tov::ConfigSection* root = configuration != nullptr ? configuration->GetRoot() : nullptr;
    const tov::ConfigSection* section = root != nullptr ? root->FindSection(kSection) : nullptr;
    if (section == nullptr) return;
    tov::utf8string text;
    for (const NumberKey& entry : kNumbers) {
        uint32_t value = 0;
        // The order matters: GetValue fills the text that is then parsed and range-checked.
        // "1280px" fails the parse and leaves the field alone.
        if (section->GetValue(entry.key, text) && ParseWholeNumber(text.c_str(), value) && entry.Accepts(value))
            this->*entry.field = value;
    }
    auto readSwitch = [&](const char* key, uint8_t& field) {
        // GetValue tests here for presence; IsTrue does the reading, with the field's current
        // state as its fallback.
        if (section->GetValue(key, text)) field = section->IsTrue(key, field != 0) ? 1 : 0;
    };
    for (const SwitchKey& entry : kSwitches) readSwitch(entry.key, this->*entry.field);
    for (int i = 0; i < 6; ++i) readSwitch(kFeatureLevelKeys[i], d3d11FeatureLevels[i]);
    uint32_t id = 0;
    // The else hangs on the key's presence, so a RendererID that does not parse keeps the current
    // id and UseD3D10Renderer is not consulted.
    if (section->GetValue("RendererID", text)) {
        if (ParseWholeNumber(text.c_str(), id)) rendererId = id;
    } else if (section->GetValue("UseD3D10Renderer", text) &&
               section->IsTrue("UseD3D10Renderer", false)) {
        rendererId = kD3D10RendererID;
    }
    saveSettings = 0;
}

bool KyRendererSettings::SaveToIni(const char* path) const {
    if (path == nullptr) return false;
    const struct {
        const char* key;
        int32_t value;
    } values[] = {{"ScreenWidth", static_cast<int32_t>(screenWidth)},
                  {"ScreenHeight", static_cast<int32_t>(screenHeight)},
                  {"MinScreenWidth", static_cast<int32_t>(minScreenWidth)},
                  {"MinScreenHeight", static_cast<int32_t>(minScreenHeight)},
                  {"Fullscreen", fullscreen != 0 ? 1 : 0},
                  {"VisualQuality", static_cast<int32_t>(visualQuality)}};
    bool written = true;
    for (const auto& entry : values) {
        // The longest text, "-2147483648", needs 12 bytes with its terminator.
        char text[16];
        std::snprintf(text, sizeof(text), "%i", entry.value);
        // The write stands left of &&, so later keys are still written after one fails, and a
        // single failure makes the result false.
        written = win32::WritePrivateProfileStringA(kSection, entry.key, text, path) && written;
    }
    return written;
}

KyRendererSetup::KyRendererSetup() {
    // This runs before the derived part exists, so the pure virtual methods must not be called
    // through the list until construction has finished.
    Setups().push_back(this);
}

KyRendererSetup::~KyRendererSetup() {
    auto& setups = Setups();
    setups.erase(std::remove(setups.begin(), setups.end(), this), setups.end());
}

KyBaseRendererOptionsView* KyRendererSetup::CreateOptionsView(KyRendererSettings& /*settings*/) {
    return nullptr;
}

void KyRendererSetup::DeleteOptionsView() {}

// This is the live list, not a copy: making or destroying a setup while walking it invalidates the
// iteration.
const std::vector<KyRendererSetup*>& KyGetRendererSetups() {
    return Setups();
}

KyPointer<KyRenderer> KyCreateRendererFromSettings(const KyRendererSettings& settings,
                                                   win32::WindowHandle deviceWindow,
                                                   win32::WindowHandle focusWindow) {
    // The first matching id decides: if its CreateRenderer returns null, that null is the answer
    // and no later setup with the same id is tried.
    for (KyRendererSetup* setup : Setups())
        if (setup->GetRendererID() == settings.rendererId)
            return setup->CreateRenderer(settings, deviceWindow, focusWindow);
    return nullptr;
}
