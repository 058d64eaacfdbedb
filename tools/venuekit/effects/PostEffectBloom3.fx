// The bloom's combine: the blurred highlights (map 0) added to the
// picture (map 1), scaled by "gfBloomScale".
float4x4 WorldViewProj : WORLDVIEWPROJECTION;
float gfBloomScale < string VarType = "GLOBAL"; > = 1.0;
texture BloomMap < string NTM = "shader"; int NTMIndex = 0; >;
sampler2D BloomSampler = sampler_state {
    Texture = <BloomMap>;
    MinFilter = Linear;
    MagFilter = Linear;
    AddressU = Clamp;
    AddressV = Clamp;
};
texture SceneMap < string NTM = "shader"; int NTMIndex = 1; >;
sampler2D SceneSampler = sampler_state {
    Texture = <SceneMap>;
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
    float4 scene = tex2D(SceneSampler, uv);
    return float4(scene.rgb + tex2D(BloomSampler, uv).rgb * gfBloomScale, scene.a);
}

technique PostEffectBloom3 < string ShaderName = "PostEffectBloom3"; int Implementation = 0; string Description = "combine"; > {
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
