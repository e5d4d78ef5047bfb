import QtQuick
import Kivo.School

// The brand row: the mark on its dark square and the name.
Row {
    spacing: 10

    Rectangle {
        width: 40
        height: 40
        radius: 13
        color: KivoTheme.brandSquare

        KivoMark {
            anchors.fill: parent
            Accessible.role: Accessible.Graphic
            Accessible.name: "曜禾学堂标志：发光的小萤火虫"
        }
    }

    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: "曜禾学堂"
        color: KivoTheme.onSurface
        font.family: KivoTheme.fontFamily
        font.pixelSize: 19
        font.weight: Font.ExtraBold
        font.letterSpacing: 1
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
