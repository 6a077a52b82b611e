/*
 * Plays sounds through OpenAL on one thread, while callers only change state guarded by mutex_.
 * Download, Unload and Play queue commands; the path and listener setters change the shared copies
 * and set spatialChanged_. Run collects both under the lock, then applies the spatial state first
 * and the commands in their order, so a new voice starts with the parameters set before it was
 * asked for. Voices keeps the thread's own copies of that state along with the sources and
 * buffers. Close joins the thread before the context and device are destroyed.
 */
#include "dmusic/mixer.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

namespace dmusic {
namespace {

constexpr float kSpeedOfSound = 343.3f;  // metres per second

using SetThreadContextFunction = ALCboolean(ALC_APIENTRY*)(ALCcontext*);

// DirectSound is left-handed, OpenAL right-handed: z changes sign, x and y stay.
void SetSourceVector(ALuint source, ALenum parameter, const D3DVECTOR& v) {
    alSource3f(source, parameter, v.x, v.y, -v.z);
}

void ApplyListener(const DS3DLISTENER& l) {
    alListener3f(AL_POSITION, l.vPosition.x, l.vPosition.y, -l.vPosition.z);
    alListener3f(AL_VELOCITY, l.vVelocity.x, l.vVelocity.y, -l.vVelocity.z);
    // OpenAL takes the front vector and then the up vector in one array of six.
    const ALfloat orientation[6] = {l.vOrientFront.x, l.vOrientFront.y, -l.vOrientFront.z,
                                    l.vOrientTop.x,   l.vOrientTop.y,   -l.vOrientTop.z};
    alListenerfv(AL_ORIENTATION, orientation);
    alDopplerFactor(l.flDopplerFactor);
    // OpenAL wants the speed in world units per second: at 0.5 metres per unit, 343.3 becomes
    // 686.6.
    alSpeedOfSound(kSpeedOfSound / l.flDistanceFactor);
}

// A voice that is not placed in space: centred on the listener, never attenuated.
void PlaceFlat(ALuint source) {
    // Sources are reused, so whatever a spatial play may have left behind has to be overwritten.
    // Relative position zero is the listener's own place, and rolloff 0 takes distance out of the
    // gain.
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSource3f(source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    alSource3f(source, AL_DIRECTION, 0.0f, 0.0f, 0.0f);
    alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
    alSourcef(source, AL_CONE_INNER_ANGLE, 360.0f);
    alSourcef(source, AL_CONE_OUTER_ANGLE, 360.0f);
}

void PlaceInSpace(ALuint source, const DS3DBUFFER& b, float rolloff) {
    if (b.dwMode == DS3DMODE_DISABLE) {
        PlaceFlat(source);
        return;
    }
    alSourcei(source, AL_SOURCE_RELATIVE, b.dwMode == DS3DMODE_HEADRELATIVE ? AL_TRUE : AL_FALSE);
    SetSourceVector(source, AL_POSITION, b.vPosition);
    SetSourceVector(source, AL_VELOCITY, b.vVelocity);
    SetSourceVector(source, AL_DIRECTION, b.vConeOrientation);
    alSourcef(source, AL_REFERENCE_DISTANCE, b.flMinDistance);
    alSourcef(source, AL_MAX_DISTANCE, b.flMaxDistance);
    alSourcef(source, AL_ROLLOFF_FACTOR, rolloff);
    alSourcef(source, AL_CONE_INNER_ANGLE, static_cast<float>(b.dwInsideConeAngle));
    alSourcef(source, AL_CONE_OUTER_ANGLE, static_cast<float>(b.dwOutsideConeAngle));
    // Hundredths of a decibel to linear gain: 0 gives 1.0, -2000 (-20 dB) gives 0.1 and -10000
    // gives 0.00001.
    alSourcef(source, AL_CONE_OUTER_GAIN,
              std::pow(10.0f, static_cast<float>(b.lConeOutsideVolume) / 2000.0f));
}

ALuint MakeBuffer(ALenum format, const std::vector<std::int16_t>& samples, int rate) {
    ALuint buffer = 0;
    // Clears any earlier error, so that the checks below report on these calls only.
    alGetError();
    alGenBuffers(1, &buffer);
    if (alGetError() != AL_NO_ERROR)
        return 0;
    alBufferData(buffer, format, samples.data(),
                 static_cast<ALsizei>(samples.size() * sizeof(std::int16_t)), rate);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &buffer);
        return 0;
    }
    return buffer;
}

DS3DLISTENER DefaultListener() {
    DS3DLISTENER l{};
    l.dwSize = sizeof(DS3DLISTENER);
    // Looks along +z, into the screen in DirectSound's axes; ApplyListener turns this into
    // OpenAL's default of -z.
    l.vOrientFront = {0.0f, 0.0f, 1.0f};
    l.vOrientTop = {0.0f, 1.0f, 0.0f};
    l.flDistanceFactor = DS3D_DEFAULTDISTANCEFACTOR;
    l.flRolloffFactor = DS3D_DEFAULTROLLOFFFACTOR;
    l.flDopplerFactor = DS3D_DEFAULTDOPPLERFACTOR;
    return l;
}

DS3DBUFFER DefaultBuffer() {
    DS3DBUFFER b{};
    b.dwSize = sizeof(DS3DBUFFER);
    b.dwInsideConeAngle = DS3D_DEFAULTCONEANGLE;
    b.dwOutsideConeAngle = DS3D_DEFAULTCONEANGLE;
    b.vConeOrientation = {0.0f, 0.0f, 1.0f};
    b.lConeOutsideVolume = DS3D_DEFAULTCONEOUTSIDEVOLUME;
    b.flMinDistance = DS3D_DEFAULTMINDISTANCE;
    b.flMaxDistance = DS3D_DEFAULTMAXDISTANCE;
    b.dwMode = DS3DMODE_NORMAL;
    return b;
}

}  // namespace

struct Mixer::Device {
    ALCdevice* device;
    ALCcontext* context;
    SetThreadContextFunction setThreadContext;

    Device(ALCdevice* d, ALCcontext* c, SetThreadContextFunction f)
        : device(d), context(c), setThreadContext(f) {}
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;
    ~Device() {
        // The context goes first: a device cannot be closed while it still has contexts.
        alcDestroyContext(context);
        alcCloseDevice(device);
    }
};

// The sources and sound data; used by the mixer thread alone, with its context current.
class Mixer::Voices {
  public:
    Voices() = default;
    Voices(const Voices&) = delete;
    Voices& operator=(const Voices&) = delete;

    // Needs the context still current. Buffers attached to a source cannot be deleted, so the
    // sources go first. A source of 0 is one that Start did not get to create.
    ~Voices() {
        for (Voice& v : voices_) {
            if (v.source == 0)
                continue;
            alSourceStop(v.source);
            alSourcei(v.source, AL_BUFFER, 0);
            alDeleteSources(1, &v.source);
        }
        for (auto& [sound, buffers] : buffers_)
            DeleteBuffers(buffers);
    }

    bool Start() {
        alGetError();
        for (Voice& v : voices_) {
            alGenSources(1, &v.source);
            if (alGetError() != AL_NO_ERROR) {
                v.source = 0;
                return false;
            }
        }
        // Gain is min / (min + rolloff * (distance - min)), with the distance clamped to min..max.
        // With min 1 and rolloff 1, a voice 4 units away plays at 0.25.
        alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
        ApplyListener(listener_);
        return true;
    }

    void Create(SoundId sound, const PcmSound& pcm) {
        Buffers buffers;
        buffers.original = MakeBuffer(pcm.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16,
                                      pcm.samples, pcm.sampleRate);
        // Without an entry in buffers_, later plays of this sound do nothing.
        if (buffers.original == 0)
            return;
        // OpenAL places only mono data in space, so a stereo sound gets a mono mix for 3D paths.
        if (pcm.channels == 2) {
            std::vector<std::int16_t> mono(pcm.Frames());
            for (std::size_t i = 0; i < mono.size(); ++i)
                mono[i] =
                    static_cast<std::int16_t>((pcm.samples[2 * i] + pcm.samples[2 * i + 1]) / 2);
            buffers.mono = MakeBuffer(AL_FORMAT_MONO16, mono, pcm.sampleRate);
        }
        buffers_[sound] = buffers;
    }

    void Destroy(SoundId sound) {
        // Voices that have finished are included, since a stopped source still holds its buffer
        // and would keep it from being deleted.
        for (Voice& v : voices_) {
            if (v.sound != sound)
                continue;
            alSourceStop(v.source);
            alSourcei(v.source, AL_BUFFER, 0);
            v.sound = 0;
        }
        auto it = buffers_.find(sound);
        if (it == buffers_.end())
            return;
        DeleteBuffers(it->second);
        buffers_.erase(it);
    }

    void Play(SoundId sound, PathId path, bool primary) {
        auto found = buffers_.find(sound);
        if (found == buffers_.end())
            return;
        if (primary) {
            for (Voice& v : voices_)
                if (v.primary) {
                    alSourceStop(v.source);
                    v.primary = false;
                }
        }
        Voice& v = FreeOrOldest();
        // A source's buffer cannot be changed while it plays, and FreeOrOldest may return one that
        // is still sounding.
        alSourceStop(v.source);
        const PathState* state = SpatialPath(path);
        // If the mono mix could not be made, the stereo buffer plays instead, and OpenAL does not
        // place it in space.
        ALuint buffer = state != nullptr && found->second.mono != 0 ? found->second.mono
                                                                    : found->second.original;
        alSourcei(v.source, AL_BUFFER, static_cast<ALint>(buffer));
        v.sound = sound;
        v.path = path;
        v.primary = primary;
        v.started = ++plays_;
        // Placed before it starts, so that no part is heard from where the source's last voice
        // was.
        if (state != nullptr)
            PlaceInSpace(v.source, state->buffer, listener_.flRolloffFactor);
        else
            PlaceFlat(v.source);
        alSourcePlay(v.source);
    }

    void Update(const DS3DLISTENER& listener, std::map<PathId, PathState> paths) {
        listener_ = listener;
        paths_ = std::move(paths);
        ApplyListener(listener_);
        // Rolloff belongs to the listener in DirectSound but to each source in OpenAL, so a
        // listener change has to reach the voices too. Voices whose path is plain or removed keep
        // the placement they have.
        for (Voice& v : voices_) {
            const PathState* state = v.sound != 0 ? SpatialPath(v.path) : nullptr;
            if (state != nullptr)
                PlaceInSpace(v.source, state->buffer, listener_.flRolloffFactor);
        }
    }

  private:
    struct Voice {
        ALuint source = 0;
        SoundId sound = 0;
        PathId path = 0;
        std::uint64_t started = 0;
        bool primary = false;
    };
    struct Buffers {
        ALuint original = 0;
        ALuint mono = 0;
    };

    static void DeleteBuffers(Buffers& buffers) {
        alDeleteBuffers(1, &buffers.original);
        if (buffers.mono != 0)
            alDeleteBuffers(1, &buffers.mono);
    }

    // The pointer refers into paths_ and is good only until the next Update replaces the map.
    const PathState* SpatialPath(PathId path) const {
        auto it = paths_.find(path);
        return it != paths_.end() && it->second.spatial ? &it->second : nullptr;
    }

    // A source that is neither playing nor paused is free. If none is, the lowest start number
    // loses: with voices numbered 5, 3 and 9 all sounding, 3 is taken over.
    Voice& FreeOrOldest() {
        Voice* oldest = &voices_[0];
        for (Voice& v : voices_) {
            ALint state = AL_STOPPED;
            alGetSourcei(v.source, AL_SOURCE_STATE, &state);
            if (state != AL_PLAYING && state != AL_PAUSED)
                return v;
            if (v.started < oldest->started)
                oldest = &v;
        }
        return *oldest;
    }

    std::array<Voice, kVoices> voices_;
    std::map<SoundId, Buffers> buffers_;
    std::uint64_t plays_ = 0;
    DS3DLISTENER listener_ = DefaultListener();
    std::map<PathId, PathState> paths_;
};

std::shared_ptr<Mixer> Mixer::Open() {
    ALCdevice* device = alcOpenDevice(nullptr);
    if (device == nullptr)
        return nullptr;
    SetThreadContextFunction setThreadContext = nullptr;
    // A thread-local context leaves the process-wide current context alone. Without the extension
    // no context is made and Open returns null.
    if (alcIsExtensionPresent(device, "ALC_EXT_thread_local_context"))
        setThreadContext = reinterpret_cast<SetThreadContextFunction>(
            alcGetProcAddress(device, "alcSetThreadContext"));
    ALCcontext* context = setThreadContext != nullptr ? alcCreateContext(device, nullptr) : nullptr;
    if (context == nullptr) {
        alcCloseDevice(device);
        return nullptr;
    }
    std::shared_ptr<Mixer> mixer(
        new Mixer(std::make_unique<Device>(device, context, setThreadContext)));
    std::promise<bool> started;
    std::future<bool> ready = started.get_future();
    // The thread gets a plain pointer, not a share in the mixer, so it does not keep the mixer
    // alive; the destructor joins it through Close.
    mixer->thread_ = std::thread(&Mixer::Run, mixer.get(), &started);
    // Waits until the sources exist or have failed. After a failure Run leaves its loop by itself,
    // and Close joins it.
    if (!ready.get()) {
        mixer->Close();
        return nullptr;
    }
    return mixer;
}

Mixer::Mixer(std::unique_ptr<Device> device)
    : device_(std::move(device)), listener_(DefaultListener()) {}

Mixer::~Mixer() {
    Close();
}

void Mixer::Close() {
    {
        std::lock_guard lock(mutex_);
        // Makes a second call harmless, such as the destructor's after an explicit Close.
        if (closed_)
            return;
        closed_ = true;
    }
    wake_.notify_all();
    // Not joinable if the thread was never started.
    if (thread_.joinable())
        thread_.join();
    device_.reset();
}

void Mixer::Run(std::promise<bool>* started) {
    device_->setThreadContext(device_->context);
    {
        // This block ends before the context is released, because the destructor of Voices makes
        // OpenAL calls.
        Voices voices;
        bool ok = voices.Start();
        started->set_value(ok);
        while (ok) {
            std::deque<Command> work;
            std::optional<std::pair<DS3DLISTENER, std::map<PathId, PathState>>> spatial;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock,
                           [this] { return closed_ || !commands_.empty() || spatialChanged_; });
                // Commands still queued at this point are dropped.
                if (closed_)
                    break;
                // Takes the whole queue, so the OpenAL calls below run without the lock and
                // callers are not held up by them.
                work.swap(commands_);
                waitingPlays_ = 0;
                // Several changes since the last round collapse into one copy of the latest state.
                if (spatialChanged_)
                    spatial.emplace(listener_, paths_);
                spatialChanged_ = false;
            }
            if (spatial)
                voices.Update(spatial->first, std::move(spatial->second));
            for (const Command& c : work) {
                switch (c.kind) {
                    case Command::Kind::Create:
                        voices.Create(c.sound, *c.pcm);
                        break;
                    case Command::Kind::Destroy:
                        voices.Destroy(c.sound);
                        break;
                    case Command::Kind::Play:
                        voices.Play(c.sound, c.path, c.primary);
                        break;
                }
            }
        }
    }
    device_->setThreadContext(nullptr);
}

void Mixer::PostLocked(Command command) {
    if (command.kind == Command::Kind::Play) {
        // waitingPlays_ equals the number of Play commands in the queue, so the search finds one.
        // With 64 waiting, the 65th play pushes out the first. Create and Destroy are not dropped,
        // as downloads_ already counts on them.
        if (waitingPlays_ == kMaxWaitingPlays) {
            auto oldest = std::find_if(commands_.begin(), commands_.end(), [](const Command& c) {
                return c.kind == Command::Kind::Play;
            });
            commands_.erase(oldest);
            --waitingPlays_;
        }
        ++waitingPlays_;
    }
    commands_.push_back(std::move(command));
}

PathId Mixer::AddPath(bool spatial) {
    std::lock_guard lock(mutex_);
    PathId id = nextPath_++;
    paths_[id] = PathState{spatial, DefaultBuffer()};
    // Does not wake the thread: the path has no voices yet, and a later call that does wake it
    // delivers this change too.
    spatialChanged_ = true;
    return id;
}

void Mixer::RemovePath(PathId path) {
    {
        std::lock_guard lock(mutex_);
        paths_.erase(path);
        spatialChanged_ = true;
    }
    wake_.notify_one();
}

bool Mixer::Download(SoundId sound, std::shared_ptr<const PcmSound> pcm) {
    {
        std::lock_guard lock(mutex_);
        if (closed_)
            return false;
        // Only the step from 0 to 1 sends the data; further downloads just raise the count. True
        // means queued: a failure to create the buffer is not reported here.
        if (downloads_[sound]++ == 0)
            PostLocked({Command::Kind::Create, sound, 0, false, std::move(pcm)});
    }
    wake_.notify_one();
    return true;
}

bool Mixer::Unload(SoundId sound) {
    {
        std::lock_guard lock(mutex_);
        auto it = downloads_.find(sound);
        if (closed_ || it == downloads_.end())
            return false;
        // Two downloads need two unloads; the second removes the entry, so that Play refuses the
        // sound from then on.
        if (--it->second == 0) {
            downloads_.erase(it);
            PostLocked({Command::Kind::Destroy, sound, 0, false, nullptr});
        }
    }
    wake_.notify_one();
    return true;
}

bool Mixer::Play(SoundId sound, PathId path, bool primary) {
    {
        std::lock_guard lock(mutex_);
        // A counted download has its Create queued earlier, so the thread handles that before this
        // play.
        if (closed_ || !downloads_.contains(sound))
            return false;
        PostLocked({Command::Kind::Play, sound, path, primary, nullptr});
    }
    wake_.notify_one();
    return true;
}

DS3DLISTENER Mixer::Listener() const {
    std::lock_guard lock(mutex_);
    // The callers' copy, which shows a SetListener at once even if the thread has not applied it
    // yet.
    return listener_;
}

void Mixer::SetListener(const DS3DLISTENER& listener) {
    {
        std::lock_guard lock(mutex_);
        listener_ = listener;
        spatialChanged_ = true;
    }
    wake_.notify_one();
}

DS3DBUFFER Mixer::PathBuffer(PathId path) const {
    std::lock_guard lock(mutex_);
    auto it = paths_.find(path);
    // An unknown or removed path reads as the defaults, and SetPathBuffer ignores it.
    return it != paths_.end() ? it->second.buffer : DefaultBuffer();
}

void Mixer::SetPathBuffer(PathId path, const DS3DBUFFER& buffer) {
    {
        std::lock_guard lock(mutex_);
        auto it = paths_.find(path);
        if (it == paths_.end())
            return;
        it->second.buffer = buffer;
        spatialChanged_ = true;
    }
    wake_.notify_one();
}

}  // namespace dmusic
