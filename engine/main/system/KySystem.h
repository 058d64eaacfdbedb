// The engine's system library ("KySystem"): start-up options, starting and
// stopping every registered engine library, and the engine's message boxes.
#pragma once

#include <cstdint>

#include "platform/window/WindowTypes.h"
#include "tov/System/StaticDataManager.h"

// Read by the task system: three callbacks (worker count, the affinities of
// the submit thread and of the workers) and whether workers run at all.
struct KyInitOptions : public tov::LibraryInitOptions {
    void* workerCountCallback = nullptr;
    void* submitThreadAffinityCallback = nullptr;
    void* workerAffinityCallback = nullptr;
    bool enableWorkerThreads = true;
};

// Main thread, before any scene object exists. Null options: default ones
// that KyShutdown frees. With initLibraries every registered library starts
// in dependency order; without, only those registered since the last call.
void KyInit(KyInitOptions* options = nullptr, bool initLibraries = true);
// Main thread, after every scene object is gone.
void KyShutdown(bool shutdownLibraries = true);
KyInitOptions* KyGetInitOptions();

// A topmost box without owner window; answers 0.
int32_t KyMessageBox(const char* text, const char* caption);
// Whether an engine box is up (the window's help key asks).
bool KyMessageBoxActive();

// One language's text and caption (UTF-8).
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

// Shows the pair of the user's interface language as a wide box, or the
// English pair as a narrow box when the chosen texts do not convert from
// UTF-8; answers the button pressed. Main thread.
int32_t KyLocalizedMessageBox(const LocalizedBoxText (&texts)[kBoxLanguageCount], uint32_t flags,
                              win32::WindowHandle owner);
