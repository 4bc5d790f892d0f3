// `hearthkit check`: a complete package passes; a broken one gets every problem in one run.

#include "CliTestSupport.h"
#include "support/ChildProcess.h"
#include "support/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace hk
{
namespace
{
namespace fs = std::filesystem;

class PackageCheckTest : public testing::Test
{
protected:
    // Without the recursive option only the top-level files would be copied, and the archives and
    // scripts in subfolders would be absent.
    void SetUp() override { fs::copy(HK_DEMO_PACKAGE, m_package, fs::copy_options::recursive); }

    test::TempDir m_dir;
    // Built from m_dir, so it must stay declared after it: members are initialised in declaration
    // order. The folder itself does not exist until SetUp copies into it.
    fs::path m_package = m_dir.path() / "pkg";
};

TEST_F(PackageCheckTest, TheDemoPackageIsComplete)
{
    test::ProcessResult r = test::RunHearthkit({"check", m_package.string()});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("the package is complete"), std::string::npos) << r.out;
}

// All the damage is done before a single run, so a check that stopped at its first problem would
// fail here.
TEST_F(PackageCheckTest, EveryProblemOfABrokenPackageIsListedAtOnce)
{
    // Settings: one key missing, one malformed.
    nlohmann::json settings = nlohmann::json::parse(test::ReadFile(m_package / "settings.json"));
    settings.erase("PacketPublicKey");
    settings["WebUrl"] = "ftp://updates.example.org/";
    test::WriteFile(m_package / "settings.json", settings.dump());
    // The scene without its start-up object.
    nlohmann::json scene = nlohmann::json::parse(test::ReadFile(m_package / "scene.json"));
    // Erase-remove on the JSON array. It looks at top-level objects and not at their children.
    auto& objects = scene["objects"];
    objects.erase(std::remove_if(objects.begin(), objects.end(),
                                 [](const nlohmann::json& o) { return o["name"] == "GameManager"; }),
                  objects.end());
    test::WriteFile(m_package / "scene.json", scene.dump());
    fs::remove(m_package / "Resources" / "version.json");
    // A configuration archive without sprite2atlas.bytes.
    const fs::path cfg = m_dir.path() / "Normal_cfg";
    test::WriteFile(cfg / "resources.xml", "<root><item id=\"1\" editorPath=\"a.prefab\"/></root>");
    // Packs over the good archive that was copied in. A failed pack would leave that one in place,
    // hence the ASSERT.
    ASSERT_EQ(test::RunHearthkit({"pack", cfg.string(), (m_package / "StreamingAssets/res/normal_cfg.bundle").string()})
                  .status,
              0);
    fs::remove(m_package / "StreamingAssets/res/baseres.bundle");
    // A listed script that is gone, and one that does not compile.
    fs::remove(m_package / "Hearthkit/Lua/AppQuitLogic.lua");
    // The table's brace is still open when `function` begins, which Lua rejects as a syntax error.
    test::WriteFile(m_package / "Hearthkit/Lua/Network.lua", "Network = {\nfunction Network.OnInit() end\n");

    test::ProcessResult r = test::RunHearthkit({"check", m_package.string()});
    EXPECT_EQ(r.status, 1);
    // The report is read from standard output, and EXPECT lets one run show every text that is
    // absent.
    for (const char* expected :
         {"missing required key 'PacketPublicKey'", "key 'WebUrl'", "StartUp component",
          "Resources/version.json: missing", "no table \"sprite2atlas.bytes\"", "no BaseRes/HotUpdatePanel.prefab",
          "names \"AppQuitLogic\", which is not there", "Network does not compile"})
        EXPECT_NE(r.out.find(expected), std::string::npos) << expected << "\n" << r.out;
    EXPECT_NE(r.out.find("problem(s) in"), std::string::npos) << r.out;
}

TEST_F(PackageCheckTest, ANonFolderIsAUsageError)
{
    // Status 2 marks a wrong call, as opposed to status 1 for a package with problems.
    EXPECT_EQ(test::RunHearthkit({"check", (m_dir.path() / "nowhere").string()}).status, 2);
    EXPECT_EQ(test::RunHearthkit({"check"}).status, 2);
}
} // namespace
} // namespace hk
