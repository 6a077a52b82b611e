#include "win32/console/output_writer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "win32/console/timestamp.h"

namespace win32::console {

namespace {

using Clock = std::chrono::system_clock;

struct Line {
    Clock::time_point added;
    std::string text;
};

}  // namespace

struct OutputWriter::Shared {
    Shared(int descriptor, Limits bounds, bool stamp)
        : fd(descriptor), limits(bounds), stamped(stamp) {}

    const int fd;
    const Limits limits;
    const bool stamped;
    // Never held across a write, so Add never waits for the reader.
    mutable std::mutex mutex;
    std::condition_variable wake;      // the writer thread waits here for lines
    std::condition_variable progress;  // the end waits here for the writer
    std::vector<Line> lines;
    size_t bytes = 0;
    size_t dropped = 0;
    Clock::time_point firstDropped;
    bool writing = false;
    bool gone = false;
    bool stopping = false;
};

namespace {

std::string DroppedNote(size_t dropped) {
    char note[96];
    std::snprintf(note, sizeof note, "(%zu log line%s dropped: standard output was not being read)",
                  dropped, dropped == 1 ? "" : "s");
    return note;
}

void AppendLine(std::string& out, const Line& line, bool stamped) {
    if (stamped)
        out.append(LocalTimestamp(line.added)).push_back(' ');
    out.append(line.text).push_back('\n');
}

// Blocks for as long as the reader does; false once the descriptor takes nothing more.
bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n >= 0) {
            bytes.remove_prefix(static_cast<size_t>(n));
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // Another program sharing the open file made it non-blocking; wait as write would.
            pollfd out{fd, POLLOUT, 0};
            poll(&out, 1, -1);
        } else if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

}  // namespace

OutputWriter::OutputWriter(int fd, Limits limits, bool stamped)
    : shared_(std::make_shared<Shared>(fd, limits, stamped)), thread_(Run, shared_) {}

OutputWriter::~OutputWriter() {
    Shared& s = *shared_;
    std::unique_lock lock(s.mutex);
    bool drained = s.progress.wait_for(lock, kDrainTime, [&] {
        return s.gone || (s.lines.empty() && s.dropped == 0 && !s.writing);
    });
    s.stopping = true;
    lock.unlock();
    s.wake.notify_one();
    if (drained) {
        thread_.join();
        return;
    }
    // The thread keeps the shared state alive and ends by itself should its write ever return.
    int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (devNull >= 0) {
        dup2(devNull, s.fd);
        close(devNull);
    }
    thread_.detach();
}

bool OutputWriter::Add(std::string_view line) {
    Line added{shared_->stamped ? Clock::now() : Clock::time_point(), std::string(line)};
    Shared& s = *shared_;
    bool kept;
    {
        std::lock_guard lock(s.mutex);
        if (s.gone)
            return false;
        // After one drop every line is dropped until the writer takes the queue, so the count
        // stands for one gap and is written where the gap is.
        size_t bytes = added.text.size() + 1;
        kept =
            s.dropped == 0 && s.lines.size() < s.limits.lines && s.bytes + bytes <= s.limits.bytes;
        if (kept) {
            s.lines.push_back(std::move(added));
            s.bytes += bytes;
        } else if (s.dropped++ == 0) {
            s.firstDropped = added.added;
        }
    }
    s.wake.notify_one();
    return kept;
}

size_t OutputWriter::Waiting() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->lines.size() + (shared_->dropped > 0 ? 1 : 0);
}

void OutputWriter::Run(const std::shared_ptr<Shared>& shared) {
    // A write to a vanished reader then fails with EPIPE here, whatever SIGPIPE is set to.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

    Shared& s = *shared;
    std::unique_lock lock(s.mutex);
    for (;;) {
        s.wake.wait(lock, [&] { return s.stopping || !s.lines.empty() || s.dropped > 0; });
        if (s.stopping)
            return;
        std::vector<Line> batch;
        batch.swap(s.lines);
        size_t dropped = std::exchange(s.dropped, 0);
        Clock::time_point firstDropped = s.firstDropped;
        std::string out;
        out.reserve(std::exchange(s.bytes, 0));
        s.writing = true;
        lock.unlock();

        for (const Line& line : batch)
            AppendLine(out, line, s.stamped);
        if (dropped > 0)
            AppendLine(out, {firstDropped, DroppedNote(dropped)}, s.stamped);
        bool written = WriteAll(s.fd, out);

        lock.lock();
        s.writing = false;
        s.gone = !written;
        s.progress.notify_all();
        if (s.gone) {
            s.lines.clear();
            return;
        }
    }
}

}  // namespace win32::console
