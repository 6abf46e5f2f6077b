/*
 * Hands the watcher two callbacks: one asks the Qt event loop to quit, the other drops unfinished
 * file output and ends the process at once.
 */
#include "controller/ending_signals.h"

#include "generation/export_target.h"
#include "vantelo_engine.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <cstdlib>

namespace vantelo
{
void quitOnEndingSignals (ShutdownSignals& watcher)
{
    watcher.watch (
        [] {
            if (auto* app = QCoreApplication::instance())
                QMetaObject::invokeMethod (app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
        },
        [] (int signal) {
            vantelo_abandon_file_writes();
            abandonStagedCopies();
            // _Exit runs no destructors or atexit handlers, so both cleanups must come before it;
            // signal 15 gives status 143.
            std::_Exit (128 + signal);
        });
}
} // namespace vantelo
