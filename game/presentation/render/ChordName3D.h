// The chord-shooter's chord name in 3D letters: TQChordName3DUI owns one
// pre-loaded model set a chord (TQChordName3D), binds the current chord's
// models under the "ChordName" node of an owner entity's scene graph, tilts
// them by a random angle and drives the owner's two animations; the bound
// chord flashes (its "SelectedColor" alpha falling from 1 to 0) while it
// flies away.
//
// A chord's model file comes from its name ("F#m7" is FSN7.kyf, "Bbdim"
// BPI.kyf, a part in parentheses dropped). The name is outside input: a name
// whose model name would hold a path separator, a drive colon or ".." loads
// nothing, so no chord reaches a file outside the chord folder.
//
// Everything the chord names reach of the program (files, the scene-graph
// service, the owner's entity and its animations) goes through
// ITQChordNameWorld. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/main/object/KySharedObject.h"
#include "engine/main/scene/KyNode.h"
#include "tov/Strings/utf8string.h"

class KyMaterial;
class KyMesh;

// Entities are the program's ids; 0 is none.
using TQChordNameEntity = uint64_t;

class ITQChordNameWorld {
public:
    virtual ~ITQChordNameWorld() = default;
    // The top-level objects of a scene-graph file (a path under the program
    // folder, native separators); false when it is missing or unreadable.
    virtual bool ReadSceneFile(const std::string& path, std::vector<KyPointer<KyObject>>& objects) = 0;
    // The models as one scene graph; 0 when the scene-graph service is not
    // running.
    virtual uint32_t CreateSceneGraph(const std::vector<KyAVObject*>& models) = 0;
    virtual void RemoveSceneGraph(uint32_t handle) = 0;
    // The entity an entity-reference property names; 0 when none.
    virtual TQChordNameEntity GetEntityRef(TQChordNameEntity entity, uint32_t property) = 0;
    // The root of the entity's scene graph; null when it has none.
    virtual KyAVObject* GetSceneGraphOfEntity(TQChordNameEntity entity) = 0;
    // Resets the entity's animation actor when it has one.
    virtual void ResetActor(TQChordNameEntity entity) = 0;
    virtual void SetTargetAnimation(TQChordNameEntity entity, const char* animation) = 0;
};

// Reads a scene-graph file through the engine's stream: every top-level
// object of it, false when the file is missing or unreadable.
bool TQReadChordSceneFile(const std::string& path, std::vector<KyPointer<KyObject>>& objects);

// The model file name of a chord ("F#m7" gives "FSN7.kyf"); empty when the
// name would make a path of its own.
std::string TQChordModelFileName(const tov::utf8string& chord);
// The file's path under the program folder, with the native separators;
// empty when the model file name is.
std::string TQChordModelPath(const tov::utf8string& chord);

class TQChordName3D : public KySharedObject {
public:
    static constexpr float kFlashDuration = 0.3f;

    struct Attachment {
        KyPointer<KyAVObject> model;
        KyMatrix3 rotation;  // the model's local rotation at load
    };

    TQChordName3D(ITQChordNameWorld& world, const tov::utf8string& name, KyMaterial* colorize);
    ~TQChordName3D() override;

    const tov::utf8string& GetName() const { return m_name; }
    const std::string& GetModelName() const { return m_modelName; }
    const std::vector<KyPointer<KyObject>>& GetModels() const { return m_models; }
    std::vector<Attachment>& GetAttachments() { return m_attachments; }
    uint32_t GetSceneGraph() const { return m_sceneGraph; }
    // Every mesh below every model.
    const std::vector<KyMesh*>& GetMeshes() const { return m_meshes; }

    void SetShown(bool shown);
    void StartSelectedFlash();
    void UpdateSelectedFlash(float frameTime);
    void ResetSelectedFlash();
    bool IsFlashing() const { return m_flashing; }
    float GetFlashRemaining() const { return m_flashRemaining; }

private:
    ITQChordNameWorld& m_world;
    tov::utf8string m_name;
    std::string m_modelName;
    std::vector<KyPointer<KyObject>> m_models;
    std::vector<Attachment> m_attachments;
    std::vector<KyMesh*> m_meshes;  // held through the models
    uint32_t m_sceneGraph = 0;
    KyPointer<KyMaterial> m_colorize;
    float m_flashDuration = kFlashDuration;
    float m_flashRemaining = kFlashDuration;
    bool m_flashing = false;
};

using TQChordName3DPtr = KyPointer<TQChordName3D>;

class TQChordName3DUI : public KySharedObject {
public:
    // The entity-reference property of the minigame's entity that names the
    // owner.
    static constexpr uint32_t kOwnerProperty = 0xAC1E17E8;

    // The chords are loaded and hidden afterwards; the colorize material is
    // the game library's "TQColorizeMaterial" unless one is given.
    TQChordName3DUI(ITQChordNameWorld& world, TQChordNameEntity minigame, const std::vector<tov::utf8string>& chords,
                    KyMaterial* colorize = nullptr);
    ~TQChordName3DUI() override;

    void BindChordName(const tov::utf8string& name);
    void ShowChord();
    void FlyAway();
    void FinishChord();
    void Update(float frameTime);

    TQChordNameEntity GetOwner() const { return m_owner; }
    const std::vector<TQChordName3DPtr>& GetChords() const { return m_chords; }
    TQChordName3D* GetBoundChord() const { return m_bound; }

private:
    KyNode* FindChordNameNode() const;

    ITQChordNameWorld& m_world;
    TQChordNameEntity m_owner = 0;
    std::vector<TQChordName3DPtr> m_chords;
    TQChordName3DPtr m_bound;
    KyPointer<KyMaterial> m_colorize;
};
