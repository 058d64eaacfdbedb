// Counted objects with an owned name.
#include "engine/main/object/KyNamedObject.h"

#include "tov/Memory/Memory.h"
#include "tov/System/TextHelpers.h"

// Manages owned name text; the old copy is freed first, so the new text must not point into it.
KyNamedObject::~KyNamedObject() {
    tov::Free(m_name);
}

void KyNamedObject::CopyName(char*& storage, const char* text) {
    tov::Free(storage);
    storage = text != nullptr && text[0] != '\0' ? tov::StrDup(text) : nullptr;
}
