// Error bounds of the table square root, the array normalisation and the
// polynomial arctangent against the standard library.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "tov/Math/FastMath.h"

namespace {

// The table keeps 7 mantissa bits of the root's argument and truncates, so a
// root is never above the true one and at most 1/256 below it.
constexpr double kTableRelativeError = 1.0 / 256.0;

class SqrtTable : public ::testing::Test {
protected:
    void SetUp() override { tov::InitSqrtTable(); }
    void TearDown() override { tov::ShutdownSqrtTable(); }
};

// Values across many exponents, odd and even, each with a sweep of mantissas.
std::vector<float> SweepValues() {
    std::vector<float> values;
    for (int exponent = -60; exponent <= 60; ++exponent) {
        for (int step = 0; step < 512; ++step) {
            values.push_back(std::ldexp(1.0f + static_cast<float>(step) / 512.0f, exponent));
        }
    }
    return values;
}

TEST_F(SqrtTable, RootStaysWithinTheTablesAccuracy) {
    double largest = 0.0;
    for (float value : SweepValues()) {
        double exact = std::sqrt(static_cast<double>(value));
        double root = tov::TableSqrt(value);
        EXPECT_LE(root, exact * (1.0 + 1e-7)) << value;
        largest = std::max(largest, (exact - root) / exact);
    }
    EXPECT_LE(largest, kTableRelativeError);
    EXPECT_GT(largest, kTableRelativeError / 2);  // the table is really in use
    EXPECT_EQ(tov::TableSqrt(4.0f), 2.0f);
    EXPECT_EQ(tov::TableSqrt(0.25f), 0.5f);
    EXPECT_EQ(tov::TableSqrt(0.0f), 0.0f);
}

TEST_F(SqrtTable, GivesTheSameRootsWithoutTheTable) {
    std::vector<float> withTable;
    for (float value : SweepValues()) withTable.push_back(tov::TableSqrt(value));
    tov::ShutdownSqrtTable();
    size_t i = 0;
    for (float value : SweepValues()) EXPECT_EQ(tov::TableSqrt(value), withTable[i++]) << value;
}

TEST_F(SqrtTable, NormalisesVectorsInPlace) {
    float vector[3] = {3.0f, 0.0f, 4.0f};
    tov::NormalizePoint3Array(vector, 1, sizeof(vector));
    EXPECT_NEAR(vector[0], 0.6f, 0.6f * kTableRelativeError * 1.01);
    EXPECT_EQ(vector[1], 0.0f);
    EXPECT_NEAR(vector[2], 0.8f, 0.8f * kTableRelativeError * 1.01);

    float zero[3] = {0.0f, -0.0f, 0.0f};
    tov::NormalizePoint3Array(zero, 1, sizeof(zero));
    EXPECT_EQ(zero[0], 0.0f);
    EXPECT_EQ(zero[1], 0.0f);
    EXPECT_EQ(zero[2], 0.0f);
}

// Seven vectors with a guard word between them: the run of four and the rest
// are both walked with the byte stride, and nothing between them is touched.
TEST_F(SqrtTable, NormalisationWalksTheStride) {
    struct Padded {
        float v[3];
        float guard;
    };
    std::vector<Padded> items;
    for (int i = 0; i < 7; ++i) {
        float k = static_cast<float>(i);
        items.push_back({{k * 3.0f + 0.5f, -k * 0.25f, 1000.0f * k + 0.1f}, 1234.5f});
    }
    items[3] = {{0.0f, 0.0f, 0.0f}, 1234.5f};
    tov::NormalizePoint3Array(items[0].v, 7, sizeof(Padded));
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].guard, 1234.5f);
        const float* v = items[i].v;
        double length = std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
        if (i == 3) {
            EXPECT_EQ(length, 0.0);
        } else {
            EXPECT_GE(length, 1.0 - 1e-6) << i;
            EXPECT_LE(length, 1.0 / (1.0 - kTableRelativeError)) << i;
        }
    }
}

TEST(FastAtan2, AnswersTheAxesAndDiagonals) {
    constexpr float kPi = 3.1415927f;
    struct Case {
        float y, x, expected;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f},         {1.0f, 1.0f, 0.785398f},   {1.0f, -1.0f, 2.356194f},
        {-1.0f, -1.0f, -2.356194f}, {-1.0f, 1.0f, -0.785398f}, {0.0f, -2.0f, kPi},
        {0.0f, 3.0f, 0.0f},         {5.0f, 0.0f, kPi / 2},     {-5.0f, 0.0f, -kPi / 2},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(tov::FastAtan2(c.y, c.x), c.expected, 2e-5f) << c.y << ", " << c.x;
    }
    EXPECT_EQ(tov::FastAtan2(0.0f, -2.0f), kPi);  // (-π, π]: the negative axis is +π
}

TEST(FastAtan2, StaysCloseToTheStandardAllAround) {
    double largest = 0.0;
    for (int step = 0; step < 20000; ++step) {
        double angle = -std::numbers::pi + 2.0 * std::numbers::pi * (step + 0.5) / 20000.0;
        for (double radius : {1e-3, 1.0, 7.5, 1e4}) {
            auto y = static_cast<float>(radius * std::sin(angle));
            auto x = static_cast<float>(radius * std::cos(angle));
            double error = std::fabs(tov::FastAtan2(y, x) - std::atan2(double(y), double(x)));
            largest = std::max(largest, error);
        }
    }
    // The polynomial is good to 1e-5 rad; float rounding adds a little.
    EXPECT_LT(largest, 1.2e-5);
}

}  // namespace
