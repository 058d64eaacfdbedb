// The seams' installed objects and their do-nothing defaults.
#include "engine/dx9/renderer/KyDX9Seams.h"

namespace KyDX9Seams {
namespace {

// Keeps one pointer per seam, each starting at a do-nothing object, so the getters can dereference
// without a null check. The pointers own nothing: an installed seam must outlive its installation.
KyDX9ShaderSystemSeam s_nullShaderSystem;
KyDX9DefaultsSeam s_nullDefaults;
KyDX9NeighbourSeam s_nullNeighbours;
KyDX9ShaderSystemSeam* s_shaderSystem = &s_nullShaderSystem;
KyDX9DefaultsSeam* s_defaults = &s_nullDefaults;
KyDX9NeighbourSeam* s_neighbours = &s_nullNeighbours;

}  // namespace

void SetShaderSystem(KyDX9ShaderSystemSeam* seam) { s_shaderSystem = seam != nullptr ? seam : &s_nullShaderSystem; }
KyDX9DefaultsSeam* SetDefaults(KyDX9DefaultsSeam* seam) {
    // Read before the overwrite. It may be the do-nothing object itself, and passing that back to
    // SetDefaults restores it like any other.
    KyDX9DefaultsSeam* previous = s_defaults;
    s_defaults = seam != nullptr ? seam : &s_nullDefaults;
    return previous;
}
void SetNeighbours(KyDX9NeighbourSeam* seam) { s_neighbours = seam != nullptr ? seam : &s_nullNeighbours; }
KyDX9ShaderSystemSeam& GetShaderSystem() { return *s_shaderSystem; }
KyDX9DefaultsSeam& GetDefaults() { return *s_defaults; }
KyDX9NeighbourSeam& GetNeighbours() { return *s_neighbours; }

}  // namespace KyDX9Seams
