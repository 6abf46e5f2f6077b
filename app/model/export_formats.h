#pragma once
// The export choices of a result: file format and bit depth, with the texts the settings
// panel, the file dialog and the settings file use for them.

#include <cstdint>
#include <string>
#include <string_view>

namespace vantelo
{
/** Handed unchanged to the engine's file converter as its format code. */
enum class ExportFormat : int32_t
{
    wav = 0,
    flac = 1,
    ogg = 2,
    aiff = 3
};

/** The numbers are the bit counts themselves. */
enum class ExportBitDepth : int32_t
{
    bits16 = 16,
    bits24 = 24
};

namespace ExportFormats
{
std::string extension (ExportFormat format); // without the dot
std::string displayName (ExportFormat format);
std::string subtitle (ExportFormat format);
bool supportsBitDepth (ExportFormat format); // WAV and AIFF only
std::string toString (ExportFormat format); // the settings key
/** The inverse of toString; any text it does not know (case and blanks count) is WAV. */
ExportFormat fromString (std::string_view text);
} // namespace ExportFormats
} // namespace vantelo
