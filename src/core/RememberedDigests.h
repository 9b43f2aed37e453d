#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

#include "core/FileRecord.h"
#include "platform/DigestCache.h"

// The digests a pass takes from the cache between runs and the ones it adds to it. Used on the
// pass's worker only: the cache is looked up once for all the rows a pass may read, and what
// the pass reads is stored kStoreBatch digests per transaction, the rest when it ends.
//
// A remembered digest is offered only where it stands for the file in the state the pass just
// found (TDigestInfo::StandsFor), and the pass checks the file once more before it takes one,
// as it does with a digest it holds from earlier in the run. A digest read too soon after its
// file's last change could never stand for the file, so it is not stored.
class TRememberedDigests {
 public:
  static constexpr std::size_t kStoreBatch = 4096;

  // Opens the cache at `path`; empty: the pass remembers nothing.
  explicit TRememberedDigests(const QByteArray& path);
  ~TRememberedDigests();
  TRememberedDigests(const TRememberedDigests&) = delete;
  TRememberedDigests& operator=(const TRememberedDigests&) = delete;

  bool IsOpen() const { return FCache.IsOpen(); }
  // For each state, the remembered digest that stands for a file in that state.
  std::vector<std::optional<TDigestInfo>> Find(
      const std::vector<std::optional<TFileState>>& states);
  // A digest the pass read.
  void Add(const TDigestInfo& digest);
  // Stores what waits; the one-line note about trouble with the cache, empty when there was
  // none (or the pass remembers nothing).
  QString Finish();

 private:
  void StoreWaiting();

  TDigestCache FCache;
  bool FUsed = false;
  std::vector<TDigestCache::TEntry> FWaiting;
};
