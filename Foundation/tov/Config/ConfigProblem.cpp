// Reporting of configuration problems to the log and the observer.
#include "tov/Config/ConfigProblem.h"

#include <cstdarg>

#include "tov/Log/Log.h"
#include "tov/Strings/utf8string.h"

namespace tov {
namespace {

// Main thread only, as the configuration itself.
ConfigProblemObserver g_observer = nullptr;

}  // namespace

void SetConfigProblemObserver(ConfigProblemObserver observer) {
    g_observer = observer;
}

void ReportConfigProblem(uint8_t level, const char* format, ...) {
    utf8string text;
    va_list arguments;
    va_start(arguments, format);
    text.vsprintf(format, arguments);
    va_end(arguments);
    TOV_LOG(level, "%s", text.c_str());
    if (g_observer != nullptr) g_observer(text.c_str());
}

}  // namespace tov
