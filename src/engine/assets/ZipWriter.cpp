// Compression is what costs, so it runs in parallel: the entries are split into one run of
// consecutive entries per worker, each worker compresses its run into a part archive of its
// own beside the destination, and the final archive then takes every entry's compressed data
// from its part unchanged (libzip copies it without decompressing); a single worker writes the
// archive itself. An entry's compressed bytes depend only on its content, so the output does
// not depend on the number of workers.

#include "engine/assets/ZipWriter.h"

#include "engine/assets/ZipError.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sched.h>
#include <thread>
#include <zip.h>

namespace hk::engine
{
namespace fs = std::filesystem;

namespace
{
// 1980-01-01 00:00, the first moment of the zip format's calendar.
constexpr zip_uint16_t FIXED_DOS_TIME = 0;
constexpr zip_uint16_t FIXED_DOS_DATE = (0 << 9) | (1 << 5) | 1;
// A regular file, rw-r--r--, in the upper half as Unix tools read it.
constexpr zip_uint32_t FIXED_ATTRIBUTES = 0100644u << 16;
// The level of the common zip tools' default.
constexpr zip_uint32_t DEFLATE_LEVEL = 6;
// Below this much input per worker, another worker costs more than it saves.
constexpr std::uint64_t MIN_BYTES_PER_WORKER = 4u << 20;
constexpr unsigned MAX_WORKERS = 8;
// Compressing the parts is most of the work; the final copy is the rest.
constexpr double PART_SHARE = 0.9;

using ZipHandle = std::unique_ptr<zip_t, decltype(&zip_discard)>;

} // namespace

// Sums the parts' shares of done work for the progress callback, one call at a time.
class ZipWriter::Progress
{
public:
    Progress(const std::function<void(double)>& report, std::vector<std::uint64_t> weights)
        : m_report(report), m_weights(std::move(weights)), m_done(m_weights.size(), 0.0)
    {
        for (std::uint64_t w : m_weights)
            m_total += static_cast<double>(w);
    }

    void PartDone(std::size_t part, double done)
    {
        std::lock_guard lock(m_mutex);
        m_done[part] = done;
        double sum = 0;
        for (std::size_t i = 0; i < m_done.size(); ++i)
            sum += m_done[i] * static_cast<double>(m_weights[i]);
        Report(PART_SHARE * (m_total > 0 ? sum / m_total : 1.0));
    }

    void Final(double done)
    {
        std::lock_guard lock(m_mutex);
        Report(done >= 1.0 ? 1.0 : PART_SHARE + (1.0 - PART_SHARE) * done);
    }

private:
    void Report(double share)
    {
        if (m_report && (share >= m_last + 0.01 || (share >= 1.0 && m_last < 1.0)))
        {
            m_last = share;
            m_report(share);
        }
    }

    const std::function<void(double)>& m_report;
    std::vector<std::uint64_t> m_weights;
    std::vector<double> m_done;
    double m_total = 0;
    double m_last = -1;
    std::mutex m_mutex;
};

namespace
{
struct PartProgress
{
    ZipWriter::Progress* progress;
    std::size_t part;
};

void OnPartProgress(zip_t*, double done, void* state)
{
    auto* p = static_cast<PartProgress*>(state);
    p->progress->PartDone(p->part, done);
}

void OnFinalProgress(zip_t*, double done, void* state)
{
    static_cast<ZipWriter::Progress*>(state)->Final(done);
}

bool SetFixedMetadata(zip_t* za, zip_uint64_t index)
{
    return zip_file_set_dostime(za, index, FIXED_DOS_TIME, FIXED_DOS_DATE, 0) == 0 &&
           zip_file_set_external_attributes(za, index, 0, ZIP_OPSYS_UNIX, FIXED_ATTRIBUTES) == 0;
}

[[noreturn]] void Fail(const std::string& outPath, const std::string& why)
{
    throw ZipWriteError("cannot write " + outPath + ": " + why);
}
} // namespace

void ZipWriter::AddFile(std::string storedName, std::string sourcePath)
{
    m_items.push_back(Item{std::move(storedName), std::move(sourcePath), {}});
}

void ZipWriter::AddBytes(std::string storedName, std::string bytes)
{
    m_items.push_back(Item{std::move(storedName), {}, std::move(bytes)});
}

struct ZipWriter::Part
{
    std::size_t begin;
    std::size_t end;
    std::string path;
    std::string error; // empty when the part was written
};

namespace
{
// The cores this process may run on (fewer than the machine's under a CPU mask).
unsigned UsableCores()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
    return std::max(1u, std::thread::hardware_concurrency());
}

// libzip's zip_open, run by several part writers at once, now and then takes a new file for
// one it cannot write and refuses it as a read-only archive; the writers open one at a time
// (the opening is quick, the compressing that follows runs in parallel).
zip_t* OpenForWriting(const std::string& path, int& code)
{
    static std::mutex opening;
    std::lock_guard lock(opening);
    return zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
}

// Consecutive runs of roughly equal input size.
std::vector<ZipWriter::Part> SplitIntoParts(const std::vector<std::uint64_t>& sizes, std::uint64_t total,
                                            unsigned maxWorkers, const std::string& out)
{
    unsigned workers = maxWorkers ? maxWorkers : std::min(UsableCores(), MAX_WORKERS);
    auto byWork = static_cast<std::size_t>(std::max<std::uint64_t>(1, total / MIN_BYTES_PER_WORKER));
    std::size_t count = std::min({static_cast<std::size_t>(workers), byWork, sizes.size()});
    std::vector<ZipWriter::Part> parts;
    std::size_t begin = 0;
    std::uint64_t done = 0;
    for (std::size_t p = 0; p < count; ++p)
    {
        std::uint64_t target = total / count * (p + 1);
        std::size_t end = begin;
        // Every later part keeps at least one entry.
        const std::size_t limit = sizes.size() - (count - p - 1);
        while (end < limit && (p + 1 == count || done < target || end == begin))
            done += sizes[end++];
        parts.push_back(ZipWriter::Part{begin, end, out + ".part" + std::to_string(p), {}});
        begin = end;
    }
    return parts;
}
} // namespace

void ZipWriter::Commit(const std::function<void(double)>& progress)
{
    std::sort(m_items.begin(), m_items.end(), [](const Item& a, const Item& b) { return a.storedName < b.storedName; });
    for (std::size_t i = 0; i < m_items.size(); ++i)
    {
        if (m_items[i].storedName.empty())
            Fail(m_outPath, "an entry has an empty name");
        if (i > 0 && m_items[i].storedName == m_items[i - 1].storedName)
            Fail(m_outPath, "two entries are named " + m_items[i].storedName);
    }
    if (m_items.empty())
    {
        WriteEmpty();
        return;
    }

    std::vector<std::uint64_t> sizes;
    std::uint64_t total = 0;
    for (const Item& item : m_items)
    {
        std::error_code ec;
        std::uint64_t size = item.sourcePath.empty() ? item.bytes.size() : fs::file_size(item.sourcePath, ec);
        if (ec)
            Fail(m_outPath, "cannot read " + item.sourcePath + ": " + ec.message());
        sizes.push_back(size);
        total += size;
    }

    std::vector<Part> parts = SplitIntoParts(sizes, total, m_maxWorkers, m_outPath);
    std::vector<std::uint64_t> weights;
    for (const Part& part : parts)
    {
        std::uint64_t weight = 0;
        for (std::size_t i = part.begin; i < part.end; ++i)
            weight += sizes[i];
        weights.push_back(std::max<std::uint64_t>(1, weight));
    }
    Progress shared(progress, std::move(weights));

    if (parts.size() == 1)
    {
        // One worker writes the archive itself.
        parts.front().path = m_outPath;
        WritePart(parts.front(), 0, shared, true);
        if (!parts.front().error.empty())
            Fail(m_outPath, parts.front().error);
        shared.Final(1.0);
        return;
    }

    struct RemoveParts
    {
        std::vector<Part>& parts;
        ~RemoveParts()
        {
            for (const Part& part : parts)
                std::remove(part.path.c_str());
        }
    } removeParts{parts};

    {
        std::vector<std::jthread> workers;
        for (std::size_t p = 0; p < parts.size(); ++p)
            workers.emplace_back([this, &parts, &shared, p] { WritePart(parts[p], p, shared, false); });
    }
    for (const Part& part : parts)
        if (!part.error.empty())
            Fail(m_outPath, part.error);
    WriteFinal(parts, shared, progress != nullptr);
}

void ZipWriter::WriteFinal(const std::vector<Part>& parts, Progress& progress, bool reportProgress) const
{
    // The parts outlive the final archive, whose sources read from them.
    int code = 0;
    std::vector<ZipHandle> opened;
    for (const Part& part : parts)
    {
        opened.emplace_back(zip_open(part.path.c_str(), ZIP_RDONLY, &code), &zip_discard);
        if (!opened.back())
            Fail(m_outPath, "cannot reopen its part " + part.path + ": " + ZipErrorText(code));
    }
    ZipHandle archive(zip_open(m_outPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code), &zip_discard);
    if (!archive)
        Fail(m_outPath, ZipErrorText(code));

    zip_t* za = archive.get();
    for (std::size_t p = 0; p < parts.size(); ++p)
    {
        for (std::size_t i = parts[p].begin; i < parts[p].end; ++i)
        {
            // Start 0 and length -1: the compressed data is copied as it is.
            zip_source_t* source = zip_source_zip(za, opened[p].get(), i - parts[p].begin, 0, 0, -1);
            zip_int64_t index = source ? zip_file_add(za, m_items[i].storedName.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
            if (index < 0)
            {
                if (source)
                    zip_source_free(source);
                Fail(m_outPath, m_items[i].storedName + ": " + zip_strerror(za));
            }
            if (!SetFixedMetadata(za, static_cast<zip_uint64_t>(index)))
                Fail(m_outPath, m_items[i].storedName + ": " + zip_strerror(za));
        }
    }
    if (reportProgress)
        zip_register_progress_callback_with_state(za, 0.01, &OnFinalProgress, nullptr, &progress);
    if (zip_close(za) != 0)
        Fail(m_outPath, zip_strerror(za)); // libzip has removed its temporary file
    archive.release();
    progress.Final(1.0); // libzip's own last report may fall short of the end
}

void ZipWriter::WritePart(Part& part, std::size_t partIndex, Progress& progress, bool whole) const
{
    int code = 0;
    ZipHandle archive(OpenForWriting(part.path, code), &zip_discard);
    if (!archive)
    {
        part.error = ZipErrorText(code);
        return;
    }
    zip_t* za = archive.get();
    for (std::size_t i = part.begin; i < part.end; ++i)
    {
        const Item& item = m_items[i];
        // libzip's read error names no file: a source that cannot be opened is named here.
        if (!item.sourcePath.empty() && !std::ifstream(item.sourcePath, std::ios::binary))
        {
            part.error = "cannot read " + item.sourcePath;
            return;
        }
        zip_source_t* source = item.sourcePath.empty() ? zip_source_buffer(za, item.bytes.data(), item.bytes.size(), 0)
                                                       : zip_source_file(za, item.sourcePath.c_str(), 0, 0);
        // Entries of a part are found by their index; the final archive names them.
        const std::string name = whole ? item.storedName : std::to_string(i);
        zip_int64_t index = source ? zip_file_add(za, name.c_str(), source, whole ? ZIP_FL_ENC_UTF_8 : 0) : -1;
        if (index < 0)
        {
            if (source)
                zip_source_free(source);
            part.error = item.storedName + ": " + zip_strerror(za);
            return;
        }
        auto at = static_cast<zip_uint64_t>(index);
        if (zip_set_file_compression(za, at, ZIP_CM_DEFLATE, DEFLATE_LEVEL) != 0 ||
            (whole && !SetFixedMetadata(za, at)))
        {
            part.error = item.storedName + ": " + zip_strerror(za);
            return;
        }
    }
    PartProgress state{&progress, partIndex};
    zip_register_progress_callback_with_state(za, 0.01, &OnPartProgress, nullptr, &state);
    if (zip_close(za) != 0)
    {
        part.error = zip_strerror(za);
        return;
    }
    archive.release();
}

void ZipWriter::WriteEmpty()
{
    // libzip writes no file for an archive without entries; an empty archive is its end record.
    static constexpr std::array<char, 22> END_RECORD = {'P', 'K', 5, 6};
    const std::string temp = m_outPath + ".partial";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out || !out.write(END_RECORD.data(), END_RECORD.size()) || !out.flush())
        {
            out.close();
            std::remove(temp.c_str());
            Fail(m_outPath, "cannot create the file");
        }
    }
    std::error_code ec;
    fs::rename(temp, m_outPath, ec);
    if (ec)
    {
        std::remove(temp.c_str());
        Fail(m_outPath, ec.message());
    }
}
} // namespace hk::engine
