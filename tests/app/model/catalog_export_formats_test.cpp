// Export formats and their texts.

#include "model/export_formats.h"

#include <gtest/gtest.h>

using namespace vantelo;

// Runs each format through all the lookups. toString, the settings key, must equal the file
// extension.
TEST (ExportFormats, DescribesEachFormat)
{
    struct Row
    {
        ExportFormat format;
        const char* extension;
        const char* name;
        const char* subtitle;
        bool bitDepth;
    };
    // The last row is a value outside the enum. It falls back to WAV for extension and name, but
    // gets an empty subtitle and no bit depth choice, unlike the real WAV row.
    const Row rows[] = {
        { ExportFormat::wav, "wav", "WAV", "Lossless, universal", true },
        { ExportFormat::flac, "flac", "FLAC", "Lossless, compressed", false },
        { ExportFormat::ogg, "ogg", "OGG Vorbis", "Lossy, small files", false },
        { ExportFormat::aiff, "aiff", "AIFF", "Lossless, Apple/Pro Tools", true },
        { static_cast<ExportFormat> (7), "wav", "WAV", "", false },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.extension);
        EXPECT_EQ (ExportFormats::extension (r.format), r.extension);
        EXPECT_EQ (ExportFormats::toString (r.format), r.extension);
        EXPECT_EQ (ExportFormats::displayName (r.format), r.name);
        EXPECT_EQ (ExportFormats::subtitle (r.format), r.subtitle);
        EXPECT_EQ (ExportFormats::supportsBitDepth (r.format), r.bitDepth);
    }
    // The enumerators hold the bit count itself, so a cast to int gives the depth directly.
    EXPECT_EQ (static_cast<int> (ExportBitDepth::bits16), 16);
    EXPECT_EQ (static_cast<int> (ExportBitDepth::bits24), 24);
}

// Known formats survive a round trip through their key. Other text reads as WAV: case matters,
// spaces are not trimmed, and a longer word such as "aiffx" does not match on its beginning.
TEST (ExportFormats, ReadsSettingsKeysExactlyAndFallsBackToWav)
{
    for (auto f : { ExportFormat::wav, ExportFormat::flac, ExportFormat::ogg, ExportFormat::aiff })
        EXPECT_EQ (ExportFormats::fromString (ExportFormats::toString (f)), f);
    for (const char* text : { "wav", "", "Ogg", "aiffx", "flac ", " flac", "FLAC", "mp3" })
        EXPECT_EQ (ExportFormats::fromString (text), ExportFormat::wav) << '"' << text << '"';
}
