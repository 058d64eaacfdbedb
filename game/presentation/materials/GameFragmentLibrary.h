// The game's own shader fragments: a small node library the alpha-mask and
// crowd materials add after the standard one. "ComputePlanarCoordinates"
// and "MultiplyAlphaMask" repeat fragments of the standard library (same
// code), so a material that holds both finds the standard ones first;
// "CrowdFragment" and "CrowdNormalScale" are there for shaders that ask for
// them by name. Every call builds a new library; any thread.
#pragma once

#include <cstdint>

#include "engine/main/materials/KyMaterialNodeLibrary.h"

// Library id of the game fragments (the standard library is 2).
constexpr uint16_t kTQGameFragmentLibraryId = 1;

// A filled library (reference count 0, the caller takes the first
// reference); null when memory is out.
KyMaterialNodeLibrary* TQCreateGameFragmentLibrary();

// One builder a fragment: appends its node to the library; false when the
// node cannot be made or added.
bool TQAddComputePlanarCoordinates(KyMaterialNodeLibrary& library);
bool TQAddMultiplyAlphaMask(KyMaterialNodeLibrary& library);
bool TQAddCrowdFragment(KyMaterialNodeLibrary& library);
bool TQAddCrowdNormalScale(KyMaterialNodeLibrary& library);
