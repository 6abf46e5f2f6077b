import QtQuick
import Vantelo

// "Copy Seed": asks for the chain code to be copied.
SeedPill {
    icon_name: "copy"
    label: "Copy Seed"
}
