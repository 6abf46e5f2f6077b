import QtQuick
import Vantelo

// The card of module `slot` (1 to 3) of a catalog row.
ModuleCard {
    required property CatalogRowData data_row
    required property int slot

    module_id: slot === 1 ? data_row.m1_id : slot === 2 ? data_row.m2_id : data_row.m3_id
    module_name: slot === 1 ? data_row.m1_name : slot === 2 ? data_row.m2_name : data_row.m3_name
    description: slot === 1 ? data_row.m1_description : slot === 2 ? data_row.m2_description : data_row.m3_description
    available: slot === 1 ? data_row.m1_available : slot === 2 ? data_row.m2_available : data_row.m3_available
    reason: slot === 1 ? data_row.m1_reason : slot === 2 ? data_row.m2_reason : data_row.m3_reason
    accent: slot === 1 ? data_row.m1_color : slot === 2 ? data_row.m2_color : data_row.m3_color
}
