// The stream destinations and their entry forms.
#include "tov/Log/PrintDestination.h"

#include "tov/Log/LogConfigReading.h"

namespace tov {

TOV_IMPLEMENT_CLASS(PrintDestination, ILogDestination)
TOV_IMPLEMENT_CLASS(DebugOutDestination, PrintDestination)

namespace {

const char* FieldOrEmpty(const char* text) {
    return text != nullptr ? text : "";
}

}  // namespace

PrintSettings PrintSettings::Read(const ConfigSection* section) {
    PrintSettings settings;
    settings.decorate = ReadLogSetting(section, "Decorate", settings.decorate);
    settings.fileInfoWithMsg = ReadLogSetting(section, "FileInfoWithMsg", settings.fileInfoWithMsg);
    settings.fileInfoWithAssert =
        ReadLogSetting(section, "FileInfoWithAssert", settings.fileInfoWithAssert);
    return settings;
}

PrintDestination::PrintDestination(const char* name, const PrintSettings& settings,
                                   std::FILE* stream)
    : ILogDestination(name), m_settings(settings), m_stream(stream != nullptr ? stream : stdout) {}

ILogDestination* PrintDestination::Create(const char* name, const ConfigSection* section) {
    return new PrintDestination(name, PrintSettings::Read(section));
}

void PrintDestination::BeginMessage(bool isAssert, const char* timeStamp, const char* module,
                                    const char* level, const char* file, int32_t line) {
    if (!m_settings.decorate) {
        std::fprintf(m_stream, "%s\t", FieldOrEmpty(timeStamp));
        return;
    }
    const bool fileInfo = isAssert ? m_settings.fileInfoWithAssert : m_settings.fileInfoWithMsg;
    if (fileInfo) {
        std::fprintf(m_stream, "%s|%s|%s|%s|%d|", FieldOrEmpty(timeStamp), FieldOrEmpty(level),
                     FieldOrEmpty(module), FieldOrEmpty(file), line);
    } else {
        std::fprintf(m_stream, "%s|%s|%s|||", FieldOrEmpty(timeStamp), FieldOrEmpty(level), FieldOrEmpty(module));
    }
}

void PrintDestination::Write(const char* text) {
    std::fputs(FieldOrEmpty(text), m_stream);
}

// Each entry is pushed out whole: a stream that is a file or a pipe is
// block-buffered, and whoever follows the log (a terminal tail, a script
// waiting for a line) would see entries seconds late, or lose them with a
// crash.
void PrintDestination::EndMessage() {
    std::fputs(m_settings.decorate ? "|\n" : "\n", m_stream);
    std::fflush(m_stream);
}

void PrintDestination::Flush() {
    std::fflush(m_stream);
}

ILogDestination* DebugOutDestination::Create(const char* name, const ConfigSection* section) {
    return new DebugOutDestination(name, PrintSettings::Read(section));
}

}  // namespace tov
