// Without any sound device the game's sound calls, in the order start-up makes them, end in
// silence: no crash and no message.
#include <gtest/gtest.h>
#include <unistd.h>

#include "mix_capture.h"
#include "sound/sound_clip.h"
#include "sound/sound_result.h"
#include "testing/testing.h"

namespace {

TEST(SilentSound, WithoutADeviceTheGameRunsSilentAndSaysNothing) {
    // This comes before the first manager is created, so that no device is ever opened.
    sound_testing::HaveNoSoundDevice();
    ASSERT_EQ(chdir(PELTER_SOUND_DIR), 0);
    platform::testing::MessageBoxRecorder boxes;
    {
        SoundClip sounds[3];
        sounds[0].EnsureSoundManager();
        // Without a device a 3D clip still reports success from Load and Play, while a plain clip
        // fails in both.
        EXPECT_EQ(sounds[0].Load("luger.wav", true), SOUND_OK);
        EXPECT_EQ(sounds[1].Load("clickfast.wav", false), SOUND_E_DOWNLOAD);
        EXPECT_EQ(sounds[2].Load("loadclip.wav", false), SOUND_E_DOWNLOAD);

        SoundClip startupSound;
        startupSound.EnsureSoundManager(reinterpret_cast<HWND>(0x1234));
        EXPECT_EQ(startupSound.Load("thx.wav", false), SOUND_E_DOWNLOAD);
        startupSound.SetListenerPosition(0, 0, 0);
        startupSound.SetListenerOrientation(0, 0, 1, 0, 1, 0);
        EXPECT_EQ(startupSound.Play(), SOUND_E_PLAY);

        sounds[0].SetSoundPosition(1, 2, 3);
        sounds[0].SetDistances(1, 100);
        EXPECT_EQ(sounds[0].Play(), SOUND_OK);
        EXPECT_EQ(sounds[1].Play(), SOUND_E_PLAY);
        EXPECT_EQ(sounds[2].Play(), SOUND_E_PLAY);
        // There is no listener, so the position and orientation calls above had to cope with a
        // null one.
        EXPECT_EQ(SoundClip::Manager()->listener, nullptr);
    }
    // The block has destroyed all the clips, and the manager goes with the last of them.
    EXPECT_EQ(SoundClip::Manager(), nullptr);
    EXPECT_TRUE(boxes.Boxes().empty());
}

}  // namespace
