// The GL device: the shared device over OpenGL 4.5 core.
//
// How Direct3D 9's conventions are kept: every render target is a GL
// texture whose row 0 is the image's top (glClipControl with an upper-left
// origin), so textures, read-backs and viewports need no flipping; depth
// runs 0..1 (glClipControl's zero-to-one); clockwise triangles on screen are
// front faces; vertex stages move positions by half a pixel so that pixel
// centres fall where Direct3D puts them; the alpha test and fog run in the
// pixel stage; the fixed-function pipeline is generated GLSL
// (FixedFunction.h). Vertex and pixel stages are separate GL programs joined
// in program pipelines, as Direct3D binds them apart.
#pragma once

#include <epoxy/gl.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gpu/common/DeviceBase.h"
#include "platform/gpu/common/ProgramCode.h"
#include "platform/gpu/common/ProgramConventions.h"
#include "platform/gpu/gl/FixedFunction.h"
#include "platform/gpu/gl/GlContext.h"

namespace gpu::detail {

class GlDevice final : public DeviceBase {
public:
    GlDevice(Direct3DImpl* owner, const D3DDEVICE_CREATION_PARAMETERS& creation,
             const D3DCAPS9& caps, std::shared_ptr<GlContext> context);
    ~GlDevice() override;

    void ReadBack(ImageLevel& image, ResourceCore& owner, TextureCore* texture, uint32_t face,
                  uint32_t level) override;

    // A separable GL program made from code or generated text.
    // Registers that land one after the other in a program's block: one copy.
    struct ConstantRun {
        RegisterSet set = RegisterSet::Float4;
        uint32_t registerIndex = 0;
        uint32_t registerCount = 0;
        uint32_t blockOffset = 0;
        uint32_t bytesPerRegister = 16;
        uint32_t blockStride = 16;
    };
    struct Program {
        GLuint name = 0;
        ProgramInfo info;
        GLuint constantBuffer = 0;   // the program's constants (uniform block)
        uint32_t constantRevision = 0;
        uint64_t id = 0;
        std::vector<ConstantRun> runs;  // from info.constants, made with the program
    };

    // Device thread, from the work a released declaration or program defers:
    // the vertex arrays and pipelines made for it go with it, so a program
    // that makes and drops them keeps no GL objects for ever.
    void ForgetDeclaration(uint64_t id);
    void ForgetProgram(uint64_t id);
    // What the device keeps (for tests).
    size_t VertexArrayCount() const;
    size_t PipelineCount() const;

protected:
    HRESULT DoClear(const std::vector<RECT>& rects, DWORD flags, D3DCOLOR color, float z,
                    DWORD stencil) override;
    HRESULT DoDraw(const DrawCall& draw, const void* userVertices, UINT userStride,
                   const void* userIndices, D3DFORMAT userIndexFormat) override;
    HRESULT DoStretchRect(SurfaceImpl& source, const RECT& sourceRect, SurfaceImpl& destination,
                          const RECT& destRect, D3DTEXTUREFILTERTYPE filter) override;
    HRESULT DoColorFill(SurfaceImpl& surface, const RECT& rect, D3DCOLOR color) override;
    HRESULT DoPresent(SwapChainImpl& chain, HWND overrideWindow) override;
    HRESULT DoCheckProgram(const std::vector<uint8_t>& code, bool vertex,
                           std::unique_ptr<BackendObject>* backend) override;
    void DoReleaseBackend() override;
    void RunDeferredWork() override;

private:
    struct Attachment {
        GLuint texture = 0;
        GLint level = 0;
        GLint layer = -1;  // cube face, or -1
        bool operator==(const Attachment&) const = default;
    };

    // Resources on the GL side.
    GLuint TextureOf(ResourceCore& owner, TextureCore* texture, D3DFORMAT format,
                     uint32_t width, uint32_t height);
    void Upload(TextureCore& texture);
    Attachment AttachmentOf(SurfaceImpl& surface);
    void AttachTo(GLuint framebuffer, GLenum point, const Attachment& attachment);
    // The buffer's GL object, its dirty bytes uploaded: into fresh storage
    // after a DISCARD lock (`orphan`), without waiting for pending draws
    // after a NOOVERWRITE one (`unsynchronized`).
    GLuint BufferOf(ResourceCore& owner, std::vector<uint8_t>& bytes, uint32_t& dirtyFirst,
                    uint32_t& dirtyEnd, bool orphan, bool unsynchronized);
    Program* ProgramOf(std::unique_ptr<BackendObject>& slot, const std::vector<uint8_t>& code);
    Program* FixedProgram(bool vertex, const std::string& key);
    Program* Compile(bool vertex, const std::string& glsl, ProgramInfo info);

    // Drawing.
    bool BindTargets();
    void ApplyRenderStates();
    void UpdateSystemUniforms();
    void UpdateConstants(Program& program, bool vertex);
    void BindTextures(bool fixedPixel);
    GLuint SamplerFor(uint32_t sampler);
    GLuint VertexArrayFor(VertexDeclarationImpl& declaration, Program& vertexProgram);
    void MarkTargetsDrawn();
    void StateChanged() { appliedValid_ = false; }
    // Bindings sent only when they differ from what the device last bound.
    void BindUniformBuffer(uint32_t binding, GLuint buffer);
    void BindStream(GLuint array, uint32_t stream, GLuint buffer, GLintptr offset, GLsizei stride, GLuint divisor);
    void BindElements(GLuint array, GLuint buffer);
    // After GL names were deleted (GL hands them out again) or bindings
    // were changed behind the records below: everything is bound afresh.
    void ForgetBindings();

    std::shared_ptr<GlContext> context_;
    GLuint drawFramebuffer_ = 0, readFramebuffer_ = 0, scratchFramebuffer_ = 0;
    Attachment attached_[kMaxRenderTargets + 1];
    // The target revision and image change count at which the bound targets
    // were last attached with their images uploaded (`bound`), and at which a
    // draw last marked them drawn (`marked`): while both still hold, a draw
    // has nothing to attach, upload or mark (every draw asked before).
    struct TargetStamp {
        uint32_t targets = 0;
        uint64_t images = 0;
        bool valid = false;
        bool Holds(uint32_t targetRevision, uint64_t imageChanges) const {
            return valid && targets == targetRevision && images == imageChanges;
        }
    };
    TargetStamp targetsBound_, targetsMarked_;
    GLuint systemBuffer_ = 0, fixedBuffer_ = 0;
    uint32_t fixedTransformRevision_ = 0, fixedLightRevision_ = 0, fixedStageRevision_ = 0;
    DWORD fixedRenderStateHash_ = 0;
    GLuint streamBuffer_ = 0;  // vertices and indices of the UP draws
    size_t streamCapacity_ = 0;
    // The generated programs by key: vertex [0], pixel [1].
    std::unordered_map<std::string, std::unique_ptr<Program>> fixedPrograms_[2];
    std::string fixedKey_;  // a draw's key, kept so that making it allocates nothing
    // The generated program the last draw chose, vertex [0] and pixel [1],
    // and the declaration and revisions its key was made from: draws in a
    // row with none of them changed take it again without making the key.
    struct FixedChoice {
        Program* program = nullptr;  // owned by fixedPrograms_
        uint64_t declaration = 0;
        uint32_t renderStates = 0, lights = 0, stages = 0, textures = 0;
    };
    FixedChoice lastFixed_[2];
    std::map<std::pair<uint64_t, uint64_t>, GLuint> pipelines_;
    std::map<std::pair<uint64_t, uint64_t>, GLuint> vertexArrays_;
    // The entry of each map the last draw used: draws in a row mostly use
    // the same one, found then without a walk of the map. Cleared with
    // every deletion from its map.
    struct LastObject {
        std::pair<uint64_t, uint64_t> key{0, 0};
        GLuint name = 0;  // 0: none
    };
    LastObject lastPipeline_, lastArray_;
    // The texture revision at which no sampler held a texture and every unit
    // was left without one (when noTexturesKnown_): a draw then binds nothing.
    uint32_t noTexturesRevision_ = 0;
    bool noTexturesKnown_ = false;
    // Keyed by the ten sampler states a GL sampler object is made from.
    std::map<std::array<DWORD, 10>, GLuint> samplers_;
    // The system uniforms last uploaded (when systemUploaded_): a draw
    // uploads them only when they changed.
    SystemUniforms systemUploaded_{};
    bool systemValid_ = false;
    uint32_t systemRevision_ = 0;  // the state's render-state revision they were made from
    // The constant block of a program is put together here, so a new
    // revision allocates nothing once the largest block was seen.
    std::vector<uint8_t> constantScratch_;
    // What was last sent to GL (when appliedValid_).
    struct Applied {
        std::array<DWORD, kRenderStateCount> renderStates{};
        RECT scissor;
        D3DVIEWPORT9 viewport;
        bool hasDepth = false;
    };
    bool appliedValid_ = false;
    uint32_t appliedRevision_ = 0;  // the render-state revision applied_ was made from
    Applied applied_;
    // What is bound in the context (kUnknown: not known, bind again). The
    // context is this device's alone while it lives.
    static constexpr GLuint kUnknown = ~GLuint{0};
    struct StreamBound {
        GLuint buffer = kUnknown;
        GLintptr offset = 0;
        GLsizei stride = 0;
        GLuint divisor = 0;
    };
    struct Bound {
        GLuint pipeline = kUnknown;
        GLuint array = kUnknown;
        bool framebuffer = false;
        std::array<GLuint, 4> uniformBuffers;
        std::array<GLuint, kSamplerCount> textures;
        std::array<GLuint, kSamplerCount> samplers;
        // The vertex array whose stream and element bindings are recorded.
        GLuint streamsArray = kUnknown;
        std::array<StreamBound, kMaxStreams> streams;
        GLuint elements = kUnknown;
        Bound() {
            uniformBuffers.fill(kUnknown);
            textures.fill(kUnknown);
            samplers.fill(kUnknown);
        }
    };
    Bound bound_;
};

}  // namespace gpu::detail
