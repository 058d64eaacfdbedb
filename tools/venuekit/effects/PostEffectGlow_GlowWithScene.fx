// The glow's combination: the glow objects (map 1) where they are drawn,
// the picture (map 0) dimmed elsewhere, so bright parts glow a little too.
float4x4 WorldViewProj : WORLDVIEWPROJECTION;
texture SceneMap < string NTM = "shader"; int NTMIndex = 0; >;
sampler2D SceneSampler = sampler_state {
    Texture = <SceneMap>;
    MinFilter = Linear;
    MagFilter = Linear;
    AddressU = Clamp;
    AddressV = Clamp;
};
texture GlowMap < string NTM = "shader"; int NTMIndex = 1; >;
sampler2D GlowSampler = sampler_state {
    Texture = <GlowMap>;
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
    float4 glow = tex2D(GlowSampler, uv);
    float3 scene = tex2D(SceneSampler, uv).rgb;
    return float4(max(glow.rgb, scene * scene * 0.25), 1.0);
}

technique PostEffectGlow_GlowWithScene < string ShaderName = "PostEffectGlow_GlowWithScene"; int Implementation = 0; string Description = "glow objects with the scene"; > {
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
