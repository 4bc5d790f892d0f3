#include "net/PackageStream.h"

#include "net/sproto/SpStreamCache.h"

namespace hk
{
PackageStream::PackageStream(std::unique_ptr<SpStream> stream) : m_owned(std::move(stream)), m_stream(m_owned.get()) {}

PackageStream::~PackageStream()
{
    SpStreamCache::Collect(std::move(m_owned));
}

const std::shared_ptr<SpStream>& PackageStream::Share()
{
    if (m_owned)
        m_shared = std::shared_ptr<SpStream>(m_owned.release(),
                                             [](SpStream* s) { SpStreamCache::Collect(std::unique_ptr<SpStream>(s)); });
    return m_shared;
}
} // namespace hk
