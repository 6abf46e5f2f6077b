import QtQuick

// A Loader that hands the part it makes the object the part belongs to. qmllint cannot follow
// a name from inside a component to the ids around it, and Qt 6.4's Loader cannot make a
// bound component, so a part written inline reads its host as
// `(parent as HostLoader).host as <host's type>`: every read stays a live, checked binding.
Loader {
    property Item host
}
