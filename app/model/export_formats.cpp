/*
 * Maps an export format to its texts through switches without a default, so that a compiler can
 * warn about a format added later, and reads the settings text back by exact comparison.
 */
#include "model/export_formats.h"

namespace vantelo
{
std::string ExportFormats::extension (ExportFormat format)
{
    switch (format)
    {
        case ExportFormat::flac: return "flac";
        case ExportFormat::ogg: return "ogg";
        case ExportFormat::aiff: return "aiff";
        case ExportFormat::wav: break;
    }
    // WAV leaves the switch by break and shares this return with a value outside the enum.
    return "wav";
}

std::string ExportFormats::displayName (ExportFormat format)
{
    switch (format)
    {
        case ExportFormat::flac: return "FLAC";
        case ExportFormat::ogg: return "OGG Vorbis";
        case ExportFormat::aiff: return "AIFF";
        case ExportFormat::wav: break;
    }
    return "WAV";
}

std::string ExportFormats::subtitle (ExportFormat format)
{
    switch (format)
    {
        case ExportFormat::wav: return "Lossless, universal";
        case ExportFormat::flac: return "Lossless, compressed";
        case ExportFormat::ogg: return "Lossy, small files";
        case ExportFormat::aiff: return "Lossless, Apple/Pro Tools";
    }
    // WAV has its own case here, so a value outside the enum gets an empty text.
    return {};
}

bool ExportFormats::supportsBitDepth (ExportFormat format)
{
    return format == ExportFormat::wav || format == ExportFormat::aiff;
}

std::string ExportFormats::toString (ExportFormat format)
{
    // Changing an extension also changes the stored key; fromString must follow, or it reads the
    // format back as WAV.
    return extension (format);
}

ExportFormat ExportFormats::fromString (std::string_view text)
{
    if (text == "flac")
        return ExportFormat::flac;
    if (text == "ogg")
        return ExportFormat::ogg;
    if (text == "aiff")
        return ExportFormat::aiff;
    return ExportFormat::wav;
}
} // namespace vantelo
