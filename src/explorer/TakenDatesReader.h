#pragma once

#include "core/FileTypeIndex.h"
#include "core/TakenDate.h"

#include <QObject>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class QTimer;
class TFileListModel;
struct TFileRecord;
struct TRecordRelease;

// Fills the Taken column: after a listing, the dates of the listed pictures and videos are
// read on one worker thread of its own while the list stays usable (the window's background
// tasks hold the window until they end, which a column of extra facts must not do). Other
// files are not opened. The status text counts "Reading dates taken: N of M" and gives way to
// the window's usual text at the end.
//
// Threads: the worker sees copies of the paths only, never a record. Its results come back
// through a short lock and are written into the records on the interface thread, a batch at a
// time, a few times a second. A record the list frees before its result arrives is forgotten
// (RecordsAboutToBeFreed); clearing the list starts a new generation, whose jobs the worker
// takes only after dropping the old ones. The worker is joined when the reader goes; at most
// the file in hand is finished first (its read is bounded, see ReadMetadataDateText).
class TTakenDatesReader : public QObject {
  Q_OBJECT

 public:
  TTakenDatesReader(TFileListModel* model, const TFileTypeIndex* types,
                    std::function<void(const QString&)> setStatusText,
                    std::function<QString()> statusText, QObject* parent = nullptr);
  ~TTakenDatesReader() override;

  // Queues every listed picture and video whose date was not looked for yet.
  void ReadListed();
  bool IsReading() const { return FHandled < FTotal; }

 signals:
  // Every queued file has its outcome in its record.
  void Finished();

 private:
  struct TJob {
    QByteArray Path;
    qsizetype NameStart = 0;
    std::uint64_t Generation = 0;
    std::size_t Slot = 0;
  };
  struct TResult {
    std::uint64_t Generation = 0;
    std::size_t Slot = 0;
    TTakenFound Found;
  };

  void RecordsAboutToBeFreed(const TRecordRelease& release);
  void Deliver();
  void Work();

  TFileListModel* FModel;
  const TFileTypeIndex* FTypes;
  std::function<void(const QString&)> FSetStatusText;
  std::function<QString()> FStatusText;
  QString FStatusBefore;   // the status text when the reading began
  QString FProgressShown;  // the last progress text this reader wrote
  QTimer* FDeliverTimer;

  // Interface thread only: the records of the current generation by slot (null once freed),
  // and how many of them have their outcome.
  std::vector<TFileRecord*> FSlots;
  std::int64_t FHandled = 0;
  std::int64_t FTotal = 0;

  // Shared with the worker, under FLock.
  std::mutex FLock;
  std::condition_variable FWake;
  std::deque<TJob> FJobs;
  std::vector<TResult> FResults;
  std::uint64_t FGeneration = 0;
  bool FStop = false;

  std::thread FWorker;  // last: starts once everything above exists
};
