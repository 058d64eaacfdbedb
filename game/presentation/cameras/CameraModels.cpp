// The camera classes' builtin-model registration.
#include "game/presentation/cameras/CameraModels.h"

#include "game/presentation/cameras/Camera.h"
#include "game/presentation/cameras/CameraBackground.h"
#include "game/presentation/cameras/CameraBGAnimated.h"
#include "game/presentation/cameras/CameraBGAshamed.h"
#include "game/presentation/cameras/CameraBGBuildUp.h"
#include "game/presentation/cameras/CameraBGCustomize.h"
#include "game/presentation/cameras/CameraBGDebug.h"
#include "game/presentation/cameras/CameraBGPanning.h"
#include "game/presentation/cameras/CameraBot.h"
#include "game/presentation/cameras/CameraDebug.h"
#include "game/presentation/cameras/CameraScripted.h"
#include "runtime/tun/Models/FlatModelManager.h"

// Hands the flat-model manager a name, a model id and a Create function for each camera class and
// each background behaviour. Only the function pointers are passed, so no camera is constructed
// here. The results are gathered into one flag, which says that something failed but not which
// model it was.
bool TQRegisterCameraModels(tun::FlatModelManager& models) {
    bool all = true;
    // The &= always evaluates its right side, so a failed registration does not stop the ones
    // after it; a chain of && would skip the rest. Once false, the flag stays false: true & false
    // & true is false.
    all &= models.RegisterBuiltinModel("TQCamera", TQCamera::kModelID, &TQCamera::Create);
    all &= models.RegisterBuiltinModel("TQCameraBot", TQCameraBot::kModelID, &TQCameraBot::Create);
    all &= models.RegisterBuiltinModel("TQCameraScripted", TQCameraScripted::kModelID,
                                       &TQCameraScripted::Create);
    all &= models.RegisterBuiltinModel("TQCameraDebug", TQCameraDebug::kModelID, &TQCameraDebug::Create);
    all &= models.RegisterBuiltinModel("TQCameraBackground", TQCameraBackground::kModelID,
                                       &TQCameraBackground::Create);
    // The background behaviours register just like the cameras, each with the id and Create of its
    // own class; a new class needs its header included above and a line of its own here, or its
    // model stays unknown to this manager.
    all &= models.RegisterBuiltinModel("TQCameraBGBehavior_Panning", TQCameraBGBehavior_Panning::kModelID,
                                       &TQCameraBGBehavior_Panning::Create);
    all &= models.RegisterBuiltinModel("TQCameraBGBehavior_Debug", TQCameraBGBehavior_Debug::kModelID,
                                       &TQCameraBGBehavior_Debug::Create);
    all &= models.RegisterBuiltinModel("TQCameraBGBehavior_Ashamed", TQCameraBGBehavior_Ashamed::kModelID,
                                       &TQCameraBGBehavior_Ashamed::Create);
    all &= models.RegisterBuiltinModel("TQCameraBGBehavior_BuildUp", TQCameraBGBehavior_BuildUp::kModelID,
                                       &TQCameraBGBehavior_BuildUp::Create);
    all &= models.RegisterBuiltinModel("TQCameraBGBehavior_Animated", TQCameraBGBehavior_Animated::kModelID,
                                       &TQCameraBGBehavior_Animated::Create);
    all &= models.RegisterBuiltinModel("TQCameraBGBehavior_Customize", TQCameraBGBehavior_Customize::kModelID,
                                       &TQCameraBGBehavior_Customize::Create);
    return all;
}
