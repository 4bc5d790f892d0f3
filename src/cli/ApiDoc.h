#pragma once
// `hearthkit api [--format markdown|json]`: the Lua API reference, made from the registration
// tables of a freshly created script state, so it lists exactly what scripts can reach. Each
// module's hand-written introduction comes from docs/lua-api/intro/<Module>.md (the global
// namespace's from Global.md), built into the executable; a module without one still renders.

#include "script/binding/ApiCatalog.h"

#include <string>
#include <utility>
#include <vector>

namespace hk::cli
{
// {file name, text} of docs/lua-api/intro, built in.
std::vector<std::pair<std::string, std::string>> EmbeddedIntros();

std::string ApiMarkdown(const std::vector<lua::ApiClass>& classes,
                        const std::vector<std::pair<std::string, std::string>>& intros);
std::string ApiJson(const std::vector<lua::ApiClass>& classes,
                    const std::vector<std::pair<std::string, std::string>>& intros);

// Exit status 0, or 2 for an unknown format.
int PrintApi(const std::string& format);
} // namespace hk::cli
