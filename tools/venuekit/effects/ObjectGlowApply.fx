// A glow target laid over the frame: a screen quad (its texture
// coordinates are its place on the screen) whose picture is spread over a
// few texels about each pixel and added over what is drawn.
texture GlowMap < string NTM = "shader"; int NTMIndex = 0; >;
sampler2D GlowSampler = sampler_state {
    Texture = <GlowMap>;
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
    float4 sum = tex2D(GlowSampler, uv) * 2.0;
    sum += tex2D(GlowSampler, uv + float2(0.003, 0.0));
    sum += tex2D(GlowSampler, uv - float2(0.003, 0.0));
    sum += tex2D(GlowSampler, uv + float2(0.0, 0.005));
    sum += tex2D(GlowSampler, uv - float2(0.0, 0.005));
    return float4(sum.rgb / 3.0, 1.0);
}

technique ObjectGlowApply < string ShaderName = "ObjectGlowApply"; int Implementation = 0; string Description = "glow over the frame"; > {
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
        VertexShader = compile vs_2_0 QuadVS();
        PixelShader = compile ps_2_0 QuadPS();
    }
}
