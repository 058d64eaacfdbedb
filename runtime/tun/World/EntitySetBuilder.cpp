// The entity-set builder and the model reference scan of block files.
//
// Index:
//   [Events]      the parse states of the builder
//   [Entities]    entities, properties, values and placement
//   [References]  references resolved at the end of the document
//   [Scan]        the model reference scan
#include "runtime/tun/World/EntitySetBuilder.h"

#include <tinyxml.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Models/FlatModelManager.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Math/Matrix3.h"
#include "tov/System/XmlAttribute.h"

namespace tun {

namespace {

// Elements that both readers pass over wherever they stand.
bool IsIgnoredBlockElement(const char* name) {
    // Names passed over in both StartElement and EndElement never touch the parse state, so an
    // element nested in one of them is judged by the state that already stood: an entitySet inside
    // game is still taken as top level.
    return std::strcmp(name, "game") == 0 || std::strcmp(name, "model_references") == 0 ||
           std::strcmp(name, "reference") == 0;
}

bool IsBlockElement(const char* name, const char* expected) {
    return std::strcmp(name, expected) == 0;
}

// Decimal, "0x" hexadecimal or leading-0 octal, the whole text, in 32 bits.
bool ParseIterations(const tov::utf8string& text, uint32_t& out) {
    // strtoull by itself would skip leading blanks and accept a sign, wrapping "-1" to a huge
    // number, so the first character must be a digit.
    if (text.empty() || text[0] < '0' || text[0] > '9') return false;
    // strtoull sets errno on overflow but never clears it, so a stale value would reject good
    // text.
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 0);
    // Comparing end with the end of the text rejects partial reads. "0x1F" gives 31 and "010"
    // gives 8, but "08" fails because octal reading stops at the 8, and "4294967296" fails as one
    // above the 32-bit limit.
    if (errno != 0 || end != text.c_str() + text.size() || value > 0xFFFFFFFFull) return false;
    out = static_cast<uint32_t>(value);
    return true;
}

// Pi / 180 with the sign turned, so 90 degrees becomes about -1.5708.
constexpr float kMinusRadiansPerDegree = -0.017453292f;

}  // namespace

EntitySetBuilder::EntitySetBuilder(const char* text, const tov::utf8string& documentName,
                                   uint32_t instance, FlatModelManager* models,
                                   EntityManager* entities, const EntityIDSet* previousIds)
    : m_text(text),
      m_reader(documentName),
      m_instance(instance),
      m_models(models),
      m_entities(entities),
      m_previousIds(previousIds) {}

EntitySetBuilder::~EntitySetBuilder() = default;

void EntitySetBuilder::SetRotation(const tov::Point3& degrees) {
    m_rotationDegrees = degrees;
    // Both forms are kept because Place needs both: the negated radians build the matrix that
    // turns positions, while the degrees, sign unchanged, are added to the entity's own rotation
    // property.
    m_rotationRadians = {degrees.x * kMinusRadiansPerDegree, degrees.y * kMinusRadiansPerDegree,
                         degrees.z * kMinusRadiansPerDegree};
    m_hasRotation = true;
}

void EntitySetBuilder::SetTranslation(const tov::Point3& offset) {
    m_translation = offset;
    m_hasTranslation = true;
}

int32_t EntitySetBuilder::Begin() {
    const int32_t result = m_reader.Begin(m_text, this);
    // The caller guarantees the text only until Begin returns, so the pointer is dropped here and
    // Begin can serve just once per builder.
    m_text = nullptr;
    if (result == kXmlReadMore || result == kXmlReadPaused) return kBuildMore;
    return result == kXmlReadComplete ? kBuildComplete : kBuildFailed;
}

int32_t EntitySetBuilder::Step() {
    // Reset before the reader runs, because the reader calls back into FinishEntity, which counts
    // against this step's limit.
    m_createdThisStep = 0;
    const int32_t result = m_reader.Step();
    // A pause, which FinishEntity requests at the limit, and an ordinary partial read mean the
    // same to the caller: call Step again.
    if (result == kXmlReadMore || result == kXmlReadPaused) return kBuildMore;
    return result == kXmlReadComplete ? kBuildComplete : kBuildFailed;
}

//===-- [Events] ---------------------------------------------------------===//

void EntitySetBuilder::StartElement(const char* name, const TiXmlElement& element) {
    if (IsIgnoredBlockElement(name)) return;
    switch (m_state) {
        case kTop:
            if (IsBlockElement(name, "entitySet")) {
                m_state = kInEntitySet;
            } else if (IsBlockElement(name, "toolSettings")) {
                m_state = kInToolSettings;
            } else {
                // An unknown element is counted but opens no state, so its children are judged as
                // if they stood at the top too.
                ++m_errors;
            }
            return;
        case kInEntitySet:
            if (IsBlockElement(name, "entity")) {
                // False from StartEntity covers both an entity that could not be made and a
                // reload's unchanged one. Either way the contents are passed over until the
                // closing entity tag.
                m_state = StartEntity(element) ? kInEntity : kInSkippedEntity;
            } else {
                ++m_errors;
            }
            return;
        case kInEntity:
            if (IsBlockElement(name, "property")) {
                StartProperty(element);
                m_state = kInProperty;
            } else {
                ++m_errors;
            }
            return;
        case kInSkippedEntity:
            // The state stays put for nested elements here, so nothing inside is written, and only
            // names that do not belong in an entity are counted.
            if (!IsBlockElement(name, "property") && !IsBlockElement(name, "set")) ++m_errors;
            return;
        case kInProperty:
            if (IsBlockElement(name, "set")) {
                Set(element);
                m_state = kInSet;
            } else {
                ++m_errors;
            }
            return;
        // Elements nested in a set or in toolSettings are ignored without being counted.
        default:
            return;
    }
}

// Closes the state that StartElement opened. A break leads to the error count at the bottom and
// leaves the state alone, so a stray end tag cannot close an entity or property early; the top,
// skipped-entity and toolSettings states return without counting.
void EntitySetBuilder::EndElement(const char* name) {
    if (IsIgnoredBlockElement(name)) return;
    switch (m_state) {
        case kTop:
            return;
        case kInEntitySet:
            if (IsBlockElement(name, "entitySet")) {
                m_state = kTop;
                return;
            }
            break;
        case kInEntity:
            if (IsBlockElement(name, "entity")) {
                FinishEntity(true);
                m_state = kInEntitySet;
                return;
            }
            break;
        case kInSkippedEntity:
            if (IsBlockElement(name, "entity")) {
                // Nothing was written to a skipped entity, so it must not be placed: a kept one
                // would have the load's offset added a second time.
                FinishEntity(false);
                m_state = kInEntitySet;
            }
            return;
        case kInProperty:
            if (IsBlockElement(name, "property")) {
                m_propertyName.clear();
                m_propertyId = 0;
                m_propertyIsReference = false;
                m_state = kInEntity;
                return;
            }
            break;
        case kInSet:
            if (IsBlockElement(name, "set")) {
                m_state = kInProperty;
                return;
            }
            break;
        case kInToolSettings:
            if (IsBlockElement(name, "toolSettings")) m_state = kTop;
            return;
        default:
            return;
    }
    ++m_errors;
}

// References wait until here because an entity may refer to one that stands later in the document.
void EntitySetBuilder::EndDocument() {
    ResolveReferences();
}

//===-- [Entities] -------------------------------------------------------===//

bool EntitySetBuilder::StartEntity(const TiXmlElement& element) {
    tov::utf8string text;
    tov::ID128 dataId;
    Entity* previous = nullptr;
    if (!tov::GetXmlAttribute(&element, "id", text) || !dataId.FromGUIDString(text)) {
        ++m_errors;
        // Without a readable id the entity is still made, with a zero data id, which FinishEntity
        // keeps out of the lookup by data id.
        dataId = tov::ID128();
    } else if (m_previousIds != nullptr && m_entities != nullptr && !dataId.IsZero()) {
        std::set<Entity*, std::less<>, tov::StdAllocator<Entity*>> sameData;
        m_entities->FindEntitiesByDataID(dataId, sameData);
        for (Entity* candidate : sameData) {
            // Several entities may carry one data id, so only a member of the set being replaced
            // counts as the earlier version.
            if (m_previousIds->count(candidate->GetID()) != 0) {
                previous = candidate;
                break;
            }
        }
    }

    uint32_t iterations = 0;
    const bool iterationsRead =
        tov::GetXmlAttribute(&element, "iterations", text) && ParseIterations(text, iterations);
    if (!iterationsRead) {
        ++m_errors;
        iterations = 0;
    }
    if (previous != nullptr) {
        // A reload keeps the entity it had (in the new set): an iteration
        // that cannot be read tells of no change.
        m_current = previous;
        // With m_current set, returning false still lets FinishEntity list the entity among the
        // created ones. If it holds iteration 3, a file saying 3 keeps it untouched, while 4 has
        // its properties read again.
        if (!iterationsRead || previous->GetIteration() == iterations) return false;
        previous->SetIteration(iterations);
        // The reset must precede reading the property elements and placing, since Place adds the
        // offset to whatever position the entity holds by then.
        previous->ResetAllProperties();
        return true;
    }

    tov::utf8string modelName;
    tov::SmartPointer<Entity> made;
    if (tov::GetXmlAttribute(&element, "modelName", modelName) && m_models != nullptr) {
        made = m_models->FactoryEntity(modelName, 0, true);
    }
    // Reached for a missing modelName, a null model manager or a factory that made nothing.
    // m_current stays null, so FinishEntity later returns without listing anything.
    if (made == nullptr) {
        ++m_errors;
        return false;
    }
    m_current = made;
    made->SetDataID(dataId);
    made->SetBlockInstance(m_instance);
    made->SetIteration(iterations);
    return true;
}

// Finds the property in the current entity's model. An unknown name leaves id 0 and counts an
// error, yet StartElement enters kInProperty regardless, so the nested set elements and end tags
// still match their states.
void EntitySetBuilder::StartProperty(const TiXmlElement& element) {
    m_propertyId = 0;
    m_propertyIsReference = false;
    m_propertyName.clear();
    FlatModel* model = m_current != nullptr ? m_current->GetModel() : nullptr;
    const PropertyDescriptor* descriptor = nullptr;
    if (tov::GetXmlAttribute(&element, "name", m_propertyName) && model != nullptr) {
        descriptor = model->FindPropertyByName(m_propertyName);
    }
    if (descriptor == nullptr) {
        ++m_errors;
        return;
    }
    m_propertyId = descriptor->GetID();
    m_propertyIsReference = descriptor->GetDataType() == kEntityRefDataType;
}

// Writes one value to the current entity. A missing index is no error: the key stays empty, which
// selects the scalar setter instead of the keyed one.
void EntitySetBuilder::Set(const TiXmlElement& element) {
    tov::utf8string key;
    tov::utf8string value;
    tov::GetXmlAttribute(&element, "index", key);
    if (!tov::GetXmlAttribute(&element, "value", value) || m_current == nullptr) {
        ++m_errors;
        return;
    }
    if (m_propertyIsReference) {
        tov::ID128 target;
        if (!target.FromGUIDString(value)) {
            ++m_errors;
            return;
        }
        // The target may not be made yet, so its data id is stored with the property and key. The
        // smart pointer keeps the referring entity alive until ResolveReferences.
        m_deferred.push_back(DeferredReference{m_current, m_propertyId, key, target});
        return;
    }
    const int32_t result =
        key.empty() ? m_current->SetPropertyValueFromString(m_propertyId, value)
                    : m_current->SetPropertyValueFromStringByKey(m_propertyId, key, value);
    if (result != PropertyResult_Ok) ++m_errors;
}

// Moves an entity from block coordinates to where the load wants it. The position is turned about
// the block's origin first and shifted afterwards; the other order would turn the offset as well.
// Without rotation, (1, 2, 3) and offset (5, 0, 0) give (6, 2, 3). Rotations add per axis in
// degrees with no wrapping, so 300 plus 90 is stored as 390.
void EntitySetBuilder::Place(Entity& entity) {
    tov::Point3 position;
    tov::Point3 rotation;
    entity.GetPropertyValue(kPositionPropertyID, &position, Point3Type::kDataType);
    entity.GetPropertyValue(kRotationPropertyID, &rotation, Point3Type::kDataType);
    const tov::Point3 offset = m_hasTranslation ? m_translation : tov::Point3{};
    if (m_hasRotation) {
        tov::Matrix3 turn;
        turn.FromEulerAnglesXYZ(m_rotationRadians.x, m_rotationRadians.y, m_rotationRadians.z);
        position = turn * position;
        position += offset;
        rotation += m_rotationDegrees;
        entity.SetPropertyValue(kRotationPropertyID, &rotation, Point3Type::kDataType);
    } else {
        position += offset;
    }
    entity.SetPropertyValue(kPositionPropertyID, &position, Point3Type::kDataType);
}

// Ends the current entity, made or kept, and hands it to the created list. Placement comes after
// all its properties are read, because Place starts from the position and rotation the file gave.
void EntitySetBuilder::FinishEntity(bool placed) {
    if (m_current == nullptr) return;
    tov::SmartPointer<Entity> entity = std::move(m_current);
    m_current = nullptr;
    FlatModel* model = entity->GetModel();
    if (placed && (m_hasRotation || m_hasTranslation) && model != nullptr &&
        model->ContainsModel(kPlacedModelID)) {
        Place(*entity);
    }
    m_created.push_back(entity);
    // When a data id occurs twice in a block, the later entity takes the entry. The raw pointer
    // stays valid because m_created holds a reference.
    if (!entity->GetDataID().IsZero())
        m_byDataId.insert_or_assign(entity->GetDataID(), entity.Get());
    // Kept entities count towards the limit like new ones. With a limit of 10 the tenth asks for
    // the pause; a limit of 0 still lets one through, as 1 >= 0.
    if (++m_createdThisStep >= m_stepLimit) m_reader.RequestPause();
}

//===-- [References] -----------------------------------------------------===//

void EntitySetBuilder::ResolveReferences() {
    for (const DeferredReference& reference : m_deferred) {
        // A zero data id in the file keeps this value, so it writes an invalid id and clears the
        // property.
        EntityID target = kInvalidEntityID;
        if (!reference.target.IsZero()) {
            auto inBlock = m_byDataId.find(reference.target);
            if (inBlock != m_byDataId.end()) {
                target = inBlock->second->GetID();
            } else {
                // An entity of another set: a namesake of this load's instance
                // or of an ordinary load clears the reference; otherwise it
                // keeps its value.
                std::set<Entity*, std::less<>, tov::StdAllocator<Entity*>> found;
                if (m_entities != nullptr)
                    m_entities->FindEntitiesByDataID(reference.target, found);
                bool clear = false;
                for (Entity* other : found) {
                    // For a load of instance 7, a match in instance 7 or 0 writes the invalid id;
                    // matches in instance 5 alone leave the property as it was.
                    if (other->GetBlockInstance() == m_instance || other->GetBlockInstance() == 0) {
                        clear = true;
                    }
                }
                if (!clear) continue;
            }
        }
        const int32_t result =
            reference.key.empty()
                ? reference.entity->SetPropertyValue(reference.property, &target,
                                                     kEntityRefDataType)
                : reference.entity->SetPropertyValueByKey(reference.property, reference.key,
                                                          &target, kEntityRefDataType);
        if (result != PropertyResult_Ok) ++m_errors;
    }
    // Releases the entity references held by the list.
    m_deferred.clear();
}

//===-- [Scan] -----------------------------------------------------------===//

namespace {

// Needs just one flag where the builder has a state machine, since inside an entitySet it looks at
// entity elements and lets all others pass uncounted.
class ModelReferenceScanner final : public IBlockXmlHandler {
public:
    explicit ModelReferenceScanner(ModelNameSet& models) : m_models(models) {}

    void StartElement(const char* name, const TiXmlElement& element) override {
        if (IsIgnoredBlockElement(name)) return;
        if (!m_inEntitySet) {
            if (IsBlockElement(name, "entitySet")) {
                m_inEntitySet = true;
            } else {
                ++errors;
            }
            return;
        }
        if (!IsBlockElement(name, "entity")) return;
        tov::utf8string model;
        if (tov::GetXmlAttribute(&element, "modelName", model)) {
            // Names go straight into the caller's set: repeats collapse into one, earlier contents
            // stay, and names found before a later read failure remain.
            m_models.insert(model);
        } else {
            ++errors;
        }
    }
    void EndElement(const char* name) override {
        if (m_inEntitySet && IsBlockElement(name, "entitySet")) m_inEntitySet = false;
    }
    void EndDocument() override {}

    uint32_t errors = 0;

private:
    ModelNameSet& m_models;
    bool m_inEntitySet = false;
};

}  // namespace

uint32_t ScanModelReferences(const tov::utf8string& documentName, const char* text,
                             ModelNameSet& models) {
    ModelReferenceScanner scanner(models);
    BlockXmlReader reader(documentName);
    if (reader.Begin(text, &scanner) != kXmlReadMore) return 1;
    // A failed read adds one to the scanner's count, so a fully read block with two entities
    // lacking modelName returns 2, and one that also breaks off returns 3.
    const uint32_t readerError = reader.RunToEnd() == kXmlReadComplete ? 0 : 1;
    return readerError + scanner.errors;
}

}  // namespace tun
