// Verification and install of a downloaded pack, spread over frames so that the panel keeps
// drawing: the MD5 check in one frame, then one zip entry per frame into the update folder.
// The pack file is deleted and the resource version recorded only after the last entry, so
// an install stopped at any point is repeated whole from the still complete file next time.

#include "app/GameLogger.h"
#include "engine/services/Crypto.h"
#include "res/AssetBundleMgr.h"
#include "update/HotUpdater.h"
#include "update/PackReader.h"
#include "update/UpdateRollback.h"
#include "update/VersionMgr.h"

#include <filesystem>

namespace hk
{
std::optional<bool> HotUpdater::Md5Matches(const std::string& filePath, const std::string& md5, std::string& error)
{
    const std::optional<std::string> actual = engine::Crypto::Md5FileHex(filePath, &error);
    if (!actual)
        return std::nullopt;
    const bool ok = *actual == ToLowerAscii(md5);
    GameLogger::LogGreen(std::string("MD5校验，ok: ") + (ok ? "True" : "False"));
    return ok;
}

bool HotUpdater::CheckMd5(const std::string& filePath, const std::string& md5)
{
    std::string error;
    return Md5Matches(filePath, md5, error).value_or(false);
}

void HotUpdater::DeleteFile(const std::string& filePath)
{
    GameLogger::LogGreen("删除文件：" + filePath);
    std::error_code ec;
    std::filesystem::remove(filePath, ec);
}

engine::Routine HotUpdater::OnDownloadEnd()
{
    // A copy: the plan is sorted again before the next pick.
    const PackInfo packInfo = m_packList.at(static_cast<std::size_t>(m_curPackIndex));
    GameLogger::Log("下载完毕: " + packInfo.url);
    TipsText("正在校验文件，请稍等...");
    co_await engine::NextFrame{};

    const std::string filePath = Downloader::PackFilePath(packInfo);
    std::string error;
    const std::optional<bool> matches = Md5Matches(filePath, packInfo.md5, error);
    if (!matches)
    {
        GiveUp("HotUpdater: cannot compute the MD5 of " + filePath + ": " + error);
        co_return;
    }
    if (!*matches)
    {
        DeleteFile(filePath);
        GameLogger::LogError("MD5校验不通过，重新下载");
        if (++m_md5Failures >= MAX_MD5_ATTEMPTS)
        {
            GiveUp("HotUpdater: the pack " + packInfo.resVersion + " failed its MD5 check " +
                   std::to_string(m_md5Failures) + " times in a row");
            co_return;
        }
        m_downloader = std::make_unique<Downloader>(m_timeouts.download);
        m_downloader->Start(packInfo);
        co_return;
    }
    m_md5Failures = 0;
    TipsText("正在解压文件，请稍等...");
    co_await engine::NextFrame{};

    GameLogger::LogGreen("解压文件：" + filePath);
    PackReader zip;
    if (!zip.Open(filePath, error))
    {
        // Deleted, so that a retry downloads it again.
        DeleteFile(filePath);
        GiveUp("HotUpdater: the pack file " + filePath + " is not a zip archive: " + error);
        co_return;
    }
    const std::int64_t cnt = zip.EntryCount();
    const std::filesystem::path root = AssetBundleMgr::updatePath();
    if (!HasSpace(zip.UncompressedSize(), "the install of the pack " + packInfo.resVersion))
        co_return;
    if (UpdateRollback::Enabled())
    {
        if (!UpdateRollback::BeginInstall(root, error))
        {
            GiveUp("HotUpdater: cannot keep the replaced files for a rollback: " + error);
            co_return;
        }
        zip.SetBeforeReplace([&root](const std::filesystem::path& relative, std::string& why)
                             { return UpdateRollback::KeepBeforeReplace(root, relative, why); });
    }
    for (std::int64_t index = 0; index < cnt;)
    {
        std::string detail;
        const PackReader::EntryResult result = zip.WriteEntry(index, root, detail);
        ++index;
        if (result == PackReader::EntryResult::Refused)
            GameLogger::LogWarning("HotUpdater: the entry '" + detail +
                                   "' would lead outside the update folder; it is not written");
        else if (result == PackReader::EntryResult::ReadError)
        {
            zip.Close();
            DeleteFile(filePath);
            GiveUp("HotUpdater: the pack file " + filePath + " is broken: " + detail);
            co_return;
        }
        else if (result == PackReader::EntryResult::WriteError)
        {
            // The pack is sound: it stays for the retry, which installs it without a download.
            GiveUp("HotUpdater: cannot write the entry " + detail + " into " + root.string());
            co_return;
        }
        Progress(static_cast<float>(index) / static_cast<float>(cnt));
        co_await engine::NextFrame{};
    }
    // The version is recorded only once every entry has replaced its file on disk.
    if (!zip.Commit(error))
    {
        // The pack is sound: it stays for the retry, which installs it without a download.
        GiveUp("HotUpdater: cannot write the entry " + error + " into " + root.string());
        co_return;
    }
    zip.Close();
    DeleteFile(filePath);
    std::string storeError;
    try
    {
        VersionMgr::instance().UpdateResVersion(packInfo.resVersion);
    }
    catch (const VersionError& e)
    {
        storeError = e.what();
    }
    if (!storeError.empty())
    {
        GiveUp(storeError);
        co_return;
    }
    StartDownloadResPack(true);
}
} // namespace hk
