import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kivo.School
import Kivo.School.Knowledge

// The reading activity: the lesson's knowledge cards with a card list (a side
// column when there is room, chips above the card otherwise), the shown card
// with its terms, reading aloud and the self check, and the card's worked
// examples. Only a short notice when the lesson has no cards yet.
Item {
    id: screen

    required property KnowledgeScreenState pageState
    property Route route
    // The side list needs 650 of the page column's width.
    readonly property bool wide: column.contentWidth >= 650
    // The scratchpad needs a large window.
    readonly property bool roomForPad: Window.window !== null
                                       && Math.min(Window.window.width, Window.window.height) >= 600

    Material.theme: Material.Light
    Material.primary: KivoTheme.primary
    Material.accent: KivoTheme.primary
    Material.background: KivoTheme.background
    Material.foreground: KivoTheme.onSurface

    // A selectable chip.
    component Chip: AbstractButton {
        id: chip

        property bool selected: false

        // The chip draws 34 high inside a target of 44.
        implicitWidth: Math.max(44, chipText.implicitWidth + 28)
        implicitHeight: 44
        topInset: 5
        bottomInset: 5
        focusPolicy: Qt.StrongFocus
        Accessible.name: text
        Accessible.selected: selected
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()

        FocusRing {
            shown: chip.visualFocus
            ringRadius: 8
        }

        contentItem: Text {
            id: chipText

            text: chip.text
            color: chip.selected ? KivoTheme.secondary : KivoTheme.onSurface
            font.family: KivoTheme.fontFamily
            font.pixelSize: 14
            font.weight: chip.selected ? Font.Bold : Font.Normal
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }

        background: Rectangle {
            radius: 8
            color: chip.selected ? KivoTheme.secondaryContainer : KivoTheme.surface
            border.width: 1
            border.color: chip.selected ? KivoTheme.gold : KivoTheme.line

            Rectangle {
                anchors.fill: parent
                radius: parent.radius
                color: KivoTheme.primary
                opacity: chip.down ? 0.12 : chip.hovered || chip.visualFocus ? 0.08 : 0
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        color: KivoTheme.background
    }

    KivoTitleBar {
        id: titleBar

        objectName: "knowledgeTitleBar"
        anchors.left: parent.left
        anchors.right: parent.right
        title: screen.pageState.title
        backVisible: true
        onBackClicked: {
            if (screen.route)
                screen.route.close()
        }
        actions: [
            Rectangle {
                objectName: "counterChip"
                visible: screen.pageState.hasCards
                width: counterText.implicitWidth + 24
                height: 32
                radius: 8
                color: KivoTheme.secondaryContainer

                Text {
                    id: counterText

                    objectName: "counterText"
                    anchors.centerIn: parent
                    text: screen.pageState.counter
                    color: KivoTheme.secondary
                    font.family: KivoTheme.fontFamily
                    font.pixelSize: 14
                    font.weight: Font.Bold
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        ]
    }

    Text {
        objectName: "emptyText"
        visible: !screen.pageState.hasCards
        anchors.top: titleBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 20
        text: "知识卡正在准备中。"
        color: KivoTheme.secondaryText
        font.family: KivoTheme.fontFamily
        font.pixelSize: 16
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Flickable {
        id: list

        objectName: "knowledgeBody"
        visible: screen.pageState.hasCards
        anchors.top: titleBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: column.implicitHeight + 40
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar { }

        FocusScroller {
            flickable: list
        }

        PageWidth {
            id: column

            y: 16
            width: list.width
            maximumWidth: 1040

            Column {
                width: parent.width
                spacing: 16

                StudyProgress {
                    objectName: "knowledgeProgress"
                    width: parent.width
                    fraction: screen.pageState.progress
                }

                Item {
                    id: body

                    width: parent.width
                    height: screen.wide ? Math.max(sideList.height, cardColumn.height)
                                        : cardChips.height + 16 + cardColumn.height

                    // Side list of the wide layout.
                    Column {
                        id: sideList

                        objectName: "cardList"
                        visible: screen.wide
                        width: 235
                        spacing: 4

                        Repeater {
                            model: screen.wide ? screen.pageState.cards : []

                            delegate: ItemDelegate {
                                id: row

                                required property var modelData
                                required property int index

                                objectName: "cardRow"
                                width: sideList.width
                                height: Math.max(48, rowText.implicitHeight + 20)
                                highlighted: modelData.selected
                                leftPadding: 12
                                rightPadding: 12
                                focusPolicy: Qt.StrongFocus
                                text: modelData.title
                                Accessible.name: modelData.title + (modelData.lit ? "，已点亮" : "")
                                Accessible.selected: modelData.selected
                                onClicked: screen.pageState.startSelect(index)
                                Keys.onReturnPressed: clicked()
                                Keys.onEnterPressed: clicked()

                                FocusRing {
                                    shown: row.visualFocus
                                    ringRadius: 12
                                }

                                background: Rectangle {
                                    radius: 12
                                    color: row.highlighted ? KivoTheme.secondaryContainer
                                         : row.hovered ? KivoTheme.line : "transparent"
                                }

                                contentItem: Item {
                                    KivoIcon {
                                        id: rowIcon

                                        objectName: row.modelData.lit ? "litIcon" : "unlitIcon"
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: 22
                                        height: 22
                                        symbol: row.modelData.lit ? KivoIcon.CheckCircle
                                                                  : KivoIcon.LightBulb
                                        color: row.modelData.lit ? KivoTheme.primary
                                                                 : KivoTheme.secondary
                                    }

                                    Text {
                                        id: rowText

                                        x: rowIcon.width + 10
                                        width: parent.width - x
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: row.modelData.title
                                        color: KivoTheme.onSurface
                                        font.family: KivoTheme.fontFamily
                                        font.pixelSize: 15
                                        font.weight: row.highlighted ? Font.Bold : Font.Normal
                                        wrapMode: Text.Wrap
                                        Accessible.role: Accessible.StaticText
                                        Accessible.name: text
                                    }
                                }
                            }
                        }
                    }

                    // Chips of the narrow layout.
                    Flow {
                        id: cardChips

                        objectName: "cardChips"
                        visible: !screen.wide
                        width: parent.width
                        height: visible ? implicitHeight : 0
                        spacing: 8

                        Repeater {
                            model: screen.wide ? [] : screen.pageState.cards

                            delegate: Chip {
                                required property var modelData
                                required property int index

                                objectName: "cardChip"
                                text: modelData.title
                                selected: modelData.selected
                                onClicked: screen.pageState.startSelect(index)
                            }
                        }
                    }

                    Column {
                        id: cardColumn

                        x: screen.wide ? sideList.width + 20 : 0
                        y: screen.wide ? 0 : cardChips.height + 16
                        width: screen.wide ? parent.width - x : parent.width
                        spacing: 16

                        SectionCard {
                            objectName: "cardView"
                            width: parent.width
                            color: KivoTheme.surface

                            Column {
                                id: cardContent

                                width: parent.width
                                spacing: 14

                                Text {
                                    objectName: "cardTitle"
                                    width: parent.width
                                    text: screen.pageState.cardTitle
                                    color: KivoTheme.onSurface
                                    font.family: KivoTheme.fontFamily
                                    font.pixelSize: 22
                                    font.weight: Font.ExtraBold
                                    wrapMode: Text.Wrap
                                    Accessible.role: Accessible.Heading
                                    Accessible.name: text
                                }

                                Text {
                                    objectName: "cardText"
                                    width: parent.width
                                    text: screen.pageState.cardText
                                    color: KivoTheme.onSurface
                                    font.family: KivoTheme.fontFamily
                                    font.pixelSize: 16
                                    lineHeightMode: Text.FixedHeight
                                    lineHeight: 26
                                    wrapMode: Text.Wrap
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: text
                                }

                                Notice {
                                    objectName: "illustration"
                                    width: parent.width
                                    message: screen.pageState.illustration
                                }

                                Flow {
                                    objectName: "termChips"
                                    visible: screen.pageState.terms.length > 0
                                    width: parent.width
                                    spacing: 8

                                    Repeater {
                                        model: screen.pageState.terms

                                        delegate: Chip {
                                            required property var modelData

                                            objectName: "termChip"
                                            text: modelData.name
                                            onClicked: {
                                                termDialog.title = modelData.name
                                                termDialog.definition = modelData.definition
                                                termDialog.open()
                                            }
                                        }
                                    }
                                }

                                Flow {
                                    width: parent.width
                                    spacing: 12

                                    KivoButton {
                                        objectName: "readButton"
                                        kind: "outlined"
                                        text: "朗读／重播"
                                        leftPadding: 50
                                        onClicked: screen.pageState.readAloud()

                                        KivoIcon {
                                            x: 20
                                            anchors.verticalCenter: parent.verticalCenter
                                            width: 22
                                            height: 22
                                            symbol: KivoIcon.Speaker
                                            color: parent.contentColor
                                        }
                                    }

                                    KivoButton {
                                        objectName: "pauseButton"
                                        kind: "outlined"
                                        text: "暂停朗读"
                                        onClicked: screen.pageState.pauseReading()
                                    }

                                    KivoButton {
                                        objectName: "selfCheckButton"
                                        text: screen.pageState.lit ? "已点亮这张知识卡" : "我懂了"
                                        enabled: !screen.pageState.lit
                                        onClicked: screen.pageState.startLight()
                                    }
                                }
                            }
                        }

                        StudyHeading {
                            objectName: "examplesHeading"
                            visible: screen.pageState.exampleTitles.length > 0
                            width: parent.width
                            title: "例题精讲"
                        }

                        SectionCard {
                            id: examples

                            objectName: "workedExamples"
                            visible: screen.pageState.exampleTitles.length > 0
                            width: parent.width
                            color: KivoTheme.surface

                            Column {
                                id: exampleContent

                                width: parent.width
                                spacing: 14

                                Flow {
                                    width: parent.width
                                    spacing: 8

                                    Repeater {
                                        model: screen.pageState.exampleTitles

                                        delegate: Chip {
                                            required property string modelData
                                            required property int index

                                            objectName: "exampleChip"
                                            text: modelData
                                            selected: index === screen.pageState.example
                                            onClicked: screen.pageState.chooseExample(index)
                                        }
                                    }
                                }

                                Text {
                                    objectName: "examplePrompt"
                                    width: parent.width
                                    text: screen.pageState.examplePrompt
                                    color: KivoTheme.onSurface
                                    font.family: KivoTheme.fontFamily
                                    font.pixelSize: 18
                                    font.weight: Font.Bold
                                    wrapMode: Text.Wrap
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: text
                                }

                                Repeater {
                                    model: screen.pageState.shownSteps

                                    delegate: Rectangle {
                                        id: stepRow

                                        required property var modelData

                                        objectName: "stepRow"
                                        width: exampleContent.width
                                        height: Math.max(56, stepTexts.implicitHeight + 20)
                                        radius: 12
                                        color: modelData.selected ? KivoTheme.secondaryContainer
                                                                  : "transparent"

                                        Rectangle {
                                            id: stepNumber

                                            x: 12
                                            anchors.verticalCenter: parent.verticalCenter
                                            width: 30
                                            height: 30
                                            radius: 15
                                            color: stepRow.modelData.selected ? KivoTheme.secondary
                                                                              : KivoTheme.line

                                            Text {
                                                anchors.centerIn: parent
                                                text: stepRow.modelData.number
                                                color: stepRow.modelData.selected
                                                       ? KivoTheme.onPrimary : KivoTheme.onSurface
                                                font.family: KivoTheme.fontFamily
                                                font.pixelSize: 14
                                                font.weight: Font.Bold
                                                Accessible.role: Accessible.StaticText
                                                Accessible.name: text
                                            }
                                        }

                                        Column {
                                            id: stepTexts

                                            x: stepNumber.x + stepNumber.width + 12
                                            width: stepRow.width - x - 12
                                            anchors.verticalCenter: parent.verticalCenter
                                            spacing: 2

                                            Text {
                                                objectName: "stepText"
                                                width: parent.width
                                                text: stepRow.modelData.text
                                                color: KivoTheme.onSurface
                                                font.family: KivoTheme.fontFamily
                                                font.pixelSize: 16
                                                wrapMode: Text.Wrap
                                                Accessible.role: Accessible.StaticText
                                                Accessible.name: text
                                            }

                                            Text {
                                                objectName: "stepHint"
                                                width: parent.width
                                                text: stepRow.modelData.hint
                                                color: KivoTheme.secondaryText
                                                font.family: KivoTheme.fontFamily
                                                font.pixelSize: 14
                                                wrapMode: Text.Wrap
                                                Accessible.role: Accessible.StaticText
                                                Accessible.name: text
                                            }
                                        }
                                    }
                                }

                                Flow {
                                    width: parent.width
                                    spacing: 12

                                    KivoButton {
                                        objectName: "stepButton"
                                        text: screen.pageState.canAdvance ? "下一步" : "做同类题"
                                        onClicked: {
                                            if (screen.pageState.canAdvance)
                                                screen.pageState.nextStep()
                                            else
                                                screen.pageState.practice()
                                        }
                                    }

                                    KivoButton {
                                        objectName: "replayButton"
                                        kind: "text"
                                        // As high as the button beside it, so
                                        // the two line up in the row.
                                        height: KivoTheme.buttonHeight
                                        text: "重播"
                                        onClicked: screen.pageState.replay()
                                    }
                                }

                                // A pad for working the example by hand; another
                                // card or example starts with an empty one.
                                Scratchpad {
                                    objectName: "exampleScratchpad"
                                    visible: screen.roomForPad
                                    width: exampleContent.width
                                    identity: screen.pageState.position + ":" + screen.pageState.example
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    Dialog {
        id: termDialog

        property string definition

        objectName: "termDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(screen.width - 40, 420)
        modal: true
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        // Drawn like the app's other dialogs: a white card with round
        // corners and a large heading.
        padding: 24
        topPadding: 16

        Material.theme: Material.Light
        Material.background: KivoTheme.surface
        Material.foreground: KivoTheme.onSurface

        background: Rectangle {
            radius: 28
            color: KivoTheme.surface
        }

        header: Text {
            objectName: "termTitle"
            text: termDialog.title
            leftPadding: 24
            rightPadding: 24
            topPadding: 24
            color: KivoTheme.onSurface
            font.family: KivoTheme.fontFamily
            font.pixelSize: 24
            wrapMode: Text.Wrap
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        contentItem: Text {
            objectName: "termDefinition"
            text: termDialog.definition
            color: KivoTheme.onSurface
            font.family: KivoTheme.fontFamily
            font.pixelSize: 16
            lineHeightMode: Text.FixedHeight
            lineHeight: 24
            wrapMode: Text.Wrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
