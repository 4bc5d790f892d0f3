#pragma once
// The localised strings: the table "i18nAppStrings" of the configuration archive, read once
// with the forward-only reader, and the text of a string id in the current language
// (LanguageMgr), plain or used as a composite format (app/CompositeFormat.h).
//
// A look-up is one hash probe and hands out the stored text without a copy: the reference
// stays valid until the next Init after a Reload. Unknown ids give the empty text. A text that
// does not work as a format with the given arguments is logged and returned unformatted.
// Main thread only.

#include "app/CompositeFormat.h"
#include "ui/I18NCfgItem.h"

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>

namespace hk
{
class I18N
{
public:
    static constexpr const char* TABLE_NAME = "i18nAppStrings";
    // The format used when getSeparateResString finds no entry and a default is asked for.
    static constexpr std::int32_t SEPARATE_DEFAULT_ID = 14701;

    static I18N& instance();

    // Reads the table; nothing when it was read already (a missing or broken table counts as
    // read, with what could be read).
    void Init();
    // Reads the table again.
    void Reload();

    const std::string& GetString(std::int32_t key) const;
    static const std::string& GetStr(std::int32_t key) { return instance().GetString(key); }
    static std::string GetStr(std::int32_t key, std::span<const FormatArg> args)
    {
        return instance().getResString(key, args);
    }

    // The text of `key` used as a format with `args`.
    std::string getResString(std::int32_t key, std::span<const FormatArg> args) const;
    // The parts in order: where indices[i] is true, values[i] is a string id (an integer or its
    // decimal text) and gives that string formatted without arguments; otherwise values[i]
    // gives its own text. Arrays of different lengths give the empty text; a value that is no
    // string id throws std::invalid_argument.
    std::string getResString(std::span<const bool> indices, std::span<const FormatArg> values) const;
    // The string of `key` as entries "id<sp2>text" separated by `sp1`: the trimmed text of the
    // entry whose id is `key2`. No such entry: the whole string, or with `default_output` the
    // string SEPARATE_DEFAULT_ID formatted with `key2`. Entries without a decimal id are
    // skipped.
    std::string getSeparateResString(std::int32_t key, std::int32_t key2, char sp1, char sp2,
                                     bool default_output) const;

    bool isInited() const { return m_isInited; }

private:
    std::string Format(std::int32_t key, std::span<const FormatArg> args) const;
    void ReadTable();

    std::unordered_map<std::int32_t, I18NCfgItem> m_i18nCfg;
    bool m_isInited = false;
};
} // namespace hk
