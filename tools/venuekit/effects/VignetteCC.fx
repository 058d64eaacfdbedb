// The venue's colour correction and vignette: the picture (map 0) tinted by
// the correction texture (map 1) and darkened by the vignette (map 2).
float4x4 WorldViewProj : WORLDVIEWPROJECTION;
texture SourceMap < string NTM = "shader"; int NTMIndex = 0; >;
sampler2D SourceSampler = sampler_state {
    Texture = <SourceMap>;
    MinFilter = Linear;
    MagFilter = Linear;
    AddressU = Clamp;
    AddressV = Clamp;
};
texture CorrectionMap < string NTM = "shader"; int NTMIndex = 1; >;
sampler2D CorrectionSampler = sampler_state {
    Texture = <CorrectionMap>;
    MinFilter = Linear;
    MagFilter = Linear;
    AddressU = Clamp;
    AddressV = Clamp;
};
texture VignetteMap < string NTM = "shader"; int NTMIndex = 2; >;
sampler2D VignetteSampler = sampler_state {
    Texture = <VignetteMap>;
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
    float4 c = tex2D(SourceSampler, uv);
    float3 corrected = c.rgb * tex2D(CorrectionSampler, uv).rgb;
    return float4(corrected * tex2D(VignetteSampler, uv).rgb, c.a);
}

technique VignetteCC < string ShaderName = "VignetteCC"; int Implementation = 0; string Description = "colour correction and vignette"; > {
    pass P0 {
        // An effect sets only the states it names: a pass or object drawn
        // before this one may have left blending or alpha testing on.
        AlphaBlendEnable = false;
        AlphaTestEnable = false;
        ZEnable = false;
        ZWriteEnable = false;
        CullMode = None;
        VertexShader = compile vs_2_0 QuadVS();
        PixelShader = compile ps_2_0 QuadPS();
    }
}
