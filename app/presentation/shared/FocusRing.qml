import QtQuick
import Kivo.School

// The keyboard focus ring: a 2-pixel primary outline on the edge of its
// parent with a 2-pixel white line inside it, so that it shows on light
// surfaces and on filled primary buttons alike, and is never cut off by a
// clipping card. `shown` is a control's `visualFocus` (focus that came from
// the keyboard), or `activeFocus` for an item that only keys can focus.
Rectangle {
    property bool shown: false
    property real ringRadius: 8

    anchors.fill: parent
    z: 1000
    radius: ringRadius
    color: "transparent"
    border.width: 2
    border.color: KivoTheme.primary
    visible: shown
    Accessible.ignored: true

    Rectangle {
        anchors.fill: parent
        anchors.margins: 2
        radius: Math.max(0, parent.radius - 2)
        color: "transparent"
        border.width: 2
        border.color: KivoTheme.onPrimary
    }
}
