#include "controller/ending_signals.h"

#include "generation/export_target.h"
#include "store/staging_journal.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <cstdlib>

namespace vantelo
{
void quitOnEndingSignals (ShutdownSignals& watcher)
{
    watcher.watch (
        [] {
            // By the slot's name: the queued call is then built and freed inside Qt alone,
            // where a functor would be made on this thread and destroyed on the UI thread
            // with only Qt's own lock (which ThreadSanitizer cannot see) between them.
            if (auto* app = QCoreApplication::instance())
                QMetaObject::invokeMethod (app, "quit", Qt::QueuedConnection);
        },
        [] (int signal) {
            abandonFileWork();
            // What the lists of writes do not hold yet (a file just made, not yet listed) or
            // never hold (a conversion's intermediate file), the journal does.
            StagingJournal::removeAllNotedBeforeEnding();
            std::_Exit (128 + signal);
        });
}
} // namespace vantelo
