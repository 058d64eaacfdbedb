// Building a location list from a locator response.
#include "tov/Assets/AssetLocationMap.h"

#include "tov/Assets/AssetLocatorResponse.h"

namespace tov {

TOV_IMPLEMENT_CLASS(AssetLocationMap, IBase)

SmartPointer<AssetLocationMap> AssetLocationMap::FromMessage(IMessage* message) {
    const AssetLocatorResponse* response = QueryInterfaceAs<AssetLocatorResponse>(message);
    if (response == nullptr) return nullptr;
    SmartPointer<AssetLocationMap> map(new AssetLocationMap());
    map->m_uri = response->GetURI();
    for (const auto& [id, location] : response->GetLocations()) {
        map->m_entries.push_back(Entry{id, location.name, location.path});
    }
    return map;
}

const AssetLocationMap::Entry& AssetLocationMap::GetEntry(uint32_t index) const {
    static const Entry kEmpty;
    return index < m_entries.size() ? m_entries[index] : kEmpty;
}

}  // namespace tov
