#include "velmora/rotation_mode.h"

#include <gtest/gtest.h>

#include <string>

TEST(RotationMode, CaptionsFollowTheModeNumbering) {
    EXPECT_EQ(std::string(RotationModeCaption(RotationNone)), "No rotation");
    EXPECT_EQ(std::string(RotationModeCaption(Rotation90)), "90 Deg Clockwise");
    EXPECT_EQ(std::string(RotationModeCaption(Rotation270)), "270 Deg Clockwise");
    EXPECT_EQ(std::string(RotationModeCaption(FlipDiagonal)), "Flip Diagonally");
    EXPECT_EQ(RotationModeCaption(-1), nullptr);
    EXPECT_EQ(RotationModeCaption(kRotationModeCount), nullptr);
}

TEST(RotationMode, OnlyTurnsByAQuarterAndTheDiagonalFlipSwapWidthAndHeight) {
    for (int32_t mode = -1; mode <= kRotationModeCount; ++mode) {
        const bool swaps = mode == 1 || mode == 3 || mode == 6;
        EXPECT_EQ(RotationSwapsDimensions(mode), swaps) << "mode " << mode;
    }
}
