/*
 * Turns schema text into SpType and SpProtocol objects in three stages. SchemaReader walks the
 * text once with a cursor and a line count and fills plain declaration lists. SchemaChecker then
 * looks names up across the whole text and rewrites field type names in place, and BuildType makes
 * the record types from the result. The first two stages report faults by throwing ParseError,
 * which Parse turns into mError and a log line.
 */
#include "net/sproto/SpProtoParser.h"

#include "app/GameLogger.h"
#include "net/sproto/SpProtocol.h"
#include "net/sproto/SpStream.h"
#include "net/sproto/SpType.h"

#include <algorithm>
#include <fmt/format.h>
#include <map>
#include <set>
#include <vector>

namespace hk
{
namespace
{
// Tags are stored inline in the schema's binary form, which limits them to 0..32766.
constexpr int MAX_TAG = 32766;
// The reference computes 10^N in a C int.
constexpr int MAX_DECIMAL = 9;

// One field as read. typeName holds the spelling in the schema until SchemaChecker replaces it
// with the full name.
struct FieldDecl
{
    std::string name;
    int tag = 0;
    bool array = false;
    std::string typeName;
    // -1 without a digits suffix, else 0 to 9; "(0)" is a valid suffix, so 0 cannot mean none.
    int decimal = -1;
    // Set with an empty key for "()", the two-field map; set with a name for "(id)".
    bool hasKey = false;
    std::string key;
    int line = 0;
};

struct TypeDecl
{
    std::string fullName;
    std::vector<FieldDecl> fields;
    int line = 0;
};

struct ProtoDecl
{
    std::string name;
    int tag = 0;
    std::string request;
    std::string response;
    // True when the part was written as a type name, which must be found among the declared types;
    // a body in braces declares its own type.
    bool requestIsRef = false;
    bool responseIsRef = false;
    bool confirm = false;
    int line = 0;
};

// Leaves the reader or the checker from any depth of recursion; Parse catches it.
struct ParseError
{
    std::string text;
};

bool IsNameStart(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsNameChar(char c)
{
    return IsNameStart(c) || (c >= '0' && c <= '9');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads the whole text into declarations; raises ParseError at the first fault.
class SchemaReader
{
public:
    // Keeps a view only, so the text must outlive the reader.
    explicit SchemaReader(std::string_view text) : mText(text) {}

    void Read()
    {
        for (;;)
        {
            SkipBlanks();
            if (AtEnd())
                return;
            if (Peek() == '.')
                ReadTypedef("");
            else if (IsNameStart(Peek()))
                ReadProtocol();
            else
                Fail("a type or protocol expected");
        }
    }

    std::vector<TypeDecl> types;
    std::vector<ProtoDecl> protocols;

private:
    bool AtEnd() const { return mPos >= mText.size(); }
    // '\0' at the end matches none of the expected characters, so callers can test the next
    // character without asking AtEnd first.
    char Peek() const { return AtEnd() ? '\0' : mText[mPos]; }

    [[noreturn]] void Fail(std::string_view what) const
    {
        throw ParseError{fmt::format("syntax error at line {0}: {1}", mLine, what)};
    }

    // Spaces, tabs, line feeds, CR LF pairs and comments; a lone CR is not a blank.
    bool SkipBlanks()
    {
        const std::size_t start = mPos;
        while (!AtEnd())
        {
            const char c = mText[mPos];
            if (c == ' ' || c == '\t')
                ++mPos;
            else if (c == '\n')
            {
                ++mPos;
                ++mLine;
            }
            else if (c == '\r' && mPos + 1 < mText.size() && mText[mPos + 1] == '\n')
            {
                mPos += 2;
                ++mLine;
            }
            else if (c == '#')
            {
                // Stops at the line feed, which the next round consumes and counts.
                while (!AtEnd() && mText[mPos] != '\n')
                    ++mPos;
            }
            else
                break;
        }
        return mPos != start;
    }

    void Expect(char c)
    {
        if (Peek() != c)
            Fail(fmt::format("'{0}' expected", c));
        ++mPos;
    }

    std::string ReadName(std::string_view what)
    {
        if (!IsNameStart(Peek()))
            Fail(fmt::format("{0} expected", what));
        const std::size_t start = mPos;
        while (!AtEnd() && IsNameChar(mText[mPos]))
            ++mPos;
        return std::string(mText.substr(start, mPos - start));
    }

    // Names joined by dots, with no blanks.
    std::string ReadTypeName()
    {
        std::string name = ReadName("a type name");
        while (Peek() == '.')
        {
            ++mPos;
            name += '.';
            name += ReadName("a type name after '.'");
        }
        return name;
    }

    // Checks the limit after each digit, so value stays at or below 10 * max + 9 and cannot
    // overflow however long the digits run: with max 32766, 32767 fails on its fifth digit.
    // Leading zeros are accepted.
    int ReadNumber(std::string_view what, int max)
    {
        if (!IsDigit(Peek()))
            Fail(fmt::format("{0} expected", what));
        long long value = 0;
        while (!AtEnd() && IsDigit(mText[mPos]))
        {
            value = value * 10 + (mText[mPos] - '0');
            if (value > max)
                Fail(fmt::format("{0} larger than {1}", what, max));
            ++mPos;
        }
        return static_cast<int>(value);
    }

    // Recurses with ReadStructBody: the full name built here becomes the scope of the types nested
    // inside, so .B within .A is stored as A.B.
    void ReadTypedef(const std::string& scope)
    {
        const int line = mLine;
        Expect('.');
        const std::string name = ReadName("a type name after '.'");
        SkipBlanks();
        Expect('{');
        ReadStructBody(scope.empty() ? name : scope + "." + name, line);
    }

    // After the opening brace; nested types are stored before the type that holds them.
    void ReadStructBody(const std::string& fullName, int line)
    {
        // Kept local until the closing brace because nested calls append to types meanwhile; a
        // reference into that vector could dangle.
        TypeDecl decl;
        decl.fullName = fullName;
        decl.line = line;
        for (;;)
        {
            SkipBlanks();
            if (Peek() == '}')
            {
                ++mPos;
                break;
            }
            if (Peek() == '.')
                ReadTypedef(fullName);
            else if (IsNameStart(Peek()))
                decl.fields.push_back(ReadField(decl));
            else
                Fail(fmt::format("a field, a type or '}}' expected in {0}", fullName));
        }
        types.push_back(std::move(decl));
    }

    // Reads "name tag : *type(suffix)", the star and the suffix being optional. The field is
    // compared with those already in owner, so the later of two clashing fields is the one
    // reported.
    FieldDecl ReadField(const TypeDecl& owner)
    {
        FieldDecl f;
        f.line = mLine;
        f.name = ReadName("a field name");
        SkipBlanks();
        f.tag = ReadNumber("a field tag", MAX_TAG);
        SkipBlanks();
        Expect(':');
        SkipBlanks();
        if (Peek() == '*')
        {
            ++mPos;
            f.array = true;
        }
        f.typeName = ReadTypeName();
        // No blanks are skipped first: in "integer (2)" the parenthesis is left for
        // ReadStructBody, which rejects it.
        if (Peek() == '(')
            ReadSuffix(f);
        for (const FieldDecl& other : owner.fields)
        {
            if (other.name == f.name)
                Fail(fmt::format("redefine field name {0} in type {1}", f.name, owner.fullName));
            if (other.tag == f.tag)
                Fail(fmt::format("redefine field tag {0} in type {1}", f.tag, owner.fullName));
        }
        return f;
    }

    // "(N)" on integers, "(key)" or "()" on arrays of records.
    void ReadSuffix(FieldDecl& f)
    {
        ++mPos;
        SkipBlanks();
        const std::optional<SpTypeKind> builtIn = SpType::BuildInKind(f.typeName);
        if (IsDigit(Peek()))
        {
            if (f.typeName != "integer")
                Fail(fmt::format("decimal digits on {0}, which is not integer", f.typeName));
            f.decimal = ReadNumber("decimal digits", MAX_DECIMAL);
        }
        else
        {
            // May be empty, for "()". A key on a built-in type is refused whether or not the field
            // is an array.
            std::string key = IsNameStart(Peek()) ? ReadName("a key field") : std::string();
            if (builtIn)
                Fail(fmt::format("a map key on {0}, which is not a record type", f.typeName));
            // A key on a single record is ignored, as the reference parser does.
            if (f.array)
            {
                f.hasKey = true;
                f.key = std::move(key);
            }
        }
        SkipBlanks();
        Expect(')');
    }

    void ReadProtocol()
    {
        ProtoDecl p;
        p.line = mLine;
        p.name = ReadName("a protocol name");
        SkipBlanks();
        p.tag = ReadNumber("a protocol tag", MAX_TAG);
        SkipBlanks();
        Expect('{');
        bool haveRequest = false;
        bool haveResponse = false;
        for (;;)
        {
            SkipBlanks();
            if (Peek() == '}')
            {
                ++mPos;
                break;
            }
            const int line = mLine;
            const std::string part = ReadName("request, response or '}'");
            const bool isRequest = part == "request";
            if (!isRequest && part != "response")
                Fail(fmt::format("request or response expected in protocol {0}, not {1}", p.name, part));
            bool& seen = isRequest ? haveRequest : haveResponse;
            if (seen)
                Fail(fmt::format("redefine {0} in protocol {1}", part, p.name));
            seen = true;
            // The blank is mandatory even before a brace: "request {" passes and "request{" fails.
            if (!SkipBlanks())
                Fail(fmt::format("a blank expected after {0}", part));
            std::string& slot = isRequest ? p.request : p.response;
            if (Peek() == '{')
            {
                ++mPos;
                // An inline body becomes a type of its own: in protocol login this gives
                // login.request, the name SpProtocol::AddType looks for.
                slot = p.name + "." + part;
                ReadStructBody(slot, line);
                continue;
            }
            std::string typeName = ReadTypeName();
            // nil leaves the slot empty, like a missing part, but for a response it also sets
            // confirm, which keeps the two cases apart.
            if (typeName == "nil")
            {
                p.confirm = p.confirm || !isRequest;
                continue;
            }
            slot = std::move(typeName);
            (isRequest ? p.requestIsRef : p.responseIsRef) = true;
        }
        protocols.push_back(std::move(p));
    }

    std::string_view mText;
    std::size_t mPos = 0;
    int mLine = 1;
};

// Checks the declarations as a whole and turns field type names into full names.
class SchemaChecker
{
public:
    SchemaChecker(std::vector<TypeDecl>& types, std::vector<ProtoDecl>& protocols)
        : mTypes(types), mProtocols(protocols)
    {
    }

    // Runs in passes: all type names are indexed first, so a field can use a type declared further
    // down; then fields are resolved, then protocols checked.
    void Check()
    {
        // The map points into mTypes, so the vector must not be resized while the checker is in
        // use. Equal names can also come from a type login holding .request and a protocol login
        // with an inline request.
        for (const TypeDecl& t : mTypes)
            if (!mByName.emplace(t.fullName, &t).second)
                Fail(t.line, fmt::format("redefine type {0}", t.fullName));
        for (TypeDecl& t : mTypes)
            for (FieldDecl& f : t.fields)
                ResolveField(t, f);
        std::set<std::string> names;
        std::set<int> tags;
        for (ProtoDecl& p : mProtocols)
        {
            if (!names.insert(p.name).second)
                Fail(p.line, fmt::format("redefine protocol name {0}", p.name));
            if (!tags.insert(p.tag).second)
                Fail(p.line, fmt::format("redefine protocol tag {0} at {1}", p.tag, p.name));
            if (p.requestIsRef)
                CheckReference(p, p.request);
            if (p.responseIsRef)
                CheckReference(p, p.response);
        }
    }

private:
    [[noreturn]] static void Fail(int line, const std::string& what)
    {
        throw ParseError{fmt::format("{0} at line {1}", what, line)};
    }

    // The type name as written, looked up in the field's type, then each enclosing scope, then
    // at top level.
    void ResolveField(const TypeDecl& owner, FieldDecl& f)
    {
        // Built-in names win before any scope is searched, so a declared type of the same name is
        // never reached from a field.
        if (SpType::BuildInKind(f.typeName))
        {
            if (f.typeName == "bytes")
                f.typeName = "binary";
            return;
        }
        // Scopes go from inner to outer: a field of type C in A.B tries A.B.C, then A.C, then C.
        // The first hit wins, so an inner type hides an outer one of the same name.
        std::string scope = owner.fullName;
        const TypeDecl* target = nullptr;
        for (;;)
        {
            const std::string candidate = scope.empty() ? f.typeName : scope + "." + f.typeName;
            auto it = mByName.find(candidate);
            if (it != mByName.end())
            {
                f.typeName = candidate;
                target = it->second;
                break;
            }
            if (scope.empty())
                Fail(f.line, fmt::format("Undefined type {0} in type {1}", f.typeName, owner.fullName));
            const std::size_t dot = scope.rfind('.');
            scope = dot == std::string::npos ? std::string() : scope.substr(0, dot);
        }
        // Past this point the field is an array of records, as ReadSuffix sets hasKey for nothing
        // else.
        if (!f.hasKey)
            return;
        if (f.key.empty())
        {
            if (target->fields.size() != 2)
                Fail(f.line, fmt::format("{0}.{1}: a two-field map needs a type of two fields, {2} has {3}",
                                         owner.fullName, f.name, target->fullName, target->fields.size()));
            return;
        }
        for (const FieldDecl& k : target->fields)
            if (k.name == f.key)
            {
                if (!SpType::BuildInKind(k.typeName))
                    Fail(f.line, fmt::format("{0}.{1}: map key {2} of {3} is not a built-in type", owner.fullName,
                                             f.name, f.key, target->fullName));
                return;
            }
        Fail(f.line, fmt::format("{0}.{1}: {2} has no field {3} for the map key", owner.fullName, f.name,
                                 target->fullName, f.key));
    }

    // Unlike field types, protocol references are looked up by full name only: a type B inside A
    // must be written A.B. A built-in name is refused.
    void CheckReference(const ProtoDecl& p, const std::string& typeName)
    {
        if (SpType::BuildInKind(typeName) || !mByName.count(typeName))
            Fail(p.line, fmt::format("Undefined type {0} in protocol {1}", typeName, p.name));
    }

    std::vector<TypeDecl>& mTypes;
    std::vector<ProtoDecl>& mProtocols;
    std::map<std::string, const TypeDecl*> mByName;
};

std::unique_ptr<SpType> BuildType(const TypeDecl& decl)
{
    auto type = std::make_unique<SpType>(decl.fullName);
    // Pointers into decl, so sorting leaves the declaration untouched. Tags are unique after the
    // reader's check, so the order is fixed.
    std::vector<const FieldDecl*> byTag;
    for (const FieldDecl& f : decl.fields)
        byTag.push_back(&f);
    // Tag order, so that the result does not depend on the order of declaration.
    std::sort(byTag.begin(), byTag.end(), [](const FieldDecl* a, const FieldDecl* b) { return a->tag < b->tag; });
    for (const FieldDecl* f : byTag)
    {
        auto field = std::make_unique<SpField>();
        field->Name = f->name;
        field->TypeName = f->typeName;
        field->Tag = f->tag;
        field->IsArray = f->array;
        field->Decimal = f->decimal;
        field->Key = f->key;
        // True for "()" only; "(id)" leaves it false and sets Key to id.
        field->IsMap = f->hasKey && f->key.empty();
        if (!type->AddField(std::move(field)))
            return nullptr;
    }
    return type;
}
} // namespace

// Builds everything into local lists and hands it over at the end. Failures take two ways out: a
// ParseError, logged here, and a null from BuildType.
bool SpProtoParser::Parse(std::string_view str)
{
    mError.clear();
    std::vector<std::unique_ptr<SpType>> types;
    std::vector<std::unique_ptr<SpProtocol>> protocols;
    try
    {
        // Named rather than temporary, because the checker changes its lists in place and the
        // loops below read them.
        SchemaReader reader(str);
        reader.Read();
        SchemaChecker(reader.types, reader.protocols).Check();
        for (const TypeDecl& decl : reader.types)
        {
            types.push_back(BuildType(decl));
            if (!types.back())
            {
                // AddField has logged why.
                mError = "SpType:AddField f.Tag is Too Large";
                return false;
            }
        }
        for (const ProtoDecl& decl : reader.protocols)
        {
            auto protocol = std::make_unique<SpProtocol>(decl.name, decl.tag);
            protocol->RequestTypeName = decl.request;
            protocol->ResponseTypeName = decl.response;
            protocol->Confirm = decl.confirm;
            protocols.push_back(std::move(protocol));
        }
    }
    catch (const ParseError& e)
    {
        mError = "SpProtoParser: " + e.text;
        GameLogger::LogError(mError);
        return false;
    }
    // Without a listener the text is still checked in full and the objects are dropped.
    if (mListener)
    {
        // Types go first because a protocol carries only type names, which its receiver looks up
        // on arrival.
        for (auto& type : types)
            mListener->OnNewType(std::move(type));
        for (auto& protocol : protocols)
            mListener->OnNewProtocol(std::move(protocol));
    }
    return true;
}

bool SpProtoParser::Parse(SpStream& stream)
{
    const std::span<const std::uint8_t> bytes = stream.Remaining();
    // Moved before parsing, so the position ends past the text even when Parse fails.
    stream.SetPosition(stream.Position() + static_cast<int>(bytes.size()));
    return Parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}
} // namespace hk
