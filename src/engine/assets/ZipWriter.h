#pragma once
// Writes zip archives for the tools (asset archives, update packs). The output is
// deterministic: entries sorted by stored name, every entry dated 1980-01-01 00:00 with the same
// attributes, deflated at one fixed level, so the same input gives the same bytes.
//
// The archive is written beside its destination and renamed over it only when complete: a
// failure leaves no partial file under the destination's name (an earlier file stays).

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace hk::engine
{
class ZipWriteError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class ZipWriter
{
public:
    explicit ZipWriter(std::string outPath) : m_outPath(std::move(outPath)) {}

    // The file's content is read when the archive is written.
    void AddFile(std::string storedName, std::string sourcePath);
    void AddBytes(std::string storedName, std::string bytes);
    // At most this many compressing threads; 0 (the default) is one per core, up to 8. Small
    // inputs use fewer. The bytes written are the same for any number.
    void SetMaxWorkers(unsigned workers) { m_maxWorkers = workers; }

    // Writes the archive, compressing on several threads; `progress` receives the share done,
    // from 0 to 1, one call at a time from any of them. Throws ZipWriteError (a repeated stored
    // name, an unreadable source, an unwritable destination).
    void Commit(const std::function<void(double)>& progress = {});

    // Parts of the work, public for the helpers of the writer's own file.
    struct Part;
    class Progress;

private:
    struct Item
    {
        std::string storedName;
        std::string sourcePath; // empty for bytes
        std::string bytes;
    };

    // `whole`: the part is the whole archive, written under the stored names.
    void WritePart(Part& part, std::size_t partIndex, Progress& progress, bool whole) const;
    void WriteFinal(const std::vector<Part>& parts, Progress& progress, bool reportProgress) const;
    void WriteEmpty();

    std::string m_outPath;
    std::vector<Item> m_items;
    unsigned m_maxWorkers = 0;
};
} // namespace hk::engine
