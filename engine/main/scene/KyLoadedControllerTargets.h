// The scene library's last load step: a loaded controller's target that the
// load does not keep is let go of.
#pragma once

#include <vector>

#include "engine/main/object/KyObject.h"

class KyStream;

// A file may name as a controller's target an object that hangs in none of
// its top-level trees (only the stream's table holds it, and frees it at the
// load's end); a save of the top-level objects would store no target for
// it. Every loaded controller whose target a save of `topObjects` would not
// register gets no target, as a load of the saved file gives it. Run by the
// stream after every module's post-load step (KyStream::SetLoadEndFunction),
// main thread, during the load.
void KyDropControllerTargetsOutsideLoad(KyStream& stream,
                                        std::vector<KyPointer<KyObject>>& topObjects);
