// Render layers of entities: which view of the game's render frame draws an
// entity's scene. The layer is the entity's UInt32 property "RenderLayer"
// (the id below, shared by the code and the kits that write entities); an
// entity without it has no layer, and the frame draws it in the main views.
#pragma once

#include <cstdint>

inline constexpr uint32_t kTQRenderLayerProperty = 0x5A1E0001;  // UInt32 "RenderLayer"

// Layers with a view of their own; any other value is the background.
inline constexpr uint32_t kTQLayerMain = 0;
inline constexpr uint32_t kTQLayerBack = 1;
inline constexpr uint32_t kTQLayerPostUI = 2;
inline constexpr uint32_t kTQLayerFixedCamera = 3;
inline constexpr uint32_t kTQLayerFixedCameraPostUI = 4;
inline constexpr uint32_t kTQLayerBackPCB = 5;
inline constexpr uint32_t kTQLayerUpper = 10;
inline constexpr uint32_t kTQLayerLower = 11;
inline constexpr uint32_t kTQLayerHidden = 100;  // drawn by no view
