// What the movie manager asks of an input router: this frame's input for
// one movie. Routers are attached to movies by their movie model; a movie
// without one gets neither input events nor input updates.
#pragma once

#include "engine/main/object/KySharedObject.h"

class KyGFxMovie;

class KyGFxInputRouter : public KySharedObject {
public:
    // Main thread, from the manager's UpdateInput.
    virtual void ProcessInput(KyGFxMovie* movie) = 0;
};
