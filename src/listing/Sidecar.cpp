#include "listing/Sidecar.h"

Sidecar::Sidecar(const QString &path)
    : m_file(path)
{
    m_opened = m_file.open(QIODevice::WriteOnly);
    if (!m_opened)
        m_failure = m_file.errorString();
}

void Sidecar::write(const QByteArray &bytes)
{
    if (m_failure.isEmpty() && m_file.write(bytes) != bytes.size())
        m_failure = m_file.errorString();
}

bool Sidecar::publish(QString *reason)
{
    if (m_failure.isEmpty() && !m_file.commit())
        m_failure = m_file.errorString();
    if (!m_failure.isEmpty() && m_opened)
        m_file.cancelWriting();
    if (reason)
        *reason = m_failure;
    return m_failure.isEmpty();
}

QString Sidecar::besideList(const QString &listPath, const QString &extension)
{
    const qsizetype slash = listPath.lastIndexOf(u'/');
    const qsizetype dot = listPath.lastIndexOf(u'.');
    // A dot that starts the name (".list") or sits in a folder's name is no extension.
    const QString stem = dot > slash + 1 ? listPath.left(dot) : listPath;
    return stem + u'.' + extension;
}
