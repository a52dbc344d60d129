/*
 * Checks how the shared configuration lays an override file over its defaults. The file is named
 * by BRENMOOR_CONFIG and takes effect on reload(), so each test writes the file, sets the variable
 * and then reloads. The configuration and the environment belong to the whole process, so what one
 * test leaves there the next one meets.
 */
#include "platform/foundation/Configuration.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

TEST(Configuration, OverrideFileMergesOverDefaultsAndSetWinsUntilReload)
{
    std::string dir = std::getenv("BRENMOOR_HOME");
    std::string path = dir + "/override.json";
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before reload() reads it.
    std::ofstream(path) << R"({ "market": { "host": "127.0.0.1", "port": 8081 }, "token": "abc" })";
    setenv("BRENMOOR_CONFIG", path.c_str(), 1);

    auto& config = ns::Configuration::shared();
    config.reload();
    EXPECT_EQ(config.string("market.host"), "127.0.0.1");
    EXPECT_EQ(config.integer("market.port"), 8081);
    // The port is a number in the file; asked for as a string, it is converted.
    EXPECT_EQ(config.string("market.port"), "8081");
    EXPECT_TRUE(config.value("net.connectTo").has_value()) << "defaults survive the merge";
    EXPECT_EQ(config.string("missing.key", "fallback"), "fallback");

    config.set("market.host", "localhost");
    // Neither "new" nor "nested" exists yet; set() makes the levels in between.
    config.set("new.nested.key", 5);
    EXPECT_EQ(config.string("market.host"), "localhost");
    EXPECT_EQ(config.integer("new.nested.key"), 5);

    // Reading the file again drops both values set by hand, so the host is the file's once more.
    config.reload();
    EXPECT_EQ(config.string("market.host"), "127.0.0.1");
    EXPECT_TRUE(config.loadProblems().empty()) << config.loadProblems();
}

TEST(Configuration, MalformedOverrideIsReportedNotFatal)
{
    std::string path = std::string(std::getenv("BRENMOOR_HOME")) + "/broken.json";
    std::ofstream(path) << "{ not json";
    setenv("BRENMOOR_CONFIG", path.c_str(), 1);
    auto& config = ns::Configuration::shared();
    config.reload();
    EXPECT_NE(config.loadProblems().find("broken.json"), std::string::npos);
    EXPECT_TRUE(config.value("net").has_value());
    // Reloading without the variable takes the broken file's problems out of the shared instance
    // before other tests use it.
    unsetenv("BRENMOOR_CONFIG");
    config.reload();
}

TEST(Configuration, AFileWithAKeyGivenTwiceIsRefusedNamingTheKey)
{
    std::string path = std::string(std::getenv("BRENMOOR_HOME")) + "/twice.json";
    // The key "a" appears in inner and again in inner.b, which is allowed because they are
    // different objects. Only "market" is repeated within one object, and the message must name
    // that one.
    std::ofstream(path) << R"({ "market": { "host": "10.0.0.1" }, "inner": { "a": 1, "b": { "a": 2 } },
                                "market": { "host": "10.0.0.2" } })";
    setenv("BRENMOOR_CONFIG", path.c_str(), 1);
    auto& config = ns::Configuration::shared();
    config.reload();
    EXPECT_NE(config.loadProblems().find("duplicate key \"market\" in " + path), std::string::npos)
        << config.loadProblems();
    EXPECT_NE(config.string("market.host"), "10.0.0.2") << "the whole file is refused, not its last value taken";
    unsetenv("BRENMOOR_CONFIG");
    config.reload();
}
