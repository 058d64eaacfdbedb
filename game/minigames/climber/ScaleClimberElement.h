// The one interface of the scale climber's objects that keep a state to go
// back to: a fall sends the run back to the last checkpoint, and every
// object of the run (stage, scale table, platforms, ninja, wall) stores and
// restores its own part of that checkpoint.
#pragma once

class ScaleClimberElement {
public:
    virtual ~ScaleClimberElement() = default;
    virtual void Reset() = 0;
    // Back to the state kept by the last Store.
    virtual void Restore() = 0;
    virtual void Store() = 0;
};
