/*
 * Runs the SDL device against a real mixer, once with SDL's dummy driver and once with a driver
 * that cannot exist. The first test goes through the Audio front end and compares its state with
 * SDL_mixer's own channel count. The second calls the device directly and checks that failure to
 * open stays quiet after one warning.
 */
#include "platform/audio/sdl_audio.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdlib>

#include "platform/audio/audio.h"
#include "platform/base/log.h"
#include "tests/platform/audio/wav_file.h"

namespace qm {
namespace {

TEST(SdlAudio, PlaysAGeneratedWavOnTheDummyDriver) {
    // SDL reads this variable when audio is initialised, so it must be set before the device
    // opens.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    test::TempAssets assets;
    test::WriteWav(assets.root / "Sounds" / "tone.wav", 22050, 1, 0.5);
    const AudioClipRef clip = AudioClip::Load("Sounds/tone");
    ASSERT_TRUE(clip);

    Audio::Install(std::make_unique<SdlAudioDevice>());
    // The cast holds because this very type was installed on the line before.
    auto& device = static_cast<SdlAudioDevice&>(Audio::Device());
    if (!device.Open()) {
        Audio::Install(nullptr);
        GTEST_SKIP() << "no audio device, not even SDL's dummy driver";
    }
    Mix_Chunk* chunk = device.Chunk(*clip);
    ASSERT_NE(chunk, nullptr);
    EXPECT_GT(chunk->alen, 0u);

    Audio::PlayOneShot(clip, 0.5f);
    {
        AudioSource music;
        music.SetClip(clip);
        music.SetLoop(true);
        music.SetVolume(0.3f);
        music.Play();
        EXPECT_TRUE(music.IsPlaying());
        // The clip lasts half a second so that the one-shot is still sounding at both channel
        // counts.
        EXPECT_EQ(Mix_Playing(-1), 2);  // the one-shot and the source
        music.Pause();
        EXPECT_FALSE(music.IsPlaying());
        music.UnPause();
        EXPECT_TRUE(music.IsPlaying());
    }
    EXPECT_EQ(Mix_Playing(-1), 1);  // the source stopped with its owner
    Audio::Shutdown();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

TEST(SdlAudio, WithoutADeviceWarnsOnceAndPlaysSilently) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    test::TempAssets assets;
    test::WriteWav(assets.root / "Sounds" / "tone.wav", 22050, 1, 0.1);
    const AudioClipRef clip = AudioClip::Load("Sounds/tone");
    Log::SetEcho(false);
    Log::Capture log;
    {
        SdlAudioDevice device;
        device.PlayOneShot(*clip, 1.0f);
        device.PlayOneShot(*clip, 1.0f);
        device.PlaySource(1, *clip, 1.0f, true);
        EXPECT_FALSE(device.SourceFinished(1));  // still "playing" for the game's logic
        EXPECT_FALSE(device.Open());
    }
    Log::SetEcho(true);
    // Three play calls and an explicit Open all meet the missing driver, yet they share one
    // warning.
    EXPECT_EQ(log.Count(LogLevel::Warning), 1);
    EXPECT_EQ(log.Entries().size(), 1u);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

}  // namespace
}  // namespace qm
