// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

// python3's own web server (http.server) on 127.0.0.1, on a port the system
// picks, serving one folder. Its stock handler decodes a path's %XX as
// UTF-8 and serves no name that is not; this one maps the decoded bytes to
// the file's bytes, as nginx and Apache do. It stops with this object, and
// with the test process should that die first.
class LoopbackWebServer final
{
public:
    LoopbackWebServer() = default;
    ~LoopbackWebServer();
    LoopbackWebServer(const LoopbackWebServer &) = delete;
    LoopbackWebServer &operator=(const LoopbackWebServer &) = delete;

    // Empty when serving, else why not (a test skips on it).
    QString start(const QString &folder);
    // The same for a test that also fetches: empty when serving and curl
    // can be run, else why not.
    QString startFetchable(const QString &folder);
    // "http://127.0.0.1:PORT/"
    QString base() const;

    // The body at url; false with curl's words in error when the server
    // answers no 2xx.
    static bool fetch(const QByteArray &url, QByteArray *body, QString *error);
    // Empty when curl can be run, else why not.
    static QString fetchUnavailable();

private:
    QProcess m_process;
    int m_port = 0;
};
