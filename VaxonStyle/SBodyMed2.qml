import QtQuick

// SBodyMed at weight 500.
SBodyMed {
    font.weight: 500
}
