// What the mesh library's tests share: the engine's libraries started
// (the task system single-threaded unless a test asks for workers), and
// saving and loading through memory.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "engine/main/stream/KyStream.h"

class KyMesh;

namespace meshtest {

// Every record of the mesh's "INDEX" stream (16 or 32 bits).
std::vector<uint32_t> ReadIndices(const KyMesh* mesh);

class MeshTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Restarts the task system with worker threads.
    void UseWorkers(uint32_t workers);

    std::vector<uint8_t> SaveToBytes(const std::vector<KyObject*>& objects);
    bool LoadBytes(const std::vector<uint8_t>& bytes);
    KyObject* Top(uint32_t index) { return m_stream->GetObjectAt(index); }

    KyStream* m_stream = nullptr;
};

}  // namespace meshtest
