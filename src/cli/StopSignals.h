#pragma once

#include <QObject>

class QSocketNotifier;

// SIGINT and SIGTERM turned into a signal of the event loop, so that a run
// in progress is never cut short: the request is seen once it returns.
class StopSignals final : public QObject
{
    Q_OBJECT

public:
    explicit StopSignals(QObject *parent = nullptr);
    ~StopSignals() override;

Q_SIGNALS:
    void stopRequested();

private:
    QSocketNotifier *m_notifier = nullptr;
};
