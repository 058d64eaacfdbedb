// The crowd blur's blend: the blurred picture (map 2) over the sharp one
// (map 0) by the depth (map 1) and "gfBlurStrength".
float4x4 WorldViewProj : WORLDVIEWPROJECTION;
float gfBlurStrength < string VarType = "GLOBAL"; >;
texture SourceMap < string NTM = "shader"; int NTMIndex = 0; >;
sampler2D SourceSampler = sampler_state {
    Texture = <SourceMap>;
    MinFilter = Linear;
    MagFilter = Linear;
    AddressU = Clamp;
    AddressV = Clamp;
};
texture DepthMap < string NTM = "shader"; int NTMIndex = 1; >;
sampler2D DepthSampler = sampler_state {
    Texture = <DepthMap>;
    MinFilter = Linear;
    MagFilter = Linear;
    AddressU = Clamp;
    AddressV = Clamp;
};
texture BlurMap < string NTM = "shader"; int NTMIndex = 2; >;
sampler2D BlurSampler = sampler_state {
    Texture = <BlurMap>;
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
    float4 sharp = tex2D(SourceSampler, uv);
    float4 blurred = tex2D(BlurSampler, uv);
    float depth = tex2D(DepthSampler, uv).r;
    return float4(lerp(sharp.rgb, blurred.rgb, saturate(gfBlurStrength * depth)), sharp.a);
}

technique PostEffectCrowdBlend < string ShaderName = "PostEffectCrowdBlend"; int Implementation = 0; string Description = "crowd blend"; > {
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
