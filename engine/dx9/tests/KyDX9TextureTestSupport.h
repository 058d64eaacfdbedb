// What the texture, copy and reset tests share: the full image converter,
// a scratch folder, pixel data and image files of our own writers, and
// uploads of source textures through the renderer.
#pragma once

#include <string>
#include <vector>

#include "engine/dx9/tests/KyDX9TestSupport.h"
#include "engine/dx9/textures/KyDX9TextureData.h"
#include "engine/main/image/KyImageConverter.h"
#include "engine/main/render/KySourceTexture.h"
#include "platform/gpu/ImageFiles.h"

namespace dx9test {

class TextureTest : public DX9Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Pixel data of the format with `levels` levels (0: the whole chain),
    // its bytes a running count.
    static KyPointer<KyPixelData> Pixels(uint32_t width, uint32_t height,
                                         const KyPixelFormat& format, uint32_t levels);
    static KyPointer<KySourceTexture> SourceTexture(KyPixelData* pixels,
                                                    const KyTexture::FormatRequest& request = {});
    // The renderer data made for pixel data, a file or stored data.
    KyDX9TextureData* Upload(KyPixelData* pixels, const KyTexture::FormatRequest& request = {});
    KyDX9TextureData* UploadFile(const std::string& path, bool direct);
    KyDX9TextureData* UploadPersistent(KyPersistentSrcTextureRendererData* data);
    // Whether a texture of the file takes the direct road (a device texture
    // in the file's own format, no converter).
    bool LoadsDirectly(KySourceTexture* texture, const char* path);
    // An image file of our writers: a w x h gradient in the format.
    static std::vector<uint8_t> ImageFile(gpu::D3DXIMAGE_FILEFORMAT fileFormat, uint32_t width,
                                          uint32_t height, gpu::D3DFORMAT format);
    std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes);
    const std::string& Folder() const { return folder; }
    // A copy of stored data through a scene-graph stream whose record of
    // one level claims another size (the record's own checks pass).
    KyPointer<KyPersistentSrcTextureRendererData> StoredWithLevelSize(const KyPixelData& pixels,
                                                                      uint32_t level,
                                                                      uint32_t width,
                                                                      uint32_t height);

    std::string folder;
    KyPointer<KyImageConverter> converter;
    std::vector<KyPointer<KyTexture>> textures;
};

}  // namespace dx9test
