// Source textures, source cube maps and stored platform-ready texels.
#include "engine/main/render/KySourceTexture.h"

#include <algorithm>
#include <cstring>

#include "engine/main/image/KyImageConverter.h"
#include "engine/main/render/KyRenderer.h"
#include "engine/main/stream/KyStream.h"
#include "tov/Files/File.h"
#include "tov/Files/FilePath.h"
#include "tov/Memory/Memory.h"
#include "tov/System/TextHelpers.h"

// Textures here get their texels from an image file, from pixel data in memory or from texels
// stored ready for a platform, and hand them to the renderer, at once when preloading is on.
// Loading runs in stages that must keep their order: LoadBinary reads fields and link ids,
// ResolveLinks turns the ids into objects in the order they were read, and FinishLinks creates the
// renderer data. While names are read, the stream's texture table lets textures naming the same
// file collapse into one object. Cube maps reuse this path, but for old records they build one
// pixel block out of separate faces.
KY_IMPLEMENT_RTTI(KyPersistentSrcTextureRendererData, KyTextureRendererData)
KY_IMPLEMENT_RTTI(KySourceTexture, KyTexture)
KY_IMPLEMENT_RTTI(KySourceCubeMap, KySourceTexture)

namespace {

// Each part of a version takes one byte, the major number highest, so plain integer comparison
// orders the versions.
constexpr uint32_t kVersionCubeRecord = 0x0A030006;       // 10.3.0.6: cubes write the texture record
constexpr uint32_t kVersionNameInTable = 0x14010001;      // 20.1.0.1: file names in the string table
constexpr uint32_t kVersionPersistentFlag = 0x14020004;   // 20.2.0.4
constexpr uint32_t kVersionSecondSize = 0x14020006;       // 20.2.0.6
constexpr uint32_t kVersionTargetPlatform = 0x1E010001;   // 30.1.0.1

// Shared by the whole process: when on, the Create functions and FinishLinks ask for renderer data
// straight away; when off, that is left for later.
bool s_preload = true;
bool s_releaseAfterUpload = true;
bool s_defaultMipmapping = false;

// The platform codes of files up to 30.1.0.0.
uint32_t PlatformFromOldCode(uint32_t code) {
    // A code outside 1 to 5, such as 0 or 6, becomes kGeneric instead of failing the load.
    switch (code) {
        case 1: return KyPersistentSrcTextureRendererData::kXbox360;
        case 2: return KyPersistentSrcTextureRendererData::kPS3;
        case 3: return KyPersistentSrcTextureRendererData::kDX9;
        case 4: return KyPersistentSrcTextureRendererData::kWii;
        case 5: return KyPersistentSrcTextureRendererData::kD3D10;
        default: return KyPersistentSrcTextureRendererData::kGeneric;
    }
}

bool FileExists(const char* path) {
    // The empty path is answered here without asking the file system.
    return path[0] != '\0' && tov::File::Access(path, 0);
}

}  // namespace

// =====================================================================
// KyPersistentSrcTextureRendererData
// =====================================================================

KyPersistentSrcTextureRendererData::KyPersistentSrcTextureRendererData() = default;

KyPersistentSrcTextureRendererData::~KyPersistentSrcTextureRendererData() {
    FreeData();
}

const char* KyPersistentSrcTextureRendererData::GetPlatformName(uint32_t platform) {
    static const char* const kNames[] = {"XBOX360", "PS3", "DX9", "D3D10", "WII", "Generic", "D3D11"};
    // The bound is needed because newer files give their platform number as it stands, so a number
    // past the table can get here.
    return platform < 7 ? kNames[platform] : "Unknown";
}

// Makes one block for the texels and the three level arrays behind them: widths, heights, then
// offsets with one extra entry. Earlier data is freed first, so a failed call leaves the object
// empty and not as it was. The caller fills in the arrays.
bool KyPersistentSrcTextureRendererData::AllocateData(uint32_t levels, uint32_t faces, uint32_t faceSize) {
    FreeData();
    if (levels > kMaxLevels) return false;
    // Rounding up to four keeps the uint32_t arrays behind the texels aligned: a face of 10 bytes
    // counts as 12, so six faces reserve 72 bytes. The faces themselves are stored 10 bytes apart,
    // which leaves the spare bytes after the last one. The 64-bit type keeps the sum and the
    // product from wrapping.
    const uint64_t faceStride = (uint64_t{faceSize} + 3) & ~uint64_t{3};
    const uint64_t texels = faceStride * faces;
    if (texels > KyPixelData::kMaxTotalBytes) return false;
    // Three arrays of four bytes per level make 12, and the 4 is the extra offset: three levels
    // need 40 bytes, which is ten numbers.
    const uint64_t total = texels + 12 * uint64_t{levels} + 4;
    m_pucPixels = new (std::nothrow) uint8_t[total];
    if (m_pucPixels == nullptr) return false;
    // Zeroing also covers the padding and the arrays, so nothing uninitialized is left if the
    // caller fills in less than the whole block.
    std::memset(m_pucPixels, 0, total);
    auto* arrays = reinterpret_cast<uint32_t*>(m_pucPixels + texels);
    m_puiWidths = arrays;
    m_puiHeights = arrays + levels;
    m_puiOffsets = arrays + 2 * levels;
    // The extra entry closes the last level, so the bytes of level l run from offset l to offset l
    // + 1 without a special case.
    m_puiOffsets[levels] = faceSize;
    m_uiLevels = levels;
    m_uiFaces = faces;
    return true;
}

void KyPersistentSrcTextureRendererData::FreeData() {
    // One delete is enough, since the three arrays lie inside this block; for the same reason
    // their pointers must be cleared with it.
    delete[] m_pucPixels;
    m_pucPixels = nullptr;
    m_puiWidths = m_puiHeights = m_puiOffsets = nullptr;
    m_uiLevels = 0;
}

bool KyPersistentSrcTextureRendererData::CopyFrom(const KyPixelData& data, uint32_t platform) {
    const uint32_t levels = data.GetNumMipmapLevels();
    if (!AllocateData(levels, data.GetFaces(), data.GetFaceSize())) return false;
    for (uint32_t l = 0; l < levels; ++l) {
        m_puiWidths[l] = data.GetWidth(l);
        m_puiHeights[l] = data.GetHeight(l);
        m_puiOffsets[l] = data.GetOffset(l);
    }
    // With no levels there is no level 0 to ask for its pixels.
    if (levels != 0) std::memcpy(m_pucPixels, data.GetPixels(0, 0), static_cast<size_t>(data.GetTotalSizeInBytes()));
    m_kPixelFormat = data.GetPixelFormat();
    m_uiPixelStride = data.GetPixelStride();
    // Pixel data has no separate second size, so the face size stands in, as it does when loading
    // files older than 20.2.0.6.
    m_uiSecondSize = data.GetFaceSize();
    m_eTargetPlatform = platform;
    m_spPalette = data.GetPalette();
    // The size is taken from level 0, so this has to follow the loop that fills in the widths and
    // heights.
    SetSize(GetLevelWidth(0), GetLevelHeight(0));
    return true;
}

void KyPersistentSrcTextureRendererData::LoadBinary(KyStream& stream) {
    KyTextureRendererData::LoadBinary(stream);
    // Dropping the old texels first means that each early return below leaves an object without
    // texels and not one with stale ones.
    FreeData();
    m_kPixelFormat.LoadBinary(stream);
    // The palette's link; ResolveLinks takes it up again, after the links of the base class.
    stream.ReadLinkID();
    KyLevelTable table;
    if (!table.Load(stream)) return;
    const uint32_t levels = table.levels, faceSize = table.FaceSize();
    uint32_t secondSize = faceSize, faces = 0, platform = kGeneric;
    if (stream.GetFileVersion() >= kVersionSecondSize) stream.Read(secondSize);
    stream.Read(faces);
    stream.Read(platform);
    if (stream.GetFileVersion() < kVersionTargetPlatform) platform = PlatformFromOldCode(platform);
    if (stream.IsDamaged()) return;
    // Checked before allocating, so a damaged face count cannot ask for far more memory than the
    // record could fill. The product is 64-bit because 65536 bytes times 65536 faces would wrap to
    // 0 in 32 bits.
    if (uint64_t{faceSize} * faces > stream.BytesLeft()) {
        stream.MarkDamaged("stored texels larger than their record");
        return;
    }
    // Offsets must not go backwards, up to and including the end entry. Equal neighbours pass and
    // mean an empty level.
    for (uint32_t l = 0; l < levels; ++l) {
        if (table.offsets[l] > table.offsets[l + 1]) {
            stream.MarkDamaged("stored texel level outside its face");
            return;
        }
    }
    if (!AllocateData(levels, faces, faceSize)) {
        stream.MarkDamaged("stored texels too large");
        return;
    }
    std::memcpy(m_puiWidths, table.widths, sizeof(uint32_t) * levels);
    std::memcpy(m_puiHeights, table.heights, sizeof(uint32_t) * levels);
    // One entry more than the widths and heights, to bring the end of the last level along.
    std::memcpy(m_puiOffsets, table.offsets, sizeof(uint32_t) * (levels + 1));
    stream.ReadBytes(m_pucPixels, faceSize * faces);
    m_uiPixelStride = table.stride;
    m_uiSecondSize = secondSize;
    m_eTargetPlatform = platform;
    SetSize(GetLevelWidth(0), GetLevelHeight(0));
}

void KyPersistentSrcTextureRendererData::ResolveLinks(KyStream& stream) {
    KyTextureRendererData::ResolveLinks(stream);
    // A link to an object of another kind becomes null through the cast, so a wrong link costs the
    // palette and not the load.
    m_spPalette = KyDynamicCast<KyPalette>(stream.ResolveLinkID());
}

bool KyPersistentSrcTextureRendererData::RegisterForSave(KyStream& stream) {
    // When the base class declines, the palette is not visited either, and the caller gets the
    // same false.
    if (!KyTextureRendererData::RegisterForSave(stream)) return false;
    if (m_spPalette) m_spPalette->RegisterForSave(stream);
    return true;
}

// Writes the newest layout whatever version was loaded; the order must stay that of LoadBinary.
void KyPersistentSrcTextureRendererData::SaveBinary(KyStream& stream) {
    KyTextureRendererData::SaveBinary(stream);
    m_kPixelFormat.SaveBinary(stream);
    stream.SaveLinkID(m_spPalette);
    KyLevelTable::Save(stream, m_uiLevels, m_uiPixelStride, m_puiWidths, m_puiHeights, m_puiOffsets);
    stream.Write(m_uiSecondSize);
    stream.Write(m_uiFaces);
    stream.Write(m_eTargetPlatform);
    // Without texels the record ends after the platform.
    if (m_pucPixels != nullptr) stream.WriteBytes(m_pucPixels, GetFaceSize() * m_uiFaces);
}

bool KyPersistentSrcTextureRendererData::IsEqual(const KyObject* other) const {
    if (!KyTextureRendererData::IsEqual(other)) return false;
    const auto* data = static_cast<const KyPersistentSrcTextureRendererData*>(other);
    if (data->m_kPixelFormat != m_kPixelFormat || !KyBothAbsentOrEqual<KyPalette>(m_spPalette, data->m_spPalette))
        return false;
    // Besides being part of the comparison, equal level counts, face counts and face sizes are
    // what allow the memcmp calls below to use this object's lengths on both sides.
    if (data->m_uiLevels != m_uiLevels || data->m_uiPixelStride != m_uiPixelStride || data->m_uiFaces != m_uiFaces ||
        data->m_eTargetPlatform != m_eTargetPlatform || data->m_uiSecondSize != m_uiSecondSize ||
        data->GetFaceSize() != GetFaceSize())
        return false;
    // If either side has no texels, the two are equal only when both have none, and memcmp is not
    // given a null pointer.
    if (m_pucPixels == nullptr || data->m_pucPixels == nullptr) return m_pucPixels == data->m_pucPixels;
    // The end offset is left out here, the face sizes having been compared already.
    const size_t arrays = sizeof(uint32_t) * m_uiLevels;
    return std::memcmp(data->m_puiWidths, m_puiWidths, arrays) == 0 &&
           std::memcmp(data->m_puiHeights, m_puiHeights, arrays) == 0 &&
           std::memcmp(data->m_puiOffsets, m_puiOffsets, arrays) == 0 &&
           std::memcmp(data->m_pucPixels, m_pucPixels, size_t{GetFaceSize()} * m_uiFaces) == 0;
}

void KyPersistentSrcTextureRendererData::GetDebugStrings(KyDebugStringArray& strings) const {
    KyTextureRendererData::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringUInt("Width", GetLevelWidth(0)));
    strings.Add(KyGetDebugStringUInt("Height", GetLevelHeight(0)));
    strings.Add(KyGetDebugStringUInt("MipmapLevels", m_uiLevels));
    strings.Add(KyGetDebugStringUInt("Faces", m_uiFaces));
    strings.Add(KyGetDebugStringUInt("TotalSizeInBytes", GetFaceSize() * m_uiFaces));
    strings.Add(KyGetDebugStringUInt("FaceSizeInBytes", GetFaceSize()));
    strings.Add(KyGetDebugStringText("TargetPlatform", GetPlatformName(m_eTargetPlatform)));
}

void KyPersistentSrcTextureRendererData::RestoreDefaultLoader() {
    // The text is the name under which the stream finds the function that makes an empty object,
    // so it must stay equal to the class name written in files.
    KyStream::RegisterLoader("KyPersistentSrcTextureRendererData", &KyCreateObject<KyPersistentSrcTextureRendererData>);
}

// =====================================================================
// KySourceTexture
// =====================================================================

KySourceTexture::KySourceTexture() = default;
KySourceTexture::~KySourceTexture() = default;

bool KySourceTexture::GetPreload() { return s_preload; }
// Affects textures made or loaded from now on; existing ones are neither built nor dropped.
void KySourceTexture::SetPreload(bool preload) { s_preload = preload; }
bool KySourceTexture::GetReleaseAfterUpload() { return s_releaseAfterUpload; }
void KySourceTexture::SetReleaseAfterUpload(bool release) { s_releaseAfterUpload = release; }
bool KySourceTexture::GetDefaultMipmapping() { return s_defaultMipmapping; }
void KySourceTexture::SetDefaultMipmapping(bool mipmap) { s_defaultMipmapping = mipmap; }

KyFixedString KySourceTexture::StandardizeFileName(const KyFixedString& name) {
    if (!name.Exists()) return name;
    // Standardize rewrites its argument in place, so it gets a copy on the stack and the interned
    // text stays untouched.
    char buffer[KyStream::kMaxFileName];
    tov::Snprintf(buffer, sizeof(buffer), "%s", name.GetText());
    tov::FilePath::Standardize(buffer);
    return KyFixedString(buffer);
}

void KySourceTexture::SetFileNames(const KyFixedString& fileName) {
    m_kFilename = StandardizeFileName(fileName);
    // Derived from the standardized name, so the order of the two lines matters. The first name
    // serves for lookup by name and for saving, the second for reading the file.
    m_kPlatformFilename = KyImageConverter::GetPlatformFileName(m_kFilename);
}

// Null means that memory ran out or the renderer refused the texture. A texture without renderer
// data is still a success when preloading is off or no renderer exists yet.
KySourceTexture* KySourceTexture::Create(const KyFixedString& fileName, const FormatRequest& request,
                                         bool directLoadHint, bool persistent, bool isStatic) {
    KySourceTexture* texture = new (std::nothrow) KySourceTexture();
    if (texture == nullptr) return nullptr;
    texture->m_kFormatRequest = request;
    texture->m_bLoadDirectToRendererHint = directLoadHint;
    texture->m_bSrcRendererDataIsPersistent = persistent;
    texture->m_bStatic = isStatic;
    texture->SetFileNames(fileName);
    // Comes after all the fields are set, because the renderer is handed the texture itself and
    // builds from what it finds there. The new object has not been given out yet, so a failure can
    // delete it directly.
    if (s_preload && !texture->CreateRendererData()) {
        delete texture;
        return nullptr;
    }
    return texture;
}

// A texture made this way has no file name: FindByFileName passes over it, and ReadTexelsFromFile
// cannot bring its texels back once they are released.
KySourceTexture* KySourceTexture::Create(KyPixelData* pixelData, const FormatRequest& request, bool isStatic) {
    KySourceTexture* texture = new (std::nothrow) KySourceTexture();
    if (texture == nullptr) return nullptr;
    texture->m_kFormatRequest = request;
    texture->m_bStatic = isStatic;
    texture->m_spSrcPixelData = pixelData;
    if (s_preload && !texture->CreateRendererData()) {
        delete texture;
        return nullptr;
    }
    return texture;
}

KySourceTexture* KySourceTexture::CreateNoiseTexture(uint32_t edge, uint32_t seed) {
    if (edge == 0) return nullptr;
    KyPointer<KyPixelData> data = KyPixelData::Create(edge, edge, KyPixelFormat::FMT_I8, 1);
    if (!data) return nullptr;
    uint8_t* texels = data->GetPixels();
    uint32_t state = seed;
    for (uint32_t i = 0; i < edge * edge; ++i) {
        // Unsigned arithmetic wraps at 32 bits, which this generator relies on, so the same seed
        // gives the same texture each time.
        state = state * 214013u + 2531011u;
        // Takes 15 bits from the upper half of the state and keeps their top eight, giving 0 to
        // 255. Seed 0 draws 38, 7719 and 21238, so the first texels are 0, 60 and 165.
        texels[i] = static_cast<uint8_t>(((state >> 16) & 0x7FFF) >> 7);
    }
    FormatRequest request;
    request.m_ePixelLayout = LAYOUT_SINGLE_8;
    request.m_eAlphaFormat = ALPHA_NONE;
    request.m_eMipMapped = MIPMAP_AUTO;
    // Marked static, so the texels can be released after the upload; the local pointer keeps them
    // alive until the texture holds its own reference.
    return Create(data, request, true);
}

// The renderer's data is asked first because it may be all that is left once the texels are
// released. The result is 0 while nothing is loaded. GetHeight uses the same order, and the two
// must agree or they could describe different sources.
uint32_t KySourceTexture::GetWidth() const {
    if (m_spRendererData) return m_spRendererData->GetWidth();
    if (m_spSrcPixelData) return m_spSrcPixelData->GetWidth(0);
    if (m_spPersistentSrcRendererData) return m_spPersistentSrcRendererData->GetLevelWidth(0);
    return 0;
}

uint32_t KySourceTexture::GetHeight() const {
    if (m_spRendererData) return m_spRendererData->GetHeight();
    if (m_spSrcPixelData) return m_spSrcPixelData->GetHeight(0);
    if (m_spPersistentSrcRendererData) return m_spPersistentSrcRendererData->GetLevelHeight(0);
    return 0;
}

void KySourceTexture::ReadTexelsFromFile() {
    // Texels already present, plain or stored for a platform, are kept, so repeated calls do not
    // read the file again.
    if (!m_kFilename.Exists() || m_kFilename.GetLength() == 0 || m_spSrcPixelData || m_spPersistentSrcRendererData)
        return;
    KyImageConverter* converter = KyImageConverter::GetImageConverter();
    // Without a converter the pixel data simply stays null; the caller has to look at it to learn
    // whether reading worked.
    if (converter != nullptr) m_spSrcPixelData = converter->ReadImageFile(m_kPlatformFilename, nullptr);
}

void KySourceTexture::ReleaseTexels() {
    // Drops just this texture's reference to the plain pixel data; texels stored for a platform
    // stay.
    m_spSrcPixelData = nullptr;
}

bool KySourceTexture::CreateRendererData() {
    KyRenderer* renderer = KyRenderer::GetRenderer();
    // Having no renderer is not a failure, so textures can be made and loaded before one exists.
    if (renderer == nullptr) return true;
    if (!renderer->CreateSourceTextureRendererData(this)) return false;
    // Limited to static textures whose renderer data really came into being: a non-static one
    // keeps its texels, and without renderer data they would still be needed.
    if (s_releaseAfterUpload && m_spRendererData && m_bStatic) ReleaseTexels();
    return true;
}

KyObject* KySourceTexture::FindByFileName(const char* name, KyObject* skip) {
    if (name == nullptr) return nullptr;
    // Held for the whole walk, so the list cannot change between one texture and the next.
    tov::ScopedLock hold(GetListLock());
    for (KyTexture* texture = GetFirstTexture(); texture != nullptr; texture = texture->GetNextTexture()) {
        // A texture whose last reference went is on its way out.
        if (texture == skip || texture->GetRefCount() == 0) continue;
        const auto* source = KyDynamicCast<KySourceTexture>(texture);
        // Compares with the name as stored, not with the platform path, and ignores nothing but
        // case, so the caller's separators must be those of the stored name.
        if (source != nullptr && source->m_kFilename.Exists() && source->m_kFilename.EqualsNoCase(name))
            return texture;
    }
    return nullptr;
}

// ---- File record

void KySourceTexture::LoadNamesAndLink(KyStream& stream) {
    // Non-zero says that the record carries no texels and they are to be found in a file;
    // SaveBinary writes it.
    uint8_t external = 0;
    stream.Read(external);
    KyFixedString name;
    if (stream.GetFileVersion() >= kVersionNameInTable) stream.LoadFixedString(name);
    else stream.LoadCStringToFixedString(name);
    // Read for external textures too: the link is part of the record, and ResolveLinks takes up
    // one for each texture.
    stream.ReadLinkID();
    m_kFilename = name;
    if (m_kFilename.Exists() && m_kFilename.GetLength() != 0)
        m_kPlatformFilename = KyImageConverter::GetPlatformFileName(m_kFilename);
    // After a read error the name may be nonsense and must not enter the shared table.
    if (!stream.IsDamaged()) ShareThroughTable(stream, external != 0);
}

// Makes textures of one stream that name the same file share one object: the first enters the
// table, and a later one has itself replaced by it. A texture with its texels in the record is
// entered under its stored name, an external one under the path where its file was found.
void KySourceTexture::ShareThroughTable(KyStream& stream, bool external) {
    if (!m_kPlatformFilename.Exists() || m_kPlatformFilename.GetLength() == 0) return;
    if (!external) {
        if (KyPointer<KyObject> known = stream.GetTexture(m_kPlatformFilename, this)) stream.ReplaceCurrentObject(known, false);
        else stream.SetTexture(m_kPlatformFilename, this);
        return;
    }
    KySearchPath& search = stream.GetSearchPath();
    search.SetFilePath(m_kPlatformFilename);
    char candidate[KySearchPath::kMaxPath + 1];
    search.Reset();
    // The first pass asks the table about each possible path without touching the disk, so a
    // texture already loaded from any of them is preferred to opening a file.
    while (search.GetNextSearchPath(candidate, sizeof(candidate))) {
        if (candidate[0] == '\0') continue;
        if (KyPointer<KyObject> known = stream.GetTexture(candidate, this)) {
            m_kPlatformFilename = KyFixedString(candidate);
            stream.ReplaceCurrentObject(known, false);
            return;
        }
    }
    // The first pass used up the search, so it has to start over. This pass takes the first path
    // with an existing file; if there is none, the name stays as stored and the texture is not
    // entered in the table.
    search.Reset();
    while (search.GetNextSearchPath(candidate, sizeof(candidate))) {
        if (!FileExists(candidate)) continue;
        m_kPlatformFilename = KyFixedString(candidate);
        stream.SetTexture(candidate, this);
        return;
    }
}

void KySourceTexture::LoadPreferences(KyStream& stream, bool withPersistentFlag) {
    stream.Read(m_kFormatRequest.m_ePixelLayout);
    stream.Read(m_kFormatRequest.m_eMipMapped);
    stream.Read(m_kFormatRequest.m_eAlphaFormat);
    stream.Read(m_bStatic);
    if (!withPersistentFlag) return;
    stream.Read(m_bLoadDirectToRendererHint);
    if (stream.GetFileVersion() >= kVersionPersistentFlag) stream.Read(m_bSrcRendererDataIsPersistent);
}

void KySourceTexture::LoadBinary(KyStream& stream) {
    KyTexture::LoadBinary(stream);
    LoadNamesAndLink(stream);
    LoadPreferences(stream, true);
}

void KySourceTexture::ResolveLinks(KyStream& stream) {
    KyTexture::ResolveLinks(stream);
    KyObject* linked = stream.ResolveLinkID();
    // The record has a single link, and the flag tells which kind of object it names. The other
    // pointer is cleared so that the texture has one source of texels at most.
    if (stream.GetFileVersion() >= kVersionPersistentFlag && m_bSrcRendererDataIsPersistent) {
        m_spPersistentSrcRendererData = KyDynamicCast<KyPersistentSrcTextureRendererData>(linked);
        m_spSrcPixelData = nullptr;
    } else {
        m_spSrcPixelData = KyDynamicCast<KyPixelData>(linked);
        m_spPersistentSrcRendererData = nullptr;
    }
}

bool KySourceTexture::RegisterForSave(KyStream& stream) {
    if (!KyTexture::RegisterForSave(stream)) return false;
    // SaveFixedString writes the name later, so the name has to be made known to the stream in
    // this earlier step.
    stream.RegisterFixedString(m_kFilename);
    // The object the record links, so the link always names a saved object.
    if (m_bSrcRendererDataIsPersistent) {
        if (m_spPersistentSrcRendererData) m_spPersistentSrcRendererData->RegisterForSave(stream);
    } else if (m_spSrcPixelData) {
        m_spSrcPixelData->RegisterForSave(stream);
    }
    return true;
}

void KySourceTexture::SaveBinary(KyStream& stream) {
    KyTexture::SaveBinary(stream);
    // Writes 1 when the texture holds no texels of either kind. A static texture whose texels were
    // released after upload is therefore saved as external and depends on its file when loaded
    // again.
    stream.Write(static_cast<uint8_t>(!m_spPersistentSrcRendererData && !m_spSrcPixelData ? 1 : 0));
    stream.SaveFixedString(m_kFilename);
    if (m_bSrcRendererDataIsPersistent) stream.SaveLinkID(m_spPersistentSrcRendererData);
    else stream.SaveLinkID(m_spSrcPixelData);
    // From here on the order is that of LoadPreferences.
    stream.Write(m_kFormatRequest.m_ePixelLayout);
    stream.Write(m_kFormatRequest.m_eMipMapped);
    stream.Write(m_kFormatRequest.m_eAlphaFormat);
    stream.Write(m_bStatic);
    stream.Write(m_bLoadDirectToRendererHint);
    stream.Write(m_bSrcRendererDataIsPersistent);
}

bool KySourceTexture::IsEqual(const KyObject* other) const {
    if (!KyTexture::IsEqual(other)) return false;
    const auto* texture = static_cast<const KySourceTexture*>(other);
    // The platform path is left out, as it depends on where the file was found and not on what the
    // texture is.
    return texture->m_kFilename == m_kFilename &&
           KyBothAbsentOrEqual<KyPixelData>(m_spSrcPixelData, texture->m_spSrcPixelData) &&
           KyBothAbsentOrEqual<KyPersistentSrcTextureRendererData>(m_spPersistentSrcRendererData,
                                                                 texture->m_spPersistentSrcRendererData) &&
           texture->m_kFormatRequest == m_kFormatRequest && texture->m_bStatic == m_bStatic &&
           texture->m_bLoadDirectToRendererHint == m_bLoadDirectToRendererHint &&
           texture->m_bSrcRendererDataIsPersistent == m_bSrcRendererDataIsPersistent;
}

void KySourceTexture::GetDebugStrings(KyDebugStringArray& strings) const {
    KyTexture::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringText("m_kFilename", m_kFilename.GetText()));
    strings.Add(KyGetDebugStringText("m_kPlatformFilename", m_kPlatformFilename.GetText()));
    strings.Add(KyGetDebugStringUInt("Width", GetWidth()));
    strings.Add(KyGetDebugStringUInt("Height", GetHeight()));
}

void KySourceTexture::FinishLinks(KyStream& stream) {
    KyTexture::FinishLinks(stream);
    if (!s_preload) return;
    if (m_kFilename.Exists() && m_kFilename.GetLength() != 0) {
        // No texture is excluded from this lookup, so the table may answer with this very object.
        // Another one means that this texture was replaced while names were read, and renderer
        // data for it would be wasted.
        KyPointer<KyObject> known = stream.GetTexture(m_kPlatformFilename, nullptr);
        if (known != nullptr && known != this) return;
    }
    // Taken before the renderer is called, so loads that finish on several threads create their
    // data one at a time. A failure does not stop the load.
    tov::ScopedLock hold(KyStream::GetStreamLock());
    CreateRendererData();
}

// =====================================================================
// KySourceCubeMap
// =====================================================================

KySourceCubeMap::KySourceCubeMap() = default;
KySourceCubeMap::~KySourceCubeMap() = default;

KySourceCubeMap* KySourceCubeMap::Create(const KyFixedString& fileName, const FormatRequest& request, bool isStatic) {
    KySourceCubeMap* cube = new (std::nothrow) KySourceCubeMap();
    if (cube == nullptr) return nullptr;
    cube->m_kFormatRequest = request;
    cube->m_bStatic = isStatic;
    cube->SetFileNames(fileName);
    if (GetPreload() && !cube->CreateRendererData()) {
        delete cube;
        return nullptr;
    }
    return cube;
}

void KySourceCubeMap::ReadTexelsFromFile() {
    if (m_spSrcPixelData || !m_kFilename.Exists() || m_kFilename.GetLength() == 0) return;
    KyImageConverter* converter = KyImageConverter::GetImageConverter();
    if (converter != nullptr) m_spSrcPixelData = converter->ReadImageFile(m_kPlatformFilename, nullptr);
}

// Unlike the base version, this keeps the texels after a successful upload, even for a static cube
// map.
bool KySourceCubeMap::CreateRendererData() {
    KyRenderer* renderer = KyRenderer::GetRenderer();
    return renderer == nullptr || renderer->CreateSourceCubeMapRendererData(this);
}

// Copies separate face images into one block with the faces in array order. Face 0 sets the size,
// format, level count and palette for the whole cube. A missing face makes it fail before anything
// is changed, and the texture's own pixel data is replaced only at the end.
bool KySourceCubeMap::AssembleFaces(KyPixelData* const faces[kFaces]) {
    for (uint32_t f = 0; f < kFaces; ++f) {
        if (faces[f] == nullptr) return false;
    }
    const KyPixelData& first = *faces[0];
    KyPointer<KyPixelData> cube = KyPixelData::Create(first.GetWidth(0), first.GetHeight(0), first.GetPixelFormat(),
                                                      first.GetNumMipmapLevels(), kFaces);
    if (!cube || first.GetNumMipmapLevels() == 0) return false;
    cube->SetPalette(first.GetPalette());
    for (uint32_t f = 0; f < kFaces; ++f) {
        const KyPixelData& source = *faces[f];
        // Levels beyond those of the cube are dropped: with four levels in face 0, a face of five
        // gives its first four, and a face of three fills three.
        const uint32_t levels = std::min(source.GetNumMipmapLevels(), cube->GetNumMipmapLevels());
        for (uint32_t l = 0; l < levels; ++l) {
            // A face of another size or format gives only what fits.
            const uint32_t bytes = std::min(source.GetSizeInBytes(l), cube->GetSizeInBytes(l));
            std::memcpy(cube->GetPixels(l, f), source.GetPixels(l, 0), bytes);
        }
    }
    m_spSrcPixelData = cube;
    return true;
}

// Reads one image per face and joins them, all or nothing: a null name or a face without a
// readable file leaves the cube map as it was.
bool KySourceCubeMap::LoadFaceFiles(const char* const faceNames[kFaces], KySearchPath& searchPath) {
    KyImageConverter* converter = KyImageConverter::GetImageConverter();
    if (converter == nullptr) return false;
    // These hold the images until AssembleFaces has copied them; the plain pointers further down
    // own nothing.
    KyPointer<KyPixelData> read[kFaces];
    for (uint32_t f = 0; f < kFaces; ++f) {
        if (faceNames[f] == nullptr) return false;
        const KyFixedString name =
            KyImageConverter::GetPlatformFileName(StandardizeFileName(KyFixedString(faceNames[f])));
        searchPath.SetFilePath(name);
        searchPath.Reset();
        char candidate[KySearchPath::kMaxPath + 1];
        // A file that exists but cannot be read does not end the search; the next path gets its
        // turn.
        while (!read[f] && searchPath.GetNextSearchPath(candidate, sizeof(candidate))) {
            if (FileExists(candidate)) read[f] = converter->ReadImageFile(candidate, nullptr);
        }
        if (!read[f]) return false;
    }
    KyPixelData* faces[kFaces];
    for (uint32_t f = 0; f < kFaces; ++f) faces[f] = read[f];
    return AssembleFaces(faces);
}

void KySourceCubeMap::LoadBinary(KyStream& stream) {
    if (stream.GetFileVersion() >= kVersionCubeRecord) {
        KySourceTexture::LoadBinary(stream);
        return;
    }
    KyTexture::LoadBinary(stream);
    // Tells ResolveLinks that this record holds a link for each face and not the single one of
    // newer records.
    m_bOldFaceLinks = true;
    uint8_t external = 0;
    stream.Read(external);
    char* names[kFaces] = {};
    // Each text is allocated by the stream and freed at the end of this function, so no return may
    // be put in between.
    for (char*& name : names) name = stream.LoadCString();
    // Read even when the faces come from files, since the links stand in the record either way.
    for (uint32_t f = 0; f < kFaces; ++f) stream.ReadLinkID();
    LoadPreferences(stream, false);
    if (external != 0 && !stream.IsDamaged()) LoadFaceFiles(names, stream.GetSearchPath());
    for (char* name : names) tov::Free(name);
}

void KySourceCubeMap::ResolveLinks(KyStream& stream) {
    if (!m_bOldFaceLinks) {
        KySourceTexture::ResolveLinks(stream);
        return;
    }
    KyTexture::ResolveLinks(stream);
    KyPointer<KyPixelData> linked[kFaces];
    // All face links are taken up before the early return below, or the objects after this one
    // would get the wrong links.
    for (KyPointer<KyPixelData>& face : linked) face = KyDynamicCast<KyPixelData>(stream.ResolveLinkID());
    // Faces already read from files win over linked ones.
    if (m_spSrcPixelData) return;
    KyPixelData* faces[kFaces];
    for (uint32_t f = 0; f < kFaces; ++f) faces[f] = linked[f];
    // If a link is missing or names another kind of object, assembling fails and the cube map
    // stays without texels while the load goes on.
    AssembleFaces(faces);
}

bool KySourceCubeMap::IsEqual(const KyObject* other) const {
    return KySourceTexture::IsEqual(other);
}

void KySourceCubeMap::GetDebugStrings(KyDebugStringArray& strings) const {
    KySourceTexture::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(ms_RTTI.GetName()));
}

void KySourceCubeMap::FinishLinks(KyStream& stream) {
    // Calls KyTexture directly and passes over KySourceTexture, whose version would create
    // renderer data itself before the call below does.
    KyTexture::FinishLinks(stream);
    if (!GetPreload()) return;
    tov::ScopedLock hold(KyStream::GetStreamLock());
    CreateRendererData();
}
