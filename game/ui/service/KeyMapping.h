// The names of a key-mapping file and its reader. `KeyMappingManager` holds
// three maps from name to code: the engine's keyboard keys ("KEY_A" 30), the
// pad buttons ("KYGP_A" 12, "KYGP_NONE" -1) and the Flash key codes ("A"
// 65, "Return" 13). A lookup of a name that is not in a map adds it with
// code 0 and answers 0.
//
// A key-mapping file is XML: its first node is the root element (any name;
// a leading declaration or comment leaves the mapping empty), whose child
// elements are the entries, read for the attributes "KyInputKey" (a key or
// pad button name), "GFxKey" (a Flash key name, required), "Modifiers"
// ("Shift", "Control" or "Alt") and "Arg" (free text bound to the key).
//
// Thread: the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/main/object/KySharedObject.h"

class KyGFxInputRouter;

class KeyMappingManager final : public KySharedObject {
public:
    KeyMappingManager();

    int32_t LookupKey(const std::string& name) { return m_keys[name]; }
    int32_t LookupPadButton(const std::string& name) { return m_padButtons[name]; }
    int32_t LookupFlashKey(const std::string& name) { return m_flashKeys[name]; }
    // The same for a name the caller holds as text: no string is made unless
    // the name is added.
    int32_t LookupFlashKey(const char* name);
    // Without adding the name.
    bool HasKey(const std::string& name) const { return m_keys.count(name) != 0; }
    bool HasPadButton(const std::string& name) const { return m_padButtons.count(name) != 0; }
    // The code of a name already in the map, null for any other (nothing added).
    const int32_t* FindKey(const char* name) const { return Find(m_keys, name); }
    const int32_t* FindPadButton(const char* name) const { return Find(m_padButtons, name); }

    size_t GetKeyCount() const { return m_keys.size(); }

private:
    // Hashed by the names' text, found by texts without making strings.
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
    };
    using Names = std::unordered_map<std::string, int32_t, NameHash, std::equal_to<>>;
    static const int32_t* Find(const Names& names, const char* name) {
        const auto found = names.find(std::string_view(name));
        return found != names.end() ? &found->second : nullptr;
    }
    Names m_keys;
    Names m_padButtons;
    Names m_flashKeys;
};

// The modifier of a "Modifiers" text: 1 Shift, 2 Control, 4 Alt, else 0
// (case matters: "shift" is 0).
int32_t KeyMappingModifier(const char* text);

// Reads the file into the router's file tables: each entry with a known
// keyboard key becomes a key mapping, any other one a pad mapping (an
// unknown name counts as pad button 0, with one warning naming it); each
// entry with "Arg" also an argument binding. False, with the line
// "ERROR: Could not open file "<name>" for reading" on standard output,
// when the file does not open or parse; the router's tables are not
// touched then.
bool LoadKeyMappingFile(const char* fileName, KeyMappingManager& names, KyGFxInputRouter& router);
// The same over a text already read (tests and benchmarks); `fileName` only
// names it in messages.
bool LoadKeyMappingText(const char* text, const char* fileName, KeyMappingManager& names, KyGFxInputRouter& router);
