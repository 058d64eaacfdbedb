// The mesh modifiers' scenes drawn: fv_meshgen's arms, morph grids and
// culled cube field played frame by frame (meshgen::ModifierPlayer) and
// drawn on the GL device as the renderer draws them: the arms through the
// standard material's programs (the software-skinned arms from their
// streams, the hardware arm from its bind pose, skinned in the vertex
// program by the bone palette), the morphed grids from their streams and
// the field once per record of the instance stream the culling filled,
// these two through the device's fixed-function pipeline. One thread; the
// engine's libraries must be started.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gpu/D3D9.h"
#include "tools/meshgen/ModifierScenes.h"

namespace matview {

struct FramesOptions {
    uint32_t frames = 60;
    uint32_t width = 640;   // the frustum's 4 : 3
    uint32_t height = 480;
    uint32_t every = 10;    // frames between two pictures
    bool window = false;
};

struct DrawnFrame {
    meshgen::FrameReport report;
    uint32_t meshesDrawn = 0;     // arms and grids
    uint32_t instancesDrawn = 0;  // cubes drawn from the instance stream
    std::string picture;          // the PNG written, or empty
};

struct FramesResult {
    std::vector<DrawnFrame> frames;
    uint32_t convertedMeshes = 0;
};

// The roads the hardware arm can take to the device, for the tests: the
// standard material's skinning program, the fixed-function pipeline's
// vertex blending by the same bones, and the bind pose unskinned.
enum class ArmRoad { kStandardMaterial, kFixedFunction, kBindPose };
// The player's hardware arm alone over the frames' clear colour, by one
// road, in the back buffer. False with the reason.
bool DrawHardwareArmAlone(gpu::IDirect3DDevice9* device, const meshgen::ModifierPlayer& player, ArmRoad road,
                          std::string* error);

// Plays the scenes of `folder` (fv_meshgen's files) and writes every
// `every`-th frame as <folder>/modifiers_<frame>.png. False with the reason.
bool RenderModifierFrames(const std::string& folder, const FramesOptions& options,
                          FramesResult* result, std::string* error);

// fv_animgen's clips played on its arm (arm.kyf, wave.kf and walk.kf of
// `folder`): the wave from 0 s, a cross-fade to the walk at 1 s over 0.5 s,
// 30 frames a second. `lines` gets every tenth frame ("frame 30: wave 1.00
// walk 0.00, hand (x, y, z), root x") and each text key with its manager
// time, in order; every tenth frame is drawn into <folder>/clips_<n>.png.
// At the frame nearest the middle of the cross-fade the bones' rotations
// are compared with the two clips' own values (from wave.kf and walk.kf)
// blended by the sequences' weights. From frame 66 (2.2 s) the walk fades
// into moves.kf's clips "path" on the arm and "lookat" turning the hand after a "Target" node the run circles in front
// of the arm; those frames' lines read "frame 70: moves, hand (x, y, z)
// facing the target c, root (x, y, z)", c the cosine between the hand's
// look axis and the target's direction. False with the reason; a file that
// cannot be read gives "<name>: refused: <reason>".
struct ClipsResult {
    std::vector<std::string> lines;
    uint32_t frames = 0;
    uint32_t textKeys = 0;
    bool midChecked = false;
    float midError = 0.0f;  // largest rotation component gap
};
bool RenderClipFrames(const std::string& folder, uint32_t frames, bool window, ClipsResult* result,
                      std::string* error);

// An actor played from its actor file at 30 frames a second for `frames`
// frames (frame f at f/30 s) with the targets idle (id 1) at 0 s, wave (2)
// at 1 s, bend (3) at 2.5 s, idle at 4 s and bend at 5 s. `lines` gets each
// target change, activation, deactivation, completion and text key with its
// actor time, and with each activation and deactivation the time the actor
// predicted for it when the transition began; every tenth frame is drawn
// into actor_<n>.png beside the file. `refusal` is the reader's code when
// the file is refused (0 otherwise); false with the reason.
struct ActorResult {
    std::vector<std::string> lines;
    uint32_t frames = 0;
    uint32_t events = 0;
    uint32_t predicted = 0;  // events that had a prediction
    uint32_t missed = 0;     // predictions more than one frame off
    uint32_t refusal = 0;
};
bool RenderActorFrames(const std::string& kfmPath, uint32_t frames, bool window, ActorResult* result,
                       std::string* error);

}  // namespace matview
