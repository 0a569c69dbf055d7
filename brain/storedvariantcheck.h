#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <optional>

// Checks a stored QVariant blob (QDataStream, Qt 6.4 format) before Qt's
// stream reads it. Qt's readers trust the bytes they are given: some write
// out of bounds on a corrupt length, nested lists recurse without a limit,
// and a type named in the blob may be any registered type. So only plain
// value types and the lists and maps of them are accepted, nested at most
// kMaxDepth deep, with every length inside the blob and nothing after the
// value; with an expected type (the type the key holds), the stored type
// must be that type or convert to it.
namespace StoredVariantCheck {

constexpr int kMaxDepth = 32;

// Empty when the blob may be read; otherwise why it may not.
std::optional<QString> check(const QByteArray &blob, QMetaType expected = QMetaType());

} // namespace StoredVariantCheck
