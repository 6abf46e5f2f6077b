#pragma once
// The plain records that fill the window's list models. A record is a value: copied into a
// model, copied out, compared field by field. Each record's fields are listed once (the
// X-macro lists below); the struct, its equality and its model roles are made from that list.

#include <QColor>
#include <QList>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

namespace vantelo::ui
{
/** Waveform peaks of a result, shared between copies; compared by identity. */
using PeakList = std::shared_ptr<const QList<float>>;

template <typename T>
inline T fieldDefault()
{
    return T {};
}
template <>
inline QColor fieldDefault<QColor>()
{
    return QColor (0, 0, 0, 0);
}

inline QVariant toVariant (const QString& v)
{
    return v;
}
inline QVariant toVariant (bool v)
{
    return v;
}
inline QVariant toVariant (int v)
{
    return v;
}
inline QVariant toVariant (float v)
{
    return QVariant (double (v));
}
inline QVariant toVariant (const QColor& v)
{
    return v;
}
inline QVariant toVariant (const PeakList& v)
{
    return QVariant::fromValue (v ? *v : QList<float>());
}

// The field tables are laid out by hand, a row of the window's fields to a line.
// clang-format off
#define VANTELO_STYLE_DATA(F) \
    F (QString, id) F (QString, name) F (QString, description) F (bool, selected)

#define VANTELO_PRESET_DATA(F) \
    F (QString, id) F (QString, name) F (QString, description) F (QString, style_id) F (bool, selected)

#define VANTELO_CUSTOM_PRESET_DATA(F)                                                         \
    F (QString, id) F (QString, name) F (QString, style_id) F (QString, date) F (bool, has_seed) \
    F (QString, icon) F (QString, description) F (bool, has_chain) F (int, module_count)       \
    F (bool, active) F (QColor, seed_c1) F (QColor, seed_c2)

#define VANTELO_CHAIN_ITEM_DATA(F)                                                              \
    F (int, id) F (QString, module_id) F (QString, name) F (QString, description)               \
    F (QString, category) F (QColor, tier_color) F (int, tier) F (bool, expanded)               \
    F (bool, bypassed) F (int, param_count) F (int, tier_index) F (int, tier_count)             \
    F (bool, is_spatial) F (float, stereo_spread)

#define VANTELO_MODULE_PARAM_DATA(F)                                                            \
    F (QString, id) F (QString, label) F (float, value) F (float, min) F (float, max)           \
    F (float, step) F (QString, unit) F (float, display_scale) F (bool, is_toggle)              \
    F (int, option_count) F (QString, option_label)                                             \
    F (QString, option_0) F (QString, option_1) F (QString, option_2) F (QString, option_3)     \
    F (QString, option_4) F (QString, option_5) F (QString, option_6) F (QString, option_7)     \
    F (QString, option_8) F (QString, option_9) F (QString, option_10) F (QString, option_11)   \
    F (QString, option_12) F (QString, option_13) F (QString, option_14) F (QString, option_15) \
    F (float, value_r) F (bool, has_value_r) F (QString, value_text) F (QString, value_r_text)

#define VANTELO_CHAIN_PREVIEW_ITEM_DATA(F) F (QString, module_id) F (QString, name) F (QColor, color) F (bool, bypassed)

#define VANTELO_MODULE_CATALOG_ENTRY(F)                                                       \
    F (QString, id) F (QString, name) F (QString, description) F (QString, category)          \
    F (QColor, color) F (bool, available) F (QString, reason)

#define VANTELO_MODULE_CATALOG_ROW(F)                                                         \
    F (bool, is_header) F (QString, title) F (QColor, color) F (QString, subtitle) F (int, count) \
    F (QString, m1_id) F (QString, m1_name) F (QString, m1_description) F (bool, m1_available) \
    F (QString, m1_reason) F (QColor, m1_color)                                               \
    F (QString, m2_id) F (QString, m2_name) F (QString, m2_description) F (bool, m2_available) \
    F (QString, m2_reason) F (QColor, m2_color)                                               \
    F (QString, m3_id) F (QString, m3_name) F (QString, m3_description) F (bool, m3_available) \
    F (QString, m3_reason) F (QColor, m3_color)

// title_tail: the end of the title that tells results of one input apart (style and
// number); it stays in sight while the input's part before it is elided. level_note: why the
// result is quieter than the others, when its recording kept it so ("" otherwise).
#define VANTELO_RESULT_DATA(F)                                                                  \
    F (QString, title) F (QString, title_tail) F (QString, duration_text) F (QString, seed_text) \
    F (QString, style_id) F (QString, style_name) F (QString, style_icon) F (PeakList, peaks)   \
    F (QColor, wave_c1)                                                                         \
    F (QColor, wave_c2) F (QColor, fill_c1) F (QColor, fill_c2) F (QColor, accent)             \
    F (bool, saved) F (float, volume) F (bool, loop_enabled) F (bool, lost)                     \
    F (QString, level_note)
// clang-format on

#define VANTELO_FIELD_DECLARE(type, name) type name = fieldDefault<type>();
// Floats compare by value (NaN is unequal to itself), the peaks by identity.
#define VANTELO_FIELD_EQUAL(type, name) &&name == other.name
#define VANTELO_FIELD_NAME(type, name) #name,
#define VANTELO_FIELD_VALUE(type, name) toVariant (name),

#define VANTELO_DEFINE_RECORD(Record, FIELDS)                                                                                    \
    struct Record                                                                                                                \
    {                                                                                                                            \
        FIELDS (VANTELO_FIELD_DECLARE)                                                                                           \
        bool operator== (const Record& other) const { return true FIELDS (VANTELO_FIELD_EQUAL); }                                \
        bool operator!= (const Record& other) const { return ! (*this == other); }                                               \
        static const std::vector<const char*>& fieldNames()                                                                      \
        {                                                                                                                        \
            static const std::vector<const char*> names { FIELDS (VANTELO_FIELD_NAME) };                                         \
            return names;                                                                                                        \
        }                                                                                                                        \
        std::vector<QVariant> fieldValues() const { return { FIELDS (VANTELO_FIELD_VALUE) }; }                                   \
    };

VANTELO_DEFINE_RECORD (StyleData, VANTELO_STYLE_DATA)
VANTELO_DEFINE_RECORD (PresetData, VANTELO_PRESET_DATA)
VANTELO_DEFINE_RECORD (CustomPresetData, VANTELO_CUSTOM_PRESET_DATA)
VANTELO_DEFINE_RECORD (ChainItemData, VANTELO_CHAIN_ITEM_DATA)
VANTELO_DEFINE_RECORD (ModuleParamData, VANTELO_MODULE_PARAM_DATA)
VANTELO_DEFINE_RECORD (ChainPreviewItemData, VANTELO_CHAIN_PREVIEW_ITEM_DATA)
VANTELO_DEFINE_RECORD (ModuleCatalogEntry, VANTELO_MODULE_CATALOG_ENTRY)
VANTELO_DEFINE_RECORD (ModuleCatalogRow, VANTELO_MODULE_CATALOG_ROW)
VANTELO_DEFINE_RECORD (ResultData, VANTELO_RESULT_DATA)

/** The option label that a parameter row shows for `value`: the label at the nearest option
    index counted from the catalog minimum, or "" when that index lies outside the labels
    (values below the first option included; NaN gives ""). */
QString optionLabel (float value, float catalogMin, const std::vector<QString>& labels);
} // namespace vantelo::ui
