// The depth of field's diagnostic picture: the focus as grey (white out
// of focus), for setting the range by eye.
float4x4 WorldViewProj : WORLDVIEWPROJECTION;
texture BlurMap < string NTM = "shader"; int NTMIndex = 0; >;
sampler2D BlurSampler = sampler_state {
    Texture = <BlurMap>;
    MinFilter = Linear;
    MagFilter = Linear;
    AddressU = Clamp;
    AddressV = Clamp;
};
texture SceneMap < string NTM = "shader"; int NTMIndex = 1; >;
sampler2D SceneSampler = sampler_state {
    Texture = <SceneMap>;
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
    float blur = saturate(tex2D(BlurSampler, uv).a);
    return float4(blur, blur, blur, 1);
}

technique PostEffectDepthOfFieldDiagnostic < string ShaderName = "PostEffectDepthOfFieldDiagnostic"; int Implementation = 0; string Description = "depth of field diagnostic"; > {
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
