// Choosing a box's language and showing it.
#include "Application/Win32/startup/LocalizedMessageBox.h"

#include "platform/dialog/MessageBox.h"

namespace {

// Main thread only.
bool s_boxShowing = false;

}  // namespace

LocalizedBoxLanguage GetLocalizedBoxLanguage(uint16_t languageId) {
    // The low ten bits of a Windows language id are the primary language, the upper six the
    // regional variant. Austrian German, 0x0C07, masks to 7 and gets the German box; an unlisted
    // language gets English.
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
    const LocalizedBoxText& chosen =
        texts[GetLocalizedBoxLanguage(win32::GetUserDefaultUILanguage())];
    // The flag is raised before the blocking call, so code that runs while the box is open sees it
    // set.
    s_boxShowing = true;
    const int32_t answer = win32::MessageBoxA(owner, chosen.text, chosen.caption, flags);
    s_boxShowing = false;
    return answer;
}

bool IsLocalizedMessageBoxShowing() {
    return s_boxShowing;
}
