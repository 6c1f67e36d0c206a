// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/WebServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

// PR_SET_PDEATHSIG: the server ends with the test process, however that ends.
const QString handler = uR"(import ctypes, functools, http.server, os, signal, sys, urllib.parse

ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)
if os.getppid() != int(sys.argv[2]):
    sys.exit('the test ended before its web server started')

class Handler(http.server.SimpleHTTPRequestHandler):
    def translate_path(self, path):
        path = path.split('?', 1)[0].split('#', 1)[0]
        words = [w for w in urllib.parse.unquote_to_bytes(path).split(b'/')
                 if w and w not in (b'.', b'..')]
        return os.fsdecode(os.path.join(os.fsencode(self.directory), *words))

http.server.test(HandlerClass=functools.partial(Handler, directory=sys.argv[1]),
                 port=0, bind='127.0.0.1')
)"_s;

} // namespace

LoopbackWebServer::~LoopbackWebServer()
{
    // Asks politely first and kills only after five seconds, so that the process has ended before
    // m_process is destroyed.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
}

QString LoopbackWebServer::start(const QString &folder)
{
    const QString python = QStandardPaths::findExecutable(u"python3"_s);
    if (python.isEmpty())
        return u"python3 is not installed"_s;
    // Errors from Python arrive in the same stream as the serving line, so a failed start can be
    // reported in its own words.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // With -u the serving line comes through the pipe at once instead of waiting in a buffer.
    // After -c the script sees folder as argv[1] and this process's id as argv[2], which it
    // compares with its parent's.
    m_process.start(
        python,
        {u"-u"_s, u"-c"_s, handler, folder, QString::number(QCoreApplication::applicationPid())});
    static const QRegularExpression serving(u"Serving HTTP on 127\\.0\\.0\\.1 port (\\d+)"_s);
    // One deadline covers the whole wait, however many pieces the output comes in; each wait gets
    // only what is left of it.
    const QDeadlineTimer deadline(20000);
    QString said;
    while (!deadline.hasExpired() && m_process.waitForReadyRead(int(deadline.remainingTime()))) {
        // Output is gathered across reads because the line may arrive in parts. A server that
        // exits early ends the loop, and what it said goes into the returned reason.
        said += QString::fromUtf8(m_process.readAll());
        const QRegularExpressionMatch match = serving.match(said);
        if (match.hasMatch()) {
            m_port = match.captured(1).toInt();
            return {};
        }
    }
    return u"the web server did not start: "_s + said;
}

QString LoopbackWebServer::base() const
{
    // The port is 0 until start() has succeeded.
    return u"http://127.0.0.1:%1/"_s.arg(m_port);
}

QString LoopbackWebServer::startFetchable(const QString &folder)
{
    // Checked before start(), so that no server is launched for a test that will be skipped.
    const QString noFetch = fetchUnavailable();
    return noFetch.isEmpty() ? start(folder) : noFetch;
}

QString LoopbackWebServer::fetchUnavailable()
{
    return QStandardPaths::findExecutable(u"curl"_s).isEmpty() ? u"curl is not installed"_s
                                                               : QString();
}

bool LoopbackWebServer::fetch(const QByteArray &url, QByteArray *body, QString *error)
{
    QProcess curl;
    // --globoff keeps brackets and braces in a URL literal, and --noproxy "*" keeps proxy settings
    // from diverting loopback requests. --fail turns HTTP errors into a nonzero exit. curl's
    // 10-second limit lies below the 20-second wait, so that curl normally gives up first and says
    // why.
    curl.start(QStandardPaths::findExecutable(u"curl"_s),
               {u"--globoff"_s, u"--silent"_s, u"--show-error"_s, u"--fail"_s, u"--noproxy"_s,
                u"*"_s, u"--max-time"_s, u"10"_s, QString::fromLatin1(url)});
    // Also false when curl could not be started; body is then left untouched.
    if (!curl.waitForFinished(20000)) {
        curl.kill();
        curl.waitForFinished();
        *error = u"curl did not finish"_s;
        return false;
    }
    *body = curl.readAllStandardOutput();
    *error = QString::fromUtf8(curl.readAllStandardError());
    // The exit code means something only after a normal exit, hence both checks.
    return curl.exitStatus() == QProcess::NormalExit && curl.exitCode() == 0;
}
