// A locale with a decimal comma for the tests that prove number text ignores
// the process locale; shared by every test group that needs one.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fv_test {

// The name to pass to setlocale for German (decimal comma), or "" when the
// system can neither select nor build it. The install step installs it; where
// it is missing, it is compiled once per user into a folder under /tmp that
// LOCPATH then names. Whether it is installed is asked of a child process:
// the C library remembers a locale it failed to load, so this process must
// not ask before the locale exists.
inline const char* GermanLocaleName() {
    static const std::string name = [] {
        const std::string locale = "de_DE.UTF-8";
        if (std::system("locale -a 2>/dev/null | grep -qix 'de_DE\\.utf-\\?8'") == 0) return locale;
        const std::string folder = "/tmp/fv-test-locales-" + std::to_string(getuid());
        if (!std::filesystem::exists(folder + "/" + locale + "/LC_NUMERIC")) {
            // Built aside and renamed into place, so parallel test programs
            // never see half a locale.
            std::string staging = folder + ".XXXXXX";
            if (mkdtemp(staging.data()) == nullptr) return std::string();
            std::string command = "localedef -i de_DE -f UTF-8 '" + staging + "/" + locale +
                                  "' >/dev/null 2>&1";
            // localedef fails on mere warnings too: the files decide.
            (void)std::system(command.c_str());
            std::error_code ignored;
            if (std::filesystem::exists(staging + "/" + locale + "/LC_NUMERIC"))
                std::filesystem::rename(staging, folder, ignored);
            std::filesystem::remove_all(staging, ignored);
            if (!std::filesystem::exists(folder + "/" + locale + "/LC_NUMERIC"))
                return std::string();
        }
        setenv("LOCPATH", folder.c_str(), 1);
        return locale;
    }();
    return name.c_str();
}

}  // namespace fv_test
