// The texture loaders of two minigames: each slot holds an asset name that
// the game fills from its configuration, RequestPaths asks the asset
// locator for every slot on a category of its own, and the first located
// path of an answer (with native separators) becomes the slot's result. A
// later answer on the same category replaces the path. The loader
// unsubscribes every category when it goes, so an answer that arrives
// after it reaches no one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/minigames/framework/MinigameServices.h"
#include "tov/Strings/utf8string.h"

template <size_t N>
class TQMinigameTextureLoader : public ITQMinigameMessageReceiver {
public:
    static constexpr size_t kSlotCount = N;

    explicit TQMinigameTextureLoader(ITQMinigameServices& services) : m_services(services) {}
    ~TQMinigameTextureLoader() override {
        for (uint64_t category : m_categories) {
            if (category != 0) m_services.Unsubscribe(this, category);
        }
    }
    TQMinigameTextureLoader(const TQMinigameTextureLoader&) = delete;
    TQMinigameTextureLoader& operator=(const TQMinigameTextureLoader&) = delete;

    // Slots beyond the count are ignored (names) or empty (paths).
    void SetAssetName(size_t slot, const char* name) {
        if (slot < N) m_assetNames[slot] = name != nullptr ? name : "";
    }
    const tov::utf8string& GetResultPath(size_t slot) const {
        static const tov::utf8string kEmpty;
        return slot < N ? m_paths[slot] : kEmpty;
    }
    uint64_t GetResponseCategory(size_t slot) const { return slot < N ? m_categories[slot] : 0; }

    // A fresh category per slot; a second request drops the first one's
    // subscriptions so that it never holds more than N.
    bool RequestPaths() {
        for (size_t slot = 0; slot < N; ++slot) {
            if (m_categories[slot] != 0) m_services.Unsubscribe(this, m_categories[slot]);
            m_categories[slot] = m_services.MakeResponseCategory();
            m_services.Subscribe(this, m_categories[slot]);
            m_services.LocateAsset(m_assetNames[slot].c_str(), m_categories[slot], false, 0);
        }
        return true;
    }

    void OnLocatedPaths(uint64_t category, const std::vector<tov::utf8string>& paths) override {
        if (category == 0 || paths.empty()) return;
        for (size_t slot = 0; slot < N; ++slot) {
            if (m_categories[slot] != category) continue;
            std::string path = paths.front().c_str();
            for (char& c : path) {
                if (c == '/') c = '\\';
            }
            m_paths[slot] = path.c_str();
            return;
        }
    }

private:
    ITQMinigameServices& m_services;
    std::array<tov::utf8string, N> m_paths;
    std::array<tov::utf8string, N> m_assetNames;
    std::array<uint64_t, N> m_categories{};
};

class Baseball_TextureLoader : public TQMinigameTextureLoader<4> {
public:
    static constexpr uint32_t kClassID = 0x7011015;
    using TQMinigameTextureLoader::TQMinigameTextureLoader;
};

class BombDefuser_TextureLoader : public TQMinigameTextureLoader<10> {
public:
    static constexpr uint32_t kClassID = 0x7011014;
    using TQMinigameTextureLoader::TQMinigameTextureLoader;
};
