// links: presentation highwaykit kydx9 tun
// One frame of the kit's highway with a dense chart in view (the board, six
// strings, the instrument body and about a hundred items: 85 gems and 15
// beat lines along the 480 units of the lanes) through the game's render
// frame, on the Direct3D 9 renderer and the simulating device (a small back
// buffer, see kWidth), against the
// same scenes through one plain view click of the engine (the frame's own
// steps, clicks and camera choice are what the ratio weighs).
//
// The frames weighed against one another (the kit frame and its plain
// click, the post effects against the kit frame, the finishing effects
// against the post effects, the show lights against the frame drawing
// their objects) run in 11 alternating rounds of 0.05 s, each row beside
// its anchor, and each ratio is the median of each run's against the
// anchor run next to it: run once each, one after the other, they met the
// shared machine at different moments, and the host's speed flips twofold
// for seconds at a time (one run had the kit frame at 8.1k frames a second
// against its plain click's 10.1k, 0.80x at the goal's edge, where the next
// had 15.3k against 15.0k).
//
// With the post effects (bloom at strength 1 and glow on, as
// "PostEffect.PostEffect" makes them) the same frame adds the depth pass,
// the chain and its targets; it is weighed against the frame without them
// (its floor), and chain_share_of_60Hz is the chain step's own time over
// 16.7 ms (goal: at most 0.03); chain_passes counts its passes a frame
// (bloom 5, glow 8, asserted in the presentation's tests) and glow_objects
// the objects of the glow pass (none here: no kit item flags glow yet).
// Where it stands (Release, core 5, load 10-14, two sets of eight runs
// alternating with main's build in the same minutes, two builds of the same
// tree: the rows move with the binary's layout): 0.67x-0.73x of its floor
// (goal 0.6x; main 0.61x-0.69x), 87-95 us against 99.5-104 us, the kit
// frame 60-68 us; the chain 0.0012 of 16.7 ms (0.0018-0.0027 before) with
// its 13 passes, 122 draws. What the frame does beyond its floor (perf, cpu-clock samples,
// core 5; some 26 us): the chain some 19 us, of which the quad's draws
// through the error shader some 6.5 (the bench loads no effect library, so
// no post-effect material finds its shader and each pass draws the error
// shader's flat colour), each material's look-up of its shader once a
// frame some 3 (two formatted keys and a lock in the factory, a failed
// search), the target switches with their screen-space cameras some 4 and
// the glow's copy back some 1.3; the glow target's clear, the other steps'
// target switches and Click0's draws after the chain's states the rest.
// The last pass took it from 0.61x-0.65x: the quad's properties were pushed
// down again for every pass (two new property states and a custom property
// a pass, and every material marked to choose its shader again, a failed
// look-up each here); they are pushed now only when a push would change
// them, and a pass drawing with the single-shader material of the pass
// before it in the same run keeps that pass's choice (5 of 13 look-ups a
// frame; every run chooses again, so a shader that appears is drawn with
// in the next frame); the effects make each constant's name once (a name
// made for each constant was a lock and a search of the string table); the
// line blur's weights are made once. The simulating device writes no byte
// for a clear to the value a target already holds (it knows while the
// target's revision stands, and every write moves it) and copies a whole
// level in one run: less needless work of the test double, not less of
// what the frame asks (each clear still leaves the value, each copy the
// source's bytes, and counts as a write). It takes every clear of both
// rows to nothing but the glow target's (the kit frame clears one target a
// frame, this frame five); in four runs alternating with the tree before it
// this frame went from 91-95 us to 86-92 us (0.66x-0.69x to 0.70x-0.73x),
// the kit frame within its noise. What stands between this and more is
// engine work in the chain's passes: the error shader's draw (a list
// allocated per draw), the failed look-ups' keys and the render-target
// switches.
//
// Counters: frame_share_of_60Hz, the frame's time over 16.7 ms on one core
// (goal: at most 0.15); draw_calls, the device's draws a frame (the budget
// is in the venue notes of the architecture; later parts of the venue add
// theirs to this frame). Where it stands (Release, one core, a loaded shared
// machine): 0.94x-1.3x of the plain click (goal 0.8x; under 0.8x only when
// the load shifts between the two rows), 109 draws, 72-119 us, some 0.005 of
// 16.7 ms (0.43-0.48 ms while the simulating device cleared texel by texel).
//
// The stage cameras' tick (the camera service's OnTick over three camera
// bots, one a player, flying after coming notes that move every frame, and
// a background camera's Update stepping six registered behaviours, the
// swing active and five polled each frame) is added to the kit frame
// (camera_tick_share_of_60Hz, goal at most 0.01) and weighed alone against
// a plain loop of the same arithmetic (goal: the tick at most 2x the loop,
// a ratio of at least 0.5). Each bot's coming notes (256 frames of them,
// one record after the other) are written once before the run and the
// stream is moved to the frame's record each frame: writing them is the
// director's work, not the tick's. The plain loop (BM_PlainCameraTick, see
// its comment) does what the tick computes each frame and nothing else:
// for each bot the framing of its record, the time step, both controllers
// and the turn (done after its first half second, so the basis direction
// written again), and for the background camera its behaviours'
// availability tests, the mode choice and the swing's eased slerp, the
// direction of its rotation, the angle left and the picks with their draws,
// all on plain values. It bounds the tick from below: whatever the tick
// takes beyond it is the cameras' state kept in entities and their talk to
// the behaviours through the engine. The loop's controller step is
// written into it as the tick's is (always inlined): a call left to the
// compiler's choice cost the loop 0.12 us of its 0.30, and the tick had
// gained as much from the same attribute, so the two compared attributes,
// not arithmetic.
// Where it stands (Release, core 4, load 10-16, runs alternating with
// main's build in the same minutes): the tick 0.336 to 0.357 us (one 0.513
// under a spike), the loop 0.178 to 0.197, 0.50x to 0.56x, most runs 0.53x
// to 0.54x (goal 0.5x: met, with 6 % to 8 % to spare, too little to hold
// through a loaded run; at load 3-4 it stood at 0.519x-0.530x, at load 8-9
// 0.45x-0.50x under spikes, each row run once). The tick and its loop now
// run in 21 alternating rounds of 0.05 s, the ratio the median of each
// tick run's rate over that of the loop's run next to it, so that a spike
// meets both sides: so measured (core 9, load 5-15, with a busy neighbour
// on the core or beside it or without) 0.52x-0.53x in every run, the tick
// 0.336-0.346 us, where main's single runs gave 0.51x-0.55x in the same
// minutes. The rounds take the moments out, not the thin margin: that is
// the tick's own cost (below). The floor rows in the same runs:
// BM_CameraTickRequiredCalls 0.118 to 0.131 us, BM_CameraTickEntityTraffic
// 0.044 to 0.048 us. Callgrind, steady state (the difference of two run
// lengths, the service's OnTick and the bots' framing): 3,338 instructions a
// tick against 3,396 on main, the loop some 1,660.
// Time is not instructions here: a profile of the time (perf, cpu-clock
// samples, core 5) has the bots' steps 32 % of the tick (their controllers'
// square roots and divisions waited on, as in the loop), their framing 11 %
// and the rest of the bots' road some 4 %, the refresh 19 % (its walk 11 %,
// the six state answers with their session calls and the follower's test
// 8 %), the swing 25 % (its slerp, cosine, arc tangents and Euler
// conversion 18 %, the loop's 0.061 us of the same functions), the calls'
// machinery with the service and the background camera's step 7 %; the
// loop's own body is 63 % of its time and the same math calls the rest. A
// function's share moves with the binary's layout (the look-away's state
// answer 1.1 % in one build, 3.2 % in another of the same code for it). The last pass took 58
// instructions out and 0.013 us: a point's finite test is one sum ((v - v) is +0 for a finite v,
// NaN otherwise, so the answers are those of three std::isfinite tests) instead of a jump per
// coordinate, 12 points a tick (0.005 us alone: 0.336-0.337 against
// 0.341-0.343 without it); the flow-name test walks its values by count and
// no longer steps the tree's iterator past the last one (a call into the
// library each frame); the scheduler's running stack is constant-
// initialised, so the push and pop of each immediate call test no guard
// (11 instructions a call). Tried and taken back (each measured in
// alternating runs against the kept tree): the swing's update flattened
// into one 8 KB body (149 instructions against 162, slower: 0.342-0.344 us
// against 0.336-0.341); the typed handle reads' and writes' preconditions
// and the handles' currency folded into one test with no jump per field
// (slower: 0.341-0.346 against 0.335-0.337); the refresh's state answers
// asked from a call of their own per table slot, to keep each call's
// target the same from frame to frame (0.386 us: the refresh's entry was
// then no longer written into its walk); the framing's two point tests in
// one (no change). What stands between the tick and a margin that holds
// under load (0.32 us, 0.56x) is still the sum of the layers, none alone:
// over the loop the bots spend some 0.05 us (the framing's stream, the
// time step, the placement handles; their arithmetic is the loop's), the
// refresh some 0.06 (its walk over six entities and components, their six
// state answers, the follower's at-once test), the two calls' machinery
// some 0.025 (admission, holds, running stack, end: some 93 instructions a
// call in the scheduler, 39 in the entity's call, 31 in the service's
// check), the swing's own bookkeeping some 0.02. Measured again (callgrind,
// the tick's calls): the scheduler's step 93 instructions a call, the
// entity's 37, the behaviours' own work the rest; the camera tick makes all
// its calls through handles, so the calls by id finding their component
// (which took the show lights' step 8 % down) leave it at the same
// instructions (some 2,985 a tick with its warm-up share). With the whole
// machinery free the tick would stand near 0.31 us (0.58x): 0.58x is not in
// the calls alone.
// Measured before (not kept: each changes what the tick does): the refresh
// reduced to what it must ask (each component's state answers, the follower's
// Prepare and its second answers) 0.363 to 0.369 us at 3,570 instructions
// against 3,866, so its bookkeeping was some 300 instructions and 0.03 us. With
// the five behaviours that do not film not polled at all and the two remaining
// calls a bare virtual call of the handler (no admission, running stack or
// record), the tick was 0.36 us against 0.406 then. The bench and all its
// libraries built with link-time optimisation: 0.41 against 0.46 to 0.48, still
// short then. On the present tree (core 4, load 10-16, alternating with main's
// 0.336 to 0.357), each part of the refresh left out in turn: the whole refresh
// and choice, 0.270 to 0.283 us (one 0.323; 0.65x-0.66x); the five behaviours
// that do not film (only the swing's entry walked), 0.299 to 0.308
// (0.59x-0.61x); each component's state answers kept from its first frames, the
// walk as it is, 0.311 to 0.325 (0.57x); the follower's two tests (its
// PrepareChangesNothing and the entity's at-once test), 0.326 to 0.345; the
// look-away's read of the flow's name, 0.340 (no change). So the five cost some
// 0.04 us, their answers some 0.025 of it, and with all five free the tick
// would stand at 0.59x-0.61x: a margin to 0.6x is not in the refresh alone
// (whose answers the rules below ask each frame), and the rest beyond the loop
// is the bots' entity traffic and the two calls' machinery in the entity and
// the scheduler (the floor rows), with arithmetic the loop has too. Taken
// whole, both sides run some 9 to 10 instructions a nanosecond (callgrind
// against the times; the parts' shares differ, above), so 0.6x would ask for
// some 2,750 instructions a tick. Tried on it and taken back (alternating with
// the kept tree in the same minutes): the bot's Update flattened with its step
// (0.336-0.338 against 0.338-0.342); the song's time and the flow entity asked
// of the session once a walk and handed to the answers (0.343-0.350 against
// 0.339-0.347: the session's calls are not where the answers' time goes); the
// routed component's test without its model and ownership reads (0.345 against
// 0.337-0.339, a layout effect); each component's answers called by its exact
// class (found once with the component) in place of the virtual call, written
// into the walk (0.359-0.390 against 0.343-0.374) or out of line behind a chain
// of class tests (0.368-0.370 against 0.340-0.342), so the virtual call is not
// where the answers' time goes either; the switched-off focus move's answers
// kept while it stays off (0.347-0.351 against 0.339-0.343: slower even with no
// change mark to test); a floor row of the six answers asked outside the tick
// (0.12 us over BM_CameraTickRequiredCalls, more than the whole refresh costs
// in the tick: no floor). The floor rows give the floor of any tick that keeps
// its cameras in entities (the floor's behaviour is a C function, so its calls
// keep their records): BM_CameraTickRequiredCalls (the entity reads and writes
// the rules ask and the three behaviour calls they ask a frame, to a behaviour
// that does nothing), of which BM_CameraTickEntityTraffic is the reads and
// writes.
// Looked at again (perf, cpu-clock samples, core 12): the bots' steps 30 %
// (their square roots waited on, as in the loop), their framing 10 % (the
// record's finite tests waiting on its loads), the refresh 10 %, the
// slerp 6 %; no counted pointer is copied on the tick's road (its
// cameras are entities and plain arrays), so nothing of that kind was
// left to take. Unlike the lane dash's motion it does not lean on loads
// passing older stores (with speculative store bypass switched off for
// the process it printed 0.53x as ever), and 30 processes of its rounds
// alone (cores 11 and 12, load 4-6) gave 0.52x-0.54x, the tick 0.336-0.346
// us, with no slow process among them; the whole bench with a busy
// neighbour on core 12 printed 0.52x-0.53x (main 0.53x).
// The rules the refresh keeps: the swing's, the look-away's and the
// streak's availability read the song's time (the streak's running answer
// too), the hold's the camera service's debug camera, which keeps no change
// mark; the follower, never ready without actors, is given its Prepare each
// frame unless the behaviour says its run would change nothing
// (PrepareChangesNothing) and the entity would run the call at once with
// nothing else to end (Entity::CallsImmediateAtOnce), and with nothing run
// its answers stand. Only the switched-off focus move's answers could be
// kept from frame to frame (Enabled is a field written in place, with no
// mark), for the 17 instructions its answer costs. What moves by change:
// the mode choice is made again only when an entry's availability or mode
// id, the table, the mode or the cooldown's mode moved; a component's mode
// text is compared only while its entry is available; the walk tests the
// entries' lookups once a frame.
// What the tick does, by earlier passes: typed reads and writes of a Point3
// through a property handle (Entity::GetTypedValue and SetTypedValue: a
// current handle of one plain value is a copy, or a compare and a store
// with the round's changed-id entry and the manager's mark tested in
// place), inline in the bots' steps; a done turn writes the basis
// direction in the step, the running turn out of line; a current behaviour
// handle's check and immediate call keep no registers (the handle found
// again out of line); an immediate builtin the entity admits at once runs
// without a pending-behaviour record (made only if the behaviour asks for
// it or the end needs one), in one flattened scheduler step; the camera
// bot's and the background camera's behaviour of every frame bypass the
// behaviour table; the service keeps the background entity and the
// background camera its behaviours' entities while the manager's
// membership stays; the background camera walks a flat table of its
// registry, keeps each entry's mode as a small id (texts compared in
// place), reads each behaviour's three state answers in one call and keeps
// the active entry; the swing keeps the core camera service with the
// manager's registration stamp (ServiceManager::GetRegistrationStamp), turns
// its blend's ends into quaternions once a move and takes the arc cosine
// of its arrival test only near the arrival angle (the loop as the tick);
// the framing reads its record's fixed fields in place and keeps its spans'
// storage. Tried in earlier passes and not kept: the admitted call not
// flattened (50 instructions more a tick); the holds kept in the call's
// record (no change); the framing's stream calls made first (40 more); the
// entity's call testing the handle's currency before its finding (one push
// fewer, merged by the compiler); the idle entry's refresh as a road of its
// own (4,001 instructions against 3,941); the flow's name compared where the
// flow keeps it (3,160 against 3,155); the controllers' rules as selects
// without jumps (slower: the selects put the compares on the chain); the
// three bots' controllers stepped in one pass, the background camera's
// entries with their fields side by side (no faster).
// The show lights (128 lights, each a lamp and a halo, and their verse set
// of 8 sequences of 4 behaviours, as bench_ShowLightsUpdate has them) are
// added to the kit frame: the system's frame step (the sequences stepping
// their behaviours through the entities' behaviour calls, then the
// renderer's constants and culling of the 256 light objects) before each
// draw, and the 256 objects in the frame, 365 draws
// (show_lights_share_of_60Hz: the step's own time over 16.7 ms, goal at
// most 0.012). Its floor is BM_VenueFrameShowLightObjects: the same kit
// frame with the same 256 objects, the lights' own scenes prepared by the
// same renderer (their materials, depth test without depth write, four
// colour constants each) and given their constants by three steps before
// the run, drawn through the same frame and renderer with no step of the
// lights in the run; it checks that it draws as many a frame as the lit
// frame drew before its run (365) and skips otherwise. It bounds ours: the
// lit frame draws those very objects with those materials and states, so
// whatever it takes beyond the floor is the lights' step and the constants
// it writes, the system's own work; the goal, 0.5x, is that the step at
// most doubles the frame that draws its objects. The kit frame alone, the
// yardstick before, is printed against it without a goal: it draws 256
// fewer objects (the floor itself is 0.30x-0.31x of it), so it weighed the
// renderer's draws of the lights' objects, not the least the lights must
// do. Where it stands (Release, core 7, alternating with main's build and
// with main's tree carrying this floor in the same minutes; five runs at
// load 8-9, four at load 10-12): 0.76x-0.82x of the floor (goal 0.5x: met;
// main's tree 0.74x-0.89x, most 0.75x-0.78x), 227-255 us against 176-198
// us (main 261-317 us, its floor 196-246 us), the kit frame 54-62 us (main
// 60-72), the step 0.0030-0.0033 of 16.7 ms (main 0.0037-0.0045); against
// the kit frame 0.22x-0.25x, as on main. The last pass took the frame from
// some 262 us to some 233 us: a node's child and a counted list's entry
// are read through the array's base (the array's GetAt handed out a
// counted copy, two atomic counts for every child of every walk of the
// tree and every scene of every view), some 15 us of the floor and 4 of
// the kit frame; a swing keeps its ends' quaternions through a move, made
// again when either direction differs by a bit, so a frame of a move no
// longer turns two sets of Euler angles into matrices and quaternions a
// light (the step 0.0038 to 0.0030 of 16.7 ms, some 13 us). A profile of
// the lit frame now (perf, cpu-clock samples, core 7): the draw 72 % (the
// shader's draws 54 %: its constants 17 %, the submesh's streams and
// indices 11 %, the model transform 5 %; culling 12 %), the step 20 % (the
// behaviour calls 11 %, the swing's own step 6.5 %, of it its slerp and
// Euler angles 3.6 %; the renderer's constants and culling 4.4 %).
// The full frame: the kit frame with the show lights, the post effects
// and 2,048 fans (8 characters of 3 clips each in one box before the
// stage, their meshes written from the crowd's kernel each frame, the
// kernel on the caller's thread: one core), as a share of 16.7 ms (goal at
// most 0.40) and its draws against the frame's budget (120 for the
// highway and its items; the lights and the fans add theirs).
// crowd_share_of_60Hz is the crowd's own step (update, kernel, meshes).
// Where it stands (Release, one core, a loaded shared machine): 1.66-1.92
// ms, 0.10-0.12 of 16.7 ms; 402 draws (109 the highway's, 256 the
// lights', 13 the chain's passes, 24 the fans' meshes, one a clip); the
// crowd's step 0.008-0.009 of 16.7 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "KyDX9EngineScope.h"
#include "platform/gpu/SimulatedDevice.h"
#include "RatioReporter.h"
#include "ShowLightsWorld.h"
#include "game/presentation/showlights/ShowLightsRenderer.h"
#include "engine/main/render/KyCamera.h"
#include "engine/main/render/frame/KyRenderFrame.h"
#include "engine/main/render/frame/KyRenderStep.h"
#include "engine/main/render/frame/KyViewRenderClick.h"
#include "engine/main/render/processors/KyShaderSortProcessor.h"
#include "engine/mesh/mesh/KyMeshProcesses.h"
#include "engine/main/image/KyPixelData.h"
#include "engine/main/render/KySourceTexture.h"
#include "game/presentation/cameras/CameraBGAnimated.h"
#include "game/presentation/cameras/CameraBGAshamed.h"
#include "game/presentation/cameras/CameraBGBuildUp.h"
#include "game/presentation/cameras/CameraBGCustomize.h"
#include "game/presentation/cameras/CameraBGDebug.h"
#include "game/presentation/cameras/CameraBGPanning.h"
#include "game/presentation/cameras/CameraBackground.h"
#include "game/presentation/cameras/CameraBot.h"
#include "game/presentation/cameras/CameraModels.h"
#include "game/presentation/cameras/CameraService.h"
#include "game/presentation/cameras/CameraSession.h"
#include "game/presentation/cameras/CameraTransforms.h"
#include "game/presentation/tests/cameras/CameraTickWorld.h"
#include "CrowdBenchFans.h"
#include "game/presentation/crowd/CrowdMesh.h"
#include "game/presentation/crowd/CrowdMeshModifier.h"
#include "game/presentation/crowd/CrowdSystem.h"
#include "game/presentation/materials/GameMaterials.h"
#include "game/presentation/materials/MaterialLibrary.h"
#include "game/presentation/render/PostEffectBloomGlow.h"
#include "game/presentation/render/ObjectsSpecialEffects.h"
#include "game/presentation/render/PostEffectFinish.h"
#include "game/presentation/render/PostEffects.h"
#include "game/presentation/render/RenderFrame.h"
#include "game/presentation/render/RenderLayers.h"
#include "runtime/tiv/render/RenderService.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Models/FlatModelManager.h"
#include "runtime/tun/Models/FlatModelReader.h"
#include "runtime/tun/Models/ModelTraits.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "runtime/tun/Scheduler/Scheduler.h"
#include "tools/highwaykit/HighwayKit.h"
#include "tov/Math/Quaternion.h"
#include "tov/Math/Random.h"
#include "tov/Messages/MessageService.h"
#include "tov/Object/SmartPointer.h"
#include "tov/Services/ServiceManager.h"
#include "tov/Streams/DataStream.h"

namespace {

// A small 16:9 back buffer: the simulating device clears its targets in
// memory (whole rows at the memory's speed, nothing where a target already
// holds the value), and at 1280 x 720 the frames' clears of full-size
// targets (some 6 MB a frame for the objects special effects alone) and the
// chain's copies would weigh the memory's speed, which a card's clears do
// not, rather than the frame's own work (culling, sorting, the renderer's
// 100 draws).
constexpr uint32_t kWidth = 128, kHeight = 72;
constexpr int kGems = 85, kBeatLines = 15;
constexpr float kFrame = 1.0f / 60.0f;

// Every entity of the bench is drawn in the main view.
class MainLayer : public ITQSceneRecords {
public:
    bool FindRenderLayer(tun::EntityID, uint32_t& layer) const override {
        layer = kTQLayerMain;
        return true;
    }
};

// The scenes of one frame, each an entity's root, updated once.
std::vector<KyPointer<KyNode>> KitScenes() {
    std::vector<KyPointer<KyNode>> scenes;
    scenes.push_back(highwaykit::BuildHighway(false, false, 24));
    for (int s = 0; s < 6; ++s) {
        KyPointer<KyNode> string = highwaykit::BuildString(24);
        string->SetTranslate(highwaykit::KitPoint(0.0f, highwaykit::kStringSpacing * float(s), 0.0f));
        scenes.push_back(string);
    }
    scenes.push_back(highwaykit::BuildBody(6));
    const float colours[6][3] = {{0.9f, 0.1f, 0.1f}, {0.9f, 0.85f, 0.1f}, {0.15f, 0.35f, 0.95f},
                                 {0.95f, 0.5f, 0.1f}, {0.1f, 0.8f, 0.2f},  {0.6f, 0.2f, 0.85f}};
    for (int g = 0; g < kGems; ++g) {
        const int string = g % 6;
        KyPointer<KyNode> gem = highwaykit::BuildGemShape("Gem", colours[string][0], colours[string][1],
                                                          colours[string][2]);
        const float fret = float(1 + (g * 7) % 12);
        gem->SetTranslate(highwaykit::KitPoint(highwaykit::FretBarX(int(fret)) - 1.5f, float(string),
                                               highwaykit::kHighwayDepth * float(g) / float(kGems)));
        scenes.push_back(gem);
    }
    for (int b = 0; b < kBeatLines; ++b) {
        KyPointer<KyNode> line = highwaykit::BuildBar("BeatLine", highwaykit::kNotewayWidth * 6.0f, 0.1f, 0.55f,
                                                      0.55f, 0.6f);
        line->SetTranslate(highwaykit::KitPoint(30.0f, 0.0f, highwaykit::kHighwayDepth * float(b) / float(kBeatLines)));
        scenes.push_back(line);
    }
    for (KyPointer<KyNode>& scene : scenes) {
        scene->Update(0.0f, false);
        scene->UpdateProperties();
        scene->UpdateEffects();
    }
    return scenes;
}

// The program's highway camera: 60 degrees across the height of a 16:9
// picture, from behind the strings over the lanes.
void Aim(KyCamera* camera) {
    const float halfHeight = 0.57735f;
    KyFrustum frustum;
    frustum.Set(-halfHeight * 16.0f / 9.0f, halfHeight * 16.0f / 9.0f, halfHeight, -halfHeight, 0.5f, 1000.0f,
                false);
    camera->SetViewFrustum(frustum);
    camera->SetTranslate(highwaykit::KitPoint(30.0f, 40.0f, -60.0f));
    camera->Update(0.0f, true);
    camera->LookAtWorldPoint(highwaykit::KitPoint(30.0f, 0.0f, 120.0f), KyPoint3{0.0f, 0.0f, 1.0f});
    camera->Update(0.0f, true);
}

uint32_t DrawCount(KyDX9Renderer* renderer) {
    gpu::SimulatedDevice* device = gpu::AsSimulated(renderer->GetD3DDevice());
    return device != nullptr ? device->drawCount : 0;
}

void Report(benchmark::State& state, KyDX9Renderer* renderer, uint32_t drawsBefore, uint32_t drawn) {
    const double frames = double(state.iterations());
    state.counters["draw_calls"] = double(DrawCount(renderer) - drawsBefore) / frames;
    state.counters["objects_drawn"] = double(drawn);
    state.counters["frame_share_of_60Hz"] =
        benchmark::Counter(frames / 60.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations());
}

void BM_VenueFrameKitHighwayDenseChart(benchmark::State& state) {
    bench::KyDX9EngineScope engine(kWidth, kHeight);
    if (!engine.renderer || DrawCount(engine.renderer) != 0 || gpu::AsSimulated(engine.renderer->GetD3DDevice()) == nullptr) {
        state.SkipWithError("no simulating device");
        return;
    }
    {
        tov::SmartPointer<RenderService> service = new RenderService();
        service->SetRenderer(engine.renderer);
        MainLayer records;
        KyPointer<TQRenderFrame> frame = TQRenderFrame::Create(service, &records);
        if (!frame) {
            state.SkipWithError("the render frame was not made");
            return;
        }
        frame->SetPreLoadFinished(true);
        Aim(frame->GetRecord()->GetCamera());
        std::vector<KyPointer<KyNode>> scenes = KitScenes();
        tun::EntityID entity = 1;
        for (KyPointer<KyNode>& scene : scenes) frame->AddEntitySceneRoot(entity++, scene);
        float t = 0.0f;
        for (int i = 0; i < 3; ++i) frame->Draw(t += kFrame);
        const uint32_t drawn = frame->GetClick0()->GetNumObjectsDrawn();
        if (drawn == 0) {
            state.SkipWithError("the frame drew nothing of the highway");
            return;
        }
        const uint32_t before = DrawCount(engine.renderer);
        for (auto _ : state)
            if (!frame->Draw(t += kFrame)) state.SkipWithError("a frame was not drawn");
        Report(state, engine.renderer, before, drawn);
        for (KyPointer<KyNode>& scene : scenes) frame->RemoveEntitySceneRoot(--entity, scene);
        frame = nullptr;
        service = nullptr;
    }
}

// The post effects as the venue frames use them: the bloom at strength 1,
// every other setting at its default.
std::unique_ptr<PostEffectManager> BloomAtOne() {
    auto manager = std::make_unique<PostEffectManager>();
    manager->SetSettingsReader([](const char* key, std::string& value) {
        if (std::string(key) != "PostEffect.BloomStrength") return false;
        value = "1";
        return true;
    });
    return manager;
}

// The same frame with the post effects: the depth pass, the background
// into the scene target and the chain of bloom and glow into the output.
void BM_VenueFrameWithPostEffects(benchmark::State& state) {
    bench::KyDX9EngineScope engine(kWidth, kHeight);
    if (!engine.renderer || gpu::AsSimulated(engine.renderer->GetD3DDevice()) == nullptr) {
        state.SkipWithError("no simulating device");
        return;
    }
    {
        std::unique_ptr<PostEffectManager> manager = BloomAtOne();
        tov::SmartPointer<RenderService> service = new RenderService();
        service->SetRenderer(engine.renderer);
        MainLayer records;
        KyPointer<TQRenderFrame> frame = TQRenderFrame::Create(service, &records);
        PostEffectsStep* chain = frame ? frame->GetPostEffectsStep() : nullptr;
        if (chain == nullptr || manager->GetBloom() == nullptr || manager->GetGlow() == nullptr) {
            state.SkipWithError("the render frame was made without its post effects");
            return;
        }
        manager->StoreAndSetGlow(true, 0.5f);
        frame->SetPreLoadFinished(true);
        Aim(frame->GetRecord()->GetCamera());
        std::vector<KyPointer<KyNode>> scenes = KitScenes();
        tun::EntityID entity = 1;
        for (KyPointer<KyNode>& scene : scenes) frame->AddEntitySceneRoot(entity++, scene);
        float t = 0.0f;
        for (int i = 0; i < 3; ++i) frame->Draw(t += kFrame);
        const uint32_t drawn = frame->GetClick0()->GetNumObjectsDrawn();
        if (drawn == 0 || chain->GetPassCount() == 0) {
            state.SkipWithError("the frame drew nothing of the highway or of the chain");
            return;
        }
        const uint32_t before = DrawCount(engine.renderer);
        double chainSeconds = 0.0;
        for (auto _ : state) {
            if (!frame->Draw(t += kFrame)) state.SkipWithError("a frame was not drawn");
            chainSeconds += chain->GetRenderTime();
        }
        Report(state, engine.renderer, before, drawn);
        const double frames = double(state.iterations());
        state.counters["chain_share_of_60Hz"] = chainSeconds / frames * 60.0;
        state.counters["chain_passes"] = double(chain->GetPassCount());
        state.counters["glow_objects"] = double(manager->GetGlow()->GetObjectsDrawn());
        for (KyPointer<KyNode>& scene : scenes) frame->RemoveEntitySceneRoot(--entity, scene);
        frame = nullptr;
        service = nullptr;
        manager.reset();
        PostEffectTargets::Destroy();
        TQMaterialLibrary::Release();
    }
}

// The post-effects frame with the picture's finishing effects on as well:
// the camera filter's colour and saturation, the inverse screen and the
// split screen, one pass each after the bloom and glow (the zoom blur
// passes through, and the distortion has no object to draw). Weighed
// against the post-effects frame (goal: at least 0.9x);
// finishing_share_of_60Hz is the chain's time over 16.7 ms. Where it
// stands (Release, one core, a loaded shared machine, nine runs): 16
// passes, 0.93x-1.09x of the post-effects frame (0.56x-0.77x in two runs
// where the load rose between the rows), a chain of 0.0023-0.0024 of 16.7
// ms (0.0040-0.0043 in those two) against 0.0019-0.0027 without the
// finishing effects; 121-130 us a frame (1.19-1.70 ms while the simulating
// device cleared texel by texel).
void BM_VenueFrameWithFinishingEffects(benchmark::State& state) {
    bench::KyDX9EngineScope engine(kWidth, kHeight);
    if (!engine.renderer || gpu::AsSimulated(engine.renderer->GetD3DDevice()) == nullptr) {
        state.SkipWithError("no simulating device");
        return;
    }
    {
        std::unique_ptr<PostEffectManager> manager = BloomAtOne();
        tov::SmartPointer<RenderService> service = new RenderService();
        service->SetRenderer(engine.renderer);
        MainLayer records;
        KyPointer<TQRenderFrame> frame = TQRenderFrame::Create(service, &records);
        PostEffectsStep* chain = frame ? frame->GetPostEffectsStep() : nullptr;
        auto* filter = dynamic_cast<PostEffectCameraFilter*>(manager->GetEffect(PostEffectManager::kCameraFilter));
        PostEffect* inverse = manager->GetEffect(PostEffectManager::kInverseScreen);
        PostEffect* split = manager->GetEffect(PostEffectManager::kSplitScreen);
        PostEffect* zoom = manager->GetEffect(PostEffectManager::kZoomInBlur);
        if (chain == nullptr || filter == nullptr || inverse == nullptr || split == nullptr || zoom == nullptr) {
            state.SkipWithError("the render frame was made without its finishing effects");
            return;
        }
        manager->StoreAndSetGlow(true, 0.5f);
        filter->SwitchFromOptions(true);
        filter->SetSaturation(0.5f, 0.1f);
        inverse->SetEnabled(true);
        split->SetEnabled(true);
        zoom->SetEnabled(true);
        frame->SetPreLoadFinished(true);
        Aim(frame->GetRecord()->GetCamera());
        std::vector<KyPointer<KyNode>> scenes = KitScenes();
        tun::EntityID entity = 1;
        for (KyPointer<KyNode>& scene : scenes) frame->AddEntitySceneRoot(entity++, scene);
        float t = 0.0f;
        for (int i = 0; i < 3; ++i) frame->Draw(t += kFrame);
        const uint32_t drawn = frame->GetClick0()->GetNumObjectsDrawn();
        if (drawn == 0 || chain->GetPassCount() == 0) {
            state.SkipWithError("the frame drew nothing of the highway or of the chain");
            return;
        }
        const uint32_t before = DrawCount(engine.renderer);
        double chainSeconds = 0.0;
        for (auto _ : state) {
            if (!frame->Draw(t += kFrame)) state.SkipWithError("a frame was not drawn");
            chainSeconds += chain->GetRenderTime();
        }
        Report(state, engine.renderer, before, drawn);
        const double frames = double(state.iterations());
        state.counters["finishing_share_of_60Hz"] = chainSeconds / frames * 60.0;
        state.counters["chain_passes"] = double(chain->GetPassCount());
        for (KyPointer<KyNode>& scene : scenes) frame->RemoveEntitySceneRoot(--entity, scene);
        frame = nullptr;
        service = nullptr;
        manager.reset();
        PostEffectTargets::Destroy();
        TQMaterialLibrary::Release();
    }
}

// The highway's glow and fades in the post-effects frame, for one player
// and for two (a split frame, one set of effects each): every player's
// six kit strings glowing, its six pegs (string 2 played, so the peg glow
// blurs and lays its quads over the frame), the fade band and the
// instrument fade of the kit's body. Each iteration draws the frame twice,
// once with the effects and once with them disabled (its floor, measured
// alongside so the shared machine's load falls on both);
// effects_share_of_60Hz is the difference over 16.7 ms (goal: at most 0.02
// for each count of players). The time shown is the frame with the effects.
// In the split frame the two players' clicks have no cameras here (no
// camera service), so its floor draws no highway: the difference is still
// the effects' own. Where it stands (Release, one core, a loaded shared
// machine, eleven runs): one player 0.0030-0.0065, two 0.0052-0.0114 (the
// top of each range in runs where the load doubled the frame), within
// the goal (0.011-0.017 and 0.015-0.030 while the simulating device cleared
// texel by texel, 84 % of all the time). A profile after (perf, one
// player): the effects' clicks are some 17 % of the samples of a pair of
// frames; of them the engine's per-mesh work the passes ask for (the
// shaders prepared and looked up again as each mesh takes the effect's
// material and back, 20 % and 17 %, the properties refreshed, 15 %, shader
// constants, 6 %), the binds of the targets 7 %, their clears 2 %.
struct BenchEffectsPlayer {
    TQStringStateRecords states;
    TQHighwayPlayerRecord highway;
    TQEffectInstrumentData instrument;
    std::vector<KyPointer<KyNode>> scenes;  // strings, pegs, body
};

void FillEffectsPlayer(BenchEffectsPlayer& player, float across) {
    player.states.count = kTQEffectStrings;
    for (uint32_t s = 0; s < kTQEffectStrings; ++s) {
        KyPointer<KyNode> string = highwaykit::BuildString(24);
        string->SetTranslate(highwaykit::KitPoint(across, highwaykit::kStringSpacing * float(s), 0.0f));
        KyPointer<KyNode> peg = highwaykit::BuildPeg();
        peg->SetTranslate(highwaykit::KitPoint(across - 4.0f, highwaykit::kStringSpacing * float(s), -2.0f));
        TQStringStateRecord& record = player.states.records[s];
        record.active = true;
        record.scene = peg;
        std::copy(kTQStringGlowColors[s], kTQStringGlowColors[s] + 3, record.glowColor);
        record.glowState = s == 2 ? 2u : 0u;
        record.pegApplyAlpha[0] = 0.5f;
        record.pegApplyAlpha[1] = 1.0f;
        player.highway.strings[s].scene = string;
        player.scenes.push_back(string);
        player.scenes.push_back(peg);
    }
    KyPointer<KyNode> body = highwaykit::BuildBody(6);
    body->SetTranslate(highwaykit::KitPoint(across, 0.0f, 0.0f));
    player.highway.instrument = body;
    player.instrument.hasFirstFret = true;
    player.instrument.firstFret = tov::Point3{across + highwaykit::FretBarX(1), 0.0f, 0.0f};
    player.scenes.push_back(body);
    for (KyPointer<KyNode>& scene : player.scenes) {
        scene->Update(0.0f, false);
        scene->UpdateProperties();
        scene->UpdateEffects();
    }
}

void BM_VenueFrameWithObjectsSpecialEffects(benchmark::State& state) {
    const int players = int(state.range(0));
    bench::KyDX9EngineScope engine(kWidth, kHeight);
    if (!engine.renderer || gpu::AsSimulated(engine.renderer->GetD3DDevice()) == nullptr) {
        state.SkipWithError("no simulating device");
        return;
    }
    {
        std::unique_ptr<PostEffectManager> manager = BloomAtOne();
        tov::SmartPointer<RenderService> service = new RenderService();
        service->SetRenderer(engine.renderer);
        MainLayer records;
        KyPointer<TQRenderFrame> frame = TQRenderFrame::Create(service, &records);
        TQObjectsSpecialEffects* effects = frame ? frame->GetObjectsSpecialEffects() : nullptr;
        if (effects == nullptr || frame->GetPostEffectsStep() == nullptr) {
            state.SkipWithError("the render frame was made without its objects special effects");
            return;
        }
        manager->StoreAndSetGlow(true, 0.5f);
        frame->SetPreLoadFinished(true);
        Aim(frame->GetRecord()->GetCamera());
        if (players > 1) frame->EnterSplitScreen();
        std::vector<KyPointer<KyNode>> scenes = KitScenes();
        std::vector<std::unique_ptr<BenchEffectsPlayer>> kit;
        for (int p = 0; p < players; ++p) {
            kit.push_back(std::make_unique<BenchEffectsPlayer>());
            FillEffectsPlayer(*kit.back(), 40.0f * float(p));
            for (KyPointer<KyNode>& scene : kit.back()->scenes) scenes.push_back(scene);
        }
        tun::EntityID entity = 1;
        for (KyPointer<KyNode>& scene : scenes) frame->AddEntitySceneRoot(entity++, scene);
        effects->Enable(true);
        effects->SetPassesEnabled(true, true, true);
        for (const auto& player : kit)
            effects->AddPlayer(player.get(), &player->states, &player->highway, &player->instrument, nullptr, true);
        if (effects->GetPlayerCount() != uint32_t(players)) {
            state.SkipWithError("the effects did not take every player");
            return;
        }
        const tov::Point3 nearBar{30.0f, 0.0f, 0.0f}, spawn{30.0f, 0.0f, highwaykit::kHighwayDepth};
        auto draw = [&](bool on) {
            effects->Enable(on);
            if (on)
                for (const auto& player : kit) effects->UpdateFades(player.get(), nearBar, spawn, true, false, nearBar);
            return frame->Draw(1.0f);
        };
        for (int i = 0; i < 3; ++i) draw(true);
        if (effects->GetStringGlow(0)->GetActiveString() != 2) {
            state.SkipWithError("the played string's pegs were not drawn");
            return;
        }
        double on = 0.0, off = 0.0;
        for (auto _ : state) {
            const auto a = std::chrono::steady_clock::now();
            const bool drawnOn = draw(true);
            const auto b = std::chrono::steady_clock::now();
            const bool drawnOff = draw(false);
            const auto c = std::chrono::steady_clock::now();
            if (!drawnOn || !drawnOff) state.SkipWithError("a frame was not drawn");
            const double withEffects = std::chrono::duration<double>(b - a).count();
            on += withEffects;
            off += std::chrono::duration<double>(c - b).count();
            state.SetIterationTime(withEffects);
        }
        const double frames = double(state.iterations());
        state.counters["effects_share_of_60Hz"] = (on - off) / frames * 60.0;
        state.counters["floor_share_of_60Hz"] = off / frames * 60.0;
        state.SetItemsProcessed(state.iterations());
        effects->Enable(true);
        effects->ClearAll();
        for (KyPointer<KyNode>& scene : scenes) frame->RemoveEntitySceneRoot(--entity, scene);
        frame = nullptr;
        service = nullptr;
        manager.reset();
        PostEffectTargets::Destroy();
        TQMaterialLibrary::Release();
    }
}
BENCHMARK(BM_VenueFrameWithObjectsSpecialEffects)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The same scenes through the engine's one view click with the shader sort,
// in a frame of one step.
void BM_PlainClickKitHighwayDenseChart(benchmark::State& state) {
    bench::KyDX9EngineScope engine(kWidth, kHeight);
    if (!engine.renderer || gpu::AsSimulated(engine.renderer->GetD3DDevice()) == nullptr) {
        state.SkipWithError("no simulating device");
        return;
    }
    KyPointer<KyCamera> camera = new KyCamera();
    Aim(camera);
    KyPointer<Ky3DRenderView> view = new Ky3DRenderView(camera, new KyMeshCullingProcess(nullptr, nullptr), true);
    std::vector<KyPointer<KyNode>> scenes = KitScenes();
    for (KyPointer<KyNode>& scene : scenes) view->AppendScene(scene);
    KyPointer<KyViewRenderClick> click = new KyViewRenderClick();
    click->AppendRenderView(view);
    click->SetClearMode(KyRenderer::kClearAll);
    click->SetProcessor(new KyShaderSortProcessor(32, 37, 512, 128), nullptr);
    KyPointer<KyDefaultClickRenderStep> step = new KyDefaultClickRenderStep();
    step->AppendRenderClick(click);
    KyPointer<KyRenderFrame> frame = new KyRenderFrame(true);
    frame->AppendRenderStep(step);
    auto draw = [&] {
        frame->Draw();
        frame->Display();
        return true;
    };
    for (int i = 0; i < 3; ++i) draw();
    const uint32_t drawn = click->GetNumObjectsDrawn();
    const uint32_t before = DrawCount(engine.renderer);
    for (auto _ : state)
        if (!draw()) state.SkipWithError("a frame was not drawn");
    Report(state, engine.renderer, before, drawn);
}

//===-- The stage cameras' tick --------------------------------------------===//

using cameratick::kBots;
using cameratick::kRates;
using cameratick::Number;

// The session the cameras ask: a clock the bench moves, the frame's ids.
class BenchCameraSession : public ITQCameraSession {
public:
    bool IsPaused() const override { return false; }
    tun::EntityManager* GetEntityManager() const override { return entities; }
    tun::Entity* GetGameEntity() const override { return nullptr; }
    tun::Entity* GetCurrentFlowEntity() const override { return flow; }
    // The song plays from the first tick: the backdrop's behaviours wait
    // for it.
    double GetSongTime() const override { return now; }
    tun::EntityID SpawnEntityByModelName(const tov::utf8string&) override { return 0; }
    void AddEntityToList(tun::Entity*) override {}
    void RemoveEntityFromList(tun::Entity*) override {}
    double GetRealTime() const override { return now; }
    float GetClampedFrameTime() const override { return kFrame; }
    bool HasMainRenderTarget() const override { return true; }
    KyCamera* BindViewCamera(tun::EntityID) override { return camera; }
    tun::EntityID GetMainCamera() const override { return main; }
    void SetMainCamera(tun::EntityID id) override { main = id; }
    tun::EntityID GetPlayerCamera(int32_t player) const override {
        return player >= 1 && player <= kBots ? players[player - 1] : 0;
    }
    void SetPlayerCamera(int32_t player, tun::EntityID id) override {
        if (player >= 1 && player <= kBots) players[player - 1] = id;
    }
    tun::EntityID GetCameraBackground() const override { return background; }
    void SetCameraBackground(tun::EntityID id) override { background = id; }

    tun::EntityManager* entities = nullptr;
    tun::Entity* flow = nullptr;
    KyCamera* camera = nullptr;
    double now = 0.0;
    tun::EntityID main = 0, background = 0;
    tun::EntityID players[kBots] = {};
};

class QuietManager : public tov::ServiceManager {
protected:
    void SystemSleep(uint32_t) override {}
};

// Three bots and a background camera in a world of their own.
class CameraTickWorld {
public:
    bool Build(KyCamera* sceneCamera) {
        services = new QuietManager();
        messages = new tov::MessageService();
        entities = new tun::EntityManager();
        scheduler = new tun::Scheduler();
        models = new tun::FlatModelManager();
        services->SetFlags(tun::kRoleClient, true);
        services->RegisterSystemServiceDefault(tov::MessageService::kClassID, messages);
        services->RegisterSystemServiceDefault(tun::EntityManager::kClassID, entities);
        services->RegisterSystemServiceDefault(tun::Scheduler::kClassID, scheduler);
        services->RegisterSystemServiceDefault(tun::FlatModelManager::kClassID, models);
        if (!TQRegisterCameraModels(*models)) return false;
        services->RunUntilAllInitialized();
        session.entities = entities;
        session.camera = sceneCamera;
        TQSetCameraSession(&session);
        cameras = new TQCameraService();
        cameras->SetEntityManager(entities);

        if (!Load(cameratick::BotModel()) || !Load(cameratick::BackgroundModel())) return false;
        uint32_t modelId = cameratick::kFirstBehaviourModel;
        for (const cameratick::BackdropBehaviour& behaviour : cameratick::kBackdrop)
            if (!Load(cameratick::BehaviourModel(behaviour, modelId++))) return false;
        // A behaviour that does nothing, for the floor of the tick's three
        // behaviour calls.
        tun::RegisterNativeBehavior("BenchIdle", "Idle", &Idle);
        if (!Load("<model id=\"6120\" name=\"IdleBehaviour\"><behavior id=\"" + Number(kIdleBehaviour) +
                  "\" name=\"Idle\" type=\"C\" source=\"BenchIdle\"><trait value=\"Immediate\"/></behavior></model>"))
            return false;
        idle = Spawn("IdleBehaviour");
        if (idle == nullptr) return false;
        for (int i = 0; i < kBots; ++i) {
            tun::EntityPtr entity = Spawn(cameratick::kBotModel);
            TQCameraBot* camera = entity != nullptr ? CameraOf<TQCameraBot>(entity) : nullptr;
            if (camera == nullptr) return false;
            cameratick::FrameBot(entity.Get(), camera, static_cast<uint16_t>(i + 1));
            const bool active = true;
            entity->SetPropertyValue(ITQCameraImpl::kActiveProperty, &active, tun::BooleanType::kDataType);
            bots.push_back(camera);
            notesStreams.push_back(NotesOfBot(i));
            kept.push_back(entity);
        }
        tun::EntityPtr entity = Spawn(cameratick::kBackgroundModel);
        if (entity == nullptr || CameraOf<TQCameraBackground>(entity) == nullptr) return false;
        kept.push_back(entity);
        backdrop = CameraOf<TQCameraBackground>(entity);
        session.flow = entity.Get();
        if (!AddBackdropBehaviours(entity)) return false;
        for (int i = 0; i < kBots; ++i)
            if (cameras->GetActiveCameraEntity(static_cast<uint16_t>(i + 1)) != kept[i]->GetID()) return false;
        return cameras->GetBackgroundCamera() != 0;
    }

    // The swing has the backdrop and all six are registered.
    bool SwingFilms() const {
        if (backdrop == nullptr || backdrop->GetRegistry().size() != std::size(cameratick::kBackdrop)) return false;
        const tun::EntityID active = backdrop->GetActiveBehavior();
        return active != 0 && active == swing;
    }
    ~CameraTickWorld() {
        if (idle != nullptr) entities->RemoveEntity(idle.Get());
        idle = nullptr;
        for (const tun::EntityPtr& entity : kept) entities->RemoveEntity(entity.Get());
        kept.clear();
        bots.clear();
        if (cameras) cameras->OnShutdown();
        cameras = nullptr;
        if (services) services->ShutdownAndWait();
        TQSetCameraSession(nullptr);
    }

    // One frame: the notes move on, then the service's tick.
    void Tick() {
        session.now += kFrame;
        ++frame;
        const uint32_t record = (frame % kNoteFrames) * kNotesRecordBytes;
        for (size_t i = 0; i < bots.size(); ++i) {
            tov::DataStream& notes = *notesStreams[i];
            notes.Seek(record);
            bots[i]->InvokeBehavior(TQCameraBot::kFrameNotes, &notes);
        }
        cameras->OnTick();
    }

    // The coming notes' low and high points on the neck (no spans) of
    // kNoteFrames frames, one record after the other, written once: making
    // the stream is the director's work, not the tick's (written each frame
    // it was some 0.12 of the samples). The notes swing 8 units about the
    // neck's middle, each bot a phase of its own.
    static constexpr uint32_t kNoteFrames = 256;
    static constexpr uint32_t kNotesRecordBytes = 4 + 1 + 9 * 4 + 2;
    static std::unique_ptr<tov::DataStream> NotesOfBot(int bot) {
        auto notes = std::make_unique<tov::DataStream>(kNoteFrames * kNotesRecordBytes);
        for (uint32_t f = 0; f < kNoteFrames; ++f) {
            const float low = 8.0f * std::sin(0.02f * float(f) + float(bot));
            notes->WriteFloat32(0.0f);
            notes->WriteUInt8(0);
            for (const float v : {0.0f, low - 4.0f, 0.0f, 0.0f, low + 4.0f, 0.0f, 0.0f, 0.0f, 0.0f})
                notes->WriteFloat32(v);
            notes->WriteUInt16(0);
        }
        notes->Reset();
        return notes;
    }

    // Only the entity traffic the tick's rules ask each frame, with no
    // arithmetic and no behaviour call, through handles as the tick's: each
    // bot's position read and its position and direction written, the
    // background camera's and its six behaviours' membership checks, the
    // swing's read of the camera's position and its write of the camera's
    // placement. (The behaviours' state the camera reads from their
    // components, as the tick does.)
    void EntityTraffic() {
        for (int i = 0; i < kBots; ++i) {
            tun::Entity* bot = kept[static_cast<size_t>(i)].Get();
            TQPlacementHandles& handles = botPlacement[i];
            tov::Point3 position;
            bot->GetPropertyValue(handles.position, &position);
            position.y += 0.001f;
            bot->SetPropertyValue(handles.position, &position);
            const tov::Point3 direction{270.0f, 0.0f, 352.0f};
            bot->SetPropertyValue(handles.direction, &direction);
        }
        const uint64_t membership = entities->GetMembershipVersion();
        for (size_t b = kBots; b < kept.size(); ++b) benchmark::DoNotOptimize(membership == lookedUpAt[b]);
        tun::Entity* background = kept[kBots].Get();
        tov::Point3 position;
        background->GetPropertyValue(backgroundPlacement.position, &position);
        const tov::Point3 direction{0.0f, 0.0f, 40.0f};
        background->SetPropertyValue(backgroundPlacement.position, &position);
        background->SetPropertyValue(backgroundPlacement.direction, &direction);
    }

    // The entity traffic with the three behaviour calls the tick's rules ask
    // a frame (the service's check and call of the background camera's
    // Update, the camera's calls of the swing's Update and the follower's
    // Prepare), made through handles to a behaviour that does nothing: what
    // the tick costs before any camera work.
    void RequiredCalls() {
        EntityTraffic();
        tun::Entity* entity = idle.Get();
        if (entity->CanExecuteBehavior(idleCall)) entity->CallImmediateBehavior(idleCall, nullptr, 0, 0);
        entity->CallImmediateBehavior(idleCall, nullptr, 0, 0);
        entity->CallImmediateBehavior(idleCall, nullptr, 0, 0);
    }

    // The first bot has left its starting place (the tick moves cameras).
    bool BotMoved() const {
        tov::Point3 position{60.0f, 0.0f, 25.0f};
        kept[0]->GetPropertyValue(kTQPositionProperty, &position, tun::Point3Type::kDataType);
        return position.x != 60.0f || position.y != 0.0f || position.z != 25.0f;
    }

    tov::SmartPointer<TQCameraService> cameras;

private:
    bool Load(const std::string& xml) {
        tun::FlatModelReader reader(models);
        tun::FlatModelPtr model = reader.LoadText(xml.c_str(), "bench");
        return model != nullptr && models->AddModel(model);
    }
    tun::EntityPtr Spawn(const char* name) {
        tun::EntityPtr entity = models->FactoryEntity(name, 0, true);
        if (entity != nullptr && !entities->AddEntity(entity, nullptr)) return nullptr;
        return entity;
    }
    template <typename Component>
    Component* CameraOf(const tun::EntityPtr& entity) {
        tov::SmartPointer<tun::IBuiltinModel> found = entity->FindBuiltinModel(Component::kClassID);
        auto* component = tov::QueryInterfaceAs<Component>(found.Get());
        if (component != nullptr) component->SetCameraService(cameras.Get());
        return component;
    }

    // Spawns the six, points them at the camera and registers them; the
    // camera is bound and its ambient run starts.
    bool AddBackdropBehaviours(const tun::EntityPtr& camera) {
        for (const cameratick::BackdropBehaviour& b : cameratick::kBackdrop) {
            tun::EntityPtr entity = Spawn(b.model);
            if (entity == nullptr ||
                !cameratick::SetUpBackdropBehaviour(entity.Get(), b, camera->GetID(), cameras.Get(), swing))
                return false;
            kept.push_back(entity);
        }
        return backdrop != nullptr && cameratick::StartBackdrop(backdrop);
    }

    static constexpr tun::BehaviorID kIdleBehaviour = 0x6120A001;
    static void Idle(tun::Entity*, tov::DataStream*) {}
    tun::EntityPtr idle;
    tun::BehaviorHandle idleCall{kIdleBehaviour};
    TQPlacementHandles botPlacement[kBots];
    TQPlacementHandles backgroundPlacement;
    std::vector<uint64_t> lookedUpAt = std::vector<uint64_t>(16, 0);

    tov::SmartPointer<QuietManager> services;
    tov::SmartPointer<tov::MessageService> messages;
    tov::SmartPointer<tun::EntityManager> entities;
    tov::SmartPointer<tun::Scheduler> scheduler;
    tov::SmartPointer<tun::FlatModelManager> models;
    BenchCameraSession session;
    TQCameraBackground* backdrop = nullptr;
    tun::EntityID swing = 0;
    std::vector<TQCameraBot*> bots;
    std::vector<std::unique_ptr<tov::DataStream>> notesStreams;
    std::vector<tun::EntityPtr> kept;
    uint32_t frame = 0;
};

// The kit frame with the cameras' tick before each draw.
void BM_VenueFrameWithCameraTick(benchmark::State& state) {
    bench::KyDX9EngineScope engine(kWidth, kHeight);
    if (!engine.renderer || gpu::AsSimulated(engine.renderer->GetD3DDevice()) == nullptr) {
        state.SkipWithError("no simulating device");
        return;
    }
    {
        tov::SmartPointer<RenderService> service = new RenderService();
        service->SetRenderer(engine.renderer);
        MainLayer records;
        KyPointer<TQRenderFrame> frame = TQRenderFrame::Create(service, &records);
        if (!frame) {
            state.SkipWithError("the render frame was not made");
            return;
        }
        frame->SetPreLoadFinished(true);
        Aim(frame->GetRecord()->GetCamera());
        std::vector<KyPointer<KyNode>> scenes = KitScenes();
        tun::EntityID entity = 1;
        for (KyPointer<KyNode>& scene : scenes) frame->AddEntitySceneRoot(entity++, scene);
        {
            CameraTickWorld cameras;
            if (!cameras.Build(frame->GetRecord()->GetCamera())) {
                state.SkipWithError("the cameras were not made");
                return;
            }
            float t = 0.0f;
            for (int i = 0; i < 30; ++i) {
                cameras.Tick();
                frame->Draw(t += kFrame);
            }
            if (!cameras.BotMoved() || !cameras.SwingFilms()) {
                state.SkipWithError(cameras.BotMoved() ? "the swing does not film the backdrop" : "the tick moved no camera");
                return;
            }
            const uint32_t drawn = frame->GetClick0()->GetNumObjectsDrawn();
            const uint32_t before = DrawCount(engine.renderer);
            double tickSeconds = 0.0;
            for (auto _ : state) {
                const auto start = std::chrono::steady_clock::now();
                cameras.Tick();
                tickSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                if (!frame->Draw(t += kFrame)) state.SkipWithError("a frame was not drawn");
            }
            Report(state, engine.renderer, before, drawn);
            state.counters["camera_tick_share_of_60Hz"] = tickSeconds / double(state.iterations()) * 60.0;
        }
        for (KyPointer<KyNode>& scene : scenes) frame->RemoveEntitySceneRoot(--entity, scene);
        frame = nullptr;
        service = nullptr;
    }
}
BENCHMARK(BM_VenueFrameWithCameraTick)->Unit(benchmark::kMicrosecond);

//===-- The show lights -----------------------------------------------------===//

// The lights' scenes by entity and the frame's camera.
class LightScenes : public ITQShowLightsScene {
public:
    KyAVObject* GetSceneRoot(tun::EntityID light) override {
        const auto found = roots.find(light);
        return found != roots.end() ? found->second.Get() : nullptr;
    }
    KyCamera* GetBackgroundCamera() override { return camera; }
    std::map<tun::EntityID, KyPointer<KyNode>> roots;
    KyCamera* camera = nullptr;
};

// A lamp and a halo in a row of sixteen above the far end of the lanes.
KyPointer<KyNode> LightScene(uint32_t index) {
    KyPointer<KyNode> root = new KyNode();
    root->SetName(KyFixedString("ShowLight"));
    KyPointer<KyNode> lamp = highwaykit::BuildGemShape("Lamp", 1.0f, 1.0f, 1.0f);
    KyPointer<KyNode> halo = highwaykit::BuildGemShape("Halo", 1.0f, 1.0f, 1.0f);
    if (KyAVObject* quad = halo->GetObjectByName(KyFixedString("GemShape"))) quad->SetName(KyFixedString("PS_CameraHalo"));
    root->AttachChild(lamp);
    root->AttachChild(halo);
    root->SetTranslate(highwaykit::KitPoint(float(index % 16) * 4.0f, 20.0f, 200.0f + float(index / 16) * 10.0f));
    root->Update(0.0f, false);
    root->UpdateProperties();
    root->UpdateEffects();
    return root;
}

// The show lights in a frame: their renderer over the lights' scenes, each
// light's scene added to the frame under its entity.
struct FrameShowLights {
    TQShowLightsRenderer renderer;
    LightScenes lightScenes;
    bench::ShowLightsWorld lights;

    bool Build(TQRenderFrame& frame) {
        lightScenes.camera = frame.GetRecord()->GetCamera();
        renderer.SetScene(&lightScenes);
        if (!lights.Build(&renderer)) return false;
        for (uint32_t l = 0; l < lights.system->GetLightCount(); ++l) {
            const tun::EntityID id = lights.system->GetLight(l);
            lightScenes.roots[id] = LightScene(l);
            frame.AddEntitySceneRoot(id, lightScenes.roots[id]);
        }
        return true;
    }
};

// The kit frame with the show lights' 256 objects: with `step`, the
// lights' system steps every frame (its sequences and behaviours, then the
// renderer's constants) before the frame is drawn; without it the same
// objects, prepared and given their constants by the same steps before the
// run, are drawn as they stand, and the run checks that it drew as many a
// frame as the lit frame before it.
void ShowLightsFrame(benchmark::State& state, bool step) {
    bench::KyDX9EngineScope engine(kWidth, kHeight);
    if (!engine.renderer || gpu::AsSimulated(engine.renderer->GetD3DDevice()) == nullptr) {
        state.SkipWithError("no simulating device");
        return;
    }
    {
        tov::SmartPointer<RenderService> service = new RenderService();
        service->SetRenderer(engine.renderer);
        MainLayer records;
        KyPointer<TQRenderFrame> frame = TQRenderFrame::Create(service, &records);
        if (!frame) {
            state.SkipWithError("the render frame was not made");
            return;
        }
        frame->SetPreLoadFinished(true);
        Aim(frame->GetRecord()->GetCamera());
        std::vector<KyPointer<KyNode>> scenes = KitScenes();
        tun::EntityID entity = 1;
        for (KyPointer<KyNode>& scene : scenes) frame->AddEntitySceneRoot(entity++, scene);
        {
            FrameShowLights shown;
            if (!shown.Build(*frame)) {
                state.SkipWithError("the show lights were not made");
                return;
            }
            TQShowLightsRenderer& renderer = shown.renderer;
            LightScenes& lightScenes = shown.lightScenes;
            bench::ShowLightsWorld& lights = shown.lights;
            float t = 0.0f;
            uint32_t litDraws = 0;
            for (int i = 0; i < 3; ++i) {
                lights.Frame();
                const uint32_t drawsBefore = DrawCount(engine.renderer);
                frame->Draw(t += kFrame);
                litDraws = DrawCount(engine.renderer) - drawsBefore;
            }
            if (renderer.GetEntries().empty() || !renderer.GetEntries().back().prepared) {
                state.SkipWithError("the lights were not prepared");
                return;
            }
            const uint32_t drawn = frame->GetClick0()->GetNumObjectsDrawn();
            const uint32_t before = DrawCount(engine.renderer);
            double lightSeconds = 0.0;
            if (step) {
                for (auto _ : state) {
                    const auto start = std::chrono::steady_clock::now();
                    lights.Frame();
                    lightSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                    if (!frame->Draw(t += kFrame)) state.SkipWithError("a frame was not drawn");
                }
            } else {
                for (auto _ : state)
                    if (!frame->Draw(t += kFrame)) state.SkipWithError("a frame was not drawn");
            }
            Report(state, engine.renderer, before, drawn);
            if (step) {
                state.counters["show_lights_share_of_60Hz"] = lightSeconds / double(state.iterations()) * 60.0;
            } else if (DrawCount(engine.renderer) - before != uint64_t{litDraws} * state.iterations()) {
                state.SkipWithError("the lights' objects were not drawn as the lit frame draws them");
            }
            for (auto& [id, root] : lightScenes.roots) frame->RemoveEntitySceneRoot(id, root);
        }
        for (KyPointer<KyNode>& scene : scenes) frame->RemoveEntitySceneRoot(--entity, scene);
        frame = nullptr;
        service = nullptr;
        TQMaterialLibrary::Release();
    }
}

void BM_VenueFrameWithShowLights(benchmark::State& state) {
    ShowLightsFrame(state, true);
}

// The floor of the frame with the show lights: the kit frame and the
// lights' objects drawn through the same renderer, with no step of theirs.
void BM_VenueFrameShowLightObjects(benchmark::State& state) {
    ShowLightsFrame(state, false);
}

// Clip sheets as the engine's textures, made on the crowd's streaming
// thread as the game's loader makes them.
class SheetLoader : public ITQCrowdTextureLoader {
public:
    bool LoadClipTextures(const std::string&, TQCrowdTextureRef& first, TQCrowdTextureRef& second) override {
        first = std::make_shared<TQCrowdKyTexture>(Sheet());
        second = std::make_shared<TQCrowdKyTexture>(Sheet());
        return true;
    }

private:
    static KyTexture* Sheet() {
        KyPointer<KyPixelData> pixels = KyPixelData::Create(64, 32, KyPixelFormat::FMT_A8R8G8B8, 1);
        const bool preload = KySourceTexture::GetPreload();
        KySourceTexture::SetPreload(false);
        KyTexture* texture = KySourceTexture::Create(pixels, KyTexture::FormatRequest(), false);
        KySourceTexture::SetPreload(preload);
        return texture;
    }
};

// 2,048 fans before the stage, every clip resident, past the first
// crossfades; Frame is the session's crowd step.
struct CrowdScene {
    SheetLoader loader;
    TQCrowdSystem system{nullptr, &loader};
    TQCrowdMeshModifier modifier{system};
    TQCrowdScene scene{new CrowdMaterial()};
    std::shared_ptr<TQCrowdBox> box;  // the crowd holds its boxes weakly

    bool Build() {
        const KyPoint3 centre = highwaykit::KitPoint(30.0f, 0.0f, 600.0f);
        box = std::make_shared<TQCrowdBox>(TQCrowdBox{{800, 1400, 40}, {centre.x, centre.y, centre.z}, {}});
        bench::FillBenchCrowd(
            system, 3, 20.0f,
            [](int set, const std::string& name) { return "Data\\TQCrowd\\Windows\\fan" + std::to_string(set) + name; },
            box);
        scene.SetVisible(true);
        for (int frame = 0; frame < 30; ++frame) Frame();
        return system.FanSlots().size() == static_cast<size_t>(kCrowdMaxFans) && scene.DrawnFans() > 0;
    }
    void Frame() {
        system.Update(kFrame);
        modifier.SubmitTasks();
        scene.Refresh(modifier);
    }
};

// The full frame: highway, show lights, 2,048 fans and the post effects.
void BM_VenueFrameWithCrowd(benchmark::State& state) {
    bench::KyDX9EngineScope engine(kWidth, kHeight);
    if (!engine.renderer || gpu::AsSimulated(engine.renderer->GetD3DDevice()) == nullptr) {
        state.SkipWithError("no simulating device");
        return;
    }
    {
        std::unique_ptr<PostEffectManager> manager = BloomAtOne();
        tov::SmartPointer<RenderService> service = new RenderService();
        service->SetRenderer(engine.renderer);
        MainLayer records;
        KyPointer<TQRenderFrame> frame = TQRenderFrame::Create(service, &records);
        if (!frame || frame->GetPostEffectsStep() == nullptr) {
            state.SkipWithError("the render frame was made without its post effects");
            return;
        }
        manager->StoreAndSetGlow(true, 0.5f);
        frame->SetPreLoadFinished(true);
        Aim(frame->GetRecord()->GetCamera());
        std::vector<KyPointer<KyNode>> scenes = KitScenes();
        tun::EntityID entity = 1;
        for (KyPointer<KyNode>& scene : scenes) frame->AddEntitySceneRoot(entity++, scene);
        {
            FrameShowLights shown;
            if (!shown.Build(*frame)) {
                state.SkipWithError("the show lights were not made");
                return;
            }
            LightScenes& lightScenes = shown.lightScenes;
            bench::ShowLightsWorld& lights = shown.lights;
            auto crowd = std::make_unique<CrowdScene>();
            if (!crowd->Build()) {
                state.SkipWithError("the crowd was not made");
                return;
            }
            const tun::EntityID crowdEntity = 900000;
            KyPointer<KyNode> crowdRoot = crowd->scene.Root();
            frame->AddEntitySceneRoot(crowdEntity, crowdRoot);
            float t = 0.0f;
            for (int i = 0; i < 3; ++i) {
                lights.Frame();
                crowd->Frame();
                frame->Draw(t += kFrame);
            }
            const uint32_t drawn = frame->GetClick0()->GetNumObjectsDrawn();
            const uint32_t before = DrawCount(engine.renderer);
            double crowdSeconds = 0.0;
            for (auto _ : state) {
                lights.Frame();
                const auto start = std::chrono::steady_clock::now();
                crowd->Frame();
                crowdSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                if (!frame->Draw(t += kFrame)) state.SkipWithError("a frame was not drawn");
            }
            Report(state, engine.renderer, before, drawn);
            state.counters["crowd_share_of_60Hz"] = crowdSeconds / double(state.iterations()) * 60.0;
            state.counters["fans_drawn"] = double(crowd->scene.DrawnFans());
            state.counters["fan_meshes"] = double(crowd->scene.DrawnMeshes());
            frame->RemoveEntitySceneRoot(crowdEntity, crowdRoot);
            crowdRoot = nullptr;
            crowd.reset();
            for (auto& [id, root] : lightScenes.roots) frame->RemoveEntitySceneRoot(id, root);
        }
        for (KyPointer<KyNode>& scene : scenes) frame->RemoveEntitySceneRoot(--entity, scene);
        frame = nullptr;
        service = nullptr;
        manager.reset();
        PostEffectTargets::Destroy();
        TQMaterialLibrary::Release();
    }
}
BENCHMARK(BM_VenueFrameWithCrowd)->Unit(benchmark::kMicrosecond);

// The cameras built and ticked past their first moves; false (and the
// bench skipped) when they could not be made.
bool BuildWarmCameras(benchmark::State& state, CameraTickWorld& cameras, KyCamera* sceneCamera) {
    if (!cameras.Build(sceneCamera)) {
        state.SkipWithError("the cameras were not made");
        return false;
    }
    for (int i = 0; i < 30; ++i) cameras.Tick();
    return true;
}

void BM_CameraServiceTick(benchmark::State& state) {
    KyPointer<KyCamera> sceneCamera = new KyCamera();
    CameraTickWorld cameras;
    if (!BuildWarmCameras(state, cameras, sceneCamera)) return;
    if (!cameras.BotMoved() || !cameras.SwingFilms()) {
        state.SkipWithError(cameras.BotMoved() ? "the swing does not film the backdrop" : "the tick moved no camera");
        return;
    }
    for (auto _ : state) cameras.Tick();
    state.SetItemsProcessed(state.iterations());
}

// What of the tick no camera code can take away: its entity traffic alone
// (no goal; weighed against the plain loop in the first comment).
void BM_CameraTickEntityTraffic(benchmark::State& state) {
    KyPointer<KyCamera> sceneCamera = new KyCamera();
    CameraTickWorld cameras;
    if (!BuildWarmCameras(state, cameras, sceneCamera)) return;
    for (auto _ : state) cameras.EntityTraffic();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CameraTickEntityTraffic)->Unit(benchmark::kMicrosecond);

// The entity traffic and the three behaviour calls (to a behaviour that does
// nothing): the floor of the tick under its rules (no goal; weighed against
// the plain loop in the first comment).
void BM_CameraTickRequiredCalls(benchmark::State& state) {
    KyPointer<KyCamera> sceneCamera = new KyCamera();
    CameraTickWorld cameras;
    if (!BuildWarmCameras(state, cameras, sceneCamera)) return;
    for (auto _ : state) cameras.RequiredCalls();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CameraTickRequiredCalls)->Unit(benchmark::kMicrosecond);

//===-- The plain loop: the tick's arithmetic on plain values ---------------===//
//
// Each frame the tick computes, for each of the three bots, the framing of
// the coming notes (the record's fields, the zoom from the notes' width, the
// focus point between the anchors), the time step, the two controllers
// (across and along the neck, with the blended rates kept) and the turn (its
// slerp and the transform's direction while it runs; once it is done, as it
// is after its first half second here, the basis direction written again);
// and for the background camera the availability tests of its six
// behaviours, the mode choice and the swing's step (the eased slerp between
// the start and the target, both turned into quaternions at the move's
// start, the direction of the rotation, the angle left (its arc cosine only
// near the arrival angle),
// the pause and, when it ends, the next pick with its draws and its
// rotations). The loop below does the same arithmetic on the same data with
// plain values in place of entities, property calls and behaviour calls, and
// nothing else: whatever the tick takes beyond it is the cost of keeping the
// cameras' state in entities and talking to the behaviours through the
// engine.

struct PlainController {
    tov::Point3 direction;
    float acceleration = 0.0f;
    float deceleration = 0.0f;
    float reverseDeceleration = 0.0f;
    bool coasting = false;
    float speed = 0.0f;
};
struct PlainTuning {
    float accelerationNear, accelerationFar, decelerationNear, decelerationFar, reverseNear, reverseFar,
        referenceDistance;
};
float PlainLength(const tov::Point3& a) {
    return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
}
float PlainLerp(float a, float b, float t) {
    return a + t * (b - a);
}
bool PlainFinite(const tov::Point3& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// The bot's controller step, rule for rule.
// Written into its callers, as the bot writes its own step (see the first
// comment).
[[gnu::always_inline]] inline tov::Point3 PlainStep(PlainController& c, const PlainTuning& t, tov::Point3 delta,
                                                     tov::Point3 position, tov::Point3 target, float dt) {
    tov::Point3 heading = delta;
    float distance = PlainLength(heading);
    tov::Point3 unit = distance > 1e-6f ? heading * (1.0f / distance) : tov::Point3{};
    const float r = t.referenceDistance != 0.0f ? distance / t.referenceDistance : 0.0f;
    const float acceleration = PlainLerp(t.accelerationNear, t.accelerationFar, r);
    const float deceleration = PlainLerp(t.decelerationNear, t.decelerationFar, r);
    const float reverse = PlainLerp(t.reverseNear, t.reverseFar, r);
    c.acceleration = acceleration;
    c.deceleration = deceleration;
    c.reverseDeceleration = reverse;
    c.coasting = false;
    if (c.speed > 0.0f && (c.direction.x * unit.x + c.direction.y * unit.y + c.direction.z * unit.z) <= 0.0f) {
        c.speed -= dt * (distance != 0.0f ? reverse : t.reverseFar);
        if (c.speed > 0.0f) {
            unit = c.direction;
            c.coasting = true;
            if (distance == 0.0f) {
                heading = c.direction;
                distance = PlainLength(heading);
            }
        } else {
            c.speed = 0.0f;
        }
    }
    if (distance <= 0.0f) {
        c.speed = 0.0f;
        return position;
    }
    c.direction = unit;
    const float s = c.speed;
    c.speed = (s <= 0.0f || s * s <= distance * deceleration) ? s + dt * acceleration
                                                              : std::max(0.0f, s - dt * deceleration);
    const tov::Point3 move = unit * (dt * c.speed);
    return PlainLength(move) <= distance ? tov::Point3{position.x + move.x, position.y + move.y, position.z + move.z}
                                         : target;
}

// One bot: what its framing left, its place and its motion state.
struct PlainBot {
    const TQCameraBot::PresetRow* preset = &TQCameraBot::kPresets[0];
    tov::Point3 nearAnchor, farAnchor;
    float neckLow = 0.0f, neckHigh = 0.0f, neckMiddle = 0.0f;
    float offsetZoom0 = 0.0f, offsetZoom1 = 0.0f;
    bool tracking = false;
    tov::Point3 position{60.0f, 0.0f, 25.0f};
    tov::Point3 direction, basisDirection;
    tov::Point3 focus;
    float focusHeight = 0.0f;
    PlainTuning side{}, neck{};
    PlainController sideController, neckController;
    double lastUpdate = 0.0;
    bool updated = false;
    bool turnActive = true, turnStarted = false;
    float turnLength = 0.0f, turnProgress = 0.0f, turnRate = 0.0f;
    tov::Point3 turnStart;

    // The bench's framing: the neck from -30 to 30 on y, right-handed.
    void Setup() {
        const TQCameraBot::PresetRow& p = *preset;
        const tov::Point3 reference{}, end1{0.0f, -30.0f, 0.0f}, end2{0.0f, 30.0f, 0.0f};
        farAnchor = {p[3], p[4], p[5]};
        nearAnchor = {p[0], p[1], p[2]};
        const tov::Point3 span{farAnchor.x - nearAnchor.x, farAnchor.y - nearAnchor.y, farAnchor.z - nearAnchor.z};
        const float farToReference = PlainLength(
            {farAnchor.x - reference.x, farAnchor.y - reference.y, farAnchor.z - reference.z});
        const float k = farToReference > 0.0f ? PlainLength(span) / farToReference : 1.0f;
        neckLow = farAnchor.y + (end1.y - farAnchor.y) * k;
        neckHigh = farAnchor.y + (end2.y - farAnchor.y) * k;
        neckMiddle = (neckLow + neckHigh) * 0.5f;
        offsetZoom0 = p[19];
        offsetZoom1 = p[20];
        direction = basisDirection = {p[6], p[7], p[8]};
        focus = position;
        side = {kRates[0], kRates[1], kRates[2], kRates[3], kRates[4], kRates[5], 20.0f};
        neck = {kRates[6], kRates[7], kRates[8], kRates[9], kRates[10], kRates[11], p[18]};
    }

    // The coming notes' record: the fixed fields, then the framing.
    void Frame(const float* record, uint8_t trackingRequest, uint16_t count) {
        const tov::Point3 low{record[1], record[2], record[3]}, high{record[4], record[5], record[6]};
        if (!PlainFinite(low) || !PlainFinite(high)) return;
        (void)count;  // no spans: each frame's record has none, as the tick's
        const TQCameraBot::PresetRow& p = *preset;
        const float width = high.y - low.y;
        const float zoomWidth = std::clamp((width - p[12]) / p[14], 0.0f, 1.0f);
        auto lowLimit = [this](float t) { return PlainLerp(neckLow, neckMiddle, t); };
        auto highLimit = [this](float t) { return PlainLerp(neckHigh, neckMiddle, t); };
        auto offset = [this](float t) { return PlainLerp(offsetZoom0, offsetZoom1, t); };
        const float y = std::min(highLimit(zoomWidth), std::max(lowLimit(zoomWidth), (low.y + high.y) * 0.5f));
        const float candidate = y + offset(zoomWidth);
        float zoom = zoomWidth;
        if (trackingRequest != 0 && tracking) {
            const float lag = std::max(std::max(0.0f, (candidate - width) - position.y),
                                       std::max(0.0f, position.y - (candidate + width)));
            const float lagZoom = p[17] > 0.0f ? std::clamp((lag - p[15]) / p[17], 0.0f, 1.0f) : 0.0f;
            zoom = std::clamp(zoomWidth + lagZoom, 0.0f, 1.0f);
        }
        focus.x = PlainLerp(nearAnchor.x, farAnchor.x, zoom);
        focus.z = PlainLerp(nearAnchor.z, farAnchor.z, zoom);
        focus.y = std::min(highLimit(zoom), std::max(lowLimit(zoom), y)) + offset(zoom);
        focusHeight = focus.y;
    }

    void Update(double now) {
        float dt = 0.0f;
        if (updated) dt = static_cast<float>(std::clamp(now - lastUpdate, 0.0, double{ITQCameraImpl::kMaxTimeStep}));
        lastUpdate = now;
        updated = true;
        if (dt == 0.0f) return;
        const tov::Point3 delta{focus.x - position.x, focus.y - position.y, focus.z - position.z};
        const tov::Point3 across = PlainStep(sideController, side, {delta.x, 0.0f, delta.z}, position,
                                             {focus.x, position.y, focus.z}, dt);
        const tov::Point3 along = PlainStep(neckController, neck, {0.0f, delta.y, 0.0f}, position,
                                            {position.x, focus.y, position.z}, dt);
        const tov::Point3 moved{across.x, along.y, across.z};
        if (PlainFinite(moved)) position = moved;
        Turn(delta, dt);
    }

    void Turn(const tov::Point3& delta, float dt) {
        if (!turnActive) {
            if (PlainFinite(basisDirection)) direction = basisDirection;
            return;
        }
        if (!turnStarted) {
            turnLength = PlainLength(delta);
            turnStart = direction;
            turnStarted = true;
            turnRate = side.accelerationFar;
            turnProgress = 0.0f;
        }
        turnProgress += turnRate * dt;
        const float f = turnLength > 0.0f ? std::clamp(turnProgress / turnLength, 0.0f, 1.0f) : 1.0f;
        tov::Quaternion from, to;
        from.FromRotation(TQDirectionToRotation(turnStart));
        to.FromRotation(TQDirectionToRotation(basisDirection));
        if (from.Dot(to) < 0.0f) to = -to;
        direction = TQRotationToDirection(tov::Quaternion::Slerp(f, from, to).ToRotation());
        if (f >= 1.0f) {
            turnActive = false;
            turnStarted = false;
        }
    }
};

// The background camera's six behaviours as their availability tests see
// them, and the swing.
struct PlainBackdrop {
    enum Kind { kSwing, kStreak, kLookAway, kFollow, kFocus, kHold };
    enum Mode { kAmbient, kStreakMode, kAshamed, kPresentation };
    struct Entry {
        Kind kind;
        int mode;
        bool enabled;
        bool prepared;
        bool active;
        bool available;
        int entryMode;
        const char* availableFor;  // null: no values
    };
    Entry entries[6] = {
        {kSwing, kAmbient, true, true, true, false, kAmbient, nullptr},
        {kStreak, kStreakMode, true, true, false, false, kAmbient, nullptr},
        {kLookAway, kAshamed, true, true, false, false, kAmbient, "Finale"},
        {kFollow, kPresentation, true, false, false, false, kAmbient, nullptr},
        {kFocus, kAmbient, false, false, false, false, kAmbient, nullptr},
        {kHold, kAmbient, true, true, false, false, kAmbient, nullptr},
    };
    bool cameraHeld = true;
    double songTime = 0.0;
    bool flow = true;
    const char* flowName = "";
    float eventWindow = 0.0f;
    bool debugActive = false;
    float cooldown = 0.0f;
    int mode = kAmbient, cooldownMode = -1;
    bool needChoice = false;

    // The swing's state and settings (as the bench sets them).
    tov::Point3 rotation{0.0f, 0.0f, 40.0f}, cameraPosition{0.0f, -300.0f, 120.0f}, cameraDirection;
    float rotationSpeed = 8.0f, arrivalAngle = 0.0f;
    tov::Point2 pauseRangeA{0.5f, 0.5f}, pauseRangeB{0.5f, 0.5f};
    float pauseFalloffA = 0.0f, pauseFalloffB = 0.0f;
    tov::Point2 zRanges[2] = {{-20.0f, -10.0f}, {10.0f, 20.0f}};
    int32_t zCount = 2, zIndex = -1;
    bool zFirst = true;
    bool phaseA = false;
    double pause = 0.0;
    bool targetPending = false, targetReady = false, moveBegun = false, moveStarted = false, moving = false;
    float blend = 0.0f, elapsed = 0.0f, duration = 0.0f, offset = 0.0f;
    tov::Matrix3 target = Identity(), start = Identity(), targetCopy = Identity();
    tov::Quaternion fromTurn, toTurn;
    tqpanning::ArrivalBand arrivalBand;

    static tov::Matrix3 Identity() {
        tov::Matrix3 m;
        m.MakeIdentity();
        return m;
    }
    bool Passes(const Entry& e) const {
        if (!flow) return false;
        return e.availableFor == nullptr || std::strcmp(e.availableFor, flowName) == 0;
    }
    bool Ready(const Entry& e) const {
        return cameraHeld && (e.kind == kFollow || e.kind == kFocus ? e.prepared : true);
    }
    bool Available(const Entry& e) const {
        switch (e.kind) {
            case kSwing:
            case kLookAway: return e.enabled && songTime > 0.0 && Passes(e);
            case kStreak: return e.enabled && (e.active || (eventWindow > 0.0f && Passes(e)));
            case kFollow: return false;  // no actors
            case kFocus: return e.enabled && flow;
            case kHold: return e.enabled && debugActive && Passes(e);
        }
        return false;
    }

    void Step(float frameTime) {
        if (cooldown > 0.0f) {
            cooldown -= frameTime;
            if (cooldown <= 0.0f) {
                cooldownMode = -1;
                cooldown = 0.0f;
            }
        }
        for (Entry& e : entries) {
            bool ready = Ready(e);
            if (!ready) {
                if (!cameraHeld) e.prepared = false;  // the follower's Prepare
                ready = Ready(e);
                e.available = ready;
            }
            if (ready) {
                e.available = Available(e);
                if (e.entryMode != e.mode) e.entryMode = e.mode;
            }
            if (e.kind == kSwing && e.available) e.available = e.enabled && e.active;
        }
        const Entry* candidate = nullptr;
        for (const Entry& e : entries) {
            if (!e.available || e.entryMode == kAmbient || e.entryMode == cooldownMode) continue;
            candidate = &e;
            if (mode == kAmbient || e.entryMode == mode) break;
        }
        if (candidate != nullptr ? candidate->entryMode != mode : mode != kAmbient) {
            mode = candidate != nullptr ? candidate->entryMode : kAmbient;
            needChoice = true;
        }
        Swing(frameTime);
    }

    void Pick() {
        const tov::Point3 angles = TQWrapAngles360(rotation);
        tov::Matrix3 base;
        base.FromEulerAnglesXYZ(angles.x * kTQDirectionToRadians, angles.y * kTQDirectionToRadians,
                                angles.z * kTQDirectionToRadians);
        phaseA = !phaseA;
        targetPending = targetReady = true;
        if (zFirst) {
            zIndex = tov::Rand() % zCount;
            zFirst = false;
        } else {
            const int32_t previous = zIndex;
            do zIndex = tov::Rand() % zCount;
            while (zIndex == previous);
        }
        const tov::Point2 zRange = zRanges[zIndex];
        const float zLow = tqpanning::RangeLow(zRange);
        const float draw = static_cast<float>(tov::Rand()) / static_cast<float>(tov::kRandMax);
        offset = tqpanning::SwingFraction(draw) * (tqpanning::RangeHigh(zRange) - zLow);
        const float z = zLow + offset;
        const float v = static_cast<float>(tov::Rand()) / static_cast<float>(tov::kRandMax);
        const float second = 0.0f + v * 0.0f;  // no xy ranges: (0, 0)
        tov::Matrix3 turnX, turnY, turnZ;
        turnX.MakeXRotation(second * kTQDirectionToRadians);
        turnY.MakeYRotation(0.0f);
        turnZ.MakeZRotation(z * kTQDirectionToRadians);
        target = (turnX * turnY * turnZ) * base;
        const float w = static_cast<float>(tov::Rand()) / static_cast<float>(tov::kRandMax);
        pause = phaseA ? tqpanning::PauseOf(pauseRangeA, pauseFalloffA, offset, w)
                       : tqpanning::PauseOf(pauseRangeB, pauseFalloffB, offset, w);
    }

    void Swing(float frameTime) {
        const float dt = std::clamp(std::isfinite(frameTime) ? frameTime : 0.0f, 0.0f, tqpanning::kLongestStep);
        if (targetPending) {
            if (targetReady) {
                // No camera node in the bench's world: the move starts from
                // the identity, as the tick's does.
                start = Identity();
                blend = 0.0f;
                moveBegun = true;
                targetCopy = target;
                elapsed = 0.0f;
                duration = tqpanning::MoveDuration(tqpanning::AngleBetweenXAxes(start, target), rotationSpeed);
                fromTurn.FromRotation(start);
                toTurn.FromRotation(targetCopy);
                if (fromTurn.Dot(toTurn) < 0.0f) fromTurn = -fromTurn;
                moving = moveStarted = true;
            }
            targetPending = false;
        }
        if (moving) {
            if (!moveStarted) {
                moving = false;
            } else {
                elapsed = std::clamp(elapsed + dt, 0.0f, duration);
                blend = tqpanning::EaseBlend(elapsed, duration);
                const tov::Matrix3 turned = tov::Quaternion::Slerp(blend, fromTurn, toTurn).ToRotation();
                cameraDirection = TQRotationToDirection(turned);
                const float arrival = std::max(arrivalAngle, 0.0f);
                if (!(arrival == arrivalBand.degrees)) arrivalBand = tqpanning::ArrivalBandOf(arrival);
                moving = blend < 1.0f && tqpanning::XAxesApart(targetCopy, turned, arrivalBand);
            }
        }
        if (moveBegun && !moving) {
            targetPending = targetReady = moveBegun = moveStarted = false;
            target = start = Identity();
            blend = elapsed = duration = 0.0f;
        }
        if (!targetReady && !moveStarted) {
            pause -= dt;
            if (pause < 0.0) Pick();
        }
    }
};

void BM_PlainCameraTick(benchmark::State& state) {
    PlainBot bots[kBots];
    for (PlainBot& bot : bots) bot.Setup();
    PlainBackdrop backdrop;
    backdrop.Pick();
    // The same records as the tick's bots: the fixed fields of each frame's
    // record worked out before the run, as the bots' streams are.
    constexpr uint32_t kFrames = CameraTickWorld::kNoteFrames;
    std::vector<float> records(kFrames * kBots * 9);
    for (uint32_t f = 0; f < kFrames; ++f)
        for (int i = 0; i < kBots; ++i) {
            const float low = 8.0f * std::sin(0.02f * float(f) + float(i));
            float* r = &records[(f * kBots + i) * 9];
            const float values[9] = {0.0f, 0.0f, low - 4.0f, 0.0f, 0.0f, low + 4.0f, 0.0f, 0.0f, 0.0f};
            std::copy(values, values + 9, r);
        }
    double now = 0.0;
    uint32_t frame = 0;
    auto tick = [&] {
        now += kFrame;
        ++frame;
        const float* record = &records[(frame % kFrames) * kBots * 9];
        for (int i = 0; i < kBots; ++i) bots[i].Frame(record + i * 9, 0, 0);
        for (PlainBot& bot : bots) bot.Update(now);
        backdrop.songTime = now;
        backdrop.Step(kFrame);
    };
    // Past the bots' first turn and the swing's first pick, as the tick.
    for (int i = 0; i < 30; ++i) tick();
    for (auto _ : state) {
        tick();
        benchmark::DoNotOptimize(bots);
        benchmark::DoNotOptimize(backdrop);
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

// Each round's least time a row (see the top).
constexpr double kRoundTime = 0.05;

int main(int argc, char** argv) {
    // The frames weighed against one another in alternating short rounds
    // too, each beside its anchor (see the top).
    bench::RegisterRounds({{"BM_PlainClickKitHighwayDenseChart", BM_PlainClickKitHighwayDenseChart},
                           {"BM_VenueFrameKitHighwayDenseChart", BM_VenueFrameKitHighwayDenseChart},
                           {"BM_VenueFrameWithPostEffects", BM_VenueFrameWithPostEffects},
                           {"BM_VenueFrameWithFinishingEffects", BM_VenueFrameWithFinishingEffects},
                           {"BM_VenueFrameShowLightObjects", BM_VenueFrameShowLightObjects},
                           {"BM_VenueFrameWithShowLights", BM_VenueFrameWithShowLights}},
                          11, kRoundTime, benchmark::kMicrosecond);
    return bench::RunWithRatios(
        argc, argv,
        {{bench::RoundName("BM_VenueFrameKitHighwayDenseChart", kRoundTime),
          bench::RoundName("BM_PlainClickKitHighwayDenseChart", kRoundTime), 0.8, true},
         // The chain at 3 % of 16.7 ms over a frame of some 5 %.
         {bench::RoundName("BM_VenueFrameWithPostEffects", kRoundTime),
          bench::RoundName("BM_VenueFrameKitHighwayDenseChart", kRoundTime), 0.6, true},
         // Four more quad passes over the post-effects frame.
         {bench::RoundName("BM_VenueFrameWithFinishingEffects", kRoundTime),
          bench::RoundName("BM_VenueFrameWithPostEffects", kRoundTime), 0.9, true},
         // The tick at most twice the plain loop of its arithmetic, the two in
         // alternating short rounds (see the top).
         bench::PairedRounds({"BM_CameraServiceTick", BM_CameraServiceTick},
                             {"BM_PlainCameraTick", BM_PlainCameraTick}, 0.5, 21, kRoundTime,
                             benchmark::kMicrosecond),
         // The lights' step at most doubles the frame that draws their objects.
         {bench::RoundName("BM_VenueFrameWithShowLights", kRoundTime),
          bench::RoundName("BM_VenueFrameShowLightObjects", kRoundTime), 0.5, true},
         // The lights' step and their 256 objects on top of the kit frame: shown only.
         {bench::RoundName("BM_VenueFrameWithShowLights", kRoundTime),
          bench::RoundName("BM_VenueFrameKitHighwayDenseChart", kRoundTime), 0.0, true}});
}
