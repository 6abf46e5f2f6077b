// Converting to every format and depth: what JUCE and, independently, sox read back, the
// dither rule, a lossless 24-bit FLAC copy, rounding without bias, progress in 65536-frame
// blocks and byte-identical repeats.

#include "engine/object/convert_test_support.h"

namespace
{
// Converts generated sources through vantelo_convert_file and compares the result with the source,
// with a second decoder or with another conversion. The parameterised test takes each FormatCase
// through one format and depth; the tests after it look at single properties, such as dither on
// silence or the mean rounding error. Each test uses a folder of its own, so they share no files.
// Sample comparisons cover only the common part of two buffers and ignore missing frames or
// channels, so sizes need checks of their own.
struct FormatCase
{
    int format;
    int bits;
    int fileBits; // depth stored in the file; 0 for convert_test::Ogg Vorbis
    bool isFloat; // as JUCE's reader reports it
    float tolerance; // largest difference from the source; negative: lossy
};

// Gives names such as wav_20, used for both the test and its folder. They must be unique per row
// and hold only letters, digits and underscores, as GoogleTest requires.
std::string label (const FormatCase& c)
{
    return std::string (convert_test::extension (c.format)) + "_" + std::to_string (c.bits);
}

std::string formatCaseName (const ::testing::TestParamInfo<FormatCase>& info)
{
    return label (info.param);
}

class ConvertEveryFormat : public ::testing::TestWithParam<FormatCase>
{};

// The distance between neighbouring sample values when full scale is 1: 2^-15 at 16 bits and 2^-23
// at 24. Both are powers of two and so exact as floats.
constexpr float kLsb16 = 1.0f / 32768.0f, kLsb24 = 1.0f / 8388608.0f;
} // namespace

TEST_P (ConvertEveryFormat, RoundTripsThroughJuceAndSox)
{
    const FormatCase c = GetParam();
    const auto dir = fixtures::freshFolder ("convert_" + label (c));
    const int rate = 22050, frames = 22050;
    const std::string source = convert_test::floatSource (dir, "source.wav", rate, 2, frames);
    const std::string out = dir + "/out." + convert_test::extension (c.format);
    ASSERT_EQ (vantelo_convert_file (source.c_str(), out.c_str(), c.format, c.bits, nullptr, nullptr), 0);
    // Checked before sox runs, because decodeWithSox puts a temporary file into this same folder.
    EXPECT_EQ (convert_test::folderEntries (dir),
               (std::vector<std::string> { "out." + std::string (convert_test::extension (c.format)), "source.wav" }));

    // The source goes through the same reader as the result, so both sides are float buffers on
    // the same scale.
    const convert_test::Decoded original = convert_test::readBack (source);
    const convert_test::Decoded juce = convert_test::readBack (out);
    ASSERT_TRUE (juce.ok);
    EXPECT_EQ (juce.rate, rate);
    EXPECT_EQ (juce.channels, 2);
    EXPECT_EQ (juce.samples.getNumSamples(), frames);
    EXPECT_EQ (juce.isFloat, c.isFloat);
    if (c.fileBits > 0)
    {
        EXPECT_EQ (juce.bits, c.fileBits);
    }

    const convert_test::Decoded sox = convert_test::decodeWithSox (out);
    ASSERT_TRUE (sox.ok) << "sox cannot read " << out;
    EXPECT_EQ (sox.rate, rate);
    EXPECT_EQ (sox.channels, 2);
    EXPECT_EQ (sox.samples.getNumSamples(), frames);
    if (c.fileBits > 0)
    {
        EXPECT_EQ (convert_test::output ({ "soxi", "-b", out }), std::to_string (c.fileBits));
    }

    // The sign of the tolerance picks the kind of check. Zero still belongs here and demands
    // equality, as for the 32-bit float WAV.
    if (c.tolerance >= 0.0f)
    {
        EXPECT_LE (convert_test::largestDifference (juce.samples, original.samples), c.tolerance);
        // The limit is about eight 24-bit steps, but only a thirtieth of a 16-bit step.
        EXPECT_LE (convert_test::largestDifference (sox.samples, juce.samples), 1e-6f); // two decoders, one file
    }
    else
    {
        // Lossy audio is judged by its waveform. Correlation ignores a change of level but drops
        // when the signal is shifted in time, so a decoder delay would show.
        EXPECT_GT (convert_test::correlation (juce.samples, original.samples), 0.95);
        // Both buffers come from the same encoded file and differ only by decoder, hence the much
        // tighter limit.
        EXPECT_GT (convert_test::correlation (sox.samples, juce.samples), 0.999);
    }
}

// In sample values, 2.5 steps at 16 bits are about 7.6e-5 and 1.5 steps about 4.6e-5.
INSTANTIATE_TEST_SUITE_P (Convert, ConvertEveryFormat,
                          ::testing::Values (FormatCase { convert_test::Wav, 16, 16, false, 2.5f * kLsb16 },
                                             FormatCase { convert_test::Wav, 24, 24, false, 2.5f * kLsb24 },
                                             FormatCase { convert_test::Wav, 32, 32, true, 0.0f }, // float, exact
                                             FormatCase { convert_test::Wav, 20, 24, false, 2.5f * kLsb24 }, // any other depth means 24
                                             FormatCase { convert_test::Flac, 16, 16, false, 1.5f * kLsb16 },
                                             FormatCase { convert_test::Flac, 24, 24, false, 1.5f * kLsb24 },
                                             FormatCase { convert_test::Flac, 32, 24, false, 1.5f * kLsb24 }, // FLAC stops at 24
                                             FormatCase { convert_test::Ogg, 16, 0, true, -1.0f }, // JUCE decodes Vorbis as float
                                             FormatCase { convert_test::Aiff, 16, 16, false, 2.5f * kLsb16 },
                                             FormatCase { convert_test::Aiff, 24, 24, false, 2.5f * kLsb24 }),
                          formatCaseName);

TEST (Convert, EveryIntegerExportCarriesDitherButA24BitFlacCopy)
{
    const auto dir = fixtures::freshFolder ("convert_dither");
    // An amplitude of 0 makes floatSource write plain zeros, so a nonzero sample in the output was
    // added by the conversion.
    const std::string silence = convert_test::floatSource (dir, "silence.wav", 8000, 1, 8000, 0.0f);
    struct Case
    {
        int format, bits;
        bool dithered;
    };
    for (const Case c : { Case { convert_test::Wav, 16, true },
                          Case { convert_test::Wav, 24, true },
                          Case { convert_test::Wav, 32, false },
                          Case { convert_test::Aiff, 16, true },
                          Case { convert_test::Aiff, 24, true },
                          Case { convert_test::Flac, 16, true },
                          Case { convert_test::Flac, 24, false } })
    {
        SCOPED_TRACE (std::string (convert_test::extension (c.format)) + " " + std::to_string (c.bits));
        // The name depends on the format alone, so the WAV rows overwrite one file in turn; each
        // result is read before the next conversion.
        const std::string out = dir + "/out." + convert_test::extension (c.format);
        ASSERT_EQ (vantelo_convert_file (silence.c_str(), out.c_str(), c.format, c.bits, nullptr, nullptr), 0);
        const convert_test::Decoded back = convert_test::readBack (out);
        ASSERT_EQ (back.samples.getNumSamples(), 8000);
        const float peak = back.samples.getMagnitude (0, 8000);
        if (c.dithered)
        {
            EXPECT_GT (peak, 0.0f);
            // Triangular dither on a zero sample rounds to -1, 0 or 1 step, so at 16 bits the peak
            // may reach 1/32768 and no more.
            EXPECT_LE (peak, c.bits == 16 ? kLsb16 : kLsb24); // at most one step
        }
        else
            EXPECT_EQ (peak, 0.0f);
    }
}

TEST (Convert, A24BitFlacHoldsExactlyThe24BitSamples)
{
    // Loud positive samples are where a conversion through 32-bit values scaled by
    // 2^31 - 1 and shifted down lost a step.
    const auto dir = fixtures::freshFolder ("convert_flac_lossless");
    const std::string source = dir + "/source.wav", flac = dir + "/copy.flac";
    // The source itself is stored at 24 bits, so it has no finer detail that a 24-bit copy would
    // have to round. The two channels carry different tones, so swapped channels would show as
    // well.
    ASSERT_TRUE (fixtures::run (
        { "sox", "-n", "-r", "44100", "-c", "2", "-b", "24", source, "synth", "1", "sine", "440", "sine", "330", "vol", "0.95" }));
    ASSERT_EQ (vantelo_convert_file (source.c_str(), flac.c_str(), convert_test::Flac, 24, nullptr, nullptr), 0);
    const convert_test::Decoded original = convert_test::readBack (source), copy = convert_test::readBack (flac),
                                bySox = convert_test::decodeWithSox (flac);
    ASSERT_EQ (copy.samples.getNumSamples(), 44100);
    // Makes sure the loud range is really reached; with a quiet source the exact comparison could
    // pass without testing it.
    ASSERT_GT (original.samples.getMagnitude (0, 44100), 0.9f);
    // A 24-bit sample fits into a float without rounding, so a difference of exactly 0 can be
    // demanded.
    EXPECT_EQ (convert_test::largestDifference (copy.samples, original.samples), 0.0f);
    EXPECT_EQ (convert_test::largestDifference (bySox.samples, original.samples), 0.0f);
}

TEST (Convert, SixteenBitExportsDitherAlikeAndRoundWithoutBias)
{
    // A slow ramp between the steps: the mean error of a depth's rounding is its bias
    // (half a step low when a conversion floors instead of rounding).
    const auto dir = fixtures::freshFolder ("convert_bias");
    const int frames = 65536;
    std::vector<float> ramp (static_cast<size_t> (frames));
    // Neighbouring samples are 0.6 / 65536 apart, which is 0.3 of a 16-bit step and 76.8 steps at
    // 24 bits. The values therefore fall at many positions between two steps, and their rounding
    // errors can average out.
    for (int i = 0; i < frames; ++i)
        ramp[static_cast<size_t> (i)] = -0.3f + 0.6f * static_cast<float> (i) / frames + 1.0e-6f;
    const std::string source = dir + "/ramp.wav";
    fixtures::writeWavWithClaim (source, 44100, 1, ramp, frames);
    struct Case
    {
        int format, bits;
    };
    // Stays empty until the first 16-bit row fills it; later 16-bit rows are compared with that
    // one.
    juce::AudioBuffer<float> first;
    for (const Case c : { Case { convert_test::Wav, 16 },
                          Case { convert_test::Aiff, 16 },
                          Case { convert_test::Flac, 16 },
                          Case { convert_test::Wav, 24 },
                          Case { convert_test::Aiff, 24 } })
    {
        SCOPED_TRACE (std::string (convert_test::extension (c.format)) + " " + std::to_string (c.bits));
        const std::string out = dir + "/out" + std::to_string (c.bits) + "." + convert_test::extension (c.format);
        ASSERT_EQ (vantelo_convert_file (source.c_str(), out.c_str(), c.format, c.bits, nullptr, nullptr), 0);
        const convert_test::Decoded back = convert_test::readBack (out);
        ASSERT_EQ (back.samples.getNumSamples(), frames);
        // For 16 bits this is 2^-15, the same as kLsb16, but in double.
        const double step = std::ldexp (1.0, 1 - c.bits);
        double sum = 0.0, worst = 0.0;
        for (int i = 0; i < frames; ++i)
        {
            // The error is counted in steps of the depth under test, so the same limits serve 16
            // and 24 bits; it is negative when the output lies below the source.
            const double error = (static_cast<double> (back.samples.getSample (0, i)) - ramp[static_cast<size_t> (i)]) / step;
            sum += error;
            worst = std::max (worst, std::abs (error));
        }
        // Triangular dither plus rounding spreads by about half a step, so the mean of 65536
        // errors strays by about 0.5 / 256 = 0.002. Flooring would put it near -0.5.
        EXPECT_LT (std::abs (sum / frames), 0.02);
        EXPECT_LE (worst, 1.5); // a triangular step either way, then the rounding
        // The 24-bit rows end here, as their finer samples cannot equal the 16-bit ones.
        if (c.bits != 16)
            continue;
        if (first.getNumSamples() == 0)
            first = back.samples;
        else
            EXPECT_EQ (convert_test::largestDifference (back.samples, first), 0.0f); // the same dither, the same samples
    }
}

TEST (Convert, OggVorbisIgnoresTheDepthAndCarriesNoDither)
{
    const auto dir = fixtures::freshFolder ("convert_ogg");
    const std::string source = convert_test::floatSource (dir, "source.wav", 22050, 1, 11025);
    const std::string a = dir + "/a.ogg", b = dir + "/b.ogg";
    ASSERT_EQ (vantelo_convert_file (source.c_str(), a.c_str(), convert_test::Ogg, 16, nullptr, nullptr), 0);
    ASSERT_EQ (vantelo_convert_file (source.c_str(), b.c_str(), convert_test::Ogg, 32, nullptr, nullptr), 0);
    // JUCE gives every Ogg stream a random serial number, so the bytes differ; the audio may not.
    const convert_test::Decoded da = convert_test::readBack (a), db = convert_test::readBack (b);
    // Without the length checks two empty buffers would pass, since their largest difference is 0.
    ASSERT_EQ (da.samples.getNumSamples(), 11025);
    ASSERT_EQ (db.samples.getNumSamples(), 11025);
    EXPECT_EQ (convert_test::largestDifference (da.samples, db.samples), 0.0f);
}

TEST (Convert, RepeatsGiveIdenticalBytes)
{
    const auto dir = fixtures::freshFolder ("convert_repeat");
    const std::string source = convert_test::floatSource (dir, "source.wav", 22050, 2, 30000);
    // Ogg is left out because its random serial number changes the bytes from run to run.
    for (const auto& [format, bits] : std::vector<std::pair<int, int>> {
             { convert_test::Wav, 16 }, { convert_test::Wav, 24 }, { convert_test::Flac, 24 }, { convert_test::Aiff, 16 } })
    {
        SCOPED_TRACE (std::string (convert_test::extension (format)) + " " + std::to_string (bits));
        const std::string a = dir + "/a." + convert_test::extension (format), b = dir + "/b." + convert_test::extension (format);
        ASSERT_EQ (vantelo_convert_file (source.c_str(), a.c_str(), format, bits, nullptr, nullptr), 0);
        ASSERT_EQ (vantelo_convert_file (source.c_str(), b.c_str(), format, bits, nullptr, nullptr), 0);
        // For the dithered rows equal bytes also mean that the dither sequence starts afresh with
        // each conversion.
        EXPECT_EQ (fixtures::readBytes (a), fixtures::readBytes (b));
    }
}

TEST (Convert, ReportsProgressOncePer65536FrameBlock)
{
    const auto dir = fixtures::freshFolder ("convert_progress");
    // More than one block of 65536 frames and less than two, so the last block is a short one.
    const std::string source = convert_test::floatSource (dir, "source.wav", 8000, 1, 100000);
    struct Progress
    {
        std::vector<float> fractions;
        // Static, so that it fits the plain function pointer of the C interface; the object comes
        // back through the user pointer.
        static void callback (float f, const char* stage, void* user)
        {
            EXPECT_STREQ (stage, "Converting...");
            static_cast<Progress*> (user)->fractions.push_back (f);
        }
    } progress;
    const std::string out = dir + "/out.wav";
    ASSERT_EQ (vantelo_convert_file (source.c_str(), out.c_str(), convert_test::Wav, 16, &Progress::callback, &progress), 0);
    // The whole list is compared, so an extra call at 0 or a second 1.0 would fail too. The first
    // fraction is 65536 / 100000.
    EXPECT_EQ (progress.fractions, (std::vector<float> { 0.65536f, 1.0f })); // 65536 + 34464 frames
    EXPECT_EQ (convert_test::readBack (out).samples.getNumSamples(), 100000);
}

TEST (Convert, ReplacesAnExistingFileAndCanConvertAFileOntoItself)
{
    const auto dir = fixtures::freshFolder ("convert_replace");
    const std::string source = convert_test::floatSource (dir, "source.wav", 8000, 1, 8000);
    const std::string out = dir + "/out.flac";
    fixtures::writeWav16 (out, 8000, 1, std::vector<float> (10, 0.1f)); // not even a FLAC file
    ASSERT_EQ (vantelo_convert_file (source.c_str(), out.c_str(), convert_test::Flac, 16, nullptr, nullptr), 0);
    EXPECT_EQ (convert_test::readBack (out).bits, 16);
    // The old file was 16-bit as well, so it is 8000 frames instead of 10 that show the
    // replacement.
    EXPECT_EQ (convert_test::readBack (out).samples.getNumSamples(), 8000);

    // The source is still read while the new file is staged beside it.
    ASSERT_EQ (vantelo_convert_file (source.c_str(), source.c_str(), convert_test::Wav, 16, nullptr, nullptr), 0);
    const convert_test::Decoded back = convert_test::readBack (source);
    // The source was a 32-bit float file, so a depth of 16 shows that it was really rewritten.
    EXPECT_EQ (back.bits, 16);
    EXPECT_EQ (back.samples.getNumSamples(), 8000);
    // The tone has an amplitude of 0.5; a peak over 0.4 shows that its sound survived and was not
    // replaced by silence.
    EXPECT_GT (back.samples.getMagnitude (0, 8000), 0.4f);
    EXPECT_EQ (convert_test::folderEntries (dir), (std::vector<std::string> { "out.flac", "source.wav" }));
}

TEST (Convert, KeepsMoreThanTwoChannelsAsTheyAre)
{
    const auto dir = fixtures::freshFolder ("convert_channels");
    const std::string source = convert_test::floatSource (dir, "source.wav", 8000, 4, 4000);
    for (const int format : { convert_test::Wav, convert_test::Flac, convert_test::Aiff })
    {
        SCOPED_TRACE (convert_test::extension (format));
        const std::string out = dir + "/out." + convert_test::extension (format);
        ASSERT_EQ (vantelo_convert_file (source.c_str(), out.c_str(), format, 24, nullptr, nullptr), 0);
        const convert_test::Decoded back = convert_test::readBack (out);
        // largestDifference stops at the smaller channel count, so a file mixed down to two
        // channels could pass the next check alone.
        EXPECT_EQ (back.channels, 4);
        EXPECT_LE (convert_test::largestDifference (back.samples, convert_test::readBack (source).samples), 2.5f * kLsb24);
    }
}
