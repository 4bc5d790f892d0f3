#pragma once
// Counts the calls of the global operator new made by this thread. A benchmark that links this
// file replaces the global allocation functions with counting ones over malloc and free.

#include <cstddef>

namespace hk::bench
{
// This thread's operator new calls since it started.
std::size_t Allocations();
} // namespace hk::bench
