#include <Signalry/AudioLoopUtils.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

// Even a machine without a sound card has a sound system that answers (with no device at worst).
TEST(AudioLoopUtilsTest, ListingPrintsTheSoundSystemAndItsDevices)
{
    FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(Signalry::AudioLoopUtils::listDevices(out));
    std::rewind(out);
    char line[256] = {};
    ASSERT_NE(std::fgets(line, sizeof line, out), nullptr);
    EXPECT_EQ(std::string(line).rfind("Audio system: ", 0), 0u) << line;
    std::fclose(out);
}
