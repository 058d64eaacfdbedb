// A log destination that keeps each entry's text, for tests that look for
// what the program logged.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "tov/Log/PrintDestination.h"

namespace sessiontest {

// The log's texts while it is installed, from any thread.
class LogLines : public tov::PrintDestination {
public:
    explicit LogLines(const char* name) : PrintDestination(name, tov::PrintSettings()) {}
    void LogMessageEx(bool, const char*, const char*, const char*, const char*, int32_t,
                      const char* text, const void*) override {
        std::lock_guard<std::mutex> hold(m_lock);
        m_lines.push_back(text);
    }
    void BeginMessage(bool, const char*, const char*, const char*, const char*,
                      int32_t) override {
        std::lock_guard<std::mutex> hold(m_lock);
        m_lines.emplace_back();
    }
    void Write(const char* text) override {
        std::lock_guard<std::mutex> hold(m_lock);
        if (!m_lines.empty()) m_lines.back() += text;
    }
    void EndMessage() override {}

    // The entries holding `text`.
    size_t Count(const std::string& text) {
        std::lock_guard<std::mutex> hold(m_lock);
        size_t count = 0;
        for (const std::string& line : m_lines) count += line.find(text) != std::string::npos ? 1 : 0;
        return count;
    }
    bool Has(const std::string& text) { return Count(text) != 0; }

private:
    std::mutex m_lock;
    std::vector<std::string> m_lines;
};

}  // namespace sessiontest
