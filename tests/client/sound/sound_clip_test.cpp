/*
 * Plays clips through the real sound code with the mix captured to a file, then measures the
 * recording for length, level and left-right balance. Other tests inject failures into single
 * platform calls and compare result codes. The clips share one manager, which EnsureSoundManager
 * creates and the last clip's destruction removes. That is why many tests keep their clips in an
 * inner block: the checks after it need the manager gone or the recording finished. File names are
 * relative, so the current directory at the time the manager is created matters as well.
 */
#include "sound/sound_clip.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "com/com.h"
#include "mix_capture.h"
#include "sound/sound_manager.h"
#include "sound/sound_result.h"
#include "testing/testing.h"

namespace {

using platform::testing::FaultScope;
using sound_testing::Recording;

// The same level is applied to the source file and to the recorded mix, so that their audible
// lengths can be compared.
constexpr float kThreshold = 0.01f;

// A folder holding the game's sounds and a few fixtures; each test runs inside it.
class SoundClipTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Capturing is set up for the whole suite, before any test creates a manager.
        sound_testing::CaptureMixToFile();
        std::filesystem::create_directories(Folder());
        std::filesystem::create_directories(Elsewhere());
        for (const char* name : {"thx.wav", "luger.wav", "clickfast.wav", "loadclip.wav"})
            std::filesystem::copy_file(std::filesystem::path(PELTER_SOUND_DIR) / name,
                                       Folder() / name,
                                       std::filesystem::copy_options::overwrite_existing);
        sound_testing::WriteWaveFile(Folder() / "noise.wav", sound_testing::Noise(1.0, 0.3f));
        std::filesystem::copy_file(Folder() / "luger.wav", Folder() / "broken.wav",
                                   std::filesystem::copy_options::overwrite_existing);
        // Cut to 1000 bytes, the copy can be found but not loaded, which sets it apart from a
        // missing file.
        std::filesystem::resize_file(Folder() / "broken.wav", 1000);
    }
    static void TearDownTestSuite() {
        std::filesystem::remove_all(Folder());
        std::filesystem::remove_all(Elsewhere());
    }
    // The process id keeps test programs running at the same time out of each other's files.
    static std::filesystem::path Folder() {
        return std::filesystem::temp_directory_path() /
               ("pelter-sound-" + std::to_string(getpid()));
    }
    // A sibling folder that stays empty, so a game sound looked up here is not found.
    static std::filesystem::path Elsewhere() { return Folder().string() + "-elsewhere"; }

    void SetUp() override {
        // The clip count and the manager are shared by the whole process. A clip left over from an
        // earlier test would keep the old manager alive, along with its directory and listener.
        ASSERT_EQ(SoundClip::LiveClips(), 0);
        ASSERT_EQ(SoundClip::Manager(), nullptr);
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(Folder());
    }
    // Going back also leaves the folder before TearDownTestSuite removes it.
    void TearDown() override { std::filesystem::current_path(previous_); }

    // The game's listener: at the origin, facing +z with +y up.
    static void PlaceListenerAsTheGameDoes(SoundClip& clip) {
        clip.SetListenerPosition(0, 0, 0);
        clip.SetListenerOrientation(0, 0, 1, 0, 1, 0);
    }

    static DS3DLISTENER Listener() {
        DS3DLISTENER l{};
        // DirectSound requires the caller to fill in the structure size before asking for the
        // parameters.
        l.dwSize = sizeof l;
        EXPECT_EQ(SoundClip::Manager()->listener->GetAllParameters(&l), S_OK);
        return l;
    }
    static DS3DBUFFER SharedBuffer() {
        IDirectSound3DBuffer* buffer = nullptr;
        // The path hands out its own reference to the buffer, which is released below. If the call
        // fails, the caller gets a zeroed structure and the failed expectation.
        EXPECT_EQ(SoundClip::Manager()->audioPath3D->GetObjectInPath(
                      DMUS_PCHANNEL_ALL, DMUS_PATH_BUFFER, 0, GUID_NULL, 0,
                      IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&buffer)),
                  S_OK);
        DS3DBUFFER b{};
        b.dwSize = sizeof b;
        if (buffer == nullptr)
            return b;
        EXPECT_EQ(buffer->GetAllParameters(&b), S_OK);
        buffer->Release();
        return b;
    }

  private:
    std::filesystem::path previous_;
};

TEST_F(SoundClipTest, EachGameSoundIsHeardForAboutItsOwnLength) {
    const struct {
        const char* name;
        bool is3D;
    } cases[] = {
        {"thx.wav", false},       {"luger.wav", true},     {"luger.wav", false},
        {"clickfast.wav", false}, {"loadclip.wav", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        double expected = sound_testing::AudibleSecondsOfFile(c.name, kThreshold);
        // Guards against a sound that is silent at this threshold, for which the comparison below
        // would mean little.
        ASSERT_GT(expected, 0.02);
        {
            SoundClip clip;
            clip.EnsureSoundManager();
            PlaceListenerAsTheGameDoes(clip);
            ASSERT_EQ(clip.Load(c.name, c.is3D), SOUND_OK);
            ASSERT_EQ(clip.Play(), SOUND_OK);
            sound_testing::WaitForMix(expected + 0.4);
        }
        Recording mix = sound_testing::ReadCapturedMix();
        // The tolerance grows with the length: a sound of 1 second may be off by 0.18 seconds, one
        // of 0.1 seconds by 0.045.
        EXPECT_NEAR(mix.AudibleSeconds(kThreshold), expected, 0.15 * expected + 0.03);
    }
}

TEST_F(SoundClipTest, TwoOverlappingPlaysAreBothHeard) {
    {
        SoundClip clip;
        clip.EnsureSoundManager();
        ASSERT_EQ(clip.Load("noise.wav", false), SOUND_OK);
        ASSERT_EQ(clip.Play(), SOUND_OK);
        sound_testing::WaitForMix(0.3);
        ASSERT_EQ(clip.Play(), SOUND_OK);
        sound_testing::WaitForMix(1.4);
    }
    Recording mix = sound_testing::ReadCapturedMix();
    // The first window ends before the second play starts at 0.3 seconds; the next one lies where
    // both plays sound. The noise lasts 1 second, so the overlap runs from 0.3 to 1.0 and the
    // whole from 0 to 1.3. Restarting the clip would leave the level ratio near 1, and queueing
    // the second play would last about 2 seconds.
    double alone = mix.Rms(mix.left, kThreshold, 0.05, 0.25);
    double together = mix.Rms(mix.left, kThreshold, 0.45, 0.95);
    EXPECT_GT(together / alone, 1.25) << "two uncorrelated voices sum to about sqrt(2)";
    EXPECT_NEAR(mix.AudibleSeconds(kThreshold), 1.3, 0.1);
}

// The ratio of right to left tells where a clip is heard: at least 3 for x = 5, at most a third
// for x = -5. A plain clip stays near 1 although it was given the same position as the first case.
TEST_F(SoundClipTest, ThreeDClipsArePlacedAndPlainClipsAreNot) {
    const struct {
        const char* name;
        bool is3D;
        float x;
        double minRightOverLeft;
        double maxRightOverLeft;
    } cases[] = {
        {"3D, to the right", true, 5, 3.0, 1e9},
        {"3D, to the left", true, -5, 0.0, 1 / 3.0},
        {"plain, asked to move right", false, 5, 0.9, 1.1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            SoundClip clip;
            clip.EnsureSoundManager();
            PlaceListenerAsTheGameDoes(clip);
            ASSERT_EQ(clip.Load("noise.wav", c.is3D), SOUND_OK);
            clip.SetSoundPosition(c.x, 0, 0);
            ASSERT_EQ(clip.Play(), SOUND_OK);
            sound_testing::WaitForMix(0.6);
        }
        Recording mix = sound_testing::ReadCapturedMix();
        double ratio =
            mix.Rms(mix.right, kThreshold, 0.05, 0.45) / mix.Rms(mix.left, kThreshold, 0.05, 0.45);
        EXPECT_GE(ratio, c.minRightOverLeft);
        EXPECT_LE(ratio, c.maxRightOverLeft);
    }
}

TEST_F(SoundClipTest, PlayMayBeCalledFromSeveralThreadsAtOnce) {
    SoundClip shot;
    SoundClip click;
    shot.EnsureSoundManager();
    ASSERT_EQ(shot.Load("luger.wav", true), SOUND_OK);
    ASSERT_EQ(click.Load("clickfast.wav", false), SOUND_OK);
    std::vector<std::thread> players;
    // Each thread adds only to its own element and the vector is never resized, so the counts need
    // no lock.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        players.emplace_back([&, t] {
            // Threads 0 and 2 share one clip and threads 1 and 3 the other, so both a single clip
            // and the common manager are used concurrently.
            SoundClip& clip = t % 2 == 0 ? shot : click;
            for (int i = 0; i < 200; ++i)
                failures[t] += clip.Play() != SOUND_OK;
        });
    }
    for (std::thread& p : players)
        p.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

// Play is called even after a failed Load, and its code tells the causes apart: no performance
// without a usable manager, not loaded when the file could not be read, and a play error when the
// download failed. A 3D clip reports success from Play even when starting it fails.
TEST_F(SoundClipTest, LoadAndPlayReturnTheirResultCodes) {
    const std::string overlong(300, 'a');
    const struct {
        const char* name;
        bool withManager;
        const char* fault;
        std::string file;
        bool is3D;
        int loaded;
        int played;
    } cases[] = {
        {"never loaded", true, nullptr, "", false, SOUND_OK, SOUND_E_NOT_LOADED},
        {"no manager", false, nullptr, "luger.wav", false, SOUND_E_LOAD, SOUND_E_NO_PERFORMANCE},
        {"missing file", true, nullptr, "missing.wav", false, SOUND_E_LOAD, SOUND_E_NOT_LOADED},
        {"broken file", true, nullptr, "broken.wav", false, SOUND_E_LOAD, SOUND_E_NOT_LOADED},
        {"name too long", true, nullptr, overlong, false, SOUND_E_LOAD, SOUND_E_NOT_LOADED},
        {"download fails", true, "Download", "luger.wav", false, SOUND_E_DOWNLOAD, SOUND_E_PLAY},
        {"start fails", true, "PlaySegmentEx", "luger.wav", false, SOUND_OK, SOUND_E_PLAY},
        {"3D start fails", true, "PlaySegmentEx", "luger.wav", true, SOUND_OK, SOUND_OK},
        {"no device, plain", true, "InitAudio", "luger.wav", false, SOUND_E_DOWNLOAD, SOUND_E_PLAY},
        {"no device, 3D", true, "InitAudio", "luger.wav", true, SOUND_OK, SOUND_OK},
        {"no loader", true, "CoCreateInstance", "luger.wav", false, SOUND_E_LOAD,
         SOUND_E_NO_PERFORMANCE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the clip, so the fault is still in force while the clip and its manager
        // are destroyed.
        std::optional<FaultScope> fault;
        if (c.fault != nullptr)
            fault.emplace(c.fault, 1, 1000);
        SoundClip clip;
        if (c.withManager)
            clip.EnsureSoundManager();
        // An empty name means that Load is not called at all, and the row's loaded value is then
        // unused.
        if (!c.file.empty()) {
            EXPECT_EQ(clip.Load(c.file.c_str(), c.is3D), c.loaded);
        }
        EXPECT_EQ(clip.Play(), c.played);
    }
}

TEST_F(SoundClipTest, EachFileThatCannotBeUsedIsNamedOnceWithTheCause) {
    std::filesystem::copy_file("broken.wav", "cut.wav",
                               std::filesystem::copy_options::overwrite_existing);
    SoundClip clip;
    clip.EnsureSoundManager();
    testing::internal::CaptureStderr();
    // Each file fails twice but is reported once, in the order of first failure. No other test
    // uses these two names, so an earlier report cannot disturb the count.
    for (const char* name : {"absent.wav", "cut.wav", "absent.wav", "cut.wav"})
        EXPECT_EQ(clip.Load(name, false), SOUND_E_LOAD);
    const std::string program = program_invocation_short_name;
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              program + ": cannot read \"absent.wav\": No such file or directory\n" + program +
                  ": cannot read \"cut.wav\": not a wave file the game can play\n");
}

// The second number picks which call fails: the first CoCreateInstance makes the loader, the
// second the performance. A failure from InitAudio onwards leaves the performance in place but no
// listener.
TEST_F(SoundClipTest, InitializeStopsAtTheFirstFailingStep) {
    const struct {
        const char* fault;
        int nth;
        int result;
        bool hasPerformance;
        bool hasListener;
    } cases[] = {
        {nullptr, 0, SOUND_OK, true, true},
        {"CoInitialize", 1, SOUND_E_CREATE_LOADER, false, false},
        {"CoCreateInstance", 1, SOUND_E_CREATE_LOADER, false, false},
        {"CoCreateInstance", 2, SOUND_E_NO_PERFORMANCE, false, false},
        {"InitAudio", 1, SOUND_E_INIT_AUDIO, true, false},
        {"CreateStandardAudioPath", 1, SOUND_E_AUDIO_PATH, true, false},
        {"GetObjectInPath", 1, SOUND_E_AUDIO_PATH, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault != nullptr ? c.fault : "no fault");
        {
            std::optional<FaultScope> fault;
            if (c.fault != nullptr)
                fault.emplace(c.fault, c.nth);
            SoundManager manager;
            EXPECT_EQ(manager.Initialize(nullptr), c.result);
            EXPECT_EQ(manager.performance != nullptr, c.hasPerformance);
            EXPECT_EQ(manager.listener != nullptr, c.hasListener);
        }
        // Checked after the manager is destroyed, in the failing cases too, so a half-finished
        // Initialize must also give back its COM use.
        EXPECT_FALSE(com::IsInitializedOnThisThread()) << "COM use ends with the manager";
    }
}

// COM counts initializations per thread. A manager whose own CoInitialize failed must not call
// CoUninitialize, or it would use up the one made here by the test.
TEST_F(SoundClipTest, AFailedCoInitializeDoesNotEndSomeoneElsesCom) {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    {
        FaultScope fault("CoInitialize");
        SoundManager manager;
        manager.Initialize(nullptr);
    }
    EXPECT_TRUE(com::IsInitializedOnThisThread());
    CoUninitialize();
}

TEST_F(SoundClipTest, PositionsTakeDirectSoundCoordinatesAndOrientationPassesUnchanged) {
    SoundClip shot;
    SoundClip click;
    shot.EnsureSoundManager();
    ASSERT_EQ(shot.Load("luger.wav", true), SOUND_OK);
    ASSERT_EQ(click.Load("clickfast.wav", false), SOUND_OK);

    // A plain clip may move the listener, since the listener belongs to the shared manager. Only z
    // changes sign, so (1, 2, 3) arrives as (1, 2, -3), while the orientation vectors keep theirs.
    click.SetListenerPosition(1, 2, 3);
    click.SetListenerOrientation(0, 0, 1, 0, 1, 0);
    DS3DLISTENER l = Listener();
    EXPECT_EQ((std::vector<float>{l.vPosition.x, l.vPosition.y, l.vPosition.z}),
              (std::vector<float>{1, 2, -3}));
    EXPECT_EQ((std::vector<float>{l.vOrientFront.x, l.vOrientFront.y, l.vOrientFront.z,
                                  l.vOrientTop.x, l.vOrientTop.y, l.vOrientTop.z}),
              (std::vector<float>{0, 0, 1, 0, 1, 0}));

    shot.SetSoundPosition(4, 5, 6);
    shot.SetDistances(2, 50);
    // These calls come after those on the 3D clip, so if they took effect the buffer would read
    // (7, 7, -7) with distances 9 and 99.
    click.SetSoundPosition(7, 7, 7);
    click.SetDistances(9, 99);
    DS3DBUFFER b = SharedBuffer();
    EXPECT_EQ((std::vector<float>{b.vPosition.x, b.vPosition.y, b.vPosition.z}),
              (std::vector<float>{4, 5, -6}))
        << "a plain clip does not move the shared 3D buffer";
    EXPECT_EQ(b.flMinDistance, 2);
    EXPECT_EQ(b.flMaxDistance, 50);
    EXPECT_EQ(b.dwMode, DS3DMODE_NORMAL);
}

TEST_F(SoundClipTest, TheManagerLivesAsLongAsTheLastClip) {
    HWND window = reinterpret_cast<HWND>(0x1234);  // only recorded, never used as a window
    {
        SoundClip first;
        first.EnsureSoundManager();
        SoundManager* manager = SoundClip::Manager();
        ASSERT_NE(manager, nullptr);
        {
            SoundClip second;
            EXPECT_EQ(second.EnsureSoundManager(window), SOUND_OK);
            EXPECT_EQ(SoundClip::Manager(), manager) << "the window is recorded, no new manager";
            EXPECT_EQ(SoundClip::LiveClips(), 2);
        }
        // The second clip is gone, but the first still holds the manager, and the window recorded
        // through the second remains.
        EXPECT_EQ(SoundClip::Manager(), manager);
        EXPECT_EQ(SoundClip::Window(), window);
    }
    EXPECT_EQ(SoundClip::Manager(), nullptr);
    EXPECT_EQ(SoundClip::LiveClips(), 0);

    SoundClip later;
    // Constructing a clip does not create a manager; only EnsureSoundManager does. The new one
    // must work after the earlier one was torn down.
    EXPECT_EQ(SoundClip::Manager(), nullptr);
    later.EnsureSoundManager();
    ASSERT_NE(SoundClip::Manager(), nullptr);
    EXPECT_EQ(later.Load("luger.wav", true), SOUND_OK);
    EXPECT_EQ(later.Play(), SOUND_OK);
}

// Only the directory at the time of initializing counts. The sound exists in Folder alone, so
// loading works after moving away from it and fails after moving into it.
TEST_F(SoundClipTest, FileNamesResolveInTheDirectoryCurrentAtInitialize) {
    const struct {
        std::filesystem::path atInitialize;
        std::filesystem::path atLoad;
        int loaded;
    } cases[] = {
        {Folder(), Elsewhere(), SOUND_OK},
        {Elsewhere(), Folder(), SOUND_E_LOAD},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.atInitialize);
        std::filesystem::current_path(c.atInitialize);
        // The clip dies at the end of each pass, so the next row gets a new manager that takes up
        // its own directory.
        SoundClip clip;
        clip.EnsureSoundManager();
        std::filesystem::current_path(c.atLoad);
        EXPECT_EQ(clip.Load("luger.wav", false), c.loaded);
    }
}

}  // namespace
