import QtQuick
import QtTest
import Vantelo

// A part made inside a component reaches its host through HostLoader or HostItem: what it reads
// must follow the host for as long as the part lives, from its first evaluation on, and a part
// made again must find the host again.
Item {
    id: top
    width: 400; height: 200

    Item { id: source; width: 120; height: 30 }

    HostLoader {
        id: slot
        host: source
        sourceComponent: Rectangle {
            readonly property Item host: (parent as HostLoader).host
            property real width_at_creation: -1
            width: host.width; height: host.height
            Component.onCompleted: width_at_creation = width
        }
    }

    HostItem {
        id: bars
        host: source
        property int count: 3
        Repeater {
            id: repeater
            model: bars.count
            Rectangle {
                required property int index
                readonly property Item host: (parent as HostItem).host
                x: index * 10; width: host.width / 10; height: 2
            }
        }
    }

    TestCase {
        name: "HostLoader"
        when: windowShown

        function init() {
            failOnWarning(/TypeError|ReferenceError|Unable to assign/)
            slot.active = false
            source.width = 120; source.height = 30
            slot.active = true
            bars.count = 3
        }

        function test_part_reads_its_host_from_the_start() {
            compare(slot.item.width_at_creation, 120)
            compare(slot.item.height, 30)
        }

        function test_part_follows_later_changes_of_its_host() {
            source.width = 300
            compare(slot.item.width, 300)
            source.height = 12
            compare(slot.item.height, 12)
        }

        function test_part_made_again_finds_its_host() {
            slot.active = false
            compare(slot.item, null)
            source.width = 80          // an unloaded part reads nothing any more
            slot.active = true
            compare(slot.item.width_at_creation, 80)
            source.width = 90
            compare(slot.item.width, 90)
        }

        function test_repeated_children_follow_and_leave_quietly() {
            compare(repeater.count, 3)
            source.width = 200
            for (let i = 0; i < 3; ++i)
                compare(repeater.itemAt(i).width, 20)
            bars.count = 1             // removed children must not read a host they lost
            source.width = 50
            compare(repeater.itemAt(0).width, 5)
            bars.count = 4
            compare(repeater.itemAt(3).width, 5)
        }
    }
}
