// The distortion's mask: each distortion object drawn as an offset of a
// little up and to the right (red and green above 0.5) at full alpha.
float4x4 WorldViewProj : WORLDVIEWPROJECTION;

float4 MaskVS(float4 position : POSITION) : POSITION {
    return mul(position, WorldViewProj);
}

float4 QuadPS() : COLOR {
    return float4(0.6, 0.6, 0.0, 1.0);
}

technique PostEffectDistortion_Mask < string ShaderName = "PostEffectDistortion_Mask"; int Implementation = 0; string Description = "distortion mask"; > {
    pass P0 {
        // An effect sets only the states it names: a pass before this one
        // may have left blending or alpha testing on.
        AlphaBlendEnable = false;
        AlphaTestEnable = false;
        ZEnable = false;
        ZWriteEnable = false;
        CullMode = None;
        VertexShader = compile vs_2_0 MaskVS();
        PixelShader = compile ps_2_0 QuadPS();
    }
}
