// A screen quad of an interface picture: positions are screen fractions
// (y downward), blended by the picture's alpha.
texture PictureMap < string NTM = "shader"; int NTMIndex = 0; >;
sampler2D PictureSampler = sampler_state { Texture = <PictureMap>; };

struct UIVertex {
    float4 position : POSITION;
    float2 uv : TEXCOORD0;
};

UIVertex UIVS(float4 position : POSITION, float2 uv : TEXCOORD0) {
    UIVertex o;
    o.position = float4(position.x * 2.0 - 1.0, 1.0 - position.y * 2.0, 0.0, 1.0);
    o.uv = uv;
    return o;
}

float4 UIPS(float2 uv : TEXCOORD0) : COLOR { return tex2D(PictureSampler, uv); }

technique SimpleUIRender < string ShaderName = "SimpleUIRender"; int Implementation = 0; string Description = "interface picture"; > {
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
        VertexShader = compile vs_2_0 UIVS();
        PixelShader = compile ps_2_0 UIPS();
    }
}
