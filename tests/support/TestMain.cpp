#include "engine/core/Log.h"

#include <gtest/gtest.h>

// Test programs keep the console quiet: expected errors are captured and asserted instead.
int main(int argc, char** argv)
{
    hk::engine::Debug::SetConsoleEcho(false);
    hk::engine::Debug::SetMainThread();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
