// The library table and its dependency order.
#include "tov/System/LibraryRegistry.h"

#include <cstring>

#include "tov/Log/Log.h"

namespace tov {

bool LibraryRegistry::Register(const char* name, LibraryCallback init, LibraryCallback shutdown,
                               LibraryCallback perThreadInit, LibraryCallback perThreadShutdown,
                               const char* dependencies) {
    // A 33rd library would write past the table (and its order slot): refuse
    // it, and let the start-up report it once logging works.
    if (m_count >= kMaxLibraries) {
        if (m_refusedCount == 0) m_firstRefusedName = name;
        ++m_refusedCount;
        return false;
    }
    LibraryRecord& record = m_records[m_count];
    record.name = name != nullptr ? name : "";
    record.dependencies = dependencies;
    record.init = init;
    record.shutdown = shutdown;
    record.perThreadInit = perThreadInit;
    record.perThreadShutdown = perThreadShutdown;
    record.index = static_cast<uint8_t>(m_count);
    m_order[m_count] = static_cast<uint8_t>(m_count);
    ++m_count;
    return true;
}

int32_t LibraryRegistry::FindIndex(const char* name, uint32_t length) const {
    for (uint32_t i = 0; i < m_count; ++i) {
        const char* candidate = m_records[i].name;
        if (std::strlen(candidate) == length && std::memcmp(candidate, name, length) == 0) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

// Kahn's walk with a stack: the library made ready last runs next. Pending
// dependencies are a bit set per library, so a name listed twice counts once.
void LibraryRegistry::ComputeOrder() {
    m_unorderedCount = 0;
    uint32_t pending[kMaxLibraries] = {};
    for (uint32_t i = 0; i < m_count; ++i) {
        const char* cursor = m_records[i].dependencies;
        if (cursor == nullptr) continue;
        while (*cursor != '\0') {
            while (*cursor == ' ') ++cursor;
            const char* end = cursor;
            while (*end != '\0' && *end != ' ') ++end;
            const uint32_t length = static_cast<uint32_t>(end - cursor);
            if (length > 0) {
                const int32_t found = FindIndex(cursor, length);
                if (found < 0) {
                    TOV_LOG(kLogErr1,
                            "StaticDataManager: library \"%s\" depends on \"%.*s\", which is not "
                            "registered; libraries run in registration order",
                            m_records[i].name, static_cast<int>(length), cursor);
                    for (uint32_t j = 0; j < m_count; ++j) m_order[j] = static_cast<uint8_t>(j);
                    return;
                }
                pending[i] |= 1u << found;
            }
            cursor = end;
        }
    }

    uint8_t ready[kMaxLibraries];
    uint32_t readyCount = 0;
    uint8_t waiting[kMaxLibraries];
    uint32_t waitingCount = 0;
    for (uint32_t i = 0; i < m_count; ++i) {
        if (pending[i] == 0) {
            ready[readyCount++] = static_cast<uint8_t>(i);
        } else {
            waiting[waitingCount++] = static_cast<uint8_t>(i);
        }
    }

    uint32_t position = 0;
    while (readyCount > 0) {
        const uint8_t library = ready[--readyCount];
        m_order[position++] = library;
        uint32_t kept = 0;
        for (uint32_t w = 0; w < waitingCount; ++w) {
            const uint8_t candidate = waiting[w];
            pending[candidate] &= ~(1u << library);
            if (pending[candidate] == 0) {
                ready[readyCount++] = candidate;
            } else {
                waiting[kept++] = candidate;
            }
        }
        waitingCount = kept;
    }
    // A cycle (a library naming itself among them) leaves libraries that never
    // become ready; they still run, after all the others.
    for (uint32_t w = 0; w < waitingCount; ++w) {
        TOV_LOG(kLogErr1, "StaticDataManager: library \"%s\" is part of a dependency cycle",
                m_records[waiting[w]].name);
        m_order[position++] = waiting[w];
    }
    m_unorderedCount = waitingCount;
}

void LibraryRegistry::InitLibraries() {
    if (m_initialisedCount == 0) ComputeOrder();
    // The count is read again after each library: one that registers another
    // during its init gets that one run too.
    for (uint32_t position = m_initialisedCount; position < m_count; ++position) {
        const LibraryRecord& record = GetRecordAt(position);
        if (record.init != nullptr) record.init();
        if (record.perThreadInit != nullptr) record.perThreadInit();
    }
    m_initialisedCount = m_count;
}

void LibraryRegistry::ShutdownLibraries() {
    for (uint32_t position = m_initialisedCount; position-- > 0;) {
        const LibraryRecord& record = GetRecordAt(position);
        if (record.shutdown != nullptr) record.shutdown();
    }
    m_initialisedCount = 0;
}

void LibraryRegistry::PerThreadInit() const {
    for (uint32_t position = 0; position < m_count; ++position) {
        const LibraryRecord& record = GetRecordAt(position);
        if (record.perThreadInit != nullptr) record.perThreadInit();
    }
}

void LibraryRegistry::PerThreadShutdown() const {
    for (uint32_t position = m_count; position-- > 0;) {
        const LibraryRecord& record = GetRecordAt(position);
        if (record.perThreadShutdown != nullptr) record.perThreadShutdown();
    }
}

}  // namespace tov
