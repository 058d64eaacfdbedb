// The chord names' model files, their flash and their binding under the
// owner's "ChordName" node.
#include "game/presentation/render/ChordName3D.h"

#include <cmath>

#include "engine/main/extradata/KyExtraData.h"
#include "engine/main/materials/KyMaterial.h"
#include "engine/main/properties/KyAlphaProperty.h"
#include "engine/main/stream/KyStream.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "game/presentation/materials/MaterialLibrary.h"
#include "game/presentation/effects/ColorizeMaterial.h"
#include "tov/Log/Log.h"
#include "tov/Math/Random.h"

namespace {

// Hiding sets both bits and showing clears both, so SetShown must use the same pair in each
// direction or a model would stay half hidden.
constexpr uint16_t kHiddenFlags = KyAVObject::kSkipUpdate | KyAVObject::kAppCulled;  // 0x200 | 0x001
constexpr uint16_t kAttachedFlag = KyAVObject::kNotCulledByParent;                    // 0x400
// In binary 0 1110 1101: bit 0 is 1, bits 1 to 4 hold 6 and bits 5 to 8 hold 7. Together these are
// the nine bits the next mask clears.
constexpr uint16_t kFlashAlphaBits = 0x00ED;  // blending on, source and destination fields 6 and 7
constexpr uint16_t kLowNineBits = 0x01FF;
constexpr float kPi = 3.14159265358979f;

// Made at each use: the engine's string table is the running engine's.
KyFixedString SelectedColorName() { return KyFixedString("SelectedColor"); }
KyFixedString ChordNameNode() { return KyFixedString("ChordName"); }

// Changes the first occurrence only and leaves the text alone when there is none, so a second flat
// needs a second call.
void ReplaceFirst(std::string& text, const char* what, const char* with) {
    const size_t at = text.find(what);
    if (at != std::string::npos) text.replace(at, std::char_traits<char>::length(what), with);
}

// Null when the mesh has no such extra data or has another kind under the name; callers must test
// it.
KyColorExtraData* SelectedColor(KyMesh* mesh) {
    return KyDynamicCast<KyColorExtraData>(mesh->GetExtraData(SelectedColorName()));
}

// The cast is unchecked: it relies on the alpha slot holding nothing but an alpha property. Null
// when the mesh has none.
KyAlphaProperty* AlphaOf(KyMesh* mesh) {
    return static_cast<KyAlphaProperty*>(mesh->GetProperty(KyProperty::kAlpha));
}

}  // namespace

// Appends to the list, which stays untouched when the load fails. Each object gets a counted
// pointer while the stream still exists, so it can outlive the stream.
bool TQReadChordSceneFile(const std::string& path, std::vector<KyPointer<KyObject>>& objects) {
    KyStream stream;
    if (!stream.Load(path.c_str())) return false;
    for (uint32_t i = 0; i < stream.GetObjectCount(); ++i) objects.emplace_back(stream.GetObjectAt(i));
    return true;
}

// The parenthesised part goes first, so a slash inside it, as in "C7(9/11)", does not refuse the
// chord. An empty result means refused; an empty chord name still gives ".kyf".
std::string TQChordModelFileName(const tov::utf8string& chord) {
    std::string name(chord.c_str());
    const size_t open = name.find('(');
    if (open != std::string::npos) name.resize(open);
    // The name is a chord's, from content: a separator, a drive colon or a
    // parent step would let it name a file outside the chord folder.
    if (name.find_first_of("/\\:") != std::string::npos || name.find("..") != std::string::npos) return {};
    // "dim" has to go before "m": the other way round "Bbdim" would become "BbdiN" and "dim" would
    // no longer be found.
    ReplaceFirst(name, "dim", "I");
    ReplaceFirst(name, "m", "N");
    ReplaceFirst(name, "#", "S");
    ReplaceFirst(name, "b", "P");
    // Covers a flat root with a flattened degree: "Bb7b5" becomes "BP7b5" above and "BP7P5" here.
    ReplaceFirst(name, "b", "P");
    return name + ".kyf";
}

// Passes the refusal on as an empty path, which the constructor takes as nothing to load.
std::string TQChordModelPath(const tov::utf8string& chord) {
    const std::string file = TQChordModelFileName(chord);
    if (file.empty()) return {};
#ifdef _WIN32
    const char* separator = "\\";
#else
    const char* separator = "/";
#endif
    std::string path;
    // Each folder is followed by a separator, the last included, so the file name can be appended
    // directly.
    for (const char* part : {"Data", "TQAssets", "TQ_ZazoDoror", "ChordTapper", "3DUI"}) path += part + std::string(separator);
    return path + file;
}

// ---- One chord.

TQChordName3D::TQChordName3D(ITQChordNameWorld& world, const tov::utf8string& name, KyMaterial* colorize)
    : m_world(world), m_name(name), m_modelName(TQChordModelFileName(name)), m_colorize(colorize) {
    const std::string path = TQChordModelPath(name);
    if (path.empty()) {
        TOV_LOG(tov::kLogLvl0, "chord names: \"%s\" is no chord model name, nothing loaded", name.c_str());
    } else if (!m_world.ReadSceneFile(path, m_models)) {
        TOV_LOG(tov::kLogLvl0, "chord names: %s could not be read", path.c_str());
        // A reader may have added some objects before it failed; dropping them keeps a chord
        // either whole or empty. An empty chord can still be bound, it just attaches nothing.
        m_models.clear();
    }
    std::vector<KyAVObject*> placed;
    for (const KyPointer<KyObject>& model : m_models) {
        auto* object = KyDynamicCast<KyAVObject>(model.Get());
        // Objects of other kinds stay in m_models, which keeps them alive, but are neither placed
        // nor attached.
        if (object == nullptr) continue;
        placed.push_back(object);
        m_attachments.push_back({KyPointer<KyAVObject>(object), object->GetRotate()});
        KyTArray<KyAVObject*> meshes;
        object->GetObjectsByType(&KyMesh::ms_RTTI, meshes, true);
        for (uint32_t i = 0; i < meshes.GetSize(); ++i) {
            auto* mesh = static_cast<KyMesh*>(meshes.GetAt(i));
            if (m_colorize) mesh->ApplyMaterialAndActivate(m_colorize);
            auto* selected = new KyColorExtraData(KyColorA{1.0f, 1.0f, 1.0f, 1.0f});
            // The name is set before the data is added because the flash finds it again by that
            // name. White with alpha 1 is also the value ResetSelectedFlash returns to.
            selected->SetName(SelectedColorName());
            mesh->AddExtraData(selected);
            m_meshes.push_back(mesh);
        }
    }
    // With nothing placed the handle stays 0, which the destructor reads as nothing to remove.
    if (!placed.empty()) m_sceneGraph = m_world.CreateSceneGraph(placed);
    SetShown(false);
}

TQChordName3D::~TQChordName3D() {
    // Runs before the members are destroyed, so the models are still held while their scene graph
    // is removed.
    if (m_sceneGraph != 0) m_world.RemoveSceneGraph(m_sceneGraph);
}

// Touches only the top-level objects and only the two hidden bits; their other flags, the attached
// one among them, keep their state.
void TQChordName3D::SetShown(bool shown) {
    for (const KyPointer<KyObject>& model : m_models)
        if (auto* object = KyDynamicCast<KyAVObject>(model.Get()))
            object->SetFlags(static_cast<uint16_t>(shown ? (object->GetFlags() & ~kHiddenFlags)
                                                         : (object->GetFlags() | kHiddenFlags)));
}

// Prepares every mesh for blending and refills the timer, so a call during a flash restarts it at
// the full 0.3. The alpha itself first changes in UpdateSelectedFlash.
void TQChordName3D::StartSelectedFlash() {
    for (KyMesh* mesh : m_meshes) {
        KyAlphaProperty* alpha = AlphaOf(mesh);
        if (alpha == nullptr) {
            alpha = new KyAlphaProperty();
            mesh->AttachProperty(alpha);
        }
        // Clears the old blend fields before setting the new ones; a plain OR would mix them. Bits
        // above the ninth are kept.
        alpha->SetFlags(static_cast<uint16_t>((alpha->GetFlags() & ~kLowNineBits) | kFlashAlphaBits));
        mesh->UpdateProperties();
    }
    m_flashRemaining = m_flashDuration;
    m_flashing = true;
}

// The alpha is the share of time left: 0.15 into a flash of 0.3 it is 0.5. At the end it is held
// at 0 and the chord stays flashing, hence invisible, until ResetSelectedFlash.
void TQChordName3D::UpdateSelectedFlash(float frameTime) {
    if (!m_flashing) return;
    // One NaN subtracted here would stay in the timer for the rest of the flash, so such a frame
    // does not advance it.
    if (std::isfinite(frameTime)) m_flashRemaining -= frameTime;
    const float ratio = m_flashRemaining / m_flashDuration;
    const float a = ratio < 0.0f ? 0.0f : ratio;
    for (KyMesh* mesh : m_meshes) {
        if (KyAlphaProperty* alpha = AlphaOf(mesh))
            alpha->SetFlags(static_cast<uint16_t>(alpha->GetFlags() | KyAlphaProperty::kBlending));
        if (KyColorExtraData* selected = SelectedColor(mesh)) selected->SetValue(1.0f, 1.0f, 1.0f, a);
    }
}

// Turns blending off and restores alpha 1, so the next showing starts solid. The remaining time is
// left alone, since StartSelectedFlash refills it.
void TQChordName3D::ResetSelectedFlash() {
    for (KyMesh* mesh : m_meshes) {
        if (KyAlphaProperty* alpha = AlphaOf(mesh)) {
            alpha->SetFlags(static_cast<uint16_t>(alpha->GetFlags() & ~KyAlphaProperty::kBlending));
            mesh->UpdateProperties();
        }
        if (KyColorExtraData* selected = SelectedColor(mesh)) selected->SetValue(1.0f, 1.0f, 1.0f, 1.0f);
    }
    m_flashing = false;
}

// ---- The chord list and the owner.

TQChordName3DUI::TQChordName3DUI(ITQChordNameWorld& world, TQChordNameEntity minigame,
                                 const std::vector<tov::utf8string>& chords, KyMaterial* colorize)
    : m_world(world), m_colorize(colorize) {
    // Without an owner m_owner stays 0, and binding, showing and flying away then do nothing.
    if (minigame != 0) m_owner = m_world.GetEntityRef(minigame, kOwnerProperty);
    // Must be settled before the chords are made, because each applies the material to its meshes
    // in its constructor. With no library the chords load without it.
    if (!m_colorize) {
        if (TQMaterialLibrary* library = TQMaterialLibrary::Get())
            m_colorize = library->GetMaterial(TQColorizeMaterial::kMaterialName);
    }
    for (const tov::utf8string& chord : chords)
        m_chords.emplace_back(new TQChordName3D(m_world, chord, m_colorize));
}

TQChordName3DUI::~TQChordName3DUI() {
    // A bound chord's models stay children of the owner's node otherwise.
    if (m_bound) FinishChord();
    m_colorize = nullptr;
    m_bound = nullptr;
    // A chord nobody else holds removes its scene graph through the world here, so the world must
    // outlive this object.
    m_chords.clear();
    m_owner = 0;
}

// Looked up afresh at each use, so no pointer is kept into a scene graph that may be replaced.
// Callers must handle null.
KyNode* TQChordName3DUI::FindChordNameNode() const {
    if (m_owner == 0) return nullptr;
    KyAVObject* root = m_world.GetSceneGraphOfEntity(m_owner);
    if (root == nullptr) return nullptr;
    return KyDynamicCast<KyNode>(root->GetObjectByName(ChordNameNode()));
}

// Releases the previous chord first, so at most one is under the node. An unknown name leaves
// nothing bound; with equal names the first chord wins. The models stay hidden until ShowChord.
void TQChordName3DUI::BindChordName(const tov::utf8string& name) {
    if (m_bound) FinishChord();
    KyNode* node = FindChordNameNode();
    if (node == nullptr) return;
    for (const TQChordName3DPtr& chord : m_chords) {
        if (chord->GetName() != name) continue;
        m_bound = chord;
        break;
    }
    if (!m_bound) return;
    for (TQChordName3D::Attachment& attachment : m_bound->GetAttachments()) {
        // Maps the random number to an angle from -30 to 30 degrees, in radians: 0 gives -30 and
        // 32767 gives 30. Each model draws its own.
        const float tilt = (static_cast<float>(tov::CRand()) / 32767.0f * 60.0f - 30.0f) * kPi / 180.0f;
        KyMatrix3 x, z;
        x.MakeXRotation(285.0f * kPi / 180.0f);
        z.MakeZRotation(tilt);
        KyMatrix3 rotation = x * z;
        // The scale of 0.3 is carried in the rotation matrix. The matrix is built anew at each
        // bind and replaces the model's own, so repeated binds do not shrink it further.
        for (auto& row : rotation.m)
            for (float& entry : row) entry *= 0.3f;
        attachment.model->SetRotate(rotation);
        node->AttachChild(attachment.model);
        attachment.model->SetFlag(kAttachedFlag, true);
    }
}

// Needs a successful BindChordName before it. The actor is reset first so that the start animation
// does not continue from an earlier one.
void TQChordName3DUI::ShowChord() {
    if (m_owner == 0 || !m_bound) return;
    m_bound->SetShown(true);
    m_world.ResetActor(m_owner);
    m_world.SetTargetAnimation(m_owner, "ChordName_Start_01");
}

// Starts the end animation and the flash together but leaves the chord bound: Update has to go on
// running the flash, and FinishChord detaches the models later.
void TQChordName3DUI::FlyAway() {
    if (m_owner == 0 || !m_bound) return;
    m_world.ResetActor(m_owner);
    m_world.SetTargetAnimation(m_owner, "ChordName_End_01");
    m_bound->StartSelectedFlash();
}

// Undoes BindChordName and ShowChord. When the node cannot be found the chord stays bound and
// attached, so a later call can try again.
void TQChordName3DUI::FinishChord() {
    if (m_owner == 0 || !m_bound) return;
    KyNode* node = FindChordNameNode();
    if (node == nullptr) return;
    for (TQChordName3D::Attachment& attachment : m_bound->GetAttachments()) {
        node->DetachChild(attachment.model);
        attachment.model->SetFlag(kAttachedFlag, false);
    }
    m_bound->SetShown(false);
    m_bound->ResetSelectedFlash();
    // Released last, as the steps above all work through the bound chord.
    m_bound = nullptr;
}

// Does nothing unless a chord is bound, and the flash ignores the call unless FlyAway has started
// it.
void TQChordName3DUI::Update(float frameTime) {
    if (m_bound) m_bound->UpdateSelectedFlash(frameTime);
}
