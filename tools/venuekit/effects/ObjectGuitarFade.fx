// The instrument's part of the fade mask: red 1 where it is, fading out
// past the fade distance ("FadeArea" x, on while y is 1) beyond its first
// fret ("FirstFretPos" xyz) over the fade width (w).
float4x4 WorldViewProj : WORLDVIEWPROJECTION;
float4x4 World : WORLD;
float4 FadeArea < string VarType = "ATTRIBUTE"; > = float4(0.3, 0.0, 0.0, 0.0);
float4 FirstFretPos < string VarType = "ATTRIBUTE"; > = float4(0.0, 0.0, 0.0, 15.0);

struct FadeVertex {
    float4 position : POSITION;
    float along : TEXCOORD0;
};

FadeVertex FadeVS(float4 position : POSITION) {
    FadeVertex o;
    o.position = mul(position, WorldViewProj);
    o.along = mul(position, World).y - FirstFretPos.y;
    return o;
}

float4 FadePS(float along : TEXCOORD0) : COLOR {
    float width = max(FirstFretPos.w, 0.001);
    float fade = FadeArea.y > 0.5 ? saturate(1.0 - (along - FadeArea.x) / width) : 1.0;
    return float4(fade, 0.0, 0.0, 1.0);
}

technique ObjectGuitarFade < string ShaderName = "ObjectGuitarFade"; int Implementation = 0; string Description = "instrument fade"; > {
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
