// Text helpers on Windows-form paths.
#include "tov/Files/FilePath.h"

#include <climits>
#include <cstring>
#include <string_view>
#include <vector>

namespace tov::FilePath {
namespace {

using Parts = std::vector<utf8string, StdAllocator<utf8string>>;

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsRootedOrDrive(std::string_view path) {
    return path.size() > 1 && (IsSeparator(path[0]) || (IsLetter(path[0]) && path[1] == ':'));
}

// Bytes of the root part: "\\server\", one leading separator, or "X:" with
// the separator that follows it.
size_t RootLength(std::string_view path) {
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        size_t end = 2;
        while (end < path.size() && !IsSeparator(path[end])) ++end;
        return end < path.size() ? end + 1 : end;
    }
    if (!path.empty() && IsSeparator(path[0])) return 1;
    if (path.size() >= 2 && IsLetter(path[0]) && path[1] == ':') {
        return path.size() > 2 && IsSeparator(path[2]) ? 3 : 2;
    }
    return 0;
}

// The position of the last separator, or npos.
size_t LastSeparator(std::string_view path) {
    return path.find_last_of("\\/");
}

// The position of the extension's '.', or npos.
size_t ExtensionDot(std::string_view path) {
    size_t dot = path.rfind('.');
    if (dot == std::string_view::npos) return dot;
    size_t separator = LastSeparator(path);
    return separator != std::string_view::npos && separator > dot ? std::string_view::npos : dot;
}

std::string_view View(const utf8string& text) {
    return {text.data(), text.size()};
}

void ReduceCurrentFolderParts(utf8string& path) {
    while (path.replace_substr("\\.\\", "\\") > 0) {
    }
}

// Drops "." parts and resolves ".." against the name before it; a ".." with
// no name before it stays.
void ResolveParts(const Parts& parts, Parts& resolved, bool dropCurrentFolder) {
    for (const utf8string& part : parts) {
        if (dropCurrentFolder && part == ".") continue;
        if (part == ".." && !resolved.empty() && resolved.back() != "..") {
            resolved.pop_back();
        } else {
            resolved.push_back(part);
        }
    }
}

}  // namespace

bool Standardize(char* path) {
    if (path == nullptr) return false;
    bool changed = false;
    size_t out = 0;
    for (size_t in = 0; path[in] != '\0'; ++in) {
        char c = path[in];
        if (c == '/') {
            c = '\\';
            changed = true;
        }
        if (c == '\\' && out >= 2 && path[out - 1] == '\\') {
            changed = true;
            continue;
        }
        path[out++] = c;
    }
    path[out] = '\0';
    return changed;
}

utf8string ToNativeSeparators(const utf8string& path) {
    utf8string copy = path;
    for (char& c : copy) {
        if (c == '/') c = '\\';
    }
    return copy;
}

utf8string Combine(const utf8string& a, const utf8string& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    bool aEnds = IsSeparator(a.back());
    bool bBegins = IsSeparator(b.front());
    utf8string joined = a;
    if (aEnds && bBegins) {
        joined.pop_back();
    } else if (!aEnds && !bBegins) {
        joined.push_back('\\');
    }
    joined.append(b);
    return joined;
}

utf8string AddExtension(const utf8string& path, const utf8string& extension) {
    utf8string joined = path;
    if (extension.empty() || extension.front() != '.') joined.push_back('.');
    joined.append(extension);
    return joined;
}

utf8string GetExtension(const utf8string& path) {
    size_t dot = ExtensionDot(View(path));
    if (dot == std::string_view::npos) return utf8string();
    return utf8string(View(path).substr(dot + 1));
}

utf8string RemoveExtension(const utf8string& path) {
    size_t dot = ExtensionDot(View(path));
    if (dot == std::string_view::npos) return path;
    return utf8string(View(path).substr(0, dot));
}

utf8string GetDirectory(const utf8string& path) {
    size_t separator = LastSeparator(View(path));
    if (separator == std::string_view::npos) return utf8string();
    return utf8string(View(path).substr(0, separator));
}

utf8string GetFileName(const utf8string& path) {
    size_t separator = LastSeparator(View(path));
    if (separator == std::string_view::npos) return path;
    return utf8string(View(path).substr(separator + 1));
}

utf8string Normalize(const utf8string& path) {
    std::string_view view = View(path);
    size_t lead = 0;
    if (view.size() >= 2 && IsSeparator(view[0]) && IsSeparator(view[1])) {
        lead = 2;
    } else if (!view.empty() && IsSeparator(view[0])) {
        lead = 1;
    }
    Parts parts;
    path.split("\\/", parts);
    Parts resolved;
    ResolveParts(parts, resolved, false);
    utf8string joined;
    for (const utf8string& part : resolved) joined = Combine(joined, part);
    utf8string result(view.substr(0, lead));
    result.append(joined);
    return result;
}

bool IsAbsoluteAndClean(const utf8string& path) {
    std::string_view view = View(path);
    if (!IsRootedOrDrive(view)) return false;
    return view.substr(RootLength(view)).find("..") == std::string_view::npos;
}

bool IsSafeRelativePath(const char* path) {
    if (path == nullptr || path[0] == '\0' || path[0] == '\\' || path[0] == '/') return false;
    const std::string_view view(path);
    if (view.find(':') != std::string_view::npos) return false;
    size_t start = 0;
    for (;;) {
        const size_t end = view.find_first_of("\\/", start);
        if (view.substr(start, end == std::string_view::npos ? end : end - start) == "..")
            return false;
        if (end == std::string_view::npos) return true;
        start = end + 1;
    }
}

utf8string MakeAbsolute(const utf8string& path, const utf8string& base) {
    utf8string combined = Combine(base.empty() ? GetWorkingDirectory() : base, path);
    ReduceCurrentFolderParts(combined);
    return Normalize(combined);
}

uint32_t ConvertToAbsolute(char* out, uint32_t size, const char* relative, const char* base) {
    utf8string text;
    if (base != nullptr && base[0] != '\0') {
        text.assign(base);
    } else {
        char current[PATH_MAX];
        if (GetCurrentDirectory(current, sizeof(current))) text.assign(current);
    }
    if (!text.empty() && !IsSeparator(text.back())) text.push_back('\\');
    if (relative != nullptr) text.append(relative);
    Standardize(text.data());
    text.resize(std::strlen(text.c_str()));

    std::string_view view = View(text);
    size_t root = RootLength(view);
    utf8string rest(view.substr(root));
    bool trailingSeparator = !rest.empty() && rest.back() == '\\';
    Parts parts;
    rest.split("\\", parts);
    // A "." that ends the path without a separator is not a "\.\" part.
    bool keepLastDot = !trailingSeparator && !parts.empty() && parts.back() == ".";
    if (keepLastDot) parts.pop_back();
    Parts resolved;
    ResolveParts(parts, resolved, true);
    if (keepLastDot) resolved.push_back(".");

    utf8string result(view.substr(0, root));
    for (size_t i = 0; i < resolved.size(); ++i) {
        if (i > 0) result.push_back('\\');
        result.append(resolved[i]);
    }
    if (trailingSeparator && !resolved.empty()) result.push_back('\\');

    if (out == nullptr || size == 0) return 0;
    if (result.size() + 1 > size) {
        out[0] = '\0';
        return 0;
    }
    std::memcpy(out, result.c_str(), result.size() + 1);
    return static_cast<uint32_t>(result.size());
}

}  // namespace tov::FilePath
