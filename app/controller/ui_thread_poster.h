#pragma once
// Connects vantelo::UiPoster to the Qt event loop for as long as this object lives: tasks
// posted from any thread run on the thread that created it (the UI thread). Destroy it
// before the QGuiApplication; from then on posts are dropped.

#include <QObject>

namespace vantelo::ui
{
class UiThreadPoster
{
public:
    UiThreadPoster();
    ~UiThreadPoster();
    UiThreadPoster (const UiThreadPoster&) = delete;
    UiThreadPoster& operator= (const UiThreadPoster&) = delete;

private:
    QObject context;
};
} // namespace vantelo::ui
