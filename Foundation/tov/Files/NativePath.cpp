// Program paths at the operating-system boundary.
#include "tov/Files/NativePath.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace tov {
namespace {

// lstat looks at the entry itself, so a symbolic link whose target is gone still counts as
// existing and keeps its name.
bool EntryExists(const utf8string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

// Folds only A to Z, whatever the locale; the bytes of non-ASCII letters must match exactly.
bool EqualIgnoringAsciiCase(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        char left = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a + 32) : *a;
        char right = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b + 32) : *b;
        if (left != right) return false;
    }
    // Equal only when both texts end together: "log" against "logs" stops at '\0' and 's' and
    // answers false.
    return *a == *b;
}

// The entry of `folder` whose name matches `name` ignoring case; the first in
// byte order when several do, so the choice does not depend on the directory's order.
bool FindEntryIgnoringCase(const utf8string& folder, const utf8string& name, utf8string& found) {
    // An empty folder stands for the start of a relative path, which opendir needs spelled as ".".
    DIR* directory = opendir(folder.empty() ? "." : folder.c_str());
    if (directory == nullptr) return false;
    bool any = false;
    while (const dirent* entry = readdir(directory)) {
        if (!EqualIgnoringAsciiCase(entry->d_name, name.c_str())) continue;
        if (!any || std::strcmp(entry->d_name, found.c_str()) < 0) found.assign(entry->d_name);
        any = true;
    }
    closedir(directory);
    return any;
}

}  // namespace

bool ExpandPathVariables(const char* path, uint32_t maxLength, utf8string& out) {
    out.clear();
    if (path == nullptr) return true;
    const char* c = path;
    while (*c != '\0') {
        const char* close = *c == '%' ? std::strchr(c + 1, '%') : nullptr;
        // "%%" encloses no name, so its first '%' is copied and the second may open a reference:
        // "%%TMP%" gives '%' and then the value of TMP. A '%' that is never closed is copied too.
        if (close != nullptr && close > c + 1) {
            utf8string name(c + 1, static_cast<size_t>(close - c - 1));
            const char* value = std::getenv(name.c_str());
            if (value != nullptr) {
                out.append(value);
            } else {
                out.append(c, static_cast<size_t>(close + 1 - c));
            }
            // Scanning resumes behind the reference, so a '%' inside an inserted value is not
            // expanded again.
            c = close + 1;
            continue;
        }
        out.push_back(*c);
        ++c;
    }
    return out.size() <= maxLength;
}

utf8string ToNativePath(const char* path) {
    utf8string native(path);
    for (char& c : native) {
        if (c == '\\') c = '/';
    }
    if (native.empty() || EntryExists(native)) return native;

    // Walk the components; once one matches nothing the rest cannot exist.
    bool trailingSeparator = native.back() == '/';
    utf8string resolved = native.front() == '/' ? utf8string("/") : utf8string();
    bool missing = false;
    std::string_view bytes(native.data(), native.size());
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('/', start);
        if (end == std::string_view::npos) end = bytes.size();
        if (end > start) {
            utf8string name(bytes.substr(start, end - start));
            utf8string candidate = resolved;
            if (!candidate.empty() && candidate.back() != '/') candidate.push_back('/');
            utf8string folder = candidate;
            candidate.append(name);
            // With "Data\Maps\New.txt" where only data/maps exists, resolved grows from "data" to
            // "data/maps" to "data/maps/New.txt". "." and ".." are kept as they are, and after a
            // miss no folder is searched again.
            if (!missing && name != "." && name != ".." && !EntryExists(candidate)) {
                utf8string match;
                if (FindEntryIgnoringCase(folder, name, match)) {
                    candidate = folder;
                    candidate.append(match);
                } else {
                    missing = true;
                }
            }
            resolved = candidate;
        }
        start = end + 1;
    }
    // The walk skips empty components and so loses a final separator; it is put back here.
    if (trailingSeparator && !resolved.empty() && resolved.back() != '/') resolved.push_back('/');
    return resolved;
}

}  // namespace tov
