// The application, platform and diagnostics built-ins: quitting, the
// platform and region, the browser, content listings and switches, and the
// diagnostics hooks that this build leaves empty.
#include <string_view>

#include "Application/Win32/script/ScriptFamilies.h"
#include "Application/Win32/script/ScriptWorld.h"
#include "tov/Strings/utf8string.h"

namespace {
namespace application_builtins {

// Only web addresses reach the browser: a file, a program or a shell text
// named by a script must never be opened.
bool IsWebAddress(std::string_view url) {
    auto startsWith = [&](std::string_view prefix) {
        if (url.size() <= prefix.size()) return false;
        for (size_t i = 0; i < prefix.size(); ++i) {
            char ch = url[i];
            if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
            if (ch != prefix[i]) return false;
        }
        return true;
    };
    if (!startsWith("http://") && !startsWith("https://")) return false;
    // No control characters or blanks: the address is one argument.
    for (const char ch : url) {
        // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would otherwise be
        // negative, fall below 0x20 and be refused as a control character.
        if (static_cast<unsigned char>(ch) <= 0x20 || ch == 0x7F) return false;
    }
    return true;
}

// Serves both the QuitGame and Exit rows. The number QuitGame requires is checked and read by the
// trampoline but has no effect here.
void QuitGame(TQScriptWorld& w, TQScriptCall&) {
    w.Application().RequestShutdown();
}
void ReturnTrue(TQScriptWorld&, TQScriptCall& c) {
    c.ReturnBool(true);
}
void ReturnFalse(TQScriptWorld&, TQScriptCall& c) {
    c.ReturnBool(false);
}
// A fixed answer that has to agree with the IsPS3, IsXbox360 and IsWin32 rows below, which are
// constants too.
void GetPlatform(TQScriptWorld&, TQScriptCall& c) {
    c.ReturnString("WIN32");
}
// Any region number outside 1 to 3 gives "UNKNOWN", so a script always receives a string.
void GetRegion(TQScriptWorld& w, TQScriptCall& c) {
    switch (w.Application().GetRegion()) {
        case 1:
            c.ReturnString("USA");
            break;
        case 2:
            c.ReturnString("EUROPE");
            break;
        case 3:
            c.ReturnString("ASIA");
            break;
        default:
            c.ReturnString("UNKNOWN");
            break;
    }
}
// The script gets no result; each failure shows only in the log. The address is tested first, so a
// refused one never reaches the display check or the browser.
void LoadURL(TQScriptWorld& w, TQScriptCall& c) {
    ITQScriptApplication& application = w.Application();
    const tov::utf8string& url = c.Text(0);
    if (!IsWebAddress(std::string_view(url.data(), url.size()))) {
        application.Log("LoadURL: only http:// and https:// addresses are opened");
        return;
    }
    if (!application.HasDisplay()) {
        // The address has passed IsWebAddress by now, so it holds no line break that could split
        // the log line. It is passed as the argument of %s, so a "%20" inside it is not taken for
        // a conversion in this step.
        const tov::utf8string line(tov::utf8string::kFormatted, "LoadURL: no display to open %s",
                                   url.c_str());
        application.Log(line.c_str());
        return;
    }
    if (!application.OpenInBrowser(url.c_str())) application.Log("LoadURL: the browser did not start");
}
void SetDLCScanningEnabled(TQScriptWorld& w, TQScriptCall& c) {
    w.Application().EnableContentScan(c.Bool(0));
}
void IsDeferredJSONFinished(TQScriptWorld& w, TQScriptCall& c) {
    c.ReturnBool(w.Application().IsDeferredLoadFinished());
}
void FindBlocks(TQScriptWorld& w, TQScriptCall& c) {
    c.ReturnString(w.Application().ListBlocks(c.Text(0)));
}
void GetListOfReplays(TQScriptWorld& w, TQScriptCall& c) {
    c.ReturnString(w.Application().ListReplayCommands());
}
void GetListOfReplaysDataFileId(TQScriptWorld& w, TQScriptCall& c) {
    c.ReturnString(w.Application().ListReplayPaths());
}
// Despite the name, this hands the text to PreloadArrangement and returns nothing to the script.
void DumpSong(TQScriptWorld& w, TQScriptCall& c) {
    w.Application().PreloadArrangement(c.Text(0));
}
// Rows using this body still go through the trampoline's count and type checks, so a wrong call
// raises an error even though a correct one does nothing.
void Nothing(TQScriptWorld&, TQScriptCall&) {}

using namespace TQArg;
namespace R = TQResult;

// Each row gives name, least and most arguments, argument kinds, result kind and body. The result
// kind decides which field of the call's result is pushed, so it must match the Return function
// the body uses; under R::None a returned value is dropped. Closures keep the address of their
// row, so the table needs static storage.
const TQBuiltinSpec kApplicationRows[] = {
    {"ReportServiceTimes", 2, 2, {String, Bool}, R::None, &Nothing},
    {"AppReport", 2, 2, {String, UInt}, R::None, &Nothing},
    {"QuitGame", 1, 1, {UInt}, R::None, &QuitGame},
    {"ToggleVisualTracker", 0, 0, {}, R::None, &Nothing},
    {"CreateMemorySnapshot", 1, 1, {String}, R::None, &Nothing},
    {"SetDLCScanningEnabled", 1, 1, {StrictBool}, R::None, &SetDLCScanningEnabled},
    {"IsDeferredJSONFinished", 0, 0, {}, R::Bool, &IsDeferredJSONFinished},
    // Looks the profile service up and does nothing else: nothing to do.
    {"SetContentReloadRequested", 0, 0, {}, R::None, &Nothing},
    {"StartTrace", 1, 1, {Text}, R::None, &Nothing},
    {"StopTrace", 0, 0, {}, R::None, &Nothing},
    {"FlushTrace", 0, 0, {}, R::None, &Nothing},
    {"DumpSong", 1, 1, {String}, R::None, &DumpSong},
    {"TQMusicService_GetListOfReplays", 0, 0, {}, R::String, &GetListOfReplays},
    {"TQMusicService_GetListOfReplaysDataFileId", 0, 0, {}, R::String,
     &GetListOfReplaysDataFileId},
    {"FindBlocks", 1, 1, {String}, R::String, &FindBlocks},
    {"Exit", 0, 0, {}, R::None, &QuitGame},
    {"IsPS3", 0, 0, {}, R::Bool, &ReturnFalse},
    {"IsXbox360", 0, 0, {}, R::Bool, &ReturnFalse},
    {"IsWin32", 0, 0, {}, R::Bool, &ReturnTrue},
    {"GetPlatform", 0, 0, {}, R::String, &GetPlatform},
    {"GetRegion", 0, 0, {}, R::String, &GetRegion},
    {"LoadURL", 1, 1, {String}, R::None, &LoadURL},
};

}  // namespace application_builtins
}  // namespace

// The count comes from the array itself, so a new row needs no second edit here.
TQBuiltinFamily TQApplicationBuiltins() {
    return {application_builtins::kApplicationRows, std::size(application_builtins::kApplicationRows)};
}
