/*
 * Exercises the secret store, a JSON file that maps service to account to secret, on the real file
 * system. The tests write through store handles or plant a file by hand, then look at the secrets,
 * the file's bytes, its inode or its permission bits. Two tests use the default file under the
 * app's home; the others work in temporary folders. The later ones confront the store with foreign
 * folders, links it cannot follow and damaged JSON, where it must refuse or recover without losing
 * what was there.
 */
#include "platform/security/Keychain.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/Files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>

namespace fs = std::filesystem;

// Gives the nine permission bits, or 0 when the path cannot be examined, so a missing file fails a
// comparison with 0600 or 0700 as well.
static unsigned modeOf(const fs::path& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

TEST(Keychain, SecretsAreKeptPerServiceAndAccountAcrossHandles)
{
    sec::Keychain store;
    // This needs a home that holds no such entry yet. The removal further down restores that
    // state; the product-site entry stays behind.
    EXPECT_EQ(store.secret("community", "QV_USER"), std::nullopt);

    ASSERT_TRUE(store.setSecret("pa&ss=密码", "community", "QV_USER"));
    ASSERT_TRUE(store.setSecret("other", "product-site", "QV_USER"));
    ASSERT_TRUE(store.setSecret("second", "community", "QV_USER"));

    sec::Keychain again;  // a fresh handle reads the same file
    EXPECT_EQ(again.secret("community", "QV_USER"), "second");
    EXPECT_EQ(again.secret("product-site", "QV_USER"), "other");
    EXPECT_EQ(again.secret("community", "other-account"), std::nullopt);

    EXPECT_TRUE(again.removeSecret("community", "QV_USER"));
    EXPECT_TRUE(again.removeSecret("community", "QV_USER"));  // nothing left to remove
    // The removal went through the other handle, so this one may not answer from what it saw
    // earlier.
    EXPECT_EQ(store.secret("community", "QV_USER"), std::nullopt);
    EXPECT_EQ(store.secret("product-site", "QV_USER"), "other");
}

// An update that changes nothing does not write the file again (every write
// puts a new file in its place).
TEST(Keychain, UpdatesThatChangeNothingLeaveTheFileAlone)
{
    fs::path folder = ns::AppHome::makeTemporaryFolder("keychain");
    sec::Keychain store(folder / "secrets.json");
    ASSERT_TRUE(store.setSecret("token", "svc", "acct"));
    // A replaced file shows up as a new inode number. It is compared across one step only, since a
    // freed number can be given out again.
    auto inode = [&] {
        struct stat st {};
        return ::stat(store.file().c_str(), &st) == 0 ? st.st_ino : 0;
    };
    struct Case {
        const char* secret;  // nullptr: removed
        const char* service;
        const char* account;
        bool written;
    };
    // The rows run in order on one store and build on each other: the third changes acct to
    // token2, so the fourth, the same call, has nothing to write, and the last removes the entry
    // the second added.
    const Case cases[] = {
        { "token", "svc", "acct", false },
        { "token", "svc", "other", true },
        { "token2", "svc", "acct", true },
        { "token2", "svc", "acct", false },
        { nullptr, "svc", "absent", false },
        { nullptr, "svc", "other", true },
    };
    for (const Case& c : cases) {
        auto before = inode();
        EXPECT_TRUE(c.secret ? store.setSecret(c.secret, c.service, c.account) : store.removeSecret(c.service, c.account));
        EXPECT_EQ(inode() != before, c.written) << (c.secret ? c.secret : "removed") << " " << c.account;
    }
    EXPECT_EQ(store.secret("svc", "acct"), "token2");
    EXPECT_EQ(store.secret("svc", "other"), std::nullopt);
    fs::remove_all(folder);
}

TEST(Keychain, FileIsPrivateToTheUser)
{
    sec::Keychain store;
    ASSERT_TRUE(store.setSecret("s3cret", "svc", "acct"));
    EXPECT_EQ(store.file().parent_path(), ns::AppHome::home() / "Library" / "Keychains");
    EXPECT_EQ(modeOf(store.file()), 0600u);
    EXPECT_EQ(modeOf(store.file().parent_path()), 0700u);

    // A folder others could only read is closed again on the next write.
    fs::permissions(store.file().parent_path(), fs::perms(0755), fs::perm_options::replace);
    // The secret has to differ from the first one, because storing the same value again would skip
    // the write.
    ASSERT_TRUE(store.setSecret("s3cret2", "svc", "acct"));
    EXPECT_EQ(modeOf(store.file().parent_path()), 0700u);
    EXPECT_EQ(modeOf(store.file()), 0600u);
}

// A folder others may write into is refused, where the 0755 folder above was merely tightened.
TEST(Keychain, FolderThatIsNotTheUsersOwnIsNeitherReadNorWritten)
{
    const fs::path base = ns::AppHome::makeTemporaryFolder("keychains");
    const fs::path open = base / "open";
    fs::create_directory(open);
    fs::permissions(open, fs::perms::all, fs::perm_options::replace);
    ASSERT_TRUE(ns::Files::writeAtomically(open / "secrets.json", R"({"svc":{"acct":"planted"}})"));
    const fs::path stranger = base / "stranger";
    fs::create_directory(stranger);
    fs::create_directory_symlink(stranger, base / "link");

    // A folder of the user's own inside one others may write into is no
    // better: they could put their own in its place.
    for (const fs::path& folder : { open, base / "link", open / "inner" }) {
        SCOPED_TRACE(folder);
        sec::Keychain store(folder / "secrets.json");
        EXPECT_FALSE(store.setSecret("token", "svc", "acct"));
        EXPECT_EQ(store.secret("svc", "acct"), std::nullopt);
    }
    // Refusal also means leaving no trace: the planted file keeps its bytes, the folder its mode,
    // and nothing is created inside it or behind the link.
    EXPECT_EQ(ns::Files::read(open / "secrets.json"), R"({"svc":{"acct":"planted"}})");
    EXPECT_EQ(modeOf(open), 0777u);
    EXPECT_FALSE(fs::exists(open / "inner"));
    EXPECT_TRUE(fs::is_empty(stranger));
}

// A secrets file that cannot be looked at is no empty store: nothing is
// read from it, and an update fails with the reason instead of putting a
// store of one secret in its place.
TEST(Keychain, AFileThatCannotBeLookedAtIsAnErrorNotAnEmptyStore)
{
    const fs::path folder = ns::AppHome::makeTemporaryFolder("keychain");
    ASSERT_TRUE(ns::Files::writeAtomically(folder / "plain", R"({"svc":{"acct":"kept"}})"));
    // The first link leads through plain, a regular file, as if it were a folder; the second
    // points at its own path, so following it never ends.
    const struct {
        const char* name;
        fs::path target;
        int reason;
    } cases[] = {
        { "a link through a plain file", folder / "plain" / "secrets.json", ENOTDIR },
        { "a loop of links", folder / "secrets.json", ELOOP },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sec::Keychain store(folder / "secrets.json");
        fs::create_symlink(c.target, store.file());
        EXPECT_EQ(store.secret("svc", "acct"), std::nullopt);
        ns::Error error;
        EXPECT_FALSE(store.setSecret("token", "svc", "other", &error));
        EXPECT_EQ(error.code(), c.reason) << error.localizedDescription();
        // Elsewhere removing an absent entry succeeds; here the store cannot tell whether the
        // entry exists, so it has to report failure.
        EXPECT_FALSE(store.removeSecret("svc", "acct"));
        EXPECT_TRUE(fs::is_symlink(store.file()));
        EXPECT_EQ(fs::read_symlink(store.file()), c.target);
        fs::remove(store.file());
    }
    EXPECT_EQ(ns::Files::read(folder / "plain"), R"({"svc":{"acct":"kept"}})");
    fs::remove_all(folder);
}

TEST(Keychain, DamagedFileIsMovedAsideNotOverwritten)
{
    fs::path folder = ns::AppHome::makeTemporaryFolder("keychain");
    sec::Keychain store(folder / "secrets.json");
    ASSERT_TRUE(ns::Files::writeAtomically(store.file(), "{not json"));

    EXPECT_EQ(store.secret("svc", "acct"), std::nullopt);
    // The read alone has already moved the file to secrets.json.corrupt. A copy of the path is
    // extended, since concat changes its object.
    EXPECT_EQ(ns::Files::read(fs::path(store.file()).concat(".corrupt")), "{not json");
    ASSERT_TRUE(store.setSecret("fresh", "svc", "acct"));
    EXPECT_EQ(store.secret("svc", "acct"), "fresh");

    ns::Error error;
    // These bytes are not valid UTF-8, so they cannot be stored as JSON text; the failed update
    // must leave the earlier secret readable.
    EXPECT_FALSE(store.setSecret("\xff\xfe", "svc", "acct", &error));
    EXPECT_FALSE(error.localizedDescription().empty());
    EXPECT_EQ(store.secret("svc", "acct"), "fresh");
    fs::remove_all(folder);
}

TEST(Keychain, IllFormedEntriesStartAnewAndNeverThrow)
{
    struct Case {
        const char* contents;
        bool keepsAside;  // a copy of the damaged file stays next to it
    };
    // In the first four rows the whole svc entry is not an object, and in the last only the
    // account's value has the wrong type. In all five the healthy other entry has to survive.
    const Case cases[] = {
        { R"({"svc": "plain", "other": {"acct": "kept"}})", true },
        { R"({"svc": [1, 2], "other": {"acct": "kept"}})", true },
        { R"({"svc": 7, "other": {"acct": "kept"}})", true },
        { R"({"svc": null, "other": {"acct": "kept"}})", true },
        { R"({"svc": {"acct": 5}, "other": {"acct": "kept"}})", false },  // a bad value is simply replaced
    };
    for (const Case& c : cases) {
        fs::path folder = ns::AppHome::makeTemporaryFolder("keychain");
        sec::Keychain store(folder / "secrets.json");
        ASSERT_TRUE(ns::Files::writeAtomically(store.file(), c.contents));

        EXPECT_EQ(store.secret("svc", "acct"), std::nullopt) << c.contents;
        EXPECT_TRUE(store.removeSecret("svc", "acct")) << c.contents;
        ns::Error error;
        EXPECT_TRUE(store.setSecret("fresh", "svc", "acct", &error)) << c.contents << " " << error.localizedDescription();
        EXPECT_EQ(store.secret("svc", "acct"), "fresh") << c.contents;
        EXPECT_EQ(store.secret("other", "acct"), "kept") << c.contents;
        EXPECT_EQ(fs::exists(fs::path(store.file()).concat(".corrupt")), c.keepsAside) << c.contents;
        if (c.keepsAside) {
            EXPECT_EQ(ns::Files::read(fs::path(store.file()).concat(".corrupt")), c.contents);
        }
        EXPECT_TRUE(store.removeSecret("svc", "acct")) << c.contents;
        EXPECT_EQ(store.secret("svc", "acct"), std::nullopt) << c.contents;
        fs::remove_all(folder);
    }
}
