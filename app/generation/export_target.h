#pragma once
// Where a result may be exported to, and the plain byte copy of a 24-bit WAV export. An
// export never writes over a file the program still holds (a listed or closed result, a
// result being saved, another running export's target, the input and its crop), and the copy reaches its target
// through a temporary file beside it, so an interrupted copy never leaves half a file.

#include <functional>
#include <string>
#include <vector>

struct VanteloEngine;

namespace vantelo
{
struct ResultFile;

/** True when the two paths name the same file: the same file on disk when both exist,
    otherwise the same absolute, normalised path (a file still being written may not exist
    yet). Empty paths name nothing. */
bool sameFile (const std::string& a, const std::string& b);

/** True when dst may be written by an export of src: dst is neither src itself nor any of
    the held paths. */
bool exportTargetAllowed (const std::string& src, const std::string& dst, const std::vector<std::string>& held);

/** Why nothing can be written at dst, before trying: dst names a folder ("exp/"), a link
    on its way is another user's in a shared folder (the name, a folder of the path or a hop
    of a chain: the kernel refuses to follow such a link), a folder or anything else that is
    not a regular file sits there (or where a link there leads, or it leads nowhere), or the
    file could not be replaced as all it is (it has another name, or belongs to another
    user). Empty when it may be tried; then file, when given, is the file the export writes:
    dst itself, or the file the links on its way (folders of the path, a link at dst, a
    chain of links) lead to; a link stays and keeps leading there. */
std::string targetRefusal (const std::string& dst, std::string* file = nullptr);

/** Copies src to dst byte for byte: into a new temporary file in dst's folder that takes
    what the file at dst is (owner, permissions, access list, the user's attributes, never
    set-ID bits; a new name: what any new file there gets; a link: the file it leads to), renamed
    over dst only once every byte is on the disk, and the folder flushed after. False, with dst untouched and no temporary file left,
    when anything fails (src missing, dst's folder not writable, a folder at dst); then why,
    naming the file and the cause, when asked. */
bool copyFileStaged (const std::string& src, const std::string& dst, std::string* why = nullptr);

/** copyFileStaged from a file already open for reading (in, named src in messages). check,
    when given, is asked about the finished copy (by its staged path) before it may take
    dst's name: a cause (then the copy fails with it) or empty. */
bool copyOpenFileStaged (int in, const std::string& src, const std::string& dst, std::string* why = nullptr,
                         const std::function<std::string (const std::string& staged)>& check = {});

/** Saves the engine's output as a 24-bit WAV under a new temporary name beside path, then
    hands that file to place, which moves it to path (as to, the name by which it reaches
    path through the folder the walk judged) or refuses. True once it is there;
    written, when given, is first told the file, open for reading. False, with the errno
    in error (0 when none tells why), when the save or the move failed; nothing is then
    left beside path. A path that leads through another user's link in a shared folder is
    refused before anything is made: then why, when given, names path and the link. */
bool saveEngineOutputVia (VanteloEngine* engine, const std::string& path,
                          const std::function<bool (const std::string& staged, const std::string& to)>& place,
                          const std::function<void (int fd)>& written, int& error, std::string* why = nullptr);

/** Writes the engine's output (still in memory) to dst in the export format and depth: a
    24-bit WAV directly, any other through a 24-bit WAV staged beside dst and converted.
    False, with dst untouched and nothing left beside it, when anything fails; then why,
    when asked. The caller keeps the engine's output from changing meanwhile. */
bool writeEngineOutput (VanteloEngine* engine, const std::string& dst, int format, int bits, std::string* why = nullptr);

/** Converts the file src to dst in the format and depth; false, and why when asked, when
    it fails. */
bool convertFile (const std::string& src, const std::string& dst, int format, int bits, std::string* why = nullptr);

/** How an export of a result's library file ended. */
struct LibraryExport
{
    bool ok = false;
    std::string why; // when it failed: the cause, naming the file it lies with
    bool sourceDamaged = false; // the cause is the library file: it no longer holds the result
};

/** Exports the result's library file, open as in (at src, to hold expected), to dst in the
    format and depth: a 24-bit WAV as a byte copy when the library file is already a plain
    24-bit PCM WAV, any other converted. The new file waits
    beside dst under a private name and takes dst's name only once it is checked: a copy
    must hold the result's very samples; a conversion the result's length, channels and
    rate, read from a library file that still held the result's samples once it was read.
    Without expected (a file of no known result) nothing is checked. On any failure dst
    stays as it was and nothing is left beside it. */
LibraryExport exportLibraryFile (int in, const std::string& src, const ResultFile* expected, const std::string& dst, int format,
                                 int bits);

/** What a failed write's system error (errno) says, for a message: its text, or that
    the file could not be written when no error was told (0). */
std::string fileErrorText (int error);

/** Why an engine save or conversion that returned rc failed, for a message, read on the
    thread that called it: the engine's own failure ("out of memory") when it had one,
    else what its destination's system error says. */
std::string engineWriteFailureText (int rc);

/** Ends every staged copy under way, from any thread: its temporary file is removed now
    and the copy fails, leaving its target as it was. For a program that must end before
    the copies could finish; the number ended. */
int abandonStagedCopies();

/** Ends every save, conversion and staged copy under way (the engine's and the app's). */
void abandonFileWork();
} // namespace vantelo
