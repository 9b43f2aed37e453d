/*
 * Turns a scan's type numbers into image-list indexes. Apply first resolves each type in a batch
 * through the run-wide extension index, calling FAddIcon only for unseen extensions. It then
 * rewrites each row's type number into that index. BeginScan resets the per-scan table so a new
 * scan's numbers start fresh.
 */
#include "core/ScanIcons.h"

#include "core/FolderScan.h"

#include <QMimeDatabase>

#include <string_view>

namespace {

// The view borrows the array's storage and must not outlive it.
std::string_view ViewOf(const QByteArray& bytes) {
  return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

}  // namespace

TTypeIconNames IconNamesOfExt(const QByteArray& ext) {
  // MatchExtension makes the result depend on the name's extension only, never on file content.
  const QMimeType mime = QMimeDatabase().mimeTypeForFile(
      QLatin1String("file") + QString::fromUtf8(ext), QMimeDatabase::MatchExtension);
  return {mime.iconName(), mime.genericIconName()};
}

TScanIcons::TScanIcons(TAddIcon addIcon) : FAddIcon(std::move(addIcon)) {}

void TScanIcons::BeginScan() { FImageOfType.clear(); }

void TScanIcons::Apply(TScanBatch& batch) {
  for (const TScanType& type : batch.Types) {
    std::int32_t image = FIndex.ValueOf(ViewOf(type.Ext));
    // A negative value means the extension is new this run. Its icon is appended once and recorded
    // for later scans.
    if (image < 0) {
      image = FAddIcon(type.Ext);
      FIndex.Add(ViewOf(type.Ext), image);
    }
    const auto slot = static_cast<std::size_t>(type.Number);
    // Numbers may arrive with gaps, which are filled with -1. For example, type 3 into an empty
    // table gives {-1,-1,-1,image}.
    if (slot >= FImageOfType.size()) FImageOfType.resize(slot + 1, -1);
    FImageOfType[slot] = image;
  }
  for (const auto& row : batch.Rows) {
    const auto slot = static_cast<std::size_t>(row->ImageIndex);
    // A scan hands every type over before its first row; a row without one gets no icon.
    row->ImageIndex = slot < FImageOfType.size() ? FImageOfType[slot] : -1;
  }
}

std::int32_t TScanIcons::ImageIndexOf(const QByteArray& ext) const {
  return FIndex.ValueOf(ViewOf(ext));
}
