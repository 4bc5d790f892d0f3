#pragma once
// The hot update of one run: asks the update server which application and resource versions
// exist, decides between a forced or optional application update, resource packs or nothing,
// then downloads, verifies and installs the planned packs one after another, oldest first.
// Every turn is reported through the callbacks that the update panel sets.
//
// Main thread only. Update() is called once per frame: it polls the running download and
// steps the install routine (verify in one frame, then one zip entry per frame). The resource
// version is recorded only after the last entry of a pack has been written, so a pack
// interrupted at any moment is planned and installed again on the next start; its complete
// file is then found on disk and not downloaded again.
//
// Result codes given to actionShowErrorTips: 2 connection error (also a request time-out),
// 3 protocol error (an HTTP error status), 4 data-processing error (a broken download, an
// invalid update list, a broken pack, a pack that keeps failing its MD5 check, a version that
// cannot be stored). Callbacks must not destroy the updater; Start may be called again once
// an error has been reported (the retry button).
//
// Outside input is bounded before it is used: the list may be at most "UpdateListMaxBytes"
// (1 MiB by default) and, with "UpdateListPublicKey" set, must carry a valid Ed25519
// signature "update_list2.json.sig" (its 64 raw bytes) before any pack is asked for; each
// pack's MD5 is in the signed list, so packs are then authenticated too. Before the first
// download and before each install the free space of the data directory is checked. Every
// refusal is one log line and code 4 (2 when the signature could not be fetched at all),
// with no file of the update folder changed.

#include "engine/core/Routine.h"
#include "update/Downloader.h"
#include "update/UpdateList.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace hk
{
struct UpdateTimeouts
{
    // The update-list request: connecting, and the whole request.
    std::chrono::milliseconds listConnect{5000};
    std::chrono::milliseconds listTotal{20000};
    DownloaderTimeouts download;
};

class HotUpdater
{
public:
    static constexpr const char* UPDATE_LIST_NAME = "update_list2.json";
    static constexpr const char* SIGNATURE_NAME = "update_list2.json.sig";
    // Downloads of one pack whose MD5 check fails, in a row, before the update gives up.
    static constexpr int MAX_MD5_ATTEMPTS = 3;
    // The largest update list without the "UpdateListMaxBytes" setting.
    static constexpr std::int64_t DEFAULT_LIST_MAX_BYTES = 1 << 20;
    // How much of a list the game log shows.
    static constexpr std::size_t LOGGED_LIST_BYTES = 4096;
    // Free space kept beyond what the packs and their files need.
    static constexpr std::int64_t SPACE_MARGIN = 1 << 20;

    HotUpdater();
    ~HotUpdater();
    HotUpdater(const HotUpdater&) = delete;
    HotUpdater& operator=(const HotUpdater&) = delete;

    // Reads the update server's address ("WebUrl", required: throws SettingsError when it is
    // missing), the list's bound and signing key, and trusts the "UpdateCaBundle" setting in addition to the system's
    // CAs for https. Certificates always get the standard validation: chain to a trusted root, validity period and host
    // name; any error refuses the connection.
    void Init();
    void Start();
    void DoNextTime();
    void DoFullAppUpdate();
    void StartDownloadResPack(bool next);
    void Update();
    void Dispose();

    // True when the file's MD5, in lower-case hexadecimal, equals `md5` (either case).
    static bool CheckMd5(const std::string& filePath, const std::string& md5);
    static void DeleteFile(const std::string& filePath);

    void SetTimeouts(const UpdateTimeouts& timeouts) { m_timeouts = timeouts; }

    std::function<void()> actionForceFullAppUpdate;
    std::function<void()> actionWeakFullAppUpdate;
    // Scripts and panels use this spelling.
    std::function<void()> actionNothongUpdate;
    std::function<void()> actionAllDownloadDone;
    std::function<void(int)> actionShowErrorTips;
    std::function<void(const std::string&)> actionUpdateTipsText;
    std::function<void(float)> actionUpdateProgress;

    bool m_needFullAppUpdate = false;
    bool m_hasNextUpdateBtn = true;
    std::string m_fullAppUpdateUrl;
    bool m_sameAppVerResUpdate = false;
    std::vector<PackInfo> m_packList;
    int m_curPackIndex = 0;
    DownloadingInfo m_downloadingInfo;

    // The running download, or null.
    const Downloader* downloader() const { return m_downloader.get(); }
    bool installing() const { return static_cast<bool>(m_onDownloadItr); }

private:
    bool RequestUpdateList(std::vector<UpdateInfo>& list);
    bool CheckSignature(const std::string& body);
    // Whether the data directory has `needed` bytes and the margin free; logs and reports
    // code 4 when it has not.
    bool HasSpace(std::int64_t needed, const std::string& forWhat);
    bool Plan(std::vector<UpdateInfo>& list);
    void Decide();
    engine::Routine OnDownloadEnd();
    // Whether the file's MD5 equals `md5`, logged; no value when it cannot be computed.
    static std::optional<bool> Md5Matches(const std::string& filePath, const std::string& md5, std::string& error);
    // Reports a data-processing error (code 4) with its log line.
    void GiveUp(const std::string& why);
    void ShowErrorTips(int code);
    void TipsText(const std::string& text);
    void Progress(float value);

    UpdateTimeouts m_timeouts;
    std::string m_webUrl;
    std::int64_t m_listMaxBytes = DEFAULT_LIST_MAX_BYTES;
    std::vector<std::uint8_t> m_listPublicKey; // empty: lists are not signed
    std::unique_ptr<Downloader> m_downloader;
    engine::Routine m_onDownloadItr;
    // A Start from inside a callback of a step supersedes the routine that ran it.
    unsigned m_generation = 0;
    int m_md5Failures = 0;
};
} // namespace hk
