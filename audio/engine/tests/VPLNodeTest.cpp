// The shared behaviour of voice pipeline stages: calls go up the chain, and a
// stage without an input answers on its own.
#include <gtest/gtest.h>

#include <string>

#include "audio/engine/objects/VPLNode.h"

namespace {

// The head of a chain: records what reaches it.
class VplRecordingStage : public CAuVPLNode {
public:
    void ReleaseBuffer() override { log += "release "; }
    AURESULT TimeSkip(uint32_t& frames) override {
        log += "skip " + std::to_string(frames) + " ";
        // Halving makes the count that comes back differ from the one sent, so 256 returning as
        // 128 shows that the plain stages pass the caller's own variable up by reference and add
        // no halving of their own.
        frames /= 2;
        return AU_DataReady;
    }
    void SuspendForVirtual(AuVirtualQueueBehavior behavior) override {
        log += "suspend " + std::to_string(behavior) + " ";
    }
    AURESULT ResumeFromVirtual(AuVirtualQueueBehavior behavior, bool seekPending) override {
        log += "resume " + std::to_string(behavior) + (seekPending ? " seek " : " ");
        // A stage without an input answers AU_Success here, so this different code can come only
        // from the head.
        return AU_FormatNotReady;
    }
    AURESULT Restart() override {
        log += "restart ";
        return AU_Success;
    }
    std::string log;
};

TEST(VPLNode, WithoutInputAnswersNothingOneAndTwo) {
    CAuVPLNode stage;
    stage.ReleaseBuffer();
    stage.SuspendForVirtual(AuVirtualQueue_FromBeginning);
    EXPECT_EQ(stage.ResumeFromVirtual(AuVirtualQueue_FromElapsedTime, true), AU_Success);
    EXPECT_EQ(stage.Restart(), AU_Fail);
    // The count starts non-zero, so the final 0 must have been written by the failing TimeSkip
    // itself.
    uint32_t frames = 256;
    EXPECT_EQ(stage.TimeSkip(frames), AU_Fail);
    EXPECT_EQ(frames, 0u);
}

TEST(VPLNode, CallsTravelUpTheLinkedChain) {
    VplRecordingStage head;
    CAuVPLNode middle;
    CAuVPLNode last;
    // Links point from a stage to its input: last asks middle, middle asks head. The calls thus
    // cross two plain stages before they reach the recorder.
    middle.SetInput(&head);
    last.SetInput(&middle);

    last.ReleaseBuffer();
    last.SuspendForVirtual(AuVirtualQueue_Resume);
    EXPECT_EQ(last.ResumeFromVirtual(AuVirtualQueue_FromElapsedTime, true), AU_FormatNotReady);
    EXPECT_EQ(last.Restart(), AU_Success);
    uint32_t frames = 256;
    EXPECT_EQ(last.TimeSkip(frames), AU_DataReady);
    EXPECT_EQ(frames, 128u);
    EXPECT_EQ(head.log, "release suspend 2 resume 1 seek restart skip 256 ");
}

}  // namespace
