/*
 * Each getter asks the window anew and keeps no copy, so two calls can differ once a view has
 * written in between; code that needs one consistent value takes it into a local first.
 */
#include "controller/shared_state.h"

namespace vantelo
{
Mode SharedState::mode() const
{
    // An index that belongs to neither tab still yields a valid Mode, Dreamscape, which a plain
    // cast would not.
    return modeOfTab (window.get_selected_mode());
}

QString SharedState::seedText() const
{
    return window.get_seed_text();
}

QString SharedState::customSeedText() const
{
    return window.get_pro_seed_text();
}

float SharedState::dreamscapeMinutes() const
{
    return window.get_target_duration();
}

float SharedState::customMinutes() const
{
    return window.get_pro_duration();
}

float SharedState::chaos() const
{
    return window.get_chaos();
}

float SharedState::brightness() const
{
    return window.get_brightness();
}

bool SharedState::loadingInput() const
{
    return window.get_is_loading_input();
}

bool SharedState::hasInput() const
{
    return window.get_has_input_file();
}

bool SharedState::generating() const
{
    return window.get_is_generating();
}

float SharedState::masterVolume() const
{
    return window.get_master_volume();
}

QString SharedState::errorMessage() const
{
    return window.get_error_message();
}
} // namespace vantelo
