#include "core/machines/ScanJob.h"

#include "platform/files/TextFile.h"
#include "platform/system/Log.h"

TScanJob::TScanJob(QObject* aParent) : QObject(aParent)
{
    qRegisterMetaType<TFoundMachine>();
}

TScanJob::~TScanJob()
{
    Cancel();
    if (FThread)
        FThread->wait();
}

bool TScanJob::Running() const
{
    return FThread && FThread->isRunning();
}

void TScanJob::Cancel()
{
    if (FScan)
        FScan->Cancel();
}

void TScanJob::Start(const QList<TScanNetwork>& aNetworks)
{
    if (Running())
        return;
    if (FThread)
        FThread->wait();
    FScan = std::make_unique<TNetworkScan>();
    FScan->Makers = &FMakers;
    // Emitted from the scan's thread; the connections queue them to ours.
    FScan->Found = [this](const TFoundMachine& aMachine) { emit MachineFound(aMachine); };
    FScan->Progress = [this](qint64 aDone, qint64 aTotal) { emit Progress(aDone, aTotal); };
    TNetworkScan* scan = FScan.get();
    FThread.reset(QThread::create([this, scan, aNetworks] {
        // Megabytes of makers: read here, not on the window's thread. Only
        // this thread touches the table while a scan runs.
        if (!FMakersRead) {
            FMakersRead = true;
            try {
                FMakers.Load();
            } catch (const EFileException& e) {
                // The scan goes on without makers.
                qCWarning(RouzelLog).noquote() << e.Message();
            }
        }
        for (const TFoundMachine& machine : scan->Run(aNetworks))
            emit MachineFound(machine); // now with their names
    }));
    connect(FThread.get(), &QThread::finished, this, &TScanJob::Finished);
    FThread->start();
}
