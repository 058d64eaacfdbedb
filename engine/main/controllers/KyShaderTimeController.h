// KyShaderTimeController: the base of the controllers that hand the
// animation time to shaders. It only opens the key range to every float
// time; its subclasses (the shader system's time-sync controller) give it
// Update and the target test.
#pragma once

#include "engine/main/controllers/KyTimeController.h"

class KyShaderTimeController : public KyTimeController {
    KY_DECLARE_RTTI
public:
    KyShaderTimeController();
    ~KyShaderTimeController() override = default;
};
