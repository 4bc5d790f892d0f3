// The hot update's heavy steps, on inputs that scripts/bench-update.sh prepares and times the
// standard tools on (curl, md5sum, unzip -o): a pack download from nginx on loopback, the MD5
// check of that pack, and the unpacking of a 2,000-entry pack into an empty folder without
// frame pacing (the install routine writes the same entries, one per frame, and syncs them to
// disk before they replace their targets, which unzip does not do).
//
// Inputs, from the environment: HK_BENCH_PACK_URL, HK_BENCH_PACK_FILE (the same pack on disk),
// HK_BENCH_UNPACK_ZIP. A benchmark whose input is not given is skipped.

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/services/Crypto.h"
#include "update/Downloader.h"
#include "update/HotUpdater.h"
#include "update/PackReader.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

const char* Input(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

fs::path WorkDir(const char* what)
{
    fs::path dir = fs::temp_directory_path() / ("hk-bench-update-" + std::to_string(::getpid()) + "-" + what);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

void BM_DownloadPack(benchmark::State& state)
{
    const char* url = Input("HK_BENCH_PACK_URL");
    const char* file = Input("HK_BENCH_PACK_FILE");
    if (!url || !file)
    {
        state.SkipWithError("HK_BENCH_PACK_URL and HK_BENCH_PACK_FILE are not set (scripts/bench-update.sh)");
        return;
    }
    hk::engine::Debug::SetConsoleEcho(false);
    const fs::path data = WorkDir("download");
    hk::engine::Application::SetPaths(data.string(), (data / "StreamingAssets").string(), data.string());
    const auto md5 = hk::engine::Crypto::Md5FileHex(file);
    const auto size = static_cast<std::int32_t>(fs::file_size(file));
    const hk::PackInfo pack{"1.0.0.1", md5.value_or(""), size, url};
    for (auto _ : state)
    {
        fs::remove(hk::Downloader::PackFilePath(pack));
        hk::Downloader downloader;
        downloader.Start(pack);
        while (downloader.state == hk::DownloadState::Ready || downloader.state == hk::DownloadState::Ing)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (downloader.state != hk::DownloadState::End)
        {
            state.SkipWithError("the download failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * size);
    fs::remove_all(data);
}
BENCHMARK(BM_DownloadPack)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_CheckMd5(benchmark::State& state)
{
    const char* file = Input("HK_BENCH_PACK_FILE");
    if (!file)
    {
        state.SkipWithError("HK_BENCH_PACK_FILE is not set (scripts/bench-update.sh)");
        return;
    }
    hk::engine::Debug::SetConsoleEcho(false);
    const std::string md5 = hk::engine::Crypto::Md5FileHex(file).value_or("");
    for (auto _ : state)
        if (!hk::HotUpdater::CheckMd5(file, md5))
            state.SkipWithError("the MD5 did not match");
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(file)));
}
BENCHMARK(BM_CheckMd5)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_UnpackPack(benchmark::State& state)
{
    const char* zipPath = Input("HK_BENCH_UNPACK_ZIP");
    if (!zipPath)
    {
        state.SkipWithError("HK_BENCH_UNPACK_ZIP is not set (scripts/bench-update.sh)");
        return;
    }
    const fs::path out = WorkDir("unpack");
    for (auto _ : state)
    {
        state.PauseTiming();
        fs::remove_all(out);
        fs::create_directories(out);
        state.ResumeTiming();
        hk::PackReader reader;
        std::string detail;
        if (!reader.Open(zipPath, detail))
        {
            state.SkipWithError(("cannot open the pack: " + detail).c_str());
            break;
        }
        for (std::int64_t i = 0; i < reader.EntryCount(); ++i)
            if (reader.WriteEntry(i, out, detail) != hk::PackReader::EntryResult::Written)
                state.SkipWithError(("cannot write " + detail).c_str());
        // The install puts the entries on disk and in place before it records the version.
        if (!reader.Commit(detail))
            state.SkipWithError(("cannot commit " + detail).c_str());
    }
    fs::remove_all(out);
}
BENCHMARK(BM_UnpackPack)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
} // namespace

BENCHMARK_MAIN();
