/*
 * Paints small single-colour pictures for the lyrics line and the phrase banner, and lists the
 * effect sources that go with them as assets. AddObjectEffects makes the folders, writes the
 * pictures and only then fills the caller's content, so a failed write adds no assets. Its assets
 * point into the content's own texts, which must live as long as they do. The file list is built
 * from the same tables as the writing, so a new row reaches both. The fade settings are separate
 * and go straight into a model the caller passes in.
 */
#include "tools/venuekit/VenueObjectEffects.h"

#include <cstdio>
#include <iterator>

#include "tools/common/ToolCli.h"
#include "tools/image/ImageWriters.h"
#include "tools/venuekit/VenueEffects.h"

namespace venuekit {

namespace objectfx {

// Row order decides the urns: the twelve effects take firstUrn to firstUrn + 11.
// "ObjectFadeMasked" is not in the table because it gets a urn of its own from the caller.
const struct {
    const char* name;
    const char* source;
} kObjectEffects[] = {
    {"ObjectGlow", kObjectGlowSource},
    {"ObjectGlowApply", kObjectGlowApplySource},
    {"ObjectPegGlow", kObjectPegGlowSource},
    {"ObjectPegGlowApply", kObjectPegGlowApplySource},
    {"ObjectPegGlowApplyMul", kObjectPegGlowApplyMulSource},
    {"ObjectHorFade", kObjectHorFadeSource},
    {"ObjectGuitarFade", kObjectGuitarFadeSource},
    {"LyricsRender", kLyricsRenderSource},
    {"LyricsBlur", kLyricsBlurSource},
    {"LyricsApply", kLyricsApplySource},
    {"BannerRender", kBannerRenderSource},
    {"SimpleUIRender", kSimpleUIRenderSource},
};

// Both end in a slash, since the picture's name is simply appended.
constexpr const char* kLyricsFolder = "Data/TQAssets/TQ_Lyrics/";
constexpr const char* kBannerFolder = "Data/TQAssets/TQ_UI/";

// A picture of one colour.
struct Picture {
    // The colour is given in eight-bit channels and fills the whole picture; the alpha is what
    // makes a glow or a trail see-through, such as 96 for the glow page against 255 for the white
    // one.
    const char* name;
    uint32_t width, height;
    uint8_t r, g, b, a;
};
const Picture kPictures[] = {
    {"lyrics_banner_s.dds", 64, 8, 18, 20, 34, 200},
    {"lyrics_banner_m.dds", 64, 8, 26, 28, 46, 200},
    {"lyrics_sustain.dds", 16, 4, 255, 200, 70, 230},
    // The built-in font's pages: every glyph a plain white box.
    {"lyrics_white.dds", 64, 64, 255, 255, 255, 255},
    {"lyrics_glow.dds", 64, 64, 255, 255, 255, 96},
};
// The phrase banner's: buckets and fills by state (current orange, past
// blue, upcoming grey), the playhead's notch and trail, the glow of a
// mastered bar and the banner's dark ground.
const Picture kBannerPictures[] = {
    {"PhraseBarBucketOrange.dds", 8, 8, 120, 60, 10, 200},   {"PhraseBarBucketBlue.dds", 8, 8, 20, 50, 110, 200},
    {"PhraseBarBucketGray.dds", 8, 8, 70, 70, 74, 200},      {"PhraseBarColorOrange.dds", 8, 8, 255, 150, 20, 255},
    {"PhraseBarColorBlue.dds", 8, 8, 60, 140, 255, 255},     {"PhraseBarColorGray.dds", 8, 8, 190, 190, 195, 255},
    {"PhraseProgressNotch.dds", 8, 8, 255, 255, 255, 255},   {"PhraseProgressTrail.dds", 8, 8, 255, 255, 255, 120},
    {"PhraseBarMaxGlow.dds", 8, 8, 255, 230, 120, 160},      {"PhraseBarBackground.dds", 8, 8, 10, 12, 20, 190},
};

// Stops at the first picture that fails and leaves the earlier ones on disk. `reason` is passed on
// to the file writer only; if the encoder returns no bytes, the text the caller put there
// beforehand stands.
bool WritePictures(const std::string& folder, const char* subfolder, const Picture* pictures, size_t count,
                   std::string& reason) {
    for (size_t p = 0; p < count; ++p) {
        const Picture& picture = pictures[p];
        std::vector<uint8_t> rgba;
        // Four bytes a pixel, so a 64 by 8 banner takes 2048. Widening the first factor makes the
        // whole product a size_t.
        rgba.reserve(size_t{picture.width} * picture.height * 4);
        for (uint32_t i = 0; i < picture.width * picture.height; ++i)
            rgba.insert(rgba.end(), {picture.r, picture.g, picture.b, picture.a});
        const std::vector<uint8_t> bytes =
            imagegen::WriteDds(rgba, picture.width, picture.height, imagegen::DdsLayout::A8R8G8B8, 1, false);
        if (bytes.empty() || !toolcli::WriteFile(folder + "/" + subfolder + picture.name, bytes, &reason))
            return false;
    }
    return true;
}

}  // namespace objectfx

// Gives 28 paths: thirteen effects, five lyrics pictures and ten banner pictures. The masked fade
// is added by hand, as it is in AddObjectEffects.
std::vector<std::string> ObjectEffectFiles() {
    using namespace objectfx;
    std::vector<std::string> files;
    for (const auto& effect : kObjectEffects) files.push_back(std::string("effects/") + effect.name + ".fx");
    files.push_back("effects/ObjectFadeMasked.fx");
    for (const Picture& picture : kPictures) files.push_back(std::string(kLyricsFolder) + picture.name);
    for (const Picture& picture : kBannerPictures) files.push_back(std::string(kBannerFolder) + picture.name);
    return files;
}

bool AddObjectEffects(const std::string& folder, int firstUrn, int fadeMaterialUrn, ObjectEffectContent& content,
                      std::string& reason) {
    using namespace objectfx;
    // Set in advance for failures that bring no text of their own. It is not cleared on success,
    // so callers must go by the return value.
    reason = "cannot write the lyrics pictures";
    // Parents come before the folders inside them.
    if (!worldgen::MakeFolders(folder, {"Data", "Data/TQAssets", kLyricsFolder, kBannerFolder})) return false;
    if (!WritePictures(folder, kLyricsFolder, kPictures, std::size(kPictures), reason) ||
        !WritePictures(folder, kBannerFolder, kBannerPictures, std::size(kBannerPictures), reason))
        return false;
    int urn = firstUrn;
    // Growing a deque at its end does not move its strings, so the pointers already stored in the
    // assets stay valid.
    auto keep = [&content](std::string text) { return content.texts.emplace_back(std::move(text)).c_str(); };
    // The number must stay below 100 to fit the two digits. Name and source are stored as passed,
    // which works because they come from constants, while the id and path are built here and have
    // to be kept.
    auto add = [&](int number, const char* name, const char* source) {
        char id[64];
        std::snprintf(id, sizeof id, "urn:uuid:5f000000-0000-4000-8000-0000000901%02d", number);
        content.assets.push_back({keep(id), name, keep(std::string("effects/") + name + ".fx"), "fx-shader", source});
    };
    for (const auto& effect : kObjectEffects) add(urn++, effect.name, effect.source);
    // The caller must choose this number outside the twelve used just above, or two assets would
    // share a urn.
    add(fadeMaterialUrn, "ObjectFadeMasked", kObjectFadeMaskedSource);
    return true;
}

// Appends without looking for entries already there, so calling it twice on one model would list
// each property twice.
void AddFadeSettings(worldgen::FlatModelText& settings) {
    settings.properties.push_back({"HighwayFadeSpeed", 0x6530CABF, "Float32", "15", ""});
    // The highway's band ends at its P2 point, a third of its 480 deep:
    // over the far two thirds the items fade in from nothing at the spawn.
    settings.properties.push_back({"HighwayFadeMargin", 0x1279F7A0, "Float32", "320", ""});
    settings.properties.push_back({"InstrumentFadeDistance", 0x2FA243F9, "Float32", "0.3", ""});
    settings.properties.push_back({"InstrumentFadeWidth", 0x110C0DBE, "Float32", "15", ""});
}

}  // namespace venuekit
