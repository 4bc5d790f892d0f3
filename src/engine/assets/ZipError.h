#pragma once

#include <string>

namespace hk::engine
{
// libzip's text for one of its error codes.
std::string ZipErrorText(int code);
} // namespace hk::engine
