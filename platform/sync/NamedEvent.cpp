// Named events as lock files held with flock().
#include "platform/sync/NamedEvent.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace win32 {
namespace {

constexpr size_t kMaxNameLength = 128;

struct EventRecord {
    int fileDescriptor = -1;  // -1 for a private event
};

// Guards the handle table, the counter and the folder.
std::mutex s_eventLock;
std::map<uint32_t, EventRecord> s_events;
uint32_t s_nextHandle = 1;
std::string s_eventFolder;
thread_local uint32_t t_lastError = ERROR_SUCCESS;

bool IsValidName(const char* name) {
    const size_t length = std::strlen(name);
    if (length == 0 || length > kMaxNameLength) return false;
    for (size_t i = 0; i < length; ++i) {
        const char c = name[i];
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-';
        if (!plain) return false;
    }
    // "." and ".." name folders, not markers.
    return std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

std::string LockFolder() {
    if (!s_eventFolder.empty()) return s_eventFolder;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') return runtime;
    return "/tmp";
}

EventHandle AddRecord(int fileDescriptor) {
    const uint32_t id = s_nextHandle++;
    s_events[id].fileDescriptor = fileDescriptor;
    return static_cast<EventHandle>(id);
}

}  // namespace

EventHandle CreateEventA(const void* /*attributes*/, bool /*manualReset*/, bool /*initialState*/,
                         const char* name) {
    std::lock_guard<std::mutex> guard(s_eventLock);
    if (name == nullptr) {
        t_lastError = ERROR_SUCCESS;
        return AddRecord(-1);
    }
    if (!IsValidName(name)) {
        t_lastError = ERROR_INVALID_NAME;
        return kNoEvent;
    }
    const std::string path = LockFolder() + "/fretvault-event-" + name + ".lock";
    // Never through a link: someone else's link must not choose our file.
    const int fileDescriptor = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fileDescriptor < 0) {
        t_lastError = ERROR_OPEN_FAILED;
        return kNoEvent;
    }
    // flock() locks belong to the open file, so two handles of one process
    // exclude each other as two processes do.
    if (flock(fileDescriptor, LOCK_EX | LOCK_NB) == 0) {
        t_lastError = ERROR_SUCCESS;
    } else if (errno == EWOULDBLOCK) {
        t_lastError = ERROR_ALREADY_EXISTS;
    } else {
        close(fileDescriptor);
        t_lastError = ERROR_OPEN_FAILED;
        return kNoEvent;
    }
    return AddRecord(fileDescriptor);
}

bool CloseHandle(EventHandle handle) {
    std::lock_guard<std::mutex> guard(s_eventLock);
    auto found = s_events.find(static_cast<uint32_t>(handle));
    if (found == s_events.end()) {
        t_lastError = ERROR_INVALID_NAME;
        return false;
    }
    // The file stays: deleting it while another copy waits to lock it would
    // let two copies hold "the same" name through two files.
    if (found->second.fileDescriptor >= 0) close(found->second.fileDescriptor);
    s_events.erase(found);
    t_lastError = ERROR_SUCCESS;
    return true;
}

uint32_t GetLastError() {
    return t_lastError;
}

void SetLastError(uint32_t code) {
    t_lastError = code;
}

void SetNamedObjectFolder(const char* folder) {
    std::lock_guard<std::mutex> guard(s_eventLock);
    s_eventFolder = folder != nullptr ? folder : "";
}

}  // namespace win32
