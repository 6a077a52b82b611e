/*
 * Writes small config files into the test temp directory and checks what ReadGameConfig makes of
 * them. The first line is the host and the second the player name; what follows is ignored.
 * ReadFrom carries each case from text to result, and an empty optional means the file was
 * refused.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "net/config_file.h"

namespace {

std::optional<GameConfig> ReadFrom(const std::string& contents) {
    // Test programs run side by side: each test writes a file of its own.
    std::string path = ::testing::TempDir() + "config-" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
    // Binary mode keeps "\r\n" exactly as the case spells it. The unnamed stream is destroyed at
    // the end of this statement, so the file is flushed and closed before it is read.
    std::ofstream(path, std::ios::binary) << contents;
    auto config = ReadGameConfig(path.c_str());
    std::remove(path.c_str());
    return config;
}

TEST(ConfigFile, ReadsHostAndName) {
    struct Case {
        const char* name;
        std::string contents;
        std::string host;
        std::string player;
    };
    // The name is limited to 30 bytes. In the split case 29 letters and the two bytes of one UTF-8
    // character make 31, so the whole character is dropped and 29 bytes remain.
    const Case cases[] = {
        {"plain", "127.0.0.1\nred\n", "127.0.0.1", "red"},
        {"no final line break", "127.0.0.1\nred", "127.0.0.1", "red"},
        {"CR LF", "relay.local\r\nblue\r\n", "relay.local", "blue"},
        {"14-character host", "abcdefghijklmn\nred\n", "abcdefghijklmn", "red"},
        {"dotted quad of 15", "192.168.100.200\nred\n", "192.168.100.200", "red"},
        {"lines after the second", "h\nn\nextra\n", "h", "n"},
        {"long name is cut, not carried on", "h\n" + std::string(40, 'x') + "\n", "h",
         std::string(30, 'x')},
        {"cut never splits a character", "h\n" + std::string(29, 'x') + "\xC3\xBC" + "yy\n", "h",
         std::string(29, 'x')},
        {"empty name", "h\n\n", "h", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto config = ReadFrom(c.contents);
        // Stops here on a refusal, since the lines below dereference the optional.
        ASSERT_TRUE(config.has_value());
        EXPECT_EQ(config->host, c.host);
        EXPECT_EQ(config->playerName, c.player);
    }
}

TEST(ConfigFile, RefusesWhatCannotJoin) {
    // A name line that is missing is refused, while one that is present but empty is accepted
    // above.
    const std::string refused[] = {
        "",                                 // empty file
        "127.0.0.1\n",                      // no name line
        "\nred\n",                          // no host
        std::string(300, 'h') + "\nred\n",  // no host name is this long
    };
    for (const std::string& contents : refused) {
        SCOPED_TRACE(contents.substr(0, 20));
        EXPECT_FALSE(ReadFrom(contents).has_value());
    }
    EXPECT_FALSE(ReadGameConfig("/nonexistent/config.txt").has_value());
}

}  // namespace
