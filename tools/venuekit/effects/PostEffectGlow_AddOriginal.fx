// The glow's final add: the picture (map 0) with the eighth (map 1) and
// quarter (map 2) blurs added, times "g_GlowStrength".
float4x4 WorldViewProj : WORLDVIEWPROJECTION;
float g_GlowStrength < string VarType = "GLOBAL"; > = 0.0;
texture SceneMap < string NTM = "shader"; int NTMIndex = 0; >;
sampler2D SceneSampler = sampler_state {
    Texture = <SceneMap>;
    MinFilter = Linear;
    MagFilter = Linear;
    AddressU = Clamp;
    AddressV = Clamp;
};
texture EighthMap < string NTM = "shader"; int NTMIndex = 1; >;
sampler2D EighthSampler = sampler_state {
    Texture = <EighthMap>;
    MinFilter = Linear;
    MagFilter = Linear;
    AddressU = Clamp;
    AddressV = Clamp;
};
texture QuarterMap < string NTM = "shader"; int NTMIndex = 2; >;
sampler2D QuarterSampler = sampler_state {
    Texture = <QuarterMap>;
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
    float3 glow = tex2D(EighthSampler, uv).rgb + tex2D(QuarterSampler, uv).rgb;
    return float4(scene.rgb + glow * g_GlowStrength, scene.a);
}

technique PostEffectGlow_AddOriginal < string ShaderName = "PostEffectGlow_AddOriginal"; int Implementation = 0; string Description = "add the glow"; > {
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
