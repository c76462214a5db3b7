/*
 * Pins down how dynamic marks, their texts and velocities map to one another, with velocities from
 * 0 to 1 spread evenly over the levels ppp (0) to fff (7). Tables of literal values check each
 * direction by itself, and a closing loop checks that the two directions fit together.
 */
#include <Toneforge/Volume.h>

#include <gtest/gtest.h>

#include <limits>

using namespace Toneforge;

TEST(Volume, TextsBothWays)
{
    const char* texts[] = {"ppp", "pp", "p", "mp", "mf", "f", "ff", "fff", "invalid", "sf"};
    // The index is the enum value, so the order of the texts matters. "invalid" (8) and "sf" (9)
    // parse with ok set but lie above VolumeFff and have no text on the way back.
    for (int v = 0; v < 10; ++v) {
        bool ok = false;
        EXPECT_EQ(stringToVolume(texts[v], &ok), Volume(v)) << texts[v];
        EXPECT_TRUE(ok) << texts[v];
        if (v <= VolumeFff) {
            EXPECT_STREQ(volumeToString(Volume(v)), texts[v]);
        }
    }
    // No text for the values that are no level of their own.
    for (int v : {-1, 8, 9, 10, 1000})
        EXPECT_EQ(volumeToString(Volume(v)), nullptr) << v;
}

TEST(Volume, UnknownTextIsMezzoForteAndNotOk)
{
    for (const char* text : {"FF", "sfz", "fp", "", " f", "f ", static_cast<const char*>(nullptr)}) {
        // Starts out true, so the check below proves that the call cleared it.
        bool ok = true;
        EXPECT_EQ(stringToVolume(text, &ok), VolumeMf) << (text ? text : "null");
        EXPECT_FALSE(ok) << (text ? text : "null");
    }
    EXPECT_EQ(stringToVolume("pp", nullptr), VolumePp);
    EXPECT_EQ(stringToVolume("nope", nullptr), VolumeMf);
}

TEST(Volume, VelocityToVolume)
{
    struct Case
    {
        float velocity;
        Volume volume;
        float volumeF;
    };
    // The level is the velocity times 7 with halves rounded down: 0.5 gives 3.5 and so mp (3),
    // 0.51 gives 3.57 and so mf (4). Values outside 0 to 1 are clamped.
    const Case cases[] = {
        {0.5f, VolumeMp, 3.5f},
        {0.51f, VolumeMf, 3.57f},
        {0.2f, VolumePp, 1.4f},
        {1.0f, VolumeFff, 7.0f},
        {1.5f, VolumeFff, 7.0f},
        {0.0f, VolumePpp, 0.0f},
        {-0.1f, VolumePpp, 0.0f},
        {0.07f, VolumePpp, 0.49f},
        {0.999f, VolumeFff, 6.993f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(velocityToVolume(c.velocity), c.volume) << c.velocity;
        EXPECT_NEAR(velocityToVolumeF(c.velocity), c.volumeF, 1e-5) << c.velocity;
    }
    EXPECT_EQ(velocityToVolume(std::numeric_limits<float>::quiet_NaN()), VolumePpp);
}

TEST(Volume, VolumeToVelocity)
{
    struct Case
    {
        int volume;
        float velocity;
    };
    // sf (9) shares the velocity of f (5).
    const Case cases[] = {
        {0, 0.5f / 7}, // ppp is soft, not silent
        {1, 1.0f / 7},
        {4, 4.0f / 7},
        {7, 1.0f},
        {8, 1.0f},
        {9, 5.0f / 7},
        {10, 1.0f},
        {-1, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(volumeToVelocity(Volume(c.volume)), c.velocity) << c.volume;
    EXPECT_FLOAT_EQ(volumeToVelocityF(3.5f), 0.5f);
    EXPECT_FLOAT_EQ(volumeToVelocityF(-2.0f), 0.0f);
    EXPECT_FLOAT_EQ(volumeToVelocityF(70.0f), 1.0f);
    // Every level survives the way to a velocity and back.
    for (int v = VolumePpp; v <= VolumeFff; ++v)
        EXPECT_EQ(velocityToVolume(volumeToVelocity(Volume(v))), Volume(v)) << v;
}
