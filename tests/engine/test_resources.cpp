/*
 * Checks how built-in assets are found by name below a Resources folder, and that a file path
 * turned into a URL can be fetched again. The fixture points the application's paths at a
 * temporary folder before a test writes and loads files there, and clears them while that folder
 * still exists. Failed and ambiguous lookups are judged by their log message as well as by the
 * result.
 */
#include "EngineFixture.h"
#include "engine/assets/Resources.h"
#include "engine/core/Application.h"
#include "engine/services/FileUrl.h"
#include "engine/services/HttpClient.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace hk::engine
{
namespace
{
class ResourcesTest : public test::EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        Application::SetPaths(dir.str(), dir.str() + "/StreamingAssets", dir.str() + "/data");
        std::filesystem::create_directories(dir.path() / "Resources" / "UI");
    }
    void TearDown() override
    {
        Application::SetPaths({}, {}, {});
        EngineTest::TearDown();
    }
    void Put(const std::string& relative, const std::string& bytes)
    {
        test::WriteFile(dir.path() / "Resources" / relative, bytes);
    }

    test::TempDir dir;
};

TEST_F(ResourcesTest, ABuiltInResourceIsFoundByItsNameWithoutExtension)
{
    Put("version.json", R"({"app_version": "1.0.0.0", "res_version": "1.0.0.3"})");
    Put("UI/Toast.prefab", R"({"object": {"name": "Toast"}})");

    auto version = Resources::Load<TextAsset>("version");
    ASSERT_TRUE(version);
    EXPECT_EQ(version->text(), R"({"app_version": "1.0.0.0", "res_version": "1.0.0.3"})");
    EXPECT_EQ(Resources::Load("version"), version); // decoded once

    auto toast = Resources::Load<TemplateAsset>("UI/Toast");
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->gameObject()->name(), "Toast");
    EXPECT_EQ(Resources::Load<TemplateAsset>("version"), nullptr); // not a template

    EXPECT_EQ(Resources::Load("version.json"), nullptr); // the name carries no extension
    EXPECT_EQ(Resources::Load("Toast"), nullptr);        // nor leaves out its folder
    EXPECT_TRUE(log.Contains("Resources.Load: no resource 'Toast'"));
}

TEST_F(ResourcesTest, FilesDifferingOnlyInExtensionGiveTheFirstByName)
{
    Put("UI/Tip.txt", "text");
    Put("UI/Tip.bytes", "bytes");
    auto tip = Resources::Load<TextAsset>("UI/Tip");
    ASSERT_TRUE(tip);
    // "Tip.bytes" sorts before "Tip.txt", so it wins although it was written second.
    EXPECT_EQ(tip->text(), "bytes");
    EXPECT_TRUE(log.Contains("Resources.Load: several files are named 'UI/Tip'; using Tip.bytes"));
}

TEST_F(ResourcesTest, NamesThatLeadOutsideTheFolderAreRefused)
{
    // This file really exists one level above Resources, so "../secret" would find it if the name
    // were not refused.
    test::WriteFile(dir.path() / "secret.txt", "secret");
    Put("UI/ok.txt", "ok");
    // "UI//ok" and "./UI/ok" would reach the existing file, yet they are refused too: an asset has
    // one accepted spelling.
    for (const char* name : {"../secret", "UI/../../secret", "/etc/passwd", "", "UI//ok", "./UI/ok", "UI\\ok", "C:/x"})
    {
        // Cleared so that a message from an earlier name cannot satisfy the check.
        log.Clear();
        EXPECT_EQ(Resources::Load(name), nullptr) << name;
        EXPECT_TRUE(log.Contains("Resources.Load: refused the name '" + std::string(name) + "'")) << name;
    }
    EXPECT_NE(Resources::Load("UI/ok"), nullptr);
}

TEST(FileUrlTest, APathWithSpecialCharactersReadsBackThroughTheHttpClient)
{
    test::TempDir dir;
    // Unescaped, "#" and "?" would end the path part of a URL, and "%" would start an escape.
    const auto file = dir.path() / "a b%#?.bundle";
    test::WriteFile(file, "payload");
    const std::string url = FileUrl(file.string());
    EXPECT_TRUE(url.starts_with("file:///"));
    EXPECT_NE(url.find("a%20b%25%23%3F.bundle"), std::string::npos) << url;
    HttpRequest request;
    request.url = url;
    HttpResponse response = HttpClient::Get(request);
    ASSERT_TRUE(response.ok()) << response.error;
    EXPECT_EQ(response.body, "payload");
}
} // namespace
} // namespace hk::engine
