import QtQuick
import QtQuick.Layouts
import Kivo.School

// A section heading: the title over all free width, then the trailing text.
RowLayout {
    id: heading

    property string title
    property string trailing

    spacing: 8

    Text {
        Layout.fillWidth: true
        text: heading.title
        color: KivoTheme.onSurface
        font.family: KivoTheme.fontFamily
        font.pixelSize: 18
        font.weight: Font.ExtraBold
        elide: Text.ElideRight
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    Text {
        visible: heading.trailing !== ""
        text: heading.trailing
        color: KivoTheme.secondaryText
        font.family: KivoTheme.fontFamily
        font.pixelSize: 14
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
