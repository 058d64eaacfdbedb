// The recording renderer's log and injected failures.
#include "engine/testsupport/RecordingRenderer.h"

#include <cstring>
#include <utility>

#include "engine/main/image/KyImageConverter.h"
#include "engine/main/render/KyRenderedTexture.h"
#include "engine/main/render/KySourceTexture.h"
#include "engine/main/scene/KyRenderObject.h"
#include "tov/Files/File.h"

namespace kytest {

const KyPixelFormat RecordingRenderer::kTargetFormat = KyPixelFormat::FMT_B8G8R8A8;
const KyPixelFormat RecordingRenderer::kDepthFormat(KyPixelFormat::KIND_DEPTH_STENCIL, KyPixelFormat::ROLE_NONE,
                                                    KyPixelFormat::VALUE_UNKNOWN, 32);

namespace {

// The error kinds a renderer gives textures (cubes: k + 5).
constexpr uint32_t kErrorCannotConvert = KyTexture::kErrorKindBase + 4;
constexpr uint32_t kErrorNotFound = KyTexture::kErrorKindBase + 5;
constexpr uint32_t kErrorNotSupported = KyTexture::kErrorKindBase + 7;
constexpr uint32_t kErrorCannotLoad = KyTexture::kErrorKindBase + 8;
// Added to a plain error kind to get the one for cubes: not found is base + 5 for a texture and
// base + 10 for a cube.
constexpr uint32_t kCubeErrorOffset = 5;
// Already a cube kind, so ChooseTexels assigns it without the offset.
constexpr uint32_t kErrorCubeShape = KyTexture::kErrorKindBase + 11;

// Clearing the lowest set bit leaves 0 for a power of two: 64 & 63 is 0, while 48 & 47 is 32. Zero
// would pass that test, so it is excluded separately.
bool IsPowerOfTwo(uint32_t value) {
    return value != 0 && (value & (value - 1)) == 0;
}

// Pixel data of stored texels made for this kind of device.
KyPointer<KyPixelData> TexelsOfStoredData(const KyPersistentSrcTextureRendererData& stored) {
    const uint32_t platform = stored.GetTargetPlatform();
    if (platform != KyPersistentSrcTextureRendererData::kGeneric &&
        platform != KyPersistentSrcTextureRendererData::kDX9)
        return nullptr;
    KyPointer<KyPixelData> data =
        KyPixelData::Create(stored.GetLevelWidth(0), stored.GetLevelHeight(0), stored.GetPixelFormat(),
                            stored.GetNumMipmapLevels(), stored.GetFaces());
    // The single memcpy below covers all levels and faces at once, which is valid only if both
    // sides lay them out alike. A different face size shows that they do not, and the stored
    // texels are refused.
    if (!data || data->GetFaceSize() != stored.GetFaceSize() || stored.GetPixels() == nullptr) return nullptr;
    std::memcpy(data->GetPixels(0, 0), stored.GetPixels(), static_cast<size_t>(data->GetTotalSizeInBytes()));
    data->SetPalette(stored.GetPalette());
    return data;
}

}  // namespace

RecordingShader::RecordingShader(RecordingRenderer* renderer, const char* name) : m_pkRenderer(renderer) {
    SetName(KyFixedString(name));
    Initialize();
}

bool RecordingShader::PrepareGeometry(KyRenderObject*, KyMaterialInstance*) {
    ++prepared;
    return !refuse;
}

void RecordingShader::RenderMeshes(KyRenderObject* const* objects, uint32_t count) {
    // RenderBatch is virtual, so with a DeviceRenderer this call is also what draws the boxes.
    if (m_pkRenderer != nullptr) m_pkRenderer->RenderBatch(this, objects, count);
}

RecordingMaterial::RecordingMaterial(const char* name, KyShader* shader)
    : KyMaterial(KyFixedString(name)), m_spShader(shader) {}

// The shader receives this while the renderer is still being built, so its constructor may store
// the pointer but must not call through it. Members initialise in declaration order, so the shader
// has to be declared before the material that takes it.
RecordingRenderer::RecordingRenderer()
    : m_spShader(new RecordingShader(this, "RecordingShader")),
      m_spMaterial(new RecordingMaterial("RecordingMaterial", m_spShader)) {}

RecordingRenderer::~RecordingRenderer() = default;

void RecordingRenderer::ApplyDefaultMaterial(KyRenderObject* renderObject) {
    if (renderObject != nullptr)
        renderObject->ApplyMaterialAndActivate(m_spMaterial, KyMaterialInstance::kNoExtraData);
}

bool RecordingRenderer::PrecacheShader(KyRenderObject* renderObject) {
    // These failures have their own counter, apart from FailNext. They are taken before the object
    // is looked at, so a null object uses one up as well.
    if (m_precacheFailures > 0) {
        --m_precacheFailures;
        return false;
    }
    return renderObject != nullptr && renderObject->GetActiveShader() != nullptr;
}

void RecordingRenderer::RenderBatch(const KyShader* shader, KyRenderObject* const* objects, uint32_t count) {
    // Draws fail on no request: without the log there is nothing to keep.
    if (!m_recording) return;
    Record record{Call::kRenderBatch};
    record.shader = shader;
    record.objects.assign(objects, objects + count);
    Log(record);
}

// Flattens mesh and batch records in log order. An unnamed object gives an empty string, so
// positions still match the draws: a batch of A and an unnamed object, then a mesh B, gives "A",
// "", "B".
std::vector<std::string> RecordingRenderer::DrawnNames() const {
    std::vector<std::string> names;
    for (const Record& record : m_log) {
        if (record.call != Call::kRenderMesh && record.call != Call::kRenderBatch) continue;
        for (const KyRenderObject* object : record.objects)
            names.push_back(object->GetName().Exists() ? object->GetName().GetText() : "");
    }
    return names;
}

bool RecordingRenderer::Log(Record record) {
    // Pass runs whether or not the record is kept, so a request that gets here fails the same way
    // with recording off.
    record.succeeded = Pass(record.call);
    if (m_recording) m_log.push_back(std::move(record));
    return record.succeeded;
}

// Takes one pending failure per call, so callers must run it just once per request. After
// FailNext(Call::kClear, 2) the next two clears are marked as failed and the third passes.
bool RecordingRenderer::Pass(Call call) {
    uint32_t& failures = m_failures[static_cast<int>(call)];
    if (failures == 0) return true;
    --failures;
    return false;
}

// The counterpart of Log for calls without arguments: the record is built in place in the log.
bool RecordingRenderer::LogPlain(Call call) {
    const bool succeeded = Pass(call);
    if (m_recording) {
        m_log.emplace_back(call);
        m_log.back().succeeded = succeeded;
    }
    return succeeded;
}

// Returns copies in log order, so the result stays valid when the log grows.
std::vector<RecordingRenderer::Record> RecordingRenderer::Find(Call call) const {
    std::vector<Record> found;
    for (const Record& record : m_log)
        if (record.call == call) found.push_back(record);
    return found;
}

void RecordingRenderer::FailNext(Call call, uint32_t times) {
    // Adds to the failures still pending instead of replacing them.
    m_failures[static_cast<int>(call)] += times;
}

KyRenderTargetGroup* RecordingRenderer::GetGroup(uint32_t index) {
    if (index >= kGroupCount) return nullptr;
    // Groups are made at the first request, so a slot in m_groups is null until then.
    if (!m_groups[index]) m_groups[index] = KyRenderTargetGroup::Create(0u, this);
    return m_groups[index];
}

int32_t RecordingRenderer::GroupNumber(const KyRenderTargetGroup* group) const {
    if (group == nullptr) return -1;
    for (uint32_t i = 0; i < kGroupCount; ++i)
        if (m_groups[i].Get() == group) return static_cast<int32_t>(i);
    return -1;
}

KyRenderTargetGroup* RecordingRenderer::GetDefaultRenderTargetGroup() const {
    // Group 0 may first have to be created, which changes m_groups although this method is const.
    return const_cast<RecordingRenderer*>(this)->GetGroup(0);
}

bool RecordingRenderer::ReleasePropertyRendererData(KyProperty* property) {
    ++releasedProperties;
    return true;
}

bool RecordingRenderer::ReleaseEffectRendererData(KyDynamicEffect* effect) {
    ++releasedEffects;
    return true;
}

// ---- Textures and buffers

bool RecordingRenderer::IsDepthBufferCompatible(Ky2DBuffer* buffer, KyDepthStencilBuffer* depthBuffer) {
    // Only the sizes are compared; format and multisampling play no part.
    return buffer != nullptr && depthBuffer != nullptr && buffer->GetWidth() == depthBuffer->GetWidth() &&
           buffer->GetHeight() == depthBuffer->GetHeight();
}

bool RecordingRenderer::ReleaseTextureRendererData(KyTexture* texture) {
    if (texture == nullptr) return false;
    texture->SetRendererData(nullptr);
    return true;
}

bool RecordingRenderer::ReleaseAllTextureRendererData() {
    // Held over the whole walk, so that the list cannot change between reading a texture and
    // moving to the next one.
    tov::ScopedLock hold(KyTexture::GetListLock());
    for (KyTexture* texture = KyTexture::GetFirstTexture(); texture != nullptr; texture = texture->GetNextTexture())
        texture->SetRendererData(nullptr);
    return true;
}

// One counter serves source textures, rendered textures and depth-stencil buffers alike. It is
// separate from the failures Pass hands out, as these creations write no log record.
bool RecordingRenderer::TakeFailure() {
    if (failTextures == 0) return false;
    --failTextures;
    return true;
}

// Looks first at the source's own pixel data, then at its stored renderer data. errorKind is
// written only when null is returned, and tells MakeTextureData which error image to use.
KyPointer<KyPixelData> RecordingRenderer::ChooseTexels(KyTexture* texture, bool cube, uint32_t& errorKind) {
    auto* source = KyDynamicCast<KySourceTexture>(texture);
    if (source == nullptr) {
        errorKind = kErrorCannotConvert;
        return nullptr;
    }
    source->ReadTexelsFromFile();
    KyPointer<KyPixelData> texels = source->GetSourcePixelData();
    if (!texels && source->GetPersistentSourceRendererData() != nullptr) {
        // Stored data that cannot be used ends the search here: the file checks in the next branch
        // are for sources with neither texels nor stored data.
        texels = TexelsOfStoredData(*source->GetPersistentSourceRendererData());
        if (!texels) errorKind = kErrorCannotConvert;
    } else if (!texels) {
        const char* name = source->GetPlatformSpecificFilename().GetText();
        KyImageConverter* converter = KyImageConverter::GetImageConverter();
        // The checks run from the earliest cause to the latest: no file, no converter able to read
        // it, and last a load that failed although the file looked readable.
        if (name == nullptr || !tov::File::Access(name, 0)) errorKind = kErrorNotFound;
        else if (converter == nullptr || !converter->CanReadFile(name)) errorKind = kErrorNotSupported;
        else errorKind = kErrorCannotLoad;
    }
    if (!cube) return texels;
    if (!texels) {
        // Adding is enough because each branch above that leaves texels null has already set
        // errorKind.
        errorKind += kCubeErrorOffset;
    } else if (texels->GetFaces() != 6 || texels->GetWidth(0) != texels->GetHeight(0) ||
               !IsPowerOfTwo(texels->GetWidth(0))) {
        // Six faces of 48 x 48 end up here: they are square, but 48 is not a power of two.
        errorKind = kErrorCubeShape;
        texels = nullptr;
    }
    return texels;
}

// Unusable texels do not fail the request: the texture gets an error image, the kind goes into
// errorKinds and the result is still true. False is left for a null texture, an injected failure,
// a missing error image or a maker that returns null.
bool RecordingRenderer::MakeTextureData(KyTexture* texture, bool cube) {
    // The null check comes first, so a null texture does not use up an injected failure.
    if (texture == nullptr || TakeFailure()) return false;
    uint32_t errorKind = 0;
    KyPointer<KyPixelData> texels = ChooseTexels(texture, cube, errorKind);
    // A device takes colour as 32-bit BGRA and keeps blocks as they are.
    if (texels && m_pkMaker != nullptr && !texels->GetPixelFormat().IsCompressed() &&
        texels->GetPixelFormat() != kTargetFormat) {
        // Conversion builds new pixel data, so the texture's mipmap request has to be settled
        // here; MIPMAP_AUTO follows the default of KySourceTexture.
        const KyTexture::FormatRequest& request = texture->GetFormatRequest();
        const bool mipmap = request.m_eMipMapped == KyTexture::MIPMAP_ON ||
                            (request.m_eMipMapped == KyTexture::MIPMAP_AUTO && KySourceTexture::GetDefaultMipmapping());
        KyImageConverter* converter = KyImageConverter::GetImageConverter();
        // A missing converter leaves texels null as well, and the error path below takes over.
        texels = converter != nullptr ? converter->ConvertPixelData(*texels, kTargetFormat, nullptr, mipmap) : nullptr;
        if (!texels) errorKind = cube ? kErrorCannotConvert + kCubeErrorOffset : kErrorCannotConvert;
    }
    if (!texels) {
        Message("texture \"%s\" cannot be made: error texture %u",
                texture->GetName().Exists() ? texture->GetName().GetText() : "", errorKind - KyTexture::kErrorKindBase);
        errorKinds.push_back(errorKind);
        // The error texels skip the conversion above, so with a maker they must already be in a
        // format it accepts.
        texels = KyTexture::GetErrorTexturePixelData(texture, errorKind);
        if (!texels) return false;
    }
    KyPointer<KyTextureRendererData> data =
        m_pkMaker != nullptr ? m_pkMaker->MakeTexture(texture, *texels, cube) : new KyTextureRendererData();
    if (!data) return false;
    data->SetTexture(texture);
    data->SetSize(texels->GetWidth(0), texels->GetHeight(0));
    data->SetPixelFormat(texels->GetPixelFormat());
    texture->SetRendererData(data);
    ++texturesMade;
    return true;
}

bool RecordingRenderer::MakeRenderedData(KyTexture* texture, Ky2DBuffer* const* buffers, uint32_t faces,
                                         uint32_t multisample) {
    // The first buffer's size stands for all faces, and the entries up to faces must be non-null
    // because both paths below write to them.
    if (texture == nullptr || buffers[0] == nullptr || TakeFailure()) return false;
    const uint32_t width = buffers[0]->GetWidth(), height = buffers[0]->GetHeight();
    KyPointer<KyTextureRendererData> data;
    if (m_pkMaker != nullptr) {
        // A maker gives the buffers their renderer data itself; without one the loop below does
        // it. ValidateRenderTargetGroup looks for that data before a group is drawn into.
        data = m_pkMaker->MakeRenderedTexture(texture, width, height, &kTargetFormat, multisample, buffers, faces);
    } else {
        data = new KyTextureRendererData();
        for (uint32_t f = 0; f < faces; ++f)
            buffers[f]->SetRendererData(new Ky2DBuffer::RendererData(&kTargetFormat, multisample));
    }
    if (!data) return false;
    data->SetTexture(texture);
    data->SetSize(width, height);
    data->SetPixelFormat(kTargetFormat);
    texture->SetRendererData(data);
    ++texturesMade;
    return true;
}

bool RecordingRenderer::CreateSourceTextureRendererData(KyTexture* texture) {
    return MakeTextureData(texture, false);
}

bool RecordingRenderer::CreateSourceCubeMapRendererData(KyTexture* texture) {
    return MakeTextureData(texture, true);
}

bool RecordingRenderer::CreateRenderedTextureRendererData(KyTexture* texture, uint32_t multisample) {
    auto* rendered = KyDynamicCast<KyRenderedTexture>(texture);
    if (rendered == nullptr) return false;
    Ky2DBuffer* buffers[1] = {rendered->GetBuffer()};
    return MakeRenderedData(texture, buffers, 1, multisample);
}

bool RecordingRenderer::CreateRenderedCubeMapRendererData(KyTexture* texture) {
    auto* cube = KyDynamicCast<KyRenderedCubeMap>(texture);
    if (cube == nullptr) return false;
    Ky2DBuffer* buffers[KyRenderedCubeMap::kFaces];
    for (uint32_t f = 0; f < KyRenderedCubeMap::kFaces; ++f) buffers[f] = cube->GetFaceBuffer(f);
    return MakeRenderedData(texture, buffers, KyRenderedCubeMap::kFaces, 0);
}

bool RecordingRenderer::CreateDepthStencilRendererData(KyDepthStencilBuffer* buffer, const KyPixelFormat* format,
                                                       uint32_t multisample) {
    // Null arguments are refused before TakeFailure, so they leave the injected failures pending.
    // The maker can count on a non-null format.
    if (buffer == nullptr || format == nullptr || TakeFailure()) return false;
    KyPointer<Ky2DBuffer::RendererData> data =
        m_pkMaker != nullptr ? m_pkMaker->MakeDepthStencil(buffer->GetWidth(), buffer->GetHeight(), format, multisample)
                             : new Ky2DBuffer::RendererData(format, multisample);
    if (!data) return false;
    buffer->SetRendererData(data);
    return true;
}

bool RecordingRenderer::CreateGPUProgramCache(KyMaterial* material, bool autoSave, bool, bool, bool,
                                              const char* directory) {
    // Keeps the request for tests to look at; no cache is written here.
    cachedMaterials.push_back(material);
    lastCacheAutoSave = autoSave;
    lastCacheDirectory = directory;
    return true;
}

bool RecordingRenderer::BeginFrameImpl() {
    return LogPlain(Call::kBeginFrame);
}

bool RecordingRenderer::EndFrameImpl() {
    return LogPlain(Call::kEndFrame);
}

bool RecordingRenderer::DisplayFrameImpl() {
    return LogPlain(Call::kDisplayFrame);
}

void RecordingRenderer::ClearBufferImpl(const KyRect* rect, uint32_t clearMode) {
    // Taken before the recording check, so a requested failure is used up even when nothing is
    // logged.
    const bool succeeded = Pass(Call::kClear);
    if (!m_recording) return;
    Record& record = m_log.emplace_back(Call::kClear);
    record.clearMode = clearMode;
    record.color = m_background;
    record.hasRect = rect != nullptr;
    if (rect != nullptr) record.rect = *rect;
    record.succeeded = succeeded;
}

void RecordingRenderer::SetCameraDataImpl(const KyPoint3& location, const KyPoint3& direction, const KyPoint3& up,
                                          const KyPoint3& right, const KyFrustum& frustum, const KyRect& viewport) {
    Record record{Call::kSetCamera};
    record.location = location;
    record.direction = direction;
    record.up = up;
    record.right = right;
    record.frustum = frustum;
    record.viewport = viewport;
    // Kept even when recording is off, because GetCameraDataImpl answers from it.
    m_camera = record;
    Log(record);
}

void RecordingRenderer::SetScissorRectImpl(const KyRect* rect) {
    Record record{Call::kScissor};
    // hasRect tells a null rectangle from a given one, as rect is not filled in for null.
    record.hasRect = rect != nullptr;
    if (rect != nullptr) record.rect = *rect;
    Log(record);
}

void RecordingRenderer::SetScreenSpaceCameraDataImpl(const KyRect* viewport) {
    Record record{Call::kScreenSpaceCamera};
    record.hasRect = viewport != nullptr;
    // The viewport goes into the record's rect and not its viewport field. m_camera is left alone,
    // so GetCameraDataImpl keeps giving the last camera set through SetCameraDataImpl.
    if (viewport != nullptr) record.rect = *viewport;
    Log(record);
}

void RecordingRenderer::GetCameraDataImpl(KyPoint3& location, KyPoint3& direction, KyPoint3& up, KyPoint3& right,
                                          KyFrustum& frustum, KyRect& viewport) {
    location = m_camera.location;
    direction = m_camera.direction;
    up = m_camera.up;
    right = m_camera.right;
    frustum = m_camera.frustum;
    viewport = m_camera.viewport;
}

bool RecordingRenderer::ValidateRenderTargetGroup(KyRenderTargetGroup* group) {
    if (GroupNumber(group) >= 0) return true;
    // Other groups are drawn into only when each buffer has its surface.
    if (group == nullptr || group->GetBufferCount() == 0) return false;
    for (uint32_t i = 0; i < group->GetBufferCount(); ++i)
        if (group->GetBufferRendererData(i) == nullptr) return false;
    return true;
}

bool RecordingRenderer::BeginUsingRenderTargetGroupImpl(KyRenderTargetGroup* group, uint32_t clearMode) {
    // The record is written before the group is validated, so refused groups are in the log too,
    // and its succeeded flag reflects injected failures alone. m_current changes only when both
    // checks pass.
    const bool succeeded = Pass(Call::kBeginGroup);
    if (m_recording) {
        Record& record = m_log.emplace_back(Call::kBeginGroup);
        record.group = GroupNumber(group);
        record.target = group;
        record.clearMode = clearMode;
        record.color = m_background;
        record.succeeded = succeeded;
    }
    if (!succeeded || !ValidateRenderTargetGroup(group)) return false;
    m_current = group;
    return true;
}

bool RecordingRenderer::EndUsingRenderTargetGroupImpl(bool, uint32_t) {
    // An injected failure leaves the group current; m_last and m_current move only on success.
    if (!LogPlain(Call::kEndGroup)) return false;
    m_last = m_current;
    m_current = nullptr;
    return true;
}

void RecordingRenderer::RenderMeshImpl(KyRenderObject* renderObject) {
    // With recording off Log is not reached, so a failure requested for this call stays pending.
    if (!m_recording) return;
    Record record{Call::kRenderMesh};
    record.objects.push_back(renderObject);
    Log(record);
}

}  // namespace kytest
