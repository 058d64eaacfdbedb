// What the viewer's scenes share on the device: a GL device with a back
// buffer of a size and a depth buffer, call checks, and the back buffer
// written as a PNG file. One thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gpu/D3D9.h"

namespace matview {

// The device and the entry object it came from.
struct Device {
    gpu::Ref<gpu::IDirect3D9> d3d;
    gpu::Ref<gpu::IDirect3DDevice9> device;
    explicit operator bool() const { return static_cast<bool>(device); }
    gpu::IDirect3DDevice9* operator->() const { return device.Get(); }
    gpu::IDirect3DDevice9* Get() const { return device.Get(); }
};

// A GL device drawing headless (or into a window); empty with the reason.
Device OpenDevice(uint32_t width, uint32_t height, bool window, const char* title,
                  std::string* error);
// False, with the call and its result named, for a failed call.
bool Check(gpu::HRESULT result, const char* call, std::string* error);
gpu::D3DMATRIX Identity();
// Row vectors: a, then b.
gpu::D3DMATRIX Multiply(const gpu::D3DMATRIX& a, const gpu::D3DMATRIX& b);
// Writes the back buffer to `path` (its folder made when missing).
bool SaveBackBuffer(gpu::IDirect3DDevice9* device, const std::string& path, std::string* error);

}  // namespace matview
