// What the updater accepts as an update list before it plans anything: a bounded size, and
// with a signing key set, only a list whose Ed25519 signature verifies.

#include "UpdateTestSupport.h"
#include "engine/services/Signature.h"
#include "update/VersionMgr.h"

#include <filesystem>

namespace hk::test
{
namespace
{
namespace fs = std::filesystem;

// Each test gets its own key pair and a valid list holding one pack. SetUp leaves the key out of
// the settings, so signature checks apply only in tests that call RequireSignatures.
class UpdateListGuardTest : public UpdateTest
{
protected:
    // The order matters: the pack carries the server's URL, so the base class must set up first,
    // and the list embeds the pack, so it is built after the pack and served last.
    void SetUp() override
    {
        UpdateTest::SetUp();
        m_key = *engine::Signature::GenerateEd25519();
        m_pack = MakePack("1.0.0.1", ZipBytes({{"a.txt", "A"}}), m_server.Url("/packs/1"));
        m_list = ListOf({ListEntry("1.0.0.0", "", {m_pack})});
        m_server.Put("/update_list2.json", m_list);
    }

    // The raw string stops right after the quote that opens the JSON value. The Base64 key
    // follows, and the last literal closes the quote and the object.
    void RequireSignatures()
    {
        LoadSettings(m_server.Url("/"), "",
                     R"({"UpdateListPublicKey": ")" + engine::Signature::Base64Encode(m_key.publicKey) + "\"}");
    }

    // Signs the exact bytes of the text, so even one added space gives a signature for another
    // list. The result is raw bytes in a string, the form in which the server serves files.
    std::string SignatureOf(const std::string& text, const std::string& pem) const
    {
        const auto sig =
            engine::Signature::SignEd25519(pem, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
        return std::string(sig->begin(), sig->end());
    }

    // Counts since the server started, not since the last run; a test with several runs has to
    // compare the count before and after.
    std::size_t RequestsFor(const std::string& path) const
    {
        std::size_t n = 0;
        for (const auto& r : m_server.Requests())
            n += r.path == path;
        return n;
    }

    // Runs one update; the first event that ends it.
    std::string RunUpdate()
    {
        // Both are members that outlive a run. Without the reset, a later case would stop at once
        // on the earlier case's result.
        m_events.clear();
        m_finished = false;
        auto updater = MakeUpdater();
        updater->Start();
        // A downloader exists only once the list was accepted, so waiting for it is enough; the
        // pack itself need not arrive. The updater is local and goes away on return.
        if (!PumpUntil(*updater, [&] { return m_finished || updater->downloader(); }))
            return "timeout";
        return m_finished ? m_events.back() : "downloading";
    }

    engine::Signature::KeyPair m_key;
    PackInfo m_pack;
    std::string m_list;
};

TEST_F(UpdateListGuardTest, ASignedListIsRefusedUnlessItsSignatureVerifies)
{
    const auto otherKey = engine::Signature::GenerateEd25519();
    const std::string good = SignatureOf(m_list, m_key.privatePem);
    struct Case
    {
        const char* name;
        std::optional<std::string> signature; // none: the server has no signature file
        const char* outcome;
    };
    // "missing" has to come first: later rows put a signature on the server and no row removes it.
    // "valid" comes last, so nothing its started download leaves behind can upset the folder check
    // of a refused row. An Ed25519 signature is 64 bytes, so the length rows serve 63 and 65,
    // while the flipped bit keeps the length right.
    const std::vector<Case> cases = {
        {"missing", std::nullopt, "error:4"},
        {"empty", std::string(), "error:4"},
        {"one byte short", good.substr(1), "error:4"},
        {"one byte too many", good + "x", "error:4"},
        {"of another list", SignatureOf(m_list + " ", m_key.privatePem), "error:4"},
        {"by another key", SignatureOf(m_list, otherKey->privatePem), "error:4"},
        {"one bit flipped", std::string(1, static_cast<char>(good[0] ^ 1)) + good.substr(1), "error:4"},
        {"valid", good, "downloading"},
    };
    RequireSignatures();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.signature)
            m_server.Put("/update_list2.json.sig", *c.signature);
        // Taken before the run because the server's count carries over from row to row.
        const std::size_t packRequests = RequestsFor("/packs/1");
        EXPECT_EQ(RunUpdate(), c.outcome);
        // A refusal must come before any side effect: no pack requested and no update folder
        // created.
        if (std::string(c.outcome) != "downloading")
        {
            EXPECT_EQ(RequestsFor("/packs/1"), packRequests);
            EXPECT_FALSE(fs::exists(UpdateDir()));
        }
    }
}

TEST_F(UpdateListGuardTest, WithoutTheKeySettingNoSignatureIsAskedFor)
{
    // This text could never verify, so the run reaches the download only if the signature plays no
    // part.
    m_server.Put("/update_list2.json.sig", "not a signature");
    EXPECT_EQ(RunUpdate(), "downloading");
    EXPECT_EQ(RequestsFor("/update_list2.json.sig"), 0u);
}

TEST_F(UpdateListGuardTest, AListLargerThanTheBoundIsRefusedAndOnlyItsStartLogged)
{
    // Valid lists whose size is set by white space after the array.
    auto padded = [&](std::size_t size) { return m_list + std::string(size - m_list.size(), ' '); };
    struct Case
    {
        const char* name;
        std::string settings;
        std::size_t size;
        bool chunked; // no Content-Length: the bound is met while reading
        const char* outcome;
    };
    // The last two rows pin the bound as inclusive: 8192 bytes pass and 8193 do not. Sizes must
    // not be below the list's own length, or the subtraction in padded would wrap around.
    const std::vector<Case> cases = {
        {"2 MiB against the default bound", "{}", 2u << 20, false, "error:4"},
        {"2 MiB sent in chunks", "{}", 2u << 20, true, "error:4"},
        {"just over a set bound", R"({"UpdateListMaxBytes": 8192})", 8193, false, "error:4"},
        {"at a set bound", R"({"UpdateListMaxBytes": 8192})", 8192, false, "downloading"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        LoadSettings(m_server.Url("/"), "", c.settings);
        m_server.Put("/update_list2.json", padded(c.size));
        // Set on every row, also to None, so that the fault of the chunked row does not carry over
        // to the rows after it.
        m_server.SetFault("/update_list2.json", c.chunked ? Fault::IgnoreRange : Fault::None, c.chunked ? 1 : 0);
        m_log.Clear();
        EXPECT_EQ(RunUpdate(), c.outcome);
        engine::Debug::FlushPending();
        // The 100 bytes leave room for the message text around the logged start of the list.
        for (const auto& entry : m_log.entries())
            EXPECT_LE(entry.condition.size(), HotUpdater::LOGGED_LIST_BYTES + 100);
        // An accepted list is logged with its full size although only its start is shown, here
        // "(8192 bytes in all)".
        if (std::string(c.outcome) == "downloading")
            EXPECT_TRUE(m_log.Contains("(" + std::to_string(c.size) + " bytes in all)"));
        else
            EXPECT_TRUE(m_log.Contains("larger than"));
    }
}
} // namespace
} // namespace hk::test
