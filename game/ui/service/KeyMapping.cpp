// The key-mapping names and the file reader.
#include "game/ui/service/KeyMapping.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "game/ui/manager/KyGFxInputRouter.h"
#include "tov/Files/File.h"
#include "tov/Log/Log.h"
#include "tov/System/XmlText.h"

namespace {

// The engine's key codes in order from 1 (KEY_NOKEY is 0).
constexpr const char* kKeyNames[] = {
    "KEY_ESCAPE", "KEY_1", "KEY_2", "KEY_3", "KEY_4", "KEY_5", "KEY_6", "KEY_7", "KEY_8", "KEY_9", "KEY_0",
    "KEY_MINUS", "KEY_EQUALS", "KEY_BACK", "KEY_TAB", "KEY_Q", "KEY_W", "KEY_E", "KEY_R", "KEY_T", "KEY_Y",
    "KEY_U", "KEY_I", "KEY_O", "KEY_P", "KEY_LBRACKET", "KEY_RBRACKET", "KEY_RETURN", "KEY_LCONTROL", "KEY_A",
    "KEY_S", "KEY_D", "KEY_F", "KEY_G", "KEY_H", "KEY_J", "KEY_K", "KEY_L", "KEY_SEMICOLON", "KEY_APOSTROPHE",
    "KEY_GRAVE", "KEY_LSHIFT", "KEY_BACKSLASH", "KEY_Z", "KEY_X", "KEY_C", "KEY_V", "KEY_B", "KEY_N", "KEY_M",
    "KEY_COMMA", "KEY_PERIOD", "KEY_SLASH", "KEY_RSHIFT", "KEY_MULTIPLY", "KEY_LMENU", "KEY_SPACE",
    "KEY_CAPITAL", "KEY_F1", "KEY_F2", "KEY_F3", "KEY_F4", "KEY_F5", "KEY_F6", "KEY_F7", "KEY_F8", "KEY_F9",
    "KEY_F10", "KEY_NUMLOCK", "KEY_SCROLL", "KEY_NUMPAD7", "KEY_NUMPAD8", "KEY_NUMPAD9", "KEY_SUBTRACT",
    "KEY_NUMPAD4", "KEY_NUMPAD5", "KEY_NUMPAD6", "KEY_ADD", "KEY_NUMPAD1", "KEY_NUMPAD2", "KEY_NUMPAD3",
    "KEY_NUMPAD0", "KEY_DECIMAL", "KEY_OEM_102", "KEY_F11", "KEY_F12", "KEY_F13", "KEY_F14", "KEY_F15",
    "KEY_KANA", "KEY_ABNT_C1", "KEY_CONVERT", "KEY_NOCONVERT", "KEY_YEN", "KEY_ABNT_C2", "KEY_NUMPADEQUALS",
    "KEY_PREVTRACK", "KEY_AT", "KEY_COLON", "KEY_UNDERLINE", "KEY_KANJI", "KEY_STOP", "KEY_AX",
    "KEY_UNLABELED", "KEY_NEXTTRACK", "KEY_NUMPADENTER", "KEY_RCONTROL", "KEY_MUTE", "KEY_CALCULATOR",
    "KEY_PLAYPAUSE", "KEY_MEDIASTOP", "KEY_VOLUMEDOWN", "KEY_VOLUMEUP", "KEY_WEBHOME", "KEY_NUMPADCOMMA",
    "KEY_DIVIDE", "KEY_SYSRQ", "KEY_RMENU", "KEY_PAUSE", "KEY_HOME", "KEY_UP", "KEY_PRIOR", "KEY_LEFT",
    "KEY_RIGHT", "KEY_END", "KEY_DOWN", "KEY_NEXT", "KEY_INSERT", "KEY_DELETE", "KEY_LWIN", "KEY_RWIN",
    "KEY_APPS", "KEY_POWER", "KEY_SLEEP", "KEY_WAKE", "KEY_WEBSEARCH", "KEY_WEBFAVORITES", "KEY_WEBREFRESH",
    "KEY_WEBSTOP", "KEY_WEBFORWARD", "KEY_WEBBACK", "KEY_MYCOMPUTER", "KEY_MAIL", "KEY_MEDIASELECT",
};
// A key's code is its position in the table, counted from 1: KEY_ESCAPE is 1, KEY_A 30 and
// KEY_MEDIASELECT 144. A name inserted in the middle would shift every code after it. The
// assertion notices a changed count but not two names swapped.
static_assert(sizeof(kKeyNames) / sizeof(kKeyNames[0]) == 144);

// Positions count from 0 here, so KYGP_LUP is button 0 and KYGP_SELECT 15.
constexpr const char* kPadNames[] = {"KYGP_LUP", "KYGP_LDOWN", "KYGP_LLEFT", "KYGP_LRIGHT", "KYGP_L1",
                                     "KYGP_L2", "KYGP_R1", "KYGP_R2", "KYGP_RUP", "KYGP_RDOWN",
                                     "KYGP_RLEFT", "KYGP_RRIGHT", "KYGP_A", "KYGP_B", "KYGP_START",
                                     "KYGP_SELECT"};

struct NamedCode {
    const char* name;
    int32_t code;
};
// Names whose codes follow no simple run. Apart from VoidSymbol's 0, each code is one that
// GFxTranslateKey lets through, so a mapping made here can match the key codes the window
// procedure sends.
constexpr NamedCode kFlashNames[] = {
    {"VoidSymbol", 0}, {"KP_Multiply", 106}, {"KP_Add", 107}, {"KP_Enter", 108}, {"KP_Subtract", 109},
    {"KP_Decimal", 110}, {"KP_Divide", 111}, {"Backspace", 8}, {"Tab", 9}, {"Clear", 12}, {"Return", 13},
    {"Shift", 16}, {"Control", 17}, {"Alt", 18}, {"Pause", 19}, {"CapsLock", 20}, {"Escape", 27},
    {"Space", 32}, {"PageUp", 33}, {"PageDown", 34}, {"End", 35}, {"Home", 36}, {"Left", 37}, {"Up", 38},
    {"Right", 39}, {"Down", 40}, {"Insert", 45}, {"Delete", 46}, {"Help", 47}, {"NumLock", 144},
    {"ScrollLock", 145}, {"Semicolon", 186}, {"Equal", 187}, {"Comma", 188}, {"Minus", 189},
    {"Period", 190}, {"Slash", 191}, {"Bar", 192}, {"BracketLeft", 219}, {"Backslash", 220},
    {"BracketRight", 221}, {"Quote", 222},
};

// Flushed at once so that the line shows even when standard output is buffered. A null name prints
// as an empty one.
void SayCannotOpen(const char* fileName) {
    std::printf("ERROR: Could not open file \"%s\" for reading\n", fileName != nullptr ? fileName : "");
    std::fflush(stdout);
}

}  // namespace

// Fills all three maps up front; after this only lookups of unknown names add entries.
KeyMappingManager::KeyMappingManager() {
    m_keys["KEY_NOKEY"] = 0;
    int32_t code = 1;
    for (const char* name : kKeyNames) m_keys[name] = code++;
    // "None" has to be -1 because 0 is already a real button.
    m_padButtons["KYGP_NONE"] = -1;
    code = 0;
    for (const char* name : kPadNames) m_padButtons[name] = code++;
    // The character's own value is the code: 'A' is 65 and 'Z' 90.
    for (char letter = 'A'; letter <= 'Z'; ++letter) m_flashKeys[std::string(1, letter)] = letter;
    // Names made by appending to a string (a literal + std::to_string gives
    // GCC 12's -Wrestrict a false report in optimised builds).
    auto named = [](const char* prefix, int32_t number) {
        std::string name(prefix);
        name += std::to_string(number);
        return name;
    };
    // The top-row digits start at 48 and the keypad ones at 96, so "Num7" is 55 and "KP_7" is 103.
    for (int32_t digit = 0; digit <= 9; ++digit) {
        m_flashKeys[named("Num", digit)] = 48 + digit;
        m_flashKeys[named("KP_", digit)] = 96 + digit;
    }
    // "F1" becomes 112 and "F15" 126, the last function key GFxTranslateKey accepts.
    for (int32_t f = 1; f <= 15; ++f) m_flashKeys[named("F", f)] = 111 + f;
    for (const NamedCode& entry : kFlashNames) m_flashKeys[entry.name] = entry.code;
}

// The name must not be null, since Find builds a string_view from it. An unknown name falls
// through to the map's operator[], which stores it with 0, so a second lookup of it already
// succeeds in Find.
int32_t KeyMappingManager::LookupFlashKey(const char* name) {
    if (const int32_t* code = Find(m_flashKeys, name)) return *code;
    return m_flashKeys[name];
}

// Matches one whole word only, so a text such as "Shift Control" gives 0, the same as an absent
// attribute.
int32_t KeyMappingModifier(const char* text) {
    if (text == nullptr) return 0;
    if (std::strcmp(text, "Shift") == 0) return 1;
    if (std::strcmp(text, "Control") == 0) return 2;
    if (std::strcmp(text, "Alt") == 0) return 4;
    return 0;
}

// The whole text is parsed before the router is touched, so a text that fails to parse changes
// nothing there. After that the entries are applied one by one in document order, and the answer
// is true even when there are none.
bool LoadKeyMappingText(const char* text, const char* fileName, KeyMappingManager& names, KyGFxInputRouter& router) {
    TiXmlDocument document(fileName != nullptr ? fileName : "");
    if (text == nullptr || !tov::ParseXmlText(document, text, fileName)) {
        SayCannotOpen(fileName);
        return false;
    }
    // The root element must be the first node: a declaration or comment
    // before it leaves the mapping empty.
    const TiXmlNode* root = document.FirstChild();
    if (root == nullptr || root->ToElement() == nullptr) return true;
    // Takes the values of attributes with other names, so that the slot below always refers to
    // something; nothing reads it.
    const char* unused = nullptr;
    for (const TiXmlNode* node = root->FirstChild(); node != nullptr; node = node->NextSibling()) {
        const TiXmlElement* entry = node->ToElement();
        if (entry == nullptr) continue;
        // One walk over the attributes (an element holds no two of a name).
        const char* inputKey = nullptr;
        const char* flashKey = nullptr;
        const char* modifiers = nullptr;
        const char* argument = nullptr;
        for (const TiXmlAttribute* attribute = entry->FirstAttribute(); attribute != nullptr;
             attribute = attribute->Next()) {
            // By the first letter, then the whole name: each name is
            // compared with one of the four at most.
            const char* name = attribute->Name();
            // The slot is a reference to one of the pointers above, so the assignment below fills
            // that pointer directly. The values belong to the document and are valid only while it
            // lives.
            const char*& slot = name[0] == 'K'   ? (std::strcmp(name, "KyInputKey") == 0 ? inputKey : unused)
                                : name[0] == 'G' ? (std::strcmp(name, "GFxKey") == 0 ? flashKey : unused)
                                : name[0] == 'M' ? (std::strcmp(name, "Modifiers") == 0 ? modifiers : unused)
                                : name[0] == 'A' ? (std::strcmp(name, "Arg") == 0 ? argument : unused)
                                                 : unused;
            if (slot == nullptr) slot = attribute->Value();
        }
        // Skipped before any lookup, so an entry without a Flash key adds no name and binds
        // nothing.
        if (flashKey == nullptr) continue;
        // Case matters: "Return" gives 13, while "return" is added with code 0 and the entry is
        // still applied with that 0.
        const uint32_t flashCode = static_cast<uint32_t>(names.LookupFlashKey(flashKey));
        if (inputKey != nullptr) {
            // FindKey adds nothing, which keeps a pad button's name out of the keyboard map.
            // KEY_NOKEY is found but has code 0, so it takes the pad branch too, without the
            // warning.
            const int32_t* key = names.FindKey(inputKey);
            if (key != nullptr && *key != 0) {
                router.AddKeyMapping(*key, flashCode, true);
            } else {
                const int32_t* button = names.FindPadButton(inputKey);
                if (key == nullptr && button == nullptr)
                    TOV_LOG(tov::kLogErr2, "key mapping %s: \"%s\" names no key or pad button; taken as pad button 0",
                            fileName != nullptr ? fileName : "", inputKey);
                router.SetPadMapping(button != nullptr ? *button : 0, KyGFxInputRouter::kNoButton, flashCode, true);
            }
        }
        // Stands outside the input key test, so an entry with only "GFxKey" and "Arg" still binds.
        // "Return" with "Control" binds its argument to key 13 with modifier 2. The modifiers are
        // used for this binding alone, not for the key and pad mappings above.
        if (argument != nullptr) router.AddArgumentBinding(flashCode, KeyMappingModifier(modifiers), argument);
    }
    return true;
}

// Reads the whole file into memory and leaves the parsing to LoadKeyMappingText. A null name is
// reported like a file that does not open.
bool LoadKeyMappingFile(const char* fileName, KeyMappingManager& names, KyGFxInputRouter& router) {
    tov::File* file = fileName != nullptr ? tov::File::GetFile(fileName, 0, 0x8000, false) : nullptr;
    if (file == nullptr) {
        SayCannotOpen(fileName);
        return false;
    }
    std::string text;
    char buffer[4096];
    while (file->IsGood()) {
        const uint32_t count = file->Read(buffer, sizeof(buffer));
        // A read of nothing ends the loop even if the file still reports itself good, which would
        // otherwise spin forever.
        if (count == 0) break;
        text.append(buffer, count);
    }
    // The text now holds everything that was read, so the file is released before parsing and no
    // return path below has to do it.
    delete file;
    return LoadKeyMappingText(text.c_str(), fileName, names, router);
}
