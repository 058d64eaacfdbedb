// The depth of field's blend: the blurred quarter (map 0) over the sharp
// picture (map 1) by the blurred focus in its alpha.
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
    float4 blurred = tex2D(BlurSampler, uv);
    float4 sharp = tex2D(SceneSampler, uv);
    return float4(lerp(sharp.rgb, blurred.rgb, saturate(blurred.a)), sharp.a);
}

technique PostEffectDepthOfField6 < string ShaderName = "PostEffectDepthOfField6"; int Implementation = 0; string Description = "depth of field blend"; > {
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
