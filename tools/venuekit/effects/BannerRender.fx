// The phrase banner: one quad a phrase, then the playhead's line and notch.
// Positions are screen fractions (y downward), the vertex's number third
// (quad = number / 4), w the bar's top pixel of 720 (the playhead quads:
// 0 or 1, how far the playhead moves them). "PhraseInfo" entry q holds the
// phrase's left pixel, its unfilled height (screen fraction), its state
// (1 upcoming, 2 current, 3 past, times 10 when complete), and for the two
// playhead entries (states 4 and 5) the playhead's screen fraction in w.
// Pass 0 ("bRenderBarColor" 0) draws the bars' buckets and the playhead,
// pass 1 the filled part of each bar.
float4 PhraseInfo[109] < string VarType = "ATTRIBUTE"; >;
float bRenderBarColor < string VarType = "ATTRIBUTE"; > = 0.0;
texture BucketOrange < string NTM = "shader"; int NTMIndex = 0; >;
texture BucketBlue < string NTM = "shader"; int NTMIndex = 1; >;
texture BucketGray < string NTM = "shader"; int NTMIndex = 2; >;
texture ColorOrange < string NTM = "shader"; int NTMIndex = 3; >;
texture ColorBlue < string NTM = "shader"; int NTMIndex = 4; >;
texture ColorGray < string NTM = "shader"; int NTMIndex = 5; >;
texture Notch < string NTM = "shader"; int NTMIndex = 6; >;
sampler2D BucketOrangeSampler = sampler_state { Texture = <BucketOrange>; };
sampler2D BucketBlueSampler = sampler_state { Texture = <BucketBlue>; };
sampler2D BucketGraySampler = sampler_state { Texture = <BucketGray>; };
sampler2D ColorOrangeSampler = sampler_state { Texture = <ColorOrange>; };
sampler2D ColorBlueSampler = sampler_state { Texture = <ColorBlue>; };
sampler2D ColorGraySampler = sampler_state { Texture = <ColorGray>; };
sampler2D NotchSampler = sampler_state { Texture = <Notch>; };

struct BannerVertex {
    float4 position : POSITION;
    float2 uv : TEXCOORD0;
    // x: 1 current, y: 1 past, z: 1 playhead
    float4 kind : TEXCOORD1;
    // The vertex's height and where the bar's filled part begins (screen
    // fractions, y downward).
    float2 fill : TEXCOORD2;
};

BannerVertex BannerVS(float4 position : POSITION, float2 uv : TEXCOORD0) {
    BannerVertex o;
    float4 info = PhraseInfo[(int)floor(position.z / 4.0)];
    float state = info.z >= 10.0 ? info.z / 10.0 : info.z;
    float playhead = state > 3.5 ? 1.0 : 0.0;
    float x = position.x + playhead * (info.w - 1.0 / 1280.0);
    o.position = float4(x * 2.0 - 1.0, 1.0 - position.y * 2.0, 0.0, 1.0);
    o.uv = uv;
    o.kind = float4(abs(state - 2.0) < 0.5 ? 1.0 : 0.0, abs(state - 3.0) < 0.5 ? 1.0 : 0.0, playhead, 0.0);
    o.fill = float2(position.y, position.w / 720.0 + info.y);
    return o;
}

float4 BannerPS(float2 uv : TEXCOORD0, float4 kind : TEXCOORD1, float2 fill : TEXCOORD2) : COLOR {
    float upcoming = 1.0 - kind.x - kind.y;
    float4 bucket = tex2D(BucketGraySampler, uv) * upcoming + tex2D(BucketOrangeSampler, uv) * kind.x +
                    tex2D(BucketBlueSampler, uv) * kind.y;
    float4 color = tex2D(ColorGraySampler, uv) * upcoming + tex2D(ColorOrangeSampler, uv) * kind.x +
                   tex2D(ColorBlueSampler, uv) * kind.y;
    float filled = fill.x >= fill.y ? 1.0 : 0.0;
    float4 bar = bRenderBarColor > 0.5 ? float4(color.rgb, color.a * filled) : bucket;
    float4 head = tex2D(NotchSampler, uv) * (1.0 - bRenderBarColor);
    return kind.z > 0.5 ? head : bar;
}

technique BannerRender < string ShaderName = "BannerRender"; int Implementation = 0; string Description = "phrase banner"; > {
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
        VertexShader = compile vs_2_0 BannerVS();
        PixelShader = compile ps_2_0 BannerPS();
    }
}
