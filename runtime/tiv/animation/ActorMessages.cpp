// The animation service's message classes.
#include "runtime/tiv/animation/ActorMessages.h"

// Supplies the class definitions that match the TOV_DECLARE_CLASS lines, each naming its direct
// base class.
TOV_IMPLEMENT_CLASS(ActorAddedMessage, tov::IMessage)
TOV_IMPLEMENT_CLASS(ActorRemovedMessage, tov::IMessage)
TOV_IMPLEMENT_CLASS(KFMFactoryRequest, tov::AssetLoadRequest)
TOV_IMPLEMENT_CLASS(KFMFactoryResponse, tov::AssetLoadResponse)
