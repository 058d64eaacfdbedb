/*
 * Merges newly written load lists and manifests into the copies already on disk, cutting and
 * joining their text rather than building a JSON tree. The two Write functions read the target,
 * pass its text and the new text to the matching Merge function and hand the result to WriteFile;
 * with no file to read, the new text is written as it is. Merging a load list cannot be refused,
 * but a manifest must first be cut by ReadManifest into head, entries and tail. A refused manifest
 * never reaches WriteFile, so the file on disk stays as it was.
 */
#include "tools/common/ContentFiles.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

#include "tools/common/ToolCli.h"

namespace toolcli {

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line)) {
        // Without this, a line from a CRLF file would differ from the same line ending in LF, and
        // MergeLoadList would add it twice.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// False when the file is missing; its text otherwise.
bool ReadText(const std::string& path, std::string* text) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::stringstream bytes;
    bytes << file.rdbuf();
    *text = bytes.str();
    return true;
}

// For {"ModelName": "M", "Entries": {"a": 1}} the head ends with the second '{', the one entry is
// "a": 1 and the tail is }}. Separators between entries are not kept; MergeManifest writes them
// anew.
struct Manifest {
    std::string model;                 // the "ModelName" line
    std::string head;                  // up to the "Entries" bracket, with it
    std::vector<std::string> entries;  // each trimmed, without its comma
    std::string tail;                  // from the closing bracket
    bool keyed = false;                // an object of entries, not an array
};

std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The first quoted text of an object entry, or the "Key" of an array entry.
std::string EntryKey(const std::string& entry, bool keyed) {
    size_t from = 0;
    if (!keyed) {
        from = entry.find("\"Key\"");
        if (from == std::string::npos) return std::string();
        // Searching from the colon skips the closing quote of "Key" itself, so {"Key": "s1"} gives
        // s1. With no colon the search starts at npos and finds nothing.
        from = entry.find('"', entry.find(':', from));
    } else {
        from = entry.find('"');
    }
    if (from == std::string::npos) return std::string();
    const size_t to = entry.find('"', from + 1);
    return to == std::string::npos ? std::string() : entry.substr(from + 1, to - from - 1);
}

// The entries are split at the commas outside any bracket or string.
bool ReadManifest(const std::string& text, Manifest* manifest) {
    const size_t model = text.find("\"ModelName\"");
    const size_t entries = text.find("\"Entries\"");
    if (model == std::string::npos || entries == std::string::npos) return false;
    const size_t modelEnd = text.find_first_of(",\n", model);
    // Holds the whole pair, name and value, cut at the comma or line end. MergeManifest compares
    // it as text, spacing included.
    manifest->model = Trim(text.substr(model, modelEnd - model));
    const size_t open = text.find_first_of("{[", entries);
    if (open == std::string::npos) return false;
    manifest->keyed = text[open] == '{';
    manifest->head = text.substr(0, open + 1);
    int depth = 0;
    bool quoted = false;
    size_t start = open + 1;
    // The scan starts just inside the bracket at depth 0, so a closing bracket met at depth 0 is
    // the one that ends "Entries". In "a": [1,2], "b": 3 the comma between 1 and 2 is at depth 1
    // and is passed over; the next one ends the first entry.
    for (size_t at = open + 1; at < text.size(); ++at) {
        const char c = text[at];
        if (quoted) {
            // Steps over the escaped character, so \" does not end the string.
            if (c == '\\') ++at;
            else if (c == '"') quoted = false;
            continue;
        }
        if (c == '"') {
            quoted = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if ((c == '}' || c == ']') && depth > 0) {
            --depth;
        } else if (depth == 0 && (c == ',' || c == '}' || c == ']')) {
            const std::string entry = Trim(text.substr(start, at - start));
            if (!entry.empty()) {
                // An entry without a key could not be matched against a replacement, so the whole
                // manifest is refused.
                if (EntryKey(entry, manifest->keyed).empty()) return false;
                manifest->entries.push_back(entry);
            } else if (c == ',') {
                // Nothing before a comma is refused, while nothing before the closing bracket is
                // accepted: that is an empty list or a trailing comma.
                return false;
            }
            if (c != ',') {
                if ((c == '}') != manifest->keyed) return false;
                manifest->tail = text.substr(at);
                return true;
            }
            start = at + 1;
        }
    }
    return false;
}

}  // namespace

std::string MergeLoadList(const std::string& existing, const std::string& added) {
    std::vector<std::string> lines;
    for (const std::string& line : Lines(existing)) {
        if (!line.empty()) lines.push_back(line);
    }
    for (const std::string& line : Lines(added)) {
        // The search covers lines added in this loop too: "a, b" merged with "b, c, c" gives a, b,
        // c.
        if (!line.empty() && std::find(lines.begin(), lines.end(), line) == lines.end())
            lines.push_back(line);
    }
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

bool MergeManifest(const std::string& existing, const std::string& added, std::string* merged,
                   std::string* reason) {
    Manifest old, fresh;
    if (!ReadManifest(added, &fresh)) {
        *reason = "the new manifest is not in the tools' form";
        return false;
    }
    if (!ReadManifest(existing, &old) || old.keyed != fresh.keyed) {
        *reason = "holds no manifest in the form the tools write: not merged";
        return false;
    }
    if (old.model != fresh.model) {
        *reason = "is a manifest of another model: not merged";
        return false;
    }
    std::vector<std::string> entries;
    for (const std::string& entry : old.entries) {
        const std::string key = EntryKey(entry, old.keyed);
        // The new entry wins on an equal key. Old a, b with new b, c gives the old a, then the new
        // b and c.
        const bool replaced = std::any_of(fresh.entries.begin(), fresh.entries.end(),
                                          [&](const std::string& other) {
                                              return EntryKey(other, fresh.keyed) == key;
                                          });
        if (!replaced) entries.push_back(entry);
    }
    entries.insert(entries.end(), fresh.entries.begin(), fresh.entries.end());
    std::string text = fresh.head;
    // The separator goes before each entry, so none is left hanging after the last.
    for (size_t i = 0; i < entries.size(); ++i)
        text += std::string(i == 0 ? "\n\t\t" : ",\n\t\t") + entries[i];
    text += "\n\t" + fresh.tail;
    *merged = text;
    return true;
}

bool WriteLoadList(const std::string& path, const std::string& text, std::string* reason) {
    std::string existing;
    if (!ReadText(path, &existing)) return WriteFile(path, text, reason);
    return WriteFile(path, MergeLoadList(existing, text), reason);
}

bool WriteManifest(const std::string& path, const std::string& text, std::string* reason) {
    std::string ignored;
    // MergeManifest writes its reason without a null check, and the reason is read again below.
    if (reason == nullptr) reason = &ignored;
    std::string existing;
    if (!ReadText(path, &existing)) return WriteFile(path, text, reason);
    std::string merged;
    if (!MergeManifest(existing, text, &merged, reason)) {
        // WriteFile records its own failures, but a refused merge never gets there, so WriteFailed
        // would not know of it.
        RecordWriteFailure(path, *reason);
        return false;
    }
    return WriteFile(path, merged, reason);
}

}  // namespace toolcli
