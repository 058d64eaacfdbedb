// The bloom's fourth pass: a four-tap average of the source texture. The
// render frame's resolve click only loads it; the post effects draw with it.
float4x4 WorldViewProj : WORLDVIEWPROJECTION;
float4 gfOffsets[4] < string VarType = "GLOBAL"; >;
texture SourceMap < string NTM = "shader"; int NTMIndex = 0; >;
sampler2D SourceSampler = sampler_state {
    Texture = <SourceMap>;
    MinFilter = Linear;
    MagFilter = Linear;
    AddressU = Clamp;
    AddressV = Clamp;
};

struct BloomVertex {
    float4 position : POSITION;
    float2 uv : TEXCOORD0;
};

BloomVertex BloomVS(float4 position : POSITION, float2 uv : TEXCOORD0) {
    BloomVertex o;
    o.position = mul(position, WorldViewProj);
    o.uv = uv;
    return o;
}

float4 BloomPS(float2 uv : TEXCOORD0) : COLOR {
    float4 sum = 0;
    for (int i = 0; i < 4; ++i) sum += tex2D(SourceSampler, uv + gfOffsets[i].xy);
    return sum * 0.25;
}

technique PostEffectBloom4 < string ShaderName = "PostEffectBloom4"; int Implementation = 0; string Description = "four-tap average"; > {
    pass P0 {
        // An effect sets only the states it names: a pass before this one
        // may have left blending or alpha testing on.
        AlphaBlendEnable = false;
        AlphaTestEnable = false;
        ZEnable = false;
        ZWriteEnable = false;
        CullMode = None;
        VertexShader = compile vs_2_0 BloomVS();
        PixelShader = compile ps_2_0 BloomPS();
    }
}
