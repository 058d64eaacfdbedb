// The library's start-up and shutdown: idempotent, the older class names
// loading as their newer classes, and the name constants.
#include <algorithm>
#include <cstring>
#include <string>

#include "engine/animation/curves/KyBSplineData.h"
#include "engine/animation/keys/KyTransformData.h"
#include "engine/animation/sequences/KySequenceData.h"
#include "engine/animation/sequences/KyTextKeyExtraData.h"
#include "engine/animation/system/KyAnimationLibrary.h"
#include "engine/animation/tests/AnimationTestSupport.h"

namespace animtest {
namespace {

// Stops and restarts the animation library and reads the effect from outside: class loaders,
// post-load slots and name constants. The slots are measured by registering a throwaway probe and
// taking it out again. The other test saves objects of the newer classes, rewrites the class name
// in the bytes and loads the result. The library's state is static, so the first test has to end
// with the library running.
class LibraryTest : public AnimationTest {};

void Probe(KyStream&, std::vector<KyPointer<KyObject>>&) {}

// The slot a new post-load function gets: one more for every function the
// library left registered.
uint32_t NextPostProcessSlot() {
    const uint32_t slot = KyStream::RegisterPostProcessFunction(&Probe);
    // Taking the probe out again keeps the measurement neutral; left in, it would raise the next
    // slot and break the equality checks.
    KyStream::UnregisterPostProcessFunction(&Probe);
    return slot;
}

TEST_F(LibraryTest, StartUpAndShutdownHappenOnce) {
    const uint32_t once = NextPostProcessSlot();
    KyAnimationLibrary::Init();
    EXPECT_EQ(NextPostProcessSlot(), once) << "a second start-up registers nothing";
    EXPECT_NE(KyStream::GetLoader("KyBSplineData"), nullptr);
    EXPECT_STREQ(KyAnimation::BirthRateName().GetText(), "BirthRate");
    EXPECT_STREQ(KyAnimation::MorphWeightsControllerName().GetText(), "KyMorphWeightsController");
    // A second counted reference, so the match can survive when the library drops its own.
    KyPointer<KyTextKeyMatch> held = KyAnimation::EndKeyMatch();

    KyAnimationLibrary::Shutdown();
    EXPECT_FALSE(KyAnimationLibrary::IsInitialised());
    EXPECT_EQ(KyStream::GetLoader("KyBSplineData"), nullptr);
    EXPECT_EQ(KyStream::GetLoader("KyKeyframeData"), nullptr);
    EXPECT_FALSE(KyAnimation::FlipControllerName().Exists());
    EXPECT_EQ(KyAnimation::EndKeyMatch(), nullptr);
    EXPECT_NE(held, nullptr) << "the match outlives the shutdown while held";
    const uint32_t none = NextPostProcessSlot();
    EXPECT_LT(none, once);
    // A shutdown while shut down does nothing; the start-up comes back whole.
    KyAnimationLibrary::Shutdown();
    EXPECT_EQ(NextPostProcessSlot(), none);
    KyAnimationLibrary::Init();
    EXPECT_EQ(NextPostProcessSlot(), once);
    EXPECT_EQ(KyAnimation::NonAccumSuffixLength(), 9u);
    EXPECT_EQ(KyAnimation::MorphPrefixLength(), 6u);
}

// Renames a length-prefixed class name in a saved file.
std::vector<uint8_t> Renamed(std::vector<uint8_t> bytes, const std::string& from,
                             const std::string& to) {
    // The four length bytes belong to the pattern, so a longer name that merely contains this one
    // does not match. For KyTransformData to KyKeyframeData, 4 + 15 bytes give way to 4 + 14 and
    // the file shrinks by one byte.
    std::vector<uint8_t> pattern(4);
    const auto length = static_cast<uint32_t>(from.size());
    std::memcpy(pattern.data(), &length, 4);
    pattern.insert(pattern.end(), from.begin(), from.end());
    auto at = std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end());
    EXPECT_NE(at, bytes.end());
    // EXPECT_NE does not leave the function, and erasing from the end iterator would be undefined,
    // so a missing name returns the bytes unchanged.
    if (at == bytes.end()) return bytes;
    std::vector<uint8_t> replacement(4);
    const auto newLength = static_cast<uint32_t>(to.size());
    std::memcpy(replacement.data(), &newLength, 4);
    replacement.insert(replacement.end(), to.begin(), to.end());
    // Erasing invalidates the old iterator; the returned one marks where the replacement goes.
    at = bytes.erase(at, at + static_cast<std::ptrdiff_t>(pattern.size()));
    bytes.insert(at, replacement.begin(), replacement.end());
    return bytes;
}

TEST_F(LibraryTest, OlderClassNamesLoadAsTheirNewerClasses) {
    struct Row {
        const char* older;
        const char* newer;
        KyPointer<KyObject> object;
        const KyRTTI* rtti;
    };
    Row rows[] = {
        {"KyKeyframeData", "KyTransformData", new KyTransformData(), &KyTransformData::ms_RTTI},
        {"KyControllerSequence", "KySequenceData", new KySequenceData(), &KySequenceData::ms_RTTI},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.older);
        const std::vector<uint8_t> bytes =
            Renamed(SaveToBytes({row.object.Get()}), row.newer, row.older);
        ASSERT_TRUE(LoadBytes(bytes)) << m_stream->GetLastErrorMessage();
        ASSERT_EQ(m_stream->GetObjectCount(), 1u);
        // Comparing the RTTI address pins the exact class; a derived class would not pass.
        EXPECT_EQ(Top(0)->GetRTTI(), row.rtti);
    }
}

}  // namespace
}  // namespace animtest
