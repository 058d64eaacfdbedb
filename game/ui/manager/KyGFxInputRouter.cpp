// The input router's tables and passes.
#include "game/ui/manager/KyGFxInputRouter.h"

#include <iterator>
#include <utility>

#include "engine/input/KyInputGamePad.h"
#include "engine/input/KyInputKeyboard.h"
#include "engine/input/KyInputMouse.h"
#include "engine/input/KyInputSystem.h"
#include "game/ui/manager/KyGFxManager.h"
#include "game/ui/manager/KyGFxMovie.h"

namespace {

// Engine key code -> Flash key code. Keys without a Flash key of their own
// (END, the apostrophe, the grave accent, the media keys...) are not here.
constexpr KyGFxInputRouter::KeyEntry kDefaultKeys[] = {
    {0, 0, true},    {1, 27, true},   {2, 49, true},   {3, 50, true},   {4, 51, true},   {5, 52, true},
    {6, 53, true},   {7, 54, true},   {8, 55, true},   {9, 56, true},   {10, 57, true},  {11, 48, true},
    {12, 189, true}, {13, 187, true}, {14, 8, true},   {15, 9, true},   {16, 81, true},  {17, 87, true},
    {18, 69, true},  {19, 82, true},  {20, 84, true},  {21, 89, true},  {22, 85, true},  {23, 73, true},
    {24, 79, true},  {25, 80, true},  {26, 219, true}, {27, 221, true}, {28, 13, true},  {29, 17, true},
    {30, 65, true},  {31, 83, true},  {32, 68, true},  {33, 70, true},  {34, 71, true},  {35, 72, true},
    {36, 74, true},  {37, 75, true},  {38, 76, true},  {39, 186, true}, {42, 16, true},  {43, 220, true},
    {44, 90, true},  {45, 88, true},  {46, 67, true},  {47, 86, true},  {48, 66, true},  {49, 78, true},
    {50, 77, true},  {51, 188, true}, {52, 190, true}, {53, 191, true}, {54, 16, true},  {55, 106, true},
    {56, 18, true},  {57, 32, true},  {58, 20, true},  {59, 112, true}, {60, 113, true}, {61, 114, true},
    {62, 115, true}, {63, 116, true}, {64, 117, true}, {65, 118, true}, {66, 119, true}, {67, 120, true},
    {68, 121, true}, {69, 144, true}, {70, 145, true}, {71, 103, true}, {72, 104, true}, {73, 105, true},
    {74, 109, true}, {75, 100, true}, {76, 101, true}, {77, 102, true}, {78, 107, true}, {79, 97, true},
    {80, 98, true},  {81, 99, true},  {82, 96, true},  {83, 110, true}, {85, 122, true}, {86, 123, true},
    {87, 124, true}, {88, 125, true}, {89, 126, true}, {106, 108, true}, {107, 17, true}, {116, 111, true},
    {118, 18, true}, {120, 36, true}, {121, 38, true}, {122, 33, true}, {123, 37, true}, {124, 39, true},
    {126, 40, true}, {127, 34, true}, {128, 45, true}, {129, 46, true},
};
// The row count is fixed at build time, so a row dropped or added by mistake while editing the
// table stops the build.
static_assert(sizeof(kDefaultKeys) / sizeof(kDefaultKeys[0]) == 100);

// A press counts only in the frame where the button is down and was up the frame before. A button
// the pad has no state for counts as not pressed.
bool WentDown(const KyInputGamePad& pad, int32_t button) {
    const KyInputButtonState* state = pad.GetButtonState(button);
    return state != nullptr && state->down && !state->previousDown;
}
bool WentUp(const KyInputGamePad& pad, int32_t button) { return pad.IsButtonReleased(button); }

}  // namespace

KyGFxInputRouter::KyGFxInputRouter() {
    // The table is copied into a vector so that ProcessKeyboard walks it the same way as the
    // file's table. Row order matters there: the first row the movie handles ends the walk.
    m_defaultKeys.assign(std::begin(kDefaultKeys), std::end(kDefaultKeys));
    // LDOWN, LLEFT, LRIGHT, LUP: the arrows.
    for (const auto& [button, key] : {std::pair{1, 40u}, std::pair{2, 37u}, std::pair{3, 39u}, std::pair{0, 38u}}) {
        // Only the button and the key are set. The entry's defaults make it a single button
        // (kNoButton) that reacts to the press, not to holding.
        PadEntry entry;
        entry.button = button;
        entry.flashKey = key;
        m_padEntries.push_back(entry);
    }
}

KyGFxInputRouter::~KyGFxInputRouter() = default;

// Each mask covers two or more engine bits and one of them is enough, so several bits of one mask
// still give one flag. For example 0x42 has 0x02 from the first mask and 0x40 from the second,
// which gives 2 | 1 = 3.
uint32_t KyGFxInputRouter::KitModifiers(uint32_t engineModifiers) {
    uint32_t flags = 0;
    if ((engineModifiers & 0x03) != 0) flags |= 2;
    if ((engineModifiers & 0xC0) != 0) flags |= 1;
    if ((engineModifiers & 0x0C) != 0) flags |= 4;
    return flags;
}

void KyGFxInputRouter::AddKeyMapping(int32_t engineKey, uint32_t flashKey, bool edge) {
    // Nothing looks for an earlier row of the same engine key. Both rows stay, and the earlier one
    // is tried first.
    m_fileKeys.push_back(KeyEntry{engineKey, flashKey, edge});
}

void KyGFxInputRouter::SetPadMapping(int32_t button, int32_t secondButton, uint32_t flashKey, bool edge) {
    for (PadEntry& entry : m_padEntries) {
        // The pair is compared in order, so buttons (1, 2) and (2, 1) are two different entries.
        if (entry.button != button || entry.secondButton != secondButton) continue;
        // An entry that already gives this key is left wholly as it is, its edge setting and held
        // flags included.
        if (entry.flashKey != flashKey) {
            entry.flashKey = flashKey;
            entry.edge = edge;
            for (bool& held : entry.held) held = false;
        }
        return;
    }
    PadEntry entry;
    entry.button = button;
    entry.secondButton = secondButton;
    entry.flashKey = flashKey;
    entry.edge = edge;
    m_padEntries.push_back(entry);
}

void KyGFxInputRouter::AddArgumentBinding(uint32_t flashKey, int32_t modifier, const std::string& argument) {
    m_arguments.push_back(ArgumentBinding{flashKey, modifier, argument});
}

void KyGFxInputRouter::ClearFileTables() {
    m_arguments.clear();
    m_fileKeys.clear();
    m_padEntries.clear();
}

void KyGFxInputRouter::SetDevices(KyInputSystem* devices) {
    // The pointer is only borrowed, and null is allowed: Update then stops after the pointer pass
    // and ProcessKeyboard answers false.
    m_pkDevices = devices;
    m_fMouseX = 0.0f;
    m_fMouseY = 0.0f;
}

// True only when the view's answer has the handled bit. A missing movie or view gives false, so a
// true answer also tells the caller that both exist.
bool KyGFxInputRouter::SendKey(KyGFxMovie* movie, uint32_t kind, uint32_t flashKey, uint32_t modifiers) {
    if (movie == nullptr || movie->GetView() == nullptr) return false;
    uikit::Event event;
    event.kind = static_cast<uikit::EventKind>(kind);
    event.keyCode = flashKey;
    event.modifiers = modifiers;
    return (movie->GetView()->HandleEvent(event) & uikit::kEventHandled) != 0;
}

// Each step is called on the left of "|| handled", so it runs even when an earlier step has
// already reported true. The keyboard is not read here; ProcessKeyboard is a separate call.
bool KyGFxInputRouter::Update(KyGFxMovie* movie) {
    bool handled = false;
    if (m_bPointerPass) handled = ProcessPointer(0, nullptr, movie) || handled;
    if (m_pkDevices == nullptr) return handled;
    for (int32_t index = 0; index < kPadCount; ++index) {
        const KyInputGamePad* pad = m_pkDevices->GetGamePad(index);
        if (pad == nullptr) continue;
        const bool accepted = m_pkPadPolicy != nullptr && m_pkPadPolicy->AcceptsPad(index);
        // Both conditions are needed: status 0 and the policy's consent. A pad that fails either
        // goes to ProcessInactivePad, which does nothing here but can be overridden.
        if (pad->GetStatus() == 0 && accepted) {
            handled = ProcessPad(index, pad, movie) || handled;
            if (m_bPointerPass) handled = ProcessPointer(index, pad, movie) || handled;
        } else {
            handled = ProcessInactivePad(index, pad, movie) || handled;
        }
    }
    return handled;
}

bool KyGFxInputRouter::ProcessPointer(int32_t, const KyInputGamePad*, KyGFxMovie* movie) {
    if (movie == nullptr || movie->GetView() == nullptr) return false;
    // The position comes from the movie, not from the mouse device, which is asked only for its
    // buttons. The move can therefore be sent even without devices.
    m_fMouseX = movie->m_fMouseX;
    m_fMouseY = movie->m_fMouseY;
    uikit::Event move;
    move.kind = uikit::kEventMouseMove;
    move.x = m_fMouseX;
    move.y = m_fMouseY;
    bool handled = (movie->GetView()->HandleEvent(move) & uikit::kEventHandled) != 0;
    const KyInputMouse* mouse = m_pkDevices != nullptr ? m_pkDevices->GetMouse() : nullptr;
    if (mouse == nullptr) return handled;
    for (uint32_t button = 0; button < 3; ++button) {
        const KyInputButtonState* state = mouse->GetButtonState(static_cast<int32_t>(button));
        // Only a change since the last frame sends an event; a button that stays down or stays up
        // sends none.
        if (state == nullptr || state->down == state->previousDown) continue;
        uikit::Event click;
        click.kind = state->down ? uikit::kEventMouseDown : uikit::kEventMouseUp;
        click.x = m_fMouseX;
        click.y = m_fMouseY;
        click.button = button;
        handled = (movie->GetView()->HandleEvent(click) & uikit::kEventHandled) != 0 || handled;
    }
    return handled;
}

// The answer says that some entry was pressed or released on this pad. It stays true when the
// policy claimed the key or the movie did not handle it.
bool KyGFxInputRouter::ProcessPad(int32_t padIndex, const KyInputGamePad* pad, KyGFxMovie* movie) {
    if (pad == nullptr || padIndex < 0 || padIndex >= kPadCount) return false;
    bool active = false;
    for (PadEntry& entry : m_padEntries) {
        const bool second = entry.secondButton != kNoButton;
        // With edge set, both buttons of a pair must go down in the same frame. Without it, it is
        // enough that both are down, and the key-down event is sent again in each such frame.
        const bool pressed = entry.edge
                                 ? WentDown(*pad, entry.button) && (!second || WentDown(*pad, entry.secondButton))
                                 : pad->IsButtonDown(entry.button) && (!second || pad->IsButtonDown(entry.secondButton));
        if (pressed) {
            entry.held[padIndex] = true;
            active = true;
            // A key the policy claims is kept from the movie, but the entry is still marked held
            // and the pad still counts as active.
            if (m_pkPadPolicy == nullptr || !m_pkPadPolicy->ClaimsPadKey(padIndex, entry.flashKey, true))
                SendKey(movie, uikit::kEventKeyDown, entry.flashKey, 0);
        }
        const bool released = WentUp(*pad, entry.button) && (!second || WentUp(*pad, entry.secondButton));
        if (released) {
            entry.held[padIndex] = false;
            active = true;
            if (m_pkPadPolicy == nullptr || !m_pkPadPolicy->ClaimsPadKey(padIndex, entry.flashKey, false)) {
                // The manager hears of a focus change only on the release, and only when the movie
                // handled the key-up.
                if (SendKey(movie, uikit::kEventKeyUp, entry.flashKey, 0) && movie != nullptr &&
                    movie->GetManager() != nullptr)
                    movie->GetManager()->SetFocusChange(entry.flashKey);
            }
        }
    }
    return active;
}

// The keyboard is used unchecked here; ProcessKeyboard has made sure that the devices and the
// keyboard exist before it calls.
bool KyGFxInputRouter::KeyStep(const KeyEntry& entry, KyGFxMovie* movie) {
    const KyInputKeyboard* keyboard = m_pkDevices->GetKeyboard();
    // Engine key 0 stands for no key: both states are false, so the table's {0, 0} row never sends
    // anything.
    const bool now = entry.engineKey != 0 && keyboard->IsKeyDown(entry.engineKey);
    const bool before = entry.engineKey != 0 && keyboard->WasKeyDown(entry.engineKey);
    const uint32_t modifiers = KitModifiers(keyboard->GetModifiers());
    // If a key was down last frame and still is, an edge entry sends nothing, while an entry with
    // edge false sends another key-down.
    if (now && (!entry.edge || !before)) {
        if (SendKey(movie, uikit::kEventKeyDown, entry.flashKey, modifiers)) {
            // Only letters give a character: their lower case.
            if (entry.flashKey >= 'A' && entry.flashKey <= 'Z') {
                uikit::Event character;
                character.kind = uikit::kEventChar;
                // Flash key 65 ('A') gives 65 + 32 = 97 ('a'). The modifiers are not looked at, so
                // Shift does not change the character.
                character.character = entry.flashKey + ('a' - 'A');
                character.keyCode = entry.flashKey;
                // The view needs no check: SendKey has just answered true, which it does only
                // after finding one.
                movie->GetView()->HandleEvent(character);
            }
            return true;
        }
    }
    // A key-down that the movie did not handle also gets here. The key is down then, so no release
    // is sent and the answer is false.
    if (before && !now) return SendKey(movie, uikit::kEventKeyUp, entry.flashKey, modifiers);
    return false;
}

bool KyGFxInputRouter::ProcessKeyboard(KyGFxMovie* movie) {
    if (m_pkDevices == nullptr || m_pkDevices->GetKeyboard() == nullptr) return false;
    bool handled = false;
    if (m_bDefaultKeyboard) {
        // The first key the movie handles ends the walk over this table only; the file's table
        // below still gets its own walk.
        for (const KeyEntry& entry : m_defaultKeys) {
            if (KeyStep(entry, movie)) {
                handled = true;
                break;
            }
        }
    }
    for (const KeyEntry& entry : m_fileKeys) {
        if (KeyStep(entry, movie)) {
            handled = true;
            break;
        }
    }
    return handled;
}
