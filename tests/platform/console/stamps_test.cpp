// What decides a headless log line's time stamp: the local time's form, and whether standard
// output is the journal, which stamps lines itself.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "win32/console/journal.h"
#include "win32/console/timestamp.h"

namespace {

using win32::console::IsJournalStream;
using win32::console::LocalTimestamp;

// Sets an environment variable for the scope, or removes it for nullopt.
class ScopedVariable {
  public:
    // getenv may return a pointer into the environment that the next setenv invalidates, so the
    // old value is copied before Set runs. A variable that was unset leaves old_ as nullopt, and
    // the destructor then unsets it again rather than leaving it empty.
    ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        Set(value);
    }
    ~ScopedVariable() { Set(old_); }

  private:
    void Set(const std::optional<std::string>& value) {
        if (value)
            setenv(name_, value->c_str(), 1);
        else
            unsetenv(name_);
        // The C library caches the zone it read from TZ, so a change must be followed by tzset to
        // reach local time conversions. For other variables the call changes nothing.
        tzset();
    }
    const char* name_;
    std::optional<std::string> old_;
};

TEST(StampsTest, TheLocalTimeWithMilliseconds) {
    using namespace std::chrono;
    sys_days day = year{2026} / December / 21;
    // A POSIX zone string counts hours west of UTC as positive. EAST-2 is thus two hours ahead,
    // and 23:59:59.999 becomes 01:59:59.999 on the next day; WEST5 turns 01:00 into 20:00 on the
    // day before. The 5 ms case needs its zeros to fill three digits.
    struct Case {
        const char* zone;
        system_clock::time_point at;
        const char* stamp;
    } cases[] = {
        {"UTC0", day + 3h + 40min + 12s + 345ms, "2026-12-21T03:40:12.345"},
        {"UTC0", day + 5ms, "2026-12-21T00:00:00.005"},
        {"EAST-2", day + 23h + 59min + 59s + 999ms, "2026-12-22T01:59:59.999"},
        {"WEST5", day + 1h, "2026-12-20T20:00:00.000"},
    };
    for (const Case& c : cases) {
        ScopedVariable zone("TZ", c.zone);
        EXPECT_EQ(LocalTimestamp(c.at), c.stamp) << c.zone;
    }
}

TEST(StampsTest, StandardOutputIsTheJournalWhenJournalStreamNamesItsFile) {
    struct stat out {};
    ASSERT_EQ(fstat(STDOUT_FILENO, &out), 0);
    std::string device = std::to_string(out.st_dev);
    std::string inode = std::to_string(out.st_ino);
    // The match must be exact: a neighbouring inode, a trailing character or a missing device
    // number is refused. Unset and empty are separate cases.
    struct Case {
        std::optional<std::string> named;
        bool journal;
    } cases[] = {
        {std::nullopt, false},
        {device + ":" + inode, true},
        {device + ":" + std::to_string(out.st_ino + 1), false},
        {device + ":" + inode + "x", false},
        {inode, false},
        {"", false},
    };
    for (const Case& c : cases) {
        ScopedVariable named("JOURNAL_STREAM", c.named);
        EXPECT_EQ(IsJournalStream(STDOUT_FILENO), c.journal) << c.named.value_or("(unset)");
    }
}

}  // namespace
