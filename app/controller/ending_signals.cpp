#include "controller/ending_signals.h"

#include "generation/export_target.h"
#include "store/staging_journal.h"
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
            // What those lists do not hold yet (a file just made, not yet listed) or
            // never hold (a conversion's intermediate file), the journal does.
            StagingJournal::removeAllNotedBeforeEnding();
            std::_Exit (128 + signal);
        });
}
} // namespace vantelo
