import QtQuick
import VaxonStyle as TS
import VaxonControls as TC
import VaxonTutorials
import brain as Brain

// The LED quiz: a few questions about what the device's light shows, ending
// on the meaning of one light sign. It runs a page stack of its own (intro,
// questions, result, and its own copies of both legends); the questions and
// answers are one tree of quiz elements declared below.
TS.Page {
    id: page
    objectName: "ledQuiz"

    signal finished()
    // For the owner; the quiz opens its own legend on its own stack.
    signal seeRingPatternLegend()

    function goBack() {
        if (stackView.depth > 1)
            stackView.pop()
        else
            finished()
    }

    // Back to the first question, with the intro under it.
    function startAgain() {
        stackView.clear()
        stackView.push(quizIntro, {}, quizModelRoot.pageComponent, { "modelElement": quizModelRoot })
    }

    // A quiz text, filed in the tutorial text index under the quiz's id.
    function indexed(text) {
        return Brain.TutorialIndex.str("LED_QUIZ", text)
    }

    TS.StackView {
        id: stackView
        objectName: "quizStackView"
        anchors.fill: parent
        initialItem: quizIntro
    }

    Component {
        id: quizIntro
        LedQuizIntro {
            onBack: page.goBack()
            onClose: page.finished()
            onNext: stackView.push(quizModelRoot.pageComponent, { "modelElement": quizModelRoot })
            onSeeRingPatternLegend: stackView.push(ringPatternLegend)
        }
    }
    Component {
        id: quizQuestionPageComponent
        LedQuizQuestionPage {
            stackViewRef: stackView
            onClose: page.finished()
        }
    }
    Component {
        id: quizQuestionPageComponentLarge
        LedQuizQuestionPage {
            stackViewRef: stackView
            elementHeight: 54
            onClose: page.finished()
        }
    }
    Component {
        id: quizQuestionPageComponent88
        LedQuizQuestionPage {
            stackViewRef: stackView
            elementHeight: 88
            onClose: page.finished()
        }
    }
    Component {
        id: quizQuestionPageComponentXL
        LedQuizQuestionPage {
            stackViewRef: stackView
            elementHeight: 128
            onClose: page.finished()
        }
    }
    Component {
        id: quizResultPageComponent
        LedQuizResultPage {
            onClose: page.finished()
            onBack: stackView.pop()
            onStartAgain: page.startAgain()
            onGotIt: page.finished()
        }
    }
    Component {
        id: ringPatternLegend
        ZiveZarududEdidezIziv {
            onClose: stackView.pop()
            onOpenSymbolsLegend: stackView.push(symbolLegend)
        }
    }
    Component {
        id: symbolLegend
        SymbolsLegend { onClose: stackView.pop() }
    }

    // Each element type fixes the page that shows the node: a question page
    // with its row height, or the result page.
    component QuizModelElement: LedQuizModelElement { pageComponent: quizQuestionPageComponent }
    component LargeQuizModelElement: LedQuizModelElement { pageComponent: quizQuestionPageComponentLarge }
    component QuizModelElement88: LedQuizModelElement { pageComponent: quizQuestionPageComponent88 }
    component XLargeQuizModelElement: LedQuizModelElement { pageComponent: quizQuestionPageComponentXL }
    component QuizResultElement: LedQuizResultElement { pageComponent: quizResultPageComponent }

    // The module's own pictures of the answers and light signs.
    Component { id: onTheFingerIcon; Image { source: "resources/quiz-on_the_finger.png" } }
    Component { id: onTheChargerIcon; Image { source: "resources/quiz-on_the_charger.png" } }
    Component { id: takenOffIcon; Image { source: "resources/quiz-taken_off.png" } }
    Component { id: redPulsedOnceIcon; Image { source: "resources/red-pulsed-once.png" } }
    Component { id: redBlinkedTwiceIcon; Image { source: "resources/red-blinked-twice.png" } }
    Component { id: orangeThreeTimesIcon; Image { source: "resources/orange_x_3.png" } }
    Component { id: yellowPulsedOnceIcon; Image { source: "resources/yellow-pulsed-once.png" } }
    Component { id: greenPulsedOnceIcon; Image { source: "resources/green-pulsed-once.png" } }
    Component { id: noLightIcon; Image { source: "resources/nolight.png" } }

    // The decision tree. Its root is the first question.
    LargeQuizModelElement {
        id: quizModelRoot
        title: page.indexed(qsTr("What is the device showing?"))

        QuizModelElement {
            title: page.indexed(qsTr("What is the device showing?"))
            itemName: page.indexed(qsTr("One color"))

            QuizResultElement {
                itemName: page.indexed(qsTr("White"))
                elementIcon: TC.RingCircles.whiteRing
                visualSign: TC.RingCircles.whiteRingPulsing
                name: page.indexed(qsTr("White, pulsing light"))
                context: page.indexed(qsTr("during fingerprint authentication"))
                meaning: TS.HtmlWrapper.wrapText(page.indexed(qsTr("It means:<ul>\n    <li>device detects your finger</li>\n    <li>it’s scanning your fingerprint</li>\n</ul>")))
            }

            XLargeQuizModelElement {
                title: page.indexed(qsTr("Where is the device?"))
                itemName: page.indexed(qsTr("Blue"))
                elementIcon: TC.RingCircles.blueRing

                QuizResultElement {
                    itemName: page.indexed(qsTr("On the charger"))
                    elementIcon: onTheChargerIcon
                    visualSign: TC.RingCircles.blueRingFast
                    name: page.indexed(qsTr("Blue, pulsing light"))
                    context: page.indexed(qsTr("on charger"))
                    meaning: TS.HtmlWrapper.wrapText(page.indexed(qsTr("It means:<ul>\n    <li>your ring’s Bluetooth is turned on</li>\n    <li>the device is trying to connect to the app</li>\n    <li>your device is probably in progress of firmware update</li>\n</ul>")))
                }

                LargeQuizModelElement {
                    title: page.indexed(qsTr("Have you recently interacted with your device?"))
                    itemName: page.indexed(qsTr("On my finger"))
                    elementIcon: onTheFingerIcon

                    QuizResultElement {
                        itemName: page.indexed(qsTr("No"))
                        visualSign: TC.RingCircles.blueRingFast
                        name: page.indexed(qsTr("Blue, pulsing light"))
                        context: page.indexed(qsTr("on finger or when taken off"))
                        meaning: TS.HtmlWrapper.wrapText(page.indexed(qsTr("It means:<ul>\n    <li>your ring’s Bluetooth is turned on</li>\n    <li>the device is trying to connect to the app</li>\n    <li>it’s not set up yet</li>\n</ul>")))
                    }

                    QuizResultElement {
                        itemName: page.indexed(qsTr("I authenticated it and knocked 4 times"))
                        visualSign: TC.RingCircles.blueRingFast
                        name: page.indexed(qsTr("Blue, pulsing light"))
                        context: page.indexed(qsTr("on finger, after fingerprint authentication and 4 knocks"))
                        meaning: TS.HtmlWrapper.wrapText(page.indexed(qsTr("It means:<ul>\n    <li>your ring’s Bluetooth is turned on</li>\n    <li>the device is trying to connect to the app</li>\n    <li>your device is already set up</li>\n</ul>")))
                    }
                }
            }

            QuizResultElement {
                itemName: qsTr("Purple")
                elementIcon: TC.RingCircles.purpleRing
                visualSign: TC.RingCircles.purpleRing
                name: page.indexed(qsTr("Purple, solid light"))
                context: page.indexed(qsTr("on finger, after authentication and 2 knocks"))
                meaning: TS.HtmlWrapper.wrapText(page.indexed(qsTr("It means:<ul>\n    <li>your ring’s NFC is turned on</li>\n    <li>the device is ready to be added as the new authentication method or it is ready to log in to the selected services</li>\n</ul>")))
            }

            QuizModelElement88 {
                title: page.indexed(qsTr("How is the light behaving?"))
                itemName: page.indexed(qsTr("Red"))
                elementIcon: TC.RingCircles.redRing

                QuizResultElement {
                    itemName: page.indexed(qsTr("Pulsing"))
                    elementIcon: TC.RingCircles.redRingFast
                    visualSign: TC.RingCircles.redRingFast
                    name: page.indexed(qsTr("Red, pulsing light"))
                    context: page.indexed(qsTr("on charger"))
                    meaning: TS.HtmlWrapper.wrapText(page.indexed(qsTr("It means:<ul>\n    <li>device battery is low and charging</li>\n</ul>")))
                }

                QuizResultElement {
                    itemName: page.indexed(qsTr("Pulsed once"))
                    elementIcon: redPulsedOnceIcon
                    visualSign: elementIcon
                    name: page.indexed(qsTr("Red light, pulsed once"))
                    context: page.indexed(qsTr("on finger, after a knock"))
                    meaning: TS.HtmlWrapper.wrapText(page.indexed(qsTr("It means:<ul>\n    <li>device battery is low</li>\n</ul>")))
                }

                QuizResultElement {
                    itemName: page.indexed(qsTr("Blinked two times"))
                    elementIcon: redBlinkedTwiceIcon
                    visualSign: elementIcon
                    name: page.indexed(qsTr("Red light, blinked twice"))
                    context: page.indexed(qsTr("during fingerprint authentication"))
                    meaning: TS.HtmlWrapper.wrapText(page.indexed(qsTr("It means:<ul>\n    <li>authentication failed</li>\n    <li>try again</li>\n</ul>")))
                }
            }

            QuizResultElement {
                itemName: page.indexed(qsTr("Orange"))
                elementIcon: TC.RingCircles.orangeRing
                visualSign: orangeThreeTimesIcon
                name: qsTr("Orange light, blinked three times")
                context: qsTr("after taking off the device")
                meaning: TS.HtmlWrapper.wrapText(page.indexed(qsTr("It means:<ul>\n    <li>device no longer detects your finger</li>\n    <li>it’s no longer authenticated</li>\n</ul>")))
            }

            QuizModelElement88 {
                title: qsTr(page.indexed(QT_TR_NOOP("How is the light behaving?")))
                itemName: qsTr(page.indexed(QT_TR_NOOP("Yellow")))
                elementIcon: TC.RingCircles.yellowRing

                QuizResultElement {
                    itemName: page.indexed(qsTr("Pulsing"))
                    elementIcon: TC.RingCircles.yellowRingPulsing
                    visualSign: elementIcon
                    name: page.indexed(qsTr("Yellow, pulsing light"))
                    context: page.indexed(qsTr("on charger"))
                    meaning: TS.HtmlWrapper.wrapText(page.indexed(qsTr("It means:<ul>\n    <li>device battery level is medium and it’s currently charging</li>\n</ul>")))
                }

                QuizResultElement {
                    itemName: page.indexed(qsTr("Pulsed once"))
                    elementIcon: yellowPulsedOnceIcon
                    visualSign: elementIcon
                    name: page.indexed(qsTr("Yellow light, pulsed once"))
                    context: page.indexed(qsTr("on finger, after a knock"))
                    meaning: TS.HtmlWrapper.wrapText(page.indexed(qsTr("It means:<ul>\n    <li>device battery level is medium</li>\n</ul>")))
                }
            }

            QuizModelElement88 {
                title: page.indexed(qsTr("How is the light behaving?"))
                itemName: page.indexed(qsTr("Green"))
                elementIcon: TC.RingCircles.greenRing

                QuizResultElement {
                    itemName: page.indexed(qsTr("Displaying solid light"))
                    elementIcon: TC.RingCircles.greenRing
                    visualSign: elementIcon
                    name: page.indexed(qsTr("Green, solid light"))
                    context: page.indexed(qsTr("on charger"))
                    meaning: TS.HtmlWrapper.wrapText(page.indexed(qsTr("It means:<ul>\n    <li>device battery is fully charged</li>\n</ul>")))
                }

                QuizResultElement {
                    itemName: page.indexed(qsTr("Pulsing"))
                    elementIcon: TC.RingCircles.greenRingFast
                    visualSign: elementIcon
                    name: page.indexed(qsTr("Green, pulsing light"))
                    context: page.indexed(qsTr("on charger"))
                    meaning: TS.HtmlWrapper.wrapText(qsTr("It means:<ul>\n    <li>device battery level is high, it’s still charging</li>\n</ul>"))
                }

                QuizResultElement {
                    itemName: page.indexed(qsTr("Pulsed once"))
                    elementIcon: greenPulsedOnceIcon
                    visualSign: elementIcon
                    name: page.indexed(qsTr("Green light, pulsed once"))
                    context: page.indexed(qsTr("on finger, after a knock"))
                    meaning: TS.HtmlWrapper.wrapText(page.indexed(qsTr("It means:<ul>\n    <li>device battery level is high</li>\n</ul>")))
                }
            }
        }

        XLargeQuizModelElement {
            title: page.indexed(qsTr("Where the device is situated?"))
            itemName: page.indexed(qsTr("Rainbow pattern"))
            elementIcon: TC.RingCircles.ringColorStack

            QuizResultElement {
                itemName: page.indexed(qsTr("On the charger"))
                elementIcon: onTheChargerIcon
                visualSign: TC.RingCircles.ringColorStack
                name: page.indexed(qsTr("Rainbow pattern, for 3 seconds"))
                context: page.indexed(qsTr("on charger"))
                meaning: TS.HtmlWrapper.wrapText(page.indexed(qsTr("It means:<ul>\n    <li>the device is positioned on its charger correctly</li>\n    <li>it’s turned on</li>\n</ul>")))
            }

            QuizResultElement {
                itemName: page.indexed(qsTr("Other"))
                elementIcon: takenOffIcon
                visualSign: TC.RingCircles.ringColorStack
                name: page.indexed(qsTr("Rainbow pattern, for 3 seconds"))
                context: page.indexed(qsTr("after fingerprint authentication"))
                meaning: TS.HtmlWrapper.wrapText(page.indexed(qsTr("It means:<ul>\n    <li>the authentication was successful</li>\n</ul>")))
            }
        }

        QuizResultElement {
            itemName: page.indexed(qsTr("Nothing; It’s off"))
            visualSign: noLightIcon
            name: page.indexed(qsTr("No light"))
            context: ""
            meaning: TS.HtmlWrapper.wrapText(page.indexed(qsTr("It means:<ul>\n    <li>it may be discharged, or</li>\n    <li>it may be in sleep mode</li>\n</ul>")))
            // Not shown by any page.
            title: page.indexed(qsTr("What is the device showing?"))
        }
    }
}
