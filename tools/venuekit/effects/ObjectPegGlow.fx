// A peg's glow source: its string's colour ("StringColor" rgb) where the
// peg is, its alpha the peg's mask (0 on the played string's pegs). It
// replaces what is under it: blending by that alpha (a peg's own material
// blends) would leave the played string's pegs out of the target.
float4x4 WorldViewProj : WORLDVIEWPROJECTION;
float4 StringColor < string VarType = "ATTRIBUTE"; > = float4(0.0, 0.0, 0.0, 1.0);

float4 PegVS(float4 position : POSITION) : POSITION { return mul(position, WorldViewProj); }

float4 PegPS() : COLOR { return float4(StringColor.rgb * (1.0 - StringColor.a), StringColor.a); }

technique ObjectPegGlow < string ShaderName = "ObjectPegGlow"; int Implementation = 0; string Description = "peg glow source"; > {
    pass P0 {
        // An effect sets only the states it names: a pass or object drawn
        // before this one may have left blending or alpha testing on.
        AlphaBlendEnable = false;
        AlphaTestEnable = false;
        ZEnable = false;
        ZWriteEnable = false;
        CullMode = None;
        VertexShader = compile vs_2_0 PegVS();
        PixelShader = compile ps_2_0 PegPS();
    }
}
