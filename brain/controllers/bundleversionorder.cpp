/*
 * Orders and parses dotted version texts for the bundle update. dottedNumbers turns a text into
 * its list of numbers. dottedVersionAtLeast compares two such lists part by part and hands the
 * texts to isVersionAtLeast when either side fails to parse. isThreePartVersion and
 * majorMinorNumbers read the count and the first parts of the list. advertisedAppletVersion
 * instead unpacks one byte of advertisement data.
 */
#include "controllers/bundleversionorder.h"

#include "semanticversion.h"

#include <QList>
#include <QStringList>

namespace {

// The numbers of a dotted version; nothing when a part is not a number.
std::optional<QList<int>> dottedNumbers(const QString &text)
{
    QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // Everything from the first dash on is cut, so " 2.9.4-rc " yields [2, 9, 4].
    const qsizetype dash = trimmed.indexOf(QLatin1Char('-'));
    if (dash >= 0)
        trimmed.truncate(dash);
    QList<int> numbers;
    for (const QString &part : trimmed.split(QLatin1Char('.'))) {
        bool ok = false;
        const int value = part.toInt(&ok, 10);
        // An empty part, as in "2..4" or "2.", fails toInt, so the whole text yields nothing.
        if (!ok || value < 0)
            return std::nullopt;
        numbers << value;
    }
    return numbers;
}

} // namespace

bool dottedVersionAtLeast(const QString &a, const QString &b)
{
    const auto left = dottedNumbers(a);
    const auto right = dottedNumbers(b);
    if (!left || !right)
        return isVersionAtLeast(a, b);
    const qsizetype parts = std::max(left->size(), right->size());
    for (qsizetype i = 0; i < parts; ++i) {
        // The shorter list is padded with zeros, so "2.9" and "2.9.0" compare equal and the result
        // is true.
        const int l = i < left->size() ? left->at(i) : 0;
        const int r = i < right->size() ? right->at(i) : 0;
        if (l != r)
            return l > r;
    }
    return true;
}

bool isThreePartVersion(const QString &text)
{
    const auto numbers = dottedNumbers(text);
    return numbers && numbers->size() == 3;
}

std::optional<std::pair<int, int>> majorMinorNumbers(const QString &text)
{
    const auto numbers = dottedNumbers(text);
    if (!numbers)
        return std::nullopt;
    return std::make_pair(numbers->at(0), numbers->size() > 1 ? numbers->at(1) : 0);
}

std::optional<std::pair<int, int>> advertisedAppletVersion(const QByteArray &manufacturerData)
{
    if (manufacturerData.size() < 7)
        return std::nullopt;
    const auto byte = quint8(manufacturerData.at(6));
    const int high = byte >> 4;
    const int low = byte & 0x0F;
    if (high > 9 || low > 9)
        return std::nullopt;
    return std::make_pair(high, low);
}
