// KyBoneMatrix: the 3 x 4 matrix that carries a bind-pose vertex of a skin
// to its deformed place: row r is scale × rotation row r, then translation
// r. Skinning blends four of them per vertex.
#pragma once

#include "engine/main/math/KyMath.h"

struct KyBoneMatrix {
    float m[3][4] = {};  // rows of three rotation-and-scale entries, then the translation

    // Row r: scale × rotate[r][0..2], translate[r].
    static KyBoneMatrix FromTransform(const KyTransform& transform) {
        KyBoneMatrix result;
        const float t[3] = {transform.translate.x, transform.translate.y, transform.translate.z};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) result.m[r][c] = transform.scale * transform.rotate.m[r][c];
            result.m[r][3] = t[r];
        }
        return result;
    }
    // out := this with every entry times the weight.
    void Scaled(float weight, KyBoneMatrix& out) const {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) out.m[r][c] = m[r][c] * weight;
    }
    KyBoneMatrix& operator+=(const KyBoneMatrix& other) {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) m[r][c] += other.m[r][c];
        return *this;
    }
    // The three products summed in order, then the translation added.
    KyPoint3 ApplyPoint(const KyPoint3& p) const {
        return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
                m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
                m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]};
    }
    // A direction: the first three columns only.
    KyPoint3 ApplyDirection(const KyPoint3& d) const {
        return {m[0][0] * d.x + m[0][1] * d.y + m[0][2] * d.z,
                m[1][0] * d.x + m[1][1] * d.y + m[1][2] * d.z,
                m[2][0] * d.x + m[2][1] * d.y + m[2][2] * d.z};
    }
};
static_assert(sizeof(KyBoneMatrix) == 48, "bone matrices are packed 48 bytes apart");
