#include <gtest/gtest.h>
#include "internal.h"
TEST(Smoke, Version) { EXPECT_STREQ(tamrix_renderer_version(), "2.0.35"); }
