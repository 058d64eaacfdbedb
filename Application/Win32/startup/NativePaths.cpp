// The program's folders and the path hooks that hand them to the foundation.
#include "Application/Win32/startup/NativePaths.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "tov/Files/File.h"
#include "tov/Files/FilePath.h"
#include "tov/Files/NativePath.h"
#include "tov/Files/PathHooks.h"
#include "tov/Log/Log.h"

namespace {

// Set once on the main thread before the first reader; never changed after.
tov::utf8string s_programFolder;
tov::utf8string s_executableFolder;
tov::utf8string s_contentFolder;
tov::utf8string s_temporaryFolder;

// Copies all or nothing: the buffer must hold the text plus its terminator, so the seven
// characters of "\a\Tmp\" need a size of 8. An unset folder or a short buffer answers false and
// leaves the buffer untouched.
bool CopyFolder(const tov::utf8string& folder, char* buffer, uint32_t size) {
    if (buffer == nullptr || folder.empty() || folder.size() + 1 > size) return false;
    std::memcpy(buffer, folder.c_str(), folder.size() + 1);
    return true;
}

bool ProgramFolderBuffer(char* buffer, uint32_t size) {
    return CopyFolder(s_programFolder, buffer, size);
}

bool TemporaryFolderBuffer(char* buffer, uint32_t size) {
    return CopyFolder(s_temporaryFolder, buffer, size);
}
// Hands out the static string's own memory, so the pointer holds only while the folder is not
// assigned again.
const char* TemporaryFolderText() {
    return s_temporaryFolder.c_str();
}
bool ExecutableFolderBuffer(char* buffer, uint32_t size) {
    return CopyFolder(s_executableFolder, buffer, size);
}
const char* ExecutableFolderText() {
    return s_executableFolder.c_str();
}

// "/srv/game" becomes "\srv\game\", while "/" becomes "\" and gets no second separator. Callers
// rely on the trailing one, because they append names directly.
tov::utf8string ToWindowsFolder(const char* nativeFolder) {
    tov::utf8string folder(nativeFolder);
    for (size_t i = 0; i < folder.size(); ++i) {
        if (folder[i] == '/') folder[i] = '\\';
    }
    if (folder.empty() || folder[folder.size() - 1] != '\\') folder += "\\";
    return folder;
}

}  // namespace

bool SetProgramFolder(const char* folder) {
    // realpath makes the path absolute, so a relative argument still names the same place after
    // SetWorkingDirectoryToExecutable changes the current folder.
    char resolved[PATH_MAX];
    if (folder == nullptr || realpath(folder, resolved) == nullptr) return false;
    s_programFolder = ToWindowsFolder(resolved);
    // Until the native paths replace it, the foundation's executable folder
    // answers this one, so the settings file is written there too.
    tov::InstallPathHooks(nullptr, nullptr, nullptr, nullptr, &ProgramFolderBuffer, nullptr);
    return true;
}

// From "\srv\game\" the other two folders become "\srv\game\Tmp\" and "\srv\game\..\Data\". On
// failure none of the three is assigned.
bool InitNativePaths() {
    char folder[PATH_MAX];
    if (!tov::FilePath::GetExecutableDirectory(folder, sizeof(folder))) return false;
    s_executableFolder = folder;
    s_temporaryFolder = s_executableFolder + "Tmp\\";
    s_contentFolder = s_executableFolder + "..\\Data\\";
    tov::File::CreateDirectory(s_temporaryFolder.c_str());
    return true;
}

// Needs InitNativePaths first: until then the buffer callbacks answer false and the text callbacks
// an empty string. It also replaces the hook that SetProgramFolder installed.
void InstallNativePathHooks() {
    tov::InstallPathHooks(&TemporaryFolderBuffer, &TemporaryFolderText, &ExecutableFolderBuffer,
                          &ExecutableFolderText, &ExecutableFolderBuffer, &ExecutableFolderText);
}

bool SetWorkingDirectoryToExecutable() {
    if (s_executableFolder.empty()) return false;
    // chdir takes the operating system's form, so the stored Windows form is converted back.
    const tov::utf8string native = tov::ToNativePath(s_executableFolder.c_str());
    if (chdir(native.c_str()) != 0) {
        TOV_LOG(tov::kLogErr1, "cannot make %s the working folder", s_executableFolder.c_str());
        return false;
    }
    return true;
}

const char* GetExecutableFolder() {
    return s_executableFolder.c_str();
}

const char* GetContentFolder() {
    return s_contentFolder.c_str();
}

const char* GetTemporaryFolder() {
    return s_temporaryFolder.c_str();
}

const char* GetDataFolderName() {
    return "Data\\";
}

bool DeleteNativeFile(const tov::utf8string& path) {
    tov::utf8string expanded;
    // A failed expansion ends here, before anything is removed.
    if (!tov::ExpandPathVariables(path.c_str(), tov::File::kMaxPath, expanded)) return false;
    return std::remove(tov::ToNativePath(expanded.c_str()).c_str()) == 0;
}
