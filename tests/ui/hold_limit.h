#pragma once
// The longest a move of the window waits for a pointer resting on a control, set for one
// test and put back after it.

#include "press_targets.h"

struct HoldLimit
{
    explicit HoldLimit (int ms) { vantelo::ui::PressTargets::instance().setHoldMs (ms); }
    ~HoldLimit() { vantelo::ui::PressTargets::instance().setHoldMs (saved); }
    HoldLimit (const HoldLimit&) = delete;
    HoldLimit& operator= (const HoldLimit&) = delete;
    const int saved = vantelo::ui::PressTargets::instance().holdMs();
};
