#pragma once

// The explorer window most window tests start from: a test folder of its own, the window shown
// beside it with the file commands' questions answered by a TScriptedAsker, and for the tests
// that delete, a trash of their own. A test class derives from TWindowFixture next to QObject
// and calls it from its initTestCase, init and cleanup slots.

#include <QFile>
#include <QFileSystemModel>
#include <QItemSelectionModel>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTreeView>

#include <memory>

#include "common/ScriptedAsker.h"
#include "common/TestDir.h"
#include "common/WindowControls.h"
#include "core/FileRecord.h"
#include "explorer/FileListModel.h"
#include "explorer/FileListView.h"
#include "explorer/UniversalExplorerForm.h"

// Makes `folder` (raw bytes, ending with "/") the folder tree's current item, as a click on
// it does before anything is listed; false when the tree has no such folder.
[[nodiscard]] inline bool SelectFolder(TUniversalExplorerForm& window, const QByteArray& folder) {
  const QByteArray path = folder.size() > 1 ? folder.chopped(1) : folder;
  const QModelIndex index =
      Control<QFileSystemModel>(window, "FileTreeModel")->index(QFile::decodeName(path));
  if (!index.isValid()) return false;
  Control<QTreeView>(window, "FileTreeView")->setCurrentIndex(index);
  return true;
}

// Lists `folder` (raw bytes, ending with "/") as a click on it in the folder tree does; false
// when the tree has no such folder.
[[nodiscard]] inline bool ListFolder(TUniversalExplorerForm& window, const QByteArray& folder) {
  if (!SelectFolder(window, folder)) return false;
  window.FileTreeViewClick();
  return true;
}

// The names of the listed rows, in list order.
inline QStringList ListedNames(const TUniversalExplorerForm& window) {
  QStringList names;
  const TFileListModel& model = *Control<TFileListView>(window, "FileListView")->Model();
  for (int row = 0; row < model.rowCount(); ++row)
    names += QString::fromUtf8(model.Record(row)->Name());
  return names;
}

// The names of the selected rows, in list order.
inline QStringList SelectedNames(const TUniversalExplorerForm& window) {
  QStringList names;
  for (const TFileRecord* record :
       Control<TFileListView>(window, "FileListView")->SelectedRecords())
    names += QString::fromUtf8(record->Name());
  return names;
}

// Selects exactly the listed rows whose names are among `names`.
inline void SelectNames(TUniversalExplorerForm& window, const QStringList& names) {
  auto* list = Control<TFileListView>(window, "FileListView");
  const TFileListModel& model = *list->Model();
  QItemSelectionModel* selection = list->selectionModel();
  selection->clearSelection();
  for (int row = 0; row < model.rowCount(); ++row) {
    if (names.contains(QString::fromUtf8(model.Record(row)->Name())))
      selection->select(model.index(row, 0),
                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
}

// A window as the program starts one, shown: its settings read from and saved to `path`,
// `folderGiven` when a folder came on the command line. Null when it was never exposed.
[[nodiscard]] inline std::unique_ptr<TUniversalExplorerForm> StartWindow(const QString& path,
                                                                         bool folderGiven) {
  auto window = std::make_unique<TUniversalExplorerForm>();
  window->UseSettingsFile(path, folderGiven);
  window->show();
  if (!QTest::qWaitForWindowExposed(window.get())) return nullptr;
  return window;
}

class TWindowFixture {
 protected:
  // From initTestCase, before any window exists: deleted files go to the trash under
  // FDataHome (XDG_DATA_HOME), never to the trash of the user running the tests.
  [[nodiscard]] bool UseOwnDataHome() {
    FDataHome = std::make_unique<TTestDir>();
    if (!FDataHome->IsValid()) return false;
    qputenv("XDG_DATA_HOME", FDataHome->Path().chopped(1));
    return true;
  }

  // From init: a fresh test folder and a window that asks FAsker, not shown yet.
  [[nodiscard]] bool MakeWindow() {
    FDir = std::make_unique<TTestDir>();
    if (!FDir->IsValid()) return false;
    FWindow = std::make_unique<TUniversalExplorerForm>();
    FAsker = std::make_unique<TScriptedAsker>(FWindow.get());
    FWindow->SetFileCommandAsker(FAsker.get());
    return true;
  }
  [[nodiscard]] bool ShowWindow() {
    FWindow->show();
    return QTest::qWaitForWindowExposed(FWindow.get());
  }

  // From cleanup: closes the window and removes the test folder. Returns what the window found
  // wrong with the holders of its records (empty when every holder let go of freed records):
  // after every deletion, rescan and cancel, none may keep a record the list freed.
  QString CloseWindow() {
    const QString fault = FWindow ? FWindow->RecordHoldersFault() : QString();
    FWindow.reset();
    FAsker.reset();
    FDir.reset();
    return fault;
  }

  // Lists the test folder.
  [[nodiscard]] bool ListTestFolder() { return ListFolder(*FWindow, FDir->Path()); }

  std::unique_ptr<TTestDir> FDataHome;  // set by UseOwnDataHome
  std::unique_ptr<TTestDir> FDir;
  std::unique_ptr<TUniversalExplorerForm> FWindow;
  std::unique_ptr<TScriptedAsker> FAsker;
};
