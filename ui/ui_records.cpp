#include "ui_records.h"

#include <cmath>

namespace vantelo::ui
{
QString optionLabel (float value, float catalogMin, const std::vector<QString>& labels)
{
    // Rounded with floor, not truncation: truncating toward zero would map every value in
    // (min - 1.5, min - 0.5) to option 0 and so label values that lie below the range.
    const double index = std::floor (double (value) - double (catalogMin) + 0.5);
    if (! (index >= 0.0) || index >= double (labels.size()))
        return {};
    return labels[size_t (index)];
}
} // namespace vantelo::ui
