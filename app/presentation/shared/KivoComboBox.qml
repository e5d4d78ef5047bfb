import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kivo.School

// The theme's drop-down, one look wherever it is used: the box drawn like a
// text field (the page's fill, a 1-pixel line in the secondary text colour at
// rest, a 2-pixel primary border with the focus ring when focused) and its
// list on a white rounded card, each entry a 48-high row. The shown choice
// is plain text instead of Material's read-only text field, which a screen
// reader would meet as a second control without a name; it is read as the
// drop-down's description.
ComboBox {
    id: control

    property real ringRadius: KivoTheme.fieldRadius

    implicitHeight: 48
    font.family: KivoTheme.fontFamily
    font.pixelSize: 15
    topInset: 0
    bottomInset: 0
    Accessible.description: displayText

    contentItem: Text {
        padding: 6
        leftPadding: 14
        text: control.displayText
        font: control.font
        color: control.enabled ? KivoTheme.onSurface : KivoTheme.disabledContent
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        Accessible.ignored: true
    }

    background: Rectangle {
        radius: KivoTheme.fieldRadius
        color: KivoTheme.background
        border.width: control.visualFocus ? 2 : 1
        border.color: control.visualFocus ? KivoTheme.primary
                    : control.enabled ? KivoTheme.secondaryText : KivoTheme.disabledContent
    }

    delegate: ItemDelegate {
        id: entry

        required property int index
        required property var modelData

        width: ListView.view ? ListView.view.width : implicitWidth
        height: 48
        text: modelData
        highlighted: control.highlightedIndex === index
        Accessible.name: text

        contentItem: Text {
            leftPadding: 6
            text: entry.text
            font.family: control.font.family
            font.pixelSize: control.font.pixelSize > 0 ? control.font.pixelSize : 15
            font.weight: control.currentIndex === entry.index ? Font.Bold : Font.Normal
            color: KivoTheme.onSurface
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }

        background: Rectangle {
            radius: 10
            color: entry.highlighted || entry.down ? KivoTheme.secondaryContainer
                 : control.currentIndex === entry.index ? KivoTheme.background : "transparent"
        }
    }

    popup: Popup {
        y: control.height + 4
        width: Math.max(control.width, 120)
        implicitHeight: Math.min(contentItem.implicitHeight + topPadding + bottomPadding, 320)
        padding: 6

        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            model: control.popup.visible ? control.delegateModel : null
            currentIndex: control.highlightedIndex
            ScrollIndicator.vertical: ScrollIndicator { }
        }

        background: Rectangle {
            radius: 16
            color: KivoTheme.surface
            border.width: 1
            border.color: KivoTheme.line
        }
    }

    FocusRing {
        shown: control.visualFocus
        ringRadius: control.ringRadius
    }
}
