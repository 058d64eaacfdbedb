// A show light's halo: a glow about the lamp in the light's colour times its
// intensity ("LightColor"), strongest in the middle and gone at the rim,
// added over what is behind it. It dims as the lamp turns from the camera
// ("WorldLightPos", "WorldLightDir", "CameraPos"), until the renderer
// hides it.
float4x4 WorldViewProj : WORLDVIEWPROJECTION;
float4 LightColor < string VarType = "ATTRIBUTE"; > = float4(0.0, 0.0, 0.0, 1.0);
float4 WorldLightPos < string VarType = "ATTRIBUTE"; > = float4(0.0, 0.0, 0.0, 0.0);
float4 WorldLightDir < string VarType = "ATTRIBUTE"; > = float4(1.0, 1.0, 1.0, 1.0);
float4 CameraPos < string VarType = "ATTRIBUTE"; > = float4(1.0, 1.0, 1.0, 0.0);

struct HaloVertex {
    float4 position : POSITION;
    float2 uv : TEXCOORD0;
};

HaloVertex HaloVS(float4 position : POSITION, float2 uv : TEXCOORD0) {
    HaloVertex o;
    o.position = mul(position, WorldViewProj);
    o.uv = uv;
    return o;
}

float4 HaloPS(float2 uv : TEXCOORD0) : COLOR {
    float2 centred = uv * 2.0 - 1.0;
    float glow = saturate(1.0 - sqrt(dot(centred, centred)));
    glow = glow * glow;
    float3 toCamera = normalize(CameraPos.xyz - WorldLightPos.xyz);
    float facing = saturate((dot(toCamera, normalize(WorldLightDir.xyz)) - 0.8) * 5.0);
    glow = glow * (0.25 + 0.75 * facing);
    return float4(LightColor.rgb * glow, 1.0);
}

technique ShowLightsHalo < string ShaderName = "ShowLightsHalo"; int Implementation = 0; string Description = "a lamp's glow"; > {
    pass P0 {
        // An effect sets only the states it names: the whole blend is named
        // and alpha testing turned off, so what came before cannot change it.
        AlphaTestEnable = false;
        ZEnable = true;
        // An object drawn with its own depth property leaves that
        // property's comparison on the device.
        ZFunc = LessEqual;
        ZWriteEnable = false;
        CullMode = None;
        AlphaBlendEnable = true;
        SrcBlend = One;
        DestBlend = One;
        BlendOp = Add;
        VertexShader = compile vs_2_0 HaloVS();
        PixelShader = compile ps_2_0 HaloPS();
    }
}
