// fv_fxcheck's chord names: letter models of our own written as the chord
// folder's files, loaded and bound by the chord-name display under an
// owner's "ChordName" node, and drawn shown, flying away and flashing.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/main/properties/KyVertexColorProperty.h"
#include "engine/main/stream/KyStream.h"
#include "engine/mesh/data/KyDataStream.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/mesh/modifiers/KyModifierSupport.h"
#include "game/presentation/effects/EffectMaterialLibrary.h"
#include "game/presentation/render/ChordName3D.h"
#include "tools/common/ToolCli.h"
#include "tools/fxcheck/FxCheckScenes.h"
#include "tools/highwaykit/ChordLetters.h"
#include "tools/rendercheck/RenderCheck.h"
#include "tov/Math/Random.h"

namespace fxcheck {

namespace {

using rendercheck::BackBuffer;
using rendercheck::Format;

// The files under the output folder; the owner a node with "ChordName"
// below it, its two animations stood in by moving that node.
class ChordWorld : public ITQChordNameWorld {
public:
    explicit ChordWorld(std::string folder) : m_folder(std::move(folder)) {
        // This node plays the part of entity 2, the owner the display reaches by asking for the
        // owner property of entity 1. The "ChordName" child must be attached here, before a
        // display is built on this world.
        owner = new KyNode();
        node = new KyNode();
        node->SetName(KyFixedString("ChordName"));
        owner->AttachChild(node);
    }
    bool ReadSceneFile(const std::string& path, std::vector<KyPointer<KyObject>>& objects) override {
        return TQReadChordSceneFile(m_folder + "/" + path, objects);
    }
    uint32_t CreateSceneGraph(const std::vector<KyAVObject*>&) override { return ++graphs; }
    void RemoveSceneGraph(uint32_t) override { --graphs; }
    TQChordNameEntity GetEntityRef(TQChordNameEntity entity, uint32_t property) override {
        // Entity 1 is the number DrawChordNames gives the display. Any other entity or property
        // gets 0, for which GetSceneGraphOfEntity returns null.
        return entity == 1 && property == TQChordName3DUI::kOwnerProperty ? 2 : 0;
    }
    KyAVObject* GetSceneGraphOfEntity(TQChordNameEntity entity) override {
        return entity == 2 ? owner.Get() : nullptr;
    }
    void ResetActor(TQChordNameEntity) override {}
    void SetTargetAnimation(TQChordNameEntity, const char* animation) override { target = animation; }

    // The end animation `share` of its way: up, back and smaller.
    void Pose(float share) {
        // At share 0.5 the node stands at (0, -15, 5) with scale 0.7, and share 0 puts it back at
        // the origin in full size. The Update on the owner carries the new place down to the
        // letters.
        node->SetTranslate({0.0f, -30.0f * share, 10.0f * share});
        node->SetScale(1.0f - 0.6f * share);
        owner->Update(0.0f);
    }

    KyPointer<KyNode> owner, node;
    std::string target;
    int32_t graphs = 0;

private:
    std::string m_folder;
};

// The mean is in 0..1 for each channel, while the centre is in pixels from the picture's first row
// and column. Without ink all of it stays zero.
struct Shot {
    uint32_t ink = 0;
    float mean[3] = {0, 0, 0};
    float centreX = 0.0f, centreY = 0.0f;
};

void Measure(const BackBuffer& picture, Shot& shot) {
    Ink(picture, shot.ink, shot.mean);
    double sx = 0, sy = 0;
    for (uint32_t y = 0; y < picture.height; ++y)
        for (uint32_t x = 0; x < picture.width; ++x) {
            const uint32_t pixel = picture.pixels[size_t{y} * picture.width + x];
            // This has to be the same brightness limit as in Ink, because the sums below are
            // divided by Ink's count. A different limit would shift the centre.
            if (((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF) < 3 * 0x30) continue;
            sx += x, sy += y;
        }
    if (shot.ink != 0) shot.centreX = float(sx / shot.ink), shot.centreY = float(sy / shot.ink);
}

}  // namespace

bool DrawChordNames(rendercheck::RenderSession& session, KyDX9Renderer& renderer, const Options& options,
                    std::vector<std::string>& lines, std::string* error) {
    const std::string name = "F#m7";
    const std::string path = options.folder + "/" + TQChordModelPath(tov::utf8string(name.c_str()));
    // The model must be on disk before the display is made. ReadSceneFile puts the same folder in
    // front of the path it is given, so both sides meet at one file.
    if (!highwaykit::WriteChordLetterModel(path, "F#m7", error)) return false;
    TQEffectMaterialLibrary* library = TQEffectMaterialLibrary::Get();
    KyPointer<KyMaterial> colorize =
        library != nullptr ? library->GetMaterial(TQEffectMaterialLibrary::kTrailMaterial) : nullptr;
    // The world is declared outside the block below, so it outlives the display that holds on to
    // it.
    ChordWorld world(options.folder);
    bool drawn = true;
    {
        // A fixed seed makes the numbers drawn from this generator repeat from run to run, so
        // pictures can be compared.
        tov::SRand(3);
        // Only F#m7 has its model written by this function; Bbdim is just a second name in the
        // list.
        TQChordName3DUI display(world, 1, {tov::utf8string(name.c_str()), tov::utf8string("Bbdim")}, colorize);
        display.BindChordName(tov::utf8string(name.c_str()));
        TQChordName3D* chord = display.GetBoundChord();
        if (chord == nullptr || chord->GetMeshes().empty()) {
            *error = "the chord name " + name + " bound no letters";
            return false;
        }
        // Looking down -y at the letters, which the binding lays over.
        const Camera camera{{0.0f, 20.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f}, 0.22f};
        // The order of the steps is tied to the branches on i below and to the indices of shots in
        // the final test.
        struct Step {
            const char* file;
            const char* what;
        } steps[] = {{"chordname_shown.png", "shown"},
                     {"chordname_flying.png", "flying away"},
                     {"chordname_flash.png", "flashing"}};
        Shot shots[3];
        for (int i = 0; i < 3 && drawn; ++i) {
            if (i == 0) {
                display.ShowChord();
                world.Pose(0.0f);
            } else if (i == 1) {
                // With the camera 20 above the origin, half the flight puts the letters 35 away at
                // scale 0.7. They then look about 0.7 * 20 / 35 = 0.4 times as wide and high.
                display.FlyAway();
                display.Update(0.05f);
                world.Pose(0.5f);
            } else {
                display.Update(0.1f);  // 0.15 s into the 0.3 s flash
                // The letters go back to the first pose, so the flash picture differs from the
                // shown one by colour and not by distance.
                world.Pose(0.0f);
            }
            // Draw only renders the meshes it is handed, so their property and effect state has to
            // be brought up to date here.
            for (KyMesh* mesh : chord->GetMeshes()) {
                mesh->UpdateProperties();
                mesh->UpdateEffects();
            }
            BackBuffer picture;
            if (!Draw(renderer, camera, chord->GetMeshes(), picture, error) ||
                !rendercheck::WritePng(picture, options.folder + "/" + steps[i].file, error)) {
                drawn = false;
                break;
            }
            Measure(picture, shots[i]);
            // The alpha is the share of the flash still left: 0.15 s of 0.3 s gives 0.50. It is
            // held at 0 or above, and reads 1.00 when no flash runs.
            lines.push_back(Format("%s: %s %s (%zu letters, animation %s, flash alpha %.2f), %u pixels drawn at "
                                   "%.0f, %.0f, mean colour %.2f %.2f %.2f",
                                   steps[i].file, name.c_str(), steps[i].what, chord->GetAttachments().size(),
                                   world.target.c_str(),
                                   chord->IsFlashing() ? std::fmax(0.0f, chord->GetFlashRemaining()) /
                                                             TQChordName3D::kFlashDuration
                                                       : 1.0f,
                                   shots[i].ink, shots[i].centreX, shots[i].centreY, shots[i].mean[0],
                                   shots[i].mean[1], shots[i].mean[2]));
            if (session.HasWindow()) session.Show(1.0);
        }
        // Flying away must leave fewer bright pixels than the shown picture, and the flash must
        // lower the mean red. Equal values fail both tests.
        if (drawn && (shots[0].ink == 0 || shots[1].ink >= shots[0].ink || shots[2].ink == 0 ||
                      shots[2].mean[0] >= shots[0].mean[0])) {
            *error = "the chord name does not fly away smaller or does not dim as it flashes";
            drawn = false;
        }
        // A failed picture breaks out of the loop instead of returning, so the chord is finished
        // in that case too.
        display.FinishChord();
    }
    return drawn;
}

}  // namespace fxcheck
