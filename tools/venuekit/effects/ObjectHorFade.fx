// A player's band of the fade mask: the red channel is 1 along the band of
// the highway's visible stretch ("HorInfo": centre y, half width, margin)
// and falls to 0 over the margin past either end.
float4x4 WorldViewProj : WORLDVIEWPROJECTION;
float4 HorInfo < string VarType = "ATTRIBUTE"; > = float4(1.0, 100.0, 0.0, 0.0);

struct FadeVertex {
    float4 position : POSITION;
    float world : TEXCOORD0;
};

FadeVertex FadeVS(float4 position : POSITION) {
    FadeVertex o;
    o.position = mul(position, WorldViewProj);
    o.world = position.y;
    return o;
}

float4 FadePS(float world : TEXCOORD0) : COLOR {
    float outside = abs(world - HorInfo.x) - HorInfo.y;
    float fade = HorInfo.z > 0.0 ? saturate(1.0 - outside / HorInfo.z) : (outside <= 0.0 ? 1.0 : 0.0);
    return float4(fade, 0.0, 0.0, 1.0);
}

technique ObjectHorFade < string ShaderName = "ObjectHorFade"; int Implementation = 0; string Description = "highway fade band"; > {
    pass P0 {
        // An effect sets only the states it names: a pass or object drawn
        // before this one may have left blending or alpha testing on.
        AlphaBlendEnable = false;
        AlphaTestEnable = false;
        ZEnable = false;
        ZWriteEnable = false;
        CullMode = None;
        VertexShader = compile vs_2_0 FadeVS();
        PixelShader = compile ps_2_0 FadePS();
    }
}
