#pragma once
// A scene or template file that cannot be loaded. what() is one line: the file's name, where in
// it, and what is wrong.

#include <stdexcept>

namespace hk::engine
{
class SceneFormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
} // namespace hk::engine
