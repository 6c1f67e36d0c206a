// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

// Small real MP3 files, encoded by lame from a tone the test makes itself.
namespace Mp3Files {

// Empty when lame can be run, else why not.
QString unavailable();

// A mono 16-bit 44.1 kHz WAV file of a sine tone.
QByteArray toneWav(int seconds, int frequency = 440);

// The same length of silence, then of white noise (the same noise on every
// call): what a variable bit rate encodes at its lowest rate, then at a
// high one.
QByteArray silenceThenNoiseWav(int silentSeconds, int noisySeconds);

// Encodes the WAV file's bytes with lame and its arguments into mp3Path.
bool encodeWav(const QString &mp3Path, const QByteArray &wav, const QStringList &lameArguments,
               QString *error = nullptr);

// Encodes a tone of the given seconds with lame and its arguments into
// mp3Path. False, with lame's words in error, on failure.
bool encode(const QString &mp3Path, int seconds, const QStringList &lameArguments,
            QString *error = nullptr);

// One file of the set of every kind a list meets.
struct Sample
{
    QString name;
    int seconds = 0; // 0: not encoded (see bytes)
    QStringList lameArguments;
    qint64 keepBytes = -1; // the encoded file cut to this many bytes; -1 whole
};

// Constant and variable bit rates, ID3v1 only, ID3v2 only, no tags, tags
// with markup characters, quotes and accents, a file cut short and an empty
// one, in the order a list shows them.
QVector<Sample> samples();

// Writes every sample into folder; false, with why in error, on failure.
bool makeSamples(const QString &folder, QString *error = nullptr);

} // namespace Mp3Files
