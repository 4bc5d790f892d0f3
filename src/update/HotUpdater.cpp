/*
 * Carries an update run from the request for the list to the last installed pack. Start clears the
 * state of the run before, then fetches, checks and sorts the list; Plan turns it into flags and
 * m_packList, and Decide picks one way on from those. From there the state lives between frames:
 * Update polls m_downloader and, when a download ends, steps the routine from OnDownloadEnd, which
 * calls StartDownloadResPack(true) to move m_curPackIndex on. Init has to come before Start, since
 * it supplies the server address.
 */
#include "update/HotUpdater.h"

#include "app/GameLogger.h"
#include "app/Settings.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/services/HttpClient.h"
#include "engine/services/Signature.h"
#include "update/VersionMgr.h"

#include <algorithm>
#include <filesystem>
#include <fmt/core.h>

namespace hk
{
HotUpdater::HotUpdater() = default;

HotUpdater::~HotUpdater() = default;

// Without this call m_webUrl stays empty, and Start then ends in RequestUpdateList with code 2.
// The CA bundle is set here so that it is in place before the first https request.
void HotUpdater::Init()
{
    const Settings& settings = Settings::Instance();
    m_webUrl = settings.Require("WebUrl");
    engine::HttpClient::SetExtraCaBundle(settings.GetString("UpdateCaBundle"));
    m_listMaxBytes =
        settings.Has("UpdateListMaxBytes") ? settings.GetInt("UpdateListMaxBytes") : DEFAULT_LIST_MAX_BYTES;
    m_listPublicKey.clear();
    if (settings.Has("UpdateListPublicKey"))
        m_listPublicKey =
            engine::Signature::Base64Decode(settings.GetString("UpdateListPublicKey")).value_or(engine::Bytes{});
}

// Serves the first run and each retry alike, so everything an earlier run left behind is dropped
// before the request. The new generation number tells an Update further up the call stack that the
// routine it is stepping belongs to the old run. m_curPackIndex is not reset here; Decide and
// DoNextTime set it to 0 before they download.
void HotUpdater::Start()
{
    ++m_generation;
    m_downloader.reset();
    m_onDownloadItr = {};
    m_fullAppUpdateUrl.clear();
    m_needFullAppUpdate = false;
    m_hasNextUpdateBtn = true;
    m_packList.clear();
    m_sameAppVerResUpdate = false;
    m_downloadingInfo = {};
    m_md5Failures = 0;

    std::vector<UpdateInfo> list;
    if (!RequestUpdateList(list))
        return;
    // Newest application first. Entries with equal versions keep the server's order.
    std::stable_sort(list.begin(), list.end(),
                     [](const UpdateInfo& a, const UpdateInfo& b)
                     { return VersionMgr::CompareVersion(a.appVersion, b.appVersion) > 0; });
    if (!Plan(list))
        return;
    GameLogger::Log("m_packList.Count: " + std::to_string(m_packList.size()));
    Decide();
}

// Fills `list` only on success; on false the error has already been reported, so Start just
// returns. HttpClient::Get hands back the finished response, so the calling frame waits for it.
bool HotUpdater::RequestUpdateList(std::vector<UpdateInfo>& list)
{
    // The two parts are joined without a separator, so "WebUrl" has to end with its slash.
    const std::string url = m_webUrl + UPDATE_LIST_NAME;
    if (m_webUrl.empty() || !IsSecureOrLoopbackUrl(url))
    {
        GameLogger::LogError("HotUpdater: the update server's address '" + m_webUrl +
                             "' is neither https nor http to a loopback address");
        ShowErrorTips(static_cast<int>(engine::HttpResult::ConnectionError));
        return false;
    }
    engine::HttpRequest request;
    request.url = url;
    request.connectTimeout = m_timeouts.listConnect;
    request.timeout = m_timeouts.listTotal;
    request.maxBodyBytes = m_listMaxBytes;
    const engine::HttpResponse response = engine::HttpClient::Get(request);
    if (!response.ok())
    {
        GameLogger::LogError("HotUpdater: the update list request failed: " + response.error);
        ShowErrorTips(static_cast<int>(response.result));
        return false;
    }
    if (response.body.size() <= LOGGED_LIST_BYTES)
        GameLogger::Log(response.body);
    else
        GameLogger::Log(response.body.substr(0, LOGGED_LIST_BYTES) + "... (" + std::to_string(response.body.size()) +
                        " bytes in all)");
    // Checked on the raw bytes and before parsing, so with a key set the parser sees only a list
    // whose signature matched.
    if (!CheckSignature(response.body))
        return false;
    std::string error;
    auto parsed = ParseUpdateList(response.body, error);
    if (!parsed)
    {
        GiveUp("HotUpdater: the update list is not valid: " + error);
        return false;
    }
    list = std::move(*parsed);
    return true;
}

// Passes at once when no key is set. Otherwise it fetches the detached signature and verifies it
// over the exact bytes of `body`; a reformatted list with the same content would fail.
bool HotUpdater::CheckSignature(const std::string& body)
{
    if (m_listPublicKey.empty())
        return true;
    engine::HttpRequest request;
    request.url = m_webUrl + SIGNATURE_NAME;
    request.connectTimeout = m_timeouts.listConnect;
    request.timeout = m_timeouts.listTotal;
    request.maxBodyBytes = engine::Signature::SIGNATURE_SIZE;
    const engine::HttpResponse response = engine::HttpClient::Get(request);
    if (!response.ok())
    {
        GameLogger::LogError("HotUpdater: the update list's signature " + request.url +
                             " could not be fetched: " + response.error);
        // Apart from a connection error, each failure becomes code 4: an HTTP error status for the
        // signature gives 4, where the same status for the list itself gives 3.
        ShowErrorTips(static_cast<int>(response.result == engine::HttpResult::ConnectionError
                                           ? engine::HttpResult::ConnectionError
                                           : engine::HttpResult::DataProcessingError));
        return false;
    }
    const engine::ByteView message(reinterpret_cast<const std::uint8_t*>(body.data()), body.size());
    const engine::ByteView signature(reinterpret_cast<const std::uint8_t*>(response.body.data()), response.body.size());
    if (signature.size() != engine::Signature::SIGNATURE_SIZE)
    {
        GiveUp("HotUpdater: the update list's signature is " + std::to_string(signature.size()) + " bytes, not " +
               std::to_string(engine::Signature::SIGNATURE_SIZE) + "; the list is refused");
        return false;
    }
    if (!engine::Signature::VerifyEd25519(m_listPublicKey, message, signature))
    {
        GiveUp("HotUpdater: the update list's signature does not match UpdateListPublicKey; the list is refused");
        return false;
    }
    return true;
}

bool HotUpdater::HasSpace(std::int64_t needed, const std::string& forWhat)
{
    std::error_code ec;
    const std::string dataDir = engine::Application::persistentDataPath();
    // space() needs an existing path. An error here is not looked at, because the next call sets
    // `ec` anew and fails itself if the directory is absent.
    std::filesystem::create_directories(dataDir, ec);
    const std::filesystem::space_info space = std::filesystem::space(dataDir, ec);
    // An unknown amount does not stop the update; a disk that is really full shows up later as a
    // write error.
    if (ec)
    {
        GameLogger::LogWarning("HotUpdater: the free space of " + dataDir + " is unknown: " + ec.message());
        return true;
    }
    // Capped before the cast, as an unsigned value above INT64_MAX would turn negative and look
    // like a full disk.
    const auto available = static_cast<std::int64_t>(std::min<std::uintmax_t>(space.available, INT64_MAX));
    // For 5,000,000 bytes needed, 6,048,576 must be free.
    if (available >= needed + SPACE_MARGIN)
        return true;
    GiveUp("HotUpdater: not enough free space for " + forWhat + ": " + std::to_string(needed + SPACE_MARGIN) +
           " bytes needed, " + std::to_string(available) + " free in " + dataDir);
    return false;
}

bool HotUpdater::Plan(std::vector<UpdateInfo>& list)
{
    const VersionMgr& versions = VersionMgr::instance();
    m_hasNextUpdateBtn = false;
    std::string maxVer = "0.0.0.0";
    for (const UpdateInfo& info : list)
    {
        const int order = VersionMgr::CompareVersion(info.appVersion, versions.appVersion);
        if (order > 0)
        {
            m_needFullAppUpdate = true;
            // Strictly greater, so among entries of the same highest version the first one's URL
            // stays.
            if (VersionMgr::CompareVersion(info.appVersion, maxVer) > 0)
            {
                maxVer = info.appVersion;
                m_fullAppUpdateUrl = info.appUrl;
            }
        }
        else if (order == 0)
        {
            m_hasNextUpdateBtn = true;
            for (const PackInfo& pack : info.updateList)
            {
                // Packs up to and including the recorded resource version are already installed.
                if (VersionMgr::CompareVersion(pack.resVersion, versions.resVersion) <= 0)
                    continue;
                // A pack that cannot be installed cannot be skipped either: a later pack would
                // record a version whose files are missing.
                const std::string problem = PackProblem(pack);
                if (!problem.empty())
                {
                    // The packs gathered so far go too, so no part of a plan with a gap is
                    // installed.
                    m_packList.clear();
                    m_sameAppVerResUpdate = false;
                    GiveUp("HotUpdater: the pack " + pack.resVersion + " cannot be installed: " + problem);
                    return false;
                }
                m_packList.push_back(pack);
                m_sameAppVerResUpdate = true;
            }
        }
    }
    return true;
}

// The application update goes before packs. In the optional case planned packs wait in m_packList
// until DoNextTime is called.
void HotUpdater::Decide()
{
    if (m_needFullAppUpdate && m_hasNextUpdateBtn)
    {
        engine::Debug::LogError("可以不强制更新整包，有【下次】按钮");
        if (actionWeakFullAppUpdate)
            actionWeakFullAppUpdate();
    }
    else if (m_needFullAppUpdate)
    {
        engine::Debug::LogError("必须整包更新，强制，没有【下次】按钮");
        if (actionForceFullAppUpdate)
            actionForceFullAppUpdate();
    }
    else if (m_sameAppVerResUpdate)
    {
        engine::Debug::LogError("有同app版本的res增量包更新");
        m_curPackIndex = 0;
        StartDownloadResPack(false);
    }
    else
    {
        engine::Debug::LogError("没有任何更新");
        if (actionNothongUpdate)
            actionNothongUpdate();
    }
}

// Goes on after the optional application update was put off: the planned packs if there are some,
// else the same callback as for no update.
void HotUpdater::DoNextTime()
{
    if (m_sameAppVerResUpdate)
    {
        m_curPackIndex = 0;
        StartDownloadResPack(false);
    }
    else if (actionNothongUpdate)
        actionNothongUpdate();
}

// A refused address is only logged; no error code is shown and the state of the update stays as it
// was.
void HotUpdater::DoFullAppUpdate()
{
    if (!IsSecureOrLoopbackUrl(m_fullAppUpdateUrl))
    {
        GameLogger::LogError("HotUpdater: the application page '" + m_fullAppUpdateUrl +
                             "' is neither https nor http to a loopback address; it is not opened");
        return;
    }
    engine::Application::OpenURL(m_fullAppUpdateUrl);
}

// With `next` false it begins at the current index; with true it first moves to the following
// pack, which the install routine asks for once a pack's version is recorded. An index past the
// end means that all packs are done.
void HotUpdater::StartDownloadResPack(bool next)
{
    TipsText("正在下载更新包，请稍等...");
    if (next)
    {
        ++m_curPackIndex;
        // The count of failed MD5 checks belongs to one pack, so the next one starts with all its
        // attempts.
        m_md5Failures = 0;
    }
    if (m_curPackIndex < static_cast<int>(m_packList.size()))
    {
        // Versions have to be installed in rising order. Sorting again on later calls changes
        // nothing, so m_curPackIndex still points at the right pack.
        std::stable_sort(m_packList.begin(), m_packList.end(),
                         [](const PackInfo& a, const PackInfo& b)
                         { return VersionMgr::CompareVersion(a.resVersion, b.resVersion) < 0; });
        // The first call covers all the packs still to come, so later ones are not checked again
        // here.
        if (!next)
        {
            // What is still to come down, less what earlier attempts left on disk.
            std::int64_t remaining = 0;
            for (std::size_t i = static_cast<std::size_t>(m_curPackIndex); i < m_packList.size(); ++i)
            {
                std::error_code ec;
                const auto partial = std::filesystem::file_size(Downloader::PackFilePath(m_packList[i]), ec);
                // With packs of 10 MB and 6 MB and 4 MB of the first on disk, 12 MB remain. A
                // missing file counts as 0, and a file larger than its pack counts only as the
                // pack's size, so the sum never shrinks below zero.
                remaining += m_packList[i].size -
                             (ec ? 0 : std::min<std::int64_t>(static_cast<std::int64_t>(partial), m_packList[i].size));
            }
            if (!HasSpace(remaining,
                          "the download of " + std::to_string(m_packList.size() - m_curPackIndex) + " packs"))
                return;
        }
        const PackInfo& pack = m_packList[static_cast<std::size_t>(m_curPackIndex)];
        GameLogger::Log("开始下载: " + fmt::format("resVersion: {0}, md5: {1}, size: {2}, url: {3}", pack.resVersion,
                                                   ToLowerAscii(pack.md5), pack.size, pack.url));
        m_downloadingInfo.packIndex = m_curPackIndex;
        m_downloadingInfo.totalPackCount = static_cast<std::int32_t>(m_packList.size());
        m_downloadingInfo.targetDownloadSize = pack.size;
        m_downloader = std::make_unique<Downloader>(m_timeouts.download);
        m_downloader->Start(pack);
        return;
    }
    GameLogger::Log("全部热更包下载完毕");
    if (actionAllDownloadDone)
        actionAllDownloadDone();
}

// Polls the download first and then steps the install, so a download found finished has its
// routine stepped in the same call.
void HotUpdater::Update()
{
    if (m_downloader)
    {
        switch (m_downloader->state.load())
        {
        case DownloadState::Ing:
            m_downloadingInfo.curDownloadSize = m_downloader->curDownloadSize;
            // 3,000,000 of 12,000,000 bytes gives 0.25; a target of 0 gives 0 instead of a
            // division by zero.
            Progress(m_downloadingInfo.targetDownloadSize > 0
                         ? static_cast<float>(m_downloadingInfo.curDownloadSize) /
                               static_cast<float>(m_downloadingInfo.targetDownloadSize)
                         : 0.0f);
            break;
        case DownloadState::ConnectionError:
            // Released before the callback, which may call Start and put a new downloader in this
            // member; a reset afterwards would destroy that one.
            m_downloader.reset();
            ShowErrorTips(static_cast<int>(engine::HttpResult::ConnectionError));
            break;
        case DownloadState::DataProcessingError:
            m_downloader.reset();
            ShowErrorTips(static_cast<int>(engine::HttpResult::DataProcessingError));
            break;
        case DownloadState::End:
            m_downloader.reset();
            m_onDownloadItr = OnDownloadEnd();
            break;
        case DownloadState::Ready:
            break;
        }
    }
    if (!m_onDownloadItr)
        return;
    // Stepped from a local: a callback inside the step may start the update anew.
    engine::Routine routine = std::move(m_onDownloadItr);
    // Remembered before the step, to notice a Start made during it.
    const unsigned generation = m_generation;
    bool running = false;
    try
    {
        running = routine.MoveNext();
    }
    catch (const std::exception& e)
    {
        // `running` is still false here, so a routine that threw is not put back.
        GiveUp(std::string("HotUpdater: the install failed: ") + e.what());
    }
    // Put back only if it has steps left and is still current. If the step began in generation 3
    // and a callback's Start made it 4, the old routine is dropped here instead of running on
    // beside the new update.
    if (running && generation == m_generation && !m_onDownloadItr)
        m_onDownloadItr = std::move(routine);
}

// Concerns the download only; a waiting install routine is left as it is.
void HotUpdater::Dispose()
{
    if (m_downloader)
        m_downloader->Dispose();
}

// The reason goes to the log, the panel gets just code 4. It stops nothing by itself, so callers
// return right after it.
void HotUpdater::GiveUp(const std::string& why)
{
    GameLogger::LogError(why);
    ShowErrorTips(static_cast<int>(engine::HttpResult::DataProcessingError));
}

void HotUpdater::ShowErrorTips(int code)
{
    if (actionShowErrorTips)
        actionShowErrorTips(code);
}

void HotUpdater::TipsText(const std::string& text)
{
    if (actionUpdateTipsText)
        actionUpdateTipsText(text);
}

// Fed by the download with its share of bytes and by the install with its share of entries, so the
// bar runs through its range twice for a pack that is downloaded and installed.
void HotUpdater::Progress(float value)
{
    if (actionUpdateProgress)
        actionUpdateProgress(value);
}
} // namespace hk
