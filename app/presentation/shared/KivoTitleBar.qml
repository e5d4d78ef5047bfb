import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kivo.School

// The theme's title bar: page background, dark foreground, the title at the
// start (not centred), no tint. `titleItem` replaces the text title (for
// example with KivoBrand); `actions` go at the end.
Rectangle {
    id: bar

    property string title
    property bool backVisible: false
    property alias titleItem: titleHolder.data
    property alias actions: actionRow.data

    signal backClicked()

    implicitHeight: 64
    color: KivoTheme.background

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: bar.backVisible ? 4 : 16
        anchors.rightMargin: 8
        spacing: 4

        ToolButton {
            objectName: "backButton"
            visible: bar.backVisible
            Layout.preferredWidth: 48
            Layout.preferredHeight: 48
            Accessible.name: "返回"
            focusPolicy: Qt.StrongFocus
            onClicked: bar.backClicked()
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()

            FocusRing {
                shown: parent.visualFocus
                ringRadius: 21
            }

            contentItem: KivoIcon {
                symbol: KivoIcon.Back
                color: KivoTheme.onSurface
            }
        }

        Item {
            id: titleHolder

            Layout.fillWidth: true
            Layout.fillHeight: true

            Text {
                visible: titleHolder.children.length === 1
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                text: bar.title
                color: KivoTheme.onSurface
                font.family: KivoTheme.fontFamily
                font.pixelSize: 22
                elide: Text.ElideRight
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }

        // Esc goes back, as the back button does, on the page that shows.
        Shortcut {
            sequence: StandardKey.Cancel
            enabled: bar.backVisible && bar.visible && bar.enabled
            onActivated: bar.backClicked()
        }

        Row {
            id: actionRow

            Layout.alignment: Qt.AlignVCenter
            spacing: 4
        }
    }
}
