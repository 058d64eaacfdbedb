// Paths split into interned names once.
#include "data/json/JSONKeyPath.h"

#include <cstring>

JSONKeyPath::JSONKeyPath(const char* path) {
    if (path == nullptr) return;
    const char* segment = path;
    for (;;) {
        // With "a..b" the segments have lengths 1, 0 and 1; a trailing dot adds a last empty name.
        const char* dot = std::strchr(segment, '.');
        const size_t length =
            dot != nullptr ? static_cast<size_t>(dot - segment) : std::strlen(segment);
        JSONKeyPtr key = JSONKey::Intern(segment, length);
        // One failed name drops those already gathered, so a mere prefix is never walked as the
        // whole path; m_text stays empty too.
        if (key == nullptr) {
            m_keys.clear();
            return;
        }
        m_keys.push_back(std::move(key));
        if (dot == nullptr) break;
        segment = dot + 1;
    }
    m_text = path;
}

JSONValue* JSONKeyPath::Find(JSONValue* root) const {
    // No keys means no path, whereas the text "" yields one empty name and is walked.
    if (root == nullptr || m_keys.empty()) return nullptr;
    return root->FindByKeys(m_keys.data(), m_keys.data() + m_keys.size());
}

const JSONValue* JSONKeyPath::Find(const JSONValue* root) const {
    // The look-up changes nothing; FindByKeys is one form for both.
    return Find(const_cast<JSONValue*>(root));
}
