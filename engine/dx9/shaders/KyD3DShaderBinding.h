// The shader system's binding to the renderer it draws for, and the
// process-wide pools its state objects come from. The renderer binds the
// shader system while it initialises and unbinds it as it goes; the library
// start-up makes the pools and its shutdown frees them.
//
// Main thread for binding; the bound renderer, device and render state are
// read on the device thread while it draws.
#pragma once

#include <cstdint>

#include "engine/dx9/shaders/KyD3DPool.h"
#include "platform/gpu/D3D9.h"

class KyDX9Renderer;
class KyDX9RenderState;
class KyD3DRenderPass;
class KyD3DRenderStateGroup;
class KyD3DRenderStateNode;
class KyD3DStageStateGroup;
class KyD3DTextureStage;

namespace KyD3DShaderBinding {

// Null while no renderer is bound.
KyDX9Renderer* GetRenderer();
KyDX9RenderState* GetRenderState();
gpu::IDirect3DDevice9* GetDevice();
// Takes the renderer's device (one reference), renderer and render state;
// null lets them go.
void Bind(KyDX9Renderer* renderer);

// ---- Pools (null outside the library's life).
KyD3DPool<KyD3DRenderPass>* GetPassPool();
KyD3DPool<KyD3DTextureStage>* GetStagePool();
KyD3DPool<KyD3DRenderStateGroup>* GetGroupPool();
KyD3DPool<KyD3DRenderStateNode>* GetNodePool();
KyD3DPool<KyD3DStageStateGroup>* GetStageStateGroupPool();
// First blocks: groups 8, nodes 16, stage-state groups 8, passes and
// stages 8. Passes and stages are locked (shaders load on other threads).
void CreatePools();
// Passes and stages first, then groups and nodes, then stage-state groups.
void DestroyPools();

}  // namespace KyD3DShaderBinding
