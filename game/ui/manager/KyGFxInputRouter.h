// The input router: turns the keyboard, the mouse and up to eight pads into
// the kit's key and mouse events for one movie. Its tables say which engine
// key or pad button gives which Flash key code (the kit's codes, equal to
// the virtual keys): a default keyboard table and default pad entries made
// at construction, and the tables a key-mapping file fills (the input-router
// model, service/). The movie manager runs each movie's router once a frame
// (`ProcessInput`); ordinary typing reaches movies as window events, not
// through the router.
//
// Thread: the main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/main/object/KySharedObject.h"

class KyGFxMovie;
class KyInputGamePad;
class KyInputSystem;

// What the game session says about pads in the menus: whether a pad's input
// reaches the interface, and whether the session takes one of its keys for
// itself.
class KyGFxPadPolicy {
public:
    virtual ~KyGFxPadPolicy() = default;
    virtual bool AcceptsPad(int32_t padIndex) const = 0;
    virtual bool ClaimsPadKey(int32_t padIndex, uint32_t flashKey, bool press) const = 0;
};

class KyGFxInputRouter : public KySharedObject {
public:
    static constexpr int32_t kPadCount = 8;
    static constexpr int32_t kNoButton = -1;

    struct KeyEntry {
        int32_t engineKey = 0;
        uint32_t flashKey = 0;
        bool edge = true;  // react to the press; false: while held
    };
    struct PadEntry {
        int32_t button = 0;
        int32_t secondButton = kNoButton;
        uint32_t flashKey = 0;
        bool edge = true;
        bool held[kPadCount] = {};
    };
    // What a key-mapping file binds to a Flash key with a modifier (1 Shift,
    // 2 Control, 4 Alt, 0 none); kept for the movies' own use.
    struct ArgumentBinding {
        uint32_t flashKey = 0;
        int32_t modifier = 0;
        std::string argument;
    };

    // The default keyboard table and the four default pad entries.
    KyGFxInputRouter();
    ~KyGFxInputRouter() override;

    // What the movie manager calls each frame: Update.
    virtual void ProcessInput(KyGFxMovie* movie) { Update(movie); }

    // The pointer pass (when on) and each enabled, accepted pad; true when a
    // step reported a handled event.
    virtual bool Update(KyGFxMovie* movie);
    // The keyboard tables, default first when the default keyboard is on;
    // false without a keyboard.
    virtual bool ProcessKeyboard(KyGFxMovie* movie);
    virtual bool ProcessPad(int32_t padIndex, const KyInputGamePad* pad, KyGFxMovie* movie);
    virtual bool ProcessPointer(int32_t padIndex, const KyInputGamePad* pad, KyGFxMovie* movie);
    virtual void SetFlag2(bool value) { m_bFlag2 = value; }
    virtual bool GetFlag2() const { return m_bFlag2; }
    virtual bool ProcessInactivePad(int32_t, const KyInputGamePad*, KyGFxMovie*) { return false; }
    virtual void SetDefaultKeyboard(bool value) { m_bDefaultKeyboard = value; }

    void AddKeyMapping(int32_t engineKey, uint32_t flashKey, bool edge);
    // Replaces the entry of the same two buttons (clearing its held flags)
    // unless it already gives that key; otherwise appends.
    void SetPadMapping(int32_t button, int32_t secondButton, uint32_t flashKey, bool edge);
    void AddArgumentBinding(uint32_t flashKey, int32_t modifier, const std::string& argument);
    // The argument bindings, the file keyboard table and the pad table (the
    // default pad entries too); the default keyboard table stays.
    void ClearFileTables();
    // The mouse position back to (0, 0).
    void SetDevices(KyInputSystem* devices);
    // Null: no pad reaches the movie.
    void SetPadPolicy(const KyGFxPadPolicy* policy) { m_pkPadPolicy = policy; }

    void SetPointerPass(bool on) { m_bPointerPass = on; }
    bool GetPointerPass() const { return m_bPointerPass; }
    bool GetDefaultKeyboard() const { return m_bDefaultKeyboard; }
    const std::vector<KeyEntry>& GetFileKeys() const { return m_fileKeys; }
    const std::vector<KeyEntry>& GetDefaultKeys() const { return m_defaultKeys; }
    const std::vector<PadEntry>& GetPadEntries() const { return m_padEntries; }
    const std::vector<ArgumentBinding>& GetArgumentBindings() const { return m_arguments; }

    // The kit's modifier flags of the engine keyboard's modifier bits.
    static uint32_t KitModifiers(uint32_t engineModifiers);

private:
    // Down, then up; true when the movie handled one.
    bool KeyStep(const KeyEntry& entry, KyGFxMovie* movie);
    bool SendKey(KyGFxMovie* movie, uint32_t kind, uint32_t flashKey, uint32_t modifiers);

    std::vector<ArgumentBinding> m_arguments;
    std::vector<KeyEntry> m_fileKeys;
    std::vector<KeyEntry> m_defaultKeys;
    std::vector<PadEntry> m_padEntries;
    float m_fMouseX = 0.0f, m_fMouseY = 0.0f;
    KyInputSystem* m_pkDevices = nullptr;  // the input service's, outlives the routers
    const KyGFxPadPolicy* m_pkPadPolicy = nullptr;
    bool m_bPointerPass = false;
    bool m_bFlag2 = false;
    bool m_bDefaultKeyboard = false;
};
