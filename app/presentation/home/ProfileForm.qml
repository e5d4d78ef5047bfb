import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kivo.School
import Kivo.School.Home

// The learning profile: nickname, grade and term. It can be closed at any
// time, also while a save runs; a save that ends afterwards changes nothing.
Dialog {
    id: dialog

    required property ProfileFormState pageState
    property Route route

    // A caption over a drop-down list of texts; entry i stands for value i + 1.
    component DropDown: Column {
        id: dropDown

        property string label
        property var entries: []
        property int value: 1

        signal chosen(int choice)

        spacing: 6

        Text {
            text: dropDown.label
            color: dropDown.enabled ? KivoTheme.secondaryText : KivoTheme.disabledContent
            font.family: KivoTheme.fontFamily
            font.pixelSize: 13
            Accessible.ignored: true
        }

        KivoComboBox {
            objectName: dropDown.objectName + "Box"
            width: dropDown.width
            implicitHeight: 52
            model: dropDown.entries
            currentIndex: dropDown.value - 1
            font.family: KivoTheme.fontFamily
            font.pixelSize: 16
            Accessible.name: dropDown.label
            onActivated: index => dropDown.chosen(index + 1)
        }
    }

    title: "编辑学习档案"
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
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

    onAboutToHide: pageState.markClosed()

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
        elide: Text.ElideRight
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

            KivoButton {
                objectName: "cancelButton"
                anchors.verticalCenter: parent.verticalCenter
                kind: "text"
                text: "取消"
                enabled: !dialog.pageState.saving
                onClicked: dialog.pageState.cancel()
            }

            KivoButton {
                objectName: "saveButton"
                text: dialog.pageState.saving ? "正在保存…" : "保存档案"
                enabled: !dialog.pageState.saving
                onClicked: dialog.pageState.startSubmit()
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

            Column {
                width: parent.width
                spacing: 4

                KivoTextField {
                    objectName: "nicknameField"
                    width: parent.width
                    label: "昵称"
                    enabled: !dialog.pageState.saving
                    text: dialog.pageState.nickname
                    maximumLength: dialog.pageState.nicknameLimit
                    enterKeyType: Qt.EnterKeyDone
                    onTextEdited: dialog.pageState.nickname = text
                    onAccepted: dialog.pageState.startSubmit()
                }

                Text {
                    objectName: "nicknameCounter"
                    width: parent.width
                    rightPadding: KivoTheme.fieldPadding
                    horizontalAlignment: Text.AlignRight
                    text: dialog.pageState.counterText
                    color: KivoTheme.secondaryText
                    font.family: KivoTheme.fontFamily
                    font.pixelSize: 12
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }

            DropDown {
                objectName: "gradeDropDown"
                width: parent.width
                label: "年级"
                entries: ["一年级", "二年级", "三年级"]
                value: dialog.pageState.grade
                enabled: !dialog.pageState.saving
                onChosen: choice => dialog.pageState.grade = choice
            }

            DropDown {
                objectName: "termDropDown"
                width: parent.width
                label: "学期"
                entries: ["上册", "下册"]
                value: dialog.pageState.term
                enabled: !dialog.pageState.saving
                onChosen: choice => dialog.pageState.term = choice
            }

            Text {
                objectName: "errorText"
                visible: dialog.pageState.error !== ""
                width: parent.width
                text: dialog.pageState.error
                color: KivoTheme.error
                font.family: KivoTheme.fontFamily
                font.pixelSize: 14
                wrapMode: Text.Wrap
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }
        }
    }
}
