#pragma once
// New private files under a random name: the engine's staged outputs and the app's staged
// copies and saves share the name's form (prefix and six letters or digits), which the
// journal that cleans up after a kill recognises.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>

namespace vantelo
{
/** Letters and digits a staged name ends with. */
constexpr int kStagedNameRandomLength = 6;

/** Makes a new file at prefix followed by six random letters or digits, readable and
    writable by its owner only, never through a link. note (path, true) is called before
    the file is made (so that no kill can leave it unnoted) and note (path, false) when
    that name could not be used. The descriptor, or -1 with path empty. */
template <typename Note>
int createStagedName (const std::string& prefix, std::string& path, Note&& note)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 names { std::random_device {}() };
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        path = prefix;
        for (int i = 0; i < kStagedNameRandomLength; ++i)
            path += letters[names() % (sizeof (letters) - 1)];
        note (path, true);
        const int fd = ::open (path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0)
            return fd;
        const int error = errno;
        note (path, false);
        if (error != EEXIST)
            break;
    }
    path.clear();
    return -1;
}
} // namespace vantelo
