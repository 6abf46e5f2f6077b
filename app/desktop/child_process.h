#pragma once
// Outside programs (file-dialog tools, the browser opener) are started with an argument
// vector, never through a shell: names and addresses that reach them, some from the
// network, can hold characters a shell would act on.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantelo
{
/** Whether an executable of that name is found on PATH. */
bool haveCommand (const std::string& name);

/** Runs argv[0] (looked up on PATH) with the arguments, standard error to /dev/null,
    waits for it and returns its standard output; nothing when it could not be started.
    The exit status is not looked at. */
std::optional<std::string> runAndCapture (const std::vector<std::string>& argv);

/** Sends SIGTERM to every child that runAndCapture is waiting for (a file dialog left
    open when the program ends); each call then returns what the child had written. */
void endCapturedChildren();

/** Runs argv[0] (looked up on PATH) with `input` on its standard input, which is then
    closed, and its standard output and error on /dev/null, so that a tool that leaves a
    process behind holds no pipe of ours. Waits at most `timeoutMs` for it to end; one that
    takes longer is killed. Returns its exit status, or nothing when it could not be
    started, was killed by a signal or ran out of time. */
std::optional<int> runWithInput (const std::vector<std::string>& argv, std::string_view input, int timeoutMs);

/** Starts the program and returns at once, for openers whose end nobody waits for (the
    browser opener may take seconds). False when it could not be started. Children that
    have ended are reaped here on later starts and by reapFinishedChildren. */
bool startWithoutWaiting (const std::vector<std::string>& argv);

/** Reaps the children of startWithoutWaiting that have ended, without waiting for the
    others; returns how many are still running. */
int reapFinishedChildren();

/** Removes every trailing line feed and carriage return. */
std::string trimLineBreaks (std::string text);
} // namespace vantelo
