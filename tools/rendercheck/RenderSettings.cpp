// The settings dialog run over the GL device's adapter.
#include "tools/rendercheck/RenderSettings.h"

#include <cstdio>

#include "engine/dx9/renderer/KyDX9RendererSetup.h"
#include "engine/dx9/settings/KySettingsDialog.h"
#include "platform/window/MessageQueue.h"
#include "platform/window/WindowClass.h"
#include "tools/rendercheck/RenderSession.h"

namespace rendercheck {
namespace {

// Plays a list of scripted steps through the settings dialog and turns the result into text and an
// exit code. SettingsCommand parses the options into steps, RunSettingsDialog runs them in a
// headless session, and Describe formats the settings when the dialog was accepted. The script is
// state shared with the window layer: it is set before the dialog is shown and emptied afterwards.
// Only an accepted dialog gives exit code 0.
std::string Describe(const KyRendererSettings& s) {
    char text[320];
    // nvPerfHud decides first: it selects perfHudAdapter as the number and its own device name,
    // even when refRast is set too.
    std::snprintf(text, sizeof(text),
                  "accepted: %u x %u, fullscreen %u, adapter %u, %s, pure device %u, vertex processing %u, "
                  "render target %u, depth/stencil %u, multisample 0x%x, vsync %u, renderer %u\n",
                  s.screenWidth, s.screenHeight, s.fullscreen, s.nvPerfHud ? s.perfHudAdapter : s.adapter,
                  s.nvPerfHud ? "PerfHUD" : s.refRast ? "REF" : "HAL", s.pureDevice, s.vertexProcessing,
                  s.renderTargetFormat, s.depthStencilFormat, s.multisample, s.vsync, s.rendererId);
    return text;
}

}  // namespace

// `report` is filled once the dialog has been shown; `error` is set when it could not be made or
// the script failed. Cancelling is an outcome of its own and sets no error.
SettingsOutcome RunSettingsDialog(const std::vector<win32::DialogStep>& steps, std::string* report,
                                  std::string* error) {
    // Lives until the function returns, so the libraries are still up when the renderer setup
    // shuts down.
    RenderSession session("fv_rendercheck", 640, 360, false);
    KyDX9RendererSetup::Init();
    KyRendererSettings settings;
    settings.LoadFromIni("Fretvault.ini");
    SettingsOutcome outcome = SettingsOutcome::NoDialog;
    {
        // The inner scope releases the dialog before the setup is shut down. The dialog holds the
        // address of `settings`, which is declared outside and outlives it.
        KyPointer<KySettingsDialog> dialog = new KySettingsDialog(&settings);
        if (!dialog->InitDialog(win32::GetModuleHandleA(nullptr), win32::kNoWindow)) {
            *error = "the settings dialog could not be made (no adapter?)";
        } else {
            win32::SetDialogScript(steps);
            const bool accepted = dialog->ShowDialog(win32::kNoWindow, win32::AcceleratorHandle{});
            *report = win32::GetLastDialogDescription();
            // Tested before `accepted`, so a script that failed counts as bad even if the dialog
            // was accepted.
            if (!win32::GetDialogScriptError().empty()) {
                *error = win32::GetDialogScriptError();
                outcome = SettingsOutcome::BadScript;
            } else if (accepted) {
                *report += Describe(settings);
                outcome = SettingsOutcome::Accepted;
            } else {
                *report += "cancelled\n";
                outcome = SettingsOutcome::Cancelled;
            }
            // Emptied so that a later dialog does not play these steps again.
            win32::SetDialogScript({});
        }
    }
    KyDX9RendererSetup::Shutdown();
    win32::ResetCurrentThread();
    return outcome;
}

// Options start at index 2, after the program and command names. "--select 12:3" becomes a Select
// step with id 12 and value 3, "--click 12" a Click step with id 12 and value 0.
int SettingsCommand(const toolcli::Tool& tool, int argc, char** argv) {
    std::vector<win32::DialogStep> steps;
    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        win32::DialogStep step;
        if (option == "--select")
            step.kind = win32::DialogStep::Select;
        else if (option == "--check")
            step.kind = win32::DialogStep::Check;
        else if (option == "--click")
            step.kind = win32::DialogStep::Click;
        else
            return toolcli::UsageError(tool, "unknown option " + option);
        // Steps onto the value, and the loop's own increment then moves past it. An option at the
        // very end gives null.
        const char* value = i + 1 < argc ? argv[++i] : nullptr;
        if (value == nullptr) return toolcli::UsageError(tool, option + " needs a value");
        const std::string text = value;
        const size_t colon = text.find(':');
        int64_t id = 0, item = 0;
        const bool takesItem = step.kind != win32::DialogStep::Click;
        // "12:3" yields "12" for a select or check. A click takes no item, so its whole text is
        // read as the id.
        const std::string idText = takesItem && colon != std::string::npos ? text.substr(0, colon) : text;
        if (!toolcli::ReadInteger(idText.c_str(), 0, 0xFFFF, &id))
            return toolcli::BadValue(tool, option.c_str(), value, takesItem ? "ID:VALUE with a control id" : "a control id");
        if (takesItem) {
            // A check is 0 or 1. The limit for a select is the largest int32_t, so the narrowing
            // cast below loses nothing.
            const int64_t most = step.kind == win32::DialogStep::Check ? 1 : 0x7FFFFFFF;
            // The colon is tested first, because the pointer arithmetic after it needs a real
            // position. "12:" passes an empty string to ReadInteger.
            if (colon == std::string::npos || !toolcli::ReadInteger(text.c_str() + colon + 1, 0, most, &item))
                return toolcli::BadValue(tool, option.c_str(), value,
                                         step.kind == win32::DialogStep::Check ? "ID:0 or ID:1" : "ID:INDEX");
        }
        step.id = static_cast<uint32_t>(id);
        step.value = static_cast<int32_t>(item);
        steps.push_back(step);
    }
    std::string report, error;
    const SettingsOutcome outcome = RunSettingsDialog(steps, &report, &error);
    // Printed for every outcome, and empty when no dialog was shown.
    std::fputs(report.c_str(), stdout);
    switch (outcome) {
        case SettingsOutcome::Accepted:
            return 0;
        case SettingsOutcome::BadScript:
            // The steps came from the command line, so a script that failed is reported as wrong
            // usage.
            return toolcli::UsageError(tool, error);
        case SettingsOutcome::NoDialog:
            std::fprintf(stderr, "%s: %s\n", tool.name, error.c_str());
            return 1;
        case SettingsOutcome::Cancelled:
            return 1;
    }
    return 1;
}

}  // namespace rendercheck
