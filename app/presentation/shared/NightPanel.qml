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

    // The mark's glow reaches 152 in from the right edge and 133 down from
    // the top; text beside it stops short of it, so that a long title wraps
    // instead of running into the gold picture.
    readonly property real besideMarkWidth: Math.max(0, panel.width - 23 - 152)
    readonly property real markBottom: 133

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
            objectName: "nightTitle"
            width: panel.besideMarkWidth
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
            id: subtitle

            objectName: "nightSubtitle"
            width: texts.y + y < panel.markBottom ? panel.besideMarkWidth : parent.width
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
