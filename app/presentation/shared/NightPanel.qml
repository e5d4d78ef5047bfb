import QtQuick
import Kivo.School

// The dark hero panel with the large glowing mark behind its text.
Item {
    id: panel

    property string title
    property string subtitle
    // The text alternative of the illustration behind the texts.
    property string pictureName: "插画：夜空里一只发光的小萤火虫"
    // A panel that opens a page's result reads its title as a heading.
    property int titleRole: Accessible.StaticText

    implicitHeight: texts.height + 27 + 26

    NightBackdrop {
        anchors.fill: parent
        Accessible.role: Accessible.Graphic
        Accessible.name: panel.pictureName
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
            Accessible.role: panel.titleRole
            Accessible.name: text.replace(/\n/g, "")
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
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
