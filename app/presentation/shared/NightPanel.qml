import QtQuick
import Kivo.School

// The dark hero panel with the large glowing mark behind its text.
Item {
    id: panel

    property string title
    property string subtitle

    implicitHeight: texts.height + 27 + 26

    NightBackdrop {
        anchors.fill: parent
    }

    Column {
        id: texts

        x: 23
        y: 27
        width: Math.max(0, panel.width - 46)
        topPadding: 41
        spacing: 8

        Text {
            width: parent.width
            text: panel.title
            color: KivoTheme.gold
            font.family: KivoTheme.fontFamily
            font.pixelSize: 29
            font.weight: Font.Black
            lineHeightMode: Text.FixedHeight
            lineHeight: 29 * 1.25
            wrapMode: Text.Wrap
        }

        Text {
            width: parent.width
            text: panel.subtitle
            color: KivoTheme.nightSubtitle
            font.family: KivoTheme.fontFamily
            font.pixelSize: 16
            lineHeightMode: Text.FixedHeight
            lineHeight: 16 * 1.5
            wrapMode: Text.Wrap
        }
    }
}
