#pragma once
// The text of a configuration row's field. A text parsed into a row of a table views the
// table's text arena (res/ObjectParser.h), so that loading a large table makes no heap string
// per text; any text given to it afterwards, and every copy or move of it, owns its storage.
// So a view never leaves the row it was parsed into, and a row's text stays valid whatever is
// assigned to it and whatever is done with the copies.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

namespace hk
{
class ConfigText
{
public:
    ConfigText() noexcept = default;
    ConfigText(std::string_view text) { Own(text); }
    ConfigText(const std::string& text) : ConfigText(std::string_view(text)) {}
    ConfigText(const char* text) : ConfigText(std::string_view(text)) {}
    ConfigText(const ConfigText& other) : ConfigText(other.view()) {}
    ConfigText(ConfigText&& other);
    ~ConfigText() { Release(); }

    ConfigText& operator=(std::string_view text);
    ConfigText& operator=(const std::string& text) { return *this = std::string_view(text); }
    ConfigText& operator=(const char* text) { return *this = std::string_view(text); }
    ConfigText& operator=(const ConfigText& other) { return *this = other.view(); }
    ConfigText& operator=(ConfigText&& other);

    std::string_view view() const noexcept { return std::string_view(m_data, size()); }
    operator std::string_view() const noexcept { return view(); }
    std::string str() const { return std::string(view()); }
    const char* data() const noexcept { return m_data; }
    std::size_t size() const noexcept { return m_size & ~OWNED; }
    bool empty() const noexcept { return size() == 0; }
    // Whether the text owns its storage (false for the empty text and for a text parsed into
    // a table's row).
    bool owned() const noexcept { return (m_size & OWNED) != 0; }

    friend bool operator==(const ConfigText& a, std::string_view b) noexcept { return a.view() == b; }
    friend std::strong_ordering operator<=>(const ConfigText& a, std::string_view b) noexcept { return a.view() <=> b; }
    friend std::string operator+(std::string a, const ConfigText& b)
    {
        a.append(b.view());
        return a;
    }
    friend std::string operator+(const ConfigText& a, std::string_view b) { return std::string(a.view()).append(b); }
    friend std::ostream& operator<<(std::ostream& out, const ConfigText& text);

    // Sets this text, a field derived from `whole`, another field of the same row, to `part`
    // of it: a view of the same storage when `whole` is a view (both live as long as the row's
    // table), else a copy of its own.
    void AssignPartOf(const ConfigText& whole, std::string_view part);

private:
    friend class ObjectParser;

    static constexpr std::size_t OWNED = std::size_t{1} << (sizeof(std::size_t) * 8 - 1);

    // Views `text`, which outlives this text: only the parser does this, with a text of the
    // arena of the table the row belongs to.
    void View(std::string_view text) noexcept
    {
        Release();
        m_data = text.data();
        m_size = text.size();
    }
    void Own(std::string_view text);
    void Release() noexcept;
    // Takes over the storage of `other`, which owns it, leaving `other` empty.
    void Take(ConfigText& other) noexcept
    {
        Release();
        m_data = other.m_data;
        m_size = other.m_size;
        other.m_data = "";
        other.m_size = 0;
    }

    const char* m_data = "";
    std::size_t m_size = 0; // the length, with OWNED set when m_data is this text's allocation
};

inline ConfigText::ConfigText(ConfigText&& other)
{
    if (!other.owned())
    {
        // A view stays with the row it was parsed into.
        Own(other.view());
        return;
    }
    Take(other);
}

inline ConfigText& ConfigText::operator=(std::string_view text)
{
    // The new storage first: `text` may lie in the old one.
    ConfigText copy(text);
    Take(copy);
    return *this;
}

inline ConfigText& ConfigText::operator=(ConfigText&& other)
{
    if (this == &other)
        return *this;
    if (!other.owned())
        return *this = other.view();
    Take(other);
    return *this;
}

inline void ConfigText::AssignPartOf(const ConfigText& whole, std::string_view part)
{
    const std::string_view all = whole.view();
    const std::less_equal<const char*> notAfter;
    const bool inside = !part.empty() && notAfter(all.data(), part.data()) &&
                        notAfter(part.data() + part.size(), all.data() + all.size());
    if (inside && !whole.owned())
        View(part);
    else
        *this = part;
}

inline void ConfigText::Own(std::string_view text)
{
    if (text.empty())
        return;
    char* storage = new char[text.size()];
    std::memcpy(storage, text.data(), text.size());
    m_data = storage;
    m_size = text.size() | OWNED;
}

inline void ConfigText::Release() noexcept
{
    if (owned())
        delete[] m_data;
    m_data = "";
    m_size = 0;
}

inline std::ostream& operator<<(std::ostream& out, const ConfigText& text)
{
    return out << text.view();
}
} // namespace hk
