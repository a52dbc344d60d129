#pragma once
// Whole-file reads and crash-safe writes.

#include "platform/foundation/Error.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ns {

class Files {
public:
    // Whether something is at `path` (a link is followed); false also when
    // it cannot be looked at (a path too long, a loop of links), which never
    // throws: the caller's next step on it fails with its reason.
    static bool exists(const std::filesystem::path& path);
    // The file's bytes; nullopt and a POSIX-domain error when it cannot be
    // read. Only a plain file is read (a FIFO or a device is refused, with
    // EINVAL, and never waited on).
    static std::optional<std::string> read(const std::filesystem::path& path, ErrorOut error = nullptr);
    // The bytes of the plain file `name` in the open folder `folder`; a
    // symbolic link there, or anything but a plain file, is not read.
    static std::optional<std::string> readInFolder(int folder, const std::string& name, ErrorOut error = nullptr);
    // The names in the open folder `folder` but "." and "..", read from its
    // descriptor (which is left at the end of the folder, so a descriptor is
    // listed once); nullopt when it cannot be read.
    static std::optional<std::vector<std::string>> namesInFolder(int folder);
    // Moves a damaged file out of the way so that a new one can be made, and
    // keeps it for a look: "<name>.corrupt", or "<name>.corrupt.2" and up
    // when an earlier damaged copy is there, which is never replaced. The
    // name it was given; nullopt and a POSIX-domain error when it stays.
    static std::optional<std::filesystem::path> moveAside(const std::filesystem::path& path, ErrorOut error = nullptr);

    // Replaces the file so that a crash at any moment leaves either the old
    // or the new contents, never a mix: the bytes go to a temporary file in
    // the same folder, which is flushed to disk, renamed over the target, and
    // the folder is flushed so the rename itself survives a power loss. The
    // temporary is made without a name where the file system can, and named
    // ("." + name + ".XXXXXX") once written; it is locked before it has a
    // name and until the rename, so that no other writer of the file takes
    // it for a dead writer's. One left by a writer that was killed is
    // removed by the next write.
    static bool writeAtomically(const std::filesystem::path& path, std::string_view bytes, ErrorOut error = nullptr);
    // The same for a file whose loss costs nothing (a cache, fetched again;
    // a pasteboard that holds nothing yet): nothing is flushed to disk. A
    // crash of the program still leaves the old or the new contents; a power
    // loss may leave an empty file, which its readers take for one holding
    // nothing.
    static bool writeCacheAtomically(const std::filesystem::path& path, std::string_view bytes, ErrorOut error = nullptr);

    // Tests: each write pauses this long between making its temporary and
    // locking it, as on a slow file system; and, when `named`, makes it by
    // name, as where the file system has no unnamed files.
    static void slowTemporariesForTests(std::chrono::milliseconds pause, bool named);

private:
    static constexpr int kMaxAsideCopies = 1000;
    enum class Durability { Synced, NotSynced };
    static bool replace(const std::filesystem::path& path, std::string_view bytes, Durability durability, ErrorOut error);
};

}  // namespace ns
