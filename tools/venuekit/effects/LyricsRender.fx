// The lyrics line into its strip: each glyph quad of the song's one mesh
// (positions in 1280ths of the line and 30ths of the strip, the vertex's
// number third) moved by the scroll ("RectBias" x, in pixels) and coloured
// by its place among the visible glyphs ("LyricsColor", 100 colours from
// glyph "QuadIDBias" on; alpha 1 while its syllable is sung).
float4 LyricsColor[100] < string VarType = "ATTRIBUTE"; >;
float4 RectBias < string VarType = "ATTRIBUTE"; > = float4(0.0, 0.7, 0.0, 1.0);
int QuadIDBias < string VarType = "ATTRIBUTE"; > = 0;
texture GlyphMap < string NTM = "shader"; int NTMIndex = 0; >;
sampler2D GlyphSampler = sampler_state {
    Texture = <GlyphMap>;
    MinFilter = Linear;
    MagFilter = Linear;
    AddressU = Clamp;
    AddressV = Clamp;
};

struct GlyphVertex {
    float4 position : POSITION;
    float2 uv : TEXCOORD0;
    float4 color : COLOR0;
};

GlyphVertex GlyphVS(float4 position : POSITION, float2 uv : TEXCOORD0) {
    GlyphVertex o;
    float x = position.x + RectBias.x / 1280.0;
    o.position = float4(x * 2.0 - 1.0, position.y * 2.0 - 1.0, 0.0, 1.0);
    o.uv = uv;
    float index = floor(position.z / 4.0) - (float)QuadIDBias;
    if (index < 0.0 || index > 99.0) {
        o.color = float4(1.0, 0.68, 0.08, 0.0);
    } else {
        o.color = LyricsColor[(int)index];
    }
    return o;
}

float4 GlyphPS(float2 uv : TEXCOORD0, float4 color : COLOR0) : COLOR {
    float4 glyph = tex2D(GlyphSampler, uv);
    float lit = 0.55 + 0.45 * color.a;
    return float4(glyph.rgb * color.rgb * lit, glyph.a);
}

technique LyricsRender < string ShaderName = "LyricsRender"; int Implementation = 0; string Description = "lyrics line"; > {
    pass P0 {
        // An effect sets only the states it names: a pass or object drawn
        // before this one may have left blending or alpha testing on.
        AlphaBlendEnable = false;
        AlphaTestEnable = false;
        ZEnable = false;
        ZWriteEnable = false;
        CullMode = None;
        VertexShader = compile vs_2_0 GlyphVS();
        PixelShader = compile ps_2_0 GlyphPS();
    }
}
