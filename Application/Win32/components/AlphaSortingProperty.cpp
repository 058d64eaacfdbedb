/*
 * Gives the alpha sorting property its runtime type and cloning, carrying the sort flags into each
 * clone.
 */
#include "Application/Win32/components/AlphaSortingProperty.h"

KY_IMPLEMENT_RTTI(TQAlphaSortingProperty, KyProperty)
KY_IMPLEMENT_CLONING(TQAlphaSortingProperty)

void TQAlphaSortingProperty::CopyMembers(TQAlphaSortingProperty* clone, KyCloneContext& context) {
    KyProperty::CopyMembers(clone, context);
    clone->m_sortFlags = m_sortFlags;
}
