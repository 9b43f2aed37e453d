#include "explorer/WindowSettings.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <algorithm>
#include <iterator>
#include <optional>

#include "core/FileColumns.h"
#include "explorer/FileListView.h"
#include "explorer/HeaderStateUpgrade.h"
#include "platform/FileReplace.h"

namespace {

// Keys of the file; grouped as a person reading it would look for them.
constexpr char kGeometry[] = "Window/Geometry";
constexpr char kWindowState[] = "Window/State";
constexpr char kFolderPaneWidth[] = "Window/FolderPaneWidth";
constexpr char kPage[] = "Window/Page";
constexpr char kLastFolder[] = "Window/LastFolder";
constexpr char kListHeader[] = "List/Header";
constexpr char kSortColumn[] = "List/SortColumn";
// How many columns the list had when the header and the sort column were written. A file
// without it comes from before the Group column, when the list had kColumnsBeforeGroup.
constexpr char kListColumns[] = "List/Columns";
constexpr int kColumnsBeforeGroup = 9;
// The columns added since, in order: the list had CountBefore columns, and the new one took
// index Index among them (the ones from there on moved up by one), as the column Column of
// today's list.
struct TAddedColumn {
  int CountBefore;
  int Index;
  TFileColumn Column;
};
constexpr TAddedColumn kAddedColumns[] = {{kColumnsBeforeGroup, 7, fcGroup}, {10, 6, fcTaken}};
static_assert(std::size(kAddedColumns) == fcColumnCount - kColumnsBeforeGroup);
constexpr char kSortDescending[] = "List/SortDescending";
constexpr char kShowThumbs[] = "List/ShowThumbs";
constexpr char kFlatView[] = "Scan/FlatView";
constexpr char kHiddenOrSystem[] = "Scan/HiddenOrSystem";
constexpr char kProtectedFiles[] = "Scan/ProtectedFiles";
constexpr char kOSFolders[] = "Scan/OSFolders";
constexpr char kFileTypes[] = "Scan/FileTypes";  // one '1' or '0' per category
constexpr char kIncludeEmptyFiles[] = "Duplicates/IncludeEmptyFiles";
constexpr char kKeepRule[] = "Duplicates/KeepRule";
constexpr char kAvoidCopyNames[] = "Duplicates/AvoidCopyNames";
constexpr char kRememberDigests[] = "Digests/Remember";
// One key per reference folder, numbered from 1 in the order they were added, as raw bytes.
constexpr char kReferenceFolder[] = "Duplicates/ReferenceFolder%1";
constexpr int kMostReferenceFolders = 1000;  // far beyond what a person adds

// Reads the values of one file, each falling back to its default when it makes no sense.
class TReader {
 public:
  TReader(const QSettings& file, const QString& path) : FFile(file), FPath(path) {}

  void Bool(const char* key, bool& value) const {
    if (!FFile.contains(QLatin1String(key))) return;
    const QString text = FFile.value(QLatin1String(key)).toString();
    if (text == QLatin1String("true"))
      value = true;
    else if (text == QLatin1String("false"))
      value = false;
    else
      Complain(key);
  }
  void Int(const char* key, int& value, int lowest, int highest) const {
    if (!FFile.contains(QLatin1String(key))) return;
    bool ok = false;
    const int read = FFile.value(QLatin1String(key)).toString().toInt(&ok);
    if (ok && read >= lowest && read <= highest)
      value = read;
    else
      Complain(key);
  }
  void Bytes(const char* key, QByteArray& value) const {
    if (!FFile.contains(QLatin1String(key))) return;
    const QVariant read = FFile.value(QLatin1String(key));
    if (read.typeId() == QMetaType::QByteArray)
      value = read.toByteArray();
    else
      Complain(key);
  }
  // The list's header and sort column fitted to today's columns. Those of a list from before
  // some columns were added keep naming the same columns (each added column moves the ones after
  // it up by one, and shows at its classic width); those of any other list, which this program
  // never wrote, give the defaults.
  void ListColumns(TWindowSettings& settings) const {
    int columns = kColumnsBeforeGroup;
    Int(kListColumns, columns, 1, 1000);
    if (columns == fcColumnCount) return;
    if (columns < kColumnsBeforeGroup || columns > fcColumnCount) {
      Complain(kListColumns);
      settings.ListHeader.clear();
      settings.SortColumn = -1;
      return;
    }
    for (const TAddedColumn& added : kAddedColumns) {
      if (added.CountBefore < columns) continue;
      if (settings.SortColumn >= added.Index) ++settings.SortColumn;
      if (settings.ListHeader.isEmpty()) continue;
      settings.ListHeader =
          HeaderStateWithNewSection(settings.ListHeader, added.CountBefore, added.Index,
                                    TFileListView::ClassicColumnWidth(added.Column));
      if (settings.ListHeader.isEmpty()) Complain(kListHeader);
    }
  }
  void FileTypes(TTypeFilter& value) const {
    if (!FFile.contains(QLatin1String(kFileTypes))) return;
    const QString text = FFile.value(QLatin1String(kFileTypes)).toString();
    if (text.size() != kFileTypeCount || !std::all_of(text.begin(), text.end(), [](QChar c) {
          return c == QLatin1Char('0') || c == QLatin1Char('1');
        })) {
      Complain(kFileTypes);
      return;
    }
    for (int i = 0; i < kFileTypeCount; ++i) value[std::size_t(i)] = text[i] == QLatin1Char('1');
  }

 private:
  void Complain(const char* key) const {
    qWarning().noquote() << QStringLiteral("veskora: %1 in %2 makes no sense; using the default")
                                .arg(QLatin1String(key), FPath);
  }
  const QSettings& FFile;
  QString FPath;
};

// Our file is short text: Qt's INI reader skips what it cannot parse, so a file overwritten
// with other bytes would otherwise pass for an empty one.
bool IsText(const QString& path) {
  constexpr qint64 kLongest = 1 << 20;  // far beyond what the window writes
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || file.size() > kLongest) return false;
  const QByteArray bytes = file.readAll();
  if (bytes.contains('\0')) return false;
  QStringDecoder utf8(QStringDecoder::Utf8);
  [[maybe_unused]] const QString text = utf8.decode(bytes);
  return !utf8.hasError();
}

}  // namespace

QString DefaultSettingsPath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/veskora/veskora.conf");
}

TSettingsRead ReadWindowSettings(const QString& path, TWindowSettings& settings) {
  settings = TWindowSettings{};
  const QFileInfo info(path);
  if (!info.exists()) return TSettingsRead::Missing;

  QString problem;
  if (!info.isFile()) {
    problem = QStringLiteral("is not a file");
  } else if (!info.isReadable()) {
    problem = QStringLiteral("cannot be read");
  } else if (!IsText(path)) {
    problem = QStringLiteral("is damaged");
  }
  // Read once: the values below come from the same reading whose status is checked here.
  std::optional<QSettings> file;
  if (problem.isEmpty()) {
    file.emplace(path, QSettings::IniFormat);
    if (file->status() == QSettings::AccessError)
      problem = QStringLiteral("cannot be read");
    else if (file->status() == QSettings::FormatError)
      problem = QStringLiteral("is damaged");
  }
  if (!problem.isEmpty()) {
    file.reset();  // let go of the file before it is moved aside
    QString aside = path + QStringLiteral(".damaged");
    const bool movedAside = info.isFile() && (!QFileInfo::exists(aside) || QFile::remove(aside)) &&
                            QFile::rename(path, aside);
    qWarning().noquote() << QStringLiteral(
                                "veskora: the settings file %1 %2; starting with the "
                                "defaults%3")
                                .arg(path, problem,
                                     movedAside
                                         ? QStringLiteral(" (the file is kept as %1)").arg(aside)
                                         : QString());
    return TSettingsRead::Damaged;
  }

  const TReader read(*file, path);
  read.Bytes(kGeometry, settings.Geometry);
  read.Bytes(kWindowState, settings.WindowState);
  read.Int(kFolderPaneWidth, settings.FolderPaneWidth, 0, 100000);
  read.Int(kPage, settings.Page, 0, 100);
  read.Bytes(kLastFolder, settings.LastFolder);
  if (!settings.LastFolder.startsWith('/')) settings.LastFolder.clear();
  read.Bytes(kListHeader, settings.ListHeader);
  read.Int(kSortColumn, settings.SortColumn, -1, 1000);
  read.Bool(kSortDescending, settings.SortDescending);
  read.ListColumns(settings);
  read.Bool(kShowThumbs, settings.ShowThumbs);
  read.Bool(kFlatView, settings.FlatView);
  read.Bool(kHiddenOrSystem, settings.HiddenOrSystem);
  read.Bool(kProtectedFiles, settings.ProtectedFiles);
  read.Bool(kOSFolders, settings.OSFolders);
  read.FileTypes(settings.FileTypes);
  read.Bool(kIncludeEmptyFiles, settings.IncludeEmptyFiles);
  read.Int(kKeepRule, settings.KeepRule, 0, 3);
  read.Bool(kAvoidCopyNames, settings.AvoidCopyNames);
  read.Bool(kRememberDigests, settings.RememberDigests);
  for (int i = 1; i <= kMostReferenceFolders; ++i) {
    const QByteArray key = QString::fromLatin1(kReferenceFolder).arg(i).toLatin1();
    QByteArray folder;
    if (!file->contains(QLatin1String(key))) break;
    read.Bytes(key.constData(), folder);
    if (folder.startsWith('/')) settings.ReferenceFolders.push_back(folder);
  }
  return TSettingsRead::Read;
}

bool WriteWindowSettings(const QString& path, const TWindowSettings& settings) {
  const auto notSaved = [&path](const QString& why) {
    qWarning().noquote()
        << QStringLiteral("veskora: the settings were not saved: %1 %2").arg(path, why);
    return false;
  };
  // QSettings never touches the settings path itself: it would follow a link and rename its
  // own file over whatever the link leads to, and it opens the old file first, which waits
  // forever on a FIFO. It writes a draft of its own instead, which then replaces the file,
  // only when that is a regular file or not there yet.
  const QTemporaryDir drafts;
  if (!drafts.isValid())
    return notSaved(QStringLiteral("(no temporary folder: %1)").arg(drafts.errorString()));
  const QString draftPath = drafts.filePath(QStringLiteral("veskora.conf"));
  QSettings file(draftPath, QSettings::IniFormat);
  file.setValue(QLatin1String(kGeometry), settings.Geometry);
  file.setValue(QLatin1String(kWindowState), settings.WindowState);
  file.setValue(QLatin1String(kFolderPaneWidth), settings.FolderPaneWidth);
  file.setValue(QLatin1String(kPage), settings.Page);
  // As bytes: a folder name need not be UTF-8.
  file.setValue(QLatin1String(kLastFolder), settings.LastFolder);
  file.setValue(QLatin1String(kListHeader), settings.ListHeader);
  file.setValue(QLatin1String(kSortColumn), settings.SortColumn);
  file.setValue(QLatin1String(kListColumns), int(fcColumnCount));
  file.setValue(QLatin1String(kSortDescending), settings.SortDescending);
  file.setValue(QLatin1String(kShowThumbs), settings.ShowThumbs);
  file.setValue(QLatin1String(kFlatView), settings.FlatView);
  file.setValue(QLatin1String(kHiddenOrSystem), settings.HiddenOrSystem);
  file.setValue(QLatin1String(kProtectedFiles), settings.ProtectedFiles);
  file.setValue(QLatin1String(kOSFolders), settings.OSFolders);
  QString types;
  for (const bool on : settings.FileTypes) types += on ? QLatin1Char('1') : QLatin1Char('0');
  file.setValue(QLatin1String(kFileTypes), types);
  file.setValue(QLatin1String(kIncludeEmptyFiles), settings.IncludeEmptyFiles);
  file.setValue(QLatin1String(kKeepRule), settings.KeepRule);
  file.setValue(QLatin1String(kAvoidCopyNames), settings.AvoidCopyNames);
  file.setValue(QLatin1String(kRememberDigests), settings.RememberDigests);
  for (std::size_t i = 0; i < settings.ReferenceFolders.size(); ++i)
    file.setValue(QString::fromLatin1(kReferenceFolder).arg(i + 1), settings.ReferenceFolders[i]);
  file.sync();
  QFile draft(draftPath);
  if (file.status() != QSettings::NoError || !draft.open(QIODevice::ReadOnly))
    return notSaved(QStringLiteral("(the draft could not be written)"));
  const QByteArray content = draft.readAll();

  QDir().mkpath(QFileInfo(path).absolutePath());
  const TFileReplaceResult replaced = ReplaceFileContent(QFile::encodeName(path), content);
  if (!replaced.Replaced) return notSaved(QString::fromStdString(replaced.Problem));
  return true;
}
