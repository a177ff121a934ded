/*
 * Checks how a clip gets its length and file, and how sources and one-shots reach the playing
 * device. The clip tests write small sound files into a temporary asset root, some of them headers
 * built byte by byte, and load them through AudioClip. The source tests need no files: their
 * fixture installs a silent device and hands over clips that carry just a name. Calls go through
 * Audio and AudioSource, and the tests then read what the device recorded.
 */
#include "platform/audio/audio.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <vector>

#include "platform/audio/silent_audio.h"
#include "platform/base/log.h"
#include "tests/platform/audio/wav_file.h"

namespace qm {
namespace {
namespace fs = std::filesystem;
using State = SilentAudioDevice::SourceState;

void WriteBytes(const fs::path& file, const std::vector<uint8_t>& bytes) {
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// An Ogg page with no valid checksum: the length reader only looks at headers.
std::vector<uint8_t> OggPage(uint64_t granule, const std::vector<uint8_t>& packet) {
    // Bytes 6 to 13 take the granule position with the low byte first, and the fields from 14 to
    // 25 stay zero. Byte 26 says one segment follows, and its length goes into a single byte, so a
    // packet must stay under 255 bytes: 255 would mean that it continues in another segment.
    std::vector<uint8_t> page = {'O', 'g', 'g', 'S', 0, 0};
    for (int i = 0; i < 8; ++i)
        page.push_back(static_cast<uint8_t>(granule >> (8 * i)));
    page.resize(26, 0);
    page.push_back(1);
    page.push_back(static_cast<uint8_t>(packet.size()));
    page.insert(page.end(), packet.begin(), packet.end());
    return page;
}

TEST(AudioClip, LengthFromHeaders) {
    test::TempAssets assets;
    const fs::path dir = assets.root / "Sounds";
    test::WriteWav(dir / "mono.wav", 8000, 1, 0.5);
    test::WriteWav(dir / "stereo.wav", 44100, 2, 1.25);

    // FLAC: STREAMINFO with 48 kHz and 96000 samples.
    std::vector<uint8_t> flac = {'f', 'L', 'a', 'C', 0x80, 0, 0, 34};
    // The 0x80 above marks the last metadata block, of type 0 (STREAMINFO), and the three bytes
    // after it give this block's length, 34.
    std::vector<uint8_t> info(34, 0);
    const uint32_t rate = 48000;
    // The sample rate is a 20-bit field, high bits first. 48000 is 0x0BB80, so these bytes become
    // 0x0B and 0xB8, and the last four bits (0) share the next byte with the channel count.
    info[10] = rate >> 12 & 0xFF;
    info[11] = rate >> 4 & 0xFF;
    info[12] = static_cast<uint8_t>((rate & 0x0F) << 4 | 1 << 1);     // + channels-1, bps bits
    // Read high byte first, 0x00017700 is 96000 samples, which at 48000 Hz gives the expected 2
    // seconds.
    info[14] = 0, info[15] = 0x01, info[16] = 0x77, info[17] = 0x00;  // 96000
    flac.insert(flac.end(), info.begin(), info.end());
    WriteBytes(dir / "two.flac", flac);

    // Ogg Vorbis at 22050 Hz whose last page ends at sample 66150 (3 s).
    std::vector<uint8_t> vorbisId = {1, 'v', 'o', 'r', 'b',  'i',  's', 0,
                                     0, 0,   0,   1,   0x22, 0x56, 0,   0};
    // The rate above is stored low byte first: 0x22, 0x56 is 0x5622, or 22050. Padding brings the
    // packet to the 30 bytes of a full identification header.
    vorbisId.resize(30, 0);
    auto ogg = OggPage(0, vorbisId);
    // A granule position of all ones means that no packet ends on this page, so it must not be
    // taken for a sample count.
    const auto middle = OggPage(~uint64_t{0}, std::vector<uint8_t>(40, 7));
    const auto last = OggPage(66150, std::vector<uint8_t>(40, 9));
    ogg.insert(ogg.end(), middle.begin(), middle.end());
    ogg.insert(ogg.end(), last.begin(), last.end());
    WriteBytes(dir / "three.ogg", ogg);

    // Seven bytes are too few for a page header, and the noise file has no RIFF tag. Both clips
    // must still load, with length 0.
    WriteBytes(dir / "junk.ogg", {'O', 'g', 'g', 'S', 1, 2, 3});
    WriteBytes(dir / "noise.wav", std::vector<uint8_t>(100, 0x55));

    const struct {
        const char* path;
        float length;
    } cases[] = {{"Sounds/mono", 0.5f},  {"Sounds/stereo", 1.25f}, {"Sounds/two", 2.0f},
                 {"Sounds/three", 3.0f}, {"Sounds/junk", 0.0f},    {"Sounds/noise", 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const AudioClipRef clip = AudioClip::Load(c.path);
        ASSERT_TRUE(clip);
        EXPECT_EQ(clip->name, c.path);
        EXPECT_FLOAT_EQ(clip->length, c.length);
    }
}

TEST(AudioClip, PrefersOggAndReportsAMissingClip) {
    test::TempAssets assets;
    test::WriteWav(assets.root / "Sounds" / "click.wav", 8000, 1, 0.1);
    test::WriteWav(assets.root / "Sounds" / "click.ogg", 8000, 1, 0.1);  // content is not checked
    // With both files present under one name, the .ogg is the one chosen.
    EXPECT_EQ(AudioClip::Load("Sounds/click")->file, assets.root / "Sounds" / "click.ogg");

    // Two warnings are expected here, so echo is off while they are made. The setting is global
    // and has to be turned on again.
    Log::SetEcho(false);
    Log::Capture log;
    EXPECT_FALSE(AudioClip::Load("Sounds/none"));
    EXPECT_FALSE(AudioClip::Load("../Sounds/click"));
    Log::SetEcho(true);
    EXPECT_TRUE(log.Contains("Audio clip not found: Sounds/none"));
    // The path that climbs out with ".." is refused with a warning of its own, which makes two.
    EXPECT_EQ(log.Count(LogLevel::Warning), 2);
}

class SilentAudioTest : public ::testing::Test {
protected:
    // The members are initialised before this body runs, so both clips exist when they get their
    // names.
    SilentAudioTest() : device(Audio::InstallSilent()) {
        click->name = "Sounds/click";
        music->name = "Sounds/music";
    }
    // The device is global state, so it is taken out again after each test.
    ~SilentAudioTest() override { Audio::Install(nullptr); }
    SilentAudioDevice& device;
    std::shared_ptr<AudioClip> click = std::make_shared<AudioClip>();
    std::shared_ptr<AudioClip> music = std::make_shared<AudioClip>();
};

TEST_F(SilentAudioTest, OneShotsAreRecordedWithTheirVolume) {
    Audio::PlayOneShot(*click);
    Audio::PlayOneShot(click, 0.5f);
    Audio::PlayOneShot(AudioClipRef{}, 1.0f);  // nothing to play
    Audio::PlayOneShot(*music, 3.0f);          // volumes stop at 1
    // Four calls leave three records: the empty reference adds none, and 3.0 is recorded as 1.0.
    EXPECT_EQ(device.OneShots(),
              (std::vector<SilentAudioDevice::OneShot>{
                  {"Sounds/click", 1.0f}, {"Sounds/click", 0.5f}, {"Sounds/music", 1.0f}}));
}

TEST_F(SilentAudioTest, LoopingSourceFollowsPlayPauseStopAndVolume) {
    AudioSource source;
    source.Play();  // no clip yet: nothing happens
    EXPECT_FALSE(source.IsPlaying());
    EXPECT_FALSE(device.FindSource(source.Id()));

    source.SetClip(music);
    source.SetLoop(true);
    source.SetVolume(0.3f);
    EXPECT_FALSE(device.FindSource(source.Id()));  // settings alone play nothing
    source.Play();
    EXPECT_TRUE(source.IsPlaying());
    source.SetVolume(0.0f);  // muting keeps the track running
    EXPECT_TRUE(source.IsPlaying());
    source.SetVolume(-1.0f);
    EXPECT_EQ(source.Volume(), 0.0f);
    source.SetVolume(0.3f);
    source.Pause();
    EXPECT_FALSE(source.IsPlaying());
    EXPECT_TRUE(source.IsPaused());
    source.UnPause();
    EXPECT_TRUE(source.IsPlaying());
    source.Stop();
    EXPECT_FALSE(source.IsPlaying());

    using S = SilentAudioDevice::Source;
    // Each entry is the source's whole state after one call, starting with Play. The two equal
    // muted entries come from SetVolume(0) and SetVolume(-1), which is clamped to 0 but still
    // recorded. The last field, the number of starts, stays 1 because UnPause resumes the track
    // without starting it again.
    const std::vector<std::pair<AudioSourceId, S>> expected = {
        {source.Id(), S{"Sounds/music", 0.3f, true, State::Playing, 1}},
        {source.Id(), S{"Sounds/music", 0.0f, true, State::Playing, 1}},
        {source.Id(), S{"Sounds/music", 0.0f, true, State::Playing, 1}},
        {source.Id(), S{"Sounds/music", 0.3f, true, State::Playing, 1}},
        {source.Id(), S{"Sounds/music", 0.3f, true, State::Paused, 1}},
        {source.Id(), S{"Sounds/music", 0.3f, true, State::Playing, 1}},
        {source.Id(), S{"Sounds/music", 0.3f, true, State::Stopped, 1}},
    };
    EXPECT_EQ(device.SourceHistory(), expected);
}

TEST_F(SilentAudioTest, PlayRestartsAndDestructionStops) {
    AudioSourceId id = 0;
    {
        AudioSource source;
        // The id is copied out because the device is asked about the source after the source is
        // gone.
        id = source.Id();
        source.SetClip(music);
        source.Play();
        source.Play();
        ASSERT_TRUE(device.FindSource(id));
        // Play on a source that is already playing begins the clip again, so it counts as a second
        // start.
        EXPECT_EQ(device.FindSource(id)->starts, 2);
        EXPECT_EQ(device.FindSource(id)->state, State::Playing);
    }
    // The device keeps the record of a destroyed source, and its id is not given to the next one.
    EXPECT_EQ(device.FindSource(id)->state, State::Stopped);
    AudioSource other;
    EXPECT_NE(other.Id(), id);
}

TEST_F(SilentAudioTest, SourceWithoutLoopEndsWithItsClip) {
    AudioSource source;
    source.SetClip(click);
    source.Play();
    EXPECT_TRUE(source.IsPlaying());
    // FinishSource stands for the clip reaching its end, so the test need not wait for it.
    device.FinishSource(source.Id());
    EXPECT_FALSE(source.IsPlaying());

    source.SetLoop(true);
    source.Play();
    device.FinishSource(source.Id());  // a looping clip has no end
    EXPECT_TRUE(source.IsPlaying());
}

}  // namespace
}  // namespace qm
