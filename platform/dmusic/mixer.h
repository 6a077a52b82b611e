// The voices behind a performance: one OpenAL Soft device and context, a bounded pool of
// sources, and a thread of its own that makes every OpenAL call. Callers only post work to
// it under a short lock, so no call here waits for the device's mixing.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "dmusic/dsound3d.h"
#include "dmusic/wave_reader.h"

namespace dmusic {

using SoundId = std::uint64_t;
using PathId = std::uint32_t;

class Mixer {
  public:
    // Voices sounding at once; a play beyond them takes the oldest voice.
    static constexpr int kVoices = 32;
    // Plays waiting for the mixer thread; beyond this the oldest waiting play is dropped.
    static constexpr std::size_t kMaxWaitingPlays = 64;

    // Opens the default output device; null when there is none.
    static std::shared_ptr<Mixer> Open();
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    // Silences every voice and closes the device. Afterwards downloads and plays fail, and
    // parameters are only kept.
    void Close();

    // A spatial path places its voices by its own 3D buffer; a plain one plays them unplaced.
    PathId AddPath(bool spatial);
    void RemovePath(PathId path);

    // Downloads are counted per sound; the last Unload frees its data and silences its voices.
    bool Download(SoundId sound, std::shared_ptr<const PcmSound> pcm);
    bool Unload(SoundId sound);
    // Starts a new voice. A primary play first stops the voices of earlier primary plays.
    bool Play(SoundId sound, PathId path, bool primary);

    DS3DLISTENER Listener() const;
    void SetListener(const DS3DLISTENER& listener);
    DS3DBUFFER PathBuffer(PathId path) const;
    void SetPathBuffer(PathId path, const DS3DBUFFER& buffer);

  private:
    struct Device;
    struct Command {
        enum class Kind { Create, Destroy, Play } kind;
        SoundId sound = 0;
        PathId path = 0;
        bool primary = false;
        std::shared_ptr<const PcmSound> pcm;
    };
    struct PathState {
        bool spatial = false;
        DS3DBUFFER buffer{};
    };
    class Voices;

    explicit Mixer(std::unique_ptr<Device> device);
    // Queues work for the mixer thread; the caller holds mutex_.
    void PostLocked(Command command);
    void Run(std::promise<bool>* started);

    std::unique_ptr<Device> device_;
    std::thread thread_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool closed_ = false;
    std::deque<Command> commands_;
    std::size_t waitingPlays_ = 0;
    std::map<SoundId, int> downloads_;
    DS3DLISTENER listener_;
    std::map<PathId, PathState> paths_;
    PathId nextPath_ = 1;
    bool spatialChanged_ = false;
};

// Implemented by the objects that play on a mixer (a performance and its audio paths), so a
// segment can find where it is downloaded to.
class MixerUser {
  public:
    virtual std::shared_ptr<Mixer> MixerInUse() const = 0;

  protected:
    ~MixerUser() = default;
};

}  // namespace dmusic
