#pragma once

// Version order for the bundle update's decisions. Dotted numeric texts
// compare part by part, so "3.0" ranks above "2.10" and "2.9.4" above "2.9"
// (their dotless integers, 30 < 210 and 294 > 29, would say otherwise).

#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>

// a >= b: part by part when both are dotted numbers (missing parts are 0,
// a "-" suffix after the last part is ignored); otherwise isVersionAtLeast.
bool dottedVersionAtLeast(const QString &a, const QString &b);
// Exactly three dot-separated numbers, the third optionally followed by "-".
bool isThreePartVersion(const QString &text);
// Major and minor of a dotted number ("2.9.4" -> 2, 9; "2" -> 2, 0).
std::optional<std::pair<int, int>> majorMinorNumbers(const QString &text);
// The applet version a ring advertises: byte 6 of its company data as two
// BCD digits (0x29 is 2.9). Nothing when the data is shorter or a digit is
// no decimal digit.
std::optional<std::pair<int, int>> advertisedAppletVersion(const QByteArray &manufacturerData);
