#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Small fixture trees, built by the tests themselves inside a QTemporaryDir.
namespace TestTree {

// The folder of the worked example: two files at the top, a nested folder,
// a folder with one file and an empty folder.
QStringList musicTree();

// Creates every entry under root: a name ending in "/" is a folder, any other
// an empty file; missing parents are made. False when anything fails.
bool make(const QString &root, const QStringList &entries);

// A symbolic link at linkPath whose target is stored exactly as given.
bool symlink(const QString &target, const QString &linkPath);

QByteArray read(const QString &path);
bool write(const QString &path, const QByteArray &bytes);

} // namespace TestTree
