/*
 * Keeps a ring's MAC address in one normal form and derives a display form from it. setMacAddress
 * passes any text through fixupMacAddress, so the stored value is either 12 lower-cased characters
 * or empty. The constructor binds the formatted property to formatMacAddress of that stored value,
 * so each store recomputes the display text. isMacAddressValid is a separate check that nothing in
 * this file calls.
 */
#include "ringbluetooth.h"

#include "logging.h"

namespace vaxon {

Bluetooth::Bluetooth(QObject *parent)
    : QObject(parent)
{
    // Example: a stored "a1b2c3d4e5f6" shows as "A1:B2:C3:D4:E5:F6", and an empty stored value
    // shows "N/A".
    m_formattedMacAddress.setBinding([this] { return formatMacAddress(m_macAddress.value()); });
}

void Bluetooth::setMacAddress(const QString &text)
{
    const QString normalised = fixupMacAddress(text);
    // Removes any binding; observers hear only of a real change.
    m_macAddress.setValue(normalised);
}

QString Bluetooth::fixupMacAddress(const QString &text)
{
    if (text.isEmpty()) {
        SPDLOG_INFO("MAC address empty");
        return QString();
    }
    // Twelve characters pass without any check of their content, so only the display form turns
    // non-hexadecimal text into "N/A".
    if (text.size() == 12)
        return text.toLower();
    // Example: "AA:BB:CC:DD:EE:FF" shrinks to 12 characters and becomes "aabbccddeeff". A
    // 17-character text with fewer than five colons stays longer than 12 and is rejected.
    if (text.size() == 17) {
        QString stripped = text;
        stripped.remove(QLatin1Char(':'));
        if (stripped.size() == 12)
            return stripped.toLower();
    }
    SPDLOG_ERROR("Invalid MAC format: {}, len = {}", text, text.size());
    return QString();
}

QString Bluetooth::formatMacAddress(const QString &text)
{
    if (text.size() != 12)
        return QStringLiteral("N/A");
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool hex = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
        if (!hex)
            return QStringLiteral("N/A");
    }
    QString formatted;
    for (int i = 0; i < 12; i += 2) {
        if (i > 0)
            formatted += QLatin1Char(':');
        formatted += text.mid(i, 2);
    }
    return formatted.toUpper();
}

bool Bluetooth::isMacAddressValid(const QString &text)
{
    if (text.size() != 12)
        return false;
    for (const QChar c : text) {
        if (!c.isLetterOrNumber())
            return false;
    }
    return true;
}

} // namespace vaxon
