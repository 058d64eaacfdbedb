// The depth of field's focus pass: the picture (map 0) at a quarter with,
// in alpha, how far out of focus each pixel is. The depth pass's value
// (map 1: 1 at the near plane, 0 at the far one) goes back through
// "gfInvProjMatrix" to a distance; nearer than the focal point it blurs
// over the near plane's distance, farther over the far fade's ("gfRange":
// focal point, near plane, far fade, w), scaled by "gfStrength" (near, far).
float4x4 WorldViewProj : WORLDVIEWPROJECTION;
float4 gfRange < string VarType = "GLOBAL"; > = float4(1000, 200, 300, 1);
float2 gfStrength < string VarType = "GLOBAL"; > = float2(0, 0);
float4x4 gfInvProjMatrix < string VarType = "GLOBAL"; >;
texture SceneMap < string NTM = "shader"; int NTMIndex = 0; >;
sampler2D SceneSampler = sampler_state {
    Texture = <SceneMap>;
    MinFilter = Linear;
    MagFilter = Linear;
    AddressU = Clamp;
    AddressV = Clamp;
};
texture DepthMap < string NTM = "shader"; int NTMIndex = 1; >;
sampler2D DepthSampler = sampler_state {
    Texture = <DepthMap>;
    MinFilter = Point;
    MagFilter = Point;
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
    float depth = tex2D(DepthSampler, uv).r;
    float4 viewPoint = mul(float4(uv.x * 2 - 1, 1 - uv.y * 2, 1 - depth, 1), gfInvProjMatrix);
    float distance = viewPoint.z / max(abs(viewPoint.w), 0.0001);
    float nearBlur = saturate((gfRange.x - distance) / max(gfRange.y, 0.0001));
    float farBlur = saturate((distance - gfRange.x) / max(gfRange.z, 0.0001));
    float blur = saturate(nearBlur * gfStrength.x + farBlur * gfStrength.y);
    return float4(tex2D(SceneSampler, uv).rgb, blur);
}

technique PostEffectDepthOfField0 < string ShaderName = "PostEffectDepthOfField0"; int Implementation = 0; string Description = "depth of field focus"; > {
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
