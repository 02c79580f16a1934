// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include "keyboardmap.h"
// Compiles against keyboardmap.h and pins FileMagic to its fixed value.
TEST(Smoke, Builds) { EXPECT_EQ(ZKeyboardMap::FileMagic, 0x5a4d4150u); }
