// The settings file's default table and its writer.
#include "Application/Win32/startup/SettingsFile.h"

#include <cstdio>
#include <string>

#include "platform/profile/PrivateProfile.h"
#include "tov/Config/ConfigSection.h"
#include "tov/Config/IConfigSource.h"
#include "tov/Files/File.h"
#include "tov/Files/FilePath.h"
#include "tov/Files/NativePath.h"
#include "tov/Log/Log.h"

// Creates the settings file from this table when none can be opened, and installs two hooks of the
// private-profile functions: one logs problems, the other answers reads from the command line.
// WriteDefaultIniFile finds the executable's folder and leaves the writing to
// WriteDefaultIniFileAt. InstallCommandLineSettings stores the root and path that
// AnswerFromCommandLine later uses, so the root must stay alive until another call replaces it.
const SettingsFileKey kSettingsFileDefaults[] = {
    {"Audio", "EnableMicrophone", 0},
    {"Audio", "LatencyBuffer", 4},
    {"Audio", "ExclusiveMode", 1},
    {"Renderer.Win32", "ScreenWidth", 1280},
    {"Renderer.Win32", "ScreenHeight", 720},
    {"Renderer.Win32", "MinScreenWidth", 640},
    {"Renderer.Win32", "MinScreenHeight", 480},
    {"Renderer.Win32", "Fullscreen", 1},
    {"Renderer.Win32", "VisualQuality", 4},
    {"Audio", "ForceWDM", 0},
    {"Audio", "ForceDirectXSink", 0},
    {"Audio", "DumpAudioLog", 0},
    {"Audio", "MaxOutputBufferSize", 0},
};
const size_t kSettingsFileDefaultCount =
    sizeof(kSettingsFileDefaults) / sizeof(kSettingsFileDefaults[0]);

namespace {

void LogSettingsProblem(const char* path, uint32_t line, const char* problem) {
    if (line == 0) {
        TOV_LOG(tov::kLogErr2, "settings file %s skipped: %s", path, problem);
    } else {
        TOV_LOG(tov::kLogErr2, "settings file %s line %u skipped: %s", path, line, problem);
    }
}

}  // namespace

bool WriteDefaultIniFileAt(const char* path) {
    // Any file that opens counts, even one without a single key: the
    // player's file is never rewritten.
    if (tov::File* existing = tov::File::GetFile(path, tov::kFileReadBinary, 0x8000, false)) {
        delete existing;
        return false;
    }
    const tov::utf8string native = tov::ToNativePath(path);
    bool written = true;
    for (size_t i = 0; i < kSettingsFileDefaultCount; ++i) {
        const SettingsFileKey& entry = kSettingsFileDefaults[i];
        // The longest 32-bit value, "-2147483648", takes 11 characters and a terminator, so 16
        // bytes are enough.
        char value[16];
        std::snprintf(value, sizeof(value), "%d", entry.value);
        // The write stands before "&& written" so that one failed key does not skip the keys after
        // it; a single failure still makes the result false.
        written =
            win32::WritePrivateProfileStringA(entry.section, entry.key, value, native.c_str()) &&
            written;
    }
    if (!written) TOV_LOG(tov::kLogErr1, "cannot write the settings file %s", path);
    return written;
}

void WriteDefaultIniFile() {
    char folder[tov::File::kMaxPath * 4];
    if (!tov::FilePath::GetExecutableDirectory(folder, sizeof(folder))) return;
    const tov::utf8string path = tov::utf8string(folder) + kSettingsFileName;
    // False covers both an existing file and a failed write, so this line is logged only when
    // every default went in.
    if (WriteDefaultIniFileAt(path.c_str())) {
        TOV_LOG(tov::kLogLvl0, "settings file %s written with its %zu defaults", path.c_str(),
                kSettingsFileDefaultCount);
    }
}

void InstallSettingsProblemLog() {
    win32::SetProfileProblemObserver(&LogSettingsProblem);
}

namespace {

const tov::ConfigSection* s_commandLineRoot = nullptr;
std::string s_settingsFilePath;  // the operating system's path of "Fretvault.ini"

// Section "Renderer.Win32" with key "ScreenWidth" is looked up as "Renderer.Win32.ScreenWidth". A
// read of another file, an unknown key or a value from a source other than the command line
// answers false and leaves the buffer alone; a long value is cut to the size.
bool AnswerFromCommandLine(const char* path, const char* section, const char* key, char* value,
                           uint32_t size) {
    if (s_commandLineRoot == nullptr || s_settingsFilePath != path) return false;
    const tov::SectionEntry* entry =
        s_commandLineRoot->FindValue(tov::utf8string(section) + "." + key);
    if (entry == nullptr || entry->GetSourceType() != tov::kConfigSourceCommandLine) return false;
    std::snprintf(value, size, "%s", entry->GetValue().c_str());
    return true;
}

}  // namespace

void InstallCommandLineSettings(const tov::ConfigSection* root) {
    s_commandLineRoot = root;
    // Cleared first, so a failed folder lookup leaves no earlier path to match.
    s_settingsFilePath.clear();
    char folder[tov::File::kMaxPath * 4];
    if (root != nullptr && tov::FilePath::GetExecutableDirectory(folder, sizeof(folder)))
        s_settingsFilePath =
            tov::ToNativePath((tov::utf8string(folder) + kSettingsFileName).c_str()).c_str();
    // Installed last, once root and path are in place; a null root removes the override.
    win32::SetProfileOverride(root != nullptr ? &AnswerFromCommandLine : nullptr);
}
