// The plain-text audio log.
#include "audio/engine/core/AudioLog.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "tov/Files/File.h"
#include "tov/Threads/CriticalSection.h"

namespace {

// Formats log lines and hands each one to an observer, a file or both. The two print functions
// differ only in their marker and meet in WriteLine, which formats on its own stack and then takes
// the lock to deliver. Opening, closing and changing the observer take the same lock, so none of
// them can happen in the middle of a line.
constexpr size_t kMaxText = 2048;

struct AudioLogState {
    tov::CriticalSection lock;  // guards every field
    tov::File* file = nullptr;
    std::chrono::steady_clock::time_point openedAt;
    AudioLogObserver observer = nullptr;
};

// Built on first use, so logging works even from another static object's constructor.
AudioLogState& State() {
    static AudioLogState state;
    return state;
}

// Answers the characters formatted (at most kMaxText).
int WriteLine(const char* marker, const char* format, va_list arguments) {
    char text[kMaxText + 1];
    int length = std::vsnprintf(text, sizeof(text), format, arguments);
    if (length < 0) return 0;
    // vsnprintf answers the length the full text would have had: a 3000-character text is cut to
    // 2048 and counted as 2048.
    if (length > static_cast<int>(kMaxText)) length = static_cast<int>(kMaxText);
    // Callers end some texts with a line break and not others; every line
    // gets exactly one.
    size_t end = std::strlen(text);
    // One break at most is removed, and the answered length still counts it: "ok\n" is delivered
    // as "ok" and answers 3.
    if (end > 0 && text[end - 1] == '\n') text[--end] = '\0';

    AudioLogState& state = State();
    tov::ScopedLock guard(state.lock);
    // Called under the lock, so observer calls never overlap and a replaced observer is not called
    // once AudioLogSetObserver has returned.
    if (state.observer != nullptr) state.observer(marker, text);
    if (state.file == nullptr) return length;
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - state.openedAt);
    // The 32 spare bytes hold up to ten digits, the separators, the marker, the line break and the
    // terminator.
    char line[kMaxText + 32];
    int lineLength = std::snprintf(line, sizeof(line), "%08u: %s: %s\n",
                                   static_cast<uint32_t>(elapsed.count()), marker, text);
    if (lineLength > 0) {
        size_t count = static_cast<size_t>(lineLength) < sizeof(line)
                           ? static_cast<size_t>(lineLength)
                           : sizeof(line) - 1;
        state.file->Write(line, static_cast<uint32_t>(count));
        // Flushed line by line, so a finished line does not wait in the file object for later
        // ones.
        state.file->Flush();
    }
    return length;
}

}  // namespace

bool AudioLogOpen(const char* path) {
    AudioLogState& state = State();
    tov::ScopedLock guard(state.lock);
    // A second open keeps the current file and its start time; the new path is ignored.
    if (state.file != nullptr) return true;
    state.file = tov::File::GetFile(path, tov::kFileWriteBinary, 0, true);
    // A file object can exist without being usable; it is dropped so that a non-null file means an
    // open log.
    if (state.file != nullptr && !state.file->IsGood()) {
        delete state.file;
        state.file = nullptr;
    }
    state.openedAt = std::chrono::steady_clock::now();
    return state.file != nullptr;
}

void AudioLogClose() {
    AudioLogState& state = State();
    tov::ScopedLock guard(state.lock);
    delete state.file;
    state.file = nullptr;
}

bool AudioLogIsOpen() {
    AudioLogState& state = State();
    tov::ScopedLock guard(state.lock);
    return state.file != nullptr;
}

int AudioLogPrintf(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    int length = WriteLine(" ", format, arguments);
    va_end(arguments);
    return length;
}

void AudioLogErrorPrintf(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    WriteLine("!", format, arguments);
    va_end(arguments);
}

void AudioLogSetObserver(AudioLogObserver observer) {
    AudioLogState& state = State();
    tov::ScopedLock guard(state.lock);
    state.observer = observer;
}
