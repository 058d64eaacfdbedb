/*
 * Builds the inputs that texture tests feed to the renderer and sends them through the upload:
 * pixel data with a counted pattern, image files encoded from a gradient, and stored renderer data
 * altered in its saved bytes. The upload helpers wrap an input in a source texture, keep a
 * reference to it in `textures` and return what KyDX9SourceTextureData::Create gives for the
 * fixture's renderer, so the renderer has to be made first. Set-up adds a converter and a scratch
 * folder on top of the base fixture, and tear-down lets go of textures, renderer and converter
 * before the base shuts down.
 */
#include "engine/dx9/tests/KyDX9TextureTestSupport.h"

#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/main/image/KyDevImageConverter.h"
#include "engine/main/stream/KyStream.h"
#include "tov/Memory/Memory.h"

namespace dx9test {

void TextureTest::SetUp() {
    DX9Test::SetUp();
    converter = new KyDevImageConverter();
    KyImageConverter::SetImageConverter(converter);
    // The process id separates test processes running at the same time, and the test's name
    // separates the tests within one process.
    folder = (std::filesystem::temp_directory_path() /
              ("kydx9-textures-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                 .string();
    std::filesystem::create_directories(folder);
}

void TextureTest::TearDown() {
    textures.clear();
    DestroyRenderer();
    // The library's own converter again, before the library shuts down.
    KyImageConverter::InstallDefault();
    // The fixture object outlives TearDown, so without this line its reference would be dropped
    // only in the destructor, after the libraries have shut down.
    converter = nullptr;
    DX9Test::TearDown();
    std::filesystem::remove_all(folder);
}

KyPointer<KyPixelData> TextureTest::Pixels(uint32_t width, uint32_t height,
                                           const KyPixelFormat& format, uint32_t levels) {
    KyPointer<KyPixelData> data = KyPixelData::Create(width, height, format, levels);
    if (!data) return data;
    uint8_t* bytes = data->GetPixels(0, 0);
    // Byte i holds i * 7 modulo 256: 0, 7, 14, up to 252 at byte 36, then 3. As 7 is odd the
    // pattern repeats only every 256 bytes, which exposes rows or levels copied from a wrong
    // offset. The loop covers the total size, so the smaller levels are filled too.
    for (uint64_t i = 0; i < data->GetTotalSizeInBytes(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7);
    return data;
}

KyPointer<KySourceTexture> TextureTest::SourceTexture(KyPixelData* pixels,
                                                      const KyTexture::FormatRequest& request) {
    // Preloading is a setting of the class, not of one texture, so the old value is put back once
    // the texture is made.
    const bool preload = KySourceTexture::GetPreload();
    KySourceTexture::SetPreload(false);
    KyPointer<KySourceTexture> texture = KySourceTexture::Create(pixels, request, false);
    KySourceTexture::SetPreload(preload);
    return texture;
}

KyDX9TextureData* TextureTest::Upload(KyPixelData* pixels,
                                      const KyTexture::FormatRequest& request) {
    KyPointer<KySourceTexture> texture = SourceTexture(pixels, request);
    textures.push_back(KyPointer<KyTexture>(texture.Get()));
    return KyDX9SourceTextureData::Create(texture, renderer);
}

KyDX9TextureData* TextureTest::UploadFile(const std::string& path, bool direct) {
    KyTexture::FormatRequest request;
    const bool preload = KySourceTexture::GetPreload();
    KySourceTexture::SetPreload(false);
    KyPointer<KySourceTexture> texture =
        KySourceTexture::Create(KyFixedString(path.c_str()), request, direct);
    KySourceTexture::SetPreload(preload);
    if (!texture) return nullptr;
    textures.push_back(KyPointer<KyTexture>(texture.Get()));
    return KyDX9SourceTextureData::Create(texture, renderer);
}

KyDX9TextureData* TextureTest::UploadPersistent(KyPersistentSrcTextureRendererData* data) {
    KyPointer<KySourceTexture> texture = new KySourceTexture();
    texture->SetPersistentSourceRendererData(data);
    textures.push_back(KyPointer<KyTexture>(texture.Get()));
    return KyDX9SourceTextureData::Create(texture, renderer);
}

bool TextureTest::LoadsDirectly(KySourceTexture* texture, const char* path) {
    texture->SetFileName(KyFixedString(path));
    KyDX9SourceTextureData* data = KyDX9SourceTextureData::Create(texture, renderer);
    // Null data and data marked as failed both count as not loaded. The texture is not added to
    // `textures`, so the caller has to keep it alive.
    return data != nullptr && !data->IsFailed();
}

std::vector<uint8_t> TextureTest::ImageFile(gpu::D3DXIMAGE_FILEFORMAT fileFormat, uint32_t width,
                                            uint32_t height, gpu::D3DFORMAT format) {
    gpu::ImageData image;
    image.width = width;
    image.height = height;
    gpu::ImageData rgba = image;
    rgba.format = gpu::D3DFMT_A8R8G8B8;
    std::vector<uint8_t> texels(size_t{width} * height * 4);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* t = &texels[(size_t{y} * width + x) * 4];
            // Blue runs from 0 at the left edge to 255 at the right: a width of 5 gives 0, 63,
            // 127, 191, 255. A width of 1 divides by 1 instead of 0 and gives 0.
            t[0] = static_cast<uint8_t>(x * 255 / (width > 1 ? width - 1 : 1));  // blue
            t[1] = static_cast<uint8_t>(y * 255 / (height > 1 ? height - 1 : 1));
            t[2] = 0x80;
            t[3] = 0xFF;
        }
    image.format = format;
    if (format == gpu::D3DFMT_A8R8G8B8) {
        image.images.push_back(texels);
    } else {
        // DXT1 blocks of one colour each (the gradient's block corner).
        std::vector<uint8_t> blocks;
        // Block counts round up, so 5 texels need (5 + 3) / 4 = 2 blocks. A block's first texel
        // still lies inside the image, so reading the corner needs no clamp.
        for (uint32_t by = 0; by < (height + 3) / 4; ++by)
            for (uint32_t bx = 0; bx < (width + 3) / 4; ++bx) {
                const uint8_t* t = &texels[(size_t{by * 4} * width + bx * 4) * 4];
                const uint16_t c =
                    static_cast<uint16_t>((t[2] >> 3) << 11 | (t[1] >> 2) << 5 | (t[0] >> 3));
                // Both end colours are the same, low byte first, and zero indexes make each texel
                // take the first one. Index 3 would mean transparent black here, since equal end
                // colours select DXT1's three-colour mode.
                const uint8_t block[8] = {static_cast<uint8_t>(c),
                                          static_cast<uint8_t>(c >> 8),
                                          static_cast<uint8_t>(c),
                                          static_cast<uint8_t>(c >> 8),
                                          0,
                                          0,
                                          0,
                                          0};
                blocks.insert(blocks.end(), block, block + 8);
            }
        image.images.push_back(blocks);
    }
    std::vector<uint8_t> out;
    gpu::EncodeImageFile(image, fileFormat, &out);
    return out;
}

std::string TextureTest::WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = folder + "/" + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
}

KyPointer<KyPersistentSrcTextureRendererData> TextureTest::StoredWithLevelSize(
    const KyPixelData& pixels, uint32_t level, uint32_t width, uint32_t height) {
    KyPointer<KyPersistentSrcTextureRendererData> stored = new KyPersistentSrcTextureRendererData();
    if (!stored->CopyFrom(pixels, KyPersistentSrcTextureRendererData::kDX9)) return nullptr;
    KyStream saving;
    saving.InsertObject(stored);
    char* buffer = nullptr;
    uint32_t size = 0;
    if (!saving.Save(buffer, size)) return nullptr;
    // The level table: width, height and offset of each level in order.
    std::vector<uint32_t> pattern;
    for (uint32_t l = 0; l < pixels.GetNumMipmapLevels(); ++l)
        pattern.insert(pattern.end(),
                       {pixels.GetWidth(l), pixels.GetHeight(l), pixels.GetOffset(l)});
    const size_t bytes = pattern.size() * 4;
    // The table may start at any byte of the saved stream, so the search moves one byte at a time.
    // Three levels make a pattern of nine values, 36 bytes.
    for (uint32_t at = 0; at + bytes <= size; ++at) {
        if (std::memcmp(buffer + at, pattern.data(), bytes) != 0) continue;
        const uint32_t patched[2] = {width, height};
        // A level's record is 12 bytes: for level 1 the width at 12 and the height at 16 are
        // overwritten, and the offset at 20 stays as it was.
        std::memcpy(buffer + at + level * 12, patched, sizeof(patched));
        break;
    }
    KyStream loading;
    const bool loaded = loading.Load(buffer, size);
    tov::Free(buffer);
    if (!loaded || loading.GetObjectCount() == 0) return nullptr;
    // The returned pointer takes its reference before `loading` is destroyed, so the object
    // outlives the stream. An object of another type gives null.
    return KyDynamicCast<KyPersistentSrcTextureRendererData>(loading.GetObjectAt(0));
}

}  // namespace dx9test
