// Boxes that report themselves and answer "continue".
#include "platform/dialog/MessageBox.h"

#include <atomic>
#include <cstdio>

namespace win32 {
namespace {

std::atomic<MessageBoxObserver> s_boxObserver{nullptr};
std::atomic<uint16_t> s_uiLanguage{0x0409};

}  // namespace

int32_t MessageBoxA(WindowHandle /*owner*/, const char* text, const char* caption, uint32_t flags) {
    text = text != nullptr ? text : "";
    caption = caption != nullptr ? caption : "";
    if (MessageBoxObserver observer = s_boxObserver.load()) {
        observer(text, caption, flags);
    } else {
        std::fprintf(stderr, "[message box] %s: %s\n", caption, text);
    }
    return (flags & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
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
