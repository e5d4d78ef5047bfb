import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kivo.School

// The theme's drop-down: Material's, with the keyboard focus ring, and its
// shown choice as plain text instead of Material's read-only text field,
// which a screen reader would meet as a second control without a name. The
// choice is read as the drop-down's description.
ComboBox {
    id: control

    property real ringRadius: 4

    Accessible.description: displayText

    contentItem: Text {
        padding: 6
        leftPadding: 12
        text: control.displayText
        font: control.font
        color: control.enabled ? control.Material.foreground : control.Material.hintTextColor
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        Accessible.ignored: true
    }

    FocusRing {
        shown: control.visualFocus
        ringRadius: control.ringRadius
    }
}
