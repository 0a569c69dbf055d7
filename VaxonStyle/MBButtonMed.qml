import QtQuick

// MButtonMed at weight 500.
MButtonMed {
    font.weight: 500
}
