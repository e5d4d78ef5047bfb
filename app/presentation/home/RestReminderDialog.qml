import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kivo.School
import Kivo.School.Home

// The rest reminder of a long study session, over the current page.
Dialog {
    id: dialog

    property Route route

    objectName: "restReminder"
    title: "休息一下吧"
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    x: Math.round((parent.width - width) / 2)
    y: Math.round((parent.height - height) / 2)
    width: Math.min(parent.width - 48, 400)
    padding: 24
    topPadding: 16
    bottomPadding: 8

    Material.theme: Material.Light
    Material.background: KivoTheme.surface
    Material.foreground: KivoTheme.onSurface

    background: Rectangle {
        radius: 28
        color: KivoTheme.surface
    }

    header: Text {
        text: dialog.title
        leftPadding: 24
        rightPadding: 24
        topPadding: 24
        color: KivoTheme.onSurface
        font.family: KivoTheme.fontFamily
        font.pixelSize: 24
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    contentItem: Text {
        text: "放下设备，看看远处，让眼睛放松一下。"
        color: KivoTheme.secondaryText
        font.family: KivoTheme.fontFamily
        font.pixelSize: 16
        lineHeightMode: Text.FixedHeight
        lineHeight: 24
        wrapMode: Text.Wrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    footer: Item {
        implicitHeight: okButton.implicitHeight + 24

        KivoButton {
            id: okButton

            objectName: "restReminderOk"
            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.top: parent.top
            anchors.topMargin: 8
            kind: "text"
            text: "知道了"
            onClicked: dialog.route ? dialog.route.close() : dialog.close()
        }
    }
}
