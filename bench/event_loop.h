#pragma once
// UI benchmarks drive the event loop themselves between their measured steps.

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace bench
{
/** Processes events for up to ms milliseconds, or until until() holds. */
inline void runFor (int ms, const std::function<bool()>& until = {})
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms && ! (until && until()))
        QCoreApplication::processEvents (QEventLoop::AllEvents, 2);
}
} // namespace bench
