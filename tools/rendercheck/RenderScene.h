// A scene-graph file drawn through the Direct3D 9 renderer: fv_kyf render.
// The file's first node is the scene, its first camera the view; the frame
// is a view click into a rendered texture, then two into the halves of the
// back buffer (each culled by the camera's frustum, opaque boxes batched,
// blended ones far to near), the right half with a screen box in front of
// the camera textured with the first click's picture; the picture is
// written as a PNG file. Boxes (FVBox) are drawn by a shader
// of the tool's own that the renderer takes as its error shader: their
// materials choose no shader until the standard material lands.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class KyDX9Renderer;

namespace rendercheck {

struct SceneOutcome {
    uint32_t boxesDrawn = 0;   // box draws of the frame (every click)
    uint32_t clicks = 0;
};

// The renderer must exist before the file loads (its objects take the
// renderer's default material then).
bool RenderSceneFile(KyDX9Renderer& renderer, const std::string& scenePath, const std::string& pngPath,
                     SceneOutcome& outcome, std::vector<std::string>* report, std::string* error,
                     float time = 0.0f);

}  // namespace rendercheck
