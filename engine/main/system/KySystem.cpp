// Engine start-up and the engine's message boxes.
#include "engine/main/system/KySystem.h"

#include <cstdint>

#include "platform/dialog/MessageBox.h"

namespace {

// Main thread only.
KyInitOptions* s_options = nullptr;
// True only while s_options points at defaults that KyInit allocated. It decides whether the block
// is deleted, as a caller's options must not be.
bool s_ownsOptions = false;
bool s_systemInitialised = false;
bool s_boxActive = false;

// The terminator counts too, so at most 1023 units of text fit. A longer text is treated like one
// that does not convert.
constexpr uint32_t kMaxWideUnits = 1024;

void SystemInit() {
    s_systemInitialised = true;
}

void SystemShutdown() {
    s_systemInitialised = false;
}

uint32_t s_systemRegistrations = 0;
const tov::LibraryRegistration s_systemLibrary(s_systemRegistrations, "KySystem", &SystemInit, &SystemShutdown,
                                               nullptr, nullptr, "");

// UTF-8 to UTF-16 units; 0 for an invalid sequence or an empty text.
uint32_t Utf8ToUtf16(const char* text, char16_t* out, uint32_t capacity) {
    if (text == nullptr) return 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    uint32_t count = 0;
    while (*bytes != 0) {
        uint32_t codePoint;
        int extra;
        if (*bytes < 0x80) { codePoint = *bytes; extra = 0; }
        else if ((*bytes & 0xE0) == 0xC0) { codePoint = *bytes & 0x1F; extra = 1; }
        else if ((*bytes & 0xF0) == 0xE0) { codePoint = *bytes & 0x0F; extra = 2; }
        else if ((*bytes & 0xF8) == 0xF0) { codePoint = *bytes & 0x07; extra = 3; }
        else return 0;
        ++bytes;
        for (int i = 0; i < extra; ++i, ++bytes) {
            // The terminating zero is no continuation byte either, so a sequence cut short by the
            // end of the text is refused here, before the read can pass the terminator.
            if ((*bytes & 0xC0) != 0x80) return 0;
            codePoint = (codePoint << 6) | (*bytes & 0x3F);
        }
        const uint32_t units = codePoint >= 0x10000 ? 2 : 1;
        // The comparison keeps one unit free for the terminator and refuses a surrogate pair that
        // would fit only by half.
        if (count + units >= capacity) return 0;
        if (units == 2) {
            // U+1F600 becomes 0xF600 here; its upper bits 0x3D give 0xD83D and its lower ten bits
            // 0x200 give 0xDE00.
            codePoint -= 0x10000;
            out[count++] = static_cast<char16_t>(0xD800 + (codePoint >> 10));
            out[count++] = static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
        } else {
            out[count++] = static_cast<char16_t>(codePoint);
        }
    }
    out[count] = 0;
    return count;
}

}  // namespace

void KyInit(KyInitOptions* options, bool initLibraries) {
    // A later call with null options falls through both branches and keeps the options already
    // set.
    if (options == nullptr && s_options == nullptr) {
        s_options = new KyInitOptions();
        s_ownsOptions = true;
    } else if (options != nullptr) {
        // Defaults from an earlier call go when the caller's options replace them. The caller's
        // are held by pointer, not copied, and must outlive their use.
        if (s_ownsOptions) delete s_options;
        s_options = options;
        s_ownsOptions = false;
    }
    tov::StaticDataManager::InitLibraries(initLibraries ? s_options : nullptr);
}

void KyShutdown(bool shutdownLibraries) {
    // The libraries were started with the options pointer, so they stop before the options are
    // freed.
    if (shutdownLibraries) tov::StaticDataManager::ShutdownLibraries();
    if (s_ownsOptions) delete s_options;
    s_options = nullptr;
    s_ownsOptions = false;
}

KyInitOptions* KyGetInitOptions() {
    return s_options;
}

int32_t KyMessageBox(const char* text, const char* caption) {
    // The box runs its own message loop until it is closed, so window code can run and ask
    // KyMessageBoxActive during the call below.
    s_boxActive = true;
    win32::MessageBoxA(win32::kNoWindow, text, caption, win32::MB_TOPMOST);
    s_boxActive = false;
    return 0;
}

bool KyMessageBoxActive() {
    return s_boxActive;
}

LocalizedBoxLanguage GetLocalizedBoxLanguage(uint16_t languageId) {
    // The low ten bits hold the primary language: 0x0407 and 0x0C07, German for Germany and for
    // Austria, both give 7.
    switch (languageId & 0x3FF) {
        case 7:
            return kBoxGerman;
        case 10:
            return kBoxSpanish;
        case 12:
            return kBoxFrench;
        case 16:
            return kBoxItalian;
        case 17:
            return kBoxJapanese;
        case 19:
            return kBoxDutch;
        default:
            return kBoxEnglish;
    }
}

int32_t KyLocalizedMessageBox(const LocalizedBoxText (&texts)[kBoxLanguageCount], uint32_t flags,
                              win32::WindowHandle owner) {
    // The answer is used directly as an index, so the texts must stand in the order of
    // LocalizedBoxLanguage.
    const LocalizedBoxText& chosen = texts[GetLocalizedBoxLanguage(win32::GetUserDefaultUILanguage())];
    char16_t text[kMaxWideUnits];
    char16_t caption[kMaxWideUnits];
    s_boxActive = true;
    int32_t answer;
    // Both texts must convert, or the English pair is shown, so a box never mixes languages. An
    // empty text or caption counts as a failure too.
    if (Utf8ToUtf16(chosen.text, text, kMaxWideUnits) > 0 && Utf8ToUtf16(chosen.caption, caption, kMaxWideUnits) > 0)
        answer = win32::MessageBoxW(owner, text, caption, flags);
    else
        answer = win32::MessageBoxA(owner, texts[kBoxEnglish].text, texts[kBoxEnglish].caption, flags);
    s_boxActive = false;
    return answer;
}
