// A guard that reads the environment and the file-creation mask only.
#include <sys/stat.h>

extern char** environ;

unsigned maskNow()
{
    const unsigned mask = umask (0);
    umask (mask);
    return mask + (environ != nullptr ? 0u : 1u);
}
