#include "update/PackReader.h"

#include "engine/assets/ZipError.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <zip.h>

namespace hk
{
namespace fs = std::filesystem;

namespace
{
constexpr std::size_t COPY_CHUNK = 64 * 1024;

struct FileCloser
{
    void operator()(std::FILE* f) const { std::fclose(f); }
};

struct ZipFileCloser
{
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};
} // namespace

PackReader::~PackReader()
{
    Close();
}

bool PackReader::Open(const std::string& path, std::string& error)
{
    Close();
    int code = 0;
    m_zip = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!m_zip)
    {
        error = engine::ZipErrorText(code);
        return false;
    }
    m_count = zip_get_num_entries(m_zip, 0);
    return true;
}

void PackReader::Close()
{
    if (m_zip)
        zip_discard(m_zip);
    m_zip = nullptr;
    m_count = 0;
}

fs::path PackReader::SafeRelativePath(std::string_view name)
{
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos ||
        name.find(':') != std::string_view::npos || name.find('\0') != std::string_view::npos)
        return {};
    fs::path relative;
    std::size_t start = 0;
    while (start <= name.size())
    {
        const std::size_t slash = name.find('/', start);
        const std::string_view segment =
            name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (segment == "..")
            return {};
        if (!segment.empty() && segment != ".")
            relative /= fs::path(std::string(segment));
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    return relative;
}

PackReader::EntryResult PackReader::WriteEntry(std::int64_t index, const fs::path& root, std::string& detail)
{
    zip_stat_t st;
    zip_stat_init(&st);
    if (!m_zip || zip_stat_index(m_zip, static_cast<zip_uint64_t>(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
    {
        detail = "entry " + std::to_string(index) + ": " + (m_zip ? zip_strerror(m_zip) : "no pack is open");
        return EntryResult::ReadError;
    }
    const std::string_view name = st.name;
    detail = std::string(name);
    const fs::path relative = SafeRelativePath(name);
    if (relative.empty())
        return EntryResult::Refused;
    const fs::path target = root / relative;
    std::error_code ec;
    if (name.back() == '/')
    {
        fs::create_directories(target, ec);
        if (ec)
        {
            detail += ": " + ec.message();
            return EntryResult::WriteError;
        }
        return EntryResult::Written;
    }

    std::unique_ptr<zip_file_t, ZipFileCloser> in(zip_fopen_index(m_zip, static_cast<zip_uint64_t>(index), 0));
    if (!in)
    {
        detail += ": " + std::string(zip_strerror(m_zip));
        return EntryResult::ReadError;
    }
    fs::create_directories(target.parent_path(), ec);
    if (ec)
    {
        detail += ": " + ec.message();
        return EntryResult::WriteError;
    }
    std::unique_ptr<std::FILE, FileCloser> out(std::fopen(target.c_str(), "wb"));
    if (!out)
    {
        detail += ": " + std::string(std::strerror(errno));
        return EntryResult::WriteError;
    }
    auto buffer = std::make_unique<char[]>(COPY_CHUNK);
    for (;;)
    {
        // libzip checks the entry's CRC once its end is read.
        const zip_int64_t n = zip_fread(in.get(), buffer.get(), COPY_CHUNK);
        if (n < 0)
        {
            detail += ": " + std::string(zip_file_strerror(in.get()));
            return EntryResult::ReadError;
        }
        if (n == 0)
            break;
        if (std::fwrite(buffer.get(), 1, static_cast<std::size_t>(n), out.get()) != static_cast<std::size_t>(n))
        {
            detail += ": " + std::string(std::strerror(errno));
            return EntryResult::WriteError;
        }
    }
    if (std::fclose(out.release()) != 0)
    {
        detail += ": " + std::string(std::strerror(errno));
        return EntryResult::WriteError;
    }
    return EntryResult::Written;
}
} // namespace hk
