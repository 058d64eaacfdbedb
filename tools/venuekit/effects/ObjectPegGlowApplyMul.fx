// The blurred peg glow over the frame: a screen quad (its texture
// coordinates are its place on the screen), darkening the frame about the pegs by the quad's alpha ("StringColor" a).
float4 StringColor < string VarType = "ATTRIBUTE"; > = float4(0.0, 0.0, 0.0, 0.0);
texture PegGlowMap < string NTM = "shader"; int NTMIndex = 0; >;
sampler2D PegMap = sampler_state {
    Texture = <PegGlowMap>;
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
    o.position = float4(uv.x * 2.0 - 1.0, 1.0 - uv.y * 2.0, 0.0, 1.0);
    o.uv = uv;
    return o;
}

float4 QuadPS(float2 uv : TEXCOORD0) : COLOR {
    float glow = dot(tex2D(PegMap, uv).rgb, float3(0.333, 0.333, 0.333));
    return float4(1.0 - saturate(glow * StringColor.a * 0.5).xxx, 1.0);
}

technique ObjectPegGlowApplyMul < string ShaderName = "ObjectPegGlowApplyMul"; int Implementation = 0; string Description = "peg glow over the frame"; > {
    pass P0 {
        // An effect sets only the states it names: the whole blend is named
        // and alpha testing turned off, so what came before cannot change it.
        AlphaTestEnable = false;
        ZEnable = false;
        ZWriteEnable = false;
        CullMode = None;
        AlphaBlendEnable = true;
        SrcBlend = Zero;
        DestBlend = SrcColor;
        BlendOp = Add;
        VertexShader = compile vs_2_0 QuadVS();
        PixelShader = compile ps_2_0 QuadPS();
    }
}
