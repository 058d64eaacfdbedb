// A highway part faded by the frame's fade mask: the part in the colour the
// fixed-function pipeline gives an unlit, untextured mesh of its material
// (its self-illumination plus the ambient light on its ambient colour; the
// kit's parts carry no normals, vertex colours or textures), its alpha the
// material's times the mask's red at the pixel's place on the screen. The
// mask (shader map 0) was drawn in the same frame through the same camera,
// so the clip-space position, mapped from [-1, 1] to [0, 1] with v growing
// downwards, finds the part's own place in it. It blends by source alpha,
// as its preparation sets on the mesh; depth is the mesh's own.
float4x4 WorldViewProj : WORLDVIEWPROJECTION;
float4 MaterialEmissive : MATERIALEMISSIVE;
float4 MaterialAmbient : MATERIALAMBIENT;
float4 MaterialDiffuse : MATERIALDIFFUSE;
float4 AmbientLight : AMBIENTLIGHT;
texture FadeMask < string NTM = "shader"; int NTMIndex = 0; >;
sampler2D FadeSampler = sampler_state {
    Texture = <FadeMask>;
    MinFilter = Linear;
    MagFilter = Linear;
    AddressU = Clamp;
    AddressV = Clamp;
};

struct MaskedVertex {
    float4 position : POSITION;
    float3 planar : TEXCOORD0;
};

MaskedVertex MaskedVS(float4 position : POSITION) {
    MaskedVertex o;
    o.position = mul(position, WorldViewProj);
    o.planar = float3(o.position.x, o.position.y, o.position.w);
    return o;
}

float4 MaskedPS(float3 planar : TEXCOORD0) : COLOR {
    float2 screen = float2(planar.x / planar.z * 0.5 + 0.5, planar.y / planar.z * -0.5 + 0.5);
    float mask = tex2D(FadeSampler, screen).r;
    float3 colour = saturate(MaterialEmissive.rgb + AmbientLight.rgb * MaterialAmbient.rgb);
    return float4(colour, saturate(MaterialDiffuse.a) * mask);
}

technique ObjectFadeMasked < string ShaderName = "ObjectFadeMasked"; int Implementation = 0; string Description = "a highway part faded by the mask"; > {
    pass P0 {
        // An effect sets only the states it names: the whole blend is named
        // and alpha testing turned off, so what came before cannot change it.
        AlphaTestEnable = false;
        AlphaBlendEnable = true;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        BlendOp = Add;
        VertexShader = compile vs_2_0 MaskedVS();
        PixelShader = compile ps_2_0 MaskedPS();
    }
}
