// A highway string's glow source: the string's base shape in its colour,
// its alpha the glow's intensity ("StringColor"), into the glow target.
float4x4 WorldViewProj : WORLDVIEWPROJECTION;
float4 StringColor < string VarType = "ATTRIBUTE"; > = float4(0.0, 0.0, 0.0, 0.0);

float4 GlowVS(float4 position : POSITION) : POSITION { return mul(position, WorldViewProj); }

float4 GlowPS() : COLOR { return float4(StringColor.rgb * StringColor.a, StringColor.a); }

technique ObjectGlow < string ShaderName = "ObjectGlow"; int Implementation = 0; string Description = "string glow source"; > {
    pass P0 {
        // An effect sets only the states it names: the whole blend is named
        // and alpha testing turned off, so what came before cannot change it.
        AlphaTestEnable = false;
        ZEnable = false;
        ZWriteEnable = false;
        CullMode = None;
        AlphaBlendEnable = true;
        SrcBlend = One;
        DestBlend = One;
        BlendOp = Add;
        VertexShader = compile vs_2_0 GlowVS();
        PixelShader = compile ps_2_0 GlowPS();
    }
}
