import QtQuick
import Kivo.School

// A notice for failed (`offline`) and empty states, with an optional retry
// button. `retryAction` is a function, or null for none.
SectionCard {
    id: notice

    property string message
    property bool offline: false
    property var retryAction: null

    padding: 20
    color: KivoTheme.surface

    Column {
        width: parent.width

        KivoIcon {
            objectName: "noticeIcon"
            width: 24
            height: 24
            symbol: notice.offline ? KivoIcon.CloudOff : KivoIcon.Bookmark
            color: KivoTheme.primary
            Accessible.ignored: true
        }

        Item { width: 1; height: 10 }

        Text {
            width: parent.width
            text: notice.message
            color: KivoTheme.onSurface
            font.family: KivoTheme.fontFamily
            font.pixelSize: 16
            lineHeightMode: Text.FixedHeight
            lineHeight: 24
            wrapMode: Text.Wrap
            // A failure is announced; an empty state is read as text.
            Accessible.role: notice.offline ? Accessible.AlertMessage : Accessible.StaticText
            Accessible.name: text
        }

        Item {
            visible: retryButton.visible
            width: 1
            height: 12
        }

        KivoButton {
            id: retryButton

            objectName: "noticeRetry"
            visible: typeof notice.retryAction === "function"
            kind: "outlined"
            text: "重试"
            onClicked: notice.retryAction()
        }
    }
}
