// A start-up message box in the user's interface language.
#pragma once

#include <cstdint>

#include "platform/window/WindowTypes.h"

// One language's text and caption.
struct LocalizedBoxText {
    const char* text;
    const char* caption;
};

// The languages of a box, in this order.
enum LocalizedBoxLanguage : int {
    kBoxEnglish,
    kBoxFrench,
    kBoxSpanish,
    kBoxGerman,
    kBoxItalian,
    kBoxJapanese,
    kBoxDutch,
    kBoxLanguageCount
};

// The box language of a Windows language id (its primary language).
LocalizedBoxLanguage GetLocalizedBoxLanguage(uint16_t languageId);

// Shows the pair of the user's interface language and answers the button
// pressed. Main thread.
int32_t KyLocalizedMessageBox(const LocalizedBoxText (&texts)[kBoxLanguageCount], uint32_t flags,
                              win32::WindowHandle owner);
// True while such a box shows (the window's help handler asks).
bool IsLocalizedMessageBoxShowing();
