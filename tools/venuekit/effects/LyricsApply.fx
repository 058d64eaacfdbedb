// A picture of the lyrics banner over the frame: a screen quad placed by
// "ApplyRectBias" (its width and height as fractions of the screen, its
// left edge, and its bottom edge measured up from the screen's bottom),
// blended by the picture's alpha.
float4 ApplyRectBias < string VarType = "ATTRIBUTE"; > = float4(1.0, 0.1, 0.0, 0.0);
texture PictureMap < string NTM = "shader"; int NTMIndex = 0; >;
sampler2D PictureSampler = sampler_state {
    Texture = <PictureMap>;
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
    float x = ApplyRectBias.z + uv.x * ApplyRectBias.x;
    float y = ApplyRectBias.w + (1.0 - uv.y) * ApplyRectBias.y;
    o.position = float4(x * 2.0 - 1.0, y * 2.0 - 1.0, 0.0, 1.0);
    o.uv = uv;
    return o;
}

float4 QuadPS(float2 uv : TEXCOORD0) : COLOR { return tex2D(PictureSampler, uv); }

technique LyricsApply < string ShaderName = "LyricsApply"; int Implementation = 0; string Description = "lyrics banner"; > {
    pass P0 {
        // An effect sets only the states it names: the whole blend is named
        // and alpha testing turned off, so what came before cannot change it.
        AlphaTestEnable = false;
        ZEnable = false;
        ZWriteEnable = false;
        CullMode = None;
        AlphaBlendEnable = true;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        BlendOp = Add;
        VertexShader = compile vs_2_0 QuadVS();
        PixelShader = compile ps_2_0 QuadPS();
    }
}
