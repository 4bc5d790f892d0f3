/*
 * Attaches a record to its protocol by name; the exact length keeps out longer names such as
 * login.x.request for login.
 */
#include "net/sproto/SpProtocol.h"

#include "net/sproto/SpType.h"

namespace hk
{
void SpProtocol::AddType(SpType* type)
{
    if (!type)
        return;
    const std::string& n = type->Name;
    if (n.size() == Name.size() + 8 && n.starts_with(Name) && n.ends_with(".request"))
        Request = type;
    else if (n.size() == Name.size() + 9 && n.starts_with(Name) && n.ends_with(".response"))
        Response = type;
}
} // namespace hk
