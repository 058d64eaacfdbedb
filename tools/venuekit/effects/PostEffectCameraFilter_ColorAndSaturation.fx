// The camera filter's colour and saturation together: the saturated
// picture blended toward "colorFilter"'s colour by its alpha.
float4x4 WorldViewProj : WORLDVIEWPROJECTION;
float4 colorFilter < string VarType = "GLOBAL"; >;
float saturationRatio < string VarType = "GLOBAL"; >;
float luminanceRatio < string VarType = "GLOBAL"; >;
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
    float4 c = tex2D(SourceSampler, uv);
    float3 grey = dot(c.rgb, float3(0.299, 0.587, 0.114));
    float3 saturated = lerp(lerp(grey, c.rgb, saturationRatio), grey, luminanceRatio);
    return float4(lerp(saturated, colorFilter.rgb, colorFilter.a), c.a);
}

technique PostEffectCameraFilter_ColorAndSaturation < string ShaderName = "PostEffectCameraFilter_ColorAndSaturation"; int Implementation = 0; string Description = "camera filter colour and saturation"; > {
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
