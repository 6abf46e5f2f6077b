import QtQuick
import Vantelo

// A name from outside (a file's, a result's, a preset's) on one line, laid out as every
// place lays one out (Typeset.shown) and cut in one way: in the middle of what it holds,
// with the ellipsis where letters were taken out. The start and the end stay in view (an
// input's ".wav" and its take number, the last words of a long name), and as the cut is in
// the name's own order it falls where the letters were taken whichever direction they run;
// a cut at the end would take a right-to-left name's last words from its left edge and put
// the ellipsis at its right.
UserText {
    property string name: ""
    text: Typeset.shown(name)
    // What is shown may draw a character as its stand-in for the look its selector asks
    // for; a screen reader reads the name itself.
    Accessible.name: name
    elide: Text.ElideMiddle
    wrapMode: Text.NoWrap
    maximumLineCount: 1
}
