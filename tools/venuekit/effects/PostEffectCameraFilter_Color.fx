// The camera filter's colour: the picture blended toward "colorFilter"'s
// colour by its alpha, so a colour with alpha 0 leaves the picture as it is
// and a pulsing alpha pulses the tint.
float4x4 WorldViewProj : WORLDVIEWPROJECTION;
float4 colorFilter < string VarType = "GLOBAL"; >;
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
    return float4(lerp(c.rgb, colorFilter.rgb, colorFilter.a), c.a);
}

technique PostEffectCameraFilter_Color < string ShaderName = "PostEffectCameraFilter_Color"; int Implementation = 0; string Description = "camera filter colour"; > {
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
