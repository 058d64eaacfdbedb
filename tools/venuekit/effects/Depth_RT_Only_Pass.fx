// The depth pass: each object's depth in the render target's red channel
// (1 at the near plane, 0 at the far one), depth tested and written.
float4x4 WorldViewProj : WORLDVIEWPROJECTION;

struct DepthVertex {
    float4 position : POSITION;
    float2 depth : TEXCOORD0;
};

DepthVertex DepthVS(float4 position : POSITION) {
    DepthVertex o;
    o.position = mul(position, WorldViewProj);
    o.depth = o.position.zw;
    return o;
}

float4 DepthPS(float2 depth : TEXCOORD0) : COLOR {
    float d = 1.0 - depth.x / max(depth.y, 0.0001);
    return float4(d, d, d, 1.0);
}

technique Depth_RT_Only_Pass < string ShaderName = "Depth_RT_Only_Pass"; int Implementation = 0; string Description = "depth only"; > {
    pass P0 {
        // An effect sets only the states it names: a pass or object drawn
        // before this one may have left blending or alpha testing on.
        AlphaBlendEnable = false;
        AlphaTestEnable = false;
        ZEnable = true;
        // An object drawn with its own depth property leaves that
        // property's comparison on the device.
        ZFunc = LessEqual;
        ZWriteEnable = true;
        CullMode = None;
        VertexShader = compile vs_2_0 DepthVS();
        PixelShader = compile ps_2_0 DepthPS();
    }
}
