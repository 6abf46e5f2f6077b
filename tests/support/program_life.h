#pragma once
// What a fixture keeps for the whole test program, past the test that first asked for it,
// is not that test's leftover: the left-behind check (support/left_behind_check.cpp) is told
// of it here.

#include <sys/types.h>

namespace vantelo::test
{
/** A child process that lives as long as the test program (a shared server), reaped at the
    program's end. */
void keepChildForTheProgramsLife (pid_t child);

/** A Qt message handler installed for the rest of the program over the one it replaced (both
    as QtMessageHandler): the check reads it as that one. Only in the programs that link Qt. */
void keepMessageHandlerForTheProgramsLife (void* handler, void* replaced);
} // namespace vantelo::test
