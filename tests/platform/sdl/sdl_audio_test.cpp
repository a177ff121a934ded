// The SDL audio device: the mixer library is loaded by the first sound, not before; it plays
// on SDL's dummy driver; without a device it warns once and stays silent.
#include "platform/sdl/sdl_audio.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/audio/audio.h"
#include "platform/base/log.h"
#include "tests/platform/audio/wav_file.h"

namespace qm {
namespace {

// Whether the mixer library is mapped into this process (this test program does not link it).
bool MixerLoaded() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("libSDL2_mixer") != std::string::npos) return true;
    return false;
}

TEST(SdlAudio, TheMixerIsLoadedByTheFirstSoundNotBefore) {
    if (!std::ifstream("/proc/self/maps")) GTEST_SKIP() << "no /proc to look in";
    if (MixerLoaded()) GTEST_SKIP() << "an earlier test in this process played a sound";
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    test::TempAssets assets;
    test::WriteWav(assets.root / "Sounds" / "tone.wav", 22050, 1, 0.1);
    const AudioClipRef clip = AudioClip::Load("Sounds/tone");
    ASSERT_TRUE(clip);
    SdlAudioDevice device;
    EXPECT_FALSE(MixerLoaded());  // installed, nothing played yet
    device.PlayOneShot(*clip, 1.0f);
    if (!device.Open()) GTEST_SKIP() << "no audio device, not even SDL's dummy driver";
    EXPECT_TRUE(MixerLoaded());
}

TEST(SdlAudio, PlaysAGeneratedWavOnTheDummyDriver) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    test::TempAssets assets;
    test::WriteWav(assets.root / "Sounds" / "tone.wav", 22050, 1, 0.5);
    const AudioClipRef clip = AudioClip::Load("Sounds/tone");
    ASSERT_TRUE(clip);

    Audio::Install(std::make_unique<SdlAudioDevice>());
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
        EXPECT_EQ(device.ChannelsPlaying(), 2);  // the one-shot and the source
        music.Pause();
        EXPECT_FALSE(music.IsPlaying());
        music.UnPause();
        EXPECT_TRUE(music.IsPlaying());
    }
    EXPECT_EQ(device.ChannelsPlaying(), 1);  // the source stopped with its owner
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
    EXPECT_EQ(log.Count(LogLevel::Warning), 1);
    EXPECT_EQ(log.Entries().size(), 1u);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

}  // namespace
}  // namespace qm
