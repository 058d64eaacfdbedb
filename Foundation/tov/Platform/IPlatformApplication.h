// What the platform window service asks of the application that created it.
#pragma once

namespace tov {

class IPlatformApplication {
public:
    // The application gained (true) or lost the focus.
    virtual void HandleFocus(bool active) = 0;
    // The window's quit message arrived: shut the program down.
    virtual void RequestQuit() = 0;

protected:
    ~IPlatformApplication() = default;
};

}  // namespace tov
