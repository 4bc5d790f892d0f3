# cmake -DDIR=<folder> -DGLOB=<pattern> -DFUNCTION=<name> -DOUT=<file.cpp> -P EmbedTexts.cmake
# Writes a C++ source defining hk::cli::FUNCTION(): every file of DIR matching GLOB (searched
# recursively) as {path relative to DIR, text}, sorted by path. The source is replaced only
# when its content changes, so an unchanged set rebuilds nothing.
file(GLOB_RECURSE files RELATIVE "${DIR}" "${DIR}/${GLOB}")
list(SORT files)
set(entries "")
foreach(f IN LISTS files)
    file(READ "${DIR}/${f}" text)
    string(APPEND entries "        {\"${f}\", R\"hkembed(${text})hkembed\"},\n")
endforeach()
file(WRITE "${OUT}.tmp" "// Generated from ${DIR}; edit those files instead.
#include <string>
#include <utility>
#include <vector>

namespace hk::cli
{
std::vector<std::pair<std::string, std::string>> ${FUNCTION}()
{
    return {
${entries}    };
}
} // namespace hk::cli
")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
