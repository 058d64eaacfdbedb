// Stand-in of the Flash UI player kit until a real kit is available to build with.
// The stand-in heap: counts, members in the order set, and the collection
// of what no root reaches.
#include "platform/uikit/standin/StandinHeap.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <set>
#include <tuple>

#include "platform/uikit/standin/DisplayList.h"

namespace uikit::standin {

namespace {

// Freed objects kept for reuse, and the largest member or element vector a
// kept one brings along (a bigger one goes with it).
constexpr size_t kMaxSpare = 256;
constexpr size_t kMaxSpareCapacity = 64;
// Members an object holds before their names are indexed.
constexpr size_t kIndexedMembers = 12;
// Room an object takes with its first member: a record the game hands a
// movie (a list's entry, a settings group) has a few, and a record of six
// grown from none moved through four blocks (1, 2, 4 and 8 places) where
// two do.
constexpr size_t kFirstMembers = 4;

uint32_t HashName(const char* name, size_t length) {
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < length; ++i) hash = (hash ^ static_cast<unsigned char>(name[i])) * 16777619u;
    return hash;
}

bool SameName(const std::string& member, const char* name, size_t length) {
    return member.size() == length && std::memcmp(member.data(), name, length) == 0;
}

}  // namespace

Heap::~Heap() {
    // Every live object holds the heap, so only the spares are left.
    for (KitObject* object : m_spare) delete object;
}

Value Heap::Create(ObjectType type) {
    KitObject* object;
    if (!m_spare.empty()) {
        object = m_spare.back();
        m_spare.pop_back();
    } else {
        object = new KitObject();
    }
    object->serial = m_nextSerial++;
    object->type = type;
    object->previousLive = m_lastLive;
    object->nextLive = nullptr;
    (m_lastLive != nullptr ? m_lastLive->nextLive : m_firstLive) = object;
    m_lastLive = object;
    ++m_liveCount;
    // Every object keeps its heap: values the host holds past the view
    // still reach a live interface.
    RefCounted::AddRef();
    ValueKind kind = kValueObject;
    if (type == ObjectType::kArray) kind = kValueArray;
    if (type == ObjectType::kDisplayObject) kind = kValueDisplayObject;
    m_changed = true;
    return Value(this, object, kind);
}

Value Heap::CreateFunction(FunctionHandler* handler, void* userData) {
    Value value = Create(ObjectType::kFunction);
    value.GetObject()->handler = Ptr<FunctionHandler>::Share(handler);
    value.GetObject()->userData = userData;
    return value;
}

Value Heap::CreateScriptFunction(int32_t function) {
    Value value = Create(ObjectType::kFunction);
    value.GetObject()->scriptFunction = function;
    return value;
}

void Heap::AddRef(KitObject* object) { ++object->count; }

void Heap::Release(KitObject* object) {
    if (--object->count == 0) Destroy(object);
}

void Heap::Destroy(KitObject* object) {
    (object->previousLive != nullptr ? object->previousLive->nextLive : m_firstLive) = object->nextLive;
    (object->nextLive != nullptr ? object->nextLive->previousLive : m_lastLive) = object->previousLive;
    --m_liveCount;
    // Members go after the object left the live list: releasing them may
    // free further objects, and a cycle through this one must not find it.
    auto members = std::move(object->members);
    auto elements = std::move(object->elements);
    auto index = std::move(object->memberIndex);
    std::vector<Value> children;
    if (object->clip) {
        // The children outlive their parent only when something else holds them.
        for (Value& child : object->clip->children)
            if (ClipData* data = GetClip(child.GetObject())) data->parent = nullptr;
        children = std::move(object->clip->children);
    }
    if (object->scriptFunction >= 0 && m_caller != nullptr)
        m_caller->ReleaseScriptFunction(object->scriptFunction);
    // What deleting it did (its handler, clip and text go here), and a fresh
    // object in its place for the next Create.
    object->~KitObject();
    new (object) KitObject();
    members.clear();
    elements.clear();
    children.clear();
    const bool keep = m_spare.size() < kMaxSpare && members.capacity() <= kMaxSpareCapacity &&
                      elements.capacity() <= kMaxSpareCapacity;
    if (keep) {
        // The vectors' blocks come along: the next object of the same shape
        // sets its members without growing them again.
        index.clear();
        object->members = std::move(members);
        object->elements = std::move(elements);
        object->memberIndex = std::move(index);
        if (m_spare.capacity() == 0) m_spare.reserve(kMaxSpare);
        m_spare.push_back(object);
    } else {
        delete object;
    }
    RefCounted::Release();
}

uint32_t Heap::Collect() {
    // Counts of each object held by other objects of the heap; what is
    // left over is held from outside, and those objects are the roots.
    std::map<KitObject*, int32_t> inner;
    auto countInner = [&](const Value& value) {
        if (value.IsManaged() && value.GetObjectInterface() == this) ++inner[value.GetObject()];
    };
    for (KitObject* object = m_firstLive; object != nullptr; object = object->nextLive) {
        for (auto& member : object->members) countInner(member.second);
        for (auto& element : object->elements) countInner(element);
        if (object->clip)
            for (auto& child : object->clip->children) countInner(child);
    }
    std::vector<KitObject*> pending;
    std::set<KitObject*> reached;
    for (KitObject* object = m_firstLive; object != nullptr; object = object->nextLive)
        if (object->count > inner[object]) pending.push_back(object);
    while (!pending.empty()) {
        KitObject* object = pending.back();
        pending.pop_back();
        if (!reached.insert(object).second) continue;
        auto visit = [&](const Value& value) {
            if (value.IsManaged() && value.GetObjectInterface() == this) pending.push_back(value.GetObject());
        };
        for (auto& member : object->members) visit(member.second);
        for (auto& element : object->elements) visit(element);
        if (object->clip)
            for (auto& child : object->clip->children) visit(child);
    }
    std::vector<Value> garbage;  // keeps each unreached object while its links are cut
    for (KitObject* object = m_firstLive; object != nullptr; object = object->nextLive) {
        if (reached.count(object) != 0) continue;
        ValueKind kind = object->type == ObjectType::kArray ? kValueArray : kValueObject;
        garbage.emplace_back(this, object, kind);
    }
    std::vector<std::pair<std::string, Value>> cutMembers;
    std::vector<Value> cutElements;
    for (Value& value : garbage) {
        KitObject* object = value.GetObject();
        if (object->clip) {
            for (auto& child : object->clip->children) {
                if (ClipData* data = GetClip(child.GetObject())) data->parent = nullptr;
                cutElements.push_back(std::move(child));
            }
            object->clip->children.clear();
        }
        for (auto& member : object->members) cutMembers.push_back(std::move(member));
        for (auto& element : object->elements) cutElements.push_back(std::move(element));
        object->members.clear();
        object->elements.clear();
    }
    cutMembers.clear();
    cutElements.clear();
    const uint32_t freed = static_cast<uint32_t>(garbage.size());
    // In creation order: the vector was filled from the live list's order.
    for (Value& value : garbage) value.SetUndefined();
    return freed;
}

void Heap::Detach() {
    m_caller = nullptr;
    m_movie = nullptr;
}

bool Heap::IsFunction(const Value& value) const {
    return value.IsManaged() && value.GetObjectInterface() == this &&
           value.GetObject()->type == ObjectType::kFunction;
}

bool Heap::CallFunction(const Value& function, const Value& thisObject, const Value* arguments,
                        uint32_t count, Value* result) {
    if (!IsFunction(function)) return false;
    KitObject* object = function.GetObject();
    Value ignored;
    Value* out = result != nullptr ? result : &ignored;
    out->SetUndefined();
    // The function stays while it runs, whatever it does to its holders.
    Value keep = function;
    if (object->handler) {
        FunctionHandler::Params params;
        params.result = out;
        params.movie = m_movie;
        params.thisObject = thisObject;
        params.arguments = arguments;
        params.argumentCount = count;
        params.userData = object->userData;
        Ptr<FunctionHandler> handler = object->handler;
        handler->Call(params);
        m_changed = true;
        return true;
    }
    if (object->scriptFunction >= 0 && m_caller != nullptr) {
        m_caller->CallScriptFunction(object->scriptFunction, thisObject, arguments, count, out);
        m_changed = true;
        return true;
    }
    // A script function whose script is gone (its view went) runs nothing.
    return false;
}

// ---- Members ---------------------------------------------------------------

int32_t Heap::FindMember(KitObject* object, const char* name, size_t length) {
    auto& members = object->members;
    if (members.size() <= kIndexedMembers) {
        for (size_t i = 0; i < members.size(); ++i)
            if (SameName(members[i].first, name, length)) return static_cast<int32_t>(i);
        return -1;
    }
    if (object->memberIndex.empty()) BuildIndex(object);
    const auto& index = object->memberIndex;
    const size_t mask = index.size() - 1;
    for (size_t slot = HashName(name, length) & mask; index[slot] != 0; slot = (slot + 1) & mask) {
        const uint32_t position = index[slot] - 1;
        if (SameName(members[position].first, name, length)) return static_cast<int32_t>(position);
    }
    return -1;
}

void Heap::IndexMember(KitObject* object, uint32_t position, uint32_t hash) {
    auto& index = object->memberIndex;
    const size_t mask = index.size() - 1;
    size_t slot = hash & mask;
    while (index[slot] != 0) slot = (slot + 1) & mask;
    index[slot] = position + 1;
}

void Heap::BuildIndex(KitObject* object) {
    // At most half full, so a probe ends soon at a free slot.
    size_t size = 32;
    while (size < object->members.size() * 2 + 2) size *= 2;
    object->memberIndex.assign(size, 0);
    for (size_t i = 0; i < object->members.size(); ++i) {
        const std::string& name = object->members[i].first;
        IndexMember(object, static_cast<uint32_t>(i), HashName(name.data(), name.size()));
    }
}

bool Heap::HasMember(KitObject* object, const char* name) {
    if (name == nullptr) return false;
    return FindMember(object, name, std::strlen(name)) >= 0;
}

bool Heap::GetMember(KitObject* object, const char* name, Value* out) {
    if (out == nullptr || name == nullptr) return false;
    const int32_t position = FindMember(object, name, std::strlen(name));
    if (position < 0) {
        out->SetUndefined();
        return false;
    }
    *out = object->members[static_cast<size_t>(position)].second;
    return true;
}

bool Heap::SetMember(KitObject* object, const char* name, const Value& value) {
    if (name == nullptr) return false;
    m_changed = true;
    const size_t length = std::strlen(name);
    const int32_t position = FindMember(object, name, length);
    if (position >= 0) {
        // An overwrite keeps the member's first place.
        object->members[static_cast<size_t>(position)].second = value;
        return true;
    }
    auto& members = object->members;
    if (members.empty()) members.reserve(kFirstMembers);
    members.emplace_back(std::piecewise_construct, std::forward_as_tuple(name, length), std::forward_as_tuple(value));
    if (members.size() > kIndexedMembers) {
        if (object->memberIndex.empty() || object->memberIndex.size() < members.size() * 2 + 2)
            BuildIndex(object);
        else
            IndexMember(object, static_cast<uint32_t>(members.size() - 1), HashName(name, length));
    }
    return true;
}

bool Heap::DeleteMember(KitObject* object, const char* name) {
    if (name == nullptr) return false;
    const int32_t position = FindMember(object, name, std::strlen(name));
    if (position < 0) return false;
    auto it = object->members.begin() + position;
    Value old = std::move(it->second);
    object->members.erase(it);
    // Later members moved down a place: the next look-up indexes them anew.
    object->memberIndex.clear();
    m_changed = true;
    return true;
}

void Heap::VisitMembers(KitObject* object, Value::MemberVisitor* visitor) {
    // By index, read again after every call: a visitor that adds or removes
    // members moves the vector, and must not be handed a member that went.
    ++object->count;  // the object stays while it is walked
    for (size_t i = 0; i < object->members.size(); ++i) {
        const auto& member = object->members[i];
        visitor->Visit(member.first.c_str(), member.second);
    }
    Release(object);
}

bool Heap::Invoke(KitObject* object, const char* name, Value* result, const Value* arguments,
                  uint32_t count) {
    Value function;
    if (!GetMember(object, name, &function) || !IsFunction(function)) {
        if (result != nullptr) result->SetUndefined();
        return false;
    }
    ValueKind kind = object->type == ObjectType::kArray           ? kValueArray
                     : object->type == ObjectType::kDisplayObject ? kValueDisplayObject
                                                                  : kValueObject;
    Value self(this, object, kind);
    return CallFunction(function, self, arguments, count, result);
}

// ---- Arrays ----------------------------------------------------------------

// An array never grows past this many elements: an index from a script or a
// file beyond it is refused.
constexpr uint32_t kMaxArraySize = 1u << 24;

uint32_t Heap::GetArraySize(KitObject* object) { return static_cast<uint32_t>(object->elements.size()); }

bool Heap::SetArraySize(KitObject* object, uint32_t size) {
    if (size > kMaxArraySize) return false;
    object->elements.resize(size);
    m_changed = true;
    return true;
}

bool Heap::GetElement(KitObject* object, uint32_t index, Value* out) {
    if (out == nullptr) return false;
    if (index >= object->elements.size()) {
        out->SetUndefined();
        return false;
    }
    *out = object->elements[index];
    return true;
}

bool Heap::SetElement(KitObject* object, uint32_t index, const Value& value) {
    if (index >= kMaxArraySize) return false;
    if (index >= object->elements.size()) object->elements.resize(index + 1);
    object->elements[index] = value;
    m_changed = true;
    return true;
}

void Heap::VisitElements(KitObject* object, Value::ArrayVisitor* visitor, uint32_t index,
                         uint32_t count) {
    ++object->count;
    const uint32_t size = static_cast<uint32_t>(object->elements.size());
    const uint32_t end = count == 0 || count > size - std::min(index, size) ? size : index + count;
    for (uint32_t i = index; i < end && i < object->elements.size(); ++i) visitor->Visit(i, object->elements[i]);
    Release(object);
}

// ---- Display objects -------------------------------------------------------

bool Heap::GetDisplayInfo(KitObject* object, DisplayInfo* info) {
    if (object->type != ObjectType::kDisplayObject || info == nullptr) return false;
    *info = object->display;
    return true;
}

bool Heap::SetDisplayInfo(KitObject* object, const DisplayInfo& info) {
    if (object->type != ObjectType::kDisplayObject) return false;
    DisplayInfo& to = object->display;
    if (info.flags & DisplayInfo::kX) to.x = info.x;
    if (info.flags & DisplayInfo::kY) to.y = info.y;
    if (info.flags & DisplayInfo::kRotation) to.rotation = info.rotation;
    if (info.flags & DisplayInfo::kXScale) to.xscale = info.xscale;
    if (info.flags & DisplayInfo::kYScale) to.yscale = info.yscale;
    if (info.flags & DisplayInfo::kAlpha) to.alpha = info.alpha;
    if (info.flags & DisplayInfo::kVisible) to.visible = info.visible;
    if (info.flags & DisplayInfo::kZ) to.z = info.z;
    if (info.flags & DisplayInfo::kXRotation) to.xrotation = info.xrotation;
    if (info.flags & DisplayInfo::kYRotation) to.yrotation = info.yrotation;
    if (info.flags & DisplayInfo::kZScale) to.zscale = info.zscale;
    m_changed = true;
    return true;
}

bool Heap::GetDisplayMatrix(KitObject* object, Matrix2D* matrix) {
    if (object->type != ObjectType::kDisplayObject || matrix == nullptr) return false;
    *matrix = object->matrix;
    return true;
}

bool Heap::SetDisplayMatrix(KitObject* object, const Matrix2D& matrix) {
    if (object->type != ObjectType::kDisplayObject) return false;
    object->matrix = matrix;
    m_changed = true;
    return true;
}

bool Heap::GetMatrix3D(KitObject* object, Matrix3D* matrix) {
    if (object->type != ObjectType::kDisplayObject || matrix == nullptr) return false;
    *matrix = object->matrix3D;
    return true;
}

bool Heap::SetMatrix3D(KitObject* object, const Matrix3D& matrix) {
    if (object->type != ObjectType::kDisplayObject) return false;
    object->matrix3D = matrix;
    m_changed = true;
    return true;
}

bool Heap::SetText(KitObject* object, const char* text, bool html) {
    if (object->type != ObjectType::kDisplayObject || text == nullptr) return false;
    object->text = text;
    object->html = html;
    m_changed = true;
    return true;
}

bool Heap::GetText(KitObject* object, Value* out) {
    if (object->type != ObjectType::kDisplayObject || out == nullptr) return false;
    *out = Value(object->text);
    return true;
}

bool Heap::GotoFrame(KitObject* object, const char* label, uint32_t frame, bool play) {
    if (object->type != ObjectType::kDisplayObject) return false;
    if (label != nullptr) frame = m_caller != nullptr ? m_caller->FindLabel(label) : 0;
    if (frame == 0 || frame > m_frameCount) return false;
    object->frame = frame;
    object->playing = play;
    m_changed = true;
    return true;
}

bool Heap::AttachMovie(KitObject* object, Value* out, const char* symbol, const char* instance,
                       int32_t depth, const Value* initialObject) {
    if (object->type != ObjectType::kDisplayObject || instance == nullptr || out == nullptr) return false;
    Value child = Create(ObjectType::kDisplayObject);
    child.GetObject()->text = symbol != nullptr ? symbol : "";
    child.GetObject()->nextDepth = depth < 0 ? object->nextDepth++ : depth;
    if (initialObject != nullptr && initialObject->IsObject()) {
        struct Copy : Value::MemberVisitor {
            Value* to;
            void Visit(const char* name, const Value& value) override { to->SetMember(name, value); }
        } copy;
        copy.to = &child;
        initialObject->VisitMembers(&copy);
    }
    SetMember(object, instance, child);
    *out = child;
    return true;
}

}  // namespace uikit::standin
