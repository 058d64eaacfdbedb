// The renderer's format vocabulary: frame-buffer codes of the creation
// settings and their back-buffer and display formats, the engine's pixel
// formats as device formats and back, the depth/stencil formats the
// renderer knows, and the slots of its texture format tables. Any thread.
#pragma once

#include <cstdint>

#include "engine/main/image/KyPixelFormat.h"
#include "platform/gpu/D3D9Formats.h"

namespace KyDX9Formats {

// Frame-buffer codes 1 .. 17 of the creation settings (0: choose).
inline constexpr uint32_t kFrameBufferCodeCount = 17;
// The back-buffer format of a code; UNKNOWN for 0 and codes past 17.
gpu::D3DFORMAT FrameBufferFormat(uint32_t code);
// The display format that carries a code's back buffer (2 and 3 both show
// on X8R8G8B8); UNKNOWN for codes without one.
gpu::D3DFORMAT DisplayFormatOfCode(uint32_t code);
// The code whose back-buffer format this is; 0 for none.
uint32_t FrameBufferCode(gpu::D3DFORMAT format);
// The display format of a back-buffer format (through its code).
gpu::D3DFORMAT DisplayFormatOf(gpu::D3DFORMAT backBufferFormat);

// The nine depth/stencil formats in the order the adapter tables keep them.
inline constexpr uint32_t kDepthFormatCount = 9;
gpu::D3DFORMAT DepthFormat(uint32_t index);
// Bits the closest-format search gives each (the float ones count 0/0).
uint32_t DepthFormatDepthBits(uint32_t index);
uint32_t DepthFormatStencilBits(uint32_t index);

// The device format of an engine pixel format: the one it carries (its
// renderer hint) when set, else the one its layout names; UNKNOWN when the
// device has no such format.
gpu::D3DFORMAT ToDevice(const KyPixelFormat& format);
// The engine's record of a device format (depth formats included); the
// engine's unknown format for formats it has none for. The record carries
// the device format as its renderer hint.
const KyPixelFormat& FromDevice(gpu::D3DFORMAT format);
// Depth and stencil bits of a depth/stencil pixel format (0 for others).
uint32_t DepthBits(const KyPixelFormat& format);
uint32_t StencilBits(const KyPixelFormat& format);

// The 22 pixel-layout slots of a texture format table; slots 6 and 7 stay
// empty. Null for those and for indexes past 21.
inline constexpr uint32_t kTextureSlotCount = 22;
const KyPixelFormat* TextureSlotFormat(uint32_t slot);

}  // namespace KyDX9Formats
