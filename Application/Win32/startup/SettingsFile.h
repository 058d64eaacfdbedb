// "Fretvault.ini" beside the executable: the window, audio and input
// settings that the private-profile functions read. Written with its
// defaults only when it is missing, so a player's changes are never undone.
#pragma once

#include <cstddef>

// One default of the settings file.
struct SettingsFileKey {
    const char* section;
    const char* key;
    int value;
};

// The keys written, in the order they are written.
extern const SettingsFileKey kSettingsFileDefaults[];
extern const size_t kSettingsFileDefaultCount;

inline constexpr const char* kSettingsFileName = "Fretvault.ini";

// Writes the defaults into "Fretvault.ini" of the executable's folder when
// no such file opens; nothing when the folder cannot be found.
void WriteDefaultIniFile();
// The same for a settings file of a given Windows-form path; answers true
// when it wrote the defaults.
bool WriteDefaultIniFileAt(const char* path);

// Routes the private-profile readers' reports of damaged settings lines to
// the log.
void InstallSettingsProblemLog();

namespace tov {
class ConfigSection;
}
// A setting given on the command line as "Section.Key=value" stands above
// the settings file's [Section] Key for every reader of "Fretvault.ini"
// (the [Audio] keys, the renderer's), as it does for the configuration's
// readers; the root is the configuration's, which must outlive the call
// that takes it away again (null). Main thread only, as those readers.
void InstallCommandLineSettings(const tov::ConfigSection* root);
