#pragma once
// How the program answers the signals that end it, shared by main and the test that
// sends them to a child running the controller.

#include "desktop/shutdown_signals.h"

#include <string>

namespace vantelo
{
/** The first signal ends the Qt event loop as closing the window does; a second one,
    while the saves finish, abandons the file writes and staged copies (no temporary files
    left behind) and ends at once with 128 + signal. */
void quitOnEndingSignals (ShutdownSignals& watcher);

/** The fewest files the program must be allowed to have open at once to start and do
    its work. Under X with no session bus it has 23 open once the window shows (the
    display, GLib's wake-up pipes, the threads' event files) and some 25 while it opens a
    recording, generates and saves; sound output and a desktop's services take more. */
constexpr unsigned long fewestOpenFiles = 32;
/** Why the program cannot run under the open-file limit set for it (ulimit -n), naming
    the limit; empty when it can. GLib ends the program with a trap, saying nothing of the
    limit, when it cannot open a wake-up pipe, and Qt fails in ways of its own before that:
    ask before the application object is made. */
std::string openFileLimitRefusal();

/** Until startedUp(), a thread that Qt cannot create ends the program with one
    "[Vantelo] The program could not start: ..." line and exit code 1. Qt's own work waits
    for such a thread without end (its painting pool does, while the window is built), so
    the window would never appear. Install right after the application object. */
void endStartIfAThreadCannotBeCreated();
/** The window is built: from now on Qt's messages pass unchanged. */
void startedUp();
} // namespace vantelo
