#pragma once
// The state several concerns read: the mode, the seeds, the Durations, the Dreamscape
// sliders, the master volume, whether an input is loading or loaded, whether a generation
// runs, and the window's one error line. It is kept in the window's properties, which the
// views bind to and the user changes (a tab, a slider, a typed seed), so a concern never
// reads a value older than what the window shows, even from inside the window's own change
// handlers. This face only reads: each value has one owner, the concern whose view of the
// window writes it (the mark beside @shared in ui/main_window_interface.txt); any other
// concern that needs a value changed asks that owner through a hook. The master volume has
// no owner: only the header's slider writes it. Everything here runs on the UI thread.

#include "main_window_views.h"
#include "window_mode.h"

#include <QString>

namespace vantelo
{
/** The two pages of the window, in the order of its tabs (the window's own values). */
enum class Mode : int
{
    dreamscape = ui::WindowMode::Dreamscape,
    custom = ui::WindowMode::Custom
};

class SharedState
{
public:
    explicit SharedState (ui::SharedWindow windowProps) : window (windowProps) {}
    SharedState (const SharedState&) = delete;
    SharedState& operator= (const SharedState&) = delete;

    /** The page shown; any index other than the Custom tab's is Dreamscape. Written by Dreamscape. */
    Mode mode() const;
    static Mode modeOfTab (int tabIndex) { return tabIndex == int (Mode::custom) ? Mode::custom : Mode::dreamscape; }

    /** The Dreamscape page's seed, as typed or last drawn. Written by Dreamscape. */
    QString seedText() const;
    /** The Custom page's seed: a number, a chain code, or empty. Written by seeds. */
    QString customSeedText() const;

    /** The Durations, in minutes, of the Dreamscape and the Custom page. Written by Dreamscape. */
    float dreamscapeMinutes() const;
    float customMinutes() const;

    /** The Dreamscape sliders, which a Custom generation reads too. Written by Dreamscape. */
    float chaos() const;
    float brightness() const;

    /** An input is being loaded (decoded) / one is loaded and ready. Written by input. */
    bool loadingInput() const;
    bool hasInput() const;

    /** A generation runs. Written by generation. */
    bool generating() const;

    /** The master volume the header's slider sets, which input and result playback both follow. */
    float masterVolume() const;

    /** The window's one error line; empty when none shows. Written by generation. */
    QString errorMessage() const;

private:
    ui::SharedWindow window;
};
} // namespace vantelo
