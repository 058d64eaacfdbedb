// The GL device.
//
// Sections: [OBJ] backend objects; [LIFE] set-up and teardown; [TEX]
// textures and read-backs; [PROG] programs; [STATE] render states and
// uniforms; [DRAW] drawing; [COPY] clears, copies, presentation.
#include "platform/gpu/gl/GlDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gpu/DeviceFactory.h"
#include "platform/gpu/gl/GlFormats.h"

namespace gpu::detail {

// [OBJ] ------------------------------------------------------------------------
namespace {

// GL names are deleted on the device thread: a resource may be released on
// any thread, so its destructor hands the deletion to the device.
struct GlTexture final : BackendObject {
    // The link is shared, so it can outlive the device: a texture released late still has
    // something to hand its deletion to.
    std::shared_ptr<DeviceLink> link;
    GLuint name = 0;
    // Set once in TextureOf from the texture's kind. UploadImage and ReadBack choose their 2D or
    // 3D calls by it.
    GLenum target = GL_TEXTURE_2D;
    // One entry per image, indexed face * levelCount + level; a standalone surface has a single
    // entry. An image is sent again when its revision differs from the entry, so every path that
    // makes memory and GL agree must store the revision here.
    std::vector<uint32_t> uploaded;  // revision of each image on the GL side
    ~GlTexture() override {
        // The name is captured by value because this object is gone by the time the deferred call
        // runs.
        link->Defer([name = name] { glDeleteTextures(1, &name); });
    }
};

// Holds the GL copy of a vertex or index buffer. BufferOf creates it on first use and afterwards
// sends only the dirty range, so the resource's own bytes stay the master copy.
struct GlBuffer final : BackendObject {
    std::shared_ptr<DeviceLink> link;
    GLuint name = 0;
    ~GlBuffer() override {
        link->Defer([name = name] { glDeleteBuffers(1, &name); });
    }
};

// The deferred work runs only while the device lives (the link drops it
// when the device goes), so the device pointer is good when it runs.
struct GlProgram final : BackendObject {
    std::shared_ptr<DeviceLink> link;
    // Needed because deleting a program also means dropping the vertex arrays and pipelines the
    // device keyed by its id.
    GlDevice* device = nullptr;
    std::unique_ptr<GlDevice::Program> program;
    ~GlProgram() override {
        // The id and names are copied out now, since the program member is destroyed right after
        // this body. A missing program gives zeros: ids start at 1, so no cache entry matches, and
        // GL ignores the deletion of name 0.
        link->Defer([device = device, id = program ? program->id : 0, name = program ? program->name : 0,
                     buffer = program ? program->constantBuffer : 0] {
            // The caches go first, so that no pipeline or vertex array made for this program stays
            // findable once its name is deleted.
            device->ForgetProgram(id);
            glDeleteProgram(name);
            glDeleteBuffers(1, &buffer);
        });
    }
};

// Marks a declaration the device made vertex arrays for.
struct GlDeclaration final : BackendObject {
    std::shared_ptr<DeviceLink> link;
    GlDevice* device = nullptr;
    // The declaration's id, the first half of the vertex array keys. It is copied here so the
    // arrays can be found after the declaration itself is gone.
    uint64_t id = 0;
    ~GlDeclaration() override {
        link->Defer([device = device, id = id] { device->ForgetDeclaration(id); });
    }
};

// Program ids are the cache keys instead of GL names: GL may hand a deleted name to a new program,
// while an id is not given out twice. Starting at 1 leaves 0 to mean no program.
std::atomic<uint64_t> g_nextProgramId{1};

// The table is indexed by the D3DCMP value, which starts at 1 with NEVER; for example 4
// (LESSEQUAL) gives GL_LEQUAL. Index 0 and values past the table let everything pass.
GLenum CompareFunction(DWORD d3d) {
    static const GLenum kFunctions[] = {GL_ALWAYS, GL_NEVER,   GL_LESS,     GL_EQUAL, GL_LEQUAL,
                                        GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return d3d < 9 ? kFunctions[d3d] : GL_ALWAYS;
}

// The alpha flag matters only for the constant blend factor: the colour equation reads the
// constant's RGB, the alpha equation its alpha. Unlisted values become GL_ONE. The BOTH... factors
// have no case here, so ApplyRenderStates must expand them before calling.
GLenum BlendFactor(DWORD d3d, bool alpha) {
    switch (d3d) {
        case D3DBLEND_ZERO: return GL_ZERO;
        case D3DBLEND_ONE: return GL_ONE;
        case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
        case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
        case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
        case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
        case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
        case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
        case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
        case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
        case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
        case D3DBLEND_BLENDFACTOR: return alpha ? GL_CONSTANT_ALPHA : GL_CONSTANT_COLOR;
        case D3DBLEND_INVBLENDFACTOR: return alpha ? GL_ONE_MINUS_CONSTANT_ALPHA : GL_ONE_MINUS_CONSTANT_COLOR;
        default: return GL_ONE;
    }
}

// ADD and every unlisted value take the default.
GLenum BlendEquation(DWORD d3d) {
    switch (d3d) {
        case D3DBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
        case D3DBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
        case D3DBLENDOP_MIN: return GL_MIN;
        case D3DBLENDOP_MAX: return GL_MAX;
        default: return GL_FUNC_ADD;
    }
}

// Indexed by the D3DSTENCILOP value, which starts at 1. Direct3D's INCRSAT and DECRSAT (4, 5) are
// GL's clamping INCR and DECR, while its plain INCR and DECR (7, 8) wrap round, so the similar
// names must not be paired up.
GLenum StencilOperation(DWORD d3d) {
    static const GLenum kOperations[] = {GL_KEEP, GL_KEEP,     GL_ZERO,   GL_REPLACE, GL_INCR,
                                         GL_DECR, GL_INVERT,   GL_INCR_WRAP, GL_DECR_WRAP};
    return d3d < 9 ? kOperations[d3d] : GL_KEEP;
}

// Triangle lists take the default along with unlisted values. The caller passes a vertex or index
// count to GL, not Direct3D's primitive count.
GLenum PrimitiveMode(D3DPRIMITIVETYPE type) {
    switch (type) {
        case D3DPT_POINTLIST: return GL_POINTS;
        case D3DPT_LINELIST: return GL_LINES;
        case D3DPT_LINESTRIP: return GL_LINE_STRIP;
        case D3DPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
        case D3DPT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
        default: return GL_TRIANGLES;
    }
}

// Unpacks a D3DCOLOR, which holds alpha in the top byte, then red, green and blue, into GL's RGBA
// order. For example 0x80FF0000 becomes 1, 0, 0, 0.502.
void ColourFloats(D3DCOLOR colour, float out[4]) {
    out[0] = ((colour >> 16) & 255) / 255.0f;
    out[1] = ((colour >> 8) & 255) / 255.0f;
    out[2] = (colour & 255) / 255.0f;
    out[3] = (colour >> 24) / 255.0f;
}

}  // namespace

// [LIFE] -----------------------------------------------------------------------
GlDevice::GlDevice(Direct3DImpl* owner, const D3DDEVICE_CREATION_PARAMETERS& creation,
                   const D3DCAPS9& caps, std::shared_ptr<GlContext> context)
    : DeviceBase(owner, creation, caps), context_(std::move(context)) {
    context_->MakeCurrentVerified();
    // Gives Direct3D's clip volume: depth runs from 0 to 1 instead of GL's -1 to 1, and the origin
    // is at the upper left. This is context-wide state, and the winding below, the viewport and
    // the scissor boxes all count on it.
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    // With the upper-left origin GL's window rows run as Direct3D's, and a
    // triangle that turns clockwise on the screen turns clockwise there too.
    glFrontFace(GL_CW);
    // Lets the vertex program set the size of points; otherwise GL would take the fixed
    // glPointSize value.
    glEnable(GL_PROGRAM_POINT_SIZE);
    // Image rows are passed to GL and read back tightly packed. With GL's default alignment of 4,
    // a 24-bit row of 3 pixels would be taken as 12 bytes instead of 9.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The draw framebuffer keeps the bound render targets attached between draws. The read and
    // scratch ones serve single copies and fills and are emptied after each use, so those
    // operations leave the draw bindings alone.
    glCreateFramebuffers(1, &drawFramebuffer_);
    glCreateFramebuffers(1, &readFramebuffer_);
    glCreateFramebuffers(1, &scratchFramebuffer_);
    glCreateBuffers(1, &systemBuffer_);
    // Only storage is made here. UpdateSystemUniforms writes the contents before a draw, and the
    // fixed-pipeline block below is written in DoDraw.
    glNamedBufferData(systemBuffer_, sizeof(SystemUniforms), nullptr, GL_DYNAMIC_DRAW);
    glCreateBuffers(1, &fixedBuffer_);
    glNamedBufferData(fixedBuffer_, sizeof(FixedUniforms), nullptr, GL_DYNAMIC_DRAW);
    // Gets its storage in DoDraw, when user-pointer data first exceeds streamCapacity_.
    glCreateBuffers(1, &streamBuffer_);
}

GlDevice::~GlDevice() {
    // The next device draws where the context started: an adopted window
    // belongs to this device's creator.
    context_->AdoptWindow(nullptr);
    context_->MakeCurrent();
    // Dropping the state and then the swap chains releases the device's references to resources.
    // Destructors that run because of it queue their GL deletions on the link, so both steps must
    // come before RunDeferred below.
    state_ = PipelineState{};
    swapChains_.clear();
    DoReleaseBackend();
    // Runs after DoReleaseBackend, so the queued ForgetProgram and ForgetDeclaration calls find
    // emptied caches. It needs the context made current above, and the device's members must still
    // be alive.
    link_->RunDeferred();
    glDeleteFramebuffers(1, &drawFramebuffer_);
    glDeleteFramebuffers(1, &readFramebuffer_);
    glDeleteFramebuffers(1, &scratchFramebuffer_);
    glDeleteBuffers(1, &systemBuffer_);
    glDeleteBuffers(1, &fixedBuffer_);
    glDeleteBuffers(1, &streamBuffer_);
}

// Deletes what the device derived from its state: fixed programs, pipelines, vertex arrays and
// samplers. Each can be made again on demand. GL objects that belong to resources are not touched
// here; those go with their owners.
void GlDevice::DoReleaseBackend() {
    // The fixed choices hold plain pointers into fixedPrograms_, so they are cleared before the
    // programs are destroyed.
    lastFixed_[0] = lastFixed_[1] = FixedChoice{};
    for (auto& programs : fixedPrograms_) {
        for (auto& [key, program] : programs) {
            glDeleteProgram(program->name);
            glDeleteBuffers(1, &program->constantBuffer);
        }
        programs.clear();
    }
    for (auto& [key, pipeline] : pipelines_) glDeleteProgramPipelines(1, &pipeline);
    pipelines_.clear();
    for (auto& [key, array] : vertexArrays_) glDeleteVertexArrays(1, &array);
    vertexArrays_.clear();
    // These remember the last lookup by name, so they must not outlive the maps just emptied;
    // otherwise the next draw with the same key would bind a deleted object.
    lastArray_ = LastObject{};
    lastPipeline_ = LastObject{};
    for (auto& [key, sampler] : samplers_) glDeleteSamplers(1, &sampler);
    samplers_.clear();
    for (Attachment& attachment : attached_) attachment = Attachment{};
    targetsBound_ = TargetStamp{};
    noTexturesKnown_ = false;
    // Forces the next ApplyRenderStates to send every state instead of comparing with the old
    // record.
    appliedValid_ = false;
    bound_ = Bound{};
}

// Carries out the deletions that resource destructors queued, possibly from other threads. The
// context must be current first, since the work is GL calls. Bindings are forgotten only when
// RunDeferred reports that something ran, so that an ordinary draw keeps its cached bindings.
void GlDevice::RunDeferredWork() {
    context_->MakeCurrent();
    if (link_->RunDeferred()) ForgetBindings();
}

void GlDevice::ForgetBindings() {
    // Deleted names may come back for new objects: attach and bind afresh.
    for (Attachment& attachment : attached_) attachment = Attachment{};
    targetsBound_ = TargetStamp{};
    // The attachments must really be removed, not just forgotten. An unused slot's wanted
    // attachment equals the freshly reset record, so BindTargets would see no change and leave the
    // old texture attached.
    glNamedFramebufferTexture(drawFramebuffer_, GL_DEPTH_STENCIL_ATTACHMENT, 0, 0);
    for (uint32_t i = 0; i < kMaxRenderTargets; ++i) {
        glNamedFramebufferTexture(drawFramebuffer_, GL_COLOR_ATTACHMENT0 + i, 0, 0);
    }
    noTexturesKnown_ = false;
    bound_ = Bound{};
}

// [TEX] ------------------------------------------------------------------------
GLuint GlDevice::TextureOf(ResourceCore& owner, TextureCore* texture, D3DFORMAT format,
                           uint32_t width, uint32_t height) {
    // Creates the GL texture on first use and returns its name; later calls return the stored one
    // whatever arguments they pass. A format without a GL match gives 0, which callers treat as
    // failure. No pixels are sent here: Upload and AttachmentOf do that.
    auto* object = static_cast<GlTexture*>(owner.backend.get());
    if (object) return object->name;
    const GlFormat gl = GlFormatOf(format);
    if (!gl.supported) return 0;
    auto made = std::make_unique<GlTexture>();
    made->link = link_;
    uint32_t levels = 1, depth = 1;
    if (texture) {
        levels = texture->levelCount;
        depth = texture->depth;
        // A standalone surface passes no texture and keeps the 2D target with a single level.
        made->target = texture->kind == D3DRTYPE_CUBETEXTURE     ? GL_TEXTURE_CUBE_MAP
                       : texture->kind == D3DRTYPE_VOLUMETEXTURE ? GL_TEXTURE_3D
                                                                 : GL_TEXTURE_2D;
        // Starts every image at revision 0, so Upload sends those whose revision is anything else.
        made->uploaded.assign(texture->images.size(), 0);
    } else {
        made->uploaded.assign(1, 0);
    }
    glCreateTextures(made->target, 1, &made->name);
    if (made->target == GL_TEXTURE_3D) {
        // Storage is immutable: format, size and level count are settled here, and later uploads
        // only fill it.
        glTextureStorage3D(made->name, static_cast<GLsizei>(levels), gl.internalFormat,
                           static_cast<GLsizei>(width), static_cast<GLsizei>(height),
                           static_cast<GLsizei>(depth));
    } else {
        // For a cube map this one call allocates all six faces at every level.
        glTextureStorage2D(made->name, static_cast<GLsizei>(levels), gl.internalFormat,
                           static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    }
    // The swizzle makes up for formats whose channels GL stores in another place or lacks, so
    // shaders read them in Direct3D's order.
    glTextureParameteriv(made->name, GL_TEXTURE_SWIZZLE_RGBA, gl.swizzle);
    // The last level is counted from 0: a texture of 5 levels gets 4.
    glTextureParameteri(made->name, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels - 1));
    const GLuint name = made->name;
    owner.backend = std::move(made);
    return name;
}

namespace {

// The whole vertices every per-vertex stream's offset holds (of the first
// `inUse`; streams read per instance, or with no stride, do not move with the
// first vertex), as many as the draw's first vertex can take on.
int32_t VertexShift(const std::array<StreamBinding, kMaxStreams>& streams, uint32_t inUse, int32_t baseVertex) {
    // UINT32_MAX stands for no stream having limited the shift yet. The smallest whole-vertex
    // count wins, because the same shift is subtracted from every per-vertex stream and no offset
    // may go below zero.
    uint32_t shift = UINT32_MAX;
    for (uint32_t stream = 0; stream < inUse; ++stream) {
        const StreamBinding& binding = streams[stream];
        if (!binding.buffer || binding.stride == 0 || (binding.frequency & D3DSTREAMSOURCE_INSTANCEDATA)) continue;
        // Most streams start within their first vertex: no division.
        shift = std::min(shift, binding.offset < binding.stride ? 0u : binding.offset / binding.stride);
    }
    // No stream can move, for instance when all of them are per instance or have no stride.
    if (shift == UINT32_MAX) return 0;
    // Keeps baseVertex plus the shift within a 32-bit signed value, as the draw call takes it. The
    // sum is worked out in 64 bits so the check cannot overflow itself.
    const int64_t room = std::max<int64_t>(int64_t{INT32_MAX} - baseVertex, 0);
    return static_cast<int32_t>(std::min<int64_t>(shift, room));
}

// Sends one whole image to storage that TextureOf already made. The caller decides whether it is
// needed and records the revision afterwards.
void UploadImage(GLuint name, GLenum target, const ImageLevel& image, uint32_t face,
                 uint32_t level) {
    const GlFormat gl = GlFormatOf(image.format);
    const GLint lvl = static_cast<GLint>(level);
    const auto w = static_cast<GLsizei>(image.width), h = static_cast<GLsizei>(image.height);
    if (gl.compressed) {
        // Compressed images go by their total byte size, and GL requires it to match the block
        // layout of the given width, height and format.
        const auto size = static_cast<GLsizei>(image.bytes.size());
        if (target == GL_TEXTURE_2D) {
            glCompressedTextureSubImage2D(name, lvl, 0, 0, w, h, gl.internalFormat, size, image.bytes.data());
        } else {
            // Without a binding, GL addresses a cube map's faces as layers, so the face number is
            // the z offset. A volume level starts at slice 0 and sends its whole depth.
            glCompressedTextureSubImage3D(name, lvl, 0, 0, target == GL_TEXTURE_3D ? 0 : static_cast<GLint>(face), w, h,
                                          static_cast<GLsizei>(image.depth), gl.internalFormat, size,
                                          image.bytes.data());
        }
        return;
    }
    if (target == GL_TEXTURE_2D) {
        glTextureSubImage2D(name, lvl, 0, 0, w, h, gl.format, gl.type, image.bytes.data());
    } else {
        glTextureSubImage3D(name, lvl, 0, 0, target == GL_TEXTURE_3D ? 0 : static_cast<GLint>(face), w, h,
                            static_cast<GLsizei>(image.depth), gl.format, gl.type, image.bytes.data());
    }
}

}  // namespace

// Brings the GL texture up to date with memory, image by image. It is cheap when nothing changed,
// so BindTextures and AttachmentOf call it without checking first. It gives up silently if the
// format has no GL match, and callers then find no backend object.
void GlDevice::Upload(TextureCore& texture) {
    ResourceCore& core = texture.Core();
    if (!TextureOf(core, &texture, texture.format, texture.width, texture.height)) return;
    auto* object = static_cast<GlTexture*>(core.backend.get());
    for (uint32_t face = 0; face < texture.faceCount; ++face) {
        for (uint32_t level = 0; level < texture.levelCount; ++level) {
            // Images lie face by face: with 4 levels, face 2 level 1 is image 9. The uploaded list
            // uses the same index.
            const uint32_t index = face * texture.levelCount + level;
            ImageLevel& image = texture.images[index];
            // An image the GPU drew into is skipped even if its revision differs, since the older
            // memory copy would overwrite the drawn pixels. ReadBack clears that mark.
            if (object->uploaded[index] == image.revision || image.deviceNewer) continue;
            UploadImage(object->name, object->target, image, face, level);
            object->uploaded[index] = image.revision;
        }
    }
}

// Gives the texture name, level and layer to attach for a surface, with its pixels uploaded first
// so that drawing continues from what memory holds. A result with texture 0 means the surface
// cannot be attached.
GlDevice::Attachment GlDevice::AttachmentOf(SurfaceImpl& surface) {
    if (TextureCore* texture = surface.Container()) {
        // Uploads every stale image of the containing texture, not just this surface's level.
        Upload(*texture);
        auto* object = static_cast<GlTexture*>(texture->Core().backend.get());
        if (!object) return {};
        // A layer of -1 means attach the level as a whole; cube faces give their number from 0 to
        // 5, and AttachTo tells the two apart by the sign.
        return Attachment{object->name, static_cast<GLint>(surface.Level()),
                          texture->kind == D3DRTYPE_CUBETEXTURE ? static_cast<GLint>(surface.Face()) : -1};
    }
    // A surface without a containing texture owns its GL texture itself, with one level and one
    // image.
    const GLuint name = TextureOf(surface, nullptr, surface.Desc().Format, surface.Desc().Width,
                                  surface.Desc().Height);
    if (!name) return {};
    auto* object = static_cast<GlTexture*>(surface.backend.get());
    ImageLevel& image = surface.Image();
    if (object->uploaded[0] != image.revision && !image.deviceNewer) {
        UploadImage(name, GL_TEXTURE_2D, image, 0, 0);
        object->uploaded[0] = image.revision;
    }
    return Attachment{name, 0, -1};
}

// An attachment whose texture is 0 detaches whatever is at the point, which is how the copy
// functions clean up after themselves.
void GlDevice::AttachTo(GLuint framebuffer, GLenum point, const Attachment& attachment) {
    if (attachment.layer >= 0) {
        glNamedFramebufferTextureLayer(framebuffer, point, attachment.texture, attachment.level,
                                       attachment.layer);
    } else {
        glNamedFramebufferTexture(framebuffer, point, attachment.texture, attachment.level);
    }
}

// Copies an image the GPU has drawn into back to memory. It does nothing when memory is already
// current or no GL texture exists. The image's bytes must already have the full size, since GL
// writes straight into them.
void GlDevice::ReadBack(ImageLevel& image, ResourceCore& owner, TextureCore* texture,
                        uint32_t face, uint32_t level) {
    context_->MakeCurrent();
    auto* object = static_cast<GlTexture*>(owner.backend.get());
    if (!object || !image.deviceNewer) return;
    const GlFormat gl = GlFormatOf(image.format);
    const auto size = static_cast<GLsizei>(image.bytes.size());
    // As in UploadImage, a cube face is addressed as a z offset, while a volume level is read from
    // slice 0 through its whole depth.
    const GLint z = object->target == GL_TEXTURE_CUBE_MAP ? static_cast<GLint>(face) : 0;
    const auto depth = static_cast<GLsizei>(object->target == GL_TEXTURE_3D ? image.depth : 1);
    if (gl.compressed) {
        glGetCompressedTextureSubImage(object->name, static_cast<GLint>(level), 0, 0, z,
                                       static_cast<GLsizei>(image.width),
                                       static_cast<GLsizei>(image.height), depth, size,
                                       image.bytes.data());
    } else {
        glGetTextureSubImage(object->name, static_cast<GLint>(level), 0, 0, z,
                             static_cast<GLsizei>(image.width), static_cast<GLsizei>(image.height),
                             depth, gl.format, gl.type, size, image.bytes.data());
    }
    // Memory now holds the drawn pixels, so later uploads of this image are allowed again.
    image.deviceNewer = false;
    // A draw into the level must mark it newer again.
    CountImageChange();
    // Memory and GL agree again: nothing to upload for this revision.
    const uint32_t index = texture ? face * texture->levelCount + level : 0;
    // Without this the next Upload could send back the very pixels just read. The bounds check
    // leaves the list alone if the index does not fit.
    if (index < object->uploaded.size()) object->uploaded[index] = image.revision;
}

GLuint GlDevice::BufferOf(ResourceCore& owner, std::vector<uint8_t>& bytes, uint32_t& dirtyFirst,
                          uint32_t& dirtyEnd, bool orphan, bool unsynchronized) {
    // Returns the GL buffer for a vertex or index buffer after bringing it up to date. The dirty
    // range is half open, from dirtyFirst up to but not including dirtyEnd, and is emptied once
    // sent, so a second draw without a lock between sends nothing.
    auto* object = static_cast<GlBuffer*>(owner.backend.get());
    if (!object) {
        auto made = std::make_unique<GlBuffer>();
        made->link = link_;
        glCreateBuffers(1, &made->name);
        // Creation sends all the bytes, so whatever range was dirty is covered and can be reset at
        // once.
        glNamedBufferData(made->name, static_cast<GLsizeiptr>(bytes.size()), bytes.data(),
                          owner.usage & D3DUSAGE_DYNAMIC ? GL_STREAM_DRAW : GL_STATIC_DRAW);
        object = made.get();
        owner.backend = std::move(made);
        dirtyFirst = dirtyEnd = 0;
        return object->name;
    }
    if (dirtyFirst < dirtyEnd) {
        void* mapped = nullptr;
        if (orphan) {
            // After a discard the whole buffer gets new storage. Draws still in flight keep the
            // old storage, so the driver need not wait for them. All bytes are sent, not just the
            // dirty range, because the new storage keeps nothing of the old contents.
            glNamedBufferData(object->name, static_cast<GLsizeiptr>(bytes.size()), bytes.data(),
                              GL_STREAM_DRAW);
        } else if (unsynchronized &&
                   (mapped = glMapNamedBufferRange(object->name, dirtyFirst, dirtyEnd - dirtyFirst,
                                                   GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT)) != nullptr) {
            // NOOVERWRITE: the caller wrote only bytes no pending draw reads,
            // so the copy need not wait for the draws (a buffer write would).
            std::memcpy(mapped, bytes.data() + dirtyFirst, dirtyEnd - dirtyFirst);
            glUnmapNamedBuffer(object->name);
        } else {
            // The ordinary path, also taken when the mapping above fails. GL orders this write
            // after the draws already issued, so they still see the old bytes.
            glNamedBufferSubData(object->name, dirtyFirst, dirtyEnd - dirtyFirst, bytes.data() + dirtyFirst);
        }
        dirtyFirst = dirtyEnd = 0;
    }
    return object->name;
}

// [PROG] -----------------------------------------------------------------------
GlDevice::Program* GlDevice::Compile(bool vertex, const std::string& glsl, ProgramInfo info) {
    // Compiles and links one stage as a program of its own, so vertex and pixel programs can be
    // paired freely in a pipeline object. The caller owns the returned pointer; null means the
    // driver refused the source, and its log has been written out.
    const char* text = glsl.c_str();
    const GLuint name = glCreateShaderProgramv(vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER, 1, &text);
    // The link status also covers compilation: a shader that does not compile leaves the program
    // unlinked, with the compiler's messages in the program log.
    GLint linked = 0;
    glGetProgramiv(name, GL_LINK_STATUS, &linked);
    if (!linked) {
        GLint length = 0;
        glGetProgramiv(name, GL_INFO_LOG_LENGTH, &length);
        // At least one character is kept, so there is always room for the terminator GL writes.
        std::string log(static_cast<size_t>(std::max(length, 1)), '\0');
        glGetProgramInfoLog(name, length, nullptr, log.data());
        Log(LogLevel::Error, "GL program refused: " + log);
        glDeleteProgram(name);
        return nullptr;
    }
    auto* program = new Program;
    program->name = name;
    program->info = std::move(info);
    program->id = g_nextProgramId++;
    // The constants as runs of registers: neighbours in both the register
    // file and the block (the common case: float4s and matrices declared
    // one after the other) are one copy each.
    for (const ProgramConstant& c : program->info.constants) {
        // Samplers take no space in the uniform block; their textures are bound by unit in
        // BindTextures.
        if (c.registerSet == RegisterSet::Sampler || c.registerCount == 0) continue;
        ConstantRun run{c.registerSet, c.registerIndex, c.registerCount, c.blockOffset, c.bytesPerRegister, c.blockStride};
        // A boolean is written from a 32-bit flag, so no more than 4 bytes may be copied from it
        // in UpdateConstants.
        if (run.set == RegisterSet::Bool) run.bytesPerRegister = std::min<uint32_t>(run.bytesPerRegister, 4);
        if (!program->runs.empty()) {
            ConstantRun& last = program->runs.back();
            const bool packed = run.set != RegisterSet::Bool && run.blockStride == 16 && run.bytesPerRegister == 16 &&
                                last.blockStride == 16 && last.bytesPerRegister == 16;
            // The run is joined only if it continues the last one in both places. For example
            // registers 0 to 3 at offset 0 end at register 4 and byte 64, so a constant at
            // register 4 and offset 64 extends the run to 5 registers. The same register at offset
            // 80 starts a new run.
            if (packed && last.set == run.set && last.registerIndex + last.registerCount == run.registerIndex &&
                last.blockOffset + last.registerCount * 16 == run.blockOffset) {
                last.registerCount += run.registerCount;
                continue;
            }
        }
        program->runs.push_back(run);
    }
    // A program without constants keeps buffer 0, by which UpdateConstants knows to leave early.
    if (program->info.blockBytes) {
        glCreateBuffers(1, &program->constantBuffer);
        // Each program has a buffer of its own, so switching programs back and forth does not
        // resend constants that have not changed.
        glNamedBufferData(program->constantBuffer, program->info.blockBytes, nullptr, GL_DYNAMIC_DRAW);
    }
    return program;
}

GlDevice::Program* GlDevice::ProgramOf(std::unique_ptr<BackendObject>& slot,
                                       const std::vector<uint8_t>& code) {
    // A compiled program lives in the shader's backend slot, so the work is done once per shader.
    // A failure leaves the slot empty and returns null.
    if (slot) return static_cast<GlProgram*>(slot.get())->program.get();
    ProgramInfo info;
    if (!ReadProgramCode(code.data(), code.size(), &info)) return nullptr;
    const bool vertex = info.vertex;
    // Copied out because info is moved into Compile in the same call; a reference to its glsl
    // member would then see an emptied string.
    const std::string glsl = info.glsl;
    Program* program = Compile(vertex, glsl, std::move(info));
    if (!program) return nullptr;
    auto object = std::make_unique<GlProgram>();
    object->link = link_;
    object->device = this;
    object->program.reset(program);
    slot = std::move(object);
    return program;
}

// Finds or makes the generated program for a key; index 0 holds vertex programs and 1 pixel
// programs. The map keeps ownership, and the returned pointer holds until DoReleaseBackend empties
// it.
GlDevice::Program* GlDevice::FixedProgram(bool vertex, const std::string& key) {
    auto& programs = fixedPrograms_[vertex ? 0 : 1];
    auto it = programs.find(key);
    if (it != programs.end()) return it->second.get();
    ProgramInfo info;
    info.vertex = vertex;
    if (vertex) {
        // Lists every attribute the generated vertex stage can read, so VertexArrayFor can match a
        // declaration's elements to locations just as it does for a compiled program. A negative
        // location means the usage and index pair has no attribute.
        for (uint32_t usage = 0; usage < kDeclUsageCount; ++usage) {
            for (uint32_t index = 0; index < 8; ++index) {
                const int32_t location = FixedAttributeLocation(usage, index);
                if (location >= 0) info.inputs.push_back(ProgramInput{usage, index, static_cast<uint32_t>(location)});
            }
        }
    }
    const std::string glsl = vertex ? GenerateFixedVertexProgram(key) : GenerateFixedPixelProgram(key);
    Program* program = Compile(vertex, glsl, std::move(info));
    if (!program) return nullptr;
    // Stored only after a successful compile, so a refused program leaves no null entry for the
    // lookup above to find.
    programs[key].reset(program);
    return program;
}

// Refuses code that cannot be read or is of the wrong stage before any GL work is done. On success
// the program stays in backend, where ProgramOf finds it at the first draw.
HRESULT GlDevice::DoCheckProgram(const std::vector<uint8_t>& code, bool vertex,
                                 std::unique_ptr<BackendObject>* backend) {
    ProgramInfo info;
    if (!ReadProgramCode(code.data(), code.size(), &info) || info.vertex != vertex) {
        return D3DERR_INVALIDCALL;
    }
    context_->MakeCurrent();
    // Compiled now, so that a program the driver refuses fails its creation.
    return ProgramOf(*backend, code) ? D3D_OK : D3DERR_INVALIDCALL;
}

// [STATE] ----------------------------------------------------------------------
bool GlDevice::BindTargets() {
    // The same surfaces, none of whose images changed since they were
    // attached and uploaded: nothing to attach or upload.
    const uint64_t images = ImageChangeCount();
    // The framebuffer flag is checked too, because ForgetBindings may have dropped the binding
    // while the targets stayed the same.
    if (targetsBound_.Holds(state_.targetRevision, images) && bound_.framebuffer) return true;
    // Cleared before the work starts, so that an early failure below cannot leave a stamp claiming
    // the targets are bound.
    targetsBound_ = TargetStamp{};
    Attachment wanted[kMaxRenderTargets + 1];
    GLenum buffers[kMaxRenderTargets];
    GLsizei bufferCount = 0;
    for (uint32_t i = 0; i < kMaxRenderTargets; ++i) {
        buffers[i] = GL_NONE;
        if (SurfaceImpl* surface = BoundSurface(state_.renderTargets[i].Get())) {
            wanted[i] = AttachmentOf(*surface);
            if (!wanted[i].texture) return false;
            // Slot i always goes to colour attachment i, with gaps marked GL_NONE. With targets 0
            // and 2 set, the list is attachment 0, none, attachment 2, and the count is 3, so a
            // shader's output 2 still reaches target 2.
            buffers[i] = GL_COLOR_ATTACHMENT0 + i;
            bufferCount = static_cast<GLsizei>(i + 1);
        }
    }
    // The depth point depends on the format: a texture with depth only may not be attached as
    // depth and stencil together.
    GLenum depthPoint = GL_DEPTH_ATTACHMENT;
    if (SurfaceImpl* depth = BoundSurface(state_.depthStencil.Get())) {
        wanted[kMaxRenderTargets] = AttachmentOf(*depth);
        if (GlFormatOf(depth->Desc().Format).stencil) depthPoint = GL_DEPTH_STENCIL_ATTACHMENT;
    }
    bool changed = false;
    for (uint32_t i = 0; i < kMaxRenderTargets; ++i) {
        if (wanted[i] == attached_[i]) continue;
        AttachTo(drawFramebuffer_, GL_COLOR_ATTACHMENT0 + i, wanted[i]);
        attached_[i] = wanted[i];
        changed = true;
    }
    if (!(wanted[kMaxRenderTargets] == attached_[kMaxRenderTargets])) {
        // Clears both the depth and the stencil point first. Otherwise changing from a
        // depth-stencil texture to a depth-only one would leave the old texture on the stencil
        // point.
        glNamedFramebufferTexture(drawFramebuffer_, GL_DEPTH_STENCIL_ATTACHMENT, 0, 0);
        if (wanted[kMaxRenderTargets].texture) AttachTo(drawFramebuffer_, depthPoint, wanted[kMaxRenderTargets]);
        attached_[kMaxRenderTargets] = wanted[kMaxRenderTargets];
        changed = true;
    }
    // Draw buffers are part of the framebuffer object, so they need setting only when an
    // attachment changed.
    if (changed) glNamedFramebufferDrawBuffers(drawFramebuffer_, bufferCount, buffers);
    if (!bound_.framebuffer) {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFramebuffer_);
        bound_.framebuffer = true;
    }
    // Records the state this call worked from, so the next draw to the same targets returns at the
    // top.
    targetsBound_ = TargetStamp{state_.targetRevision, images, true};
    return true;
}

void GlDevice::MarkTargetsDrawn() {
    // Marked by an earlier draw, and no image changed since (a read-back
    // that clears a mark counts as a change).
    const uint64_t images = ImageChangeCount();
    if (targetsMarked_.Holds(state_.targetRevision, images)) return;
    // Setting the marks below does not go through CountImageChange, so the stamp still holds for
    // the next draw and the loop is skipped.
    targetsMarked_ = TargetStamp{state_.targetRevision, images, true};
    // A marked image is newer on the GPU: Upload leaves it alone, and ReadBack fetches it when
    // memory is wanted.
    for (const auto& target : state_.renderTargets) {
        if (SurfaceImpl* surface = BoundSurface(target.Get())) surface->Image().deviceNewer = true;
    }
    if (SurfaceImpl* depth = BoundSurface(state_.depthStencil.Get())) depth->Image().deviceNewer = true;
}

// Translates the Direct3D states into GL calls, group by group, sending only groups that hold a
// changed state. It relies on applied_ matching what GL holds, so code that changes these GL
// states directly must invalidate that record.
void GlDevice::ApplyRenderStates() {
    const auto& rs = state_.renderStates;
    auto& was = applied_.renderStates;
    // Most draws change nothing: the revision says so, or else one
    // comparison of the whole set (a value set back to what was applied).
    if (appliedValid_ && appliedRevision_ == state_.renderStateRevision) return;
    // Noted before the comparison, so that a set which turns out equal is recognised by its
    // revision alone next time.
    appliedRevision_ = state_.renderStateRevision;
    const bool hasDepthNow = state_.depthStencil.Get() != nullptr;
    // The depth buffer's presence takes part because the depth test depends on it, although it is
    // not a render state.
    if (appliedValid_ && hasDepthNow == applied_.hasDepth && rs == was &&
        std::memcmp(&state_.scissor, &applied_.scissor, sizeof(RECT)) == 0 &&
        std::memcmp(&state_.viewport, &applied_.viewport, sizeof(D3DVIEWPORT9)) == 0) {
        return;
    }
    const bool all = !appliedValid_;
    // True when any of the listed states differs from what was applied, or when nothing is known
    // to be applied. A state used in a group but left out of its list would not take effect until
    // another state in that list changed.
    auto changed = [&](std::initializer_list<uint32_t> states) {
        if (all) return true;
        for (uint32_t s : states) {
            if (rs[s] != was[s]) return true;
        }
        return false;
    };
    if (changed({D3DRS_CULLMODE})) {
        if (rs[D3DRS_CULLMODE] == D3DCULL_NONE) {
            glDisable(GL_CULL_FACE);
        } else {
            glEnable(GL_CULL_FACE);
            // Front faces turn clockwise: CCW culls back faces, CW front ones.
            glCullFace(rs[D3DRS_CULLMODE] == D3DCULL_CW ? GL_FRONT : GL_BACK);
        }
    }
    if (changed({D3DRS_FILLMODE})) {
        const DWORD fill = rs[D3DRS_FILLMODE];
        glPolygonMode(GL_FRONT_AND_BACK, fill == D3DFILL_POINT ? GL_POINT : fill == D3DFILL_WIREFRAME ? GL_LINE : GL_FILL);
    }
    const bool hasDepth = state_.depthStencil.Get() != nullptr;
    if (all || changed({D3DRS_ZENABLE, D3DRS_ZFUNC, D3DRS_ZWRITEENABLE}) ||
        hasDepth != applied_.hasDepth) {
        // Without a depth buffer the test is switched off whatever the state says. GL also writes
        // no depth while the test is disabled, so the mask below matters only when it is on.
        if (rs[D3DRS_ZENABLE] && hasDepth) {
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(CompareFunction(rs[D3DRS_ZFUNC]));
        } else {
            glDisable(GL_DEPTH_TEST);
        }
        glDepthMask(rs[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    }
    if (changed({D3DRS_ALPHABLENDENABLE, D3DRS_SRCBLEND, D3DRS_DESTBLEND, D3DRS_BLENDOP,
                 D3DRS_SEPARATEALPHABLENDENABLE, D3DRS_SRCBLENDALPHA, D3DRS_DESTBLENDALPHA,
                 D3DRS_BLENDOPALPHA, D3DRS_BLENDFACTOR})) {
        if (rs[D3DRS_ALPHABLENDENABLE]) {
            glEnable(GL_BLEND);
            DWORD source = rs[D3DRS_SRCBLEND], destination = rs[D3DRS_DESTBLEND];
            // The two BOTH... source factors set both sides and override the destination state:
            // BOTHSRCALPHA becomes source alpha and one minus source alpha, and BOTHINVSRCALPHA is
            // the same pair swapped.
            if (source == D3DBLEND_BOTHSRCALPHA) {
                source = D3DBLEND_SRCALPHA;
                destination = D3DBLEND_INVSRCALPHA;
            } else if (source == D3DBLEND_BOTHINVSRCALPHA) {
                source = D3DBLEND_INVSRCALPHA;
                destination = D3DBLEND_SRCALPHA;
            }
            // Without separate alpha blending the alpha channel uses the colour factors and
            // operation. They still go through BlendFactor with its alpha flag set, so a constant
            // factor reads the constant's alpha there.
            const bool separate = rs[D3DRS_SEPARATEALPHABLENDENABLE] != 0;
            glBlendFuncSeparate(BlendFactor(source, false), BlendFactor(destination, false),
                                BlendFactor(separate ? rs[D3DRS_SRCBLENDALPHA] : source, true),
                                BlendFactor(separate ? rs[D3DRS_DESTBLENDALPHA] : destination, true));
            glBlendEquationSeparate(BlendEquation(rs[D3DRS_BLENDOP]),
                                    BlendEquation(separate ? rs[D3DRS_BLENDOPALPHA] : rs[D3DRS_BLENDOP]));
            float factor[4];
            ColourFloats(rs[D3DRS_BLENDFACTOR], factor);
            glBlendColor(factor[0], factor[1], factor[2], factor[3]);
        } else {
            glDisable(GL_BLEND);
        }
    }
    if (changed({D3DRS_STENCILENABLE, D3DRS_STENCILFUNC, D3DRS_STENCILREF, D3DRS_STENCILMASK,
                 D3DRS_STENCILWRITEMASK, D3DRS_STENCILFAIL, D3DRS_STENCILZFAIL, D3DRS_STENCILPASS,
                 D3DRS_TWOSIDEDSTENCILMODE, D3DRS_CCW_STENCILFUNC, D3DRS_CCW_STENCILFAIL,
                 D3DRS_CCW_STENCILZFAIL, D3DRS_CCW_STENCILPASS})) {
        if (rs[D3DRS_STENCILENABLE]) {
            glEnable(GL_STENCIL_TEST);
            // GL's front faces are the clockwise ones here, so the CCW_ states belong to GL_BACK.
            // With two-sided mode off, both faces get the same functions and operations; reference
            // and masks are shared in either case.
            const bool twoSided = rs[D3DRS_TWOSIDEDSTENCILMODE] != 0;
            const GLint ref = static_cast<GLint>(rs[D3DRS_STENCILREF]);
            glStencilFuncSeparate(GL_FRONT, CompareFunction(rs[D3DRS_STENCILFUNC]), ref, rs[D3DRS_STENCILMASK]);
            glStencilOpSeparate(GL_FRONT, StencilOperation(rs[D3DRS_STENCILFAIL]),
                                StencilOperation(rs[D3DRS_STENCILZFAIL]), StencilOperation(rs[D3DRS_STENCILPASS]));
            glStencilFuncSeparate(GL_BACK, CompareFunction(rs[twoSided ? D3DRS_CCW_STENCILFUNC : D3DRS_STENCILFUNC]),
                                  ref, rs[D3DRS_STENCILMASK]);
            glStencilOpSeparate(GL_BACK, StencilOperation(rs[twoSided ? D3DRS_CCW_STENCILFAIL : D3DRS_STENCILFAIL]),
                                StencilOperation(rs[twoSided ? D3DRS_CCW_STENCILZFAIL : D3DRS_STENCILZFAIL]),
                                StencilOperation(rs[twoSided ? D3DRS_CCW_STENCILPASS : D3DRS_STENCILPASS]));
            glStencilMask(rs[D3DRS_STENCILWRITEMASK]);
        } else {
            glDisable(GL_STENCIL_TEST);
        }
    }
    if (changed({D3DRS_COLORWRITEENABLE, D3DRS_COLORWRITEENABLE1, D3DRS_COLORWRITEENABLE2,
                 D3DRS_COLORWRITEENABLE3})) {
        const uint32_t states[] = {D3DRS_COLORWRITEENABLE, D3DRS_COLORWRITEENABLE1,
                                   D3DRS_COLORWRITEENABLE2, D3DRS_COLORWRITEENABLE3};
        for (GLuint i = 0; i < 4; ++i) {
            const DWORD mask = rs[states[i]];
            // Bits 0 to 3 are red, green, blue and alpha, so a mask of 7 writes colour and keeps
            // the target's alpha. Each of the four render targets has a state of its own.
            glColorMaski(i, mask & 1, (mask >> 1) & 1, (mask >> 2) & 1, (mask >> 3) & 1);
        }
    }
    // The rectangle is compared by itself, since it is not a render state and the list above does
    // not cover it.
    if (changed({D3DRS_SCISSORTESTENABLE}) || all ||
        std::memcmp(&state_.scissor, &applied_.scissor, sizeof(RECT)) != 0) {
        if (rs[D3DRS_SCISSORTESTENABLE]) {
            glEnable(GL_SCISSOR_TEST);
            const RECT& r = state_.scissor;
            // Direct3D gives edges and GL wants a size: left 10 and right 110 become width 100. An
            // inverted rectangle is clamped to size 0, since GL refuses a negative width or height
            // and would keep the old box.
            glScissor(r.left, r.top, std::max(0, r.right - r.left), std::max(0, r.bottom - r.top));
        } else {
            glDisable(GL_SCISSOR_TEST);
        }
        applied_.scissor = state_.scissor;
    }
    if (changed({D3DRS_DEPTHBIAS, D3DRS_SLOPESCALEDEPTHBIAS})) {
        // Direct3D passes these floats as raw bits in a DWORD, so they are reinterpreted, not
        // converted.
        const float bias = BitsFloat(rs[D3DRS_DEPTHBIAS]);
        const float slope = BitsFloat(rs[D3DRS_SLOPESCALEDEPTHBIAS]);
        if (bias != 0.0f || slope != 0.0f) {
            glEnable(GL_POLYGON_OFFSET_FILL);
            glEnable(GL_POLYGON_OFFSET_LINE);
            // GL takes the slope factor first and then the constant part in its own units, hence
            // the scaling. A bias of 0.0001 becomes about 1678 units.
            glPolygonOffset(slope, bias * 16777215.0f);
        } else {
            glDisable(GL_POLYGON_OFFSET_FILL);
            glDisable(GL_POLYGON_OFFSET_LINE);
        }
    }
    if (all || std::memcmp(&state_.viewport, &applied_.viewport, sizeof(D3DVIEWPORT9)) != 0) {
        const D3DVIEWPORT9& v = state_.viewport;
        glViewportIndexedf(0, static_cast<float>(v.X), static_cast<float>(v.Y),
                           static_cast<float>(v.Width), static_cast<float>(v.Height));
        glDepthRangef(v.MinZ, v.MaxZ);
        applied_.viewport = state_.viewport;
    }
    // Copied last, because the changed checks above compare against the old set through this
    // reference.
    was = rs;
    applied_.hasDepth = hasDepth;
    appliedValid_ = true;
}

void GlDevice::UpdateSystemUniforms() {
    // Made of render states and the viewport only.
    if (systemValid_ && systemRevision_ == state_.renderStateRevision) {
        // The contents are current, but the binding point may have been forgotten since, so it is
        // still checked.
        BindUniformBuffer(kSystemBinding, systemBuffer_);
        return;
    }
    systemRevision_ = state_.renderStateRevision;
    const auto& rs = state_.renderStates;
    const D3DVIEWPORT9& v = state_.viewport;
    // Zeroed first, so members not set below compare equal between calls and do not cause an
    // upload.
    SystemUniforms block{};
    // Just under half a pixel right and down: Direct3D's pixel centres sit on
    // integers, GL's on halves, and an edge exactly on a centre then falls as
    // Direct3D's top-left rule has it whatever GL's own rule is.
    constexpr float kShift = 63.0f / 64.0f;
    // Clip space is 2 units wide, so a pixel in a 640-wide viewport is 2 / 640. The shift of (63 /
    // 64) / 640 is 63 / 128 of that, about 0.492 pixel. The floor of 1 avoids a division by zero
    // for an empty viewport.
    block.pixelOffset[0] = kShift / static_cast<float>(std::max<DWORD>(v.Width, 1));
    // Negative because y points up in clip space, while the shift goes down the screen.
    block.pixelOffset[1] = -kShift / static_cast<float>(std::max<DWORD>(v.Height, 1));
    block.viewport[0] = static_cast<float>(v.X);
    block.viewport[1] = static_cast<float>(v.Y);
    block.viewport[2] = static_cast<float>(v.Width);
    block.viewport[3] = static_cast<float>(v.Height);
    // Carries the switch and the function in one number: 0 means no test, which is free for that
    // because Direct3D's compare functions start at 1.
    block.alphaTest[0] = rs[D3DRS_ALPHATESTENABLE] ? static_cast<float>(rs[D3DRS_ALPHAFUNC]) : 0.0f;
    // Only the low 8 bits count, scaled to the range of a shader's alpha: 0x80 becomes 128 / 255,
    // about 0.502.
    block.alphaTest[1] = static_cast<float>(rs[D3DRS_ALPHAREF] & 0xFF) / 255.0f;
    ColourFloats(rs[D3DRS_FOGCOLOR], block.fogColor);
    block.fogParams[0] = BitsFloat(rs[D3DRS_FOGSTART]);
    block.fogParams[1] = BitsFloat(rs[D3DRS_FOGEND]);
    block.fogParams[2] = BitsFloat(rs[D3DRS_FOGDENSITY]);
    block.fogParams[3] = static_cast<float>(rs[D3DRS_FOGTABLEMODE]);
    block.fogEnable[0] = rs[D3DRS_FOGENABLE] ? 1.0f : 0.0f;
    // The revision moves with any render state, but most of them are not in this block. Comparing
    // the contents avoids an upload when, say, only the cull mode changed.
    if (!systemValid_ || std::memcmp(&block, &systemUploaded_, sizeof block) != 0) {
        glNamedBufferSubData(systemBuffer_, 0, sizeof block, &block);
        systemUploaded_ = block;
        systemValid_ = true;
    }
    BindUniformBuffer(kSystemBinding, systemBuffer_);
}

void GlDevice::UpdateConstants(Program& program, bool vertex) {
    if (!program.constantBuffer) return;
    // Vertex and pixel constants have separate revisions, so changing one stage's registers does
    // not resend the other's. Each program remembers the revision its own buffer was filled from.
    const uint32_t revision = vertex ? state_.vertexConstantRevision : state_.pixelConstantRevision;
    if (program.constantRevision != revision && program.runs.size() == 1 && program.runs[0].set == RegisterSet::Float4 &&
        program.runs[0].blockOffset == 0 && program.runs[0].blockStride == 16 && program.runs[0].bytesPerRegister == 16 &&
        size_t{program.runs[0].registerCount} * 16 == program.info.blockBytes) {
        // The block is one packed range of the float file (what the compiler
        // makes of a program without integer or boolean constants): sent
        // straight from the file.
        const ConstantRun& run = program.runs[0];
        const auto& floats = vertex ? state_.vertexFloats : state_.pixelFloats;
        // A run that reaches past the register file does not take this path. The revision then
        // stays old, and the general path below copies what exists.
        if (size_t{run.registerIndex} + run.registerCount <= floats.size()) {
            glNamedBufferSubData(program.constantBuffer, 0, static_cast<GLsizeiptr>(program.info.blockBytes),
                                 floats[run.registerIndex].data());
            program.constantRevision = revision;
        }
    }
    if (program.constantRevision != revision) {
        std::vector<uint8_t>& block = constantScratch_;
        // Zeroed so that anything no register supplies reads as 0 and not as data left from the
        // program that used the scratch space before. The vector is kept between calls to save
        // allocations.
        block.assign(program.info.blockBytes, 0);
        const auto& floats = vertex ? state_.vertexFloats : state_.pixelFloats;
        const auto& ints = vertex ? state_.vertexInts : state_.pixelInts;
        const auto& bools = vertex ? state_.vertexBools : state_.pixelBools;
        for (const ConstantRun& run : program.runs) {
            if (run.set == RegisterSet::Bool) {
                for (uint32_t r = 0; r < run.registerCount; ++r) {
                    const uint32_t index = run.registerIndex + r;
                    const size_t at = run.blockOffset + static_cast<size_t>(r) * run.blockStride;
                    if (at + run.bytesPerRegister > block.size() || index >= bools.size()) break;
                    // Any true value is written as exactly 1, at the block's own stride, since
                    // booleans are spread out there and not packed like registers.
                    const int32_t flag = bools[index] ? 1 : 0;
                    std::memcpy(block.data() + at, &flag, run.bytesPerRegister);
                }
                continue;
            }
            const size_t available = run.set == RegisterSet::Float4 ? floats.size() : ints.size();
            const uint8_t* file = run.set == RegisterSet::Float4 ? reinterpret_cast<const uint8_t*>(floats.data())
                                                                 : reinterpret_cast<const uint8_t*>(ints.data());
            if (run.registerIndex >= available) continue;
            // Clamped to the registers that exist. In a file of 256, a run of 10 from register 250
            // copies 6 and leaves the other 4 as zeros.
            const uint32_t count = static_cast<uint32_t>(std::min<size_t>(run.registerCount, available - run.registerIndex));
            // A float or integer register is four 32-bit values, so register n starts at byte 16 *
            // n.
            const uint8_t* source = file + static_cast<size_t>(run.registerIndex) * 16;
            if (run.blockStride == 16 && run.bytesPerRegister == 16) {
                // Registers packed as the file holds them: one copy.
                const size_t room = run.blockOffset < block.size() ? (block.size() - run.blockOffset) / 16 : 0;
                const size_t bytes = std::min<size_t>(count, room) * 16;
                if (bytes > 0) std::memcpy(block.data() + run.blockOffset, source, bytes);
                continue;
            }
            // Constants that use only part of a register, or that are spaced more widely in the
            // block, are copied one by one: source steps stay at 16 bytes and destination steps
            // follow the block's stride.
            const uint32_t width = std::min<uint32_t>(run.bytesPerRegister, 16);
            for (uint32_t r = 0; r < count; ++r) {
                const size_t at = run.blockOffset + static_cast<size_t>(r) * run.blockStride;
                if (at + run.bytesPerRegister > block.size()) break;
                std::memcpy(block.data() + at, source + static_cast<size_t>(r) * 16, width);
            }
        }
        glNamedBufferSubData(program.constantBuffer, 0, static_cast<GLsizeiptr>(block.size()), block.data());
        program.constantRevision = revision;
    }
    BindUniformBuffer(vertex ? kVertexConstantsBinding : kPixelConstantsBinding, program.constantBuffer);
}

// Skips the GL call when the buffer is already at this binding point. This holds only while
// uniform buffers are bound through here, as a direct bind would make the record wrong.
void GlDevice::BindUniformBuffer(uint32_t binding, GLuint buffer) {
    if (bound_.uniformBuffers[binding] == buffer) return;
    glBindBufferBase(GL_UNIFORM_BUFFER, binding, buffer);
    bound_.uniformBuffers[binding] = buffer;
}

void GlDevice::BindStream(GLuint array, uint32_t stream, GLuint buffer, GLintptr offset, GLsizei stride,
                          GLuint divisor) {
    // Vertex buffers are part of a vertex array's own state, and the record describes one array at
    // a time. Moving to another array makes it unknown, so everything is set afresh there.
    if (bound_.streamsArray != array) {
        bound_.streamsArray = array;
        bound_.streams.fill(StreamBound{});
        bound_.elements = kUnknown;
    }
    StreamBound& was = bound_.streams[stream];
    if (was.buffer != buffer || was.offset != offset || was.stride != stride) {
        glVertexArrayVertexBuffer(array, stream, buffer, offset, stride);
        was.buffer = buffer;
        was.offset = offset;
        was.stride = stride;
    }
    // The divisor is 0 for data read per vertex and 1 for data read per instance. It is tracked
    // apart from the buffer because it changes far less often.
    if (was.divisor != divisor) {
        glVertexArrayBindingDivisor(array, stream, divisor);
        was.divisor = divisor;
    }
}

void GlDevice::BindElements(GLuint array, GLuint buffer) {
    if (bound_.streamsArray != array) {
        bound_.streamsArray = array;
        bound_.streams.fill(StreamBound{});
    }
    if (bound_.elements == buffer) return;
    glVertexArrayElementBuffer(array, buffer);
    bound_.elements = buffer;
}

// Turns a unit's sampler states into a GL sampler object, made once per distinct combination and
// shared by all units that use it. A new state that affects sampling must join the key as well, or
// units that differ only in it would share one object.
GLuint GlDevice::SamplerFor(uint32_t unit) {
    const auto& s = state_.samplerStates[unit];
    const std::array<DWORD, 10> key = {s[D3DSAMP_ADDRESSU],      s[D3DSAMP_ADDRESSV],
                                       s[D3DSAMP_ADDRESSW],      s[D3DSAMP_BORDERCOLOR],
                                       s[D3DSAMP_MAGFILTER],     s[D3DSAMP_MINFILTER],
                                       s[D3DSAMP_MIPFILTER],     s[D3DSAMP_MIPMAPLODBIAS],
                                       s[D3DSAMP_MAXMIPLEVEL],   s[D3DSAMP_MAXANISOTROPY]};
    auto it = samplers_.find(key);
    if (it != samplers_.end()) return it->second;
    GLuint sampler = 0;
    glCreateSamplers(1, &sampler);
    auto wrap = [](DWORD address) -> GLint {
        switch (address) {
            case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
            case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
            case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
            case D3DTADDRESS_MIRRORONCE: return GL_MIRROR_CLAMP_TO_EDGE;
            default: return GL_REPEAT;
        }
    };
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, wrap(s[D3DSAMP_ADDRESSU]));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, wrap(s[D3DSAMP_ADDRESSV]));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, wrap(s[D3DSAMP_ADDRESSW]));
    float border[4];
    ColourFloats(s[D3DSAMP_BORDERCOLOR], border);
    glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
    // Anisotropic filtering also counts as linear here, as its value is above D3DTEXF_LINEAR.
    const bool linearMin = s[D3DSAMP_MINFILTER] >= D3DTEXF_LINEAR;
    // GL puts both filters in one value. Without a mip filter it stays a plain one, which reads
    // only the base level; linear minification with a point mip filter gives
    // GL_LINEAR_MIPMAP_NEAREST.
    GLint minFilter = linearMin ? GL_LINEAR : GL_NEAREST;
    if (s[D3DSAMP_MIPFILTER] == D3DTEXF_POINT) {
        minFilter = linearMin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    } else if (s[D3DSAMP_MIPFILTER] >= D3DTEXF_LINEAR) {
        minFilter = linearMin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    }
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, minFilter);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, s[D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
    glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, BitsFloat(s[D3DSAMP_MIPMAPLODBIAS]));
    // Despite its name, Direct3D's MAXMIPLEVEL is the most detailed level allowed, so it is GL's
    // lowest level of detail: 2 keeps levels 0 and 1 from being used.
    glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, static_cast<float>(s[D3DSAMP_MAXMIPLEVEL]));
    if (epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") &&
        (s[D3DSAMP_MINFILTER] == D3DTEXF_ANISOTROPIC || s[D3DSAMP_MAGFILTER] == D3DTEXF_ANISOTROPIC)) {
        // Raised to at least 1, since GL refuses smaller values.
        glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                            static_cast<float>(std::max<DWORD>(1, s[D3DSAMP_MAXANISOTROPY])));
    }
    samplers_[key] = sampler;
    return sampler;
}

void GlDevice::BindTextures(bool fixedPixel) {
    // The shortcut is taken only when no texture is set at all. With any texture bound the loop
    // must run at every draw, because an image may have been written since and Upload has to see
    // it.
    if (noTexturesKnown_ && noTexturesRevision_ == state_.textureRevision) return;
    bool none = true;
    for (uint32_t unit = 0; unit < kSamplerCount; ++unit) {
        IDirect3DBaseTexture9* set = state_.textures[unit].Get();
        none = none && set == nullptr;
        if (set == nullptr && bound_.textures[unit] == 0) continue;
        TextureCore* texture = AsTexture(set);
        GLuint name = 0;
        // The fixed pixel pipeline reads only the texture stages, so higher units are left empty
        // for it, even when the application has textures set there.
        if (texture && !(fixedPixel && unit >= kTextureStageCount)) {
            Upload(*texture);
            auto* object = static_cast<GlTexture*>(texture->Core().backend.get());
            name = object ? object->name : 0;
            const GLuint sampler = SamplerFor(unit);
            if (bound_.samplers[unit] != sampler) {
                glBindSampler(unit, sampler);
                bound_.samplers[unit] = sampler;
            }
        }
        // A name of 0 unbinds the unit, so a texture taken off by the application does not stay
        // bound.
        if (bound_.textures[unit] != name) {
            glBindTextureUnit(unit, name);
            bound_.textures[unit] = name;
        }
    }
    noTexturesKnown_ = none;
    noTexturesRevision_ = state_.textureRevision;
}

namespace {

// Deletes the GL object of every entry whose key `pick` takes, and the entry.
template <typename Pick>
void ForgetWhere(std::map<std::pair<uint64_t, uint64_t>, GLuint>& objects, Pick pick,
                 void (*destroy)(GLsizei, const GLuint*)) {
    // Erasing returns the next entry, so the iterator is advanced by hand only when the entry is
    // kept.
    for (auto it = objects.begin(); it != objects.end();) {
        if (!pick(it->first)) {
            ++it;
            continue;
        }
        destroy(1, &it->second);
        it = objects.erase(it);
    }
}

// Plain functions with a fixed signature, because the GL names come from the loader as macros over
// function pointers and do not suit ForgetWhere's parameter directly.
void DeleteVertexArrays(GLsizei count, const GLuint* names) { glDeleteVertexArrays(count, names); }
void DeleteProgramPipelines(GLsizei count, const GLuint* names) { glDeleteProgramPipelines(count, names); }

}  // namespace

// The last lookup is dropped whether or not it was for this declaration; the next draw then finds
// its array in the map again.
void GlDevice::ForgetDeclaration(uint64_t id) {
    lastArray_ = LastObject{};
    ForgetWhere(vertexArrays_, [id](const auto& key) { return key.first == id; }, &DeleteVertexArrays);
}

void GlDevice::ForgetProgram(uint64_t id) {
    lastArray_ = LastObject{};
    lastPipeline_ = LastObject{};
    // A vertex array's key is declaration then program, so the program is matched in the second
    // half. In a pipeline's key it may be either half, as the vertex or the pixel program.
    ForgetWhere(vertexArrays_, [id](const auto& key) { return key.second == id; }, &DeleteVertexArrays);
    ForgetWhere(pipelines_, [id](const auto& key) { return key.first == id || key.second == id; },
                &DeleteProgramPipelines);
}

size_t GlDevice::VertexArrayCount() const { return vertexArrays_.size(); }
size_t GlDevice::PipelineCount() const { return pipelines_.size(); }

GLuint GlDevice::VertexArrayFor(VertexDeclarationImpl& declaration, Program& vertexProgram) {
    // The array depends on both: the declaration says where each element lies, and the program
    // says at which location it is read.
    const auto key = std::make_pair(declaration.id, vertexProgram.id);
    if (lastArray_.name && lastArray_.key == key) return lastArray_.name;
    auto it = vertexArrays_.find(key);
    if (it != vertexArrays_.end()) {
        lastArray_ = LastObject{key, it->second};
        return it->second;
    }
    // The marker's destructor queues ForgetDeclaration, so the arrays go when the declaration
    // does. One marker serves all arrays of a declaration, hence it is made only once.
    if (!declaration.backend) {
        auto marker = std::make_unique<GlDeclaration>();
        marker->link = link_;
        marker->device = this;
        marker->id = declaration.id;
        declaration.backend = std::move(marker);
    }
    GLuint array = 0;
    glCreateVertexArrays(1, &array);
    for (const D3DVERTEXELEMENT9& element : declaration.Elements()) {
        const ProgramInput* input = nullptr;
        for (const ProgramInput& candidate : vertexProgram.info.inputs) {
            uint32_t usage = element.Usage;
            // A transformed position feeds the position input.
            if (usage == D3DDECLUSAGE_POSITIONT) usage = D3DDECLUSAGE_POSITION;
            if (candidate.usage == usage && candidate.usageIndex == element.UsageIndex) input = &candidate;
        }
        // An element the program does not read gets no attribute.
        if (!input) continue;
        const GLuint location = input->location;
        glEnableVertexArrayAttrib(array, location);
        // The binding index is the stream number. That separates the layout from the buffers: the
        // array is set up once, and BindStream changes a stream's buffer, offset or stride without
        // touching its formats.
        glVertexArrayAttribBinding(array, location, element.Stream);
        // Each declaration type as GL reads it: size, component type, normalised.
        struct AttributeFormat {
            GLint size;
            GLenum type;
            GLboolean normalized;
        };
        // Indexed by the D3DDECLTYPE value, so the order must not change: type 2, FLOAT3, is the
        // third entry. A size of GL_BGRA makes GL read a D3DCOLOR's bytes as blue, green, red,
        // alpha and hand them to the shader as RGBA.
        static const AttributeFormat kFormats[] = {
            {1, GL_FLOAT, GL_FALSE},          {2, GL_FLOAT, GL_FALSE},
            {3, GL_FLOAT, GL_FALSE},          {4, GL_FLOAT, GL_FALSE},
            {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE},  // D3DCOLOR
            {4, GL_UNSIGNED_BYTE, GL_FALSE},  {2, GL_SHORT, GL_FALSE},
            {4, GL_SHORT, GL_FALSE},          {4, GL_UNSIGNED_BYTE, GL_TRUE},
            {2, GL_SHORT, GL_TRUE},           {4, GL_SHORT, GL_TRUE},
            {2, GL_UNSIGNED_SHORT, GL_TRUE},  {4, GL_UNSIGNED_SHORT, GL_TRUE},
            {4, GL_UNSIGNED_INT_2_10_10_10_REV, GL_FALSE},  // UDEC3
            {4, GL_INT_2_10_10_10_REV, GL_TRUE},            // DEC3N
            {2, GL_HALF_FLOAT, GL_FALSE},     {4, GL_HALF_FLOAT, GL_FALSE},
        };
        if (element.Type >= std::size(kFormats)) continue;
        const AttributeFormat& format = kFormats[element.Type];
        glVertexArrayAttribFormat(array, location, format.size, format.type, format.normalized, element.Offset);
    }
    vertexArrays_[key] = array;
    lastArray_ = LastObject{key, array};
    return array;
}

// [DRAW] -----------------------------------------------------------------------
HRESULT GlDevice::DoDraw(const DrawCall& draw, const void* userVertices, UINT userStride,
                         const void* userIndices, D3DFORMAT userIndexFormat) {
    // Must come first: queued deletions may drop the pipelines, vertex arrays and bindings that
    // the steps below look up.
    RunDeferredWork();
    if (!BindTargets()) return D3DERR_INVALIDCALL;
    auto* declaration = static_cast<VertexDeclarationImpl*>(state_.declaration.Get());

    // Programs: compiled ones, or the fixed pipeline's for what is not set.
    Program* vertex = nullptr;
    Program* pixel = nullptr;
    if (auto* shader = static_cast<VertexShaderImpl*>(state_.vertexShader.Get())) {
        vertex = ProgramOf(shader->backend, shader->Code());
    } else {
        // The key is made of the declaration, render states, lights and
        // stage states: while none of them changed, the last program holds.
        FixedChoice& last = lastFixed_[0];
        // The last choice is reused while every revision it was made from still stands. A null
        // program is not trusted either, so a failed compile is tried again at the next draw.
        if (!last.program || last.declaration != declaration->id || last.renderStates != state_.renderStateRevision ||
            last.lights != state_.lightRevision || last.stages != state_.stageRevision) {
            // The key is written over a kept string, shared by both stages, and the map lookup in
            // FixedProgram takes its own copy when it stores a new program.
            FixedVertexKey(state_, *declaration, &fixedKey_);
            last = FixedChoice{FixedProgram(true, fixedKey_), declaration->id, state_.renderStateRevision,
                               state_.lightRevision, state_.stageRevision, 0};
        }
        vertex = last.program;
    }
    if (auto* shader = static_cast<PixelShaderImpl*>(state_.pixelShader.Get())) {
        pixel = ProgramOf(shader->backend, shader->Code());
    } else {
        // Made of stage states, render states and the kinds of the bound
        // textures.
        FixedChoice& last = lastFixed_[1];
        // The texture revision joins the check because the key holds what kind of texture each
        // stage has. The declaration and lights do not matter to this half and are stored as 0.
        if (!last.program || last.renderStates != state_.renderStateRevision || last.stages != state_.stageRevision ||
            last.textures != state_.textureRevision) {
            uint32_t kinds[8];
            for (uint32_t stage = 0; stage < 8; ++stage) kinds[stage] = TextureKind(state_.textures[stage].Get());
            FixedPixelKey(state_, kinds, &fixedKey_);
            last = FixedChoice{FixedProgram(false, fixedKey_), 0, state_.renderStateRevision, 0, state_.stageRevision,
                               state_.textureRevision};
        }
        pixel = last.program;
    }
    if (!vertex || !pixel) return D3DERR_INVALIDCALL;
    const std::pair<uint64_t, uint64_t> pipelineKey{vertex->id, pixel->id};
    if (lastPipeline_.key != pipelineKey || !lastPipeline_.name) {
        // Indexing the map adds an entry of 0 for a new pair, which is then filled through the
        // reference. Later draws with the same two programs find the finished pipeline.
        GLuint& made = pipelines_[pipelineKey];
        if (!made) {
            glCreateProgramPipelines(1, &made);
            glUseProgramStages(made, GL_VERTEX_SHADER_BIT, vertex->name);
            glUseProgramStages(made, GL_FRAGMENT_SHADER_BIT, pixel->name);
        }
        lastPipeline_ = LastObject{pipelineKey, made};
    }
    const GLuint pipeline = lastPipeline_.name;
    if (bound_.pipeline != pipeline) {
        glBindProgramPipeline(pipeline);
        bound_.pipeline = pipeline;
    }

    // Uniforms.
    UpdateSystemUniforms();
    const bool fixedVertex = !state_.vertexShader, fixedPixel = !state_.pixelShader;
    if (fixedVertex || fixedPixel) {
        // Only these three render states take part in the check, so that changing another one,
        // such as the cull mode, does not refill the whole block. Transforms, lights and stage
        // states are covered by their revisions.
        const DWORD hash = state_.renderStates[D3DRS_AMBIENT] ^ (state_.renderStates[D3DRS_TEXTUREFACTOR] * 31) ^
                           (state_.renderStates[D3DRS_POINTSIZE] * 131);
        if (fixedTransformRevision_ != state_.transformRevision || fixedLightRevision_ != state_.lightRevision ||
            fixedStageRevision_ != state_.stageRevision || fixedRenderStateHash_ != hash) {
            FixedUniforms block;
            FillFixedUniforms(state_, &block);
            glNamedBufferSubData(fixedBuffer_, 0, sizeof block, &block);
            fixedTransformRevision_ = state_.transformRevision;
            fixedLightRevision_ = state_.lightRevision;
            fixedStageRevision_ = state_.stageRevision;
            fixedRenderStateHash_ = hash;
        }
        BindUniformBuffer(kFixedBinding, fixedBuffer_);
    }
    if (!fixedVertex) UpdateConstants(*vertex, true);
    if (!fixedPixel) UpdateConstants(*pixel, false);
    BindTextures(fixedPixel);

    // Vertices and indices.
    const GLuint array = VertexArrayFor(*declaration, *vertex);
    // Binding the vertex array also brings in its stream and element buffer state; the calls below
    // then change that state by the array's name.
    if (bound_.array != array) {
        glBindVertexArray(array);
        bound_.array = array;
    }
    size_t indexOffset = 0;
    GLenum indexType = GL_UNSIGNED_SHORT;
    int32_t vertexShift = 0;
    if (userVertices) {
        // An indexed draw's pointer starts at vertex 0 and not at minVertex, so everything up to
        // minVertex + vertexRange is copied: with 10 and 20 at a stride of 32, 960 bytes. The
        // indices can then be used unchanged.
        const size_t vertexBytes = static_cast<size_t>(userStride) *
                                   (draw.indexed ? draw.minVertex + draw.vertexRange : draw.vertexCount);
        const size_t indexBytes = userIndices ? static_cast<size_t>(draw.vertexCount) *
                                                    (userIndexFormat == D3DFMT_INDEX32 ? 4 : 2)
                                              : 0;
        // The vertex part is rounded up to a multiple of 4 so that the indices after it are
        // aligned for either index size: 62 bytes of vertices put the indices at 64.
        const size_t total = ((vertexBytes + 3) & ~size_t{3}) + indexBytes;
        if (total > streamCapacity_) {
            // At least doubling the size keeps a slowly growing series of draws from reallocating
            // each time.
            streamCapacity_ = std::max(total, streamCapacity_ * 2);
            glNamedBufferData(streamBuffer_, static_cast<GLsizeiptr>(streamCapacity_), nullptr, GL_STREAM_DRAW);
        } else {
            // Tells the driver the old contents are not needed, so that writing the new ones need
            // not wait for draws still reading them.
            glInvalidateBufferData(streamBuffer_);
        }
        glNamedBufferSubData(streamBuffer_, 0, static_cast<GLsizeiptr>(vertexBytes), userVertices);
        BindStream(array, 0, streamBuffer_, 0, static_cast<GLsizei>(userStride), 0);
        if (userIndices) {
            indexOffset = (vertexBytes + 3) & ~size_t{3};
            glNamedBufferSubData(streamBuffer_, static_cast<GLintptr>(indexOffset),
                                 static_cast<GLsizeiptr>(indexBytes), userIndices);
            BindElements(array, streamBuffer_);
            indexType = userIndexFormat == D3DFMT_INDEX32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
        }
    } else {
        // The whole vertices the per-vertex streams' offsets have in common
        // move from their bindings to the draw's first vertex: each vertex
        // reads the same bytes, and draws from ranges of one buffer (streams
        // sharing a dynamic buffer) leave its binding as it was. A binding
        // changed after its buffer was written makes the driver validate
        // its state again: llvmpipe copied its whole fragment state (some
        // 64 KB) into the frame a draw, per-frame streams or not.
        vertexShift = VertexShift(state_.streams, state_.streamsInUse, draw.baseVertex);
        for (uint32_t stream = 0; stream < state_.streamsInUse; ++stream) {
            StreamBinding& binding = state_.streams[stream];
            VertexBufferImpl* buffer = BoundVertexBuffer(binding.buffer.Get());
            if (!buffer) continue;
            // The flags of the last lock decide how BufferOf sends the dirty range: discard
            // replaces the storage, while no-overwrite writes without waiting.
            const bool orphan = buffer->lastLockFlags & D3DLOCK_DISCARD;
            const bool unsynchronized = buffer->lastLockFlags & D3DLOCK_NOOVERWRITE;
            const GLuint name = BufferOf(*buffer, buffer->bytes, buffer->dirtyFirst, buffer->dirtyEnd, orphan,
                                         unsynchronized);
            const bool perInstance = binding.frequency & D3DSTREAMSOURCE_INSTANCEDATA;
            // Takes off the bytes that the shift now covers. With offset 100, stride 32 and a
            // shift of 3, 96 bytes move and the binding keeps 4; vertex 3 then reads from byte 4 +
            // 96, the same 100. Per-instance streams do not follow the first vertex, so theirs
            // must stay put.
            const uint64_t moved = perInstance ? 0 : static_cast<uint64_t>(vertexShift) * binding.stride;
            BindStream(array, stream, name, static_cast<GLintptr>(binding.offset - moved),
                       static_cast<GLsizei>(binding.stride), perInstance ? 1 : 0);
        }
        if (draw.indexed) {
            IndexBufferImpl* indices = BoundIndexBuffer(state_.indices.Get());
            const bool orphan = indices->lastLockFlags & D3DLOCK_DISCARD;
            const bool unsynchronized = indices->lastLockFlags & D3DLOCK_NOOVERWRITE;
            const GLuint name = BufferOf(*indices, indices->bytes, indices->dirtyFirst, indices->dirtyEnd, orphan,
                                         unsynchronized);
            BindElements(array, name);
            const bool wide = indices->Description().Format == D3DFMT_INDEX32;
            indexType = wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
            // GL wants a byte offset: start index 6 is byte 12 with 16-bit indices and byte 24
            // with 32-bit ones.
            indexOffset = static_cast<size_t>(draw.startIndex) * (wide ? 4 : 2);
        }
    }

    ApplyRenderStates();
    const GLenum mode = PrimitiveMode(draw.type);
    if (draw.indexed) {
        // The element buffer is bound, so the pointer argument is a byte offset into it. User data
        // was copied from its first vertex on, so its base is 0; otherwise the shift taken from
        // the stream offsets is added back here.
        glDrawElementsInstancedBaseVertex(mode, static_cast<GLsizei>(draw.vertexCount), indexType,
                                          reinterpret_cast<const void*>(indexOffset),
                                          static_cast<GLsizei>(draw.instanceCount),
                                          userVertices ? 0 : draw.baseVertex + vertexShift);
    } else {
        glDrawArraysInstanced(mode, userVertices ? 0 : draw.baseVertex + vertexShift,
                              static_cast<GLsizei>(draw.vertexCount), 1);
    }
    // Done after BindTargets has uploaded the targets, because a marked image is no longer
    // uploaded.
    MarkTargetsDrawn();
    return D3D_OK;
}

// [COPY] -----------------------------------------------------------------------
HRESULT GlDevice::DoClear(const std::vector<RECT>& rects, DWORD flags, D3DCOLOR color, float z,
                          DWORD stencil) {
    context_->MakeCurrent();
    if (!BindTargets()) return D3DERR_INVALIDCALL;
    // A clear writes whatever the masks say.
    glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glColorMaski(1, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glColorMaski(2, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glColorMaski(3, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // GL's clears obey the write masks and Direct3D's do not, so the depth and stencil masks are
    // opened too.
    glDepthMask(GL_TRUE);
    glStencilMask(0xFFFFFFFF);
    // GL clears whole attachments except for the scissor, so each rectangle becomes a scissor box
    // in turn. An empty list therefore clears nothing.
    glEnable(GL_SCISSOR_TEST);
    float colour[4];
    ColourFloats(color, colour);
    for (const RECT& r : rects) {
        glScissor(r.left, r.top, r.right - r.left, r.bottom - r.top);
        if (flags & D3DCLEAR_TARGET) {
            for (GLint i = 0; i < static_cast<GLint>(kMaxRenderTargets); ++i) {
                // BindTargets puts target i at draw buffer i, so the slot number serves as the
                // buffer index; empty slots are passed over.
                if (state_.renderTargets[i]) glClearBufferfv(GL_COLOR, i, colour);
            }
        }
        const bool depth = flags & D3DCLEAR_ZBUFFER, stencilToo = flags & D3DCLEAR_STENCIL;
        if (depth && stencilToo) {
            // Both at once go in a single call, which lets the driver clear a packed depth-stencil
            // buffer without preserving either half.
            glClearBufferfi(GL_DEPTH_STENCIL, 0, z, static_cast<GLint>(stencil));
        } else if (depth) {
            glClearBufferfv(GL_DEPTH, 0, &z);
        } else if (stencilToo) {
            const GLint value = static_cast<GLint>(stencil);
            glClearBufferiv(GL_STENCIL, 0, &value);
        }
    }
    if (flags & D3DCLEAR_TARGET) {
        for (const auto& target : state_.renderTargets) {
            if (SurfaceImpl* surface = BoundSurface(target.Get())) surface->Image().deviceNewer = true;
        }
    }
    if (flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) {
        BoundSurface(state_.depthStencil.Get())->Image().deviceNewer = true;
    }
    // The masks and the scissor were set directly and no longer match what ApplyRenderStates
    // recorded.
    StateChanged();
    return D3D_OK;
}

HRESULT GlDevice::DoStretchRect(SurfaceImpl& source, const RECT& sourceRect,
                                SurfaceImpl& destination, const RECT& destRect,
                                D3DTEXTUREFILTERTYPE filter) {
    context_->MakeCurrent();
    // GL leaves a blit undefined where its source and destination overlap, so copying within one
    // image is refused.
    if (&source.Image() == &destination.Image()) return D3DERR_INVALIDCALL;
    // Fetching the attachments also uploads both images, which keeps the parts of the destination
    // outside destRect intact.
    const Attachment from = AttachmentOf(source);
    const Attachment to = AttachmentOf(destination);
    if (!from.texture || !to.texture) return D3DERR_INVALIDCALL;
    const GlFormat format = GlFormatOf(source.Desc().Format);
    // One attachment point serves both sides, chosen from the source's format.
    const GLenum point = format.depth ? (format.stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT)
                                      : GL_COLOR_ATTACHMENT0;
    AttachTo(readFramebuffer_, point, from);
    AttachTo(scratchFramebuffer_, point, to);
    if (!format.depth) {
        glNamedFramebufferReadBuffer(readFramebuffer_, GL_COLOR_ATTACHMENT0);
        glNamedFramebufferDrawBuffer(scratchFramebuffer_, GL_COLOR_ATTACHMENT0);
    }
    // A blit is clipped by the scissor test, and a box left from an earlier draw would cut the
    // copy short.
    glDisable(GL_SCISSOR_TEST);
    const GLbitfield mask = format.depth ? (GL_DEPTH_BUFFER_BIT | (format.stencil ? GL_STENCIL_BUFFER_BIT : 0))
                                         : GL_COLOR_BUFFER_BIT;
    // Linear filtering is for colour only: GL refuses a depth or stencil blit with anything but
    // GL_NEAREST. The named call leaves the draw framebuffer bound.
    glBlitNamedFramebuffer(readFramebuffer_, scratchFramebuffer_, sourceRect.left, sourceRect.top,
                           sourceRect.right, sourceRect.bottom, destRect.left, destRect.top,
                           destRect.right, destRect.bottom, mask,
                           filter == D3DTEXF_LINEAR && !format.depth ? GL_LINEAR : GL_NEAREST);
    // Both framebuffers are emptied, so that a depth texture from this copy does not stay attached
    // beside the colour texture of the next and affect its completeness.
    AttachTo(readFramebuffer_, point, Attachment{});
    AttachTo(scratchFramebuffer_, point, Attachment{});
    destination.Image().deviceNewer = true;
    StateChanged();
    return D3D_OK;
}

HRESULT GlDevice::DoColorFill(SurfaceImpl& surface, const RECT& rect, D3DCOLOR color) {
    context_->MakeCurrent();
    const Attachment target = AttachmentOf(surface);
    if (!target.texture) return D3DERR_INVALIDCALL;
    // The surface goes through the scratch framebuffer, so the fill works on surfaces that are not
    // render targets of the current state and leaves the draw attachments as they are.
    AttachTo(scratchFramebuffer_, GL_COLOR_ATTACHMENT0, target);
    glNamedFramebufferDrawBuffer(scratchFramebuffer_, GL_COLOR_ATTACHMENT0);
    glEnable(GL_SCISSOR_TEST);
    // A clear obeys the scissor and the colour mask, so the box confines the fill to the rectangle
    // and the mask below is opened to write all four channels.
    glScissor(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    float colour[4];
    ColourFloats(color, colour);
    glClearNamedFramebufferfv(scratchFramebuffer_, GL_COLOR, 0, colour);
    AttachTo(scratchFramebuffer_, GL_COLOR_ATTACHMENT0, Attachment{});
    surface.Image().deviceNewer = true;
    StateChanged();
    return D3D_OK;
}

HRESULT GlDevice::DoPresent(SwapChainImpl& chain, HWND) {
    context_->MakeCurrentVerified();
    // Off-screen contexts and additional swap chains have no window to show, so the commands are
    // only sent on their way. The back buffer keeps its contents for a later read-back.
    if (!context_->Windowed() || !chain.implicitChain) {
        glFlush();
        return D3D_OK;
    }
    SurfaceImpl& back = *chain.BackBuffer();
    const Attachment from = AttachmentOf(back);
    if (!from.texture) return D3DERR_INVALIDCALL;
    AttachTo(readFramebuffer_, GL_COLOR_ATTACHMENT0, from);
    glNamedFramebufferReadBuffer(readFramebuffer_, GL_COLOR_ATTACHMENT0);
    glDisable(GL_SCISSOR_TEST);
    const auto w = static_cast<GLint>(back.Desc().Width), h = static_cast<GLint>(back.Desc().Height);
    // The back buffer is stretched over the window's client area, as a
    // present without rectangles does; the window's rows run bottom-up, so
    // the image is turned over on the way.
    int windowWidth = 0, windowHeight = 0;
    context_->DrawableSize(&windowWidth, &windowHeight);
    // Without a usable window size the blit falls back to the back buffer's own size.
    if (windowWidth <= 0 || windowHeight <= 0) {
        windowWidth = w;
        windowHeight = h;
    }
    // The destination's y runs from windowHeight to 0, which turns the image over: row 0 of a
    // 480-line back buffer lands at y 960 of a 960-line window, its top. Equal sizes are copied
    // pixel for pixel; others are smoothed.
    glBlitNamedFramebuffer(readFramebuffer_, 0, 0, 0, w, h, 0, windowHeight, windowWidth, 0, GL_COLOR_BUFFER_BIT,
                           windowWidth == w && windowHeight == h ? GL_NEAREST : GL_LINEAR);
    AttachTo(readFramebuffer_, GL_COLOR_ATTACHMENT0, Attachment{});
    context_->Swap();
    context_->PumpEvents();
    StateChanged();
    return D3D_OK;
}

}  // namespace gpu::detail
