// The console's output thread against a pipe whose reader the test plays: stalled, resumed, gone.
#include "win32/console/output_writer.h"
#include "win32/console/timestamp.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using win32::console::LocalTimestamp;
using win32::console::OutputWriter;

// Polls every millisecond and gives up after ten seconds, so a condition that never comes true
// fails the test instead of hanging it.
bool WaitUntil(const std::function<bool()>& done) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A pipe filled to the brim, as behind a reader that stopped taking lines.
class StalledPipe {
  public:
    StalledPipe() {
        EXPECT_EQ(pipe(fds_), 0);
        // While the pipe is being filled, a write that finds no room must fail instead of
        // blocking, as that failure ends the loop.
        fcntl(fds_[1], F_SETFL, O_NONBLOCK);
        std::string chunk(4096, 'f');
        // Once whole chunks no longer fit, single bytes fill what room is left, so that not even a
        // short line gets in afterwards.
        for (size_t size : {chunk.size(), size_t{1}})
            for (ssize_t n; (n = write(fds_[1], chunk.data(), size)) > 0;)
                filled_ += static_cast<size_t>(n);
        // Blocking again, so that the writer under test gets stuck in its write.
        fcntl(fds_[1], F_SETFL, 0);
    }
    ~StalledPipe() {
        // The reader's loop ends only at the end of the file, so the write end has to be closed
        // before the join.
        CloseWriteEnd();
        if (reader_.joinable())
            reader_.join();
        close(fds_[0]);
    }

    int WriteEnd() const { return fds_[1]; }
    // The reader takes lines again, from now until the write end is closed.
    void Resume() {
        reader_ = std::thread([this] {
            char buffer[4096];
            for (ssize_t n; (n = read(fds_[0], buffer, sizeof buffer)) > 0;)
                read_.append(buffer, static_cast<size_t>(n));
        });
    }
    // What the reader got after the filling, once the writing has ended.
    std::string Written() {
        // Needs an earlier Resume, since it joins the reader, and works once. The writer must be
        // gone by now, because its descriptor is closed here. The filling came first in the pipe,
        // so cutting filled_ bytes leaves the writer's own output.
        CloseWriteEnd();
        reader_.join();
        return read_.substr(filled_);
    }

  private:
    void CloseWriteEnd() {
        if (fds_[1] >= 0)
            close(fds_[1]);
        fds_[1] = -1;
    }

    int fds_[2] = {-1, -1};
    size_t filled_ = 0;
    std::string read_;
    std::thread reader_;
};

// Waits until the writer thread has taken what was added: with the pipe full it is then stuck
// in its write, and the queue holds exactly what is added next.
bool WriterStuck(const OutputWriter& writer) {
    return WaitUntil([&] { return writer.Waiting() == 0; });
}

TEST(OutputWriterTest, KeepsWhatItsLimitsAllowAndWritesTheCountOfTheRestOnceInTheirPlace) {
    struct Case {
        OutputWriter::Limits limits;
        size_t lineBytes;
        size_t kept;
    };
    // lineBytes counts the line feed. The first case is bound by its three lines. In the second,
    // three lines take 27 of 35 bytes and a fourth would make 36. In the third, a single line of
    // 40 bytes is already too long, so nothing is kept.
    for (const Case& c : {Case{{3, 1000}, 9, 3}, Case{{100, 35}, 9, 3}, Case{{100, 35}, 40, 0}}) {
        SCOPED_TRACE(testing::Message() << c.limits.lines << " lines, " << c.limits.bytes
                                        << " bytes, lines of " << c.lineBytes);
        StalledPipe pipe;
        std::string expected = "first\n";
        {
            OutputWriter writer(pipe.WriteEnd(), c.limits);
            ASSERT_TRUE(writer.Add("first"));
            ASSERT_TRUE(WriterStuck(writer));
            std::vector<bool> taken;
            // Offers three lines more than fit; with the empty line added below, that makes the
            // four drops the writer reports.
            for (char name = 'a'; name < static_cast<char>('a' + c.kept + 3); ++name) {
                std::string line(c.lineBytes - 1, name);
                taken.push_back(writer.Add(line));
                if (taken.back())
                    expected += line + "\n";
            }
            std::vector<bool> keptFirst(c.kept + 3, false);
            std::fill_n(keptFirst.begin(), c.kept, true);
            EXPECT_EQ(taken, keptFirst);
            // In the second case this one byte would still fit beside the 27 waiting, so its
            // refusal comes from the earlier drop and not from the limit.
            EXPECT_FALSE(writer.Add("")) << "nothing is kept after a drop until the writer takes";
            expected += "(4 log lines dropped: standard output was not being read)\n";

            pipe.Resume();
            // Only when the writer has taken the waiting lines does it accept new ones, so "after"
            // has to wait for this.
            ASSERT_TRUE(WriterStuck(writer));
            EXPECT_TRUE(writer.Add("after"));
            expected += "after\n";
        }
        EXPECT_EQ(pipe.Written(), expected);
    }
}

// Behind a stalled reader the lines are written late, yet carry the times they were added at.
TEST(OutputWriterTest, StampedLinesCarryTheTimeTheyWereAddedAndTheCountThatOfItsFirstLine) {
    StalledPipe pipe;
    std::string added;
    std::string before;
    {
        // Only one line may wait. "first" has already been taken when "kept" is added, so "kept"
        // fills the queue and the next two are dropped.
        OutputWriter writer(pipe.WriteEnd(), {1, 1000}, true);
        ASSERT_TRUE(writer.Add("first"));
        ASSERT_TRUE(WriterStuck(writer));
        before = LocalTimestamp(std::chrono::system_clock::now());
        ASSERT_TRUE(writer.Add("kept"));
        EXPECT_FALSE(writer.Add("dropped"));
        EXPECT_FALSE(writer.Add("dropped too"));
        added = LocalTimestamp(std::chrono::system_clock::now());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a later stamp would differ
        pipe.Resume();
    }
    std::istringstream written(pipe.Written());
    std::vector<std::string> texts;
    for (std::string line; std::getline(written, line);) {
        ASSERT_GT(line.size(), before.size()) << line;
        std::string stamp = line.substr(0, before.size());
        texts.push_back(line.substr(before.size()));
        // "first" was added before the time in before was read, so only the later lines are held
        // between the two times.
        if (texts.size() > 1) {
            EXPECT_LE(before, stamp) << line;
            EXPECT_GE(added, stamp) << line;
        }
    }
    EXPECT_EQ(texts, (std::vector<std::string>{
                         " first", " kept",
                         " (2 log lines dropped: standard output was not being read)"}));
}

TEST(OutputWriterTest, AVanishedReaderEndsTheWritingAndHoldsUpNobody) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // With no read end left, a write to the pipe fails instead of blocking.
    close(fds[0]);
    {
        OutputWriter writer(fds[1], OutputWriter::kLogLimits);
        // The writer notices the loss only when it writes, so some lines may still be accepted
        // first; hence the repeated tries.
        EXPECT_TRUE(WaitUntil([&] { return !writer.Add("into the void"); }))
            << "lines are refused once the writer found the reader gone";
    }
    close(fds[1]);
}

TEST(OutputWriterTest, AtTheEndAStalledReaderIsLeftBehindAndTheDescriptorLeadsNowhere) {
    StalledPipe pipe;
    {
        OutputWriter writer(pipe.WriteEnd(), OutputWriter::kLogLimits);
        ASSERT_TRUE(writer.Add("stuck"));
        ASSERT_TRUE(WriterStuck(writer));
        // The writer is destroyed at the end of this block with one line stuck in its write and
        // another waiting, and nobody ever reads the pipe; its destructor has to return all the
        // same.
        ASSERT_TRUE(writer.Add("still waiting"));
    }
    struct stat now {};
    // The descriptor must still be open under the same number, but lead to a character device
    // where the pipe was.
    ASSERT_EQ(fstat(pipe.WriteEnd(), &now), 0);
    EXPECT_TRUE(S_ISCHR(now.st_mode))
        << "later writes, stdio's at exit among them, go to /dev/null";
}

}  // namespace
