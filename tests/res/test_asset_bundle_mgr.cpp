/*
 * Runs the archive manager against real archives in a temporary directory, to pin down where it
 * looks for an archive, what it remembers until it is reset and how an asset path becomes an
 * archive name. A test writes archives with the fixture's helpers, loads through the manager, then
 * compares the result or the captured log. The manager and the application paths are shared by the
 * whole process, so the fixture sets them up before a test and clears them afterwards. A derived
 * fixture serves the packaged archives over loopback HTTP instead, which also lets the test count
 * the requests.
 */
#include "engine/assets/ZipWriter.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "res/AssetBundleMgr.h"
#include "res/ResourcePathBuilder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <map>
#include <mutex>
#include <thread>

namespace hk
{
namespace
{
namespace fs = std::filesystem;
using engine::AssetKind;
using engine::TextAsset;

// The object name in the template is what tests compare to tell which archive served the panel.
const char* const PANEL_TEMPLATE = R"({"object": {"name": "HotUpdatePanel"}})";

// Where an archive is put: the three places the manager searches.
enum class Place
{
    // The order of the values matters: the search order test uses them as indexes into its list of
    // names.
    Update,
    Ext,
    Packaged,
};

class AssetBundleMgrTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine::Application::SetPaths(dir.str() + "/game data", dir.str() + "/game data/StreamingAssets",
                                      dir.str() + "/writable");
        AssetBundleMgr::instance().Reset();
    }
    void TearDown() override
    {
        // The manager outlives the fixture, so archives and remembered failures would otherwise
        // reach the next test.
        AssetBundleMgr::instance().Reset();
        engine::Application::SetPaths({}, {}, {});
    }

    static fs::path Folder(Place place)
    {
        // Packaged leaves the switch and takes the final return, so the function returns a folder
        // for each place.
        switch (place)
        {
        case Place::Update:
            return AssetBundleMgr::updatePath();
        case Place::Ext:
            return AssetBundleMgr::extPath();
        case Place::Packaged:
            break;
        }
        return engine::Application::streamingAssetsPath() + "/res";
    }

    // An archive holding each asset path under the archive root.
    static void PutArchive(Place place, const std::string& fileName, const std::map<std::string, std::string>& assets)
    {
        // Does nothing when the folder exists, and recreates it after a test has removed the whole
        // temporary tree.
        fs::create_directories(Folder(place));
        engine::ZipWriter writer((Folder(place) / fileName).string());
        for (const auto& [uri, bytes] : assets)
            writer.AddBytes(std::string(AssetBundleMgr::ASSET_ROOT) + uri, bytes);
        writer.Commit();
    }

    // Writes raw bytes under an archive's name, replacing what is there, which is how tests plant
    // a damaged archive.
    static void PutFile(Place place, const std::string& fileName, const std::string& bytes)
    {
        fs::create_directories(Folder(place));
        test::WriteFile(Folder(place) / fileName, bytes);
    }

    static std::string TextOf(const std::string& uri)
    {
        auto text = std::dynamic_pointer_cast<TextAsset>(AssetBundleMgr::instance().LoadAsset(uri));
        return text ? std::string(text->text()) : "<none>";
    }

    // Members are destroyed in reverse order, so the directory outlasts the log capture.
    test::TempDir dir;
    test::LogCapture log;
    AssetBundleMgr& mgr = AssetBundleMgr::instance();
};

TEST_F(AssetBundleMgrTest, TheUpdateDirectoryComesBeforeTheExtensionDirectoryBeforeThePackagedArchives)
{
    struct Case
    {
        std::vector<Place> present;
        const char* expected;
    };
    // With Ext and Packaged present, for example, two archives of the same name hold "ext" and
    // "packaged" at the same path, and reading "ext" proves which one was opened.
    const Case cases[] = {
        {{Place::Update, Place::Ext, Place::Packaged}, "update"},
        {{Place::Update, Place::Packaged}, "update"},
        {{Place::Ext, Place::Packaged}, "ext"},
        {{Place::Update, Place::Ext}, "update"},
        {{Place::Packaged}, "packaged"},
    };
    const char* const names[] = {"update", "ext", "packaged"};
    for (const Case& c : cases)
    {
        // Both steps are needed: files left over from the previous case could win the search, and
        // an archive the manager still held would answer without any search.
        fs::remove_all(dir.path());
        mgr.Reset();
        log.Clear();
        for (Place place : c.present)
            PutArchive(place, "baseres.bundle", {{"BaseRes/which.txt", names[static_cast<int>(place)]}});
        EXPECT_EQ(TextOf("BaseRes/which.txt"), c.expected);
        EXPECT_TRUE(log.Contains("LoadAssetBundle Ok, abName: baseres.bundle")) << c.expected;
    }
}

TEST_F(AssetBundleMgrTest, AnOpenedArchiveIsKeptForTheRun)
{
    PutArchive(Place::Packaged, "normal_cfg.bundle", {{"Normal_cfg/resources.xml", "<root/>"}});
    auto first = mgr.LoadAssetBundle("normal_cfg.bundle");
    ASSERT_TRUE(first);
    // A newer copy arriving in the update directory is not seen in this run.
    PutArchive(Place::Update, "normal_cfg.bundle", {{"Normal_cfg/resources.xml", "<new/>"}});
    // Compares pointers, so the second call must return the very same opened archive and not an
    // equal one.
    EXPECT_EQ(mgr.LoadAssetBundle("normal_cfg.bundle"), first);
    // Counts exact messages: a single one shows that the second call did not open the archive
    // again.
    std::size_t oks = 0;
    for (const auto& entry : log.entries())
        oks += entry.condition == "LoadAssetBundle Ok, abName: normal_cfg.bundle" ? 1 : 0;
    EXPECT_EQ(oks, 1u);
}

TEST_F(AssetBundleMgrTest, PreloadOpensTheConfigurationArchiveWithItsTables)
{
    PutArchive(
        Place::Packaged, "normal_cfg.bundle",
        {{"Normal_cfg/resources.xml", "<root><item id=\"1\"/></root>"}, {"Normal_cfg/sprite2atlas.bytes", "s2a"}});
    mgr.PreloadAssetBundles();
    const auto& cfg = mgr.normalCfgBundle();
    ASSERT_TRUE(cfg);
    // Entries are found by file name without their folder, either without the ending ("resources")
    // or with it ("sprite2atlas.bytes").
    auto resources = cfg->LoadAsset<TextAsset>("resources");
    auto sprites = cfg->LoadAsset<TextAsset>("sprite2atlas.bytes");
    ASSERT_TRUE(resources && sprites);
    EXPECT_EQ(resources->text(), "<root><item id=\"1\"/></root>");
    EXPECT_EQ(sprites->text(), "s2a");
}

TEST_F(AssetBundleMgrTest, AMissingPackagedArchiveIsRememberedAsNone)
{
    EXPECT_EQ(mgr.LoadAssetBundle("normal_cfg.bundle"), nullptr);
    // This message shows that the search got as far as the packaged location before giving up.
    EXPECT_TRUE(log.Contains("GetFromStreamingAssets: file:///"));
    EXPECT_FALSE(log.Contains("LoadAssetBundle Ok"));
    // Later arrivals, even in the update directory, are not looked for again in this run.
    PutArchive(Place::Update, "normal_cfg.bundle", {{"Normal_cfg/resources.xml", "<root/>"}});
    EXPECT_EQ(mgr.LoadAssetBundle("normal_cfg.bundle"), nullptr);
    // Loading by asset path lowers "Normal_cfg" to normal_cfg.bundle and so meets the same
    // remembered miss.
    EXPECT_EQ(TextOf("Normal_cfg/resources.xml"), "<none>");
}

TEST_F(AssetBundleMgrTest, ADamagedPackagedArchiveIsRememberedAsNone)
{
    PutFile(Place::Packaged, "baseres.bundle", "this is no archive");
    EXPECT_EQ(mgr.LoadAssetBundle("baseres.bundle"), nullptr);
    // The message says "from memory" because a packaged archive is first read as bytes and then
    // opened.
    EXPECT_TRUE(log.Contains("AssetBundle: cannot open 'baseres.bundle' from memory: "));
    PutArchive(Place::Packaged, "baseres.bundle", {{"BaseRes/a.txt", "a"}});
    // The file is sound by now, but the earlier failure is kept until the manager is reset.
    EXPECT_EQ(mgr.LoadAssetBundle("baseres.bundle"), nullptr);
}

// Unlike a packaged archive, a failure here is not remembered, so a repaired file is picked up
// without a reset.
TEST_F(AssetBundleMgrTest, ADamagedArchiveInTheUpdateOrExtensionDirectoryIsTriedAgain)
{
    for (Place place : {Place::Update, Place::Ext})
    {
        // The first round leaves a repaired archive in the update directory, which would be found
        // before the extension directory in the second round.
        fs::remove_all(dir.path());
        mgr.Reset();
        PutArchive(Place::Packaged, "baseres.bundle", {{"BaseRes/a.txt", "packaged"}});
        PutFile(place, "baseres.bundle", "truncated download");
        EXPECT_EQ(mgr.LoadAssetBundle("baseres.bundle"), nullptr);
        EXPECT_EQ(TextOf("BaseRes/a.txt"), "<none>"); // no fallback to the packaged copy
        // The message contains the full path, so the entry logged for the update directory cannot
        // satisfy the check for the extension directory.
        EXPECT_TRUE(log.Contains("AssetBundle: cannot open '" + (Folder(place) / "baseres.bundle").string()));

        PutArchive(place, "baseres.bundle", {{"BaseRes/a.txt", "repaired"}});
        EXPECT_EQ(TextOf("BaseRes/a.txt"), "repaired");
    }
}

TEST_F(AssetBundleMgrTest, TheArchiveOfAnAssetIsItsFirstSegmentInLowerCase)
{
    PutArchive(Place::Packaged, "baseres.bundle", {{"BaseRes/HotUpdatePanel.prefab", PANEL_TEMPLATE}});
    // Differs from the archive above only in case, so the test needs a file system that tells the
    // two names apart. Its empty template would not give the expected panel name.
    PutArchive(Place::Packaged, "BaseRes.bundle", {{"BaseRes/HotUpdatePanel.prefab", "{}"}});
    auto panel = std::dynamic_pointer_cast<engine::TemplateAsset>(mgr.LoadAsset("BaseRes/HotUpdatePanel.prefab"));
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->gameObject()->name(), "HotUpdatePanel");
    EXPECT_TRUE(log.Contains("LoadAssetBundle Ok, abName: baseres.bundle"));
    EXPECT_FALSE(log.Contains("LoadAssetBundle Ok, abName: BaseRes.bundle"));
}

// The last segment of the path is tried as a file name in the update directory before the archive
// named by the first segment. One replaced asset can thus override the packaged one, and
// baseres.bundle does not appear in the log at all.
TEST_F(AssetBundleMgrTest, AFileNamedLikeTheAssetInTheUpdateDirectoryIsOpenedAsItsArchive)
{
    PutArchive(Place::Packaged, "baseres.bundle", {{"BaseRes/HotUpdatePanel.prefab", PANEL_TEMPLATE}});
    PutArchive(Place::Update, "HotUpdatePanel.prefab",
               {{"BaseRes/HotUpdatePanel.prefab", R"({"object": {"name": "Updated"}})"}});
    auto panel = std::dynamic_pointer_cast<engine::TemplateAsset>(mgr.LoadAsset("BaseRes/HotUpdatePanel.prefab"));
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->gameObject()->name(), "Updated");
    EXPECT_TRUE(log.Contains("LoadAssetBundle Ok, abName: HotUpdatePanel.prefab"));
    EXPECT_FALSE(log.Contains("abName: baseres.bundle"));
}

// The manager's memory of loaded assets is consulted before the rule about files named like the
// asset, so the same object comes back.
TEST_F(AssetBundleMgrTest, AnAssetLoadedOnceIsNotAffectedByALaterFileInTheUpdateDirectory)
{
    PutArchive(Place::Packaged, "baseres.bundle", {{"BaseRes/HotUpdatePanel.prefab", PANEL_TEMPLATE}});
    auto first = mgr.LoadAsset("BaseRes/HotUpdatePanel.prefab");
    ASSERT_TRUE(first);
    PutArchive(Place::Update, "HotUpdatePanel.prefab",
               {{"BaseRes/HotUpdatePanel.prefab", R"({"object": {"name": "Updated"}})"}});
    EXPECT_EQ(mgr.LoadAsset("BaseRes/HotUpdatePanel.prefab"), first);
}

TEST_F(AssetBundleMgrTest, ASecondLoadOfTheSameUriTouchesNoArchive)
{
    PutArchive(Place::Packaged, "baseres.bundle", {{"BaseRes/a.txt", "a"}, {"BaseRes/b.txt", "b"}});
    auto first = mgr.LoadAsset("BaseRes/a.txt");
    ASSERT_TRUE(first);
    // With its archive closed, only the manager's memory can still serve the asset.
    mgr.LoadAssetBundle("baseres.bundle")->Unload(false);
    EXPECT_EQ(mgr.LoadAsset("BaseRes/a.txt"), first);
    // This asset lay in the same archive but was not loaded before the archive closed, so no
    // memory of it can help.
    EXPECT_EQ(mgr.LoadAsset("BaseRes/b.txt"), nullptr);
}

TEST_F(AssetBundleMgrTest, AUriThatNamesNoArchiveLoadsNothing)
{
    PutArchive(Place::Packaged, "baseres.bundle", {{"BaseRes/a.txt", "a"}});
    // A trap for "/a.txt": its empty first segment would give the name ".bundle", and that archive
    // really exists with a matching entry. A null result therefore shows that the empty segment
    // itself is refused.
    PutArchive(Place::Packaged, ".bundle", {{"a.txt", "a"}});
    for (const char* uri : {"", "a.txt", "BaseRes", "/a.txt", "BaseRes/", "BaseRes/missing.txt", "BaseRes/.."})
    {
        EXPECT_EQ(mgr.LoadAsset(uri), nullptr) << uri;
    }
    // Paths like these count as ordinary misses, so none of them may log an error.
    EXPECT_EQ(log.Count(engine::LogType::Error), 0u);
}

TEST_F(AssetBundleMgrTest, ArchiveNamesNeverLeadOutOfTheirFolder)
{
    // Lands one level above the update directory, so a lookup that followed the name would find a
    // real archive.
    PutArchive(Place::Update, "../escaped.bundle", {{"X/a.txt", "a"}});
    for (const char* name : {"../escaped.bundle", "sub/x.bundle", "..", "", "a\\b.bundle"})
    {
        // Cleared for each name, so the message found below belongs to the current one.
        log.Clear();
        EXPECT_EQ(mgr.LoadAssetBundle(name), nullptr) << name;
        EXPECT_TRUE(log.Contains("LoadAssetBundle: not an archive file name: " + std::string(name))) << name;
    }
}

TEST_F(AssetBundleMgrTest, ThePathsFollowTheDataDirectories)
{
    // The trailing slash is part of the result, so a file name can be appended directly.
    EXPECT_EQ(AssetBundleMgr::updatePath(), dir.str() + "/writable/update/");
    EXPECT_EQ(AssetBundleMgr::extPath(), dir.str() + "/writable/ext/");
    EXPECT_EQ(AssetBundleMgr::internalPath(), dir.str() + "/game data!assets/res/");
    EXPECT_EQ(ResourcePathBuilder::BuildConfigPath("resources"), "resources");
    EXPECT_EQ(ResourcePathBuilder::BuildResPath("BaseRes/a.prefab"), "Res/BaseRes/a.prefab");
    EXPECT_EQ(ResourcePathBuilder::GetStreamingUrl("res/lua.bundle"),
              dir.str() + "/game data/StreamingAssets/res/lua.bundle");
}

TEST(AssetTypeTest, TheEndingOfAPathGivesItsType)
{
    // Both sound endings share one type. An ending without a type of its own, such as .png, a path
    // without an ending and an empty path all give AssetBundle.
    const std::pair<const char*, AssetKind> cases[] = {
        {"BaseRes/HotUpdatePanel.prefab", AssetKind::Template},
        {"Sound/click.ogg", AssetKind::AudioClip},
        {"Sound/click.wav", AssetKind::AudioClip},
        {"Atlas/ui.spriteatlas", AssetKind::SpriteAtlas},
        {"Mat/gray.mat", AssetKind::Material},
        {"Anim/walk.anim", AssetKind::AnimationClip},
        {"Image/bg.png", AssetKind::AssetBundle},
        {"Normal_cfg/resources", AssetKind::AssetBundle},
        {"", AssetKind::AssetBundle},
    };
    for (const auto& [uri, kind] : cases)
        EXPECT_EQ(AssetBundleMgr::GetAssetType(uri), kind) << uri;
}

// Packaged data behind a location (as in an Android package), served over loopback HTTP.
class PackagedOverHttpTest : public AssetBundleMgrTest
{
protected:
    void SetUp() override
    {
        AssetBundleMgrTest::SetUp();
        // The group captures what follows the folder: "/pkg/res/baseres.bundle" looks up
        // "baseres.bundle" in the served files.
        server.Get(R"(/pkg/res/(.+))",
                   [this](const httplib::Request& req, httplib::Response& res)
                   {
                       // The handler does not run on the test's thread, so the map and the counter
                       // are touched under the lock.
                       std::lock_guard lock(mutex);
                       // Counted before the lookup, so requests answered with 404 are included.
                       ++requests;
                       auto it = served.find(req.matches[1].str());
                       if (it == served.end())
                       {
                           res.status = 404;
                           return;
                       }
                       res.set_content(it->second, "application/octet-stream");
                   });
        // Binding before the thread starts makes the port known here, and letting the system
        // choose it avoids clashes.
        port = server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        thread = std::thread([this] { server.listen_after_bind(); });
        // Waits until the server accepts work, so that neither the first request nor an early stop
        // comes too soon.
        while (!server.is_running())
            std::this_thread::yield();
        // Replaces the paths of the base fixture: only packaged data moves to HTTP, while update
        // and ext stay folders under writable.
        engine::Application::SetPaths(dir.str(), "http://127.0.0.1:" + std::to_string(port) + "/pkg",
                                      dir.str() + "/writable");
    }
    void TearDown() override
    {
        // Stopping makes the listening call return. Without it the join below would wait forever.
        server.stop();
        // If binding fails, SetUp ends before the thread starts, yet TearDown still runs, and
        // joining a thread that was not started would throw.
        if (thread.joinable())
            thread.join();
        AssetBundleMgrTest::TearDown();
    }
    void Serve(const std::string& name, std::string bytes)
    {
        std::lock_guard lock(mutex);
        served[name] = std::move(bytes);
    }

    httplib::Server server;
    std::thread thread;
    int port = -1;
    std::mutex mutex;
    std::map<std::string, std::string> served;
    int requests = 0;
};

TEST_F(PackagedOverHttpTest, ARefusedReadIsLoggedAndTriedAgainButADamagedArchiveIsRemembered)
{
    EXPECT_EQ(mgr.LoadAssetBundle("baseres.bundle"), nullptr);
    EXPECT_TRUE(log.Contains("/pkg/res/baseres.bundle: HTTP status 404"));
    // Built in a separate directory, so the manager can get this archive only through the server.
    test::TempDir build;
    engine::ZipWriter writer((build.path() / "b.bundle").string());
    writer.AddBytes("Assets/GameRes/BaseRes/a.txt", "over http");
    writer.Commit();
    Serve("baseres.bundle", test::ReadFile(build.path() / "b.bundle"));
    EXPECT_EQ(TextOf("BaseRes/a.txt"), "over http");

    Serve("normal_cfg.bundle", "damaged");
    EXPECT_EQ(mgr.LoadAssetBundle("normal_cfg.bundle"), nullptr);
    EXPECT_EQ(mgr.LoadAssetBundle("normal_cfg.bundle"), nullptr);
    std::lock_guard lock(mutex);
    // The three are the 404, the good baseres.bundle and the damaged normal_cfg.bundle. The second
    // load of the damaged archive is answered from memory and sends nothing.
    EXPECT_EQ(requests, 3);
}
} // namespace
} // namespace hk
