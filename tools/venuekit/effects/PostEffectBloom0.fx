// The bloom's bright pass: what lies above the threshold, stretched back to
// the full range ("gfBrightBias" = -threshold, "gfBrightScale" =
// 1 / (1 - threshold)), at a quarter of the picture. Each quarter texel
// takes the brightest of the four bilinear taps over its 4 x 4 block of the
// picture ("gfBrightTexel": one texel of the picture), so a line one pixel
// wide still reaches the blur.
float4x4 WorldViewProj : WORLDVIEWPROJECTION;
float gfBrightBias < string VarType = "GLOBAL"; > = -0.3;
float gfBrightScale < string VarType = "GLOBAL"; > = 1.4285714;
float4 gfBrightTexel < string VarType = "GLOBAL"; > = float4(0.00078125, 0.0013889, 0.0, 0.0);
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
    float2 d = gfBrightTexel.xy;
    float3 color = max(max(tex2D(SourceSampler, uv + float2(-d.x, -d.y)).rgb, tex2D(SourceSampler, uv + float2(d.x, -d.y)).rgb),
                       max(tex2D(SourceSampler, uv + float2(-d.x, d.y)).rgb, tex2D(SourceSampler, uv + float2(d.x, d.y)).rgb));
    return float4(saturate((color + gfBrightBias) * gfBrightScale), 1.0);
}

technique PostEffectBloom0 < string ShaderName = "PostEffectBloom0"; int Implementation = 0; string Description = "bright pass"; > {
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
