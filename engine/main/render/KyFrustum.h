// The records a camera hands the renderer: the view frustum and rectangles
// (viewports in 0..1 units of the target, y upward; pixel rectangles).
#pragma once

#include <cstdint>

struct KyFrustum {
    KyFrustum() = default;
    // Only the flag and the four further values are set.
    explicit KyFrustum(bool orthographic) : m_bOrtho(orthographic) {}

    // Stores all nine values; the four further values become 0, 1, 1, 0.
    void Set(float left, float right, float top, float bottom, float nearPlane, float farPlane,
             bool orthographic, float offsetX = 0.0f, float offsetY = 0.0f);

    // Perspective: slopes at unit distance along the view direction;
    // orthographic: distances in camera units.
    float m_fLeft = 0.0f;
    float m_fRight = 0.0f;
    float m_fTop = 0.0f;
    float m_fBottom = 0.0f;
    float m_fNear = 0.0f;
    float m_fFar = 0.0f;
    bool m_bOrtho = false;
    // Added by the renderer to the depth-scaled x and y terms of its
    // projection; the camera does not use them.
    float m_fOffsetX = 0.0f;
    float m_fOffsetY = 0.0f;
    // Copied with the frustum; read by the renderer only.
    float m_afFurther[4] = {};
};

// "%s = (N=%g,F=%g,L=%g,R=%g,T=%g,B=%g,O=%u)"
char* KyGetDebugStringFrustum(const char* label, const KyFrustum& frustum);

template <typename T>
struct KyRectOf {
    T m_left = T();
    T m_right = T();
    T m_top = T();
    T m_bottom = T();
    bool operator==(const KyRectOf&) const = default;
};
// Viewports and scissor rectangles in 0..1 units of the target, y upward.
using KyRect = KyRectOf<float>;
// Pixel rectangles of copies and screenshots, y downward.
using KyPixelRect = KyRectOf<uint32_t>;

// "%s = (L=%g,R=%g,T=%g,B=%g)"
char* KyGetDebugStringRect(const char* label, const KyRect& rect);
