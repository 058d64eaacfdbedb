// Boxes that report themselves and answer "continue".
#include "platform/dialog/MessageBox.h"

#include <atomic>
#include <cstdio>
#include <string>

namespace win32 {
namespace {

// Answers message boxes without waiting for anyone, after reporting them to an observer or
// standard error. The wide form converts its texts and goes through the narrow one, so both report
// and answer alike. Observer and language are process-wide atomics.
std::atomic<MessageBoxObserver> s_boxObserver{nullptr};
std::atomic<uint16_t> s_uiLanguage{0x0409};

}  // namespace

int32_t MessageBoxA(WindowHandle /*owner*/, const char* text, const char* caption, uint32_t flags) {
    // A null text would be undefined behaviour for the %s below, and observers get an empty string
    // instead of null too.
    text = text != nullptr ? text : "";
    caption = caption != nullptr ? caption : "";
    // Loaded once, so a concurrent reset to null can't slip in between test and call.
    if (MessageBoxObserver observer = s_boxObserver.load()) {
        observer(text, caption, flags);
    } else {
        std::fprintf(stderr, "[message box] %s: %s\n", caption, text);
    }
    // The mask drops icon and topmost bits: 0x40014 & 0xF is 4, which answers IDYES.
    return (flags & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
}

namespace {

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string ToUtf8(const char16_t* text) {
    std::string out;
    for (; text != nullptr && *text != 0; ++text) {
        uint32_t codePoint = *text;
        // Reading text[1] stays in bounds because *text is not the terminator.
        if (codePoint >= 0xD800 && codePoint < 0xDC00 && text[1] >= 0xDC00 && text[1] < 0xE000) {
            // For example, D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (text[1] - 0xDC00);
            ++text;
        } else if (codePoint >= 0xD800 && codePoint < 0xE000) {
            codePoint = 0xFFFD;
        }
        if (codePoint < 0x80) {
            out += static_cast<char>(codePoint);
        } else if (codePoint < 0x800) {
            out += static_cast<char>(0xC0 | (codePoint >> 6));
            out += static_cast<char>(0x80 | (codePoint & 0x3F));
        } else if (codePoint < 0x10000) {
            out += static_cast<char>(0xE0 | (codePoint >> 12));
            out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (codePoint & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (codePoint >> 18));
            out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (codePoint & 0x3F));
        }
    }
    return out;
}

}  // namespace

int32_t MessageBoxW(WindowHandle owner, const char16_t* text, const char16_t* caption, uint32_t flags) {
    // The converted strings live only until this call returns, so an observer must copy what it
    // keeps.
    return MessageBoxA(owner, ToUtf8(text).c_str(), ToUtf8(caption).c_str(), flags);
}

void SetMessageBoxObserver(MessageBoxObserver observer) {
    s_boxObserver.store(observer);
}

uint16_t GetUserDefaultUILanguage() {
    return s_uiLanguage.load();
}

void SetUserDefaultUILanguage(uint16_t language) {
    s_uiLanguage.store(language);
}

}  // namespace win32
