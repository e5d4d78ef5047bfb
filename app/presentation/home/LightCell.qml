import QtQuick
import Kivo.School
import Kivo.School.Home

// One knowledge point of the mastery map: a sparkle in the colour of its
// status above its label and the status in words (the colour alone does not
// tell it to everyone), centred in a light tile of fixed size (labels up to
// two lines). For assistive technology the tile is one element,
// "label，status"; its parts are not exposed on their own.
Rectangle {
    id: cell

    property string label
    property string status
    property color statusColor: "#788699"

    implicitWidth: 113
    implicitHeight: 108
    width: implicitWidth
    height: implicitHeight
    radius: 12
    color: KivoTheme.background

    Accessible.role: Accessible.StaticText
    Accessible.name: cell.label + "，" + cell.status

    Column {
        anchors.centerIn: parent
        width: cell.width - 16
        spacing: 6

        KivoIcon {
            objectName: "cellIcon"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 23
            height: 23
            symbol: KivoIcon.Sparkle
            color: cell.statusColor
            Accessible.ignored: true
        }

        Text {
            objectName: "cellLabel"
            width: parent.width
            text: cell.label
            color: KivoTheme.onSurface
            font.family: KivoTheme.fontFamily
            font.pixelSize: 13
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            Accessible.ignored: true
        }

        Text {
            objectName: "cellStatus"
            width: parent.width
            text: cell.status
            color: KivoTheme.secondaryText
            font.family: KivoTheme.fontFamily
            font.pixelSize: 12
            horizontalAlignment: Text.AlignHCenter
            Accessible.ignored: true
        }
    }
}
