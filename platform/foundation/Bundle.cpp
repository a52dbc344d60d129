/*
 * Resolves names against one resources folder and serves the string tables and information
 * dictionary kept there. File requests meet in pathForResource, which the URL and contents lookups
 * build on, so all three agree on which file a name means. A localized string goes through
 * table(), which loads a table on its first request, lets parseTable choose between a property
 * list and the strings format, and caches the result under m_mutex. The information dictionary is
 * filled in the constructor and only read by the methods here, so they use it without the lock.
 */
#include "platform/foundation/Bundle.h"

#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/ResourcesFolder.h"
#include "platform/foundation/Text.h"

#include <algorithm>
#include <cctype>

namespace ns {

namespace fs = std::filesystem;

namespace {

using Table = std::map<std::string, std::string, std::less<>>;

// The platform's strings format: entries `"key" = "value";` (or `"key";`,
// whose value is the key), keys and values quoted or bare words, C-style
// comments, and the escapes \n \t \r \a \b \f \v \" \\ \' \Uxxxx (UTF-16
// units; a surrogate pair may be written as two) and octal \ooo.
class StringsReader {
public:
    explicit StringsReader(std::string_view text) : m_text(text) {}

    // Takes entries until only space and comments are left, so blank text gives an empty table. A
    // syntax error drops the whole table, entries already read included, and leaves the reason in
    // problem().
    std::optional<Table> read()
    {
        Table table;
        for (;;) {
            if (!skipSpace())
                return std::nullopt;
            if (m_pos == m_text.size())
                return table;
            auto key = string();
            if (!key || !skipSpace())
                return std::nullopt;
            std::string value = *key;
            if (next('=')) {
                auto given = skipSpace() ? string() : std::nullopt;
                if (!given || !skipSpace())
                    return std::nullopt;
                value = std::move(*given);
            }
            if (!next(';'))
                return fail("expected ';'");
            // A key given again replaces its earlier value, so the last entry wins.
            table.insert_or_assign(std::move(*key), std::move(value));
        }
    }

    const std::string& problem() const { return m_problem; }

private:
    std::nullopt_t fail(const char* what)
    {
        auto line = 1 + std::count(m_text.begin(), m_text.begin() + static_cast<std::ptrdiff_t>(m_pos), '\n');
        m_problem = std::string(what) + " at line " + std::to_string(line);
        return std::nullopt;
    }

    bool next(char c)
    {
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }

    // True also at the end of the text; false only for an unterminated block comment, whose
    // problem is then already set. m_pos stays at that comment's opening, which makes it the
    // reported line.
    bool skipSpace()
    {
        while (m_pos < m_text.size()) {
            std::string_view rest = m_text.substr(m_pos);
            if (rest.starts_with("/*")) {
                // The search starts past the opening mark, so that its star cannot also serve as
                // the closing one.
                auto end = rest.find("*/", 2);
                if (end == std::string_view::npos) {
                    fail("unterminated comment");
                    return false;
                }
                m_pos += end + 2;
            } else if (rest.starts_with("//")) {
                auto end = rest.find('\n');
                m_pos = end == std::string_view::npos ? m_text.size() : m_pos + end + 1;
            } else if (std::string_view(" \t\r\n\f\v").find(rest[0]) != std::string_view::npos) {
                ++m_pos;
            } else {
                return true;
            }
        }
        return true;
    }

    static bool isWordCharacter(char c)
    {
        // The cast matters because isalnum is undefined for negative values, which bytes above
        // 0x7F become where char is signed.
        return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("_$+/:.-").find(c) != std::string_view::npos;
    }

    std::optional<std::string> string()
    {
        if (next('"'))
            return quoted();
        std::size_t start = m_pos;
        while (m_pos < m_text.size() && isWordCharacter(m_text[m_pos]))
            ++m_pos;
        if (m_pos == start)
            return fail("expected a string");
        return std::string(m_text.substr(start, m_pos - start));
    }

    // Up to `max` digits of the given base; -1 when there is none.
    long number(int base, int max)
    {
        // The first digit turns the -1 into 0, so a written zero differs from no digits at all. In
        // base 16, "00E9" runs 0, 0, 14, 233.
        long value = -1;
        for (int i = 0; i < max && m_pos < m_text.size(); ++i) {
            char c = m_text[m_pos];
            int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                : std::isxdigit(static_cast<unsigned char>(c)) ? std::tolower(c) - 'a' + 10
                : base;
            if (digit >= base)
                break;
            value = (value < 0 ? 0 : value) * base + digit;
            ++m_pos;
        }
        return value;
    }

    std::optional<std::string> quoted()
    {
        const std::size_t start = m_pos - 1;
        std::string out;
        while (m_pos < m_text.size()) {
            char c = m_text[m_pos++];
            if (c == '"')
                return out;
            if (c != '\\') {
                out += c;
                continue;
            }
            // A backslash as the last character leaves the loop and counts as an unterminated
            // string.
            if (m_pos == m_text.size())
                break;
            char e = m_text[m_pos++];
            switch (e) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case 'a': out += '\a'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'v': out += '\v'; break;
            case 'U':
            case 'u': {
                long unit = number(16, 4);
                if (unit < 0)
                    return fail("expected hexadecimal digits after \\U");
                char32_t code = static_cast<char32_t>(unit);
                std::string_view ahead = m_text.substr(m_pos, 2);
                // Joins a high and a low surrogate into one code point: units D83D and DE00 give
                // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                if (unit >= 0xD800 && unit < 0xDC00 && (ahead == "\\U" || ahead == "\\u")) {
                    // Remembered so that a second escape which is no low surrogate is read again
                    // by the loop on its own.
                    std::size_t mark = m_pos;
                    m_pos += 2;
                    long low = number(16, 4);
                    if (low >= 0xDC00 && low < 0xE000)
                        code = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
                    else
                        m_pos = mark;
                }
                appendUtf8(out, code);
                break;
            }
            default:
                if (e >= '0' && e <= '7') {
                    // Steps back onto the digit already taken, so that number() sees all of them:
                    // 101 gives 65, the letter A.
                    --m_pos;
                    appendUtf8(out, static_cast<char32_t>(number(8, 3)));
                } else {
                    out += e;  // \" \\ \' and any other character stand for themselves
                }
            }
        }
        m_pos = start;  // report the line where the string began
        return fail("unterminated string");
    }

    std::string_view m_text;
    std::size_t m_pos { 0 };
    std::string m_problem;
};

// UTF-8 (with or without a byte order mark) or UTF-16 with one.
std::string decodedText(std::string_view bytes)
{
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    bool little = bytes.starts_with("\xFF\xFE"), big = bytes.starts_with("\xFE\xFF");
    if (!little && !big)
        return sanitizedUtf8(bytes);
    std::u16string units;
    // Starts behind the two-byte mark and drops an odd byte at the end. In little-endian order the
    // bytes 41 00 give 0x0041, an A.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        units.push_back(static_cast<char16_t>(little ? (b << 8 | a) : (a << 8 | b)));
    }
    return fromUtf16(units);
}

// Chooses the format by the first bytes, since table() looks for the same file name either way. On
// nullopt, `problem` holds the reason for the log.
std::optional<Table> parseTable(const std::string& bytes, std::string& problem)
{
    std::string_view start(bytes);
    if (start.starts_with("bplist") || start.starts_with("<?xml") || start.starts_with("<plist")) {
        Error error;
        auto list = PropertyList::propertyListWithData(bytes, nullptr, &error);
        if (!list || !list->is_object()) {
            problem = list ? "not a dictionary" : error.localizedFailureReason();
            return std::nullopt;
        }
        Table table;
        // Entries whose value is not a string are skipped without a problem being reported.
        for (const auto& [key, value] : list->items()) {
            if (value.is_string())
                table.emplace(key, value.get<std::string>());
        }
        return table;
    }
    // Must outlive the reader, which holds only a view of it.
    std::string text = decodedText(bytes);
    StringsReader reader(text);
    auto table = reader.read();
    problem = reader.problem();
    return table;
}

}  // namespace

Bundle& Bundle::main()
{
    // Built once, on the first call, even when several threads arrive together; the resources
    // folder is asked for only then.
    static Bundle bundle(resourcesFolder());
    return bundle;
}

Bundle::Bundle(fs::path resources)
    : m_resources(std::move(resources))
{
    // The defaults go in first, so that update() below replaces only the keys Info.plist gives. It
    // works on top-level keys: a nested dictionary is replaced whole.
    m_info[kExecutableKey] = "brenmoor";
    m_info[kIdentifierKey] = "com.brenmoor.client";
    m_info[kShortVersionKey] = "1.0";
    m_info[kVersionKey] = "1";
    fs::path file = m_resources / "Info.plist";
    std::error_code ec;
    // A missing file is normal and stays unlogged. The error_code form reports file-system errors
    // without throwing.
    if (!fs::exists(file, ec))
        return;
    Error error;
    auto bytes = Files::read(file, &error);
    auto info = bytes ? PropertyList::propertyListWithData(*bytes, nullptr, &error) : std::nullopt;
    if (info && info->is_object())
        m_info.update(*info);
    else
        log("Bundle: ignoring " + file.string() + ": " + (info ? "not a dictionary" : error.localizedDescription()));
}

std::optional<fs::path> Bundle::pathForResource(std::string_view name, std::string_view extension,
                                                std::string_view subdirectory) const
{
    std::string file(name);
    if (!extension.empty())
        file += "." + std::string(extension);
    fs::path path = m_resources / subdirectory / file;
    std::error_code ec;
    // An empty name is turned down explicitly, because with an extension it would ask for a file
    // such as ".png". Directories do not count as resources either.
    if (name.empty() || !fs::is_regular_file(path, ec))
        return std::nullopt;
    return path;
}

std::optional<std::string> Bundle::URLForResource(std::string_view name, std::string_view extension,
                                                  std::string_view subdirectory) const
{
    auto path = pathForResource(name, extension, subdirectory);
    if (!path)
        return std::nullopt;
    std::error_code ec;
    // A file URL needs a full path, and the resources folder may be a relative one. If making it
    // absolute fails, the path is used as it stands.
    fs::path absolute = fs::absolute(*path, ec);
    return "file://" + percentEscape((ec ? *path : absolute).string());
}

// A missing file and one that cannot be read both give nullopt, with nothing logged here to tell
// them apart.
std::optional<Data> Bundle::contentsOfResource(std::string_view name, std::string_view extension,
                                               std::string_view subdirectory) const
{
    auto path = pathForResource(name, extension, subdirectory);
    auto bytes = path ? Files::read(*path) : std::nullopt;
    if (!bytes)
        return std::nullopt;
    return Data(bytes->begin(), bytes->end());
}

Value Bundle::objectForInfoDictionaryKey(std::string_view key) const
{
    const Value* value = find(m_info, key);
    return value ? *value : Value();
}

std::string Bundle::executableName() const { return stringForKey(m_info, kExecutableKey); }
std::string Bundle::bundleIdentifier() const { return stringForKey(m_info, kIdentifierKey); }
std::string Bundle::shortVersionString() const { return stringForKey(m_info, kShortVersionKey); }
std::string Bundle::version() const { return stringForKey(m_info, kVersionKey); }

std::string Bundle::localizedString(std::string_view key, std::string_view value, std::string_view tableName) const
{
    auto strings = table(tableName.empty() ? "Localizable" : std::string(tableName));
    if (auto it = strings->find(key); it != strings->end())
        return it->second;
    return std::string(value.empty() ? key : value);
}

// Loading happens under the lock, so threads asking for the same table at once cause one read and
// at most one log line. The mutex is not recursive: nothing called from here may ask this bundle
// for a string.
std::shared_ptr<const Bundle::Table> Bundle::table(const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    if (auto it = m_tables.find(name); it != m_tables.end())
        return it->second;
    auto strings = std::make_shared<Table>();
    fs::path file = m_resources / "strings" / (name + ".strings");
    std::error_code ec;
    if (fs::exists(file, ec)) {
        Error error;
        std::string problem;
        auto bytes = Files::read(file, &error);
        auto parsed = bytes ? parseTable(*bytes, problem) : std::nullopt;
        if (parsed)
            *strings = std::move(*parsed);
        else
            log("Bundle: strings table " + file.string() + " unreadable: " + (bytes ? problem : error.localizedDescription()));
    }
    // Stored whatever the outcome: a missing or unreadable file leaves an empty table, so later
    // lookups fall back without touching the disk or logging again. A file added afterwards goes
    // unnoticed by this bundle.
    m_tables.emplace(name, strings);
    return strings;
}

}  // namespace ns
