#pragma once
// An unpacked package on its way through the dispatch. Native code reads it in place; Share
// hands out shared ownership for a holder that may keep it (a script), and the stream goes back
// to the stream pool when the last holder lets go. Packets nobody shares cost no shared state:
// their stream goes to `home` when that is empty (the next packet unpacks into it), else to the
// pool.

#include "net/sproto/SpStream.h"

#include <memory>

namespace hk
{
class PackageStream
{
public:
    explicit PackageStream(std::unique_ptr<SpStream> stream, std::unique_ptr<SpStream>* home = nullptr);
    ~PackageStream();
    PackageStream(const PackageStream&) = delete;
    PackageStream& operator=(const PackageStream&) = delete;

    SpStream& operator*() const { return *m_stream; }
    SpStream* operator->() const { return m_stream; }
    const std::shared_ptr<SpStream>& Share();

private:
    std::unique_ptr<SpStream> m_owned;
    std::shared_ptr<SpStream> m_shared;
    SpStream* m_stream;
    std::unique_ptr<SpStream>* m_home;
};
} // namespace hk
