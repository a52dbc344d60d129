#pragma once
// Pasteboards: the general one and named ones, each holding typed items
// (type name -> data), shared by every program the user runs and kept across
// runs.
//
// Each pasteboard is one file in a folder of the user's own under the
// application home (folder mode 0700, files 0600), so no other user can read
// what programs leave there. A handle reads the file on every access, so two
// handles, or two processes, see the same contents. Writes replace the file
// atomically under a lock, so a reader never sees half a write and two
// writers never lose each other's items.

#include "platform/foundation/Data.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace ui {

class Pasteboard {
public:
    static std::shared_ptr<Pasteboard> generalPasteboard();
    // The named pasteboard; with `create` it is made when missing. nullptr
    // when it is missing and not to be created, or cannot be made.
    static std::shared_ptr<Pasteboard> pasteboardWithName(std::string_view name, bool create);
    static void removePasteboardWithName(std::string_view name);

    // The folder that holds the pasteboards' files; an empty path when it
    // is not the user's own (ns::AppHome): then nothing is read or written.
    static std::filesystem::path storeDirectory();

    // The store's folder checked once and held open, for reading many
    // pasteboards in a row: each file is opened relative to the folder that
    // was checked, and a link in its place is not followed. The folder is
    // listed when the store opens, and only the pasteboards it held then
    // are read (a scan of many names opens only those that are there).
    class OpenStore {
    public:
        OpenStore();
        ~OpenStore();
        OpenStore(const OpenStore&) = delete;
        OpenStore& operator=(const OpenStore&) = delete;

        // As Pasteboard::dataForPasteboardType on the named pasteboard;
        // nullopt too when the store was refused.
        std::optional<ns::Data> dataForPasteboardType(std::string_view name, std::string_view type) const;

    private:
        int m_folder { -1 };
        // The folder's file names; nullopt when it could not be listed (every
        // pasteboard is then looked for).
        std::optional<std::set<std::string, std::less<>>> m_names;
    };

    const std::string& name() const { return m_name; }

    // nullopt when the pasteboard holds nothing of that type.
    std::optional<ns::Data> dataForPasteboardType(std::string_view type) const;
    // Sets the item of that type, keeping items of other types. False when
    // the file cannot be written.
    bool setData(const ns::Data& data, std::string_view type);

    // The item of type kTextType as UTF-8 text.
    std::optional<std::string> string() const;
    bool setString(std::string_view text);

    static constexpr const char* kGeneralName = "general";
    static constexpr const char* kTextType = "text/plain;charset=utf-8";

private:
    explicit Pasteboard(std::string_view name);

    std::string m_name;
    std::filesystem::path m_path;
};

}  // namespace ui
