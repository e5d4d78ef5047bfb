import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kivo.School
import Kivo.School.SignIn

// The image captcha asked for before an SMS code is sent. Only "取消" and
// escape close it, and neither while the request is sending.
Dialog {
    id: dialog

    required property OtpCaptchaDialogState pageState
    property Route route

    title: "图形校验"
    modal: true
    focus: true
    closePolicy: pageState.sending ? Popup.NoAutoClose : Popup.CloseOnEscape
    x: Math.round((parent.width - width) / 2)
    y: Math.round((parent.height - height) / 2)
    width: Math.min(parent.width - 48, 460)
    height: Math.min(implicitHeight, parent.height - 48)
    padding: 24
    topPadding: 16
    bottomPadding: 8

    Material.theme: Material.Light
    Material.primary: KivoTheme.primary
    Material.accent: KivoTheme.primary
    Material.background: KivoTheme.surface
    Material.foreground: KivoTheme.onSurface

    onOpened: {
        if (answerField.enabled)
            answerField.focusInput();
    }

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
        elide: Text.ElideRight
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    footer: Item {
        implicitHeight: actions.implicitHeight + 24 + 16

        Row {
            id: actions

            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.top: parent.top
            anchors.topMargin: 16
            spacing: 8
            layoutDirection: Qt.LeftToRight

            KivoButton {
                objectName: "cancelButton"
                anchors.verticalCenter: parent.verticalCenter
                kind: "text"
                text: "取消"
                enabled: !dialog.pageState.sending
                onClicked: dialog.pageState.cancel()
            }

            KivoButton {
                objectName: "sendButton"
                text: dialog.pageState.sending ? "发送中…" : "发送短信验证码"
                enabled: dialog.pageState.hasAnswer
                onClicked: dialog.pageState.startSend()
            }
        }
    }

    contentItem: Flickable {
        id: scroller

        implicitWidth: 380
        implicitHeight: content.height
        contentWidth: width
        contentHeight: content.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { }

        FocusScroller {
            flickable: scroller
        }

        Column {
            id: content

            width: scroller.width
            spacing: 16

            Text {
                width: parent.width
                text: "请输入图片中的数字，再发送短信验证码。"
                color: KivoTheme.secondaryText
                font.family: KivoTheme.fontFamily
                font.pixelSize: 15
                wrapMode: Text.Wrap
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            Flow {
                width: parent.width
                spacing: 12

                Rectangle {
                    objectName: "captchaBox"
                    width: 168
                    height: 58
                    radius: 12
                    color: KivoTheme.background
                    border.width: 1
                    border.color: KivoTheme.line
                    clip: true

                    BusyIndicator {
                        anchors.centerIn: parent
                        width: 36
                        height: 36
                        running: dialog.pageState.loading
                        visible: running
                        Accessible.role: Accessible.ProgressBar
                        Accessible.name: "正在加载图形校验码"
                    }

                    Text {
                        objectName: "captchaFailed"
                        anchors.centerIn: parent
                        visible: !dialog.pageState.loading && !dialog.pageState.hasCaptcha
                        text: "图形加载失败"
                        color: KivoTheme.secondaryText
                        font.family: KivoTheme.fontFamily
                        font.pixelSize: 14
                        Accessible.role: Accessible.AlertMessage
                        Accessible.name: text
                    }

                    KivoPicture {
                        objectName: "captchaPicture"
                        anchors.fill: parent
                        anchors.margins: 1
                        visible: !dialog.pageState.loading && dialog.pageState.hasCaptcha
                        image: dialog.pageState.captchaImage
                        Accessible.role: Accessible.Graphic
                        Accessible.name: "图形校验码图片"
                    }
                }

                Item {
                    width: refreshButton.width
                    height: 58

                    KivoButton {
                        id: refreshButton

                        objectName: "refreshButton"
                        anchors.verticalCenter: parent.verticalCenter
                        kind: "text"
                        text: "换一张"
                        enabled: !dialog.pageState.loading && !dialog.pageState.sending
                        onClicked: dialog.pageState.startRefresh()
                    }
                }
            }

            KivoTextField {
                id: answerField

                objectName: "answerField"
                width: parent.width
                label: "图形校验码"
                enabled: dialog.pageState.hasCaptcha && !dialog.pageState.loading
                         && !dialog.pageState.sending
                text: dialog.pageState.answer
                validator: RegularExpressionValidator { regularExpression: /[0-9]*/ }
                maximumLength: dialog.pageState.answerLength > 0 ? dialog.pageState.answerLength : 32767
                inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhNoPredictiveText
                enterKeyType: Qt.EnterKeyGo
                errorText: dialog.pageState.error
                onTextEdited: dialog.pageState.answer = text
                onAccepted: dialog.pageState.startSend()
                // Typing starts in the field as soon as there is a picture to read.
                onEnabledChanged: {
                    if (enabled && dialog.opened)
                        focusInput();
                }
            }
        }
    }
}
