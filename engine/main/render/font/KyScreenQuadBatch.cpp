// The in-memory quad batch of screen font strings.
#include "engine/main/render/font/KyScreenQuadBatch.h"

namespace {

// Holds the quads of one texture in a vector and hands the whole batch to a shared draw hook; a
// quad's handle is its index, valid until RemoveAll.
KyScreenQuadBatch::DrawHook s_drawHook = nullptr;  // main thread

}  // namespace

KyScreenQuadBatch::KyScreenQuadBatch(uint32_t quads) : m_spProperties(new (std::nothrow) KyPropertyState()) {
    // Inside the constructor this runs the base version, even when a subclass overrides
    // SetCapacity.
    SetCapacity(quads * kVerticesPerQuad, quads * kIndicesPerQuad);
}

KyScreenQuadBatch::~KyScreenQuadBatch() = default;

void KyScreenQuadBatch::SetCapacity(uint32_t vertices, uint32_t indices) {
    m_uiVertexCapacity = vertices;
    m_uiIndexCapacity = indices;
    // Reserves storage but sets no limit on Insert: 40 vertices make room for 10 quads.
    m_quads.reserve(vertices / kVerticesPerQuad);
}

void KyScreenQuadBatch::RemoveAll() {
    m_quads.clear();
}

// 16383 quads use 65532 vertices and fit; one more would need 65536, so it gets -1.
int32_t KyScreenQuadBatch::Insert() {
    // Vertex numbers are 16-bit.
    if ((m_quads.size() + 1) * kVerticesPerQuad > 0xFFFF) return -1;
    m_quads.emplace_back();
    return static_cast<int32_t>(m_quads.size() - 1);
}

void KyScreenQuadBatch::SetRectangle(int32_t quad, float left, float top, float width, float height) {
    // Ignores the -1 of a failed Insert.
    if (quad < 0 || static_cast<uint32_t>(quad) >= m_quads.size()) return;
    Quad& q = m_quads[quad];
    q.left = left;
    q.top = top;
    q.width = width;
    q.height = height;
}

void KyScreenQuadBatch::SetTextureRectangle(int32_t quad, float u, float v, float width, float height) {
    if (quad < 0 || static_cast<uint32_t>(quad) >= m_quads.size()) return;
    Quad& q = m_quads[quad];
    q.u = u;
    q.v = v;
    q.uWidth = width;
    q.vHeight = height;
}

void KyScreenQuadBatch::Draw(KyRenderer& renderer) {
    if (s_drawHook != nullptr && !m_quads.empty()) s_drawHook(renderer, *this);
}

void KyScreenQuadBatch::SetDrawHook(DrawHook hook) {
    s_drawHook = hook;
}
