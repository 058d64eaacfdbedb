// The interface of objects that can write themselves into a data stream and
// read themselves back.
#pragma once

#include "tov/Object/IBase.h"

namespace tov {

class DataStream;

class IStreamable : public IBase {
    TOV_DECLARE_INTERFACE(IStreamable, 0xE000000C, IBase)
public:
    // Appends the object's stream form.
    virtual void ToStream(DataStream& stream) {}
    // Reads the stream form at the stream's position; false when the object
    // has none or the stream does not hold it.
    virtual bool FromStream(DataStream& stream) { return false; }
};

}  // namespace tov
