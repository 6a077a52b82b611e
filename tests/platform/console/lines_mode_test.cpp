// Off a terminal the console window is presented as lines on standard input and output.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "console_fixture.h"

namespace {

// Standard input replaced by a pipe the test writes to.
class PipedInput {
  public:
    PipedInput() {
        // Keeps the real standard input so that the destructor can put it back.
        saved_ = dup(STDIN_FILENO);
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        dup2(fds[0], STDIN_FILENO);
        // Descriptor 0 now holds the read end, so this second one is not needed; closing the
        // writer is what later signals the end of input.
        close(fds[0]);
        writer_ = fds[1];
    }
    ~PipedInput() {
        CloseWriter();
        dup2(saved_, STDIN_FILENO);
        close(saved_);
    }
    void Write(const std::string& bytes) {
        EXPECT_EQ(write(writer_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void CloseWriter() {
        if (writer_ >= 0)
            close(writer_);
        writer_ = -1;
    }

  private:
    int saved_ = -1;
    int writer_ = -1;
};

// Standard output passed for the journal's stream, whose lines carry no time stamps.
class JournalOutput {
  public:
    JournalOutput() {
        struct stat out {};
        fstat(STDOUT_FILENO, &out);
        // JOURNAL_STREAM names the journal's stream as device:inode. The numbers are those of
        // standard output at this moment, so the object has to be made after the capture has
        // redirected it and before the window that is to see the variable.
        std::string named = std::to_string(out.st_dev) + ":" + std::to_string(out.st_ino);
        setenv("JOURNAL_STREAM", named.c_str(), 1);
    }
    ~JournalOutput() { unsetenv("JOURNAL_STREAM"); }
};

TEST(LinesModeTest, LogLinesGoToStandardOutputWithoutControlCodes) {
    ::testing::internal::CaptureStdout();
    {
        JournalOutput journal;
        ConsoleWindowTest window;
        SendMessageA(window.list, LB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>("<Slot0><red> Is In The Game"));
        SendMessageA(window.list, LB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>("evil\x1b]2;owned\x07"));
    }
    // Escape and BEL each come out as U+FFFD, EF BF BD in UTF-8, so a logged text cannot set a
    // terminal's title; the rest of the line passes unchanged.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "<Slot0><red> Is In The Game\n"
              "evil\xEF\xBF\xBD]2;owned\xEF\xBF\xBD\n");
}

TEST(LinesModeTest, EachInputLineIsTypedAndEnteredAndTheEndOfInputIsNotAClose) {
    PipedInput input;
    ConsoleWindowTest window;
    ConsoleWindowTest::clearOnEnter = true;
    // "wor" has no line feed yet, so it must be held over from this Pump and joined to the "ld" of
    // the next.
    input.Write("hel\x15lo\r\nwor");  // Ctrl+U's character is no editing key in a line read
    window.Pump();
    input.Write("ld\n\xC3\xA9");
    window.Pump();
    input.CloseWriter();
    window.Pump();
    // A further round after the end of input must neither enter the last line again nor ask for a
    // close.
    window.Pump();
    EXPECT_EQ(ConsoleWindowTest::entered,
              (std::vector<std::string>{"hello\r\n", "world\r\n", "\xC3\xA9\r\n"}))
        << "a last line without a line feed is entered when the input ends";
    EXPECT_EQ(ConsoleWindowTest::closes, 0);
}

TEST(LinesModeTest, TerminatingSignalsCloseTheWindow) {
    ConsoleWindowTest window;
    // By default each of these signals ends the process, so reaching Pump shows that it was
    // caught. The fixture only counts closes, so one window serves for all three.
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        int before = ConsoleWindowTest::closes;
        raise(signal);
        window.Pump();
        EXPECT_EQ(ConsoleWindowTest::closes, before + 1) << signal;
    }
}

}  // namespace
