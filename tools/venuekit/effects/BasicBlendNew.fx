// The loading indicator's picture: two textures of the quad's shader maps
// crossed by "BlendFactor" (x the first's share, y the second's), drawn
// blended over the frame.
float4x4 WorldViewProj : WORLDVIEWPROJECTION;
float4 BlendFactor < string VarType = "ATTRIBUTE"; > = float4(1.0, 0.0, 0.0, 0.0);
texture FirstMap < string NTM = "shader"; int NTMIndex = 0; >;
texture SecondMap < string NTM = "shader"; int NTMIndex = 1; >;
sampler2D FirstSampler = sampler_state {
    Texture = <FirstMap>;
    MinFilter = Linear;
    MagFilter = Linear;
    AddressU = Clamp;
    AddressV = Clamp;
};
sampler2D SecondSampler = sampler_state {
    Texture = <SecondMap>;
    MinFilter = Linear;
    MagFilter = Linear;
    AddressU = Clamp;
    AddressV = Clamp;
};

struct BlendVertex {
    float4 position : POSITION;
    float2 uv : TEXCOORD0;
};

BlendVertex BlendVS(float4 position : POSITION, float2 uv : TEXCOORD0) {
    BlendVertex o;
    o.position = mul(position, WorldViewProj);
    o.uv = uv;
    return o;
}

float4 BlendPS(float2 uv : TEXCOORD0) : COLOR {
    return tex2D(FirstSampler, uv) * BlendFactor.x + tex2D(SecondSampler, uv) * BlendFactor.y;
}

technique BasicBlendNew < string ShaderName = "BasicBlendNew"; int Implementation = 0; string Description = "two maps crossed"; > {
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
        VertexShader = compile vs_2_0 BlendVS();
        PixelShader = compile ps_2_0 BlendPS();
    }
}
