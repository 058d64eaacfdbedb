// The Direct3D 9 options model over the renderer's adapter descriptions.
#include "engine/dx9/settings/KyDX9RendererOptions.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "engine/dx9/device/KyDX9AdapterList.h"
#include "engine/dx9/device/KyDX9Direct3D.h"
#include "engine/dx9/device/KyDX9Formats.h"

namespace {

// Turns the adapter descriptions into the lists a settings dialog offers, and keeps the settings
// object on values from those lists. Choices form a chain: adapter, device type, screen mode,
// render target format, depth format, multisampling. Selecting at one step rebuilds the lists
// below it and selects again there, so a saved value that is no longer offered gives way to one
// that is. The choices live in the shared settings object, while the lists here are only derived
// from it. Init has to succeed before the lists mean anything.
constexpr const char* kFrameBufferNames[] = {
    "Unknown", "R8G8B8",   "A8R8G8B8", "X8R8G8B8", "R5G6B5", "X1R5G5B5",      "A1R5G5B5", "A4R4G4B4", "R3G3B2",
    "A8",      "A8R3G3B2", "X4R4G4B4", "R16F",     "G16R16F", "A16B16G16R16F", "R32F",     "G32R32F",  "A32B32G32R32F",
};

// Candidate depth/stencil codes in the order the list offers them.
constexpr uint32_t kDepthCandidates[] = {73, 80, 70, 77, 75, 79, 71};

// These three are the codes DepthFormatName gives as D15S1, D24S8 and D24X4S4; the other
// candidates carry no stencil bits.
bool HasStencil(uint32_t code) { return code == 73 || code == 75 || code == 79; }

// A "PerfHUD" adapter, in any letter case.
bool IsPerfHud(const KyDX9AdapterDesc& adapter) {
    // A plain substring search: "My PerfHUD" matches from start 3. The inner loop also stops at
    // the end of the description, so a partial word at the tail reads nothing beyond it.
    const char* text = adapter.m_kIdentifier.Description;
    static constexpr char kWord[] = "perfhud";
    for (size_t start = 0; text[start] != '\0'; ++start) {
        size_t i = 0;
        while (kWord[i] != '\0' && text[start + i] != '\0' &&
               std::tolower(static_cast<unsigned char>(text[start + i])) == kWord[i])
            ++i;
        if (kWord[i] == '\0') return true;
    }
    return false;
}

bool HasAnyDevice(const KyDX9AdapterDesc& adapter) { return adapter.m_kHAL.m_bValid || adapter.m_kREF.m_bValid; }

// The entry's position; when absent the field takes the first entry.
uint32_t IndexOf(const std::vector<uint32_t>& list, uint32_t& field) {
    // More than a lookup: the field is a setting, and a value missing from the list is overwritten
    // with the first entry. The order in which a list is built therefore decides its default. An
    // empty list answers 0 and leaves the field alone.
    for (uint32_t i = 0; i < list.size(); ++i)
        if (list[i] == field) return i;
    if (!list.empty()) field = list[0];
    return 0;
}

}  // namespace

// Both pointers are borrowed and must outlive this object, since the selected adapter and device
// point into the adapter list. A null list is allowed; Init then asks KyDX9Direct3D for its own.
KyDX9RendererOptions::KyDX9RendererOptions(KyRendererSettings* settings, const KyDX9AdapterList* system)
    : m_pkSettings(settings), m_pkSystem(system) {}

bool KyDX9RendererOptions::Init() {
    if (m_pkSettings == nullptr) return false;
    const KyDX9AdapterList* system = m_pkSystem != nullptr ? m_pkSystem : KyDX9Direct3D::GetAdapterList();
    if (system == nullptr || system->GetAdapterCount() == 0) return false;
    m_kAdapters.clear();
    m_bPerfHudPresent = false;
    const KyDX9AdapterDesc* perfHud = nullptr;
    for (uint32_t ordinal = 0; ordinal < system->GetAdapterCount(); ++ordinal) {
        const KyDX9AdapterDesc* adapter = system->GetAdapter(ordinal);
        if (IsPerfHud(*adapter))
            perfHud = adapter;
        else
            m_kAdapters.push_back(adapter);
    }
    // The PerfHUD adapter goes in last, whatever its ordinal. GetAdapterNames can then hide it by
    // stopping one entry early, and SelectPerfHudAdapter finds it at the back.
    if (perfHud != nullptr) {
        m_kAdapters.push_back(perfHud);
        m_bPerfHudPresent = true;
        m_pkSettings->perfHudAdapter = perfHud->m_uiOrdinal;
    }
    if (m_pkSettings->nvPerfHud && m_bPerfHudPresent)
        SelectPerfHudAdapter();
    else
        SelectAdapter(GetAdapterIndex());
    return true;
}

void KyDX9RendererOptions::ApplyRendererID() { m_pkSettings->rendererId = GetRendererID(); }

std::vector<std::string> KyDX9RendererOptions::GetAdapterNames() const {
    std::vector<std::string> names;
    // The flag is set only after an adapter was appended, so the subtraction cannot wrap below
    // zero.
    const size_t count = m_kAdapters.size() - (m_bPerfHudPresent ? 1 : 0);
    for (size_t i = 0; i < count; ++i) {
        const char* text = m_kAdapters[i]->m_kIdentifier.Description;
        names.emplace_back(text[0] != '\0' ? text : "<Unknown adapter>");
    }
    return names;
}

// Both checks come before the first write, so a refused index leaves the selection and the
// settings as they were.
bool KyDX9RendererOptions::SelectAdapter(uint32_t index) {
    if (index >= m_kAdapters.size() || !HasAnyDevice(*m_kAdapters[index])) return false;
    m_pkAdapter = m_kAdapters[index];
    // Cleared before ApplyDeviceType, because SetDeviceType reads this flag and would otherwise
    // force the reference device on an ordinary adapter.
    m_pkSettings->nvPerfHud = 0;
    m_pkSettings->adapter = m_pkAdapter->m_uiOrdinal;
    ApplyDeviceType();
    return true;
}

uint32_t KyDX9RendererOptions::ChoosableAdapterCount() const {
    const uint32_t count = static_cast<uint32_t>(m_kAdapters.size());
    return m_pkSettings->nvPerfHud && m_bPerfHudPresent ? count - 1 : count;
}

// A saved number past the end is clamped to the last choosable entry: with 2 choosable adapters, a
// saved 5 answers 1.
uint32_t KyDX9RendererOptions::GetAdapterIndex() const {
    const uint32_t count = ChoosableAdapterCount();
    if (count == 0) return 0;
    return m_pkSettings->adapter < count ? m_pkSettings->adapter : count - 1;
}

bool KyDX9RendererOptions::IsPerfHudSelected() const { return m_bPerfHudPresent && m_pkSettings->nvPerfHud; }

// The counterpart of SelectAdapter. The flag must be set before ApplyDeviceType runs, as it is
// what makes SetDeviceType prefer the reference device.
bool KyDX9RendererOptions::SelectPerfHudAdapter() {
    if (!m_bPerfHudPresent || !HasAnyDevice(*m_kAdapters.back())) return false;
    m_pkAdapter = m_kAdapters.back();
    m_pkSettings->nvPerfHud = 1;
    m_pkSettings->perfHudAdapter = m_pkAdapter->m_uiOrdinal;
    ApplyDeviceType();
    return true;
}

bool KyDX9RendererOptions::HasDevice(bool ref) const {
    return m_pkAdapter != nullptr && (ref ? m_pkAdapter->m_kREF.m_bValid : m_pkAdapter->m_kHAL.m_bValid);
}

// Treats the argument as a wish. PerfHUD turns it into the reference device, and a kind the
// adapter lacks is swapped for the other one. With neither present the device becomes null and the
// mode list ends up empty.
void KyDX9RendererOptions::SetDeviceType(bool ref) {
    const bool perfHud = IsPerfHudSelected();
    if (perfHud) ref = true;
    if (!HasDevice(ref)) ref = !ref;
    m_pkDevice = HasDevice(ref) ? (ref ? &m_pkAdapter->m_kREF : &m_pkAdapter->m_kHAL) : nullptr;
    // Stores the kind really taken, after any swap. Under PerfHUD the saved preference is left
    // untouched, so it still holds when an ordinary adapter is selected again.
    if (!perfHud) m_pkSettings->refRast = ref ? 1 : 0;
    // The device pointer must be set by now, as all three steps read it. The mode list has to be
    // rebuilt before the nearest mode is searched in it.
    ApplyFullscreen();
    RebuildModes();
    SelectNearestMode();
}

// Answers the stored preference after the call. Under PerfHUD that can differ from the device in
// use, because SetDeviceType does not write it then.
bool KyDX9RendererOptions::ApplyDeviceType() {
    SetDeviceType(m_pkSettings->refRast != 0);
    return m_pkSettings->refRast != 0;
}

bool KyDX9RendererOptions::CanUsePureDevice() const { return !m_pkSettings->nvPerfHud && !m_pkSettings->refRast; }

// Masks the stored wish rather than changing it: a set pureDevice reads as off while the reference
// device or PerfHUD is chosen.
bool KyDX9RendererOptions::GetPureDevice() const { return CanUsePureDevice() && m_pkSettings->pureDevice; }

void KyDX9RendererOptions::SetPureDevice(bool on) { m_pkSettings->pureDevice = CanUsePureDevice() && on ? 1 : 0; }

bool KyDX9RendererOptions::CanChooseVertexProcessing() const { return !GetPureDevice() && !m_pkSettings->nvPerfHud; }

// 0 means the choice is not open; the stored kind is kept and shows again once it is.
uint32_t KyDX9RendererOptions::GetVertexProcessing() const {
    return CanChooseVertexProcessing() ? m_pkSettings->vertexProcessing : 0;
}

void KyDX9RendererOptions::SetVertexProcessing(uint32_t kind) {
    // Other values are ignored, and the earlier kind stays.
    if (kind >= 1 && kind <= 3) m_pkSettings->vertexProcessing = kind;
}

void KyDX9RendererOptions::SetAspectFilter(uint32_t kind) {
    // 1 keeps narrow modes, 2 keeps wide ones, and anything else turns the filter off. Only the
    // offered list changes here; the chosen screen size stays until a mode is selected.
    m_uiAspectFilter = kind == 1 || kind == 2 ? kind : 0;
    RebuildModes();
}

void KyDX9RendererOptions::RebuildModes() {
    m_kModes.clear();
    if (m_pkAdapter == nullptr || m_pkDevice == nullptr) return;
    for (const KyDX9ModeDesc& mode : m_pkAdapter->m_kModes) {
        if (m_pkDevice->FindDisplayFormat(mode.m_eFormat) == nullptr) continue;
        // The zero-height test also protects the division below.
        if (mode.m_uiWidth < m_pkSettings->minScreenWidth || mode.m_uiHeight < m_pkSettings->minScreenHeight ||
            mode.m_uiHeight == 0)
            continue;
        // The limit lies just above 4:3: 1024 x 768 gives 1.33 and counts as narrow, 1280 x 800
        // gives 1.6 and counts as wide.
        const bool wide = static_cast<double>(mode.m_uiWidth) / mode.m_uiHeight > 1.37;
        if ((m_uiAspectFilter == 1 && wide) || (m_uiAspectFilter == 2 && !wide)) continue;
        // An adapter can list one size several times, for instance once per format. The size is
        // offered once here, and RebuildRenderTargetFormats goes back to the adapter's modes for
        // the formats.
        bool known = false;
        for (const Mode& offered : m_kModes)
            known = known || (offered.width == mode.m_uiWidth && offered.height == mode.m_uiHeight);
        if (!known) m_kModes.push_back({mode.m_uiWidth, mode.m_uiHeight});
    }
}

std::vector<std::string> KyDX9RendererOptions::GetModeNames() const {
    std::vector<std::string> names;
    for (const Mode& mode : m_kModes) {
        char text[32];
        std::snprintf(text, sizeof(text), "%u x %u", mode.width, mode.height);
        names.emplace_back(text);
    }
    return names;
}

// An index out of range keeps the stored size but still refreshes everything below.
// SelectNearestMode relies on this when no mode is offered and it passes 0.
void KyDX9RendererOptions::SelectMode(uint32_t index) {
    if (index < m_kModes.size()) {
        m_pkSettings->screenWidth = m_kModes[index].width;
        m_pkSettings->screenHeight = m_kModes[index].height;
    }
    RebuildRenderTargetFormats();
    SelectRenderTargetFormat(GetRenderTargetFormatIndex());
}

uint32_t KyDX9RendererOptions::SelectNearestMode() {
    uint32_t best = 0;
    int64_t bestDistance = -1;
    for (uint32_t i = 0; i < m_kModes.size(); ++i) {
        // Distance is the width difference plus the height difference. For a stored 1000 x 700,
        // 800 x 600 is 300 away and 1024 x 768 is 92 away, so the latter wins. The signed 64-bit
        // casts keep a smaller mode from wrapping around; on a tie the earlier mode stays.
        const int64_t distance =
            std::llabs(static_cast<int64_t>(m_kModes[i].width) - static_cast<int64_t>(m_pkSettings->screenWidth)) +
            std::llabs(static_cast<int64_t>(m_kModes[i].height) - static_cast<int64_t>(m_pkSettings->screenHeight));
        if (bestDistance < 0 || distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    SelectMode(best);
    return best;
}

bool KyDX9RendererOptions::CanRunWindowed() const { return m_pkDevice != nullptr && m_pkDevice->m_bCanRenderWindowed; }

// Fullscreen is forced when the device cannot render in a window, and also when there is no
// device.
void KyDX9RendererOptions::SetFullscreen(bool on) { m_pkSettings->fullscreen = on || !CanRunWindowed() ? 1 : 0; }

bool KyDX9RendererOptions::ApplyFullscreen() {
    SetFullscreen(m_pkSettings->fullscreen != 0);
    return m_pkSettings->fullscreen != 0;
}

// Looks only at modes of exactly the stored size, so the size must be settled first.
void KyDX9RendererOptions::RebuildRenderTargetFormats() {
    m_kRenderTargetFormats.clear();
    if (m_pkAdapter != nullptr && m_pkDevice != nullptr) {
        for (const KyDX9ModeDesc& mode : m_pkAdapter->m_kModes) {
            if (mode.m_uiWidth != m_pkSettings->screenWidth || mode.m_uiHeight != m_pkSettings->screenHeight ||
                m_pkDevice->FindDisplayFormat(mode.m_eFormat) == nullptr)
                continue;
            const uint32_t code = KyDX9Formats::FrameBufferCode(mode.m_eFormat);
            bool known = false;
            for (uint32_t offered : m_kRenderTargetFormats) known = known || offered == code;
            if (!known) m_kRenderTargetFormats.push_back(code);
        }
    }
    // Code 0, "Unknown", keeps the list from being empty, so the index lookup has an entry to fall
    // back on and the stored format becomes 0.
    if (m_kRenderTargetFormats.empty()) m_kRenderTargetFormats.push_back(0);
}

// Depends on the stored render target format and the stencil setting; a change to either makes
// this list stale.
void KyDX9RendererOptions::RebuildDepthFormats() {
    m_kDepthFormats.clear();
    const uint32_t code = m_pkSettings->renderTargetFormat;
    const KyDX9DisplayFormatDesc* display =
        m_pkDevice != nullptr ? m_pkDevice->FindDisplayFormat(KyDX9Formats::DisplayFormatOfCode(code)) : nullptr;
    if (display != nullptr) {
        // Candidate order sets the default. With stencil required only 73, 75 and 79 can remain,
        // in that order, so a stored 80 would be replaced by 73 if the display format allows it.
        for (uint32_t depth : kDepthCandidates) {
            if (m_pkSettings->stencil && !HasStencil(depth)) continue;
            if (display->CanUseDepthFormat(KyDX9Formats::FrameBufferFormat(code), static_cast<gpu::D3DFORMAT>(depth),
                                           Windowed()))
                m_kDepthFormats.push_back(depth);
        }
    }
    if (m_kDepthFormats.empty()) m_kDepthFormats.push_back(0);
}

void KyDX9RendererOptions::RebuildMultisamples() {
    // Code 0, no multisampling, is the first entry, so it is what an unsupported stored value
    // falls back to.
    m_kMultisamples.assign(1, 0u);
    const uint32_t code = m_pkSettings->renderTargetFormat;
    const KyDX9DisplayFormatDesc* display =
        m_pkDevice != nullptr ? m_pkDevice->FindDisplayFormat(KyDX9Formats::DisplayFormatOfCode(code)) : nullptr;
    if (display == nullptr) return;
    const gpu::D3DFORMAT backBuffer = KyDX9Formats::FrameBufferFormat(code);
    const auto depth = static_cast<gpu::D3DFORMAT>(m_pkSettings->depthStencilFormat);
    // Sample type 1 is Direct3D 9's nonmaskable kind, whose quality levels are listed on their
    // own; types 2 to 16 are true sample counts.
    const uint32_t nonMaskable = display->GetQualityLevels(backBuffer, depth, 1, Windowed());
    for (uint32_t level = 0; level < nonMaskable; ++level) m_kMultisamples.push_back(kNonMaskable | level);
    for (uint32_t samples = 2; samples <= 16; ++samples) {
        const uint32_t levels = display->GetQualityLevels(backBuffer, depth, samples, Windowed());
        for (uint32_t level = 0; level < levels; ++level) m_kMultisamples.push_back(SampleCode(samples, level));
    }
}

uint32_t KyDX9RendererOptions::GetDepthFormatIndex() { return IndexOf(m_kDepthFormats, m_pkSettings->depthStencilFormat); }

// The depth format is stored before the rebuild because the quality levels are queried for that
// very format.
void KyDX9RendererOptions::SelectDepthFormat(uint32_t index) {
    if (index < m_kDepthFormats.size()) m_pkSettings->depthStencilFormat = m_kDepthFormats[index];
    RebuildMultisamples();
    // Called for its side effect: a stored multisample code the new list lacks is replaced by 0.
    GetMultisampleIndex();
}

std::vector<std::string> KyDX9RendererOptions::GetDepthFormatNames() const {
    std::vector<std::string> names;
    for (uint32_t code : m_kDepthFormats)
        if (const char* name = DepthFormatName(code)) names.emplace_back(name);
    return names;
}

uint32_t KyDX9RendererOptions::GetRenderTargetFormatIndex() {
    return IndexOf(m_kRenderTargetFormats, m_pkSettings->renderTargetFormat);
}

// The order matters: the depth list is built from the format just stored, and the multisample list
// from both the format and the depth format.
void KyDX9RendererOptions::SelectRenderTargetFormat(uint32_t index) {
    if (index < m_kRenderTargetFormats.size()) m_pkSettings->renderTargetFormat = m_kRenderTargetFormats[index];
    RebuildDepthFormats();
    SelectDepthFormat(GetDepthFormatIndex());
    RebuildMultisamples();
    SelectMultisample(GetMultisampleIndex());
}

std::vector<std::string> KyDX9RendererOptions::GetRenderTargetFormatNames() const {
    std::vector<std::string> names;
    for (uint32_t code : m_kRenderTargetFormats)
        if (const char* name = FrameBufferFormatName(code)) names.emplace_back(name);
    return names;
}

bool KyDX9RendererOptions::GetVSync() const { return m_pkSettings->vsync != 0; }

void KyDX9RendererOptions::SetVSync(bool on) { m_pkSettings->vsync = on ? 1 : 0; }

uint32_t KyDX9RendererOptions::GetMultisampleIndex() { return IndexOf(m_kMultisamples, m_pkSettings->multisample); }

void KyDX9RendererOptions::SelectMultisample(uint32_t index) {
    if (index < m_kMultisamples.size()) m_pkSettings->multisample = m_kMultisamples[index];
}

std::vector<std::string> KyDX9RendererOptions::GetMultisampleNames() const {
    std::vector<std::string> names;
    for (size_t i = 0; i < m_kMultisamples.size(); ++i) {
        const uint32_t code = m_kMultisamples[i];
        char text[48];
        if (code == 0) {
            std::snprintf(text, sizeof(text), "No Multisampling");
        } else if ((code & kNonMaskable) != 0) {
            std::snprintf(text, sizeof(text), "Nonmaskable, Level %u", code & 0xFFFFu);
        } else {
            // The upper half holds the sample count less one, the lower half the level: 0x00030001
            // reads as 4 samples, level 1.
            const uint32_t samples = (code >> 16) + 1, level = code & 0xFFFFu;
            // The level is named only when a sample count has several. One level gives "4
            // Multisamples"; two give "4 Multisamples, Level 0" and "4 Multisamples, Level 1".
            // Looking at just the next entry is enough because RebuildMultisamples adds the levels
            // of one count side by side.
            const bool nextSame = i + 1 < m_kMultisamples.size() && (m_kMultisamples[i + 1] & kNonMaskable) == 0 &&
                                  (m_kMultisamples[i + 1] >> 16) + 1 == samples;
            if (level != 0 || nextSame)
                std::snprintf(text, sizeof(text), "%i Multisamples, Level %i", static_cast<int>(samples),
                              static_cast<int>(level));
            else
                std::snprintf(text, sizeof(text), "%i Multisamples", static_cast<int>(samples));
        }
        names.emplace_back(text);
    }
    return names;
}

const char* KyDX9RendererOptions::FrameBufferFormatName(uint32_t code) {
    // The code is the position in the table, so its entries cannot be reordered. Codes run from 0
    // to 17; anything above answers null, and GetRenderTargetFormatNames leaves it out.
    return code < sizeof(kFrameBufferNames) / sizeof(kFrameBufferNames[0]) ? kFrameBufferNames[code] : nullptr;
}

// Has to cover 0 and each entry of kDepthCandidates: GetDepthFormatNames skips a code without a
// name, and the names after it would no longer line up with the indices SelectDepthFormat takes.
const char* KyDX9RendererOptions::DepthFormatName(uint32_t code) {
    switch (code) {
        case 0:
            return "Unknown";
        case 70:
            return "D16 Lockable";
        case 71:
            return "D32";
        case 73:
            return "D15S1";
        case 75:
            return "D24S8";
        case 77:
            return "D24X8";
        case 79:
            return "D24X4S4";
        case 80:
            return "D16";
        default:
            return nullptr;
    }
}
