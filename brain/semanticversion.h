#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <fmt/format.h>

#include <optional>
#include <string>
#include <string_view>

namespace vaxon {

class Address;

// A version as it reaches us from the ring, from release metadata or from the
// application itself: major.minor.revision with an optional suffix after '-'.
// Text that does not have exactly three numeric dot-separated parts becomes
// 0.0.0; the original text is always kept so that two such values can still be
// told apart and ordered.
class SemanticVersion
{
    Q_GADGET

public:
    SemanticVersion() = default;
    explicit SemanticVersion(const QByteArray &text);

    // Replaces every field with what the text gives; an empty text resets the
    // value to 0.0.0 with empty texts.
    void parse(const QByteArray &text);

    // Equal numbers and the same pre-release tail; two 0.0.0 values are equal
    // only when their original texts are.
    bool operator==(const SemanticVersion &other) const;
    bool operator!=(const SemanticVersion &other) const { return !(*this == other); }
    // Orders by the three numbers only: the suffix never makes one release
    // newer than another. Two 0.0.0 values order by their original texts.
    bool operator<(const SemanticVersion &other) const;

    bool isZero() const { return major == 0 && minor == 0 && revision == 0; }

    qint32 major = 0;
    qint32 minor = 0;
    qint32 revision = 0;
    QByteArray suffix;
    QByteArray rawText;

private:
    // Everything after the first '-' of the version, kept to tell apart
    // versions that differ only after the suffix's first piece.
    QByteArray m_preReleaseTail;
};

} // namespace vaxon

Q_DECLARE_METATYPE(vaxon::SemanticVersion)

// Log form: "SemanticVersion(<original text>)".
template<>
struct fmt::formatter<vaxon::SemanticVersion>
{
    constexpr auto parse(fmt::format_parse_context &context) { return context.begin(); }
    template<typename FormatContext>
    auto format(const vaxon::SemanticVersion &version, FormatContext &context) const
    {
        return fmt::format_to(context.out(), "SemanticVersion({})",
                              std::string_view(version.rawText.constData(), std::size_t(version.rawText.size())));
    }
};

// Version texts: normalising, parsing, comparing and shortening. All are pure
// functions of their arguments except applicationVersion.

// Pads a version with ".0" up to three numbers, keeping any suffix:
// "6" -> "6.0.0", " 6.1 " -> "6.1.0", "6.1-beta" -> "6.1.0-beta".
QString normalizeVersion(const QString &text);
// The version when the normalised text has three numeric parts before its
// suffix; nothing otherwise.
std::optional<vaxon::SemanticVersion> parseSemanticVersion(const QString &text);
// -1, 0 or 1 by version order; nothing when either text is not a version.
std::optional<int> compareVersions(const QString &a, const QString &b);
// Whether a is at least b: as versions, else as dotless integers, else as
// identical non-empty texts.
bool isVersionAtLeast(const QString &a, const QString &b);
// The text without its dots as a base-10 integer ("6.1.0" -> 610).
std::optional<int> parseDotlessVersion(QString text);
// "6.1.0-beta" -> "6.1"; a text with fewer than two parts is returned as is.
QString toMajorMinorVersion(const QString &text);
QString applicationVersion();
const char *boolToString(bool value);
QString nonEmptyOr(const QString &a, const QString &b);
QString trimmedUtf8(const char *text);
// The name to show for an advertising device: its name without the model
// prefix, or its Bluetooth address when that is empty.
std::string advertisementDisplayName(const vaxon::Address &address);
