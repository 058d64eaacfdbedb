// The qualified-song count of a class's statistics.
#include "game/career/stats/TQStats.h"
#include "game/career/tests/CareerTestSupport.h"

namespace {

// Checks that adding a qualified song raises the count of the class passed and leaves the other
// class alone.
class QualifiedSongsTest : public careertest::CareerRig {};

// Only a positive number is counted on: 4 becomes 5, while -3 becomes 1 and not -2, and text reads
// as missing.
TEST_F(QualifiedSongsTest, TheCountStartsAtOneAndGoesToTheClassPassed) {
    const struct {
        const char* stored;
        double expected;
    } cases[] = {{nullptr, 1.0}, {"0", 1.0}, {"-3", 1.0}, {"4", 5.0}, {"\"x\"", 1.0}};
    for (const auto& one : cases) {
        SCOPED_TRACE(one.stored != nullptr ? one.stored : "missing");
        Profile()->GetMember(JSONKey::Intern("StatsBass"))->AsObject()->RemovePath("QualifiedSongs");
        if (one.stored != nullptr) SetProfile("StatsBass.QualifiedSongs", one.stored);
        TQStats::AddQualifiedSong(world, 0, 2);
        EXPECT_EQ(ProfileNumber("StatsBass.QualifiedSongs"), one.expected);
    }
    // A missing number reads as NaN.
    EXPECT_TRUE(std::isnan(ProfileNumber("Stats.QualifiedSongs"))) << "the guitar statistics stay";
}

}  // namespace
