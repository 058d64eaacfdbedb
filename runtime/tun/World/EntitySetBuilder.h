// Reads a block (or world) file into entities, a bounded number per step:
// creates each entity of its flat model, writes its property values, places
// it, and resolves references between the block's entities by data id once
// the whole document is read. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "runtime/tun/Ids.h"
#include "runtime/tun/World/BlockXmlReader.h"
#include "tov/Math/ID128.h"
#include "tov/Math/Point3.h"
#include "tov/Object/SmartPointer.h"

namespace tun {

class Entity;
class EntityManager;
class FlatModelManager;

// Answers of Begin and Step.
enum EntitySetBuildResult : int32_t {
    kBuildMore = 1,        // call Step again
    kBuildComplete = 2,    // every entity is made and every reference resolved
    kBuildFailed = -1000,  // the text is not XML
};

// The model whose entities are placed by a load's rotation and translation,
// and their two Point3 properties.
constexpr FlatModelID kPlacedModelID = 0xA88AC5A6;
constexpr PropertyID kPositionPropertyID = 0xFD95CA52;
constexpr PropertyID kRotationPropertyID = 0x68C7C29D;

using EntityIDSet = std::set<EntityID, std::less<>, tov::StdAllocator<EntityID>>;
using EntityList =
    std::vector<tov::SmartPointer<Entity>, tov::StdAllocator<tov::SmartPointer<Entity>>>;
using ModelNameSet = std::set<tov::utf8string, std::less<>, tov::StdAllocator<tov::utf8string>>;

class EntitySetBuilder : private IBlockXmlHandler {
public:
    static constexpr uint32_t kDefaultStepLimit = 10;

    // The text must stay valid until Begin returns. previousIds, when not
    // null, names the entities of the set this load replaces (a reload); it
    // must outlive the builder.
    EntitySetBuilder(const char* text, const tov::utf8string& documentName, uint32_t instance,
                     FlatModelManager* models, EntityManager* entities,
                     const EntityIDSet* previousIds);
    ~EntitySetBuilder() override;
    EntitySetBuilder(const EntitySetBuilder&) = delete;
    EntitySetBuilder& operator=(const EntitySetBuilder&) = delete;

    // Degrees about X, Y and Z.
    void SetRotation(const tov::Point3& degrees);
    void SetTranslation(const tov::Point3& offset);

    // Parses the text; kBuildMore, or kBuildFailed for a text that is not XML.
    int32_t Begin();
    // The most entities the next step finishes.
    void SetStepLimit(uint32_t limit) { m_stepLimit = limit; }
    int32_t Step();

    // Finished in the last step.
    uint32_t CreatedThisStep() const { return m_createdThisStep; }
    // In the order their elements ended; a reload's unchanged entities too.
    const EntityList& CreatedEntities() const { return m_created; }
    // Elements, attributes and values that were skipped; never reported.
    uint32_t GetErrorCount() const { return m_errors; }

private:
    // Parse states.
    enum State : int32_t {
        kTop = 0,
        kInEntitySet = 1,
        kInEntity = 2,
        kInSkippedEntity = 3,
        kInProperty = 4,
        kInSet = 5,
        kInToolSettings = 6,
    };
    struct DeferredReference {
        tov::SmartPointer<Entity> entity;
        PropertyID property = 0;
        tov::utf8string key;  // empty for a scalar property
        tov::ID128 target;    // data id of the referenced entity
    };

    void StartElement(const char* name, const TiXmlElement& element) override;
    void EndElement(const char* name) override;
    void EndDocument() override;
    bool StartEntity(const TiXmlElement& element);
    void StartProperty(const TiXmlElement& element);
    void Set(const TiXmlElement& element);
    void FinishEntity(bool placed);
    void Place(Entity& entity);
    void ResolveReferences();

    const char* m_text;
    BlockXmlReader m_reader;
    uint32_t m_instance;
    FlatModelManager* m_models;
    EntityManager* m_entities;
    const EntityIDSet* m_previousIds;

    int32_t m_state = kTop;
    tov::SmartPointer<Entity> m_current;
    PropertyID m_propertyId = 0;
    bool m_propertyIsReference = false;
    tov::utf8string m_propertyName;

    EntityList m_created;
    std::map<tov::ID128, Entity*, std::less<>,
             tov::StdAllocator<std::pair<const tov::ID128, Entity*>>>
        m_byDataId;  // entities of m_created
    std::vector<DeferredReference, tov::StdAllocator<DeferredReference>> m_deferred;

    uint32_t m_createdThisStep = 0;
    uint32_t m_stepLimit = kDefaultStepLimit;
    uint32_t m_errors = 0;

    tov::Point3 m_rotationDegrees;
    tov::Point3 m_rotationRadians;  // negated
    bool m_hasRotation = false;
    tov::Point3 m_translation;
    bool m_hasTranslation = false;
};

// Collects the model name of every entity of a block without making
// anything. 0 when the file is acceptable; otherwise 1 for a text that is not
// XML plus one for every element out of place or entity without a model.
uint32_t ScanModelReferences(const tov::utf8string& documentName, const char* text,
                             ModelNameSet& models);

}  // namespace tun
