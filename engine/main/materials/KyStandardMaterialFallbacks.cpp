// The standard material's thirteen fallbacks: ways to make a pass's
// programs simpler when one is missing (fewer shadows, no parallax map, or
// part of the lights or textures moved into an added pass blended
// additively over the first).
#include <algorithm>

#include "engine/main/materials/KyStandardMaterial.h"

using VD = KyStandardVertexProgramDescriptor;
using PD = KyStandardPixelProgramDescriptor;
using Passes = KyFragmentMaterialPassArray;

namespace {

// Typed access to the two descriptors of one pass. The fallbacks set fields through v and p and
// copy nothing back, so both must work directly on the pass's own words and must not outlive the
// pass.
struct PassView {
    explicit PassView(KyFragmentMaterialPass& pass)
        : v(pass.vertexDescriptor.GetWords(), pass.vertexDescriptor.GetWordCount()),
          p(pass.pixelDescriptor.GetWords(), pass.pixelDescriptor.GetWordCount()) {}
    VD v;
    PD p;
};

// The error is a set of bits, so both tests can hold for the same value. Fallbacks that help
// either program ask for one or the other.
bool PixelFailed(uint32_t error) { return (error & KyStandardMaterial::kPixelFailed) != 0; }
bool VertexFailed(uint32_t error) { return (error & KyStandardMaterial::kVertexFailed) != 0; }

// A copy of the pass at `index` inserted after it (later passes move up
// one place), blended additively; the pass count grows by one. False when
// the array has no room.
KyFragmentMaterialPass* AddPassAfter(Passes& passes, uint32_t index, uint32_t capacity, uint32_t& count) {
    // The refusals come before the first write, so a null result leaves the passes and the count
    // as they were. With capacity 4, a count of 2 grows to 3 while a count of 3 is refused. The
    // size test matters because the shift below writes to passes[count].
    if (count + 1 >= capacity || index >= count || count >= passes.size()) return nullptr;
    // Runs from the top down so that a pass is read before it is overwritten. With count 3 and
    // index 0, pass 2 goes to 3 and pass 1 to 2, which frees place 1 for the copy.
    for (uint32_t i = count; i > index + 1; --i) {
        KyFragmentMaterialPass& to = passes[i];
        KyFragmentMaterialPass& from = passes[i - 1];
        to.vertexDescriptor.SetName(from.vertexDescriptor.GetName());
        to.vertexDescriptor.CopyWords(from.vertexDescriptor);
        to.pixelDescriptor.SetName(from.pixelDescriptor.GetName());
        to.pixelDescriptor.CopyWords(from.pixelDescriptor);
        to.shaderOption = from.shaderOption;
        to.overrideBlending = from.overrideBlending;
        to.blendingEnabled = from.blendingEnabled;
        to.resetObjectOffsets = from.resetObjectOffsets;
        to.objectOffsets = from.objectOffsets;
        to.keepSourceBlend = from.keepSourceBlend;
        to.keepDestinationBlend = from.keepDestinationBlend;
        to.sourceBlend = from.sourceBlend;
        to.destinationBlend = from.destinationBlend;
    }
    KyFragmentMaterialPass& current = passes[index];
    KyFragmentMaterialPass& added = passes[index + 1];
    added.vertexDescriptor.SetName(current.vertexDescriptor.GetName());
    added.vertexDescriptor.CopyWords(current.vertexDescriptor);
    added.pixelDescriptor.SetName(current.pixelDescriptor.GetName());
    added.pixelDescriptor.CopyWords(current.pixelDescriptor);
    added.shaderOption = current.shaderOption;
    added.objectOffsets = current.objectOffsets;
    added.resetObjectOffsets = current.resetObjectOffsets;
    // The blending fields are set here instead of copied, so the added pass is additive whatever
    // blending the pass at `index` uses.
    added.overrideBlending = true;
    added.blendingEnabled = true;
    added.keepSourceBlend = true;
    added.keepDestinationBlend = false;
    added.sourceBlend = 0;
    added.destinationBlend = 0;
    ++count;
    return &added;
}

// The highest starting index of the object type recorded in the passes up
// to `index` (back to the pass generated first), 0 when none.
uint32_t StartingIndex(const Passes& passes, uint32_t index, uint32_t objectType) {
    // Offsets are stored as absolute light indices, so the highest one up to `index` tells where
    // that pass starts. Later passes are left out because they hold lights further on: when pass 0
    // is split a second time, the offset already recorded in pass 1 must not count.
    uint32_t highest = 0;
    for (uint32_t i = 0; i <= index && i < passes.size(); ++i)
        for (const KyObjectOffset& offset : passes[i].objectOffsets)
            if (offset.objectType == objectType) highest = std::max(highest, offset.offset);
    return highest;
}

// Rounds up, so a single light still gives 1 to move: 0 gives 0, 1 gives 1, 3 gives 2.
uint32_t CeilHalf(uint32_t n) { return (n + 1) / 2; }

// The texture slots of a pass's present maps: their UV sets (as the
// vertex descriptor's outputs name them) and transform flags, for a new
// compaction after maps were removed.
struct Slots {
    // Parallel arrays indexed by texture slot, of which only the first `count` entries mean
    // anything. The twelve places are the limit that ReadSlots clamps to.
    uint32_t sets[12] = {};
    bool transforms[12] = {};
    uint32_t count = 0;
};

// The maps present before a change, with their input sets.
Slots ReadSlots(const VD& v, const PD& p) {
    Slots slots;
    // Clamped to the array size, since the loop below writes one entry per texture.
    slots.count = std::min(p.GetTextureCount(), 12u);
    for (uint32_t s = 0; s < slots.count; ++s) {
        uint32_t set = 0, transformed = 0;
        // Two lookups in a row: the pixel descriptor says which coordinate output a map reads, and
        // the vertex descriptor says which input set feeds that output and whether it is
        // transformed. A negative answer from the first is taken as output 0.
        v.GetTexCoordEntry(static_cast<uint32_t>(std::max(p.GetUVSetForMap(s), 0)), set, transformed);
        slots.sets[s] = set;
        slots.transforms[s] = transformed != 0;
    }
    return slots;
}

// The slots of the map kinds kept, in slot order.
Slots KeepKinds(const Slots& before, const PD& p, const bool (&keep)[16]) {
    // Slots are handed out to the present maps in kind order, so `slot` has to be counted along
    // while walking the kinds. `p` must therefore still describe the pass as it was when `before`
    // was read.
    Slots after;
    uint32_t slot = 0;
    for (uint32_t kind = 0; kind < KyStandardMaterial::kTextureMapKinds; ++kind) {
        if (!KyStandardMaterial::IsMapPresent(kind, p)) continue;
        if (slot < before.count && keep[kind]) {
            after.sets[after.count] = before.sets[slot];
            after.transforms[after.count] = before.transforms[slot];
            ++after.count;
        }
        // Advances for a dropped map as well, because that map did occupy a slot. With kinds 0, 1
        // and 2 present and kind 1 dropped, old slots 0 and 2 become new slots 0 and 1.
        ++slot;
    }
    return after;
}

// The table is indexed by map kind, so its order must follow the kind numbers. Higher kinds are
// ignored here: the decals share one count field, which RemoveMaps clears itself.
void ClearMap(PD& p, uint32_t kind) {
    static const PD::Field kPresence[13] = {
        PD::PARALLAXMAPCOUNT, PD::BASEMAPCOUNT, PD::NORMALMAPCOUNT, PD::DARKMAPCOUNT,
        PD::DETAILMAPCOUNT, PD::BUMPMAPCOUNT, PD::GLOSSMAPCOUNT, PD::GLOWMAPCOUNT,
        PD::CUSTOMMAP00COUNT, PD::CUSTOMMAP01COUNT, PD::CUSTOMMAP02COUNT, PD::CUSTOMMAP03COUNT,
        PD::CUSTOMMAP04COUNT};
    if (kind < 13) p.SetField(kPresence[kind], 0);
}

// Removes the kinds not kept and compacts the texture coordinates again.
void RemoveMaps(PassView& pass, const bool (&keep)[16]) {
    // The slots must be read and filtered before any presence field is cleared, since both steps
    // work out the slot numbers from the maps still marked present. Compaction comes last, when
    // the descriptors list only the kept maps.
    const Slots before = ReadSlots(pass.v, pass.p);
    const Slots after = KeepKinds(before, pass.p, keep);
    for (uint32_t kind = 0; kind < 13; ++kind)
        if (!keep[kind]) ClearMap(pass.p, kind);
    // The flag of the first decal decides for all decals, so the flags of the other decal kinds
    // should agree with it.
    if (!keep[KyStandardMaterial::kFirstDecalMap]) pass.p.SetField(PD::DECALMAPCOUNT, 0);
    KyStandardMaterial::CompactTexCoordSets(pass.v, pass.p, after.sets, after.transforms, after.count);
}

}  // namespace

// ---- The single fallbacks.

bool KyStandardMaterial::FallbackDropShadows(KyMaterialDescriptor*, uint32_t error, uint32_t passIndex, Passes& passes,
                                uint32_t, uint32_t& count, uint32_t&) {
    // Clears the shadow bits of all lights in one go. A second call on the same pass finds the
    // field at 0 and returns false, so true means that the pass did change.
    if (!PixelFailed(error) || passIndex >= count) return false;
    PassView pass(passes[passIndex]);
    if (pass.p.GetField(PD::SHADOWMAPFORLIGHT) == 0) return false;
    pass.p.SetField(PD::SHADOWMAPFORLIGHT, 0);
    return true;
}

bool KyStandardMaterial::FallbackDropPSSMShadow(KyMaterialDescriptor*, uint32_t error, uint32_t passIndex, Passes& passes,
                                   uint32_t, uint32_t& count, uint32_t&) {
    if (!PixelFailed(error) || passIndex >= count) return false;
    PassView pass(passes[passIndex]);
    const uint32_t bits = pass.p.GetField(PD::SHADOWMAPFORLIGHT);
    const uint32_t light = pass.p.GetField(PD::PSSMWHICHLIGHT);
    // Applies only if the split-shadow light really casts a shadow in this pass; otherwise there
    // is nothing to drop and the pass stays as it is.
    if (bits == 0 || pass.p.GetField(PD::PSSMSLICECOUNT) == 0 || ((bits >> light) & 1) == 0) return false;
    // Only that light loses its shadow. With bits 0110 and light 1 the result is 0100, so light 2
    // keeps its own shadow map.
    pass.p.SetField(PD::SHADOWMAPFORLIGHT, bits & ~(1u << light));
    pass.p.SetField(PD::PSSMSLICECOUNT, 0);
    return true;
}

namespace {

// Moves up to half of the lights (the last ones of each kind, kinds in
// `order`) into an added pass. `fields` name the counts of point,
// directional and spot lights in the descriptor that holds them.
struct LightFields {
    uint32_t point, directional, spot;
};

// Works on the pixel descriptor's light counts when `pixel` is set, otherwise on the vertex
// descriptor's. The pass is duplicated first, then the two copies get complementary counts, so
// that together they light the object with the same lights as before.
bool SplitLights(bool pixel, uint32_t passIndex, Passes& passes, uint32_t capacity, uint32_t& count) {
    if (passIndex >= count) return false;
    PassView current(passes[passIndex]);
    // Here and in the arrays below, kind 0 is point, 1 directional and 2 spot. This is also the
    // order in which shadow bits are numbered.
    auto get = [&](PassView& pass, uint32_t kind) {
        if (pixel)
            return pass.p.GetField(kind == 0 ? PD::POINTLIGHTCOUNT : kind == 1 ? PD::DIRLIGHTCOUNT : PD::SPOTLIGHTCOUNT);
        return pass.v.GetField(kind == 0 ? VD::POINTLIGHTCOUNT : kind == 1 ? VD::DIRLIGHTCOUNT : VD::SPOTLIGHTCOUNT);
    };
    auto set = [&](PassView& pass, uint32_t kind, uint32_t value) {
        if (pixel)
            pass.p.SetField(kind == 0 ? PD::POINTLIGHTCOUNT : kind == 1 ? PD::DIRLIGHTCOUNT : PD::SPOTLIGHTCOUNT, value);
        else
            pass.v.SetField(kind == 0 ? VD::POINTLIGHTCOUNT : kind == 1 ? VD::DIRLIGHTCOUNT : VD::SPOTLIGHTCOUNT, value);
    };
    const uint32_t had[3] = {get(current, 0), get(current, 1), get(current, 2)};
    const uint32_t total = had[0] + had[1] + had[2];
    if (total == 0) return false;
    // A lone light is worth moving only if this pass also applies ambient light: the light then
    // goes to the added pass and ambient stays. Without ambient the split would leave an unlit
    // pass and gain nothing.
    if (pixel && total == 1 && current.p.GetField(PD::APPLYAMBIENT) == 0) return false;
    // With per-vertex lighting the pixel program does not do the lighting, so splitting its counts
    // is refused. The vertex split has its own condition in the next line.
    if (pixel && current.p.GetField(PD::PERVERTEXLIGHTING) != 0) return false;
    if (!pixel && current.v.GetField(VD::VERTEXLIGHTSONLY) == 0) return false;
    // Spot first; then directional and point for pixel lights, point and
    // directional for vertex lights.
    const uint32_t order[3] = {2, pixel ? 1u : 0u, pixel ? 0u : 1u};
    // The added pass gets half of all lights, rounded up. For a pixel split of 3 point, 2
    // directional and 1 spot light the budget is 3: spot moves 1, directional 1, and point would
    // move 2 but only 1 is left. The current pass keeps 2 point and 1 directional.
    uint32_t budget = CeilHalf(total);
    uint32_t moved[3] = {0, 0, 0};
    for (uint32_t kind : order) {
        moved[kind] = std::min({CeilHalf(had[kind]), budget, had[kind]});
        budget -= moved[kind];
    }
    KyFragmentMaterialPass* addedPass = AddPassAfter(passes, passIndex, capacity, count);
    // No field has been set up to here, so running out of room leaves the pass whole.
    if (addedPass == nullptr) return false;
    PassView current2(passes[passIndex]);
    PassView added(*addedPass);
    const uint32_t kept[3] = {had[0] - moved[0], had[1] - moved[1], had[2] - moved[2]};
    for (uint32_t kind = 0; kind < 3; ++kind) {
        set(current2, kind, kept[kind]);
        set(added, kind, moved[kind]);
    }
    if (pixel) {
        // Shadow bits move with their lights; numbering is point,
        // directional, spot in each pass.
        const uint32_t bits = current2.p.GetField(PD::SHADOWMAPFORLIGHT);
        // `n` is the light's number in the old pass, `keptAt` and `movedAt` its new number in
        // either pass. In the example of 3 point, 2 directional and 1 spot light, old lights 0, 1
        // and 3 stay as 0, 1 and 2, and old lights 2, 4 and 5 become 0, 1 and 2 of the added pass.
        // Shadow bits 100100 thus turn into 000 and 101.
        uint32_t keptBits = 0, movedBits = 0, n = 0, keptAt = 0, movedAt = 0;
        for (uint32_t kind = 0; kind < 3; ++kind)
            for (uint32_t i = 0; i < had[kind]; ++i, ++n) {
                const uint32_t bit = (bits >> n) & 1;
                if (i < kept[kind])
                    keptBits |= bit << keptAt++;
                else
                    movedBits |= bit << movedAt++;
            }
        current2.p.SetField(PD::SHADOWMAPFORLIGHT, keptBits);
        added.p.SetField(PD::SHADOWMAPFORLIGHT, movedBits);
        // The added pass is summed onto the first one, so ambient and emissive light must be left
        // to the current pass or they would count twice.
        added.p.SetField(PD::APPLYAMBIENT, 0);
        added.p.SetField(PD::APPLYEMISSIVE, 0);
        if (current2.p.GetField(PD::PSSMWHICHLIGHT) < kept[0] + kept[1]) added.p.SetField(PD::PSSMSLICECOUNT, 0);
    }
    // AddPassAfter copied the offsets of the current pass. They are replaced by entries for just
    // the kinds that moved.
    addedPass->objectOffsets.clear();
    addedPass->resetObjectOffsets = false;
    static const uint32_t kObjectTypes[3] = {KyStandardMaterial::kPointLight, KyStandardMaterial::kDirectionalLight,
                                             KyStandardMaterial::kSpotLight};
    for (uint32_t kind : order) {
        if (moved[kind] == 0) continue;
        KyObjectOffset offset;
        offset.programType = pixel ? KyGPUProgram::kPixelProgram : KyGPUProgram::kVertexProgram;
        offset.objectType = kObjectTypes[kind];
        // The moved lights are the last of their kind, so they begin after those of the earlier
        // passes and those kept here. Four point lights split 2 and 2 give offset 2; splitting the
        // added pass again into 1 and 1 gives 2 + 1 = 3.
        offset.offset = StartingIndex(passes, passIndex, kObjectTypes[kind]) + kept[kind];
        addedPass->objectOffsets.push_back(offset);
    }
    return true;
}

}  // namespace

// Moves pixel lights only after a pixel program failure. The error is tested first, so for other
// errors the passes are not touched.
bool KyStandardMaterial::FallbackSplitPerPixelLights(KyMaterialDescriptor*, uint32_t error, uint32_t passIndex, Passes& passes,
                                        uint32_t capacity, uint32_t& count, uint32_t&) {
    return PixelFailed(error) && SplitLights(true, passIndex, passes, capacity, count);
}

// The counterpart for vertex programs: it needs a vertex failure and, through SplitLights, a pass
// marked as vertex lights only.
bool KyStandardMaterial::FallbackSplitVertexLights(KyMaterialDescriptor*, uint32_t error, uint32_t passIndex, Passes& passes,
                                      uint32_t capacity, uint32_t& count, uint32_t&) {
    return VertexFailed(error) && SplitLights(false, passIndex, passes, capacity, count);
}

bool KyStandardMaterial::FallbackSplitTextures(KyMaterialDescriptor*, uint32_t error, uint32_t passIndex, Passes& passes,
                                  uint32_t capacity, uint32_t& count, uint32_t&) {
    if (!(PixelFailed(error) || VertexFailed(error)) || passIndex >= count) return false;
    PassView before(passes[passIndex]);
    // Environment and glow maps are what the added pass is for. With neither there is nothing to
    // move, and the pass is not duplicated.
    if (before.p.GetField(PD::ENVMAPTYPE) == 0 && before.p.GetField(PD::GLOWMAPCOUNT) == 0) return false;
    KyFragmentMaterialPass* addedPass = AddPassAfter(passes, passIndex, capacity, count);
    if (addedPass == nullptr) return false;
    PassView current(passes[passIndex]);
    PassView added(*addedPass);
    // These three are read from the current pass after the copy and steer only what that pass
    // keeps; the added pass loses its lights in any case.
    const bool specular = current.p.GetField(PD::SPECULAR) != 0;
    const bool perVertex = current.p.GetField(PD::PERVERTEXLIGHTING) != 0;
    const bool lights = current.p.GetField(PD::POINTLIGHTCOUNT) + current.p.GetField(PD::DIRLIGHTCOUNT) +
                            current.p.GetField(PD::SPOTLIGHTCOUNT) != 0;
    using M = KyStandardMaterial;
    // The current pass: everything but the environment, bump and glow maps
    // (and gloss without specular).
    bool keepCurrent[16];
    // Starts from keeping everything, so kinds not named below, decals included, stay in the
    // current pass. The added pass does the reverse and starts from nothing.
    std::fill_n(keepCurrent, 16, true);
    keepCurrent[M::kBumpMap] = keepCurrent[M::kGlowMap] = false;
    keepCurrent[M::kGlossMap] = specular;
    RemoveMaps(current, keepCurrent);
    current.v.SetField(VD::ENVMAPTYPE, 0);
    current.p.SetField(PD::ENVMAPTYPE, 0);
    // The view vector stays only for specular light computed per pixel. Vertex output and pixel
    // input are cleared together, here and for the world position, because the two programs of a
    // pass must agree on what is handed over.
    if (!specular || perVertex) {
        current.v.SetField(VD::OUTPUTWORLDVIEW, 0);
        current.p.SetField(PD::WORLDVIEW, 0);
    }
    if (perVertex && !lights) {
        current.v.SetField(VD::OUTPUTWORLDPOS, 0);
        current.p.SetField(PD::WORLDPOSITION, 0);
    }
    // The added pass: the base map for its alpha, the maps that shape the
    // reflection and the glow; no lights, no projections. Its shader-map
    // bits go with the coordinates it drops.
    bool keepAdded[16];
    std::fill_n(keepAdded, 16, false);
    keepAdded[M::kParallaxMap] = keepAdded[M::kBaseMap] = keepAdded[M::kNormalMap] = true;
    keepAdded[M::kBumpMap] = keepAdded[M::kGlossMap] = keepAdded[M::kGlowMap] = true;
    RemoveMaps(added, keepAdded);
    // The base map's colour is already drawn by the current pass and would be added a second time,
    // so only its alpha is used here.
    added.p.SetField(PD::BASEMAPALPHAONLY, 1);
    // What the current pass already contributes is switched off, since the results are summed. The
    // environment map type is not in the list: it stays as copied, while the current pass has
    // cleared its own.
    for (PD::Field field : {PD::PROJLIGHTMAPCOUNT, PD::PROJLIGHTMAPTYPES, PD::PROJLIGHTMAPCLIPPED,
                            PD::PROJSHADOWMAPCOUNT, PD::PROJSHADOWMAPTYPES, PD::PROJSHADOWMAPCLIPPED,
                            PD::POINTLIGHTCOUNT, PD::DIRLIGHTCOUNT, PD::SPOTLIGHTCOUNT, PD::APPLYAMBIENT,
                            PD::APPLYEMISSIVE, PD::WORLDPOSITION, PD::SHADOWMAPFORLIGHT})
        added.p.SetField(field, 0);
    for (VD::Field field : {VD::PROJLIGHTMAPCOUNT, VD::PROJLIGHTMAPTYPES, VD::PROJSHADOWMAPCOUNT,
                            VD::PROJSHADOWMAPTYPES, VD::OUTPUTWORLDPOS})
        added.v.SetField(field, 0);
    return true;
}

// Helps with a failure of either program, because the parallax map costs a texture in the pixel
// program and a tangent-space view output in the vertex program.
bool KyStandardMaterial::FallbackDropParallax(KyMaterialDescriptor*, uint32_t error, uint32_t passIndex, Passes& passes,
                                 uint32_t, uint32_t& count, uint32_t&) {
    if (!(PixelFailed(error) || VertexFailed(error)) || passIndex >= count) return false;
    PassView pass(passes[passIndex]);
    if (pass.p.GetField(PD::PARALLAXMAPCOUNT) == 0) return false;
    bool keep[16];
    std::fill_n(keep, 16, true);
    keep[KyStandardMaterial::kParallaxMap] = false;
    // Beyond clearing the parallax field, this renumbers the slots of the remaining maps and
    // compacts their coordinates, which a plain SetField would not do.
    RemoveMaps(pass, keep);
    pass.v.SetField(VD::OUTPUTTANGENTVIEW, 0);
    const bool perPixelLights = pass.p.GetField(PD::PERVERTEXLIGHTING) == 0 &&
                                pass.p.GetField(PD::POINTLIGHTCOUNT) + pass.p.GetField(PD::DIRLIGHTCOUNT) +
                                        pass.p.GetField(PD::SPOTLIGHTCOUNT) != 0;
    // The world-space normal data stays as long as a normal map or a light computed per pixel is
    // left. Otherwise it is cleared on both sides, so that the vertex program does not output what
    // the pixel program no longer takes.
    if (pass.p.GetField(PD::NORMALMAPCOUNT) == 0 && !perPixelLights) {
        pass.v.SetField(VD::OUTPUTWORLDNBT, 0);
        pass.p.SetField(PD::WORLDNORMAL, 0);
        pass.p.SetField(PD::WORLDNBT, 0);
    }
    return true;
}

// The last resort: instead of trimming the failed pass it builds a much reduced material
// descriptor and generates the pass from that. The error is not looked at, so it answers vertex
// and pixel failures alike, but only while the program cache is locked.
bool KyStandardMaterial::FallbackMinimalDescriptor(KyMaterialDescriptor* descriptor, uint32_t, uint32_t passIndex,
                                      Passes& passes, uint32_t, uint32_t& count, uint32_t& state) {
    if (state != 0 || !KyFragmentMaterial::GetLockProgramCache() || descriptor == nullptr ||
        descriptor->GetWordCount() < KyStandardMaterialDescriptor::kWordCount || passIndex >= passes.size())
        return false;
    // Set before the steps that can still fail, so this is tried once per state, whether or not it
    // succeeds.
    state = 1;
    using MD = KyStandardMaterialDescriptor;
    const MD from(*descriptor);
    KyPointer<KyMaterialDescriptor> minimal = new (std::nothrow) KyMaterialDescriptor(MD::kWordCount);
    if (!minimal) return false;
    minimal->SetName(MD::kClassName);
    MD to(*minimal);
    // Only skinning is carried over. An instanced transform (3) is not, and leaves the field unset
    // like a plain one.
    if (from.GetField(MD::TRANSFORM) == 1) to.SetField(MD::TRANSFORM, 1);
    // A base map without a coordinate set could not be sampled, so both are required. No slot is
    // filled in for it.
    if (from.GetField(MD::BASEMAPCOUNT) && from.GetField(MD::UVSETCOUNT)) {
        to.SetField(MD::BASEMAPCOUNT, 1);
        to.SetField(MD::UVSETCOUNT, 1);
    }
    const bool lights = from.GetField(MD::DIRLIGHTCOUNT) + from.GetField(MD::POINTLIGHTCOUNT) +
                        from.GetField(MD::SPOTLIGHTCOUNT) != 0;
    // Lighting shrinks to one light computed per vertex, and needs normals. Without them the
    // object is treated as unlit even if lights are present.
    if (lights && from.GetField(MD::NORMAL) != 0) {
        to.SetField(MD::NORMAL, 1);
        to.SetField(MD::PERVERTEXLIGHTING, 1);
        to.SetField(MD::APPLYMODE, 1);
        to.SetField(MD::LIGHTINGMODE, 1);
        // One light of one kind, picked in the order directional, point, spot: 2 point and 1 spot
        // light become a single point light.
        to.SetField(from.GetField(MD::DIRLIGHTCOUNT)     ? MD::DIRLIGHTCOUNT
                    : from.GetField(MD::POINTLIGHTCOUNT) ? MD::POINTLIGHTCOUNT
                                                         : MD::SPOTLIGHTCOUNT,
                    1);
    }
    // Value 2 selects ambient and diffuse as the target of the vertex colours.
    if (from.GetField(MD::VERTEXCOLORS)) {
        to.SetField(MD::VERTEXCOLORS, 1);
        to.SetField(MD::AMBDIFFEMISSIVE, 2);
    }
    auto* standard = static_cast<KyFragmentMaterial*>(KyMaterial::GetMaterial("KyStandardMaterial"));
    // The lookup is by name, so the type is checked before use. This is the last exit ahead of the
    // first write to the passes; a failure up to here leaves them unchanged.
    if (standard == nullptr || !standard->GetRTTI()->IsKindOf(&KyStandardMaterial::ms_RTTI)) return false;
    std::fill_n(passes[passIndex].vertexDescriptor.GetWords(), passes[passIndex].vertexDescriptor.GetWordCount(), 0u);
    std::fill_n(passes[passIndex].pixelDescriptor.GetWords(), passes[passIndex].pixelDescriptor.GetWordCount(), 0u);
    // The first pass of the array is generated from the minimal descriptor.
    uint32_t generated = 0;
    // A return of 0 means success. The capacity of 1 limits the result to a single pass.
    const bool made = standard->GeneratePassDescriptors(minimal, passes, 1, generated) == 0;
    // Replaces the count instead of adding to it, so passes added by earlier fallbacks drop out.
    // This happens even when generation fails and false is returned.
    count = generated;
    return made;
}

// ---- The combined fallbacks: each step once, the last on every later call.

namespace {

using Step = bool (*)(KyMaterialDescriptor*, uint32_t, uint32_t, Passes&, uint32_t, uint32_t&, uint32_t&);

// The steps are template arguments, so a combination is an ordinary function with the same
// signature as a single fallback and can be registered the same way. Its progress lives only in
// the caller's `state`, which has to start at 0 and be handed back on the next call.
template <Step... Steps>
bool Combined(KyMaterialDescriptor* descriptor, uint32_t error, uint32_t passIndex, Passes& passes,
              uint32_t capacity, uint32_t& count, uint32_t& state) {
    constexpr Step steps[] = {Steps...};
    constexpr uint32_t last = sizeof...(Steps) - 1;
    const uint32_t at = std::min(state, last);
    // Steps get a state of their own, fresh on each call, so that none can disturb the counter
    // that selects the step.
    uint32_t own = 0;
    const bool changed = steps[at](descriptor, error, passIndex, passes, capacity, count, own);
    // Advances even if the step changed nothing, so a step that does not apply is passed over on
    // the next call. With three steps, successive calls run 0, 1, 2, 2 and so on.
    if (state < last) ++state;
    return changed;
}

}  // namespace

// Single fallbacks are added ahead of the combinations that contain them, and the minimal
// descriptor, which gives up the most, comes last. Keep that order when adding one.
void KyStandardMaterial::AddDefaultFallbacks() {
    AddFallback(&KyStandardMaterial::FallbackSplitPerPixelLights);
    AddFallback(&KyStandardMaterial::FallbackDropPSSMShadow);
    AddFallback(&Combined<&KyStandardMaterial::FallbackDropPSSMShadow, &KyStandardMaterial::FallbackSplitPerPixelLights>);
    AddFallback(&KyStandardMaterial::FallbackDropShadows);
    AddFallback(&Combined<&KyStandardMaterial::FallbackDropShadows, &KyStandardMaterial::FallbackSplitPerPixelLights>);
    AddFallback(&KyStandardMaterial::FallbackSplitVertexLights);
    AddFallback(&KyStandardMaterial::FallbackSplitTextures);
    AddFallback(&Combined<&KyStandardMaterial::FallbackDropShadows, &KyStandardMaterial::FallbackSplitTextures>);
    AddFallback(&KyStandardMaterial::FallbackDropParallax);
    AddFallback(&Combined<&KyStandardMaterial::FallbackDropParallax, &KyStandardMaterial::FallbackSplitPerPixelLights>);
    // Takes three calls with the same state to run through: first the split shadow goes, then the
    // parallax map, and from the third call on the lights are split.
    AddFallback(&Combined<&KyStandardMaterial::FallbackDropPSSMShadow, &KyStandardMaterial::FallbackDropParallax, &KyStandardMaterial::FallbackSplitPerPixelLights>);
    AddFallback(&Combined<&KyStandardMaterial::FallbackDropShadows, &KyStandardMaterial::FallbackDropParallax, &KyStandardMaterial::FallbackSplitPerPixelLights>);
    AddFallback(&KyStandardMaterial::FallbackMinimalDescriptor);
}
