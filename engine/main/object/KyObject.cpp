// The scene object root: type records, cloning, equality and debug strings.
#include "engine/main/object/KyObject.h"

#include <cstring>

#include "engine/main/stream/KyStream.h"
#include "tov/System/TextHelpers.h"

// Implements the root's cloning, equality and debug lines, which derived classes extend. A clone
// takes two passes over one KyCloneContext: CreateClone copies through CopyMembers, which records
// source and clone, then FixUpClone marks the source as processed. A deep copy goes through a
// KyStream in memory instead.
const KyRTTI KyObject::ms_RTTI("KyObject", nullptr);

int32_t KyCloneContext::ms_defaultCopyType = KyCloneContext::kCopyNone;
char KyCloneContext::ms_defaultAppendChar = '$';

bool KyRTTI::CopyName(char* buffer, uint32_t size) const {
    if (buffer == nullptr || size == 0) return false;
    if (m_name == nullptr) {
        buffer[0] = '\0';
        return false;
    }
    // A name too long for the buffer is cut, and the answer is still true.
    tov::Snprintf(buffer, size, "%s", m_name);
    buffer[size - 1] = '\0';
    return true;
}

bool KyObject::RegisterForSave(KyStream& stream) {
    return stream.AddSaveObject(this);
}

bool KyObject::IsEqual(const KyObject* other) const {
    if (other == nullptr) return false;
    const char* mine = GetRTTI()->GetName();
    const char* theirs = other->GetRTTI()->GetName();
    // With a name missing, the objects are equal just when both names are null.
    if (mine == nullptr || theirs == nullptr) return mine == theirs;
    return std::strcmp(mine, theirs) == 0;
}

void KyObject::GetDebugStrings(KyDebugStringArray& strings) const {
    strings.Add(KyGetDebugStringHeader(KyObject::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringPointer("this", this));
    strings.Add(KyGetDebugStringUInt("m_uiRefCount", GetRefCount()));
}

void KyObject::FixUpClone(KyCloneContext& context) {
    context.m_processMap.SetAt(this, true);
}

void KyObject::CopyMembers(KyObject* clone, KyCloneContext& context) {
    context.m_cloneMap.SetAt(this, clone);
}

KyObject* KyObject::Clone() {
    KyCloneContext context(37);
    KyObject* clone = CreateClone(context);
    // Runs on the source, not on the clone, and even when CreateClone answered null.
    FixUpClone(context);
    return clone;
}

KyObject* KyObject::Clone(KyCloneContext& context) {
    KyObject* clone = nullptr;
    // An object reached by two paths thus gets a single clone. FixUpClone is left to the call that
    // started the process.
    if (context.m_cloneMap.GetAt(this, clone)) return clone;
    return CreateClone(context);
}

KyObject* KyObject::CloneWithProcess(KyCloneContext& context) {
    KyObject* clone = CreateClone(context);
    FixUpClone(context);
    return clone;
}

KyPointer<KyObject> KyObject::CreateDeepCopy() {
    KyStream stream;
    stream.InsertObject(this);
    char* buffer = nullptr;
    uint32_t size = 0;
    if (!stream.Save(buffer, size)) return nullptr;
    KyPointer<KyObject> copy;
    if (stream.Load(buffer, size) && stream.GetObjectCount() > 0) copy = stream.GetObjectAt(0);
    // The saved bytes are released whether or not loading succeeded.
    tov::Free(buffer);
    return copy;
}
