#pragma once
// What a call that reports to a stream printed, as a string.

#include <cstdio>
#include <cstdlib>
#include <string>

/** Runs `write` on a memory stream and returns what it printed there. */
template <typename Write>
std::string printedBy (Write write)
{
    char* text = nullptr;
    size_t size = 0;
    std::FILE* log = open_memstream (&text, &size);
    write (log);
    std::fclose (log);
    std::string out (text, size);
    std::free (text);
    return out;
}
