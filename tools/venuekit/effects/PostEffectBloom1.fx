// The bloom's down-sample: the quarter picture averaged into an eighth
// (four bilinear taps between its texels).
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
    float4 sum = tex2D(SourceSampler, uv + float2(-d.x, -d.y)) + tex2D(SourceSampler, uv + float2(d.x, -d.y)) +
                 tex2D(SourceSampler, uv + float2(-d.x, d.y)) + tex2D(SourceSampler, uv + float2(d.x, d.y));
    return sum * 0.25;
}

technique PostEffectBloom1 < string ShaderName = "PostEffectBloom1"; int Implementation = 0; string Description = "down-sample"; > {
    pass P0 {
        ZEnable = false;
        ZWriteEnable = false;
        CullMode = None;
        VertexShader = compile vs_2_0 QuadVS();
        PixelShader = compile ps_2_0 QuadPS();
    }
}
