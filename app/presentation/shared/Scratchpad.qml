import QtQuick
import QtQuick.Controls
import Kivo.School

// The collapsible "手写草稿" section: a drawing area and "清空草稿". The
// strokes live in the pad's state and go with it; a new `identity` starts an
// empty pad.
Column {
    id: root

    property alias identity: padState.identity
    readonly property ScratchpadState pad: padState
    readonly property Item headerItem: header

    spacing: 8

    ScratchpadState {
        id: padState
    }

    AbstractButton {
        id: header

        objectName: "scratchpadHeader"
        width: root.width
        height: 48
        focusPolicy: Qt.StrongFocus
        text: "手写草稿"
        Accessible.role: Accessible.Button
        Accessible.name: "手写草稿"
        Accessible.checkable: true
        Accessible.checked: padState.expanded
        onClicked: padState.expanded = !padState.expanded

        contentItem: Row {
            spacing: 8

            KivoIcon {
                anchors.verticalCenter: parent.verticalCenter
                width: 22
                height: 22
                symbol: KivoIcon.ExpandMore
                color: KivoTheme.primary
                rotation: padState.expanded ? 180 : 0
                Accessible.ignored: true
            }

            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: header.text
                color: KivoTheme.primary
                font.family: KivoTheme.fontFamily
                font.pixelSize: 15
                font.weight: Font.Bold
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        background: Rectangle {
            radius: 10
            color: KivoTheme.primary
            opacity: header.down ? 0.12 : header.hovered || header.visualFocus ? 0.08 : 0
        }

        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()

        FocusRing {
            shown: header.visualFocus
            ringRadius: 10
        }
    }

    Ink {
        objectName: "ink"
        visible: padState.expanded
        width: root.width
        height: visible ? 165 : 0
        pad: padState
        Accessible.role: Accessible.Canvas
        Accessible.name: "手写草稿区"
    }

    KivoButton {
        objectName: "clearScratchpad"
        visible: padState.expanded
        kind: "text"
        text: "清空草稿"
        onClicked: padState.clear()
    }
}
