// The bloom's down-sample: the quarter picture into an eighth, the
// brightest of four bilinear taps between its texels ("gfTexel": four
// texels of the quarter), so thin bright lines are not averaged away.
float4x4 WorldViewProj : WORLDVIEWPROJECTION;
texture SourceMap < string NTM = "shader"; int NTMIndex = 0; >;
sampler2D SourceSampler = sampler_state {
    Texture = <SourceMap>;
    MinFilter = Linear;
    MagFilter = Linear;
    AddressU = Clamp;
    AddressV = Clamp;
};
float4 gfTexel < string VarType = "GLOBAL"; > = float4(0.0125, 0.0222, 0.0, 0.0);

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
    float2 d = gfTexel.xy * 0.25;
    return max(max(tex2D(SourceSampler, uv + float2(-d.x, -d.y)), tex2D(SourceSampler, uv + float2(d.x, -d.y))),
               max(tex2D(SourceSampler, uv + float2(-d.x, d.y)), tex2D(SourceSampler, uv + float2(d.x, d.y))));
}

technique PostEffectBloom1 < string ShaderName = "PostEffectBloom1"; int Implementation = 0; string Description = "down-sample"; > {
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
