import QtQuick
import VaxonTutorials

// The window's "ziveZarududEdidezIziv" page, made when it first opens: the page with
// what the window sets on it and where its requests lead.
ZiveZarududEdidezIziv {
    onClose: applicationStackView.pop()
    onOpenSymbolsLegend: applicationStackView.push(symbolsLegend)
}
