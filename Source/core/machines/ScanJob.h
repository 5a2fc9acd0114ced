#pragma once

#include "core/machines/NetworkScan.h"

#include <QObject>
#include <QThread>
#include <memory>

// Crosses from the scan's thread to the window's in queued signals.
Q_DECLARE_METATYPE(TFoundMachine)

// A scan on a thread of its own, reporting through queued signals.
class TScanJob : public QObject
{
    Q_OBJECT

public:
    explicit TScanJob(QObject* aParent = nullptr);
    // Cancels a running scan and waits for its thread.
    ~TScanJob() override;

    void Start(const QList<TScanNetwork>& aNetworks);
    void Cancel();
    bool Running() const;

signals:
    void MachineFound(const TFoundMachine& aMachine);
    void Progress(qint64 aDone, qint64 aTotal);
    void Finished();

private:
    std::unique_ptr<TNetworkScan> FScan;
    std::unique_ptr<QThread> FThread;
    TOuiTable FMakers;
    bool FMakersRead = false;
};
