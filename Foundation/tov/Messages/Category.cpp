// The stream form of a category.
#include "tov/Messages/Category.h"

#include "tov/Streams/DataStream.h"

namespace tov {

bool Category::ToStream(DataStream& stream) const {
    return stream.WriteUInt64(m_value);
}

bool Category::FromStream(DataStream& stream) {
    return stream.ReadUInt64(m_value);
}

}  // namespace tov
