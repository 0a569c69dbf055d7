/*
 * Parses a version by splitting the text at its first '-' and reading exactly three dot-separated
 * numbers before it; the full text and the tail are kept for equality and for ordering unparsed
 * values. The QString helpers build on this. normalizeVersion pads a text to three numbers.
 * parseSemanticVersion accepts only numeric parts and builds a SemanticVersion from the padded
 * text. compareVersions and isVersionAtLeast order through its operator<. The rest are small
 * string conversions.
 */
#include "semanticversion.h"

#include "address.h"

#include <QCoreApplication>
#include <QList>

namespace {

// Registers the type with its comparison operators so that two variants
// holding versions compare through them.
const int semanticVersionTypeId = [] {
    // Evaluated once during static initialisation; asking for the id registers the type with Qt's
    // meta-type system.
    const QMetaType type = QMetaType::fromType<vaxon::SemanticVersion>();
    return type.id();
}();

int toIntOrZero(const QByteArray &part)
{
    bool ok = false;
    // A non-numeric or empty part gives 0, so "1.x.3" reads here as 1.0.3.
    const int value = part.toInt(&ok, 10);
    return ok ? value : 0;
}

} // namespace

namespace vaxon {

SemanticVersion::SemanticVersion(const QByteArray &text)
{
    parse(text);
}

void SemanticVersion::parse(const QByteArray &text)
{
    rawText = text;
    major = minor = revision = 0;
    suffix.clear();
    m_preReleaseTail.clear();
    if (text.isEmpty())
        return;

    // The numbers are only looked for before the first '-': a suffix such as
    // "beta.2" may contain dots of its own and must not turn a real version
    // into 0.0.0.
    const qsizetype dash = text.indexOf('-');
    const QByteArray numbers = dash < 0 ? text : text.left(dash);
    const QList<QByteArray> parts = numbers.split('.');
    if (parts.size() != 3)
        return;

    major = toIntOrZero(parts[0]);
    minor = toIntOrZero(parts[1]);
    revision = toIntOrZero(parts[2]);
    // Example: "1.2.3-beta.2-rc1" gives the numbers 1, 2 and 3, the tail "beta.2-rc1" and the
    // suffix "beta.2".
    if (dash >= 0) {
        m_preReleaseTail = text.mid(dash + 1);
        const qsizetype nextDash = m_preReleaseTail.indexOf('-');
        suffix = nextDash < 0 ? m_preReleaseTail : m_preReleaseTail.left(nextDash);
    }
}

bool SemanticVersion::operator==(const SemanticVersion &other) const
{
    // "1.2.3" equals "01.2.3": the numbers match and both tails are empty.
    if (major != other.major || minor != other.minor || revision != other.revision)
        return false;
    // For unparsed values only the original text counts: "abc" and "xyz" differ.
    if (isZero())
        return rawText == other.rawText;
    return m_preReleaseTail == other.m_preReleaseTail;
}

bool SemanticVersion::operator<(const SemanticVersion &other) const
{
    if (major != other.major)
        return major < other.major;
    if (minor != other.minor)
        return minor < other.minor;
    if (revision != other.revision)
        return revision < other.revision;
    // With equal non-zero numbers neither side is less: "1.2.3-beta" and "1.2.3" order as neither
    // less nor greater, while == still tells them apart.
    if (!isZero())
        return false;
    // QByteArray's ordering compares unsigned bytes, a proper prefix first.
    return rawText < other.rawText;
}

} // namespace vaxon

QString normalizeVersion(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QString();
    const qsizetype dash = trimmed.indexOf(QLatin1Char('-'));
    QString base = dash < 0 ? trimmed : trimmed.left(dash);
    // The tail keeps its leading '-', so concatenating it at the end restores the suffix
    // unchanged.
    const QString tail = dash < 0 ? QString() : trimmed.mid(dash);
    const qsizetype dots = base.count(QLatin1Char('.'));
    if (dots == 0)
        base += QStringLiteral(".0.0");
    else if (dots == 1)
        base += QStringLiteral(".0");
    return base + tail;
}

std::optional<vaxon::SemanticVersion> parseSemanticVersion(const QString &text)
{
    const QString normalized = normalizeVersion(text);
    const qsizetype dash = normalized.indexOf(QLatin1Char('-'));
    const QString head = dash < 0 ? normalized : normalized.left(dash);
    const QStringList parts = head.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return std::nullopt;
    // Each part must convert as base 10; "1..3" has an empty part and fails.
    for (const QString &part : parts) {
        bool ok = false;
        part.toInt(&ok, 10);
        if (!ok)
            return std::nullopt;
    }
    // The version is built from the normalised text, so the rawText of "6.1" is "6.1.0".
    return vaxon::SemanticVersion(normalized.toUtf8());
}

std::optional<int> compareVersions(const QString &a, const QString &b)
{
    const auto left = parseSemanticVersion(a);
    const auto right = parseSemanticVersion(b);
    if (!left || !right)
        return std::nullopt;
    if (*left < *right)
        return -1;
    if (*right < *left)
        return 1;
    return 0;
}

bool isVersionAtLeast(const QString &a, const QString &b)
{
    const auto left = parseSemanticVersion(a);
    const auto right = parseSemanticVersion(b);
    if (left && right)
        return !(*left < *right);

    const auto leftNumber = parseDotlessVersion(a);
    const auto rightNumber = parseDotlessVersion(b);
    if (leftNumber && rightNumber)
        return *leftNumber >= *rightNumber;

    // An empty a is never at least anything, not even an empty b.
    if (a.isEmpty())
        return false;
    return a == b;
}

std::optional<int> parseDotlessVersion(QString text)
{
    if (text.isEmpty())
        return std::nullopt;
    text.remove(QLatin1Char('.'));
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

QString toMajorMinorVersion(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    // The split is on dots only: "6.1-beta" gives the parts "6" and "1-beta" and comes back as
    // "6.1-beta".
    if (parts.size() < 2)
        return text;
    return QStringLiteral("%1.%2").arg(parts[0], parts[1]);
}

QString applicationVersion()
{
    return QCoreApplication::applicationVersion();
}

const char *boolToString(bool value)
{
    return value ? "true" : "false";
}

QString nonEmptyOr(const QString &a, const QString &b)
{
    return a.isEmpty() ? b : a;
}

QString trimmedUtf8(const char *text)
{
    return QString::fromUtf8(text).trimmed();
}

std::string advertisementDisplayName(const vaxon::Address &address)
{
    // The device's display name, or its address text when the name is empty.
    return nonEmptyOr(address.displayName(), address.address()).toStdString();
}
