// The zoom-in blur: eight taps from each pixel toward the centre
// ("radialBlurParam": centre x and y, reach, weight of the blurred picture).
float4x4 WorldViewProj : WORLDVIEWPROJECTION;
float4 radialBlurParam < string VarType = "GLOBAL"; >;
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
    float2 toward = radialBlurParam.xy - uv;
    float4 sum = 0;
    for (int i = 0; i < 8; ++i) sum += tex2D(SourceSampler, uv + toward * radialBlurParam.z * (i / 8.0));
    float4 sharp = tex2D(SourceSampler, uv);
    return lerp(sharp, sum / 8.0, saturate(radialBlurParam.w));
}

technique PostEffectZoomInBlur < string ShaderName = "PostEffectZoomInBlur"; int Implementation = 0; string Description = "zoom-in blur"; > {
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
