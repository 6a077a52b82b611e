/*
 * Plays generated wave files through the DirectMusic interfaces and judges the result by the sound
 * that was mixed. A test opens a performance, downloads segments to it, plays them and waits in
 * real time; closing the audio completes the capture, which is then read back and measured. The
 * fixture holds the COM objects and releases them in a fixed order. Other tests check only result
 * codes, for downloads, paths, file names and 3D parameters.
 */
#include "dmusic/dmusic.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "dmusic/mixer.h"
#include "mix_capture.h"

namespace {

using sound_testing::Recording;

// Samples up to one hundredth of full scale count as silence when the start and end of a sound are
// sought.
constexpr float kThreshold = 0.01f;

// Widens char by char without decoding UTF-8, so it is right only for ASCII names and paths.
std::u16string Wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// Clearing the pointer lets the same cleanup run twice: a test may close the audio itself, and
// TearDown closes it again.
template <typename Interface>
void ReleaseAndClear(Interface*& object) {
    if (object != nullptr)
        object->Release();
    object = nullptr;
}

// Fixture files in a folder of this process, and COM for the test's thread.
class DmusicTest : public ::testing::Test {
  protected:
    // The capture has to be set up before anything in the process uses OpenAL, hence here and not
    // in SetUp.
    static void SetUpTestSuite() {
        sound_testing::CaptureMixToFile();
        std::filesystem::create_directories(Folder());
        sound_testing::WriteWaveFile(Folder() / "short.wav", sound_testing::Noise(0.4, 0.5f));
        sound_testing::WriteWaveFile(Folder() / "long.wav", sound_testing::Noise(1.0, 0.3f));
        // 66150 samples at 44100 per second are 1.5 seconds, longer than long.wav, so a silent
        // voice outlasts an audible one started just before it.
        sound_testing::WriteWaveFile(Folder() / "silent.wav", std::vector<float>(66150, 0.0f));
        std::ofstream(Folder() / "broken.wav") << "RIFF, but not a wave file";
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(Folder()); }
    // The process id keeps test processes that run at the same time out of each other's files.
    static std::filesystem::path Folder() {
        return std::filesystem::temp_directory_path() /
               ("pelter-dmusic-" + std::to_string(getpid()));
    }

    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        ASSERT_EQ(CoCreateInstance(CLSID_DirectMusicLoader, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IDirectMusicLoader8, reinterpret_cast<void**>(&loader)),
                  S_OK);
        std::u16string folder = Wide(Folder().string());
        ASSERT_EQ(loader->SetSearchDirectory(GUID_DirectMusicAllTypes, folder.data(), FALSE), S_OK);
    }
    // The COM objects have to be released before CoUninitialize ends COM on this thread.
    void TearDown() override {
        CloseAudio();
        ReleaseAndClear(loader);
        CoUninitialize();
    }

    // A performance with its default path and one 3D path; the listener and 3D buffer of it.
    void OpenAudio() {
        ASSERT_EQ(
            CoCreateInstance(CLSID_DirectMusicPerformance, nullptr, CLSCTX_INPROC_SERVER,
                             IID_IDirectMusicPerformance8, reinterpret_cast<void**>(&performance)),
            S_OK);
        ASSERT_EQ(
            performance->InitAudio(nullptr, nullptr, nullptr, DMUS_APATH_SHARED_STEREOPLUSREVERB,
                                   64, DMUS_AUDIOF_ALL, nullptr),
            S_OK);
        // TRUE makes the path active at once; playing on an inactive path fails.
        ASSERT_EQ(performance->CreateStandardAudioPath(DMUS_APATH_DYNAMIC_3D, 64, TRUE, &path3D),
                  S_OK);
        // The listener is reached through the primary buffer, the 3D source settings through the
        // path's own buffer below.
        ASSERT_EQ(path3D->GetObjectInPath(0, DMUS_PATH_PRIMARY_BUFFER, 0, GUID_NULL, 0,
                                          IID_IDirectSound3DListener,
                                          reinterpret_cast<void**>(&listener)),
                  S_OK);
        ASSERT_EQ(
            path3D->GetObjectInPath(DMUS_PCHANNEL_ALL, DMUS_PATH_BUFFER, 0, GUID_NULL, 0,
                                    IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&buffer)),
            S_OK);
    }

    // Releasing the performance closes the device, which completes the captured mix.
    void CloseAudio() {
        // The loop variable is a reference to the stored pointer, as ReleaseAndClear takes. The
        // performance goes last, after the objects that were obtained from it or downloaded to it.
        for (IDirectMusicSegment8*& s : segments)
            ReleaseAndClear(s);
        segments.clear();
        ReleaseAndClear(buffer);
        ReleaseAndClear(listener);
        ReleaseAndClear(path3D);
        ReleaseAndClear(performance);
    }

    // The audio must be closed first, because the capture is complete only once the device is
    // closed. A test that wants to play again has to call OpenAudio again.
    Recording CloseAndRead() {
        CloseAudio();
        return sound_testing::ReadCapturedMix();
    }

    // On success the fixture keeps the reference in `segments` and CloseAudio releases it, so a
    // caller must not release the segment. On failure nothing is stored.
    HRESULT LoadFile(const std::string& name, IDirectMusicSegment8** segment) {
        std::u16string wide = Wide(name);
        HRESULT hr = loader->LoadObjectFromFile(CLSID_DirectMusicSegment, IID_IDirectMusicSegment8,
                                                wide.data(), reinterpret_cast<void**>(segment));
        if (SUCCEEDED(hr))
            segments.push_back(*segment);
        return hr;
    }

    // Uses EXPECT because a fatal ASSERT can only stand in a function returning void. A failed
    // load is reported and returns null.
    IDirectMusicSegment8* Downloaded(const std::string& name) {
        IDirectMusicSegment8* segment = nullptr;
        EXPECT_EQ(LoadFile(name, &segment), S_OK);
        if (segment != nullptr) {
            EXPECT_EQ(segment->Download(performance), S_OK);
        }
        return segment;
    }

    // With a null path the segment plays on the performance's default path. The default flag makes
    // it a secondary segment, which sounds along with others instead of replacing them.
    HRESULT Play(IDirectMusicSegment8* segment, IUnknown* path = nullptr,
                 DWORD flags = DMUS_SEGF_SECONDARY) {
        return performance->PlaySegmentEx(segment, nullptr, nullptr, flags, 0, nullptr, nullptr,
                                          path);
    }

    IDirectMusicLoader8* loader = nullptr;
    IDirectMusicPerformance8* performance = nullptr;
    IDirectMusicAudioPath8* path3D = nullptr;
    IDirectSound3DListener* listener = nullptr;
    IDirectSound3DBuffer* buffer = nullptr;
    std::vector<IDirectMusicSegment8*> segments;
};

// With +y up in left-handed coordinates, the right-hand side is up cross front: facing +z it is
// +x, facing +x it is -z, and facing -z it is -x. A right-handed reading would swap the sides and
// fail all four cases.
TEST_F(DmusicTest, PlacesVoicesByListenerAndBufferInLeftHandedCoordinates) {
    const struct {
        const char* name;
        D3DVECTOR front;
        D3DVECTOR position;
        bool louderRight;
    } cases[] = {
        {"facing +z, source at +x", {0, 0, 1}, {5, 0, 0}, true},
        {"facing +z, source at -x", {0, 0, 1}, {-5, 0, 0}, false},
        {"facing +x, source at -z", {1, 0, 0}, {0, 0, -5}, true},
        {"facing -z, source at -x", {0, 0, -1}, {-5, 0, 0}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpenAudio();
        IDirectMusicSegment8* segment = Downloaded("short.wav");
        ASSERT_EQ(
            listener->SetOrientation(c.front.x, c.front.y, c.front.z, 0, 1, 0, DS3D_IMMEDIATE),
            S_OK);
        ASSERT_EQ(buffer->SetPosition(c.position.x, c.position.y, c.position.z, DS3D_IMMEDIATE),
                  S_OK);
        ASSERT_EQ(Play(segment, path3D), S_OK);
        // Leaves 0.2 seconds beyond the 0.4 of short.wav for the delay before the mixer starts it.
        sound_testing::WaitForMix(0.6);
        Recording mix = CloseAndRead();
        // The window counts from the first audible sample, so the start delay does not matter, and
        // it ends before the 0.4 seconds of sound do.
        double left = mix.Rms(mix.left, kThreshold, 0.05, 0.35);
        double right = mix.Rms(mix.right, kThreshold, 0.05, 0.35);
        // The nearer side must have more than three times the level of the other, which rules out
        // small differences between the channels.
        EXPECT_GT(c.louderRight ? right : left, 3 * (c.louderRight ? left : right));
    }
}

// The second play starts 0.3 seconds after the first of a one-second sound. Overlapping voices of
// equal level add up to about 1.41 times the level of one; a replaced voice leaves the level near
// 1.
TEST_F(DmusicTest, SecondaryPlaysOverlapAndAPrimaryPlayReplacesTheLastOne) {
    const struct {
        const char* name;
        DWORD flags;
        double minGain;
        double maxGain;
    } cases[] = {
        {"secondary", DMUS_SEGF_SECONDARY, 1.25, 1.6},  // two uncorrelated voices: about sqrt(2)
        {"primary", 0, 0.8, 1.15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpenAudio();
        IDirectMusicSegment8* segment = Downloaded("long.wav");
        ASSERT_EQ(Play(segment, nullptr, c.flags), S_OK);
        sound_testing::WaitForMix(0.3);
        ASSERT_EQ(Play(segment, nullptr, c.flags), S_OK);
        sound_testing::WaitForMix(1.5);
        Recording mix = CloseAndRead();
        // The first window ends before the second play at 0.3 seconds. The next one, 0.45 to 0.95,
        // lies where the first voice would still be sounding together with the second.
        double alone = mix.Rms(mix.left, kThreshold, 0.05, 0.25);
        double together = mix.Rms(mix.left, kThreshold, 0.45, 0.95);
        EXPECT_GT(together / alone, c.minGain);
        EXPECT_LT(together / alone, c.maxGain);
    }
}

TEST_F(DmusicTest, TheOldestVoiceGivesWayWhenThePoolIsExhausted) {
    // The first play takes one voice. With kVoices - 1 more the pool is exactly full and the first
    // sound lasts its whole second; one play more has to take a voice, and the oldest is the
    // first.
    for (int laterPlays : {dmusic::Mixer::kVoices - 1, dmusic::Mixer::kVoices}) {
        SCOPED_TRACE(laterPlays);
        OpenAudio();
        IDirectMusicSegment8* first = Downloaded("long.wav");
        IDirectMusicSegment8* silent = Downloaded("silent.wav");
        ASSERT_EQ(Play(first), S_OK);
        for (int i = 0; i < laterPlays; ++i)
            ASSERT_EQ(Play(silent), S_OK);
        // Waits past the full second of the first sound, so that a voice which was not taken would
        // be heard to its end.
        sound_testing::WaitForMix(1.3);
        // The later segments are silent, so the audible length is that of the first voice alone.
        double heard = CloseAndRead().AudibleSeconds(kThreshold);
        if (laterPlays < dmusic::Mixer::kVoices)
            EXPECT_NEAR(heard, 1.0, 0.05);
        else
            EXPECT_LT(heard, 0.3);
    }
}

TEST_F(DmusicTest, UnloadSilencesTheVoicesOfASegment) {
    OpenAudio();
    IDirectMusicSegment8* segment = Downloaded("long.wav");
    ASSERT_EQ(Play(segment), S_OK);
    sound_testing::WaitForMix(0.2);
    EXPECT_EQ(segment->Unload(performance), S_OK);
    // A voice that went on playing would reach its full second within this wait, well above the
    // 0.5 seconds allowed below.
    sound_testing::WaitForMix(1.0);
    EXPECT_LT(CloseAndRead().AudibleSeconds(kThreshold), 0.5);
}

TEST_F(DmusicTest, PlaySegmentExNeedsADownloadedSegmentAndAnActivePath) {
    OpenAudio();
    // Three segments from the same file differ only in their download state, so a load must not
    // share that state with an earlier one.
    IDirectMusicSegment8* loaded = nullptr;
    ASSERT_EQ(LoadFile("short.wav", &loaded), S_OK);
    IDirectMusicSegment8* unloaded = Downloaded("short.wav");
    ASSERT_EQ(unloaded->Unload(performance), S_OK);
    IDirectMusicAudioPath8* inactive = nullptr;
    ASSERT_EQ(performance->CreateStandardAudioPath(DMUS_APATH_DYNAMIC_STEREO, 64, FALSE, &inactive),
              S_OK);
    IDirectMusicSegment8* onPath = nullptr;
    ASSERT_EQ(LoadFile("short.wav", &onPath), S_OK);
    ASSERT_EQ(onPath->Download(path3D), S_OK);

    EXPECT_EQ(Play(onPath, path3D), S_OK);
    EXPECT_EQ(Play(onPath), S_OK) << "a download to a path serves the whole performance";
    EXPECT_TRUE(FAILED(Play(loaded))) << "never downloaded";
    EXPECT_TRUE(FAILED(Play(unloaded))) << "unloaded";
    EXPECT_TRUE(FAILED(Play(onPath, inactive))) << "inactive path";
    // The loader is a valid COM object but no segment, which must be refused as a bad argument.
    EXPECT_EQ(performance->PlaySegmentEx(loader, nullptr, nullptr, DMUS_SEGF_SECONDARY, 0, nullptr,
                                         nullptr, nullptr),
              E_INVALIDARG);
    // This path is not a member of the fixture, so the test has to release it before TearDown
    // closes the performance.
    inactive->Release();
}

TEST_F(DmusicTest, LoaderResolvesNamesInItsSearchDirectory) {
    const struct {
        std::string name;
        bool loads;
    } cases[] = {
        {"short.wav", true},
        {(Folder() / "long.wav").string(), true},
        {"missing.wav", false},
        {"broken.wav", false},
        {"", false},
    };
    // The current directory plays no part once a search directory is set.
    std::filesystem::path previous = std::filesystem::current_path();
    // No fixture file lies in the root directory, so a name resolved against the current directory
    // would not be found.
    std::filesystem::current_path("/");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IDirectMusicSegment8* segment = nullptr;
        EXPECT_EQ(SUCCEEDED(LoadFile(c.name, &segment)), c.loads);
        // A failed load must also leave the caller's pointer null.
        EXPECT_EQ(segment != nullptr, c.loads);
    }
    std::u16string missing = Wide((Folder() / "nowhere").string());
    EXPECT_TRUE(
        FAILED(loader->SetSearchDirectory(GUID_DirectMusicAllTypes, missing.data(), FALSE)));
    IDirectMusicSegment8* segment = nullptr;
    EXPECT_EQ(LoadFile("short.wav", &segment), S_OK) << "a failed change keeps the directory";
    // The current directory belongs to the whole process, so it is put back for the tests that
    // follow.
    std::filesystem::current_path(previous);
}

TEST_F(DmusicTest, ThreeDBuffersOfAPathShareOneStateAndRefuseBadParameters) {
    OpenAudio();
    IDirectSound3DBuffer* second = nullptr;
    // Asks by channel 0, where the fixture's buffer was asked for by DMUS_PCHANNEL_ALL. Both must
    // see the same position.
    ASSERT_EQ(path3D->GetObjectInPath(0, DMUS_PATH_BUFFER, 0, GUID_NULL, 0,
                                      IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&second)),
              S_OK);
    ASSERT_EQ(buffer->SetPosition(1, 2, 3, DS3D_IMMEDIATE), S_OK);
    DS3DBUFFER seen{};
    // The caller states the structure's size before the call; a wrong size is refused further
    // down.
    seen.dwSize = sizeof seen;
    ASSERT_EQ(second->GetAllParameters(&seen), S_OK);
    EXPECT_EQ(seen.vPosition.x, 1);
    EXPECT_EQ(seen.vPosition.y, 2);
    EXPECT_EQ(seen.vPosition.z, 3);
    second->Release();

    // Refused here are a position that is not a number, a minimum distance of zero, a flag other
    // than DS3D_IMMEDIATE and a front vector without direction.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(buffer->SetPosition(nan, 0, 0, DS3D_IMMEDIATE), E_INVALIDARG);
    EXPECT_EQ(buffer->SetMinDistance(0, DS3D_IMMEDIATE), E_INVALIDARG);
    EXPECT_EQ(buffer->SetMaxDistance(5, 1), E_INVALIDARG) << "deferred changes are not offered";
    EXPECT_EQ(listener->SetOrientation(0, 0, 0, 0, 1, 0, DS3D_IMMEDIATE), E_INVALIDARG);
    DS3DBUFFER wrongSize{};
    wrongSize.dwSize = 60;
    EXPECT_EQ(buffer->GetAllParameters(&wrongSize), E_INVALIDARG);
    ASSERT_EQ(buffer->GetAllParameters(&seen), S_OK);
    EXPECT_EQ(seen.vPosition.x, 1) << "a refused change leaves the buffer as it was";

    IDirectMusicAudioPath8* plain = nullptr;
    ASSERT_EQ(performance->CreateStandardAudioPath(DMUS_APATH_DYNAMIC_STEREO, 64, TRUE, &plain),
              S_OK);
    void* none = nullptr;
    // A plain stereo path has a buffer but no 3D interface for it, and the output pointer must
    // stay null.
    EXPECT_EQ(plain->GetObjectInPath(0, DMUS_PATH_BUFFER, 0, GUID_NULL, 0, IID_IDirectSound3DBuffer,
                                     &none),
              E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    plain->Release();
}

}  // namespace
