import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kivo.School
import Kivo.School.SignIn

// The sign-in screen: no title bar, the brand, the night panel and the
// sign-in card, side by side from 690 of available width on.
Item {
    id: page

    required property WelcomeScreenState pageState
    readonly property bool sideBySide: body.contentWidth >= 690
    readonly property real panelGap: 16

    Material.theme: Material.Light
    Material.primary: KivoTheme.primary
    Material.accent: KivoTheme.primary
    Material.background: KivoTheme.background
    Material.foreground: KivoTheme.onSurface

    Rectangle {
        anchors.fill: parent
        color: KivoTheme.background
    }

    Flickable {
        id: scroller

        anchors.fill: parent
        contentWidth: width
        contentHeight: body.height + 48
        boundsBehavior: Flickable.StopAtBounds

        OverflowScrollBar {
            flickable: scroller
        }

        FocusScroller {
            flickable: scroller
        }

        PageWidth {
            id: body

            y: 24
            width: scroller.width

            Column {
                width: parent.width
                spacing: 24

                KivoBrand { }

                Item {
                    id: panels

                    readonly property real panelWidth: page.sideBySide
                        ? (width - page.panelGap) / 2 : width

                    width: parent.width
                    height: page.sideBySide ? Math.max(night.height, card.height)
                                            : card.y + card.height

                    NightPanel {
                        id: night

                        objectName: "nightPanel"
                        width: panels.panelWidth
                        height: implicitHeight
                        title: "每一微光，\n都算数。"
                        subtitle: "跟着课本每天学一点。"
                    }

                    SectionCard {
                        id: card

                        objectName: "signInCard"
                        x: page.sideBySide ? panels.panelWidth + page.panelGap : 0
                        y: page.sideBySide ? 0 : night.height + page.panelGap
                        width: panels.panelWidth
                        height: implicitHeight
                        padding: 22
                        color: KivoTheme.surface

                        SignInForm {
                            width: parent.width
                            pageState: page.pageState
                        }
                    }
                }
            }
        }
    }

    component SignInForm: Column {
        id: form

        required property WelcomeScreenState pageState

        spacing: 0

        Text {
            objectName: "heading"
            width: parent.width
            text: form.pageState.heading
            color: KivoTheme.onSurface
            font.family: KivoTheme.fontFamily
            font.pixelSize: 23
            font.weight: Font.ExtraBold
            wrapMode: Text.Wrap
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        Item { width: 1; height: 6 }

        Text {
            objectName: "subtitle"
            width: parent.width
            text: form.pageState.subtitle
            color: KivoTheme.secondaryText
            font.family: KivoTheme.fontFamily
            font.pixelSize: 15
            wrapMode: Text.Wrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Item { width: 1; height: 20 }

        KivoTextField {
            id: phoneField

            objectName: "phoneField"
            visible: !form.pageState.codeStep
            width: parent.width
            enabled: !form.pageState.busy
            label: "手机号"
            symbol: KivoIcon.Phone
            text: form.pageState.phone
            inputMethodHints: Qt.ImhDialableCharactersOnly | Qt.ImhNoPredictiveText
            enterKeyType: Qt.EnterKeyGo
            onTextEdited: form.pageState.phone = text
            onAccepted: form.pageState.startRequest()
        }

        // The code step's parts are built when it starts: a start shows
        // the phone step, and building them with it took over a quarter of
        // the screen's time.
        Loader {
            id: codeStep

            width: parent.width
            active: form.pageState.codeStep
            visible: active
            sourceComponent: CodeStepFields {
                width: codeStep.width
                pageState: form.pageState
            }
            onLoaded: item.focusInput()
        }

        Item {
            visible: errorText.visible
            width: 1
            height: 12
        }

        Text {
            id: errorText

            objectName: "errorText"
            visible: form.pageState.error !== ""
            width: parent.width
            text: form.pageState.error
            color: KivoTheme.error
            font.family: KivoTheme.fontFamily
            font.pixelSize: 14
            wrapMode: Text.Wrap
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }

        Item { width: 1; height: 20 }

        KivoButton {
            objectName: "mainButton"
            width: parent.width
            enabled: !form.pageState.busy
            text: form.pageState.actionText
            onClicked: form.pageState.codeStep ? form.pageState.startVerify()
                                               : form.pageState.startRequest()
        }

        Loader {
            id: resendStep

            width: parent.width
            active: form.pageState.codeStep
            visible: active
            sourceComponent: ResendRow {
                width: resendStep.width
                pageState: form.pageState
            }
        }
    }

    component CodeStepFields: Column {
        id: fields

        required property WelcomeScreenState pageState

        function focusInput() {
            codeField.focusInput();
        }

        KivoTextField {
            id: codeField

            objectName: "codeField"
            width: parent.width
            enabled: !fields.pageState.busy
            label: "6 位验证码"
            symbol: KivoIcon.Password
            text: fields.pageState.code
            maximumLength: 6
            validator: RegularExpressionValidator { regularExpression: /[0-9]*/ }
            inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhNoPredictiveText
            enterKeyType: Qt.EnterKeyGo
            onTextEdited: fields.pageState.code = text
            onAccepted: fields.pageState.startVerify()
        }

        Item {
            visible: developmentCode.visible
            width: 1
            height: 12
        }

        TextEdit {
            id: developmentCode

            objectName: "developmentCode"
            visible: fields.pageState.developmentCode !== ""
            width: parent.width
            readOnly: true
            selectByMouse: true
            text: "本地测试验证码 " + fields.pageState.developmentCode
            color: KivoTheme.primary
            selectionColor: KivoTheme.primary
            selectedTextColor: KivoTheme.onPrimary
            font.family: KivoTheme.fontFamily
            font.pixelSize: 15
            wrapMode: TextEdit.Wrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    component ResendRow: Column {
        id: resend

        required property WelcomeScreenState pageState

        Item {
            width: 1
            height: 8
        }

        // One at each end of the row. Anchored rather than in a RowLayout:
        // the screen then needs no layouts module, which the start would
        // load for it.
        Item {
            width: parent.width
            height: Math.max(changeNumber.implicitHeight, resendButton.implicitHeight)

            KivoButton {
                id: changeNumber

                objectName: "changeNumberButton"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, parent.width / 2)
                kind: "text"
                enabled: !resend.pageState.busy
                text: "更换手机号"
                onClicked: resend.pageState.changeNumber()
            }

            KivoButton {
                id: resendButton

                objectName: "resendButton"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, parent.width / 2)
                kind: "text"
                enabled: !resend.pageState.busy && resend.pageState.resendSeconds === 0
                text: resend.pageState.resendText
                onClicked: resend.pageState.startRequest()
            }
        }
    }
}
