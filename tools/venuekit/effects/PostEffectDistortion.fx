// The distortion: the picture (map 0) read at an offset the mask (map 1)
// holds in red and green around 0.5, where its alpha says.
float4x4 WorldViewProj : WORLDVIEWPROJECTION;
texture SourceMap < string NTM = "shader"; int NTMIndex = 0; >;
sampler2D SourceSampler = sampler_state {
    Texture = <SourceMap>;
    MinFilter = Linear;
    MagFilter = Linear;
    AddressU = Clamp;
    AddressV = Clamp;
};
texture MaskMap < string NTM = "shader"; int NTMIndex = 1; >;
sampler2D MaskSampler = sampler_state {
    Texture = <MaskMap>;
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
    float4 mask = tex2D(MaskSampler, uv);
    float2 offset = (mask.rg - 0.5) * 0.1 * mask.a;
    return tex2D(SourceSampler, uv + offset);
}

technique PostEffectDistortion < string ShaderName = "PostEffectDistortion"; int Implementation = 0; string Description = "distortion"; > {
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
