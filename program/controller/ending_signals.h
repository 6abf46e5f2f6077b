#pragma once
// How the program answers the signals that end it, shared by main and the test that
// sends them to a child running the controller.

#include "desktop/shutdown_signals.h"

namespace vantelo
{
/** The first signal ends the Qt event loop as closing the window does; a second one,
    while the saves finish, abandons the file writes and staged copies (no temporary files
    left behind) and ends at once with 128 + signal. */
void quitOnEndingSignals (ShutdownSignals& watcher);

/** Until startedUp(), a thread that Qt cannot create ends the program with one
    "[Vantelo] The program could not start: ..." line and exit code 1. Qt's own work waits
    for such a thread without end (its painting pool does, while the window is built), so
    the window would never appear. Install right after the application object. */
void endStartIfAThreadCannotBeCreated();
/** The window is built: from now on Qt's messages pass unchanged. */
void startedUp();
} // namespace vantelo
