#pragma once
// What a fixture keeps for the whole test program, past the test that first asked for it,
// is not that test's leftover: the left-behind check (support/left_behind_check.cpp) is told
// of it here.

#include <sys/types.h>

#include <functional>
#include <map>
#include <string>

namespace vantelo::test
{
/** A child process that lives as long as the test program (a shared server), reaped at the
    program's end. */
void keepChildForTheProgramsLife (pid_t child);

/** A Qt message handler installed for the rest of the program over the one it replaced (both
    as QtMessageHandler): the check reads it as that one. Only in the programs that link Qt. */
void keepMessageHandlerForTheProgramsLife (void* handler, void* replaced);

/** Runs registration, which registers faces and font substitutions for the rest of the
    program (as the program does at its start): the check reads what it made as what was
    there before. Only in the programs that link Qt GUI. */
void keepFontsForTheProgramsLife (const std::function<void()>& registration);

/** Puts the application fonts and the font substitutions back, at its end, as they were at
    its start (a face registered meanwhile is taken away again): for a test that registers
    faces of its own. Only in the programs that link Qt GUI. */
class ScopedFonts
{
public:
    ScopedFonts();
    ~ScopedFonts();
    ScopedFonts (const ScopedFonts&) = delete;
    ScopedFonts& operator= (const ScopedFonts&) = delete;

private:
    std::map<std::string, std::string> was;
};
} // namespace vantelo::test
