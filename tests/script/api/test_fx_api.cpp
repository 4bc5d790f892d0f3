// The particle player from scripts.

#include "fx/ParticleManager.h"
#include "script/api/ScriptApiFixture.h"

namespace hk::test
{
namespace
{
class FxApiTest : public ScriptApiTest
{
protected:
    ~FxApiTest() override { ParticleManager::ResetForTests(); }
};

TEST_F(FxApiTest, ScriptsReachTheOnePlayerAndMayMakeTheirOwn)
{
    EXPECT_TRUE(Eval<bool>(R"(
        local a, b = ParticleManager.instance, ParticleManager.instance
        local own = ParticleManager.New()
        return a == b and own ~= a)"));
    // No registry table loaded: the id is unknown, the result nil, and the cause logged.
    EXPECT_TRUE(Eval<bool>("return ParticleManager.instance:PlayParticle(4, 1.5, true) == nil"));
    EXPECT_TRUE(log.Contains("getResourceItem error, not contain id: 4"));
    Run("ParticleManager.instance:ClearCache()");
    EXPECT_FALSE(ParticleManager::instance().particleRoot());
    EXPECT_FALSE(ErrorOf("ParticleManager.instance:PlayParticle('four', 1, true)").empty());
}
} // namespace
} // namespace hk::test
