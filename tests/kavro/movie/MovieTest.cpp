/*
 * Plays generated Ogg clips through CMovie onto a texture and checks the colour shown against the
 * frame due. clip() writes six one-colour frames at 10 a second, optionally with a 1 kHz tone, and
 * MovieTest opens them with a clock reading now_, so time moves only when a test sets it or, with
 * sound, as the offline device renders samples. show() lets the decoder catch up and uploads the
 * frame, and expectFrame reads the texture's centre back. Other tests spoil pages through pagesOf
 * and respoil, rewrite declared frame figures or limit address space, and check the refusal and
 * its text.
 */
#include "RenderFixture.h"
#include "SoundFixture.h"

#include "MovieWriter.h"
#include "movie/CMovie.h"
#include "movie/OggPackets.h"
#include "sound/CSoundDevice.h"
#include "support/AddressLimit.h"
#include "support/HostileFiles.h"

#include <kavro/ICamera.h>
#include <kavro/IRenderDevice.h>
#include <kavro/ISceneManager.h>
#include <kavro/ISceneSprite.h>
#include <kavro/ISprite3D.h>
#include <kavro/ITexture.h>

#include <ogg/ogg.h>
#include <sndfile.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// Memory running out is tested here: an allocation refused by an address-space limit answers null, as without
// the sanitizer.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}
#endif

namespace OrvaneTest
{
namespace
{

// Six frames at 10 per second: 100 ms each.
const std::vector<uint32_t> FrameColours{0xE01010, 0x10E010, 0x1010E0, 0xF0F0F0, 0x101010, 0xE0E010};
// At fpsNumerator 10 each of the six frames lasts 100 ms, which gives the clip's 600.
constexpr int FrameMs = 100;
constexpr int ClipMs = 600;
constexpr int ClipWidth = 64;
constexpr int ClipHeight = 48;
constexpr double ToneHertz = 1000.0;

// Frames take their colours from FrameColours by index; a soundSeconds of 0.2 gives sound shorter
// than the picture, as one test asks.
std::vector<uint8_t> clip(bool withTone, int frames = 6, double soundSeconds = 0.0)
{
    OrvaneTools::MovieSpec spec;
    spec.width = ClipWidth;
    spec.height = ClipHeight;
    spec.fpsNumerator = 10;
    spec.frames = frames;
    spec.pixel = OrvaneTools::ColourPerFrame(FrameColours);
    spec.toneHertz = withTone ? ToneHertz : 0.0;
    spec.soundSeconds = soundSeconds;
    return OrvaneTools::WriteMovie(spec);
}

// The Ogg pages of a file, in order, as byte ranges.
struct PageSpan
{
    size_t offset, length;
    int serial;
    bool startsPacket;
};

// The whole file goes to the sync layer in one buffer and pages come out in order; offsets are the
// running sum of page lengths, which matches the file only when pages follow one another from byte
// 0, as in written clips. startsPacket is false for a page that continues a packet from the page
// before.
std::vector<PageSpan> pagesOf(const std::vector<uint8_t>& bytes)
{
    std::vector<PageSpan> pages;
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* buffer = ogg_sync_buffer(&sync, long(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), buffer);
    ogg_sync_wrote(&sync, long(bytes.size()));
    ogg_page page;
    size_t offset = 0;
    while (ogg_sync_pageout(&sync, &page) == 1)
    {
        const size_t length = size_t(page.header_len + page.body_len);
        pages.push_back({offset, length, ogg_page_serialno(&page), !ogg_page_continued(&page)});
        offset += length;
    }
    ogg_sync_clear(&sync);
    return pages;
}

// Changes a page's body and sets its checksum again, so that only the codec can notice.
void respoil(std::vector<uint8_t>& bytes, const PageSpan& span, const std::function<void(uint8_t*)>& change)
{
    // The page is built over the bytes in place: an Ogg header is 27 fixed bytes plus one lacing
    // byte per segment, the count of which sits at byte 26, and the body follows.
    // ogg_page_checksum_set writes the new CRC into that header, so the page still passes the sync
    // layer.
    ogg_page page;
    page.header = bytes.data() + span.offset;
    page.header_len = 27 + page.header[26];
    page.body = page.header + page.header_len;
    page.body_len = long(span.length) - page.header_len;
    change(page.body);
    ogg_page_checksum_set(&page);
}

class MovieTest : public RenderFixture
{
protected:
    // RenderFixture::SetUp runs first because the sound device takes fileSystem_ and the texture
    // comes from device_; the offline device produces samples only when renderOffline is called.
    void SetUp() override
    {
        RenderFixture::SetUp();
        sound_ = new Kavro::CSoundDevice(fileSystem_, Kavro::CSoundDevice::Output::Offline);
        texture_ = device_->createTexture(ClipWidth, ClipHeight, 1, 0);
        ASSERT_NE(texture_, nullptr);
    }
    void TearDown() override
    {
        if (movie_) movie_->release();
        if (texture_) texture_->release();
        if (sound_) sound_->release();
        RenderFixture::TearDown();
    }

    // A player on the test's clock; with sound it plays through the offline device.
    Kavro::CMovie* open(std::vector<uint8_t> bytes, bool withDevice = true)
    {
        // The lambda returns now_, so the player's clock stands until a test moves it; withDevice
        // false hands the player a null sound device.
        movie_ = new Kavro::CMovie(fileSystem_, withDevice ? sound_ : nullptr, [this] { return now_; });
        EXPECT_EQ(movie_->openBytes(std::move(bytes)), 0);
        return movie_;
    }
    // Lets the decoder catch up with the clock and shows the frame due.
    void show()
    {
        // Twelve rounds of waiting and updating, more than the clip's six frames, give a decoder
        // behind the clock room to reach the due frame; a wait that returns false fails the test.
        for (int i = 0; i < 12; ++i)
        {
            ASSERT_TRUE(movie_->waitForDecoder(5000));
            ASSERT_EQ(movie_->updateFrame(texture_), 0);
        }
    }
    uint32_t shownColour()
    {
        // Every frame is one colour, so the centre pixel stands for the whole frame.
        readBack(texture_);
        return pixel(ClipWidth / 2, ClipHeight / 2);
    }
    void expectFrame(int index)
    {
        // Opaque alpha is added and the index wraps modulo six. A channel distance up to 12 is
        // allowed, since the colour passes through lossy coding and colour conversion.
        const uint32_t wanted = 0xFF000000u | FrameColours[size_t(index) % FrameColours.size()];
        const uint32_t got = shownColour();
        EXPECT_LE(ChannelDistance(got, wanted), 12)
            << "frame " << index << ": " << Hex(got) << " for " << Hex(wanted);
    }
    Stereo render(int milliseconds)
    {
        Stereo out;
        // At 44100 frames a second a millisecond is 44.1 frames, computed as ms × 441 / 10 and
        // doubled for two interleaved channels: 250 ms gives 11025 frames, 22050 samples.
        out.samples.resize(size_t(milliseconds) * 441 / 10 * 2);
        sound_->renderOffline(out.samples.data(), int(out.samples.size() / 2));
        return out;
    }

    int64_t now_ = 0;
    Kavro::CSoundDevice* sound_ = nullptr;
    Kavro::ITexture* texture_ = nullptr;
    Kavro::CMovie* movie_ = nullptr;
};

// Without sound the position is the clock itself, so 40 ms into each frame getPosition returns
// that exact time; at 610 ms play has stopped, the position holds at 600 and frame 5 remains.
TEST_F(MovieTest, EachFrameReachesTheTextureAtItsTime)
{
    Kavro::CMovie* movie = open(clip(false));
    EXPECT_EQ(movie->getWidth(), ClipWidth);
    EXPECT_EQ(movie->getHeight(), ClipHeight);
    EXPECT_EQ(movie->getDuration(), ClipMs);
    EXPECT_FALSE(movie->hasSound());
    // Before play the first frame stands.
    show();
    expectFrame(0);
    EXPECT_EQ(movie->play(0), 0);
    EXPECT_EQ(movie->isPlaying(), 1);
    for (int frame = 0; frame < 6; ++frame)
    {
        now_ = frame * FrameMs + 40;
        show();
        expectFrame(frame);
        EXPECT_EQ(movie->getPosition(), frame * FrameMs + 40);
    }
    // The end: the last frame stays and the movie reports itself stopped at its end.
    now_ = ClipMs + 10;
    show();
    expectFrame(5);
    EXPECT_EQ(movie->isPlaying(), 0);
    EXPECT_EQ(movie->getPosition(), ClipMs);
}

TEST_F(MovieTest, LoopsPausesSeeksAndSpeeds)
{
    Kavro::CMovie* movie = open(clip(false));
    struct Step
    {
        const char* what;
        std::function<void(Kavro::CMovie&, int64_t&)> act;
        int frame;   // shown afterwards
        int playing; // isPlaying afterwards
    } steps[] = {
        {"two passes", [](Kavro::CMovie& m, int64_t& t) { m.play(2), t = 0; }, 0, 1},
        {"second pass", [](Kavro::CMovie&, int64_t& t) { t = ClipMs + 250; }, 2, 1},
        {"after both", [](Kavro::CMovie&, int64_t& t) { t = 2 * ClipMs + 50; }, 5, 0},
        {"for ever", [](Kavro::CMovie& m, int64_t& t) { m.play(-1), t += 0; }, 0, 1},
        {"tenth pass", [](Kavro::CMovie&, int64_t& t) { t += 10 * ClipMs + 350; }, 3, 1},
        {"paused", [](Kavro::CMovie& m, int64_t&) { m.pause(); }, 3, 1},
        {"time passes", [](Kavro::CMovie&, int64_t& t) { t += 1000; }, 3, 1},
        {"resumed", [](Kavro::CMovie& m, int64_t& t) { m.resume(), t += 100; }, 4, 1},
        {"seek back", [](Kavro::CMovie& m, int64_t&) { m.seek(120); }, 1, 1},
        {"twice as fast", [](Kavro::CMovie& m, int64_t& t) { m.setSpeed(2.0f), t += 100; }, 3, 1},
        {"stop", [](Kavro::CMovie& m, int64_t&) { m.stop(); }, 0, 0},
        {"seek while stopped", [](Kavro::CMovie& m, int64_t&) { m.seek(450); }, 4, 0},
        {"play from there", [](Kavro::CMovie& m, int64_t& t) { m.play(0), t += 60; }, 5, 1},
    };
    // Traced: play(2) from 0; at 850 the second pass is 250 ms in, frame 2; at 1250 both passes
    // are over and frame 5 stays. play(-1) restarts at the current clock, so 6350 more (10 × 600 +
    // 350) is frame 3. Paused, 1000 ms change nothing; resumed plus 100 is 450, frame 4. seek(120)
    // is frame 1; at speed 2, 100 ms moves 200, to 320, frame 3. stop shows frame 0, seek(450)
    // shows 4, and play(0) plus 60 reaches 510, frame 5.
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        step.act(*movie, now_);
        show();
        expectFrame(step.frame);
        EXPECT_EQ(movie->isPlaying(), step.playing);
    }
    // A speed of 0 is refused with -1.
    EXPECT_EQ(movie->setSpeed(0.0f), -1);
}

// With sound the position follows rendered samples: 250 ms rendered with now_ at 0 puts it near
// 250, frame 2. From 50 ms in (441 × 5 frames) the left channel repeats every 44.1 frames (44100 /
// 1000) at an RMS of 0.5 / √2 ≈ 0.354, a sine of amplitude 0.5, and the right matches it. Volume
// 0.5 halves the RMS, a pause keeps output under 0.001 and holds the position at 340 or later, and
// 400 ms after resuming runs past 600, stopping on frame 5.
TEST_F(MovieTest, SoundIsTheClockAndReachesTheDevice)
{
    Kavro::CMovie* movie = open(clip(true));
    ASSERT_TRUE(movie->hasSound());
    EXPECT_EQ(movie->getDuration(), ClipMs);
    movie->play(0);
    const Stereo first = render(250);
    // The movie's time is the sound's: the test clock stands still.
    EXPECT_NEAR(movie->getPosition(), 250, 25);
    show();
    expectFrame(2);
    // A steady 1 kHz tone at the encoded level on both sides.
    const size_t from = 441 * 5, to = first.frames();
    EXPECT_NEAR(first.period(0, from, to), 44.1, 0.3);
    EXPECT_NEAR(first.rms(0, from, to), 0.5 / std::sqrt(2.0), 0.05);
    EXPECT_NEAR(first.rms(1, from, to), first.rms(0, from, to), 0.01);

    movie->setVolume(0.5f);
    const Stereo half = render(100);
    EXPECT_NEAR(half.rms(0, 441, half.frames()), 0.25 / std::sqrt(2.0), 0.03);

    movie->pause();
    // The 20 ms right after the pause are rendered and dropped, so only the output after them is
    // checked for silence.
    render(20);
    const Stereo paused = render(100);
    EXPECT_LT(paused.peak(0, 0, paused.frames()), 0.001);
    const int heldAt = movie->getPosition();
    EXPECT_EQ(movie->isPaused(), 1);
    movie->resume();
    render(400);
    EXPECT_EQ(movie->isPlaying(), 0) << "the sound ran out, so did the movie";
    EXPECT_GE(heldAt, 340);
    show();
    expectFrame(5);
}

// 0.2 s of tone under 600 ms of picture: the tone plays between 10 and 180 ms (441 × 18 frames),
// silence follows from 250 ms (441 × 25), and the rendered silence still carries the clock to 450
// ms, frame 4, with the movie playing.
TEST_F(MovieTest, SoundShorterThanThePictureIsPaddedWithSilence)
{
    Kavro::CMovie* movie = open(clip(true, 6, 0.2));
    ASSERT_TRUE(movie->hasSound());
    EXPECT_EQ(movie->getDuration(), ClipMs);
    movie->play(0);
    const Stereo out = render(450);
    EXPECT_GT(out.rms(0, 441, 441 * 18), 0.3);
    EXPECT_LT(out.peak(0, 441 * 25, out.frames()), 0.001);
    show();
    expectFrame(4);
    EXPECT_EQ(movie->isPlaying(), 1);
}

// 160 × 120 noise pixels over 20 frames fill many pages. Each refused file must fail to open and
// leave the player inert: width 0, play and updateFrame -1, not playing. Opening catches a byte
// flipped under a now wrong page checksum and a missing page, not only damaged headers.
TEST_F(MovieTest, DamagedFilesFailToOpenOrStopTheMovieCleanly)
{
    // Noise fills many pages.
    OrvaneTools::MovieSpec spec;
    spec.width = 160;
    spec.height = 120;
    spec.fpsNumerator = 10;
    spec.frames = 20;
    spec.toneHertz = ToneHertz;
    spec.pixel = [](int frame, int x, int y)
    { return uint32_t((x * 7919 + y * 104729 + frame * 31) * 2654435761u); };
    const std::vector<uint8_t> good = OrvaneTools::WriteMovie(spec);
    const std::vector<PageSpan> pages = pagesOf(good);
    ASSERT_GT(pages.size(), 6u);
    // A Theora data page halfway through that begins a packet (past the header pages of both streams).
    std::vector<size_t> framePages;
    // Pages with page 0's serial belong to the picture stream, and one that starts a packet holds
    // the start of a frame.
    for (size_t i = 4; i < pages.size(); ++i)
        if (pages[i].serial == pages[0].serial && pages[i].startsPacket) framePages.push_back(i);
    ASSERT_GE(framePages.size(), 3u);
    const size_t dataPage = framePages[framePages.size() / 2];

    struct Case
    {
        const char* what;
        std::function<std::vector<uint8_t>()> bytes;
    } refused[] = {
        {"empty", [] { return std::vector<uint8_t>(); }},
        {"not Ogg", [] { return std::vector<uint8_t>(4000, 0x5A); }},
        {"cut inside a page",
         [&] { return std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() - 7)); }},
        {"cut in half",
         [&] { return std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() / 2)); }},
        {"headers only",
         [&] { return std::vector<uint8_t>(good.begin(), good.begin() + long(pages[3].offset)); }},
        {"a byte flipped",
         [&]
         {
             std::vector<uint8_t> b = good;
             // Bit 0x40 flipped mid-body with no new checksum, so the page no longer passes the
             // sync layer's check.
             b[pages[dataPage].offset + pages[dataPage].length / 2] ^= 0x40;
             return b;
         }},
        {"a page missing",
         [&]
         {
             std::vector<uint8_t> b = good;
             b.erase(b.begin() + long(pages[dataPage].offset),
                     b.begin() + long(pages[dataPage].offset + pages[dataPage].length));
             return b;
         }},
        {"no picture stream",
         [&]
         {
             std::vector<uint8_t> b = good;
             // The Theora identification header's magic, spoilt under a valid checksum.
             respoil(b, pages[0], [](uint8_t* body) { body[2] ^= 0xFF; });
             return b;
         }},
    };
    for (const Case& c : refused)
    {
        SCOPED_TRACE(c.what);
        auto* movie = new Kavro::CMovie(fileSystem_, sound_, [this] { return now_; });
        EXPECT_EQ(movie->openBytes(c.bytes()), -1);
        EXPECT_EQ(movie->getWidth(), 0);
        EXPECT_EQ(movie->play(0), -1);
        EXPECT_EQ(movie->updateFrame(texture_), -1);
        EXPECT_EQ(movie->isPlaying(), 0);
        movie->release();
    }

    // A page whose checksum holds but whose packet is not a frame: found only while decoding.
    std::vector<uint8_t> spoilt = good;
    // Theora marks header packets by the top bit of the first byte, so a data packet with that bit
    // set is no frame; the checksum is renewed, and the damage surfaces only when decoding reaches
    // the page.
    respoil(spoilt, pages[dataPage], [](uint8_t* body) { body[0] |= 0x80; });
    Kavro::CMovie* movie = open(spoilt, false);
    ASSERT_NE(movie, nullptr);
    testing::internal::CaptureStderr();
    movie->play(-1);
    // The loop ends when the movie stops or after three clip lengths, then expects it stopped.
    for (now_ = 0; now_ < 3 * ClipMs && movie->isPlaying(); now_ += 50)
        show();
    EXPECT_EQ(movie->isPlaying(), 0);
    // The movie stops, and the terminal says why.
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("a frame does not decode (its Theora stream is damaged); it stops"),
              std::string::npos)
        << said;
    EXPECT_EQ(movie->updateFrame(texture_), 0);
}

// What a movie declares is checked before anything is made for it, and the refusal says why.
TEST_F(MovieTest, MoviesThatCannotBeShownAreRefusedWithTheirReason)
{
    // Rewrites the clip's declared frame size and rate; a sixth argument places the picture at
    // that x, as the last case does with 200.
    const auto declaring = [](uint32_t width, uint32_t height, uint32_t numerator, uint32_t denominator)
    {
        std::vector<uint8_t> bytes = clip(false);
        OrvaneTest::DeclareMovieFrames(bytes, width, height, numerator, denominator);
        return bytes;
    };
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* reason;
    } cases[] = {
        {"frames of 16384 x 16384", declaring(16384, 16384, 10, 1),
         "16384 x 16384 is larger than the largest picture"},
        {"frames of 8208 x 8208", declaring(8208, 8208, 10, 1),
         "8208 x 8208 is larger than the largest picture"},
        {"1/4294967295 frames a second", declaring(ClipWidth, ClipHeight, 1, 4294967295u), "longer than"},
        {"sound alone", OrvaneTest::SilentSound(SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 1, 44100),
         "sound but no picture"},
        {"not Ogg", std::vector<uint8_t>(4000, 0x5A), "not an Ogg file"},
        {"0/0 frames a second", declaring(ClipWidth, ClipHeight, 0, 0),
         "a frame rate of 0/0 frames a second"},
        {"a picture past the frame's right edge",
         []
         {
             std::vector<uint8_t> bytes = clip(false);
             OrvaneTest::DeclareMovieFrames(bytes, ClipWidth, ClipHeight, 10, 1, 200);
             return bytes;
         }(),
         "places a picture of 64 x 48 at 200, 0, which does not lie inside its frame of 64 x 48"},
    };
    // Each file is refused with its reason: 16384 and 8208 squared exceed the largest picture,
    // 1/4294967295 frames a second makes one frame longer than allowed, and 0/0 is named as such.
    // The duration reads 0 after each refusal.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto* movie = new Kavro::CMovie(fileSystem_, sound_, [this] { return now_; });
        EXPECT_EQ(movie->openBytes(c.bytes), -1);
        EXPECT_NE(movie->failure().find(c.reason), std::string::npos) << movie->failure();
        EXPECT_EQ(movie->getDuration(), 0);
        movie->release();
    }
    // The header changed within the limits still opens: only the declared figures were refused.
    auto* movie = new Kavro::CMovie(fileSystem_, sound_, [this] { return now_; });
    EXPECT_EQ(movie->openBytes(declaring(ClipWidth, ClipHeight, 10, 1)), 0);
    EXPECT_EQ(movie->getDuration(), ClipMs);
    movie->release();
}

// A movie whose decoder cannot be made for want of memory (a few movies of 8192 x 8192 alive at once) is refused as
// such, not as a file without a picture: the same file opens where memory allows.
TEST_F(MovieTest, AMovieWhoseDecoderRunsOutOfMemoryIsRefusedForThat)
{
    // 8192 × 8192 is within the largest picture, unlike 8208, so only memory can stop this file.
    std::vector<uint8_t> large = clip(true);
    OrvaneTest::DeclareMovieFrames(large, 8192, 8192, 10, 1);
    // The decoder's module is loaded here, not in the child.
    auto* opened = new Kavro::CMovie(fileSystem_, nullptr, [this] { return now_; });
    EXPECT_EQ(opened->openBytes(clip(false)), 0);
    opened->release();

    // Under a limit of 64 << 20 = 67,108,864 bytes, one plane of 8192 × 8192 bytes already takes
    // it all, so the decoder cannot be made. The lambda returns code and failure as one string,
    // the form in which the result leaves the limited run.
    const std::string failure = OrvaneTest::UnderAddressLimit(64LL << 20, [&] {
        auto* movie = new Kavro::CMovie(fileSystem_, nullptr, [this] { return now_; });
        const int result = movie->openBytes(large);
        const std::string said = std::to_string(result) + ": " + movie->failure();
        movie->release();
        return said;
    });
    EXPECT_EQ(failure, "-1: not enough memory to decode its frames of 8192 x 8192");
}

// Captured runs on the fixed clock show the same frames every time: paced by the frame, a movie with sound
// keeps the given clock, and the frame due is decoded before it is shown, without waiting for it outside.
TEST_F(MovieTest, PacedByTheFrameAMovieWithSoundShowsTheFrameOfTheClock)
{
    // With Pacing::ByFrame no waitForDecoder is called: updateFrame decodes the due frame itself,
    // and though the clip has sound, nothing is rendered, so the position follows now_ exactly.
    movie_ = new Kavro::CMovie(
        fileSystem_, sound_, [this] { return now_; }, Kavro::CMovie::Pacing::ByFrame);
    ASSERT_EQ(movie_->openBytes(clip(true)), 0);
    ASSERT_TRUE(movie_->hasSound());
    movie_->play(0);
    for (int frame = 0; frame < 6; ++frame)
    {
        SCOPED_TRACE(frame);
        now_ = frame * FrameMs + 40;
        ASSERT_EQ(movie_->updateFrame(texture_), 0);
        expectFrame(frame);
        EXPECT_EQ(movie_->getPosition(), frame * FrameMs + 40);
    }
    now_ = ClipMs + 10;
    ASSERT_EQ(movie_->updateFrame(texture_), 0);
    EXPECT_EQ(movie_->isPlaying(), 0);
    expectFrame(5);
}

// A noisy frame is larger than one Ogg page can hold, so its packet runs over pages that end no packet:
// the written clip must keep them in order and open.
TEST_F(MovieTest, GeneratedClipWithFramesOverSeveralPagesOpens)
{
    // 480 × 272 noise pixels make frames too large for one page, whose body holds at most 255 ×
    // 255 = 65025 bytes, so some pages continue a packet; ScanOggPages must still find both
    // streams.
    OrvaneTools::MovieSpec spec;
    spec.width = 480;
    spec.height = 272;
    spec.fpsNumerator = 10;
    spec.frames = 3;
    spec.toneHertz = ToneHertz;
    spec.pixel = [](int frame, int x, int y)
    { return uint32_t((x * 7919 + y * 104729 + frame * 31) * 2654435761u); };
    const std::vector<uint8_t> bytes = OrvaneTools::WriteMovie(spec);
    size_t continued = 0;
    for (const PageSpan& page : pagesOf(bytes))
        continued += page.startsPacket ? 0 : 1;
    ASSERT_GT(continued, 0u) << "no frame spans pages: the case is not exercised";
    std::vector<Kavro::OggStreamSummary> streams;
    EXPECT_TRUE(Kavro::ScanOggPages(bytes.data(), bytes.size(), streams));
    EXPECT_EQ(streams.size(), 2u);
    auto* movie = new Kavro::CMovie(fileSystem_, nullptr, [this] { return now_; });
    EXPECT_EQ(movie->openBytes(std::vector<uint8_t>(bytes)), 0);
    EXPECT_EQ(movie->getWidth(), 480);
    movie->release();
}

// A missing name fails with a message on stderr, and a second open on one player is refused.
// updateFrame(nullptr) writes the texture bound by setTexture, which at 330 ms shows frame 3;
// movie_ holds the player so TearDown releases it.
TEST_F(MovieTest, OpensThroughTheFileSystemAndWritesTheBoundTexture)
{
    const std::vector<uint8_t> bytes = clip(false);
    std::ofstream(directory_ / "op.ogv", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    auto* movie = new Kavro::CMovie(fileSystem_, nullptr, [this] { return now_; });
    movie_ = movie;
    testing::internal::CaptureStderr();
    EXPECT_EQ(movie->open("missing.ogv", 0), -1);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("cannot load \"missing.ogv\""), std::string::npos) << said;
    ASSERT_EQ(movie->open("op.ogv", 0), 0);
    EXPECT_EQ(movie->open("op.ogv", 0), -1) << "a player opens once";
    EXPECT_EQ(movie->setTexture(texture_), 0);
    movie->play(0);
    now_ = 330;
    for (int i = 0; i < 12; ++i)
    {
        ASSERT_TRUE(movie->waitForDecoder(5000));
        ASSERT_EQ(movie->updateFrame(nullptr), 0);
    }
    expectFrame(3);
    EXPECT_GE(movie->framesShown(), 1);
    EXPECT_EQ(movie->setTexture(nullptr), 0);
}

// The orthographic camera spans the screen at one unit a pixel, looking along +z from -10, and the
// pixel read is the quad's centre, half the clip away from the screen's centre in each direction.
// At 150 and 450 ms frames 1 and 4 are due, and the scene node is added before every render. The
// movie released before its texture still lets the scene render.
TEST_F(MovieTest, SpriteOverAMovieTextureShowsTheFrameDueWhenTheSceneDrawsIt)
{
    Kavro::ITexture* frames = device_->createMovieTexture(ClipWidth, ClipHeight);
    ASSERT_NE(frames, nullptr);
    Kavro::CMovie* movie = open(clip(false), false);
    movie->setTexture(frames);
    Kavro::ISprite3D* sprite = device_->createSprite3D(1, frames);
    ASSERT_NE(sprite, nullptr);
    const uint8_t white[4] = {255, 255, 255, 255};
    sprite->begin(1, 0);
    sprite->drawQuad(Kavro::Matrix4x4(), {float(ClipWidth), float(ClipHeight)}, white,
                     {0.0f, 0.0f, float(ClipWidth), float(ClipHeight)});
    sprite->end();
    Kavro::ISceneManager* scene = device_->getSceneManager();
    Kavro::ISceneSprite* placed = scene->addSprite3D(sprite);
    ASSERT_NE(placed, nullptr);
    // One unit per pixel: the quad's top-left corner at the middle of the screen.
    Kavro::ICamera* camera = device_->createCamera();
    camera->setOrtho(float(ScreenWidth), float(ScreenHeight), 0.5f, 100.0f);
    camera->setLookAt({0.0f, 0.0f, -10.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
    camera->update();
    scene->setCamera(camera);
    scene->setLightColor({1.0f, 1.0f, 1.0f, 1.0f});
    movie->play(0);
    for (int frame : {1, 4})
    {
        now_ = frame * FrameMs + FrameMs / 2;
        for (int i = 0; i < 12; ++i)
        {
            ASSERT_TRUE(movie->waitForDecoder(5000));
            ASSERT_EQ(scene->addSceneNode(placed->getSceneNode()), 0);
            ASSERT_EQ(scene->renderScene(), 0);
        }
        readBack();
        const uint32_t wanted = 0xFF000000u | FrameColours[size_t(frame)];
        const uint32_t got = pixel(ScreenWidth / 2 + ClipWidth / 2, ScreenHeight / 2 + ClipHeight / 2);
        EXPECT_LE(ChannelDistance(got, wanted), 12)
            << "frame " << frame << ": " << Hex(got) << " for " << Hex(wanted);
    }
    scene->setCamera(nullptr);
    camera->release();
    // The movie may go first: the texture forgets it.
    movie_->release();
    movie_ = nullptr;
    scene->addSceneNode(placed->getSceneNode());
    EXPECT_EQ(scene->renderScene(), 0);
    placed->release();
    sprite->release();
    frames->release();
}

} // namespace
} // namespace OrvaneTest
