#pragma once
// A module's parameters, declared once in the module's own file: what an editor offers
// (label, default, range, unit, step, option names), the range the module draws a value
// from when a run leaves it unset, and the range seeded random chains draw from. The
// module reads its values through the declaration, and the application's catalog and
// random ranges are built from it, so no bound is written twice.

#include <span>
#include <string_view>

namespace vantelo
{
/** Range of one module parameter; equal bounds fix the value. */
struct ParamRange
{
    float min = 0.0f;
    float max = 0.0f;

    constexpr bool contains (ParamRange inner) const noexcept { return min <= inner.min && inner.max <= max; }
    constexpr bool operator== (const ParamRange&) const = default;
};

/** One parameter of one module. */
struct ParamSpec
{
    std::string_view id;
    std::string_view label; // empty: drawn by the module, never shown in an editor
    float defaultValue = 0.0f;
    ParamRange range; // what an editor offers
    std::string_view unit;
    float step = 1.0f;
    std::span<const std::string_view> options; // option k stands for the value k
    bool shareOfMax = false; // a "%" value whose small maximum is shown as 100 %
    ParamRange drawn; // what the module draws from when the value is unset
    ParamRange random; // what seeded random chains draw from
    bool ownRandomRange = false; // false: random chains use the editor's range

    /** A value an editor offers from min to max in steps; the module draws over the same
        range unless drawnFrom says otherwise. */
    static constexpr ParamSpec number (std::string_view id, std::string_view label, float defaultValue, float min, float max,
                                       std::string_view unit, float step) noexcept
    {
        ParamSpec p;
        p.id = id;
        p.label = label;
        p.defaultValue = defaultValue;
        p.range = { min, max };
        p.unit = unit;
        p.step = step;
        p.drawn = p.range;
        return p;
    }

    /** One of the named options, 0 to their count less one. */
    static constexpr ParamSpec choice (std::string_view id, std::string_view label, float defaultValue,
                                       std::span<const std::string_view> options) noexcept
    {
        auto p = number (id, label, defaultValue, 0.0f, static_cast<float> (options.size()) - 1.0f, "", 1.0f);
        p.options = options;
        return p;
    }

    /** A value the module draws for itself that no editor shows. */
    static constexpr ParamSpec unshown (std::string_view id, float min, float max) noexcept
    {
        return number (id, {}, min, min, max, "", 1.0f);
    }

    constexpr ParamSpec drawnFrom (float min, float max) const noexcept
    {
        auto p = *this;
        p.drawn = { min, max };
        return p;
    }

    constexpr ParamSpec randomFrom (float min, float max) const noexcept
    {
        auto p = *this;
        p.random = { min, max };
        p.ownRandomRange = true;
        return p;
    }

    constexpr ParamSpec shownAsShareOfMax() const noexcept
    {
        auto p = *this;
        p.shareOfMax = true;
        return p;
    }

    constexpr bool shown() const noexcept { return ! label.empty(); }
};

/** The option names of the LFO shape parameters several modules share. */
inline constexpr std::string_view kLfoShapeNames[] = { "Sine", "Triangle", "Square" };

/** The parameters the module with this id declares, in the order an editor lists them (its
    own order of reading may differ); empty for an id the engine does not know. */
std::span<const ParamSpec> moduleParameters (std::string_view moduleId);

/** The declaration of one parameter among specs, or null. */
const ParamSpec* findParameter (std::span<const ParamSpec> specs, std::string_view id) noexcept;
} // namespace vantelo
