// One-fragment programs: written alone for a target, and drawn with literal
// inputs on a device.
#include "tools/shadergen/FragmentPrograms.h"

#include <cstring>

#include "engine/main/materials/KyMaterialConfigurator.h"
#include "engine/main/system/KyString.h"

namespace shadergen {

namespace {

using namespace gpu;

// The sampler types that WriteAloneProgram gives a semantic of their own when it makes a uniform
// for them.
bool IsSampler(const KyFixedString& type) {
    return type.Equals("sampler2D") || type.Equals("samplerCUBE");
}

// Vectors an output can carry straight into the program's outputs.
bool IsVector(const KyFixedString& type) {
    // A type outside these four takes another way: WriteAloneProgram feeds it from a uniform or
    // sums its rows, and Probe refuses it as a result.
    return type.Equals("float") || type.Equals("float2") || type.Equals("float3") ||
           type.Equals("float4");
}

// The frame both kinds of program are built in: a configurator with nodes for the program's
// inputs, uniforms, constants and outputs. The caller adds its fragment, binds the fragment's
// sockets to resources it creates on these nodes, and then calls Written. `targets` ends with a
// null pointer, and both callers declare it before the graph so that it outlives it.
struct Graph {
    explicit Graph(const char* const* targets, bool pixel)
        : configurator(new KyMaterialConfigurator("DX9", "hlsl", targets)),
          inputs(new KyMaterialResourceProducerNode(pixel ? "PixelIn" : "VertexIn",
                                                    pixel ? "Pixel" : "Vertex")),
          uniforms(new KyMaterialResourceProducerNode("Uniforms", "Uniform")),
          statics(new KyMaterialResourceProducerNode("Statics", "Static")),
          outputs(new KyMaterialResourceConsumerNode(pixel ? "PixelOut" : "VertexOut",
                                                     pixel ? "Pixel" : "Vertex")) {
        configurator->AddNode(inputs);
        configurator->AddNode(uniforms);
        configurator->AddNode(statics);
        configurator->AddNode(outputs);
    }
    // The compiler refuses a program without inputs: one value passes
    // straight through to an output of its own.
    bool PassThrough(const char* semantic) {
        // Each call makes a new input and a new output. The binding's result is returned so that
        // callers can fold it into their own `bound`.
        return configurator->AddBinding(
            inputs->AddOutputResource("float4", "TexCoord", "", "PassedThrough"),
            outputs->AddInputResource("float4", semantic, "", "PassedThrough"));
    }
    KyPointer<KyMaterialConfigurator> configurator;
    KyPointer<KyMaterialResourceProducerNode> inputs;
    KyPointer<KyMaterialResourceProducerNode> uniforms;
    KyPointer<KyMaterialResourceProducerNode> statics;
    KyPointer<KyMaterialResourceConsumerNode> outputs;
};

// A matrix output reaches the program's outputs as the sum of its rows.
KyPointer<KyMaterialFragmentNode> MatrixRows() {
    // Every one of the sixteen elements takes part in the sum, so the compiler cannot drop a part
    // of the fragment's matrix as unused. An identity matrix gives (1, 1, 1, 1).
    KyPointer<KyMaterialFragmentNode> rows = new KyMaterialFragmentNode("Pixel", "SumMatrixRows");
    rows->AddInputResource("float4x4", "", "", "Matrix");
    rows->AddOutputResource("float4", "", "", "Rows");
    KyPointer<KyCodeBlock> block = new KyCodeBlock();
    block->SetLanguage("hlsl");
    block->SetPlatforms("DX9");
    // WriteAloneProgram uses this node in vertex programs as well as pixel ones, so the list names
    // targets of both.
    block->SetTargets("vs_1_1/vs_2_0/vs_3_0/ps_2_0/ps_3_0");
    block->SetText("    Rows = Matrix[0] + Matrix[1] + Matrix[2] + Matrix[3];\n");
    rows->AddCodeBlock(block);
    return rows;
}

// A value of one to four components as a float4, the rest 0.
KyPointer<KyMaterialFragmentNode> Widen(const KyFixedString& type) {
    // The zeros fill up what the type lacks: a float2 of (0.5, 1) becomes float4(Value, 0.0, 0.0),
    // that is (0.5, 1, 0, 0). A float4 gets no zeros. The last case also catches any other type,
    // so the caller has to check with IsVector first, as Probe does.
    KyPointer<KyMaterialFragmentNode> widen = new KyMaterialFragmentNode("Pixel", "WidenToFloat4");
    widen->AddInputResource(type, "", "", "Value");
    widen->AddOutputResource("float4", "", "", "Wide");
    const char* zeros = type.Equals("float")    ? ", 0.0, 0.0, 0.0"
                        : type.Equals("float2") ? ", 0.0, 0.0"
                        : type.Equals("float3") ? ", 0.0"
                                                : "";
    KyPointer<KyCodeBlock> block = new KyCodeBlock();
    block->SetLanguage("hlsl");
    block->SetPlatforms("DX9");
    block->SetTargets("ps_2_0/ps_3_0");
    block->SetText((std::string("    Wide = float4(Value") + zeros + ");\n").c_str());
    widen->AddCodeBlock(block);
    return widen;
}

// Both a false result and an empty text count as a refusal, and `text` is left as it was then. The
// list of uniforms the configurator fills is not needed here and is dropped. The callers pass 1
// for a pixel program and 0 for a vertex one.
bool Written(Graph& graph, std::string* text, std::string* error, uint32_t programType) {
    KyString written;
    KyMaterialResourceArray uniforms{0, 1};
    if (!graph.configurator->Generate(written, "TEST", programType, uniforms) ||
        written.IsEmpty()) {
        *error = "the writer refused the program";
        return false;
    }
    *text = written.GetText();
    return true;
}

}  // namespace

// `out` is touched only on success. There is no include handler, so the text has to be complete in
// itself.
bool CompileHlsl(const std::string& text, const char* profile, CompiledProgram* out,
                 std::string* error) {
    // The pair of nulls ends the list; D3DX reads macros until it meets one.
    const D3DXMACRO macros[] = {{"DIRECT3D", "1"}, {nullptr, nullptr}};
    Ref<ID3DXBuffer> code, errors;
    Ref<ID3DXConstantTable> table;
    const HRESULT result = D3DXCompileShader(text.c_str(), static_cast<UINT>(text.size()), macros,
                                             nullptr, "Main", profile, 0, code.Out(),
                                             errors.Out(), table.Out());
    // A program counts as compiled only with both its code and its constant table, since Probe
    // needs the table to find its samplers.
    if (FAILED(result) || !code || !table) {
        *error = errors ? static_cast<const char*>(errors->GetBufferPointer()) : "no message";
        return false;
    }
    out->code = code;
    out->table = table;
    return true;
}

// The comparison is exact and case matters: "ps_2_b" is known, "vs_2_b" and "PS_2_0" are not.
bool IsDirect3D9Profile(const std::string& profile) {
    static const char* const kProfiles[] = {"vs_1_1", "vs_2_0", "vs_2_a", "vs_3_0",
                                            "ps_2_0", "ps_2_a", "ps_2_b", "ps_3_0"};
    for (const char* known : kProfiles)
        if (profile == known) return true;
    return false;
}

// The qualified call copies only the members of the base node. The part that belongs to
// KyMaterialFragmentNode stays as its constructor made it, and the one block is then added to
// that.
KyPointer<KyMaterialFragmentNode> WithOnlyBlock(const KyMaterialNode& fragment,
                                                KyCodeBlock* block) {
    KyPointer<KyMaterialFragmentNode> copy = new KyMaterialFragmentNode();
    copy->KyMaterialNode::CopyMembers(fragment);
    copy->AddCodeBlock(block);
    return copy;
}

std::string WriteAloneProgram(const KyMaterialNode& fragment, const char* target,
                              std::string* error) {
    // The first letter decides the stage, so "ps_2_0" makes a pixel program and "vs_2_0" a vertex
    // one.
    const bool pixel = target[0] == 'p';
    const char* const targets[] = {target, nullptr};
    Graph graph(targets, pixel);
    // The bindings are made on a clone, which leaves the caller's fragment out of this graph.
    KyPointer<KyMaterialNode> node = fragment.Clone();
    graph.configurator->AddNode(node);
    // The first vector input comes from the program's input (the compiler
    // refuses a program without one), the others from uniforms.
    bool bound = true;
    // Set once the first single vector has been taken from the program's input. With inputs
    // float4x4 World, float3 Normal and float2 Uv, Normal comes from a TexCoord input, while World
    // and Uv become uniforms.
    bool fromInput = false;
    for (uint32_t i = 0; i < node->GetInputResourceCount() && bound; ++i) {
        KyMaterialResource* input = node->GetInputResource(i);
        // The prefixes "u_" here and "o_" below keep an input and an output apart when the
        // fragment uses one variable name for both.
        const std::string name = "u_" + std::string(input->GetVariable().GetText());
        KyMaterialResource* source = nullptr;
        if (!fromInput && input->GetCount() == 1 && IsVector(input->GetType())) {
            source = graph.inputs->AddOutputResource(input->GetType(), "TexCoord", "", name.c_str());
            fromInput = true;
        } else {
            // A sampler passes its variable name as the semantic, other uniforms pass an empty
            // one. The count is handed on so that an array input stays an array.
            source = graph.uniforms->AddOutputResource(
                input->GetType(), IsSampler(input->GetType()) ? input->GetVariable() : KyFixedString(),
                "", name.c_str(), input->GetCount(), KyMaterialResource::kSourcePredefined);
        }
        bound = graph.configurator->AddBinding(source, input);
    }
    // A fragment that acts by discarding writes no output of its own.
    if (!fromInput || node->GetOutputResourceCount() == 0)
        bound = bound && graph.PassThrough(pixel ? "Color" : "TexCoord");
    // Vector outputs go straight to the program's outputs. Everything else is taken for a matrix
    // and passes through a row-summing node of its own first. The loop ends at the first binding
    // that fails.
    for (uint32_t i = 0; i < node->GetOutputResourceCount() && bound; ++i) {
        KyMaterialResource* output = node->GetOutputResource(i);
        const std::string name = "o_" + std::string(output->GetVariable().GetText());
        if (IsVector(output->GetType())) {
            bound = graph.configurator->AddBinding(
                output, graph.outputs->AddInputResource(output->GetType(),
                                                        pixel ? "Color" : "TexCoord", "",
                                                        name.c_str()));
            continue;
        }
        KyPointer<KyMaterialFragmentNode> rows = MatrixRows();
        graph.configurator->AddNode(rows);
        bound = graph.configurator->AddBindingToInputName(output, "Matrix", rows) &&
                graph.configurator->AddBindingFromOutputName(
                    "Rows", rows,
                    graph.outputs->AddInputResource("float4", pixel ? "Color" : "TexCoord", "",
                                                    name.c_str()));
    }
    std::string text;
    if (!bound) {
        *error = "a socket could not be bound";
        return text;
    }
    // The result can be ignored: on a refusal `text` is still empty and the error is set, which is
    // what the caller tests.
    Written(graph, &text, error, pixel ? 1 : 0);
    return text;
}

// Builds the program around a clone of the fragment, compiles it with a fixed vertex program,
// draws one quad into a 4 x 4 float target and copies one texel back. `value` is written only on
// success. The last program's text is replaced as soon as a new one is written, so it can be read
// even when compiling or drawing fails afterwards.
bool FragmentProbe::Probe(const KyMaterialNode& fragment, const std::vector<Input>& inputs,
                          const char* output, float value[4], std::string* error) {
    // Blocks for either shader model may be used by the writer; the finished text is compiled as
    // ps_3_0 in both cases.
    const char* const targets[] = {"ps_3_0", "ps_2_0", nullptr};
    Graph graph(targets, true);
    KyPointer<KyMaterialNode> node = fragment.Clone();
    graph.configurator->AddNode(node);
    // Refuses an unknown output name as well as a matrix, which Widen could not extend.
    KyMaterialResource* result = node->GetOutputResourceByVariableName(output);
    if (result == nullptr || !IsVector(result->GetType())) {
        *error = std::string("no vector output ") + output;
        return false;
    }
    // The value first, so it becomes COLOR0; the pass-through is COLOR1.
    // The device's alpha test reads the colour's alpha, so the value is
    // widened to four components (the rest 0).
    KyPointer<KyMaterialFragmentNode> widen = Widen(result->GetType());
    graph.configurator->AddNode(widen);
    bool bound =
        graph.configurator->AddBindingToInputName(result, "Value", widen) &&
        graph.configurator->AddBindingFromOutputName(
            "Wide", widen, graph.outputs->AddInputResource("float4", "Color", "", "Value"));
    bound = bound && graph.PassThrough("Color");
    // Sampler registers are known only after compiling, so the names are remembered together with
    // the caller's inputs until the textures are set. The pointers stay valid because `inputs`
    // outlives the call.
    struct Sampled {
        std::string name;
        const Input* input;
    };
    std::vector<Sampled> samplers;
    for (const Input& given : inputs) {
        // A name that fits no input of the fragment is an error, so a misspelt test input does not
        // pass unnoticed.
        KyMaterialResource* socket = node->GetInputResourceByVariableName(given.variable);
        if (socket == nullptr) {
            *error = std::string("no input ") + given.variable;
            return false;
        }
        KyMaterialResource* source = nullptr;
        if (given.texture != nullptr) {
            samplers.push_back({std::string("s_") + given.variable, &given});
            source = graph.uniforms->AddOutputResource(socket->GetType(), socket->GetVariable(), "",
                                                       samplers.back().name.c_str(), 1,
                                                       KyMaterialResource::kSourcePredefined);
        } else {
            // A literal becomes a constant in the program's text, so no shader constants have to
            // be set on the device before the draw.
            source = graph.statics->AddOutputConstant(socket->GetType(), given.literal);
        }
        // Once false, `bound` stays false; the loop goes on and the failure is reported after it.
        bound = bound && graph.configurator->AddBinding(source, socket);
    }
    if (!bound) {
        *error = "an input could not be bound";
        return false;
    }
    if (!Written(graph, &m_lastProgram, error, 1)) return false;

    CompiledProgram pixel, vertex;
    // Positions are given in clip space already and pass unchanged. PassedThrough feeds the
    // TEXCOORD0 input that PassThrough gave the pixel program. It is compiled as vs_3_0 because
    // Direct3D 9 wants a shader model 3 pixel shader paired with a vertex shader of the same
    // model.
    static const char* const kVertexText =
        "struct Input { float3 Position : POSITION0; };\n"
        "struct Output { float4 Position : POSITION0; float4 PassedThrough : TEXCOORD0; };\n"
        "Output Main(Input In) {\n"
        "    Output Out;\n"
        "    Out.Position = float4(In.Position, 1.0);\n"
        "    Out.PassedThrough = float4(0.0, 0.0, 0.0, 0.0);\n"
        "    return Out;\n"
        "}\n";
    if (!CompileHlsl(m_lastProgram, "ps_3_0", &pixel, error) ||
        !CompileHlsl(kVertexText, "vs_3_0", &vertex, error))
        return false;
    Ref<IDirect3DVertexShader9> vertexShader;
    Ref<IDirect3DPixelShader9> pixelShader;
    // `copy` lies in system memory with the size and format of `target`, as GetRenderTargetData
    // requires. `previous` holds the caller's render target until it is put back.
    Ref<IDirect3DSurface9> target, copy, previous;
    // Only objects are created up to here and no device state is changed, so these early returns
    // have nothing to restore.
    if (FAILED(m_device->CreateVertexShader(
            static_cast<const DWORD*>(vertex.code->GetBufferPointer()), vertexShader.Out())) ||
        FAILED(m_device->CreatePixelShader(
            static_cast<const DWORD*>(pixel.code->GetBufferPointer()), pixelShader.Out())) ||
        FAILED(m_device->CreateRenderTarget(4, 4, D3DFMT_A32B32G32R32F, D3DMULTISAMPLE_NONE, 0,
                                            FALSE, target.Out())) ||
        FAILED(m_device->CreateOffscreenPlainSurface(4, 4, D3DFMT_A32B32G32R32F,
                                                     D3DPOOL_SYSTEMMEM, copy.Out()))) {
        *error = "the device refused the programs or the float target";
        return false;
    }
    m_device->GetRenderTarget(0, previous.Out());
    // Setting a render target also resets the viewport to its full size, so the clear and the quad
    // cover all 4 x 4 pixels.
    m_device->SetRenderTarget(0, target.Get());
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    // Clamping and the absence of mip filtering make a sample depend only on the coordinates and
    // the chosen point or linear filter.
    for (const Sampled& sampled : samplers) {
        const UINT stage = pixel.table->GetSamplerIndex(sampled.name.c_str());
        m_device->SetTexture(stage, sampled.input->texture);
        const DWORD filter = sampled.input->linear ? D3DTEXF_LINEAR : D3DTEXF_POINT;
        m_device->SetSamplerState(stage, D3DSAMP_MINFILTER, filter);
        m_device->SetSamplerState(stage, D3DSAMP_MAGFILTER, filter);
        m_device->SetSamplerState(stage, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
        m_device->SetSamplerState(stage, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        m_device->SetSamplerState(stage, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    }
    // One stream with three floats at offset 0, which matches both the vertex program's input and
    // the rows of `quad`.
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                          D3DDECL_END()};
    Ref<IDirect3DVertexDeclaration9> declaration;
    m_device->CreateVertexDeclaration(elements, declaration.Out());
    m_device->SetVertexDeclaration(declaration.Get());
    m_device->SetVertexShader(vertexShader.Get());
    m_device->SetPixelShader(pixelShader.Get());
    // Without culling the winding of the strip does not matter, and without depth test and
    // blending the target receives the program's value as it is.
    m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    m_device->SetRenderState(D3DRS_ZENABLE, FALSE);
    m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    // Four corners of clip space as a strip of two triangles, 12 bytes a vertex, at a depth inside
    // the 0 to 1 range.
    const float quad[4][3] = {{-1, 1, 0.5f}, {1, 1, 0.5f}, {-1, -1, 0.5f}, {1, -1, 0.5f}};
    m_device->BeginScene();
    // The result is kept and tested only after the shaders, textures and render target have been
    // dealt with, so a failed draw goes through the same steps.
    const HRESULT drawn = m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(quad[0]));
    m_device->EndScene();
    m_device->SetVertexShader(nullptr);
    m_device->SetPixelShader(nullptr);
    for (const Sampled& sampled : samplers)
        m_device->SetTexture(pixel.table->GetSamplerIndex(sampled.name.c_str()), nullptr);
    // Read back while `target` is still held here; the test of both results waits until the
    // caller's target is set again.
    const HRESULT read = m_device->GetRenderTargetData(target.Get(), copy.Get());
    m_device->SetRenderTarget(0, previous.Get());
    if (FAILED(drawn) || FAILED(read)) {
        *error = "the draw or the read-back failed";
        return false;
    }
    D3DLOCKED_RECT locked;
    if (FAILED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        *error = "the read-back copy cannot be locked";
        return false;
    }
    float texel[4];
    // Texel (2, 2): two rows down and two texels of 16 bytes, four floats each, to the right. The
    // row step is the locked pitch, since it may be larger than the 64 bytes that four texels
    // need.
    std::memcpy(texel, static_cast<const uint8_t*>(locked.pBits) + locked.Pitch * 2 + 2 * 16, 16);
    copy->UnlockRect();
    // A32B32G32R32F holds red first.
    for (int i = 0; i < 4; ++i) value[i] = texel[i];
    return true;
}

// `data` is handed to `fill` unchanged, and `fill` is called once for each texel, row by row. The
// managed pool is what allows the texture to be locked and filled directly.
Ref<IDirect3DTexture9> FloatTexture(IDirect3DDevice9* device, uint32_t width, uint32_t height,
                                    void (*fill)(uint32_t x, uint32_t y, float rgba[4], void* data),
                                    void* data) {
    Ref<IDirect3DTexture9> texture;
    if (FAILED(device->CreateTexture(width, height, 1, 0, D3DFMT_A32B32G32R32F, D3DPOOL_MANAGED,
                                     texture.Out())))
        return {};
    D3DLOCKED_RECT locked;
    if (FAILED(texture->LockRect(0, &locked, nullptr, 0))) return {};
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // Zeroed anew for each texel, so `fill` may set only the channels it cares about.
            float rgba[4] = {0, 0, 0, 0};
            fill(x, y, rgba, data);
            // Texel (3, 1) lies at one pitch plus 48 bytes.
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 16, rgba, 16);
        }
    texture->UnlockRect(0);
    return texture;
}

}  // namespace shadergen
