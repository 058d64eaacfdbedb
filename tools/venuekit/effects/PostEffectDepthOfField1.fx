// The depth of field's first blur: the 13 taps of the diamond kernel
// ("gfOffsets", "gfWeights"), the focus in alpha blurred with the colour.
float4x4 WorldViewProj : WORLDVIEWPROJECTION;
float4 gfOffsets[16] < string VarType = "GLOBAL"; >;
float4 gfWeights[16] < string VarType = "GLOBAL"; >;
texture SourceMap < string NTM = "shader"; int NTMIndex = 0; >;
sampler2D SourceSampler = sampler_state {
    Texture = <SourceMap>;
    MinFilter = Linear;
    MagFilter = Linear;
    AddressU = Clamp;
    AddressV = Clamp;
};

struct QuadVertex {
    float4 position : POSITION;
    float2 uv : TEXCOORD0;
};

QuadVertex QuadVS(float4 position : POSITION, float2 uv : TEXCOORD0) {
    QuadVertex o;
    o.position = mul(position, WorldViewProj);
    o.uv = uv;
    return o;
}

float4 QuadPS(float2 uv : TEXCOORD0) : COLOR {
    float4 sum = 0;
    for (int i = 0; i < 13; ++i) sum += tex2D(SourceSampler, uv + gfOffsets[i].xy) * gfWeights[i];
    return sum;
}

technique PostEffectDepthOfField1 < string ShaderName = "PostEffectDepthOfField1"; int Implementation = 0; string Description = "depth of field blur"; > {
    pass P0 {
        // An effect sets only the states it names: a pass before this one
        // may have left blending or alpha testing on.
        AlphaBlendEnable = false;
        AlphaTestEnable = false;
        ZEnable = false;
        ZWriteEnable = false;
        CullMode = None;
        VertexShader = compile vs_2_0 QuadVS();
        PixelShader = compile ps_2_0 QuadPS();
    }
}
