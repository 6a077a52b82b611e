// Lines written to a descriptor by a thread of their own, so the thread that hands them over
// never waits for the reader. While the reader does not take them, lines beyond the limits are
// dropped and counted, and the count is written in their place once the reader takes lines
// again. A reader that is gone (EPIPE or any other write error) ends the writing for good.
// Stamped lines start with the local time at which they were added, so a stalled reader does not
// shift them; the count is stamped with the time of the first line it stands for.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string_view>
#include <thread>

namespace win32::console {

class OutputWriter {
  public:
    struct Limits {
        size_t lines;
        size_t bytes;  // line feeds included
    };
    // Ample for bursts of a busy relay, small beside its memory.
    static constexpr Limits kLogLimits{4096, 512 * 1024};
    // How long the end waits for the reader to take what is still waiting.
    static constexpr std::chrono::milliseconds kDrainTime{250};

    OutputWriter(int fd, Limits limits, bool stamped = false);
    // Gives the waiting lines kDrainTime to be written. A writer still stuck on the reader then
    // is left to itself, and `fd` becomes /dev/null, so nothing written to it later (stdio's
    // flush at exit among it) waits on that reader either.
    ~OutputWriter();
    OutputWriter(const OutputWriter&) = delete;
    OutputWriter& operator=(const OutputWriter&) = delete;

    // Queues `line` and a line feed without waiting; false when it was dropped.
    bool Add(std::string_view line);
    // Lines queued that the writer thread has not taken yet, the count of dropped ones included.
    size_t Waiting() const;

  private:
    struct Shared;
    static void Run(const std::shared_ptr<Shared>& shared);

    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

}  // namespace win32::console
