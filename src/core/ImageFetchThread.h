#pragma once

#include <QByteArray>
#include <QThread>

#include <atomic>

class QObject;
class TWorkerThreadQueue;

// One of the four thumbnail workers. It takes the oldest waiting record of the shared queue,
// has the thumbnail source make its picture (24 bits, at most the side the queue gives: the
// size the window draws pictures at), hands it to the queue for the window and posts
// WM_UE_THUMBPROGRESS to the window on every second record handled and on the last one of the
// requests made so far; with nothing to do it sleeps until the window wakes the workers.
//
// Stopping: Terminate sets the flag and wakes the worker; it ends at its next test of the flag
// (the loop heads and just before an extraction; a running thumbnailer is killed when it
// sees the flag). The owner waits for `finished` and then frees the thread.
class TImageFetchThread : public QThread {
  Q_OBJECT

 public:
  // `window` receives the progress events and the picture notices; neither it nor the queue
  // is owned, and both outlive the thread.
  TImageFetchThread(QObject* window, TWorkerThreadQueue* queue);
  ~TImageFetchThread() override;

  void Terminate();
  bool Terminated() const { return FTerminated.load(); }

  // For tests: a function every worker calls with the file's path just before the thumbnail
  // source looks at the file. It may hold the worker, as a file system that never answers
  // would; that is the only way to hold one for good, since a thumbnailer is killed when the
  // worker is stopped and a decoder reads only regular files. Null, calling nothing, unless a
  // test sets one.
  using TBeforeFetchHook = void (*)(const QByteArray& path);
  static void SetBeforeFetchHook(TBeforeFetchHook hook);

 protected:
  void run() override;

 private:
  // Handles one taken record.
  void FetchOne(const QByteArray& path, int side, bool extract);

  QObject* FWindowHandle;
  TWorkerThreadQueue* FQueue;
  int FSlot;
  std::atomic<bool> FTerminated{false};
};
