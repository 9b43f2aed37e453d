#include "core/DuplicateFolders.h"

#include <QByteArrayView>
#include <QHashFunctions>

#include <algorithm>
#include <cstring>
#include <limits>
#include <unordered_map>

namespace {

constexpr std::int32_t kNone = -1;

// One folder of the tree the paths make. Node 0 is the top: the parent of the first
// component of every path (for an absolute path, the empty name before its first "/").
struct TNode {
  std::int32_t Parent = kNone;
  QByteArrayView Name;       // into the path of ShownBy
  std::int32_t ShownBy = 0;  // a row whose path spells this folder
  qsizetype PathLength = 0;  // the folder's path is that row's path up to here
  std::int32_t FirstRow = std::numeric_limits<std::int32_t>::max();
  std::int32_t Height = 0;     // the most components of a relative path below it
  std::int32_t Class = kNone;  // equal folders share a class; none: equal to nothing
  bool AllEmpty = true;        // every file below is empty
  bool HoldsReference = false;
  bool Listed = true;  // strictly inside the listing's root
  // Its direct files (rows) and subfolders (nodes), each sorted by name.
  std::int32_t FilesBegin = 0, FilesEnd = 0;
  std::int32_t ChildrenBegin = 0, ChildrenEnd = 0;
};

struct TViewHash {
  std::size_t operator()(QByteArrayView view) const { return qHash(view); }
};

QByteArrayView NameOf(const QByteArray& path) {
  const qsizetype slash = path.lastIndexOf('/');
  return QByteArrayView(path).sliced(slash + 1);
}

// The folder tree of the rows with each folder's equality class. What a file holds is its
// key: the digest, or for the size pass the size; a file without a key is equal to nothing.
class TFolderTree {
 public:
  TFolderTree(const std::vector<TDupeFolderRow>& rows, bool bySize) : FRows(rows) {
    FKeys.resize(rows.size());
    FNames.reserve(rows.size());
    for (const TDupeFolderRow& row : rows) FNames.push_back(NameOf(row.Path));
    for (std::size_t row = 0; row < rows.size(); ++row) {
      if (bySize) {
        if (rows[row].Size < 0) continue;
        TDigest key{};
        std::memcpy(key.data(), &rows[row].Size, sizeof rows[row].Size);
        FKeys[row] = key;
      } else {
        FKeys[row] = rows[row].Digest;
      }
    }
    BuildNodes();
    FindListingRoot();
    ClassifyBottomUp();
  }

  const std::vector<TNode>& Nodes() const { return FNodes; }
  const std::vector<std::int32_t>& FileRows() const { return FFileRows; }
  const std::vector<std::int32_t>& ChildNodes() const { return FChildNodes; }

  // Whether the folder takes part in groups at all.
  bool Candidate(std::int32_t node) const {
    const TNode& folder = FNodes[static_cast<std::size_t>(node)];
    return folder.Listed && folder.Class != kNone && !folder.AllEmpty;
  }

  // The groups: the candidates of each class that has two or more, each group's folders in
  // node order.
  std::vector<std::vector<std::int32_t>> Groups() const {
    std::vector<std::int32_t> count(FClassCount, 0);
    for (std::int32_t node = 0; node < NodeCount(); ++node)
      if (Candidate(node)) ++count[static_cast<std::size_t>(FNodes[node].Class)];
    std::vector<std::int32_t> groupOfClass(FClassCount, kNone);
    std::vector<std::vector<std::int32_t>> groups;
    for (std::int32_t node = 0; node < NodeCount(); ++node) {
      if (!Candidate(node)) continue;
      const auto cls = static_cast<std::size_t>(FNodes[node].Class);
      if (count[cls] < 2) continue;
      if (groupOfClass[cls] == kNone) {
        groupOfClass[cls] = static_cast<std::int32_t>(groups.size());
        groups.emplace_back();
      }
      groups[static_cast<std::size_t>(groupOfClass[cls])].push_back(node);
    }
    return groups;
  }

  QByteArray PathOf(std::int32_t node) const {
    const TNode& folder = FNodes[static_cast<std::size_t>(node)];
    return FRows[static_cast<std::size_t>(folder.ShownBy)].Path.left(folder.PathLength);
  }

  // Every row below the folder, in list order.
  std::vector<std::int32_t> RowsBelow(std::int32_t node) const {
    std::vector<std::int32_t> rows;
    std::vector<std::int32_t> stack{node};
    while (!stack.empty()) {
      const TNode& folder = FNodes[static_cast<std::size_t>(stack.back())];
      stack.pop_back();
      rows.insert(rows.end(), FFileRows.begin() + folder.FilesBegin,
                  FFileRows.begin() + folder.FilesEnd);
      stack.insert(stack.end(), FChildNodes.begin() + folder.ChildrenBegin,
                   FChildNodes.begin() + folder.ChildrenEnd);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  // Calls pair(row, twin) for each row below `from` and the row at the same relative path
  // below `to`; the two folders must be of one class.
  template <class TPair>
  void ForEachTwin(std::int32_t from, std::int32_t to, TPair pair) const {
    std::vector<std::pair<std::int32_t, std::int32_t>> stack{{from, to}};
    while (!stack.empty()) {
      const auto [a, b] = stack.back();
      stack.pop_back();
      const TNode& left = FNodes[static_cast<std::size_t>(a)];
      const TNode& right = FNodes[static_cast<std::size_t>(b)];
      for (std::int32_t i = 0; i < left.FilesEnd - left.FilesBegin; ++i)
        pair(FFileRows[left.FilesBegin + i], FFileRows[right.FilesBegin + i]);
      for (std::int32_t i = 0; i < left.ChildrenEnd - left.ChildrenBegin; ++i)
        stack.emplace_back(FChildNodes[left.ChildrenBegin + i],
                           FChildNodes[right.ChildrenBegin + i]);
    }
  }

 private:
  std::int32_t NodeCount() const { return static_cast<std::int32_t>(FNodes.size()); }

  // Nodes are made parents first, so every child has a larger number than its parent. A row
  // looks its folder up by the folder's whole path, one hash of it; only a folder met for the
  // first time walks up to the nearest folder already known, so beyond that one lookup per row
  // each folder's path is hashed twice, when it is missed and when it is added.
  void BuildNodes() {
    FNodes.emplace_back();
    FNodes[0].Listed = false;
    std::unordered_map<QByteArrayView, std::int32_t, TViewHash> folders;
    folders.reserve(FRows.size());
    std::vector<std::int32_t> folderOfRow(FRows.size());
    std::vector<qsizetype> missing;  // ends of the folder paths not known yet, deepest first
    for (std::size_t row = 0; row < FRows.size(); ++row) {
      const QByteArrayView path(FRows[row].Path);
      std::int32_t node = 0;
      missing.clear();
      for (qsizetype slash = path.lastIndexOf('/'); slash >= 0;
           slash = slash == 0 ? -1 : path.lastIndexOf('/', slash - 1)) {
        const auto found = folders.find(path.first(slash));
        if (found != folders.end()) {
          node = found->second;
          break;
        }
        missing.push_back(slash);
      }
      for (auto end = missing.rbegin(); end != missing.rend(); ++end) {
        const qsizetype start = *end == 0 ? 0 : path.lastIndexOf('/', *end - 1) + 1;
        TNode& folder = FNodes.emplace_back();
        folder.Parent = node;
        folder.Name = path.sliced(start, *end - start);
        folder.ShownBy = static_cast<std::int32_t>(row);
        folder.PathLength = *end;
        node = NodeCount() - 1;
        folders.emplace(path.first(*end), node);
      }
      folderOfRow[row] = node;
    }
    // Direct files and subfolders of every node as ranges of two flat arrays, sorted by name.
    std::vector<std::int32_t> fileCount(FNodes.size() + 1, 0), childCount(FNodes.size() + 1, 0);
    for (const std::int32_t node : folderOfRow) ++fileCount[static_cast<std::size_t>(node) + 1];
    for (std::size_t node = 1; node < FNodes.size(); ++node)
      ++childCount[static_cast<std::size_t>(FNodes[node].Parent) + 1];
    for (std::size_t node = 0; node < FNodes.size(); ++node) {
      fileCount[node + 1] += fileCount[node];
      childCount[node + 1] += childCount[node];
      FNodes[node].FilesBegin = FNodes[node].FilesEnd = fileCount[node];
      FNodes[node].ChildrenBegin = FNodes[node].ChildrenEnd = childCount[node];
    }
    FFileRows.resize(FRows.size());
    for (std::size_t row = 0; row < FRows.size(); ++row)
      FFileRows[FNodes[folderOfRow[row]].FilesEnd++] = static_cast<std::int32_t>(row);
    FChildNodes.resize(FNodes.size() - 1);
    for (std::int32_t node = 1; node < NodeCount(); ++node)
      FChildNodes[FNodes[FNodes[node].Parent].ChildrenEnd++] = node;
    for (TNode& folder : FNodes) {
      std::sort(FFileRows.begin() + folder.FilesBegin, FFileRows.begin() + folder.FilesEnd,
                [this](std::int32_t a, std::int32_t b) { return FileName(a) < FileName(b); });
      std::sort(FChildNodes.begin() + folder.ChildrenBegin,
                FChildNodes.begin() + folder.ChildrenEnd,
                [this](std::int32_t a, std::int32_t b) { return FNodes[a].Name < FNodes[b].Name; });
    }
  }

  // The root is the deepest folder that holds every row: descend from the top while a folder
  // holds no file of its own and a single subfolder.
  void FindListingRoot() {
    std::int32_t node = 0;
    for (;;) {
      TNode& folder = FNodes[static_cast<std::size_t>(node)];
      folder.Listed = false;
      if (folder.FilesBegin != folder.FilesEnd || folder.ChildrenEnd - folder.ChildrenBegin != 1)
        break;
      node = FChildNodes[folder.ChildrenBegin];
    }
  }

  QByteArrayView FileName(std::int32_t row) const { return FNames[static_cast<std::size_t>(row)]; }

  // Children have larger numbers than their parents, so a backward sweep sees every folder
  // after all of its subfolders. A folder's class is found by hashing its sorted direct
  // entries (file name and key, subfolder name and class) and comparing them exactly with the
  // first folder of each class that hashed alike.
  void ClassifyBottomUp() {
    std::unordered_multimap<std::size_t, std::int32_t> firstOfHash;  // hash -> first node
    for (std::int32_t node = NodeCount() - 1; node >= 0; --node) {
      TNode& folder = FNodes[static_cast<std::size_t>(node)];
      bool comparable = true;
      std::size_t hash = 0;
      QByteArrayView previous;
      for (std::int32_t i = folder.FilesBegin; i < folder.FilesEnd; ++i) {
        const std::int32_t row = FFileRows[i];
        const TDupeFolderRow& file = FRows[static_cast<std::size_t>(row)];
        const std::optional<TDigest>& key = FKeys[static_cast<std::size_t>(row)];
        folder.FirstRow = std::min(folder.FirstRow, row);
        folder.AllEmpty = folder.AllEmpty && file.Size == 0;
        folder.HoldsReference = folder.HoldsReference || file.InReference;
        folder.Height = std::max(folder.Height, 1);
        // A path listed twice cannot be paired with a twin.
        if (!key || (i > folder.FilesBegin && FileName(row) == previous)) comparable = false;
        previous = FileName(row);
        if (!comparable) continue;
        hash = qHashMulti(hash, 'f', previous,
                          QByteArrayView(reinterpret_cast<const char*>(key->data()), key->size()));
      }
      for (std::int32_t i = folder.ChildrenBegin; i < folder.ChildrenEnd; ++i) {
        const TNode& child = FNodes[static_cast<std::size_t>(FChildNodes[i])];
        folder.FirstRow = std::min(folder.FirstRow, child.FirstRow);
        folder.AllEmpty = folder.AllEmpty && child.AllEmpty;
        folder.HoldsReference = folder.HoldsReference || child.HoldsReference;
        folder.Height = std::max(folder.Height, child.Height + 1);
        if (child.Class == kNone) comparable = false;
        if (comparable) hash = qHashMulti(hash, 'd', child.Name, child.Class);
      }
      if (!comparable) continue;
      hash = qHashMulti(hash, folder.FilesEnd - folder.FilesBegin,
                        folder.ChildrenEnd - folder.ChildrenBegin);
      const auto [begin, end] = firstOfHash.equal_range(hash);
      for (auto it = begin; it != end && folder.Class == kNone; ++it)
        if (SameEntries(node, it->second)) folder.Class = FNodes[it->second].Class;
      if (folder.Class == kNone) {
        folder.Class = FClassCount++;
        firstOfHash.emplace(hash, node);
      }
    }
  }

  bool SameEntries(std::int32_t a, std::int32_t b) const {
    const TNode& left = FNodes[static_cast<std::size_t>(a)];
    const TNode& right = FNodes[static_cast<std::size_t>(b)];
    if (left.FilesEnd - left.FilesBegin != right.FilesEnd - right.FilesBegin ||
        left.ChildrenEnd - left.ChildrenBegin != right.ChildrenEnd - right.ChildrenBegin)
      return false;
    for (std::int32_t i = 0; i < left.FilesEnd - left.FilesBegin; ++i) {
      const std::int32_t x = FFileRows[left.FilesBegin + i];
      const std::int32_t y = FFileRows[right.FilesBegin + i];
      if (FileName(x) != FileName(y) ||
          FKeys[static_cast<std::size_t>(x)] != FKeys[static_cast<std::size_t>(y)])
        return false;
    }
    for (std::int32_t i = 0; i < left.ChildrenEnd - left.ChildrenBegin; ++i) {
      const TNode& x = FNodes[static_cast<std::size_t>(FChildNodes[left.ChildrenBegin + i])];
      const TNode& y = FNodes[static_cast<std::size_t>(FChildNodes[right.ChildrenBegin + i])];
      if (x.Name != y.Name || x.Class != y.Class) return false;
    }
    return true;
  }

  const std::vector<TDupeFolderRow>& FRows;
  std::vector<std::optional<TDigest>> FKeys;
  std::vector<QByteArrayView> FNames;  // each row's file name, a view into its path
  std::vector<TNode> FNodes;
  std::vector<std::int32_t> FFileRows;
  std::vector<std::int32_t> FChildNodes;
  std::int32_t FClassCount = 0;
};

enum class TFate : std::uint8_t { Open, Stays, Selected };

}  // namespace

TDupeFolderResult FindDuplicateFolders(const std::vector<TDupeFolderRow>& rows,
                                       const TDupeFolderPreference& prefer) {
  const TFolderTree tree(rows, false);
  const std::vector<TNode>& nodes = tree.Nodes();
  std::vector<std::vector<std::int32_t>> groups = tree.Groups();
  // Tallest first: a folder is always taller than the folders inside it, and equal folders
  // are equally tall, so every group is decided after the groups of all enclosing folders.
  std::stable_sort(groups.begin(), groups.end(), [&nodes](const auto& a, const auto& b) {
    return nodes[a.front()].Height > nodes[b.front()].Height;
  });

  // What became of each folder, and (memo) of the nearest enclosing folder with a fate. The
  // memo is read only for folders whose enclosing folders are all decided.
  std::vector<TFate> fate(nodes.size(), TFate::Open);
  std::vector<std::int8_t> aboveKnown(nodes.size(), 0);
  std::vector<TFate> above(nodes.size(), TFate::Open);
  const auto fateAbove = [&](std::int32_t node) {
    std::vector<std::int32_t> chain;
    while (nodes[node].Parent != kNone && !aboveKnown[node]) {
      chain.push_back(node);
      node = nodes[node].Parent;
    }
    TFate result = aboveKnown[node] ? above[node] : TFate::Open;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      const std::int32_t parent = nodes[*it].Parent;
      if (fate[parent] != TFate::Open) result = fate[parent];
      above[*it] = result;
      aboveKnown[*it] = 1;
    }
    return result;
  };

  const auto byRow = [](const TDuplicateChoice& a, const TDuplicateChoice& b) {
    return a.Row < b.Row;
  };
  TDupeFolderResult result;
  for (const std::vector<std::int32_t>& group : groups) {
    std::vector<std::int32_t> members;
    std::vector<TDupeFolder> folders;
    std::vector<bool> stays;
    for (const std::int32_t node : group) {
      const TFate enclosing = fateAbove(node);
      if (enclosing == TFate::Selected) continue;
      members.push_back(node);
      TDupeFolder& folder = folders.emplace_back();
      folder.Path = tree.PathOf(node);
      folder.FirstRow = nodes[node].FirstRow;
      folder.HoldsReference = nodes[node].HoldsReference;
      if (prefer) folder.Rows = tree.RowsBelow(node);
      stays.push_back(enclosing == TFate::Stays || folder.HoldsReference);
    }
    if (members.size() < 2) continue;
    const auto better = [&](std::size_t a, std::size_t b) {
      if (stays[a] != stays[b]) return bool(stays[a]);
      if (folders[a].HoldsReference != folders[b].HoldsReference) return folders[a].HoldsReference;
      if (prefer) {
        if (prefer(folders[a], folders[b])) return true;
        if (prefer(folders[b], folders[a])) return false;
      }
      return folders[a].FirstRow > folders[b].FirstRow;
    };
    std::size_t kept = 0;
    for (std::size_t i = 1; i < members.size(); ++i)
      if (better(i, kept)) kept = i;

    std::vector<TDuplicateChoice> choices;
    for (std::size_t i = 0; i < members.size(); ++i) {
      const bool selected = i != kept && !stays[i];
      fate[members[i]] = selected ? TFate::Selected : TFate::Stays;
      folders[i].Selected = selected;
      if (!selected) continue;
      tree.ForEachTwin(members[i], members[kept], [&](std::int32_t row, std::int32_t twin) {
        const TDupeFolderRow& file = rows[static_cast<std::size_t>(row)];
        if (file.Identity && file.Identity == rows[static_cast<std::size_t>(twin)].Identity) return;
        choices.push_back({row, twin});
      });
    }
    if (choices.empty()) continue;

    std::vector<std::size_t> order(members.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&folders](std::size_t a, std::size_t b) {
      return folders[a].FirstRow < folders[b].FirstRow;
    });
    TDupeFolderGroup& reported = result.Groups.emplace_back();
    for (const std::size_t i : order) {
      if (i == kept) reported.Kept = reported.Folders.size();
      reported.Folders.push_back(std::move(folders[i]));
    }
    std::sort(choices.begin(), choices.end(), byRow);
    result.Choices.insert(result.Choices.end(), choices.begin(), choices.end());
    reported.Choices = std::move(choices);
  }
  std::sort(result.Groups.begin(), result.Groups.end(), [](const auto& a, const auto& b) {
    return a.Folders.front().FirstRow < b.Folders.front().FirstRow;
  });
  std::sort(result.Choices.begin(), result.Choices.end(), byRow);
  return result;
}

std::vector<bool> RowsThatMayLieInDupeFolders(const std::vector<TDupeFolderRow>& rows) {
  const TFolderTree tree(rows, true);
  const std::vector<TNode>& nodes = tree.Nodes();
  // A folder is marked when it or a folder around it is in a group; parents come first.
  std::vector<bool> marked(nodes.size(), false);
  for (const std::vector<std::int32_t>& group : tree.Groups())
    for (const std::int32_t node : group) marked[static_cast<std::size_t>(node)] = true;
  std::vector<bool> mayLie(rows.size(), false);
  for (std::size_t node = 0; node < nodes.size(); ++node) {
    if (nodes[node].Parent != kNone && marked[static_cast<std::size_t>(nodes[node].Parent)])
      marked[node] = true;
    if (!marked[node]) continue;
    for (std::int32_t i = nodes[node].FilesBegin; i < nodes[node].FilesEnd; ++i)
      mayLie[static_cast<std::size_t>(tree.FileRows()[static_cast<std::size_t>(i)])] = true;
  }
  return mayLie;
}
