// A 3-component vector of 32-bit floats.
#pragma once

namespace tov {

// A plain three-float value with component-wise adding and scaling; equality compares the floats
// exactly, with no tolerance.
struct Point3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    Point3& operator+=(const Point3& other) {
        x += other.x;
        y += other.y;
        z += other.z;
        return *this;
    }
    Point3 operator*(float scale) const { return {x * scale, y * scale, z * scale}; }
    Point3& operator*=(float scale) {
        x *= scale;
        y *= scale;
        z *= scale;
        return *this;
    }
    bool operator==(const Point3&) const = default;

    // a × b
    static Point3 Cross(const Point3& a, const Point3& b) {
        // Right-handed: (1, 0, 0) × (0, 1, 0) gives (0, 0, 1), and swapping the operands flips the
        // sign.
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
};

}  // namespace tov
