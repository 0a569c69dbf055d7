import QtQuick
import VaxonTutorials

// The window's "symbolsLegend" page, made when it first opens: the page with
// what the window sets on it and where its requests lead.
SymbolsLegend {
    onClose: applicationStackView.pop()
}
