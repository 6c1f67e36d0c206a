// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// A command-line argument is a string of bytes, and a path among them need
// not be UTF-8. As text for the option parser, each byte that does not
// decode is kept as the lone surrogate U+DC80 + (byte - 0x80), which no
// valid UTF-8 can produce, so the bytes come back exactly.
namespace ArgumentText {

QString fromBytes(const QByteArray &bytes);
QByteArray toBytes(const QString &text);
// The argument as a person reads it: each kept byte shown as U+FFFD.
QString shown(const QString &text);

} // namespace ArgumentText
