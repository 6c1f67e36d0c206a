#pragma once

#include <QByteArray>
#include <QSaveFile>
#include <QString>

// A file beside the list, written aside and published in one rename, so that
// a reader sees the old file or the new one, never a part.
class Sidecar final
{
public:
    explicit Sidecar(const QString &path);

    QString path() const { return m_file.fileName(); }
    // Buffered; the first failure is kept and reported by publish().
    void write(const QByteArray &bytes);
    bool publish(QString *reason);

    // "<list name without its extension>.<extension>" beside the list.
    static QString besideList(const QString &listPath, const QString &extension);

private:
    QSaveFile m_file;
    bool m_opened = false;
    QString m_failure;
};
