#include "controller/shared_state.h"

namespace vantelo
{
Mode SharedState::mode() const
{
    return modeOfTab (window.get_selected_mode());
}

void SharedState::setMode (Mode mode)
{
    window.set_selected_mode (int (mode));
}

QString SharedState::seedText() const
{
    return window.get_seed_text();
}

void SharedState::setSeedText (const QString& text)
{
    window.set_seed_text (text);
}

QString SharedState::customSeedText() const
{
    return window.get_pro_seed_text();
}

void SharedState::setCustomSeedText (const QString& text)
{
    window.set_pro_seed_text (text);
}

float SharedState::dreamscapeMinutes() const
{
    return window.get_target_duration();
}

void SharedState::setDreamscapeMinutes (float minutes)
{
    window.set_target_duration (minutes);
}

float SharedState::customMinutes() const
{
    return window.get_pro_duration();
}

void SharedState::setCustomMinutes (float minutes)
{
    window.set_pro_duration (minutes);
}

float SharedState::chaos() const
{
    return window.get_chaos();
}

void SharedState::setChaos (float value)
{
    window.set_chaos (value);
}

float SharedState::brightness() const
{
    return window.get_brightness();
}

void SharedState::setBrightness (float value)
{
    window.set_brightness (value);
}

bool SharedState::loadingInput() const
{
    return window.get_is_loading_input();
}

void SharedState::setLoadingInput (bool loading)
{
    window.set_is_loading_input (loading);
}

bool SharedState::hasInput() const
{
    return window.get_has_input_file();
}

void SharedState::setHasInput (bool has)
{
    window.set_has_input_file (has);
}

bool SharedState::generating() const
{
    return window.get_is_generating();
}

void SharedState::setGenerating (bool running)
{
    window.set_is_generating (running);
}

float SharedState::masterVolume() const
{
    return window.get_master_volume();
}

QString SharedState::errorMessage() const
{
    return window.get_error_message();
}

void SharedState::setErrorMessage (const QString& text)
{
    window.set_error_message (text);
}
} // namespace vantelo
