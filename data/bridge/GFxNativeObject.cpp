// The live-object list and native data tied to an ActionScript object.
#include "data/bridge/GFxNativeObject.h"

// Adds the link at the head in constant time. A null link, or one that already belongs to a list,
// this one included, is left alone, so linking twice changes neither the chain nor the count.
void GFxLiveObjects::LinkFront(Link* link) {
    if (link == nullptr || link->list != nullptr) return;
    link->previous = nullptr;
    link->next = m_front;
    if (m_front != nullptr) m_front->previous = link;
    m_front = link;
    link->list = this;
    ++m_count;
}

// Takes the link out only when this list holds it, so a second call does nothing. Clearing its
// list pointer is what lets LinkFront accept it again.
void GFxLiveObjects::Unlink(Link* link) {
    if (link == nullptr || link->list != this) return;
    if (link->previous != nullptr)
        link->previous->next = link->next;
    else
        m_front = link->next;
    if (link->next != nullptr) link->next->previous = link->previous;
    link->next = link->previous = nullptr;
    link->list = nullptr;
    --m_count;
}

TQGfxUserData::TQGfxUserData(const uikit::Value& object, uikit::MovieView* movie) {
    // With no object or no movie the three fields keep their defaults, and Object() answers
    // undefined.
    if (!object.IsObject() || movie == nullptr) return;
    m_objects = object.GetObjectInterface();
    m_object = object.GetObject();
    m_kind = object.GetKind();
    uikit::Value function;
    movie->CreateFunction(&function, this, nullptr);
    uikit::Value target = object;
    target.SetMember(kMemberName, function);
}

TQGfxUserData::~TQGfxUserData() {
    // The weak copy goes without a release: it never held a count.
    m_object = nullptr;
    m_objects = nullptr;
}

uikit::Value TQGfxUserData::Object() const {
    if (m_object == nullptr || m_objects == nullptr) return uikit::Value();
    return uikit::Value(m_objects, m_object, m_kind);
}
