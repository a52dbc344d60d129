#include "platform/uikit/Pasteboard.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/FileLock.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/PropertyList.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace ui {

namespace {

constexpr const char* kItemsKey = "items";

// Names are any text; the file name keeps letters, digits, ".", "-" and "_"
// and escapes every other byte, so no name can reach outside the folder.
std::string fileNameFor(std::string_view name)
{
    std::string out;
    for (unsigned char c : name) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-'
            || c == '_';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            out += escaped;
        }
    }
    return out + ".pasteboard";
}

// Serialises writers of all pasteboards, across threads and processes.
// Without a store there is nothing to serialise (and no lock file is made).
class StoreLock {
public:
    StoreLock()
    {
        if (fs::path folder = Pasteboard::storeDirectory(); !folder.empty())
            m_lock.emplace(folder / ".lock");
    }

private:
    std::optional<ns::FileLock> m_lock;
};

// The pasteboard's file, or an empty path when the store is refused.
fs::path fileFor(std::string_view name)
{
    fs::path folder = Pasteboard::storeDirectory();
    return folder.empty() ? folder : folder / fileNameFor(name);
}

// The pasteboard's items, or nullopt when it has no file. A file that does
// not parse holds no items.
std::optional<ns::Value> itemsOf(const std::optional<std::string>& bytes)
{
    if (!bytes)
        return std::nullopt;
    std::optional<ns::Value> contents = ns::PropertyList::propertyListWithData(*bytes);
    const ns::Value* items = contents ? ns::find(*contents, kItemsKey) : nullptr;
    return items && items->is_object() ? *items : ns::Value::object();
}

std::optional<ns::Value> readItems(const fs::path& path) { return itemsOf(ns::Files::read(path)); }

std::optional<ns::Data> itemOfType(const std::optional<ns::Value>& items, std::string_view type)
{
    const ns::Value* item = items ? ns::find(*items, type) : nullptr;
    if (!item || !item->is_binary())
        return std::nullopt;
    return ns::dataOf(*item);
}

// Items are flushed to disk. A file without any (a new pasteboard) is not:
// what a power loss can leave of it, no file or an empty one, holds no items
// either; the first item set in it flushes the file and the folder.
bool writeItems(const fs::path& path, const ns::Value& items)
{
    if (path.empty())
        return false;
    ns::Value contents = ns::Value::object();
    contents[kItemsKey] = items;
    std::optional<std::string> bytes = ns::PropertyList::dataWithPropertyList(contents, ns::PropertyList::Format::Binary);
    if (!bytes)
        return false;
    return items.empty() ? ns::Files::writeCacheAtomically(path, *bytes) : ns::Files::writeAtomically(path, *bytes);
}

}  // namespace

Pasteboard::Pasteboard(std::string_view name)
    : m_name(name)
    , m_path(fileFor(name))
{
}

std::shared_ptr<Pasteboard> Pasteboard::generalPasteboard()
{
    return pasteboardWithName(kGeneralName, true);
}

std::shared_ptr<Pasteboard> Pasteboard::pasteboardWithName(std::string_view name, bool create)
{
    std::shared_ptr<Pasteboard> pasteboard(new Pasteboard(name));
    std::error_code ignored;
    if (fs::exists(pasteboard->m_path, ignored))
        return pasteboard;
    if (!create)
        return nullptr;
    StoreLock lock;
    if (fs::exists(pasteboard->m_path, ignored) || writeItems(pasteboard->m_path, ns::Value::object()))
        return pasteboard;
    return nullptr;
}

void Pasteboard::removePasteboardWithName(std::string_view name)
{
    StoreLock lock;
    std::error_code ignored;
    if (fs::path file = fileFor(name); !file.empty())
        fs::remove(file, ignored);
}

fs::path Pasteboard::storeDirectory() { return ns::AppHome::userPrivateDirectory("Pasteboards"); }

std::optional<ns::Data> Pasteboard::dataForPasteboardType(std::string_view type) const
{
    return itemOfType(readItems(m_path), type);
}

Pasteboard::OpenStore::OpenStore()
{
    if (fs::path folder = storeDirectory(); !folder.empty())
        ns::AppHome::openPrivateFolder(folder, &m_folder);
    if (m_folder < 0)
        return;
    if (auto names = ns::Files::namesInFolder(m_folder))
        m_names.emplace(std::make_move_iterator(names->begin()), std::make_move_iterator(names->end()));
}

Pasteboard::OpenStore::~OpenStore()
{
    if (m_folder >= 0)
        ::close(m_folder);
}

std::optional<ns::Data> Pasteboard::OpenStore::dataForPasteboardType(std::string_view name, std::string_view type) const
{
    std::string fileName = fileNameFor(name);
    if (m_folder < 0 || (m_names && !m_names->contains(fileName)))
        return std::nullopt;
    return itemOfType(itemsOf(ns::Files::readInFolder(m_folder, fileName)), type);
}

bool Pasteboard::setData(const ns::Data& data, std::string_view type)
{
    StoreLock lock;
    ns::Value items = readItems(m_path).value_or(ns::Value::object());
    items[std::string(type)] = ns::makeData(data);
    return writeItems(m_path, items);
}

std::optional<std::string> Pasteboard::string() const
{
    std::optional<ns::Data> data = dataForPasteboardType(kTextType);
    if (!data)
        return std::nullopt;
    return std::string(data->begin(), data->end());
}

bool Pasteboard::setString(std::string_view text)
{
    return setData(ns::Data(text.begin(), text.end()), kTextType);
}

}  // namespace ui
