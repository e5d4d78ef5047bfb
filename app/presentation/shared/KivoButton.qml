import QtQuick
import QtQuick.Controls
import Kivo.School

// The theme's buttons: "filled" (the main action), "outlined" and "text".
Button {
    id: control

    property string kind: "filled"
    readonly property bool filled: kind === "filled"
    readonly property bool outlined: kind === "outlined"
    readonly property bool plain: kind === "text"
    readonly property color contentColor: !enabled ? KivoTheme.disabledContent
                                        : filled ? KivoTheme.onPrimary : KivoTheme.primary

    implicitWidth: Math.max(plain ? 48 : 64, implicitContentWidth + leftPadding + rightPadding)
    // A text button is still a target of at least 44 × 44 for a child's
    // finger.
    implicitHeight: plain ? 48 : KivoTheme.buttonHeight
    topInset: 0
    bottomInset: 0
    leftInset: 0
    rightInset: 0
    padding: 0
    leftPadding: plain ? 12 : 24
    rightPadding: plain ? 12 : 24
    font.family: KivoTheme.fontFamily
    font.pixelSize: plain ? 14 : 16
    font.weight: plain ? Font.Medium : Font.Bold
    focusPolicy: Qt.StrongFocus
    Accessible.name: text
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    contentItem: Text {
        text: control.text
        font: control.font
        color: control.contentColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Rectangle {
        radius: control.plain ? height / 2 : KivoTheme.buttonRadius
        color: !control.filled ? "transparent"
             : control.enabled ? KivoTheme.primary : KivoTheme.disabledContainer
        border.width: control.outlined ? 1 : 0
        border.color: KivoTheme.line

        // State layer: hover 8 %, press 12 %, keyboard focus 12 %.
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: control.filled ? KivoTheme.onPrimary : KivoTheme.primary
            opacity: !control.enabled ? 0
                   : control.down || control.visualFocus ? 0.12
                   : control.hovered ? 0.08 : 0
        }
    }

    // A child of the button rather than of its background, so that buttons
    // that draw their own background keep it.
    FocusRing {
        shown: control.visualFocus
        ringRadius: control.plain ? height / 2 : KivoTheme.buttonRadius
    }
}
