// Reference counting of plain values and the container base.
#include "data/json/JSONValue.h"

#include "data/json/JSONTreeArena.h"

int32_t JSONValue::Release() const {
    if (m_arenaShift != 0) return JSONTreeArena::ReleaseInChunk(this);
    int32_t count = --m_refCount;
    if (count != 0) return count;
    Destroy();
    return count;
}

void JSONValue::Destroy() const {
    if (m_arenaShift != 0) {
        JSONTreeArena::Destroy(this);
    } else {
        delete this;
    }
}

bool JSONContainer::DetachFromParent() {
    JSONContainer* parent = m_parent;
    if (parent == nullptr) return false;
    // Keeps this container alive while the parent drops its reference.
    JSONValuePtr self(this);
    parent->RemoveChild(this);
    m_parent = nullptr;
    return true;
}

void JSONTreeNoteHeld(const JSONValue* value) {
    JSONTreeArena::NoteHeld(value);
}

void JSONTreeNoteChange(const JSONValue* container) {
    JSONTreeArena::NoteChange(container);
}
