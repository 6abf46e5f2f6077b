#pragma once
// The state several concerns share: the mode, the seeds, the Durations, the Dreamscape
// sliders, the master volume, whether an input is loading or loaded, whether a generation
// runs, and the window's one error line. Concerns read and write it only here, typed (the
// window members marked @shared are in no concern's view); it is kept in the window's
// properties, which the views bind to and the user changes (a tab, a slider, a typed seed),
// so a concern never reads a value older than what the window shows, even from inside the
// window's own change handlers. Everything here runs on the UI thread.

#include "main_window_views.h"

#include <QString>

namespace vantelo
{
/** The two pages of the window, in the order of its tabs. */
enum class Mode : int
{
    dreamscape = 0,
    custom = 1
};

class SharedState
{
public:
    explicit SharedState (ui::SharedWindow windowProps) : window (windowProps) {}
    SharedState (const SharedState&) = delete;
    SharedState& operator= (const SharedState&) = delete;

    /** The page shown; any index other than the Custom tab's is Dreamscape. */
    Mode mode() const;
    void setMode (Mode mode);
    static Mode modeOfTab (int tabIndex) { return tabIndex == int (Mode::custom) ? Mode::custom : Mode::dreamscape; }

    /** The Dreamscape page's seed, as typed or last drawn. */
    QString seedText() const;
    void setSeedText (const QString& text);
    /** The Custom page's seed: a number, a chain code, or empty. */
    QString customSeedText() const;
    void setCustomSeedText (const QString& text);

    /** The Durations, in minutes, of the Dreamscape and the Custom page. */
    float dreamscapeMinutes() const;
    void setDreamscapeMinutes (float minutes);
    float customMinutes() const;
    void setCustomMinutes (float minutes);

    /** The Dreamscape sliders, which a Custom generation reads too. */
    float chaos() const;
    void setChaos (float value);
    float brightness() const;
    void setBrightness (float value);

    /** An input is being loaded (decoded) / one is loaded and ready. */
    bool loadingInput() const;
    void setLoadingInput (bool loading);
    bool hasInput() const;
    void setHasInput (bool has);

    /** A generation runs. */
    bool generating() const;
    void setGenerating (bool running);

    /** The master volume the header's slider sets, which input and result playback both follow. */
    float masterVolume() const;

    /** The window's one error line; empty when none shows. */
    QString errorMessage() const;
    void setErrorMessage (const QString& text);

private:
    ui::SharedWindow window;
};
} // namespace vantelo
