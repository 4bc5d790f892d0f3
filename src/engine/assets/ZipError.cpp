/*
 * Copies libzip's message into a string before zip_error_fini releases the error's own storage.
 */
#include "engine/assets/ZipError.h"

#include <zip.h>

namespace hk::engine
{
std::string ZipErrorText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}
} // namespace hk::engine
