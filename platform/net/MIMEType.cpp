/*
 * Looks up the media type for a file extension in a table that is loaded once, on the first
 * lookup, and not changed after that. The system's list is used when it yields at least one entry;
 * otherwise the built-in table stands in. The two are not merged, so an extension the system list
 * lacks gets the fallback type even if the built-in table knows it.
 */
#include "platform/net/MIMEType.h"

#include "platform/foundation/Text.h"

#include <fstream>
#include <map>
#include <sstream>

namespace net {

namespace {

using Table = std::map<std::string, std::string, std::less<>>;

Table builtInTable()
{
    return {
        { "bmp", "image/bmp" },         { "css", "text/css" },          { "csv", "text/csv" },
        { "gif", "image/gif" },         { "gz", "application/gzip" },   { "htm", "text/html" },
        { "html", "text/html" },        { "ico", "image/vnd.microsoft.icon" },
        { "jpeg", "image/jpeg" },       { "jpg", "image/jpeg" },        { "js", "text/javascript" },
        { "json", "application/json" }, { "m4a", "audio/mp4" },         { "mov", "video/quicktime" },
        { "mp3", "audio/mpeg" },        { "mp4", "video/mp4" },         { "pdf", "application/pdf" },
        { "plist", "application/x-plist" },                             { "png", "image/png" },
        { "svg", "image/svg+xml" },     { "tif", "image/tiff" },        { "tiff", "image/tiff" },
        { "txt", "text/plain" },        { "wav", "audio/wav" },         { "webp", "image/webp" },
        { "xml", "application/xml" },   { "zip", "application/zip" },
    };
}

// "type ext ext..." lines; the first type that names an extension keeps it.
Table systemTable(std::istream& in)
{
    Table table;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string type, extension;
        // Catches lines of blanks only. A type with no extensions after it adds nothing.
        if (!(fields >> type))
            continue;
        // emplace leaves an existing key alone, which is what lets the first type win. "text/html
        // html htm" adds two entries.
        while (fields >> extension)
            table.emplace(ns::asciiLowercase(extension), type);
    }
    return table;
}

const Table& table()
{
    static const Table loaded = [] {
        std::ifstream file("/etc/mime.types");
        Table system = file ? systemTable(file) : Table();
        // A file that is missing, or that holds only comments, ends up here as an empty table.
        return system.empty() ? builtInTable() : system;
    }();
    return loaded;
}

}  // namespace

std::string MIMEType::forExtension(std::string_view extension)
{
    // Keys are stored in lower case, so "PNG" finds "png". The built-in keys have no leading dot,
    // so ".png" would not be found there.
    auto it = table().find(ns::asciiLowercase(extension));
    return it == table().end() ? std::string(kFallback) : it->second;
}

}  // namespace net
