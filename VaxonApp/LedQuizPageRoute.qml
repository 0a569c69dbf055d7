import QtQuick
import VaxonTutorials

// The window's "ledQuizPage" page, made when it first opens: the page with
// what the window sets on it and where its requests lead.
LedQuiz {
    onFinished: applicationStackView.pop()
    onSeeRingPatternLegend: applicationStackView.push(ziveZarududEdidezIziv)
}
