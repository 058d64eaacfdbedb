// The session's answers to note detection.
#include "Application/Win32/session/SessionDetectionEnvironment.h"

#include "Application/Win32/session/PlayerInputs.h"

TQSessionDetectionEnvironment& TQSessionDetectionEnvironment::Get() {
    // Lives to the end of the process: detection threads may outlive the
    // session that installed it.
    static TQSessionDetectionEnvironment environment;
    return environment;
}

void TQSessionDetectionEnvironment::PublishFrame(float gameTime, bool hasCurrentGame) {
    m_gameTime.store(gameTime, std::memory_order_relaxed);
    m_hasCurrentGame.store(hasCurrentGame, std::memory_order_relaxed);
}

int32_t TQSessionDetectionEnvironment::GetInputId(int32_t hostIndex) {
    return TQGetInputCode(hostIndex);
}
