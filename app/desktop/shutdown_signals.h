#pragma once
// The signals that end the program (SIGTERM from a logging-out desktop, SIGINT from a
// terminal, SIGHUP from a closed one) taken as requests, not as a sudden end: they are
// blocked in every thread and read from a signalfd by one watcher thread, which hands the
// first to the caller (to start the ordinary shutdown) and every later one to a second
// handler (to end at once).

#include <functional>
#include <thread>

namespace vantelo
{
/** Makes the signals that a failed write raises (SIGPIPE for a closed pipe, SIGXFSZ past
    the file-size limit) do nothing, so that the write returns its error (EPIPE, EFBIG)
    and the caller reports it instead of the program ending with every unsaved result.
    Call first thing in main. */
void ignoreFailedWriteSignals();

class ShutdownSignals
{
public:
    /** Blocks the three signals in the calling thread; threads started later inherit
        that. Construct first thing in main, before any other thread exists. */
    ShutdownSignals();
    /** Stops the watcher; the signals stay blocked. */
    ~ShutdownSignals();
    /** Stops the watcher now: later signals stay pending and do nothing. */
    void stop();
    ShutdownSignals (const ShutdownSignals&) = delete;
    ShutdownSignals& operator= (const ShutdownSignals&) = delete;

    /** Starts the watcher: the first signal calls first(), each later one again(signal),
        both on the watcher thread. A signal that arrived before this call counts. */
    void watch (std::function<void()> first, std::function<void (int)> again);

private:
    int signalFd = -1;
    int stopFd = -1;
    std::thread watcher;
};
} // namespace vantelo
