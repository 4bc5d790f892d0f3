/*
 * Carries one stream from unpacking to its return, under sole or shared ownership.
 */
#include "net/PackageStream.h"

#include "net/sproto/SpStreamCache.h"

namespace hk
{
PackageStream::PackageStream(std::unique_ptr<SpStream> stream, std::unique_ptr<SpStream>* home)
    : m_owned(std::move(stream)), m_stream(m_owned.get()), m_home(home)
{
}

PackageStream::~PackageStream()
{
    // After Share m_owned is null, and the shared pointer's deleter returns the stream instead.
    if (m_owned && m_home && !*m_home)
        *m_home = std::move(m_owned);
    else
        SpStreamCache::Collect(std::move(m_owned));
}

const std::shared_ptr<SpStream>& PackageStream::Share()
{
    // A second call finds m_owned empty and returns the same shared pointer.
    if (m_owned)
        m_shared = std::shared_ptr<SpStream>(m_owned.release(),
                                             [](SpStream* s) { SpStreamCache::Collect(std::unique_ptr<SpStream>(s)); });
    return m_shared;
}
} // namespace hk
