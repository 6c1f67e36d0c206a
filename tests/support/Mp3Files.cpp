// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Mp3Files.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <cmath>

using namespace Qt::StringLiterals;

namespace Mp3Files {

namespace {

// Writes the lowest byte first whatever the byte order of the machine, as WAV requires: 44100 is
// 0xAC44, so two bytes give 44 AC.
void appendLe(QByteArray &out, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

} // namespace

QString unavailable()
{
    return QStandardPaths::findExecutable(u"lame"_s).isEmpty() ? u"lame is not installed"_s
                                                               : QString();
}

namespace {

constexpr quint32 wavRate = 44100;

// A mono 16-bit WAV file of the samples sampleAt gives.
template<typename SampleAt>
QByteArray wavOf(quint32 samples, SampleAt sampleAt)
{
    // Two bytes a sample, so one second takes 88200. The header stores sizes in 32 bits, which
    // limits how long a file can be.
    const quint32 dataBytes = samples * 2;
    QByteArray out;
    out.reserve(int(44 + dataBytes));
    out += "RIFF";
    // The RIFF size leaves out its own first 8 bytes: the 44 bytes of header less 8 give 36.
    appendLe(out, 36 + dataBytes, 4);
    out += "WAVEfmt ";
    appendLe(out, 16, 4);
    appendLe(out, 1, 2); // PCM
    appendLe(out, 1, 2); // mono
    appendLe(out, wavRate, 4);
    // Bytes per second, then the bytes of one sample frame, 2, and the bits of one sample, 16.
    // They must agree with the rate and the single channel above.
    appendLe(out, wavRate * 2, 4);
    appendLe(out, 2, 2);
    appendLe(out, 16, 2);
    out += "data";
    appendLe(out, dataBytes, 4);
    // sampleAt is called once for each sample in rising order, which the noise generator relies
    // on. The mask keeps the low 16 bits of a negative sample: -1 is written as FF FF.
    for (quint32 i = 0; i < samples; ++i)
        appendLe(out, quint32(sampleAt(i)) & 0xFFFF, 2);
    return out;
}

} // namespace

QByteArray toneWav(int seconds, int frequency)
{
    return wavOf(wavRate * quint32(seconds), [frequency](quint32 i) {
        // A peak of 12000 stays well below the 16-bit limit of 32767, so the tone is not clipped.
        const double v = std::sin(2 * M_PI * frequency * double(i) / wavRate);
        return qint16(std::lround(v * 12000));
    });
}

QByteArray silenceThenNoiseWav(int silentSeconds, int noisySeconds)
{
    const quint32 silent = wavRate * quint32(silentSeconds);
    // Starts from the same number on each call and advances only in the noisy part, so the noise
    // does not depend on the length of the silence.
    quint32 state = 12345;
    return wavOf(silent + wavRate * quint32(noisySeconds), [silent, &state](quint32 i) {
        if (i < silent)
            return qint16(0);
        state = state * 1664525u + 1013904223u; // a linear congruential generator
        // The upper 16 bits, 0 to 65535, are moved to -32768 to 32767. The lower bits of such a
        // generator repeat after short periods.
        return qint16(int(state >> 16) - 32768);
    });
}

bool encodeWav(const QString &mp3Path, const QByteArray &wav, const QStringList &lameArguments,
               QString *error)
{
    QTemporaryDir work;
    const QString wavPath = work.filePath(u"input.wav"_s);
    QFile file(wavPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(wav) < 0) {
        if (error)
            *error = u"cannot write "_s + wavPath;
        return false;
    }
    // Closed before lame starts, so that buffered bytes are on disk when it reads the file. The
    // folder goes with work on return.
    file.close();
    QProcess lame;
    // Merged, so that readAll() below finds lame's message on whichever channel it was written.
    lame.setProcessChannelMode(QProcess::MergedChannels);
    lame.start(u"lame"_s,
               QStringList {u"--quiet"_s} + lameArguments + QStringList {wavPath, mp3Path});
    const bool ok = lame.waitForFinished(60000) && lame.exitStatus() == QProcess::NormalExit
        && lame.exitCode() == 0;
    if (!ok && error)
        *error = u"lame failed: "_s + QString::fromLocal8Bit(lame.readAll());
    return ok;
}

bool encode(const QString &mp3Path, int seconds, const QStringList &lameArguments, QString *error)
{
    return encodeWav(mp3Path, toneWav(seconds), lameArguments, error);
}

QVector<Sample> samples()
{
    // The leading letters keep the names in list order. The 65 seconds give a length over one
    // minute, and 4 seconds at 128 kbit/s make about 64000 bytes, of which 30000 are kept.
    return {
        {u"a cbr.mp3"_s, 5, {u"-b"_s, u"128"_s}},
        {u"b vbr.mp3"_s, 65, {u"-V"_s, u"4"_s}},
        {u"c id3v1.mp3"_s,
         2,
         {u"-b"_s, u"96"_s, u"--id3v1-only"_s, u"--ta"_s, u"Artist One"_s, u"--tt"_s, u"Song One"_s,
          u"--tl"_s, u"Album One"_s}},
        {u"d id3v2.mp3"_s,
         2,
         {u"-b"_s, u"64"_s, u"--id3v2-only"_s, u"--ta"_s, u"Artist Two"_s, u"--tt"_s, u"Song Two"_s,
          u"--tl"_s, u"Album Two"_s}},
        {u"e odd tags.mp3"_s,
         1,
         {u"-b"_s, u"128"_s, u"--id3v2-only"_s, u"--id3v2-utf16"_s, u"--ta"_s,
          u"Caf\u00e9 & <Friends>"_s, u"--tt"_s, u"Say \"Hi\" 'now' \u2013 \u00e9t\u00e9"_s,
          u"--tl"_s, u"L'\u00c9t\u00e9 <1>"_s}},
        {u"f truncated.mp3"_s, 4, {u"-b"_s, u"128"_s}, 30000},
        {u"g zero.mp3"_s, 0, {}},
    };
}

bool makeSamples(const QString &folder, QString *error)
{
    QDir().mkpath(folder);
    for (const Sample &sample : samples()) {
        const QString path = QDir(folder).filePath(sample.name);
        // Opening for writing is enough to create the empty file, or to empty an old one, without
        // lame.
        if (sample.seconds == 0) {
            QFile empty(path);
            if (!empty.open(QIODevice::WriteOnly)) {
                if (error)
                    *error = u"cannot write "_s + path;
                return false;
            }
            continue;
        }
        // The first failure ends the work, with error already filled by encode(). Files made
        // before it stay in the folder.
        if (!encode(path, sample.seconds, sample.lameArguments, error))
            return false;
        if (sample.keepBytes >= 0 && !QFile::resize(path, sample.keepBytes)) {
            if (error)
                *error = u"cannot cut "_s + path;
            return false;
        }
    }
    return true;
}

} // namespace Mp3Files
