/*
 * Wraps a digest cache for one pass. The constructor opens the cache only for a non-empty path.
 * Find looks up all states in one cache call. Add queues qualifying digests and flushes them every
 * kStoreBatch. Finish or the destructor stores what remains.
 */
#include "core/RememberedDigests.h"

TRememberedDigests::TRememberedDigests(const QByteArray& path) : FUsed(!path.isEmpty()) {
  if (FUsed) FCache.Open(path);
}

TRememberedDigests::~TRememberedDigests() { StoreWaiting(); }

std::vector<std::optional<TDigestInfo>> TRememberedDigests::Find(
    const std::vector<std::optional<TFileState>>& states) {
  std::vector<std::optional<TDigestInfo>> found(states.size());
  // With no open cache, the result still has one empty slot per state.
  if (!FCache.IsOpen()) return found;
  const std::vector<std::optional<TDigestCache::TEntry>> entries = FCache.Lookup(states);
  for (std::size_t i = 0; i < states.size(); ++i) {
    if (!entries[i]) continue;
    const TDigestInfo info{entries[i]->Digest, entries[i]->State, entries[i]->ReadAtNs};
    if (info.StandsFor(*states[i])) found[i] = info;
  }
  return found;
}

void TRememberedDigests::Add(const TDigestInfo& digest) {
  // Digests read less than kQuietNs after the file's last change are dropped, as is everything
  // when the cache is closed.
  if (!FCache.IsOpen() || digest.ReadAtNs - digest.State.ChangedNs < TDigestInfo::kQuietNs) return;
  FWaiting.push_back({digest.State, digest.Digest, digest.ReadAtNs});
  if (FWaiting.size() >= kStoreBatch) StoreWaiting();
}

void TRememberedDigests::StoreWaiting() {
  if (!FWaiting.empty() && FCache.IsOpen()) FCache.Store(FWaiting);
  // The queue is cleared even when the cache is closed, so it never grows without a store.
  FWaiting.clear();
}

QString TRememberedDigests::Finish() {
  StoreWaiting();
  return FUsed ? FCache.Note() : QString();
}
