// Reading a flat-model file: the parser's elements are walked in document
// order as start and end events that drive a small state machine.
//
// Index:
//   [Words]    the trait and kind words of the files
//   [Events]   the state machine
//   [Reading]  the file, the parse and the walk
#include "runtime/tun/Models/FlatModelReader.h"

#include <tinyxml.h>

#include <cstring>

#include "runtime/tun/Models/FlatModelManager.h"
#include "runtime/tun/Models/ModelTraits.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Files/File.h"
#include "tov/Log/Log.h"
#include "tov/Math/ValueText.h"
#include "tov/System/XmlAttribute.h"
#include "tov/System/XmlText.h"

namespace tun {

namespace {

//===-- [Words] ----------------------------------------------------------===//

struct Word {
    // Words are matched whole against the text of an attribute, and several spellings may carry
    // the same value.
    const char* text;
    uint32_t value;
};

// The View words are aliases that give the same bits as the matching Replica words. Abstract and
// Controller carry 0: they are known words that set no trait, so a caller has to check the value
// as well as the result of the lookup.
constexpr Word kModelTraitWords[] = {
    {"Active", ModelTrait_Active},
    {"BuiltinModel", ModelTrait_BuiltinModel},
    {"ReplicaBuiltinModel", ModelTrait_ReplicaBuiltinModel},
    {"ServerOnlyReplicaBuiltinModel", ModelTrait_ServerOnlyReplicaBuiltinModel},
    {"ClientOnlyReplicaBuiltinModel", ModelTrait_ClientOnlyReplicaBuiltinModel},
    {"ServerOnlyBuiltinModel", ModelTrait_ServerOnlyBuiltinModel},
    {"ClientOnlyBuiltinModel", ModelTrait_ClientOnlyBuiltinModel},
    {"ToolBuiltinModel", ModelTrait_ToolBuiltinModel},
    {"Abstract", 0},
    {"ViewBuiltinModel", ModelTrait_ReplicaBuiltinModel},
    {"ServerOnlyViewBuiltinModel", ModelTrait_ServerOnlyReplicaBuiltinModel},
    {"ClientOnlyViewBuiltinModel", ModelTrait_ClientOnlyReplicaBuiltinModel},
    {"Controller", 0},
};

// BuiltinModel and FromBuiltinModel mean the same here, as do the Replica and View forms. For a
// property with a source these origin bits are only provisional, because EndProperty sets them
// again from the descriptor the source names.
constexpr Word kPropertyTraitWords[] = {
    {"ReadOnly", PropertyTrait_ReadOnly},
    {"Private", PropertyTrait_Private},
    {"Persisted", PropertyTrait_Persisted},
    {"BuiltinModel", PropertyTrait_FromBuiltinModel},
    {"FromBuiltinModel", PropertyTrait_FromBuiltinModel},
    {"FromReplicaBuiltinModel", PropertyTrait_FromReplicaBuiltinModel},
    {"FromViewBuiltinModel", PropertyTrait_FromReplicaBuiltinModel},
    {"Mutable", PropertyTrait_Mutable},
    {"ServerOnly", PropertyTrait_ServerOnly},
    {"ClientOnly", PropertyTrait_ClientOnly},
};

constexpr Word kBehaviorTraitWords[] = {
    {"Private", BehaviorTrait_Private},
    {"ViewOnly", BehaviorTrait_ViewOnly},
    {"NoBlock", BehaviorTrait_NoBlock},
    {"Extends", BehaviorTrait_Extends},
    {"ReverseExtends", BehaviorTrait_Extends},
    // An immediate behaviour never blocks.
    {"Immediate", BehaviorTrait_Immediate | BehaviorTrait_NoBlock},
    {"ServerOnly", BehaviorTrait_ServerExecOnly},
    {"ServerExecOnly", BehaviorTrait_ServerExecOnly},
    {"ClientOnly", BehaviorTrait_ClientExecOnly},
    {"ClientExecOnly", BehaviorTrait_ClientExecOnly},
    {"RemotelyVisible", BehaviorTrait_RemotelyVisible},
};

// A type word that is not in this table leaves the caller's BehaviorType_Invalid in place.
constexpr Word kBehaviorTypeWords[] = {
    {"C", BehaviorType_C},
    {"Cpp", BehaviorType_Cpp},
    {"Builtin", BehaviorType_Builtin},
    {"Remote", BehaviorType_Remote},
    {"Virtual", BehaviorType_Virtual},
    {"Lua", BehaviorType_Lua},
    {"Python", BehaviorType_Python},
    {"Abstract", BehaviorType_Abstract},
};

// The value is written only on a match, so callers must initialise it first. They rely on this for
// their defaults, such as 0 for traits and BehaviorType_Invalid for behaviour types.
template <size_t N>
bool LookUpWord(const Word (&table)[N], const tov::utf8string& text, uint32_t& value) {
    for (const Word& word : table) {
        if (text == word.text) {
            value = word.value;
            return true;
        }
    }
    return false;
}

// "ReplicationGroup00" to "ReplicationGroup31": exactly two decimal digits.
bool LookUpReplicationGroup(const tov::utf8string& text, uint32_t& bit) {
    static constexpr char kPrefix[] = "ReplicationGroup";
    constexpr size_t kPrefixLength = sizeof(kPrefix) - 1;
    // The prefix has 16 characters, so only texts of 18 pass. "ReplicationGroup7" has 17 and is
    // refused; the length test also makes the two digit reads below stay inside the text.
    if (text.size() != kPrefixLength + 2 ||
        std::strncmp(text.c_str(), kPrefix, kPrefixLength) != 0) {
        return false;
    }
    const char tens = text[kPrefixLength];
    const char ones = text[kPrefixLength + 1];
    if (tens < '0' || tens > '9' || ones < '0' || ones > '9') return false;
    const uint32_t number = static_cast<uint32_t>((tens - '0') * 10 + (ones - '0'));
    // The limit keeps the caller's shift of a 32-bit one defined. "ReplicationGroup07" gives 7 and
    // "ReplicationGroup31" gives 31, while "ReplicationGroup32" is refused and leaves bit
    // unwritten.
    if (number > 31) return false;
    bit = number;
    return true;
}

// The mask covers bits 27 to 31. They steer the role rule and are cleared from its result, so they
// never reach a builtin descriptor.
constexpr uint32_t kRoleBoundModelBits = 0xF8000000;
constexpr uint32_t kRoleBoundBehaviorBits =
    BehaviorTrait_ServerExecOnly | BehaviorTrait_ClientExecOnly | BehaviorTrait_RemotelyVisible;

// Which builtin flags survive the process's role; the role-bound bits go.
uint32_t ApplyBuiltinRoleRule(uint32_t flags, uint32_t roles) {
    const bool client = (roles & kRoleClient) != 0;
    const bool server = (roles & kRoleServer) != 0;
    // Example: with roles 1 (client only), a builtin flag accompanied by the server-only flag is
    // dropped, since the server bit is missing. With roles 3 both sides are present, so neither
    // the client-only nor the server-only flag removes anything. The replica flag below follows
    // the same rule with its own pair of restrictions.
    if ((flags & ModelTrait_BuiltinModel) != 0) {
        if (((flags & ModelTrait_ClientOnlyBuiltinModel) != 0 && !client) ||
            ((flags & ModelTrait_ServerOnlyBuiltinModel) != 0 && !server)) {
            flags &= ~ModelTrait_BuiltinModel;
        }
    }
    if ((flags & ModelTrait_ReplicaBuiltinModel) != 0) {
        if (((flags & ModelTrait_ClientOnlyReplicaBuiltinModel) != 0 && !client) ||
            ((flags & ModelTrait_ServerOnlyReplicaBuiltinModel) != 0 && !server)) {
            flags &= ~ModelTrait_ReplicaBuiltinModel;
        }
    }
    // A process with the tool role needs the tool flag as well: without it both builtin kinds go,
    // even when the client and server tests above kept them.
    if ((roles & kRoleTool) != 0 && (flags & ModelTrait_ToolBuiltinModel) == 0) {
        flags &= ~(ModelTrait_BuiltinModel | ModelTrait_ReplicaBuiltinModel);
    }
    // This must come last, because the tests above still read the bits it removes.
    return flags & ~kRoleBoundModelBits;
}

// An "id" attribute: strtoul in base 0 rules, the digits before anything
// else; 0 when missing.
uint32_t ReadId(const TiXmlElement& element) {
    tov::utf8string text;
    uint32_t id = 0;
    if (tov::GetXmlAttribute(&element, "id", text)) tov::ParseUInt32(text, id);
    return id;
}

// A missing attribute and an empty one both come back as empty text. Code that must tell them
// apart, as for a mixin's type, a property's source or a set's value, calls GetXmlAttribute
// itself.
tov::utf8string ReadText(const TiXmlElement& element, const char* name) {
    tov::utf8string text;
    tov::GetXmlAttribute(&element, name, text);
    return text;
}

//===-- [Events] ---------------------------------------------------------===//

enum ReaderState : int32_t {
    // A state names the innermost recognised element that is open. Each state other than kOutside
    // has exactly one parent state, so no stack is needed to get back. An element unknown in the
    // current state changes nothing, which means its children are handled as if they stood
    // directly in the enclosing recognised element.
    kOutside = 0,
    kInModel = 1,
    kInModelTrait = 2,
    kInProperty = 3,
    kInSet = 4,
    kInPropertyTrait = 5,
    kInBehavior = 6,
    kInBehaviorTrait = 7,
    kInInvocationOrder = 8,
    kInInvocationModel = 9,
    kInMixin = 10,
    kInExtraData = 11,
    kInEntry = 12,
};

// Turns the start and end events of Walk into one model. Properties, behaviours and extra data are
// created at their start event, collect traits, values or entries from nested elements, and are
// attached to the model only at their end event, when it is known whether they are complete and
// allowed in this process. One builder serves one document, since m_finished is never reset.
class ModelBuilder {
public:
    // Without a manager the reader acts as a plain client. No property type can be resolved then,
    // so no property gets a value object and EndProperty drops them all.
    explicit ModelBuilder(FlatModelManager* manager)
        : m_manager(manager), m_roles(manager != nullptr ? manager->GetRoles() : kRoleClient) {}

    void Start(const char* name, const TiXmlElement& element);
    void End(const char* name);
    // Gives null when no model element was met. The builder gives up its reference, so this is the
    // last call on it.
    FlatModelPtr TakeModel() { return std::move(m_model); }

private:
    void StartModel(const TiXmlElement& element);
    void StartMixin(const TiXmlElement& element);
    void StartProperty(const TiXmlElement& element);
    void SetValue(const TiXmlElement& element);
    void AddPropertyTrait(const TiXmlElement& element);
    void EndProperty();
    void StartBehavior(const TiXmlElement& element);
    void EndBehavior();
    void FinishModel();
    // Leaves `from` for `to` when the end event names `expected`.
    void Leave(const char* name, const char* expected, ReaderState to) {
        if (std::strcmp(name, expected) == 0) m_state = to;
    }

    FlatModelManager* m_manager;
    uint32_t m_roles;
    ReaderState m_state = kOutside;
    FlatModelPtr m_model;
    // Set by the first FinishModel that finds a model, which may happen at a property, long before
    // the model's end element.
    bool m_finished = false;
    PropertyDescriptorPtr m_property;
    // Holds the default value while the property's set elements are applied. Null means the type
    // could not be resolved or its value could not be made; reading goes on, but the property is
    // dropped at its end.
    std::unique_ptr<IProperty> m_value;
    BehaviorDescriptorPtr m_behavior;
    ExtraDataPtr m_extraData;
};

void ModelBuilder::Start(const char* name, const TiXmlElement& element) {
    auto is = [name](const char* expected) { return std::strcmp(name, expected) == 0; };
    switch (m_state) {
        case kOutside:
            if (is("model")) StartModel(element);
            return;
        case kInModel:
            if (is("trait")) {
                uint32_t value = 0;
                // The bits are stored as the file gives them. The role rule needs the whole set of
                // flags and is applied later, in FinishModel.
                if (LookUpWord(kModelTraitWords, ReadText(element, "value"), value) && value != 0) {
                    m_model->SetTrait(value, true);
                }
                // The state changes even when the word was unknown, so that the matching end event
                // finds its state.
                m_state = kInModelTrait;
            } else if (is("mixin")) {
                StartMixin(element);
                m_state = kInMixin;
            } else if (is("property")) {
                StartProperty(element);
                m_state = kInProperty;
            } else if (is("behavior")) {
                StartBehavior(element);
                m_state = kInBehavior;
            } else if (is("extradata")) {
                m_extraData = new ExtraData(ReadText(element, "name"), ReadText(element, "type"));
                m_state = kInExtraData;
            }
            return;
        case kInProperty:
            if (is("set")) {
                SetValue(element);
                m_state = kInSet;
            } else if (is("trait")) {
                AddPropertyTrait(element);
                m_state = kInPropertyTrait;
            }
            return;
        case kInBehavior:
            if (is("trait")) {
                uint32_t value = 0;
                if (LookUpWord(kBehaviorTraitWords, ReadText(element, "value"), value)) {
                    m_behavior->SetTrait(value, true);
                }
                m_state = kInBehaviorTrait;
            } else if (is("invocation-order")) {
                m_state = kInInvocationOrder;
            }
            return;
        case kInInvocationOrder:
            // The element name is the same as that of the model itself; only the state tells them
            // apart. Its end event leads back to the invocation order and does not finish the
            // model.
            if (is("model")) {
                const tov::utf8string model = ReadText(element, "name");
                if (!model.empty()) m_behavior->AddInvocationModel(model);
                m_state = kInInvocationModel;
            }
            return;
        case kInExtraData:
            if (is("entry")) {
                m_extraData->AddEntry({ReadText(element, "type"), ReadText(element, "key"),
                                       ReadText(element, "value")});
                m_state = kInEntry;
            }
            return;
        default:
            return;
    }
}

void ModelBuilder::End(const char* name) {
    switch (m_state) {
        case kInModel:
            if (std::strcmp(name, "model") == 0) {
                // This does the work for models in which no property got as far as finishing it;
                // otherwise the call returns at once.
                FinishModel();
                m_state = kOutside;
            }
            return;
        case kInModelTrait:
            return Leave(name, "trait", kInModel);
        case kInProperty:
            if (std::strcmp(name, "property") == 0) {
                EndProperty();
                m_state = kInModel;
            }
            return;
        case kInSet:
            return Leave(name, "set", kInProperty);
        case kInPropertyTrait:
            return Leave(name, "trait", kInProperty);
        case kInBehavior:
            if (std::strcmp(name, "behavior") == 0) {
                EndBehavior();
                m_state = kInModel;
            }
            return;
        case kInBehaviorTrait:
            return Leave(name, "trait", kInBehavior);
        case kInInvocationOrder:
            return Leave(name, "invocation-order", kInBehavior);
        case kInInvocationModel:
            return Leave(name, "model", kInInvocationOrder);
        case kInMixin:
            return Leave(name, "mixin", kInModel);
        case kInExtraData:
            if (std::strcmp(name, "extradata") == 0) {
                m_model->AddExtraData(m_extraData);
                m_extraData = nullptr;
                m_state = kInModel;
            }
            return;
        case kInEntry:
            return Leave(name, "entry", kInExtraData);
        default:
            return;
    }
}

void ModelBuilder::StartModel(const TiXmlElement& element) {
    // A later model element replaces an earlier one, and is never finished.
    m_model = new FlatModel(m_manager);
    // Id and name are set before any child is read, because FinishModel builds the model's own
    // builtin descriptor from them.
    m_model->SetID(ReadId(element));
    m_model->SetName(ReadText(element, "name"));
    m_state = kInModel;
}

void ModelBuilder::StartMixin(const TiXmlElement& element) {
    const FlatModelID id = ReadId(element);
    const tov::utf8string name = ReadText(element, "name");
    // A conflict with an earlier record changes nothing; reading goes on.
    if (m_manager != nullptr) m_manager->RegisterModelNameAndID(name, id);
    // The id is recorded whatever the type says, so a mixin whose builtin part does not suit this
    // process still counts among the model's ids.
    m_model->AddModelID(id);
    tov::utf8string types;
    if (!tov::GetXmlAttribute(&element, "type", types)) return;
    TextList words;
    types.split(";, \t", words);
    uint32_t flags = 0;
    // Unknown words add nothing. Since the role rule looks at combinations, the flags are gathered
    // from all words first and filtered once.
    for (const tov::utf8string& word : words) {
        uint32_t value = 0;
        if (LookUpWord(kModelTraitWords, word, value)) flags |= value;
    }
    flags = ApplyBuiltinRoleRule(flags, m_roles);
    // Only the two builtin kinds are passed on to the descriptor. When the role rule removed both,
    // or the type named neither, no descriptor is made, and a property that names this mixin as
    // its source will find none.
    const uint32_t kept = flags & (ModelTrait_BuiltinModel | ModelTrait_ReplicaBuiltinModel);
    if (kept != 0) m_model->AddBuiltinModel(new BuiltinModelDescriptor(name, id, kept));
}

void ModelBuilder::StartProperty(const TiXmlElement& element) {
    const PropertyID id = ReadId(element);
    const tov::utf8string name = ReadText(element, "name");
    const tov::utf8string type = ReadText(element, "type");
    tov::ClassID classId = m_manager != nullptr ? m_manager->GetPropertyClassIDForName(type) : 0;
    bool keepTypeName = false;
    // A tool keeps properties of types it does not know by treating them as strings: "AssocFoo"
    // would get the associative string class and "Foo" the plain one. The type word from the file
    // is kept on the descriptor, as the class no longer tells it. In other processes the class
    // stays 0 and the property is dropped.
    if (classId == 0 && (m_roles & kRoleTool) != 0) {
        classId = std::strncmp(type.c_str(), "Assoc", 5) == 0 ? StringType::kAssocClassID
                                                              : StringType::kClassID;
        keepTypeName = true;
    }
    m_property = new PropertyDescriptor(name, id, classId);
    if (keepTypeName) m_property->SetTypeName(type);
    m_value.reset(classId != 0 && m_manager != nullptr ? m_manager->CreatePropertyValue(classId)
                                                       : nullptr);
    if (m_value != nullptr) {
        // The data type comes from the value object, so it must be set before SetValue runs, which
        // branches on it.
        m_property->SetDataType(m_value->GetDataType(id));
        if (m_property->GetDataType() == kEntityRefDataType) {
            // An entity reference starts as the invalid id explicitly, and SetValue never changes
            // it.
            const EntityID none = kInvalidEntityID;
            m_value->SetValue(id, &none);
        }
    }
    tov::utf8string source;
    if (tov::GetXmlAttribute(&element, "source", source)) m_property->SetSource(source);
}

void ModelBuilder::SetValue(const TiXmlElement& element) {
    if (m_value == nullptr) return;
    tov::utf8string value;
    // A set element without a value attribute is ignored, while one with an empty value is still
    // passed to the conversion. Several set elements write to the same value object, with the
    // index choosing the key.
    if (!tov::GetXmlAttribute(&element, "value", value)) return;
    const tov::utf8string index = ReadText(element, "index");
    const PropertyID id = m_property->GetID();
    if (m_property->GetDataType() == kEntityRefDataType) {
        // Entity references are only validated: the default stays the
        // invalid id, since file ids mean nothing at run time.
        std::unique_ptr<IProperty> scratch(m_value->Clone());
        if (scratch == nullptr) return;
        if (!index.empty()) {
            scratch->SetValueFromStringByKey(id, index, value);
        } else {
            scratch->SetValueFromString(id, value);
        }
        return;
    }
    if (!index.empty()) {
        m_value->SetValueFromStringByKey(id, index, value);
    } else {
        m_value->SetValueFromString(id, value);
    }
}

void ModelBuilder::AddPropertyTrait(const TiXmlElement& element) {
    const tov::utf8string word = ReadText(element, "value");
    uint32_t value = 0;
    if (LookUpWord(kPropertyTraitWords, word, value) && value != 0) {
        m_property->SetTrait(value, true);
        // A persisted property also joins the group of bit 31, the same bit that
        // "ReplicationGroup31" sets.
        if (value == PropertyTrait_Persisted) {
            m_property->SetReplicationGroups(m_property->GetReplicationGroups() | 0x80000000u);
        }
        return;
    }
    uint32_t bit = 0;
    if (LookUpReplicationGroup(word, bit)) {
        // Groups add up over several trait elements: "ReplicationGroup00" and "ReplicationGroup05"
        // together give 0x21.
        m_property->SetReplicationGroups(m_property->GetReplicationGroups() | (1u << bit));
    }
}

void ModelBuilder::EndProperty() {
    // Both are taken out of the members first, so an early return below drops the property and
    // frees its value.
    PropertyDescriptorPtr property = std::move(m_property);
    std::unique_ptr<IProperty> value = std::move(m_value);
    if (value == nullptr) return;
    if (property->SetDefaultValue(value.get()) != DefaultValue_Stored) return;
    if (!property->IsValid()) return;
    // A property restricted to one side is skipped in a process without that role. One that
    // carries both restrictions needs both roles.
    if ((property->HasTrait(PropertyTrait_ServerOnly) && (m_roles & kRoleServer) == 0) ||
        (property->HasTrait(PropertyTrait_ClientOnly) && (m_roles & kRoleClient) == 0)) {
        return;
    }
    // A source may name the model itself, whose builtin descriptor exists only after this call.
    // Descriptors of mixins are made as they are read, so a mixin must stand before the properties
    // that name it as their source.
    FinishModel();
    if (!property->GetSource().empty()) {
        BuiltinModelDescriptor* builtin = m_model->FindBuiltinModelByName(property->GetSource());
        // With a source, the descriptor decides both origin traits and overrides what trait
        // elements said; when no descriptor is found, both are cleared. Without a source, the
        // traits from the file stay.
        property->SetTrait(PropertyTrait_FromBuiltinModel,
                           builtin != nullptr && builtin->HasFlag(ModelTrait_BuiltinModel));
        property->SetTrait(PropertyTrait_FromReplicaBuiltinModel,
                           builtin != nullptr && builtin->HasFlag(ModelTrait_ReplicaBuiltinModel));
    }
    // The restrictions have been applied above and are not kept on the stored property. Clearing
    // them earlier would make the role test pass for every property.
    property->SetTrait(PropertyTrait_ServerOnly | PropertyTrait_ClientOnly, false);
    m_model->AddProperty(property);
}

void ModelBuilder::StartBehavior(const TiXmlElement& element) {
    const tov::utf8string name = ReadText(element, "name");
    const BehaviorID id = ReadId(element);
    uint32_t type = BehaviorType_Invalid;
    LookUpWord(kBehaviorTypeWords, ReadText(element, "type"), type);
    tov::utf8string source;
    // A virtual behaviour gets no source even when the file gives one; it is described by its
    // invocation order.
    if (type != BehaviorType_Virtual) source = ReadText(element, "source");
    m_behavior = new BehaviorDescriptor(id, name, source, type, 0);
}

void ModelBuilder::EndBehavior() {
    BehaviorDescriptorPtr behavior = std::move(m_behavior);
    const bool client = (m_roles & kRoleClient) != 0;
    const bool server = (m_roles & kRoleServer) != 0;
    // Example: with roles 1, a server-only behaviour is dropped unless it is remotely visible. If
    // it is, it stays as a Remote behaviour under its name and id, without the source and
    // invocation order that apply only where it runs.
    if ((behavior->ContainsTrait(BehaviorTrait_ClientExecOnly) && !client) ||
        (behavior->ContainsTrait(BehaviorTrait_ServerExecOnly) && !server)) {
        if (!behavior->ContainsTrait(BehaviorTrait_RemotelyVisible)) return;
        behavior->SetType(BehaviorType_Remote);
        behavior->SetSource(tov::utf8string());
        behavior->ClearInvocationOrder();
    }
    // These bits are cleared only after the tests above have used them.
    behavior->SetTrait(kRoleBoundBehaviorBits, false);
    // This looks at the type after the rewrite above, so an abstract behaviour that was turned
    // into a Remote one is not dropped here.
    if (behavior->GetType() == BehaviorType_Abstract) return;
    if (behavior->GetType() == BehaviorType_Virtual && behavior->GetInvocationOrder().empty())
        return;
    if (behavior->IsValid()) m_model->AddBehavior(behavior);
}

void ModelBuilder::FinishModel() {
    // Once per reader: the model's own builtin descriptor must exist before
    // the first property source is looked up.
    if (m_finished || m_model == nullptr) return;
    m_finished = true;
    const uint32_t traits = ApplyBuiltinRoleRule(m_model->GetTraits(), m_roles);
    // SetTrait changes only the bits it is given, so all are cleared before the filtered set is
    // written. Otherwise flags removed by the role rule would survive.
    m_model->SetTrait(0xFFFFFFFF, false);
    m_model->SetTrait(traits, true);
    const uint32_t kept = traits & (ModelTrait_BuiltinModel | ModelTrait_ReplicaBuiltinModel);
    if (kept != 0) {
        // The descriptor carries the model's own name and id, which lets a property whose source
        // is that name be found like one from a mixin.
        m_model->AddBuiltinModel(
            new BuiltinModelDescriptor(m_model->GetName(), m_model->GetID(), kept));
    }
}

//===-- [Reading] --------------------------------------------------------===//

// Every element in document order, the root included, without recursion:
// the nesting depth of a file costs no stack.
void Walk(const TiXmlElement* root, ModelBuilder& builder) {
    // For a root A with children B and C the events are start A, start B, end B, start C, end C,
    // end A. A null root gives no events, and the builder then yields no model.
    const TiXmlElement* element = root;
    while (element != nullptr) {
        builder.Start(element->Value(), *element);
        if (const TiXmlElement* child = element->FirstChildElement()) {
            element = child;
            continue;
        }
        // Close this element and every ancestor that has no next sibling.
        for (;;) {
            builder.End(element->Value());
            // The root is tested before its siblings, so the walk ends with the root's own end
            // event and does not run into a second top-level element.
            if (element == root) return;
            if (const TiXmlElement* next = element->NextSiblingElement()) {
                element = next;
                break;
            }
            // Going up leads back to the top of the inner loop, which sends the parent's end event
            // only after all its children have been closed.
            element = element->Parent()->ToElement();
            if (element == nullptr) return;
        }
    }
}

}  // namespace

FlatModelPtr FlatModelReader::LoadText(const char* text, const tov::utf8string& sourceName) {
    if (text == nullptr) return nullptr;
    TiXmlDocument document;
    if (!tov::ParseXmlText(document, text, sourceName.c_str())) {
        // A parse may fail without an error recorded in the document; the caller then gets null
        // and nothing is logged here.
        if (document.Error())
            TOV_LOG(tov::kLogErr1, "flat model %s: XML error at line %d: %s", sourceName.c_str(),
                    document.ErrorRow(), document.ErrorDesc());
        return nullptr;
    }
    // The builder is given references to elements owned by the document, so the document has to
    // outlive the walk.
    ModelBuilder builder(m_manager);
    Walk(document.RootElement(), builder);
    return builder.TakeModel();
}

FlatModelPtr FlatModelReader::LoadFile(const tov::utf8string& path) {
    tov::File* file = tov::File::GetFile(path.c_str(), tov::kFileReadBinary, 32768, false);
    if (file == nullptr) return nullptr;
    const uint32_t size = file->GetSize();
    // One more byte is needed for the terminator. At a size of 0xFFFFFFFF the sum would wrap to 0,
    // so that size is refused and takes the same path as a failed allocation.
    char* buffer = size < 0xFFFFFFFFu ? static_cast<char*>(tov::Malloc(size + 1)) : nullptr;
    uint32_t read = 0;
    if (buffer != nullptr) read = file->Read(buffer, size);
    // The file is closed before the buffer is checked, so both outcomes release it.
    delete file;
    if (buffer == nullptr) {
        TOV_LOG(tov::kLogErr1, "flat model %s: no memory for %u bytes", path.c_str(), size);
        return nullptr;
    }
    // The terminator goes after the bytes actually read, not after the expected size, so a short
    // read does not expose uninitialised memory to the parser.
    buffer[read] = '\0';
    FlatModelPtr model = LoadText(buffer, path);
    // The parser reads from this buffer, so it is freed only after LoadText returns, whether or
    // not a model came out.
    tov::Free(buffer);
    return model;
}

}  // namespace tun
