// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// A name or path as the file system holds it: a string of bytes, which
// nothing makes valid UTF-8 (a library copied from an old FAT disk may hold
// Latin-1 names). The bytes open, compare and link; the text is only read.
struct DiskName
{
    QByteArray bytes;
    QString text; // decoded, U+FFFD where a byte does not decode

    static DiskName fromBytes(const QByteArray &bytes);
    // A name typed by a person, as the bytes the system would store for it.
    static DiskName fromText(const QString &text);
};

namespace DiskNames {

// The system's 8-bit decoding (UTF-8 here): lossy for bytes that do not
// decode, so never the way back to a name on disk.
QString toText(const QByteArray &bytes);
QByteArray fromText(const QString &text);

// Bytes that are all ASCII read the same in every encoding the system may
// have, UTF-8 among them.
bool isAscii(QByteArrayView bytes);
// Well-formed UTF-8 (no overlong form, surrogate or code point past
// U+10FFFF): bytes that toText() decodes and QString::toUtf8() encodes
// back to the same bytes.
bool isUtf8(QByteArrayView bytes);

// Control characters (C0, DEL, C1) as \xNN, so that a name shown on a
// terminal or in a message can neither move the cursor nor retitle or clear
// the screen. Any other text is returned as it is.
QString printable(const QString &text);

} // namespace DiskNames
