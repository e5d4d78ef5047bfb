import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kivo.School
import Kivo.School.Practice

// One round of questions: the question card with its answer area and
// feedback, the progress chips, and the end of the round. Every text and
// decision comes from the page state.
Item {
    id: screen

    required property PracticeScreenState pageState
    property Route route
    readonly property PracticeScreenState round: pageState
    // The scratchpad needs a large window.
    readonly property bool roomForPad: Window.window !== null
                                       && Math.min(Window.window.width, Window.window.height) >= 600

    Material.theme: Material.Light
    Material.primary: KivoTheme.primary
    Material.accent: KivoTheme.primary
    Material.background: KivoTheme.background
    Material.foreground: KivoTheme.onSurface

    component BodyText: Text {
        width: parent ? parent.width : 0
        color: KivoTheme.onSurface
        font.family: KivoTheme.fontFamily
        font.pixelSize: 16
        lineHeightMode: Text.FixedHeight
        lineHeight: 24
        wrapMode: Text.Wrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Rectangle {
        anchors.fill: parent
        color: KivoTheme.background
    }

    KivoTitleBar {
        id: titleBar

        objectName: "practiceTitleBar"
        anchors.left: parent.left
        anchors.right: parent.right
        title: screen.round.title
        backVisible: true
        onBackClicked: {
            if (screen.route)
                screen.route.close()
        }
        actions: [
            Rectangle {
                objectName: "counterChip"
                visible: screen.round.counter !== ""
                width: counterText.implicitWidth + 24
                height: 32
                radius: 8
                color: KivoTheme.secondaryContainer
                Accessible.role: Accessible.StaticText
                Accessible.name: counterText.text

                Text {
                    id: counterText

                    objectName: "counterText"
                    anchors.centerIn: parent
                    text: screen.round.counter
                    color: KivoTheme.secondary
                    font.family: KivoTheme.fontFamily
                    font.pixelSize: 14
                    font.weight: Font.Bold
                    Accessible.ignored: true
                }
            }
        ]
    }

    BusyIndicator {
        objectName: "loadingIndicator"
        anchors.centerIn: parent
        running: screen.round.loading
        visible: running
        Accessible.role: Accessible.ProgressBar
        Accessible.name: "正在加载题目"
    }

    PageWidth {
        objectName: "failure"
        visible: screen.round.failed
        anchors.top: titleBar.bottom
        anchors.topMargin: 16
        anchors.left: parent.left
        anchors.right: parent.right
        maximumWidth: 960

        Notice {
            objectName: "failureNotice"
            width: parent.width
            offline: true
            message: screen.round.failureText
            retryAction: function() { screen.round.startLoad(false) }
        }
    }

    Flickable {
        id: body

        objectName: "practiceBody"
        visible: !screen.round.loading && !screen.round.failed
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
            flickable: body
        }

        PageWidth {
            id: column

            y: 16
            width: body.width
            maximumWidth: 690

            Column {
                width: parent.width
                spacing: 16

                Notice {
                    objectName: "topicNotice"
                    visible: screen.round.topicNotice !== ""
                    width: parent.width
                    message: screen.round.topicNotice
                }

                Loader {
                    objectName: "questionView"
                    width: parent.width
                    active: !screen.round.finished && screen.round.count > 0
                    visible: active
                    sourceComponent: questionView
                }

                Loader {
                    objectName: "endView"
                    width: parent.width
                    active: screen.round.finished
                    visible: active
                    sourceComponent: endView
                }
            }
        }
    }

    Component {
        id: questionView

        Column {
            spacing: 16

            StudyProgress {
                objectName: "roundProgress"
                width: parent.width
                fraction: screen.round.progress
                label: "答题进度"
            }

            SectionCard {
                id: questionCard

                // The tallest the card has been in this round at this width,
                // once for open questions and once for answered ones, leaving
                // out an opened scratchpad: the card keeps that height, so
                // the chips under it stay where they are from one question
                // type to the next.
                readonly property real padExtra: pad.visible && pad.pad.expanded
                                                 ? Math.max(0, pad.height - pad.headerItem.height) : 0
                readonly property real base: implicitHeight - padExtra
                readonly property bool answered: screen.round.revealed
                property real tallestOpen: 0
                property real tallestAnswered: 0

                function forget() {
                    tallestOpen = 0
                    tallestAnswered = 0
                }

                objectName: "questionCard"
                width: parent.width
                height: Math.max(implicitHeight,
                                 (answered ? tallestAnswered : tallestOpen) + padExtra)
                color: KivoTheme.surface
                onBaseChanged: {
                    if (answered)
                        tallestAnswered = Math.max(tallestAnswered, base)
                    else
                        tallestOpen = Math.max(tallestOpen, base)
                }
                onWidthChanged: forget()

                Connections {
                    target: screen.round

                    // A new round starts from its own first question.
                    function onLoadChanged() {
                        questionCard.forget()
                    }
                }

                Column {
                    id: card

                    width: parent.width
                    spacing: 14

                    StudyHeading {
                        objectName: "questionHeading"
                        width: parent.width
                        title: screen.round.questionHeading
                        trailing: screen.round.typeLabel
                    }

                    Text {
                        objectName: "prompt"
                        width: parent.width
                        text: screen.round.prompt
                        color: KivoTheme.onSurface
                        font.family: KivoTheme.fontFamily
                        font.pixelSize: 22
                        font.weight: Font.ExtraBold
                        wrapMode: Text.Wrap
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }

                    Scratchpad {
                        id: pad

                        objectName: "scratchpad"
                        visible: screen.round.mathQuestion && screen.roomForPad
                        width: parent.width
                        identity: screen.round.questionId
                    }

                    // Choice: one button per option.
                    Column {
                        visible: screen.round.questionType === "choice"
                        width: parent.width
                        spacing: 10

                        Repeater {
                            // A count, so choosing an option (which changes the
                            // entries) keeps the buttons and their focus.
                            model: screen.round.questionType === "choice" ? screen.round.options.length : 0

                            delegate: Button {
                                id: option

                                required property int index
                                readonly property var entry: screen.round.options[index]
                                                             ?? { label: "", selected: false }

                                objectName: "option"
                                width: card.width
                                height: Math.max(52, optionText.implicitHeight + 24)
                                enabled: !screen.round.busy && !screen.round.revealed
                                focusPolicy: Qt.StrongFocus
                                text: option.entry.label
                                Accessible.name: option.entry.label
                                Accessible.checkable: true
                                Accessible.checked: option.entry.selected
                                onClicked: screen.round.chooseOption(index)
                                Keys.onReturnPressed: clicked()
                                Keys.onEnterPressed: clicked()

                                // The border already marks the chosen option;
                                // keyboard focus gets the ring of its own.
                                FocusRing {
                                    shown: option.visualFocus
                                    ringRadius: 14
                                }

                                contentItem: Text {
                                    id: optionText

                                    leftPadding: 16
                                    rightPadding: 16
                                    text: option.entry.label
                                    color: KivoTheme.onSurface
                                    font.family: KivoTheme.fontFamily
                                    font.pixelSize: 17
                                    font.weight: option.entry.selected ? Font.Bold : Font.Normal
                                    verticalAlignment: Text.AlignVCenter
                                    wrapMode: Text.Wrap
                                }

                                background: Rectangle {
                                    objectName: "optionBackground"
                                    radius: 14
                                    color: option.entry.selected ? "#E9F2FA" : KivoTheme.surface
                                    border.width: option.entry.selected || option.visualFocus ? 2 : 1
                                    border.color: option.entry.selected || option.visualFocus
                                                  ? KivoTheme.primary : KivoTheme.line

                                    Rectangle {
                                        anchors.fill: parent
                                        radius: parent.radius
                                        color: KivoTheme.primary
                                        opacity: !option.enabled ? 0
                                               : option.down ? 0.12 : option.hovered ? 0.06 : 0
                                    }
                                }
                            }
                        }
                    }

                    // Text and subjective questions: the answer field.
                    Column {
                        visible: screen.round.questionType !== "choice"
                        width: parent.width
                        spacing: 4

                        Text {
                            text: "写下你的答案"
                            color: KivoTheme.secondaryText
                            font.family: KivoTheme.fontFamily
                            font.pixelSize: 12
                            Accessible.ignored: true
                        }

                        TextArea {
                            id: answerField

                            objectName: "answerField"
                            readonly property int lines: screen.round.questionType === "subjective" ? 3 : 1

                            width: parent.width
                            height: lines * 24 + topPadding + bottomPadding
                            enabled: !screen.round.revealed && !screen.round.selfAssessing
                            text: screen.round.answerField
                            wrapMode: lines > 1 ? TextEdit.Wrap : TextEdit.NoWrap
                            font.family: KivoTheme.fontFamily
                            font.pixelSize: 16
                            color: enabled ? KivoTheme.onSurface : KivoTheme.disabledContent
                            padding: KivoTheme.fieldPadding
                            topPadding: 12
                            bottomPadding: 12
                            Accessible.name: "写下你的答案"
                            onTextChanged: screen.round.answerField = text
                            Keys.onReturnPressed: event => {
                                if (lines === 1)
                                    screen.round.startSubmit()
                                else
                                    event.accepted = false
                            }
                            // Tab moves on to the next control instead of
                            // typing a tab.
                            Keys.onTabPressed: nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                            Keys.onBacktabPressed: nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)

                            background: Rectangle {
                                radius: KivoTheme.fieldRadius
                                color: KivoTheme.background
                                // A line at rest shows where the field is:
                                // its fill hardly differs from the card.
                                border.width: answerField.activeFocus ? 2 : 1
                                border.color: answerField.activeFocus ? KivoTheme.primary
                                            : answerField.enabled ? KivoTheme.secondaryText
                                            : KivoTheme.disabledContent
                            }
                        }

                        // Full-width digits and letters arrive half-width.
                        HalfWidthTyping {
                            target: answerField
                        }
                    }

                    KivoButton {
                        objectName: "submitButton"
                        visible: !screen.round.revealed && !screen.round.selfAssessing
                        text: "提交答案"
                        enabled: screen.round.canSubmit
                        onClicked: screen.round.startSubmit()
                    }

                    // Self-assessment of a subjective answer.
                    Rectangle {
                        objectName: "selfAssessment"
                        visible: screen.round.selfAssessing && !screen.round.revealed
                        width: parent.width
                        height: visible ? assessColumn.implicitHeight + 32 : 0
                        radius: 16
                        color: KivoTheme.background

                        Column {
                            id: assessColumn

                            x: 16
                            y: 16
                            width: parent.width - 32
                            spacing: 10

                            BodyText {
                                objectName: "reference"
                                text: screen.round.reference
                                font.weight: Font.Bold
                            }

                            BodyText {
                                objectName: "scoringNotes"
                                visible: text !== ""
                                text: screen.round.scoringNotes
                                color: KivoTheme.secondaryText
                                font.pixelSize: 14
                            }

                            Flow {
                                width: parent.width
                                spacing: 12

                                KivoButton {
                                    objectName: "stillPractising"
                                    kind: "outlined"
                                    text: "还要练习"
                                    enabled: !screen.round.busy
                                    onClicked: screen.round.startAssess(false)
                                }

                                KivoButton {
                                    objectName: "madeIt"
                                    text: "我做到了"
                                    enabled: !screen.round.busy
                                    onClicked: screen.round.startAssess(true)
                                }
                            }
                        }
                    }

                    // Feedback once answered.
                    Rectangle {
                        objectName: "feedbackCard"
                        visible: screen.round.revealed
                        width: parent.width
                        height: visible ? feedbackColumn.implicitHeight + 32 : 0
                        radius: 16
                        color: screen.round.answerCorrect ? "#E9F2FA" : "#FFF3CF"

                        Column {
                            id: feedbackColumn

                            x: 16
                            y: 16
                            width: parent.width - 32
                            spacing: 8

                            Text {
                                objectName: "feedbackTitle"
                                width: parent.width
                                text: screen.round.feedbackTitle
                                color: screen.round.answerCorrect ? KivoTheme.primary : KivoTheme.secondary
                                font.family: KivoTheme.fontFamily
                                font.pixelSize: 18
                                font.weight: Font.ExtraBold
                                wrapMode: Text.Wrap
                                // Right or wrong is announced as it shows.
                                Accessible.role: Accessible.AlertMessage
                                Accessible.name: text
                            }

                            BodyText {
                                objectName: "feedbackText"
                                text: screen.round.feedbackText
                            }
                        }
                    }

                    KivoButton {
                        objectName: "advanceButton"
                        visible: screen.round.revealed
                        text: screen.round.advanceLabel
                        enabled: !screen.round.busy
                        onClicked: screen.round.advance()
                    }
                }
            }

            SectionCard {
                objectName: "chipCard"
                width: parent.width
                color: KivoTheme.surface

                Column {
                    width: parent.width
                    spacing: 12

                    StudyHeading {
                        width: parent.width
                        title: "答题进度"
                    }

                    Flow {
                        objectName: "chips"
                        width: parent.width
                        spacing: 8

                        Repeater {
                            // A count, so answering or moving keeps the chips
                            // and their focus.
                            model: screen.round.count

                            delegate: AbstractButton {
                                id: chip

                                required property int index
                                readonly property var entry: screen.round.chips[index]
                                                             ?? { label: "", tooltip: "", selected: false,
                                                                  color: KivoTheme.background }

                                objectName: "questionChip"
                                width: 44
                                height: 44
                                enabled: !screen.round.busy
                                focusPolicy: Qt.StrongFocus
                                text: chip.entry.label
                                hoverEnabled: true
                                ToolTip.visible: hovered || visualFocus
                                ToolTip.text: chip.entry.tooltip
                                ToolTip.delay: 400
                                Accessible.role: Accessible.Button
                                Accessible.name: chip.entry.tooltip
                                Accessible.selected: chip.entry.selected
                                onClicked: screen.round.moveTo(index)
                                Keys.onReturnPressed: clicked()
                                Keys.onEnterPressed: clicked()

                                FocusRing {
                                    shown: chip.visualFocus
                                    ringRadius: 10
                                }

                                contentItem: Text {
                                    text: chip.entry.label
                                    color: KivoTheme.onSurface
                                    font.family: KivoTheme.fontFamily
                                    font.pixelSize: 15
                                    font.weight: chip.entry.selected ? Font.Bold : Font.Normal
                                    horizontalAlignment: Text.AlignHCenter
                                    verticalAlignment: Text.AlignVCenter
                                }

                                background: Rectangle {
                                    objectName: "chipBackground"
                                    radius: 10
                                    color: chip.entry.color
                                    border.width: chip.entry.selected || chip.visualFocus ? 2 : 1
                                    border.color: chip.entry.selected || chip.visualFocus
                                                  ? KivoTheme.primary : KivoTheme.line
                                }
                            }
                        }
                    }
                }
            }

            KivoButton {
                objectName: "previousButton"
                kind: "outlined"
                text: "上一题"
                enabled: !screen.round.busy && screen.round.current > 0
                onClicked: screen.round.previous()
            }
        }
    }

    Component {
        id: endView

        Column {
            spacing: 16

            NightPanel {
                objectName: "endPanel"
                width: parent.width
                title: screen.round.endTitle
                subtitle: screen.round.endSubtitle
                titleRole: Accessible.Heading
            }

            Repeater {
                model: screen.round.weakPoints

                delegate: SectionCard {
                    required property string modelData

                    objectName: "weakPoint"
                    width: parent.width
                    padding: 16
                    Accessible.role: Accessible.StaticText
                    Accessible.name: modelData

                    Row {
                        width: parent.width
                        spacing: 12

                        KivoIcon {
                            width: 24
                            height: 24
                            symbol: KivoIcon.LightBulb
                            color: KivoTheme.secondary
                        }

                        Text {
                            width: parent.width - 36
                            anchors.verticalCenter: parent.verticalCenter
                            text: modelData
                            color: KivoTheme.onSurface
                            font.family: KivoTheme.fontFamily
                            font.pixelSize: 16
                            font.weight: Font.Bold
                            wrapMode: Text.Wrap
                            Accessible.ignored: true
                        }
                    }
                }
            }

            Repeater {
                model: screen.round.wrongQuestions

                delegate: SectionCard {
                    required property var modelData

                    objectName: "wrongQuestion"
                    width: parent.width
                    padding: 16
                    Accessible.role: Accessible.StaticText
                    Accessible.name: modelData.title + "，" + modelData.subtitle

                    Column {
                        width: parent.width
                        spacing: 4

                        Text {
                            width: parent.width
                            text: modelData.title
                            color: KivoTheme.onSurface
                            font.family: KivoTheme.fontFamily
                            font.pixelSize: 16
                            font.weight: Font.Bold
                            wrapMode: Text.Wrap
                            Accessible.ignored: true
                        }

                        Text {
                            width: parent.width
                            text: modelData.subtitle
                            color: KivoTheme.secondaryText
                            font.family: KivoTheme.fontFamily
                            font.pixelSize: 14
                            wrapMode: Text.Wrap
                            Accessible.ignored: true
                        }
                    }
                }
            }

            KivoButton {
                objectName: "retryRound"
                visible: screen.round.retryOffered
                text: "要不要再练一练同类题"
                onClicked: screen.round.startLoad(true)
            }
        }
    }
}
