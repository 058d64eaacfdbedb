// The lyrics strip as it is ("BlurInfo" is kept for a softer line).
float4 BlurInfo < string VarType = "ATTRIBUTE"; > = float4(0.0, 0.0, 0.0, 0.0);
texture StripMap < string NTM = "shader"; int NTMIndex = 0; >;
sampler2D StripSampler = sampler_state {
    Texture = <StripMap>;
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

float4 QuadPS(float2 uv : TEXCOORD0) : COLOR { return tex2D(StripSampler, uv); }

technique LyricsBlur < string ShaderName = "LyricsBlur"; int Implementation = 0; string Description = "lyrics strip"; > {
    pass P0 {
        // An effect sets only the states it names: a pass or object drawn
        // before this one may have left blending or alpha testing on.
        AlphaBlendEnable = false;
        AlphaTestEnable = false;
        ZEnable = false;
        ZWriteEnable = false;
        CullMode = None;
        VertexShader = compile vs_2_0 QuadVS();
        PixelShader = compile ps_2_0 QuadPS();
    }
}
