// Cameras: projection into the viewport, frustum rules, picking rays, aiming
// and the file record.
#include <cfloat>
#include <cmath>

#include "engine/main/render/KyCamera.h"
#include "engine/main/tests/KyTestSupport.h"

namespace {

using kytest::EngineTest;

class KyCameraTest : public EngineTest {};

TEST_F(KyCameraTest, ProjectsIntoTheViewportAndRefusesWhatIsBehindOrOutside) {
    KyPointer<KyCamera> camera = new KyCamera();
    struct Row {
        const char* what;
        KyPoint3 point;
        float tolerance;
        bool visible;
        float x, y;
    };
    // The expected values fit a camera at the origin that looks along x, with y up, z to the right
    // and half extents of 0.5 at distance 1. For the last row 0.5 / 2 = 0.25 is half of 0.5, which
    // maps to 0.75. The third row shows that a depth equal to the tolerance is already refused.
    const Row rows[] = {
        {"on the axis", {1.5f, 0, 0}, 0.0f, true, 0.5f, 0.5f},
        {"behind the eye", {-1.0f, 0, 0}, 0.0f, false, FLT_MAX, FLT_MAX},
        {"at the tolerance", {0.25f, 0, 0}, 0.25f, false, FLT_MAX, FLT_MAX},
        // Right of the frustum: mapped all the same.
        {"outside the viewport", {1.0f, 0, 1.0f}, 0.0f, false, 1.5f, 0.5f},
        {"up and right", {2.0f, 0.5f, 0.5f}, 0.0f, true, 0.75f, 0.75f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The zeros differ from FLT_MAX, so a refused point passes only if the call really writes
        // its outputs.
        float x = 0, y = 0;
        EXPECT_EQ(camera->WorldPtToScreenPt(row.point, x, y, row.tolerance), row.visible);
        EXPECT_FLOAT_EQ(x, row.x);
        EXPECT_FLOAT_EQ(y, row.y);
    }

    KyFrustum orthographic;
    orthographic.Set(0.0f, 2.0f, 1.0f, -1.0f, 1.0f, 2.0f, true);
    camera->SetViewFrustum(orthographic);
    camera->Update(*KyPointer<KyUpdateProcess>(new KyUpdateProcess()));
    float x = 0, y = 0;
    // xr = 2 (right is the third axis), yu = 0, zd = 1.5: the frustum's
    // right edge lands on the viewport's.
    EXPECT_TRUE(camera->WorldPtToScreenPt({1.5f, 0.0f, 2.0f}, x, y, 0.0f));
    // The left edge is 0 and the right edge 2, so x is 2 / 2 = 1, and a point exactly on the edge
    // still counts as visible. Height 0 lies midway between -1 and 1.
    EXPECT_FLOAT_EQ(x, 1.0f);
    EXPECT_FLOAT_EQ(y, 0.5f);
}

TEST_F(KyCameraTest, NearPlaneFollowsTheRatioAndTheMinimumButNotAFile) {
    KyPointer<KyCamera> camera = new KyCamera();
    struct Row {
        float nearPlane, farPlane, expected;
    };
    // The results agree with a far-to-near ratio of at most 10000: 1000 / 10000 raises the near
    // plane to 0.1 and 100000 / 10000 raises it to 10, while 10 / 10000 is far below 2 and changes
    // nothing.
    for (const Row& row : {Row{0.01f, 1000.0f, 0.1f}, Row{0.5f, 100000.0f, 10.0f}, Row{2.0f, 10.0f, 2.0f}}) {
        SCOPED_TRACE(row.farPlane);
        KyFrustum frustum;
        frustum.Set(-1, 1, 1, -1, row.nearPlane, row.farPlane, false);
        camera->SetViewFrustum(frustum);
        EXPECT_FLOAT_EQ(camera->GetViewFrustum().m_fNear, row.expected);
    }

    // A file keeps what it holds, below the minimum too.
    KyFrustum stored;
    stored.Set(-0.4f, 0.4f, 0.3f, -0.3f, 0.01f, 50.0f, false);
    KyPointer<KyCamera> written = new KyCamera();
    written->SetName("Eye");
    written->SetViewPort({0.0f, 0.5f, 1.0f, 0.0f});
    written->SetLODAdjust(2.0f);
    // The minimum has to be lowered before the frustum is set, because setting the frustum adjusts
    // its near plane. With 0.001 as the minimum, the stored 0.01 survives.
    written->SetMinNearPlaneDist(0.001f);
    written->SetViewFrustum(stored);
    ASSERT_TRUE(LoadBytes(SaveToBytes({written})));
    auto* loaded = KyDynamicCast<KyCamera>(Top(0));
    ASSERT_NE(loaded, nullptr);
    EXPECT_FLOAT_EQ(loaded->GetViewFrustum().m_fNear, 0.01f);
    EXPECT_TRUE(loaded->IsEqual(written));
    KyCloneContext context;
    context.m_copyType = KyCloneContext::kCopyExact;
    KyPointer<KyObject> clone = written->CloneWithProcess(context);
    EXPECT_TRUE(clone->IsEqual(written));
}

TEST_F(KyCameraTest, RaysAndAimingFollowTheCameraAxes) {
    KyPointer<KyCamera> camera = new KyCamera();
    KyFrustum frustum;
    frustum.Set(-0.5f, 0.5f, 0.5f, -0.5f, 2.0f, 10.0f, false);
    camera->SetViewFrustum(frustum);
    KyPoint3 origin, direction;
    // The point lies 1 to the right, beyond the half width of 0.5, and is used without clipping.
    camera->RayFromFrustumPoint(1.0f, 0.0f, origin, direction);
    // D = (1,0,0), R = (0,0,1): (2D + R)/sqrt(5).
    const float root5 = std::sqrt(5.0f);
    EXPECT_FLOAT_EQ(direction.x, 2.0f / root5);
    EXPECT_FLOAT_EQ(direction.y, 0.0f);
    EXPECT_FLOAT_EQ(direction.z, 1.0f / root5);
    camera->RayFromViewportPoint(1.0f, 0.5f, origin, direction, false);
    // The middle of the viewport's right edge is 0.5 to the right at near distance 2, so the ratio
    // is 0.25. Testing the ratio leaves the length of the ray out of it.
    EXPECT_FLOAT_EQ(direction.z / direction.x, 0.25f);

    camera->SetTranslate({0, 0, 5});
    camera->Update(*KyPointer<KyUpdateProcess>(new KyUpdateProcess()));
    const KyTransform before = camera->GetLocalTransform();
    // Neither aim defines a full set of axes: the first target is the camera's own position, and
    // the second look direction is parallel to the up vector. Both must be refused with the
    // transform untouched.
    EXPECT_FALSE(camera->LookAtWorldPoint({0, 0, 5}, {0, 1, 0}));
    EXPECT_FALSE(camera->LookAtWorldPoint({0, 0, 0}, {0, 0, 1}));
    EXPECT_TRUE(camera->GetLocalTransform() == before);

    ASSERT_TRUE(camera->LookAtWorldPoint({0, 0, 0}, {0, 1, 0}));
    // No Update follows the aiming, so the world axes and the projection below must already
    // reflect it.
    const KyPoint3 look = camera->GetWorldDirection();
    EXPECT_FLOAT_EQ(look.z, -1.0f);
    const KyPoint3 cross = KyPoint3::Cross(look, camera->GetWorldUpVector());
    // The dot product of two unit vectors is 1 only when they agree, so look, up and right form
    // one consistent system; a mirrored one would give -1.
    EXPECT_FLOAT_EQ(KyDot(cross, camera->GetWorldRightVector()), 1.0f);
    float x = 0, y = 0;
    EXPECT_TRUE(camera->WorldPtToScreenPt({0, 0, 0}, x, y));
    EXPECT_FLOAT_EQ(x, 0.5f);
    EXPECT_FLOAT_EQ(y, 0.5f);
}

TEST_F(KyCameraTest, AspectRatioRebuildsOneExtentAroundItsCentre) {
    KyPointer<KyCamera> camera = new KyCamera();
    camera->AdjustAspectRatio(16.0f / 9.0f, false);
    // The height stays 1, so the width becomes 16/9, half of it on either side of the centre.
    EXPECT_FLOAT_EQ(camera->GetViewFrustum().m_fRight, 8.0f / 9.0f);
    EXPECT_FLOAT_EQ(camera->GetViewFrustum().m_fLeft, -8.0f / 9.0f);
    camera->AdjustAspectRatio(2.0f, true);
    // Now the width of 16/9 stays and the height becomes 16/9 / 2 = 8/9, so the top is at 4/9.
    EXPECT_FLOAT_EQ(camera->GetViewFrustum().m_fTop, 4.0f / 9.0f);
}

}  // namespace
