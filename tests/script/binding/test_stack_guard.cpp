// The stack-balance guard of the binding layer.

#include "script/binding/StackGuard.h"

#include <gtest/gtest.h>

namespace hk::test
{
namespace
{
TEST(StackGuardTest, HoldsAFunctionToItsPromise)
{
    lua_State* L = luaL_newstate();
    lua_pushnil(L);
    // One value lies below, and the guard promises one more, so the stack balances at height 2.
    const lua::StackGuard guard(L, 1);
    EXPECT_FALSE(guard.Balanced());
    lua_pushboolean(L, 1);
    EXPECT_TRUE(guard.Balanced());
    lua_pushboolean(L, 0);
    EXPECT_FALSE(guard.Balanced());
    // At height 3, one extra value is allowed on top of the promise.
    EXPECT_TRUE(guard.Balanced(1));
    EXPECT_EQ(guard.Return(7, 1), 7);
    lua_close(L);
}
} // namespace
} // namespace hk::test
