/*
 * Checks which speed-up factors the game control takes for the preface: positive finite ones as
 * given, zero, negative, NaN and infinite ones as 1.
 */
#include <Playfield/GameControlWidget.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(PrefaceSpeedUp, OnlyAForwardFiniteFactorIsTaken)
{
    Playfield::GameControlWidget control(nullptr, nullptr, nullptr, QString());
    const struct
    {
        float given;
        float taken;
    } cases[] = {
        {4.0f, 4.0f},
        {0.5f, 0.5f},
        {0.0f, 1.0f},
        {-2.0f, 1.0f},
        {std::numeric_limits<float>::quiet_NaN(), 1.0f},
        {std::numeric_limits<float>::infinity(), 1.0f},
    };
    // One control serves all cases, so 0 after 0.5 must give 1 and not keep the earlier factor.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        control.setPrefaceSpeedUp(c.given);
        EXPECT_EQ(control.prefaceSpeedUp(), c.taken);
    }
}
