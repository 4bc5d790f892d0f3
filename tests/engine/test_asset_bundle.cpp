/*
 * Builds small zip archives at run time, opens them as asset bundles from a file or from memory,
 * and checks what comes out. Entries go through WriteZip in a chosen order, since the order
 * decides which of several equal names wins. A loaded entry is then looked up by name, decoded
 * according to its extension and compared as text or instantiated as a template. Damaged archives
 * and entries must give null and a logged reason, and unloading must either keep or destroy what
 * was loaded. The last test needs no bundle and checks the path helpers alone.
 */
#include "EngineFixture.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/Prefab.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>
#include <zip.h>

namespace hk::engine
{
namespace
{
using Entries = std::vector<std::pair<std::string, std::string>>;

// A root with a single child, so that a copy can be checked by its name and by a child count of 1.
const char* const PANEL_TEMPLATE = R"({"object": {"name": "Panel", "children": [{"name": "Title"}]}})";

// A zip file with the entries in exactly this stored order (the writer of the tools sorts).
void WriteZip(const std::filesystem::path& file, const Entries& entries)
{
    int code = 0;
    // ZIP_TRUNCATE drops whatever an existing file of that name held, so the archive contains the
    // given entries alone.
    zip_t* za = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(za, nullptr);
    for (const auto& [name, bytes] : entries)
    {
        // The final 0 leaves ownership with the caller: libzip neither copies nor frees the
        // buffer. The bytes are read only in zip_close, so `entries` has to stay alive and
        // unchanged until then.
        zip_source_t* source = zip_source_buffer(za, bytes.data(), bytes.size(), 0);
        ASSERT_GE(zip_file_add(za, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0);
    }
    // The archive is written here, not while entries are added, so a write error shows up at this
    // point.
    ASSERT_EQ(zip_close(za), 0);
}

// Takes the way through a real file and reads it back. The temporary folder lives until the
// function returns, which is after the read.
std::string ZipBytes(const Entries& entries)
{
    test::TempDir dir;
    WriteZip(dir.path() / "a.zip", entries);
    return test::ReadFile(dir.path() / "a.zip");
}

// Null and assets of another kind give a marker text, so a failed load shows up as a plain
// mismatch in the comparison instead of a crash.
std::string Text(const std::shared_ptr<Asset>& asset)
{
    auto text = std::dynamic_pointer_cast<TextAsset>(asset);
    return text ? std::string(text->text()) : "<no text asset>";
}

class AssetBundleTest : public test::EngineTest
{
protected:
    test::TempDir dir;
};

TEST_F(AssetBundleTest, FindsAnEntryByStoredPathFileNameOrStem)
{
    const Entries entries = {
        {"Assets/GameRes/Normal_cfg/resources.xml", "<root/>"},
        {"Assets/GameRes/Normal_cfg/sprite2atlas.bytes", "atlas"},
        {"Assets/GameRes/Normal_cfg/", ""},
    };
    WriteZip(dir.path() / "normal_cfg.bundle", entries);
    // The same entries are opened in both ways, and the loop below holds both bundles to the same
    // answers.
    auto fromFile = AssetBundle::LoadFromFile((dir.path() / "normal_cfg.bundle").string());
    auto fromMemory = AssetBundle::LoadFromMemory(ZipBytes(entries), "normal_cfg.bundle");
    ASSERT_TRUE(fromFile);
    ASSERT_TRUE(fromMemory);
    EXPECT_EQ(fromFile->name(), "normal_cfg.bundle");

    struct Case
    {
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"Assets/GameRes/Normal_cfg/resources.xml", "<root/>"},
        {"resources.xml", "<root/>"},
        {"resources", "<root/>"},
        {"sprite2atlas.bytes", "atlas"},
        {"sprite2atlas", "atlas"},
    };
    for (AssetBundle* bundle : {fromFile.get(), fromMemory.get()})
    {
        for (const Case& c : cases)
            EXPECT_EQ(Text(bundle->LoadAsset(c.name)), c.expected) << c.name;
        // A name must be the whole stored path, the file name or the stem. A partial path such as
        // "Normal_cfg/resources.xml" matches nothing, and neither does a right stem with a wrong
        // extension, an empty name or a folder.
        for (const char* absent : {"", "Normal_cfg/resources.xml", "resources.txt", "Assets/GameRes/Normal_cfg/"})
            EXPECT_EQ(bundle->LoadAsset(absent), nullptr) << absent;
        // The folder entry is no asset.
        EXPECT_EQ(bundle->entries().size(), 2u);
    }
    EXPECT_EQ(log.Count(LogType::Error), 0u);
}

TEST_F(AssetBundleTest, AShortNameSharedByEntriesTakesTheFirstStoredAndWarnsOnce)
{
    // B is stored ahead of A on purpose: if the entries were sorted, "a" would win and the test
    // could not tell the two rules apart.
    auto bundle = AssetBundle::LoadFromMemory(
        ZipBytes({{"Assets/B/config.xml", "b"}, {"Assets/A/config.xml", "a"}, {"Assets/A/config.bytes", "a-bytes"}}),
        "dup.bundle");
    ASSERT_TRUE(bundle);
    EXPECT_EQ(Text(bundle->LoadAsset("config.xml")), "b");
    EXPECT_EQ(Text(bundle->LoadAsset("config.xml")), "b");
    // The stem "config" fits all three entries, and again the first stored one is taken.
    EXPECT_EQ(Text(bundle->LoadAsset("config")), "b");
    EXPECT_EQ(Text(bundle->LoadAsset("config.bytes")), "a-bytes"); // unique: no warning
    // The full path is unique, so it still reaches the entry that the short name hides, and
    // without a warning.
    EXPECT_EQ(Text(bundle->LoadAsset("Assets/A/config.xml")), "a");
    EXPECT_EQ(log.Count(LogType::Warning), 2u); // once for "config.xml", once for "config"
    EXPECT_TRUE(log.Contains("AssetBundle 'dup.bundle': several entries are named 'config.xml'; using the "
                             "first, 'Assets/B/config.xml'"));
}

TEST_F(AssetBundleTest, AnEntryIsDecodedOnceAndSharedByItsNames)
{
    // The text starts with the three bytes of a UTF-8 byte order mark. bytes() must keep them, and
    // text() must leave them out.
    auto bundle = AssetBundle::LoadFromMemory(ZipBytes({{"Assets/GameRes/T/a.txt", "\xEF\xBB\xBFhello"}}));
    ASSERT_TRUE(bundle);
    auto first = bundle->LoadAsset<TextAsset>("Assets/GameRes/T/a.txt");
    ASSERT_TRUE(first);
    // Comparing the pointers shows that both names lead to the same decoded object, not to two
    // equal ones.
    EXPECT_EQ(bundle->LoadAsset("a"), first);
    EXPECT_EQ(first->name(), "a");
    EXPECT_EQ(first->kind(), AssetKind::Text);
    EXPECT_EQ(first->bytes(), "\xEF\xBB\xBFhello");
    EXPECT_EQ(first->text(), "hello");
}

TEST_F(AssetBundleTest, APrefabEntryIsATemplateThatInstantiatesIntoTheRunningScene)
{
    auto bundle = AssetBundle::LoadFromMemory(ZipBytes({{"Assets/GameRes/BaseRes/Panel.prefab", PANEL_TEMPLATE}}));
    ASSERT_TRUE(bundle);
    auto panel = bundle->LoadAsset<TemplateAsset>("Panel.prefab");
    ASSERT_TRUE(panel);
    ASSERT_NE(panel->gameObject(), nullptr);
    EXPECT_EQ(panel->gameObject()->name(), "Panel");
    // The template's own objects stay inactive so that they take no part in the scene; the copy
    // made below is active.
    EXPECT_FALSE(panel->gameObject()->activeInHierarchy());

    GameObject* copy = panel->prefab()->Instantiate();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->name(), "Panel(Clone)");
    EXPECT_TRUE(copy->activeInHierarchy());
    EXPECT_EQ(copy->transform()->childCount(), 1u);
}

TEST_F(AssetBundleTest, AnEntryThatIsNotWhatItsExtensionSaysLoadsNothing)
{
    // The prefab is not JSON, and the sound consists of just the four letters "RIFF". Both entries
    // can be read from the zip but fail when decoded.
    auto bundle = AssetBundle::LoadFromMemory(
        ZipBytes({{"Assets/GameRes/UI/Broken.prefab", "not json"}, {"Assets/GameRes/Snd/click.wav", "RIFF"}}), "x");
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->LoadAsset("Broken.prefab"), nullptr);
    // The message gives the full stored path although the asset was asked for by its file name.
    EXPECT_TRUE(log.Contains("asset is not a template: Assets/GameRes/UI/Broken.prefab: malformed JSON"));
    EXPECT_EQ(bundle->LoadAsset("click.wav"), nullptr);
    EXPECT_TRUE(log.Contains("asset 'Assets/GameRes/Snd/click.wav' is no valid audio clip"));
    // The raw bytes are still there for tools.
    EXPECT_EQ(bundle->ReadEntry("Broken.prefab"), "not json");
}

TEST_F(AssetBundleTest, DamagedOrMissingArchivesOpenAsNothingWithTheReason)
{
    // A zip keeps its directory at the end. The first half therefore lacks it, and the last 22
    // bytes, the size of an end record without a comment, point to a directory that is no longer
    // there.
    const std::string good = ZipBytes({{"Assets/GameRes/T/a.txt", std::string(5000, 'a')}});
    struct Case
    {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", ""},
        {"not a zip", "hello, this is no archive at all"},
        {"truncated", good.substr(0, good.size() / 2)},
        {"end record only", good.substr(good.size() - 22)},
    };
    for (const Case& c : cases)
    {
        log.Clear();
        EXPECT_EQ(AssetBundle::LoadFromMemory(c.bytes, "bad.bundle"), nullptr) << c.what;
        // Only the fixed beginning is compared, because the reason after it differs from case to
        // case.
        EXPECT_TRUE(log.Contains("AssetBundle: cannot open 'bad.bundle' from memory: ")) << c.what;
        test::WriteFile(dir.path() / "bad.bundle", c.bytes);
        EXPECT_EQ(AssetBundle::LoadFromFile((dir.path() / "bad.bundle").string()), nullptr) << c.what;
    }
    log.Clear();
    EXPECT_EQ(AssetBundle::LoadFromFile((dir.path() / "missing.bundle").string()), nullptr);
    EXPECT_TRUE(log.Contains("AssetBundle: cannot open '" + (dir.path() / "missing.bundle").string() + "'"));
}

TEST_F(AssetBundleTest, AnEntryWithDamagedDataReadsAsNothing)
{
    std::string bytes = ZipBytes({{"Assets/GameRes/T/a.txt", std::string(5000, 'a')}, {"Assets/GameRes/T/b.txt", "b"}});
    // The first entry's data starts after its 30-byte local header and its name.
    bytes[30 + std::string("Assets/GameRes/T/a.txt").size() + 2] ^= 0x55;
    // The directory at the end is untouched, so the archive still opens. The damage comes to light
    // when a.txt is read, and b.txt is not affected by it.
    auto bundle = AssetBundle::LoadFromMemory(bytes, "crc.bundle");
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->LoadAsset("a.txt"), nullptr);
    EXPECT_TRUE(log.Contains("AssetBundle 'crc.bundle': cannot read 'Assets/GameRes/T/a.txt': "));
    EXPECT_EQ(Text(bundle->LoadAsset("b.txt")), "b");
}

TEST_F(AssetBundleTest, UnloadingKeepsOrDestroysTheLoadedAssets)
{
    const Entries entries = {{"Assets/GameRes/T/a.txt", "a"}, {"Assets/GameRes/BaseRes/Panel.prefab", PANEL_TEMPLATE}};
    for (bool withAssets : {false, true})
    {
        auto bundle = AssetBundle::LoadFromMemory(ZipBytes(entries), "u.bundle");
        ASSERT_TRUE(bundle);
        auto text = bundle->LoadAsset<TextAsset>("a.txt");
        auto panel = bundle->LoadAsset<TemplateAsset>("Panel");
        ASSERT_TRUE(text && panel);
        // A Ref turns null once its object is destroyed in the engine's sense. The shared pointers
        // `text` and `panel` keep the memory alive throughout, so they could not show the
        // difference.
        Ref<Asset> weakText(text.get());
        Ref<GameObject> templateRoot(panel->gameObject());

        bundle->Unload(withAssets);
        EXPECT_TRUE(bundle->isUnloaded());
        // In both modes the bundle itself is finished: it finds nothing and lists no entries. The
        // mode decides only about assets that were already loaded.
        EXPECT_EQ(bundle->LoadAsset("a.txt"), nullptr);
        EXPECT_TRUE(bundle->entries().empty());
        if (withAssets)
        {
            EXPECT_EQ(weakText, nullptr);
            EXPECT_EQ(templateRoot, nullptr);
            // The panel asset can still be asked, but its template root is gone.
            EXPECT_EQ(panel->gameObject(), nullptr);
        }
        else
        {
            EXPECT_EQ(weakText.Get(), text.get());
            EXPECT_EQ(text->text(), "a");
            ASSERT_NE(templateRoot, nullptr);
            // A template that was kept no longer needs its bundle and can still be copied into the
            // scene.
            EXPECT_NE(panel->prefab()->Instantiate(), nullptr);
        }
    }
}

TEST(AssetKindTest, TheExtensionGivesTheKind)
{
    // Upper and lower case make no difference, as "a.WAV" shows. A path without a dot is text,
    // even when the whole name is "prefab".
    const std::pair<const char*, AssetKind> cases[] = {
        {"BaseRes/HotUpdatePanel.prefab", AssetKind::Template},
        {"Snd/a.WAV", AssetKind::AudioClip},
        {"Snd/b.ogg", AssetKind::AudioClip},
        {"Img/c.png", AssetKind::Texture},
        {"Atlas/d.spriteatlas", AssetKind::SpriteAtlas},
        {"Mat/e.mat", AssetKind::Material},
        {"Anim/f.anim", AssetKind::AnimationClip},
        {"Normal_cfg/sprite2atlas.bytes", AssetKind::Text},
        {"resources", AssetKind::Text},
        {"prefab", AssetKind::Text},
    };
    for (const auto& [path, kind] : cases)
        EXPECT_EQ(AssetKindOf(path), kind) << path;
    EXPECT_EQ(AssetNameOf("BaseRes/HotUpdatePanel.prefab"), "HotUpdatePanel");
    EXPECT_EQ(AssetNameOf("resources"), "resources");
    // A dot at the start of the file name does not begin an extension, so the name is kept whole.
    EXPECT_EQ(AssetNameOf("a/.hidden"), ".hidden");
}
} // namespace
} // namespace hk::engine
