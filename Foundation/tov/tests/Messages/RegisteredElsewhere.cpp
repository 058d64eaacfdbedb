// A message type and its receiver that no test names: the service's factory
// must know the type all the same, from the handler record alone.
#include "tov/Messages/IMessage.h"
#include "tov/Messages/MessageHandlerRecord.h"

namespace {

class HarmonicMessage : public tov::IMessage {
    TOV_DECLARE_CLASS(HarmonicMessage, 0xE0F20020)
};
TOV_IMPLEMENT_CLASS(HarmonicMessage, tov::IMessage)

class HarmonicListener : public tov::IBase {
    TOV_DECLARE_CLASS(HarmonicListener, 0xE0F20021)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    void OnHarmonic(HarmonicMessage*, const tov::Category&) {}
};
TOV_IMPLEMENT_CLASS(HarmonicListener, tov::IBase)

const tov::MessageHandler<HarmonicMessage, HarmonicListener> s_harmonicHandler(
    HarmonicMessage::kClassID, &HarmonicListener::OnHarmonic);

}  // namespace
