// Stored source-texture data as this renderer reads it from scene files.
// The record is the engine's own ("KyPersistentSrcTextureRendererData"),
// read and written unchanged; the renderer registers this class's loader
// under that name while it lives, so stored data it loads is its own kind.
#pragma once

#include "engine/main/render/KySourceTexture.h"

class KyDX9PersistentSrcTextureRendererData : public KyPersistentSrcTextureRendererData {
    KY_DECLARE_RTTI
public:
    KyDX9PersistentSrcTextureRendererData() = default;

    // Saved under the engine's class name, so other renderers read it.
    bool GetStreamClassName(char* buffer, uint32_t size) const override;
    // Equal only to data of this class that the engine's comparison finds equal.
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

    // The loader of the engine's class name: this class (true) or the
    // engine's own again (false). Main thread, at renderer creation and
    // destruction.
    static void RegisterLoader(bool renderer);
};
