#include "controller/ending_signals.h"

#include "generation/export_target.h"
#include "store/staging_journal.h"

#include <QCoreApplication>
#include <QString>
#include <qlogging.h>
#include <QMetaObject>

#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace vantelo
{
namespace
{
std::atomic<bool> startingUp { false };
QtMessageHandler qtHandler = nullptr;

/** Ends as a second ending signal does: nothing half-written is left behind. */
[[noreturn]] void endNow (int code)
{
    abandonFileWork();
    // What the lists of writes do not hold yet (a file just made, not yet listed) or
    // never hold (a conversion's intermediate file), the journal does.
    StagingJournal::removeAllNotedBeforeEnding();
    std::_Exit (code);
}

void watchThreadCreation (QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    static const QString failed = QStringLiteral ("QThread::start: Thread creation error");
    if (startingUp.load() && message.startsWith (failed))
    {
        // "... error (Resource temporarily unavailable)": the system's reason follows.
        const QByteArray reason = message.mid (failed.size()).trimmed().toUtf8();
        std::fprintf (
            stderr, "[Vantelo] The program could not start: the system would not create a thread %s\n", reason.constData());
        endNow (1);
    }
    if (qtHandler != nullptr)
        qtHandler (type, context, message);
    else
        std::fprintf (stderr, "%s\n", message.toLocal8Bit().constData());
}
} // namespace

std::string openFileLimitRefusal()
{
    struct rlimit limit
    {};
    if (::getrlimit (RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= fewestOpenFiles)
        return {};
    return "it may have only " + std::to_string (limit.rlim_cur) + " files open at once (ulimit -n), and it needs at least "
        + std::to_string (fewestOpenFiles);
}

void endStartIfAThreadCannotBeCreated()
{
    startingUp = true;
    qtHandler = qInstallMessageHandler (watchThreadCreation);
}

void startedUp()
{
    startingUp = false;
}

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
        [] (int signal) { endNow (128 + signal); });
}
} // namespace vantelo
