#include "support/TestTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace TestTree {

QStringList musicTree()
{
    return {u"Alpha.mp3"_s,           u"Beta.mp3"_s,    u"Jazz/Blue.mp3"_s,
            u"Jazz/Live/Night.mp3"_s, u"Pop/Hit.mp3"_s, u"Rock/"_s};
}

bool make(const QString &root, const QStringList &entries)
{
    for (const QString &entry : entries) {
        const QString path = root + u'/' + entry;
        if (entry.endsWith(u'/')) {
            if (!QDir().mkpath(path))
                return false;
            continue;
        }
        if (!QDir().mkpath(QFileInfo(path).path()) || !write(path, {}))
            return false;
    }
    return true;
}

bool symlink(const QString &target, const QString &linkPath)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(linkPath).constData())
        == 0;
}

QByteArray read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(bytes) == bytes.size();
}

} // namespace TestTree
