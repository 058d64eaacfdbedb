// Splitting and composing Windows-form paths for the candidates of a file
// search. Every copy is bounded: a part longer than a path part may be is
// refused rather than cut.
#include "runtime/tun/Paths/KyFileSearch.h"

#include <cstring>

#include "tov/Files/FilePath.h"

namespace {

constexpr uint32_t kMaxDrive = 2;   // "C:"
constexpr uint32_t kMaxPart = 255;  // folder, name, extension
constexpr uint32_t kPartSize = kMaxPart + 1;

// A path split the standard Windows way; each part with its zero.
struct SearchPathParts {
    char drive[kMaxDrive + 1] = {};
    char folder[kPartSize] = {};  // with its trailing separator
    char name[kPartSize] = {};
    char extension[kPartSize] = {};  // with its '.'
};

bool IsSearchSeparator(char c) {
    return c == '\\' || c == '/';
}

bool CopyPart(char* out, uint32_t capacity, const char* begin, size_t length) {
    if (length >= capacity) return false;
    std::memcpy(out, begin, length);
    out[length] = '\0';
    return true;
}

// False when a part is too long for its field.
bool SplitSearchPath(const char* path, SearchPathParts& parts) {
    parts = SearchPathParts();
    const size_t length = std::strlen(path);
    size_t start = 0;
    if (length >= 2 && path[1] == ':') {
        if (!CopyPart(parts.drive, sizeof(parts.drive), path, 2)) return false;
        start = 2;
    }
    size_t nameStart = start;
    for (size_t i = start; i < length; ++i) {
        if (IsSearchSeparator(path[i])) nameStart = i + 1;
    }
    if (!CopyPart(parts.folder, sizeof(parts.folder), path + start, nameStart - start))
        return false;
    size_t dot = length;
    for (size_t i = nameStart; i < length; ++i) {
        if (path[i] == '.') dot = i;
    }
    return CopyPart(parts.name, sizeof(parts.name), path + nameStart, dot - nameStart) &&
           CopyPart(parts.extension, sizeof(parts.extension), path + dot, length - dot);
}

// Appends text; false once the result would not fit (with its zero).
class SearchPathBuilder {
public:
    SearchPathBuilder(char* out, uint32_t size) : m_out(out), m_size(size) {
        if (m_size > 0) m_out[0] = '\0';
    }
    void Append(const char* text) {
        const size_t length = std::strlen(text);
        if (!m_fits || m_used + length + 1 > m_size) {
            m_fits = false;
            return;
        }
        std::memcpy(m_out + m_used, text, length + 1);
        m_used += length;
    }
    // A folder is followed by '\' unless it ends in a separator.
    void AppendFolder(const char* folder) {
        if (folder[0] == '\0') return;
        Append(folder);
        if (!IsSearchSeparator(folder[std::strlen(folder) - 1])) Append("\\");
    }
    void AppendNameAndExtension(const SearchPathParts& parts) {
        Append(parts.name);
        if (parts.extension[0] != '\0' && parts.extension[0] != '.') Append(".");
        Append(parts.extension);
    }
    bool Fits() const { return m_fits && m_size > 0; }

private:
    char* m_out;
    uint32_t m_size;
    size_t m_used = 0;
    bool m_fits = true;
};

}  // namespace

KyFileSearch::KyFileSearch() {
    m_fileName[0] = '\0';
    m_baseFolder[0] = '\0';
}

KyFileSearch::~KyFileSearch() = default;

void KyFileSearch::Reset() {
    m_index = 0;
}

void KyFileSearch::SetFileName(const char* fileName) {
    m_fileName[0] = '\0';
    if (fileName == nullptr) return;
    const size_t length = strnlen(fileName, kPathSize - 1);
    std::memcpy(m_fileName, fileName, length);
    m_fileName[length] = '\0';
    tov::FilePath::Standardize(m_fileName);
}

void KyFileSearch::SetBaseFromPath(const char* path) {
    m_baseFolder[0] = '\0';
    if (path == nullptr || path[0] == '\0') return;
    SearchPathParts parts;
    if (!SplitSearchPath(path, parts)) return;
    SearchPathBuilder base(m_baseFolder, kPathSize);
    base.Append(parts.drive);
    base.AppendFolder(parts.folder);
    if (!base.Fits()) {
        m_baseFolder[0] = '\0';
        return;
    }
    tov::FilePath::Standardize(m_baseFolder);
}

bool KyFileSearch::Next(char* out, uint32_t size) {
    if (m_index > 3) return false;
    const uint32_t index = m_index++;
    if (out == nullptr || size == 0) return true;
    char candidate[2 * kPathSize];
    SearchPathBuilder builder(candidate, sizeof(candidate));
    SearchPathParts file;
    SearchPathParts base;
    const bool split = SplitSearchPath(m_fileName, file) && SplitSearchPath(m_baseFolder, base);
    switch (index) {
        case 0:
            builder.Append(file.drive);
            builder.AppendFolder(file.folder);
            builder.AppendNameAndExtension(file);
            break;
        case 1:
            builder.AppendNameAndExtension(file);
            break;
        case 2:
            builder.Append(base.drive);
            builder.AppendFolder(base.folder);
            builder.AppendFolder(file.folder);
            builder.AppendNameAndExtension(file);
            break;
        default:
            builder.Append(base.drive);
            builder.AppendFolder(base.folder);
            builder.AppendNameAndExtension(file);
            break;
    }
    tov::FilePath::Standardize(candidate);
    if (!split || !builder.Fits() || std::strlen(candidate) + 1 > size) {
        out[0] = '\0';
        return true;
    }
    std::memcpy(out, candidate, std::strlen(candidate) + 1);
    return true;
}
