/*
 * Loads the string table into a map by id and answers look-ups from it. The language is read from
 * LanguageMgr at each look-up, so a language change needs no reload. GetString is the base: Format
 * runs its result through the composite formatter, and the public variants build on these two.
 * Until Init has run the map is empty and look-ups give the empty text.
 */
#include "ui/I18N.h"

#include "app/GameLogger.h"
#include "res/NumberText.h"
#include "res/XMLUtil.h"
#include "ui/LanguageMgr.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace hk
{
namespace
{
constexpr std::string_view WHITE_SPACE = " \t\n\r\v\f";

std::string_view Trim(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(WHITE_SPACE);
    if (first == std::string_view::npos)
        return {};
    // A first match guarantees a last one, so this search cannot fail: " ab " has them at 1 and 2,
    // giving length 2.
    return text.substr(first, text.find_last_not_of(WHITE_SPACE) - first + 1);
}

// `text` cut at every `separator`, empty parts kept.
std::vector<std::string_view> Split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(separator, start)) != std::string_view::npos; start = at + 1)
        parts.push_back(text.substr(start, at - start));
    // The rest after the last separator is a part even when empty: "a,,b" gives "a", "" and "b",
    // and an empty text gives one empty part.
    parts.push_back(text.substr(start));
    return parts;
}

// A string id given as an integer, an integral number or its decimal text.
std::int32_t StringId(const FormatArg& value, std::size_t position)
{
    constexpr auto LOW = std::numeric_limits<std::int32_t>::min();
    constexpr auto HIGH = std::numeric_limits<std::int32_t>::max();
    const FormatArg::Value& v = value.value();
    // An unsigned integer whose stored value reads negative is refused, not taken for a negative
    // id.
    if (const auto* i = std::get_if<FormatArg::Integer>(&v);
        i && (i->isSigned || i->value >= 0) && i->value >= LOW && i->value <= HIGH)
        return static_cast<std::int32_t>(i->value);
    // NaN is unequal to itself, so a value that is neither double nor float fails the test below.
    // 3.0 passes as 3, 3.5 differs from its truncation, and infinity fails the range check.
    double number = std::numeric_limits<double>::quiet_NaN();
    if (const double* d = std::get_if<double>(&v))
        number = *d;
    else if (const float* f = std::get_if<float>(&v))
        number = *f;
    if (number == std::trunc(number) && number >= LOW && number <= HIGH)
        return static_cast<std::int32_t>(number);
    std::int32_t id = 0;
    if (const std::string* s = std::get_if<std::string>(&v); s && ParseDecimalInteger(*s, id) == NumberError::None)
        return id;
    throw std::invalid_argument("getResString: value " + std::to_string(position + 1) + " is not a string id");
}
} // namespace

I18N& I18N::instance()
{
    static I18N s_instance;
    return s_instance;
}

void I18N::Init()
{
    if (m_isInited)
        return;
    // Reload comes through here as well. With the old rows still present, try_emplace would keep
    // them and reject the newly read ones.
    m_i18nCfg.clear();
    ReadTable();
    m_isInited = true;
}

void I18N::Reload()
{
    m_isInited = false;
    Init();
}

void I18N::ReadTable()
{
    std::unique_ptr<XmlReader> reader = XMLUtil::GetXmlCfgByReader(TABLE_NAME);
    if (!reader)
        return;
    try
    {
        while (reader->Read())
        {
            if (XMLUtil::filterElement(*reader))
                continue;
            I18NCfgItem item;
            try
            {
                // Caught per row, so that a bad key costs only its own row; an XmlException from
                // elsewhere in the loop ends the reading.
                item.id = XMLUtil::tryGetInt32(*reader, "key", -1);
            }
            catch (const XmlException& e)
            {
                GameLogger::LogError(std::string(TABLE_NAME) + ": " + e.what() + ", the row is left out");
                continue;
            }
            item.zhCn = XMLUtil::tryGetString(*reader, "value_zh", "");
            item.zhTw = XMLUtil::tryGetString(*reader, "value_zh_tw", "");
            item.english = XMLUtil::tryGetString(*reader, "english", "");
            // Copied out because the item is handed over by the move below while the message still
            // needs the id.
            const std::int32_t id = item.id;
            if (!m_i18nCfg.try_emplace(id, std::move(item)).second)
                GameLogger::LogError(std::string(TABLE_NAME) +
                                     " has the same key twice, the first row is kept, key:" + std::to_string(id));
        }
    }
    catch (const XmlException& e)
    {
        // The rows before the fault stay.
        GameLogger::LogError(std::string("Read ") + TABLE_NAME + " error: " + e.what());
    }
}

const std::string& I18N::GetString(std::int32_t key) const
{
    // Static, because the reference returned for an unknown id must outlive the call.
    static const std::string s_empty;
    auto found = m_i18nCfg.find(key);
    if (found == m_i18nCfg.end())
        return s_empty;
    switch (LanguageMgr::instance().language)
    {
    case LanguageType::ZH_TW:
        return found->second.zhTw;
    case LanguageType::English:
        return found->second.english;
    default:
        return found->second.zhCn;
    }
}

std::string I18N::Format(std::int32_t key, std::span<const FormatArg> args) const
{
    const std::string& text = GetString(key);
    try
    {
        return FormatComposite(text, args);
    }
    catch (const FormatError& e)
    {
        GameLogger::LogError("I18N format error, key: " + std::to_string(key) + ", " + e.what());
        return text;
    }
}

std::string I18N::getResString(std::int32_t key, std::span<const FormatArg> args) const
{
    return Format(key, args);
}

std::string I18N::getResString(std::span<const bool> indices, std::span<const FormatArg> values) const
{
    if (indices.size() != values.size())
        return {};
    std::string out;
    // The one-element subspan makes "{0}" mean the current value at any position. With indices
    // {true, false} and values {5, "x"}, the result is the text of id 5 followed by "x". StringId
    // runs outside the try block in Format, so its exception reaches the caller.
    for (std::size_t i = 0; i < values.size(); ++i)
        out += indices[i] ? Format(StringId(values[i], i), {}) : FormatComposite("{0}", values.subspan(i, 1));
    return out;
}

std::string I18N::getSeparateResString(std::int32_t key, std::int32_t key2, char sp1, char sp2,
                                       bool default_output) const
{
    const std::string& s = GetString(key);
    // An unknown or empty string ends here, so `default_output` has no effect on it.
    if (s.empty())
        return {};
    for (std::string_view part : Split(s, sp1))
    {
        const std::vector<std::string_view> pieces = Split(Trim(part), sp2);
        std::int32_t id = 0;
        // With sp1 '|' and sp2 ':', "1:Sword|2: Bow" and key2 2 give "Bow". An entry such as
        // "2:a:b" splits into three pieces and is skipped; of several entries with the same id the
        // first wins.
        if (pieces.size() == 2 && ParseDecimalInteger(Trim(pieces[0]), id) == NumberError::None && id == key2)
            return std::string(Trim(pieces[1]));
    }
    if (!default_output)
        return s;
    const FormatArg arg(key2);
    return Format(SEPARATE_DEFAULT_ID, std::span(&arg, 1));
}
} // namespace hk
