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
} // namespace vantelo
