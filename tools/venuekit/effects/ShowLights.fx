// The face of a show light's lamp: it glows in the light's colour times its
// intensity ("LightColor", written every frame), so a dark light draws
// black and a lit one draws its colour whatever lights the stage.
float4x4 WorldViewProj : WORLDVIEWPROJECTION;
float4 LightColor < string VarType = "ATTRIBUTE"; > = float4(0.0, 0.0, 0.0, 1.0);

struct LampVertex {
    float4 position : POSITION;
    float2 uv : TEXCOORD0;
};

LampVertex LampVS(float4 position : POSITION, float2 uv : TEXCOORD0) {
    LampVertex o;
    o.position = mul(position, WorldViewProj);
    o.uv = uv;
    return o;
}

float4 LampPS(float2 uv : TEXCOORD0) : COLOR {
    // The rim of the lens is a little darker than its middle.
    float2 centred = uv * 2.0 - 1.0;
    float rim = 1.0 - 0.4 * saturate(dot(centred, centred));
    return float4(saturate(LightColor.rgb * rim), 1.0);
}

technique ShowLights < string ShaderName = "ShowLights"; int Implementation = 0; string Description = "a lit lamp's face"; > {
    pass P0 {
        // An effect sets only the states it names: a pass or object drawn
        // before this one may have left blending or alpha testing on.
        AlphaBlendEnable = false;
        AlphaTestEnable = false;
        ZEnable = true;
        // An object drawn with its own depth property leaves that
        // property's comparison on the device.
        ZFunc = LessEqual;
        ZWriteEnable = false;
        CullMode = None;
        VertexShader = compile vs_2_0 LampVS();
        PixelShader = compile ps_2_0 LampPS();
    }
}
