// Stored source-texture data of this renderer.
#include "engine/dx9/textures/KyDX9PersistentSrcTextureRendererData.h"

#include "engine/main/stream/KyStream.h"

KY_IMPLEMENT_RTTI(KyDX9PersistentSrcTextureRendererData, KyPersistentSrcTextureRendererData)

bool KyDX9PersistentSrcTextureRendererData::GetStreamClassName(char* buffer, uint32_t size) const {
    return KyPersistentSrcTextureRendererData::ms_RTTI.CopyName(buffer, size);
}

bool KyDX9PersistentSrcTextureRendererData::IsEqual(const KyObject* other) const {
    return KyIsKindOf(&ms_RTTI, other) && KyPersistentSrcTextureRendererData::IsEqual(other);
}

void KyDX9PersistentSrcTextureRendererData::GetDebugStrings(KyDebugStringArray& strings) const {
    KyPersistentSrcTextureRendererData::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(ms_RTTI.GetName()));
}

void KyDX9PersistentSrcTextureRendererData::RegisterLoader(bool renderer) {
    if (renderer)
        KyStream::RegisterLoader("KyPersistentSrcTextureRendererData",
                                 &KyCreateObject<KyDX9PersistentSrcTextureRendererData>);
    else
        KyPersistentSrcTextureRendererData::RestoreDefaultLoader();
}
