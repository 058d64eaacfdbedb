// Shared pieces of the logging tests: a fixed clock and stream destinations
// whose output the test reads back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tov/Log/LogTime.h"
#include "tov/Log/Logger.h"
#include "tov/Log/PrintDestination.h"

namespace logtest {

// 2024/03/07 09:05:02.045, every time.
inline void FixedClock(tov::LogTime* now) {
    *now = tov::LogTime{2024, 3, 7, 9, 5, 2, 45};
}
inline constexpr const char* kFixedStamp = "2024/03/07 09:05:02.045";

// The folder LogFolderHook reports; a file-destination test sets it to its
// temporary folder before it installs the hook.
inline std::string g_logFolder;
inline bool LogFolderHook(char* buffer, uint32_t size) {
    if (g_logFolder.size() + 1 > size) return false;
    std::memcpy(buffer, g_logFolder.c_str(), g_logFolder.size() + 1);
    return true;
}

// Installs the fixed clock for the test's lifetime.
class FixedClockTest : public ::testing::Test {
protected:
    void SetUp() override { m_previous = tov::SetLogClock(&FixedClock); }
    void TearDown() override { tov::SetLogClock(m_previous); }

private:
    tov::LogClock m_previous = nullptr;
};

// A memory stream that a PrintDestination writes to.
class CapturedStream {
public:
    CapturedStream() { m_stream = open_memstream(&m_buffer, &m_size); }
    ~CapturedStream() {
        std::fclose(m_stream);
        std::free(m_buffer);
    }
    CapturedStream(const CapturedStream&) = delete;
    CapturedStream& operator=(const CapturedStream&) = delete;

    std::FILE* Get() const { return m_stream; }
    // Everything written so far.
    std::string Text() {
        std::fflush(m_stream);
        return std::string(m_buffer, m_size);
    }

private:
    char* m_buffer = nullptr;
    size_t m_size = 0;
    std::FILE* m_stream = nullptr;
};

// A PrintDestination over its own memory stream.
struct Sink {
    explicit Sink(const char* name, bool decorate = true, bool fileInfoWithMsg = false,
                  bool fileInfoWithAssert = true) {
        tov::PrintSettings settings;
        settings.decorate = decorate;
        settings.fileInfoWithMsg = fileInfoWithMsg;
        settings.fileInfoWithAssert = fileInfoWithAssert;
        destination = new tov::PrintDestination(name, settings, stream.Get());
    }
    std::string Text() { return stream.Text(); }

    CapturedStream stream;
    tov::SmartPointer<tov::PrintDestination> destination;
};

}  // namespace logtest
