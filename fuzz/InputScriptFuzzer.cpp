// Input scripts: any text is read line by line, every line kept or skipped
// with its reason, and the commands kept play on the input layer's machine
// through DirectInput and XInput reads without harm.
#include <memory>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/input/DirectInput.h"
#include "platform/input/InputHardware.h"
#include "platform/input/ScriptedInput.h"
#include "platform/input/XInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::StartOnce();
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> problems;
    auto source = std::make_unique<inputlayer::ScriptedSource>(text, &problems);
    inputlayer::ScriptedSource* script = source.get();
    // The lines of the text: every one is a command, a comment, blank or a problem.
    FUZZ_CHECK(script->GetCommandCount() + problems.size() <= text.size() + 1);
    inputlayer::Hardware& machine = inputlayer::Hardware::Get();
    machine.Install(std::move(source));

    dinput::IDirectInput8* input = nullptr;
    FUZZ_CHECK(dinput::DirectInput8Create(win32::ModuleHandle{1}, dinput::DIRECTINPUT_VERSION, &input) ==
               dinput::DI_OK);
    dinput::IDirectInputDevice8* keyboard = nullptr;
    FUZZ_CHECK(input->CreateDevice(dinput::GUID_SysKeyboard, &keyboard, nullptr) == dinput::DI_OK);
    keyboard->SetDataFormat(dinput::DataFormat::Keyboard);
    dinput::PropertyValue buffer;
    buffer.value = 16;
    keyboard->SetProperty(dinput::Property::BufferSize, buffer);
    keyboard->SetCooperativeLevel(win32::kNoWindow, dinput::DISCL_BACKGROUND | dinput::DISCL_NONEXCLUSIVE);
    keyboard->Acquire();
    // Polls beyond the script's last are bounded: a script names any poll.
    const uint32_t last = script->GetLastPoll() < 64 ? script->GetLastPoll() : 64;
    for (uint32_t poll = 1; poll <= last + 1; ++poll) {
        machine.Pump();
        dinput::ObjectData items[16];
        uint32_t count = 16;
        if (!dinput::Failed(keyboard->GetDeviceData(sizeof(items[0]), items, &count, 0))) {
            FUZZ_CHECK(count <= 16);
        } else {
            keyboard->Acquire();
        }
        for (uint32_t slot = 0; slot < 4; ++slot) (void)machine.GetPad(slot).state.packetNumber;
    }
    keyboard->Release();
    input->Release();
    machine.Install(nullptr);
    return 0;
}
