// The keyboard: a key for every command a person looks for one, the tooltips that name those
// keys, and the tab order of the panes.
//
// Commands on the listed files (select all, copy the list, delete, the popup menu) belong to the
// two views, the list and the timeline panel, and act only while one of them has the focus: the
// search box keeps its own Ctrl+A, Ctrl+C and Delete, and the folder tree its own keys. Commands
// of the whole window (search, list again, switch pages, cancel) act wherever the focus is.
//
// Every key does what its button or menu item does, through the same handler, so it asks the
// same questions and takes the same paths (a deletion goes to the trash after the question);
// while a long task runs only Escape acts, as a click on the Cancel panel.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QShortcut>
#include <QTabBar>
#include <QTreeView>

#include <functional>
#include <utility>
#include <vector>

#include "explorer/ControlPager.h"
#include "explorer/FileListView.h"
#include "explorer/StatusBar.h"
#include "explorer/UniversalExplorerForm.h"

namespace {

// Runs a command and gives the focus back to the control that had it: a long task disables
// MainPanel, which takes the focus from whatever inside it had it, and the user goes on from
// where they were (F3 after Enter in the search box, arrows after Delete in the list).
void KeepingFocus(const std::function<void()>& command) {
  const QPointer<QWidget> focus = QApplication::focusWidget();
  command();
  if (focus && focus->isVisible() && focus->isEnabled() && !focus->hasFocus())
    focus->setFocus(Qt::OtherFocusReason);
}

// Calls `changed` after the watched widget has been enabled or disabled.
class TEnabledWatcher : public QObject {
 public:
  TEnabledWatcher(QWidget* watched, std::function<void()> changed)
      : QObject(watched), FChanged(std::move(changed)) {
    watched->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::EnabledChange && FChanged) FChanged();
    return false;
  }

 private:
  std::function<void()> FChanged;
};

QString KeyText(const QKeySequence& keys) { return keys.toString(QKeySequence::NativeText); }

// "Caption (Key)": the control's own tooltip (its caption when it has none) and the key.
void NameKeyInToolTip(QWidget* control, const QString& key, const QString& fallback = {}) {
  QString tip = control->toolTip();
  if (tip.isEmpty()) tip = fallback;
  control->setToolTip(tip + QStringLiteral(" (") + key + QLatin1Char(')'));
}

}  // namespace

void TUniversalExplorerForm::CreateKeyboardShortcuts() {
  // The timeline panel takes the focus on a click or Tab, so that its keys and its popup have a
  // way in from the keyboard.
  VisViewPanel->setFocusPolicy(Qt::StrongFocus);

  const auto viewAction = [this](const char* name, const QList<QKeySequence>& keys,
                                 std::function<void()> command) {
    auto* action = new QAction(this);
    action->setObjectName(QLatin1String(name));
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    FileListView->addAction(action);
    VisViewPanel->addAction(action);
    connect(action, &QAction::triggered, this, std::move(command));
    return action;
  };
  const QKeySequence selectAllKey(Qt::CTRL | Qt::Key_A);
  const QKeySequence copyListKey(Qt::CTRL | Qt::Key_C);
  const QKeySequence deleteKey(Qt::Key_Delete);
  viewAction("selectAllKey", {selectAllKey}, [this] { SelectAllRows(); });
  viewAction("listToClipboardKey", {copyListKey}, [this] { ListSelectedToClipboard(); });
  viewAction("deleteFilesKey", {deleteKey}, [this] {
    // Nothing selected: no question about deleting nothing.
    if (FTaskRunning || FileListView->SelectedCount() == 0) return;
    KeepingFocus([this] { DeleteSelectedFiles(); });
  });
  viewAction("viewPopupKey", {QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)},
             [this] {
               if (VisViewPanel->isVisible() && VisViewPanel->hasFocus()) {
                 VisPopup->popup(VisViewPanel->mapToGlobal(VisViewPanel->rect().center()));
                 return;
               }
               if (!FileListView->isVisible()) return;
               // At the current row while it is in sight, else at the top of the rows.
               const QRect viewport = FileListView->viewport()->rect();
               const QRect row = FileListView->visualRect(FileListView->currentIndex());
               const QPoint at = row.isValid() && viewport.intersects(row)
                                     ? QPoint(row.left() + 8, row.bottom())
                                     : viewport.topLeft();
               FileListPopup->popup(FileListView->viewport()->mapToGlobal(at));
             });

  const auto windowKey = [this](const QKeySequence& keys, std::function<void()> command) {
    auto* shortcut = new QShortcut(keys, this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, std::move(command));
    return shortcut;
  };
  const QKeySequence searchKey(Qt::CTRL | Qt::Key_F);
  const QKeySequence findNextKey(Qt::Key_F3);
  const QKeySequence listAgainKey(Qt::Key_F5);
  const QKeySequence nextPageKey(Qt::CTRL | Qt::Key_Tab);
  const QKeySequence cancelKey(Qt::Key_Escape);
  windowKey(searchKey, [this] {
    if (FTaskRunning) return;
    // The search box is on the Explore page.
    if (MainControlBar->CurrentIndex() != 0) MainControlBar->SetCurrentIndex(0);
    srchCombo->setFocus(Qt::ShortcutFocusReason);
    if (QLineEdit* edit = srchCombo->lineEdit()) edit->selectAll();
  });
  connect(srchCombo->lineEdit(), &QLineEdit::returnPressed, this,
          [this] { KeepingFocus([this] { FindFirst(); }); });
  windowKey(findNextKey, [this] { KeepingFocus([this] { FindNext(); }); });
  windowKey(listAgainKey, [this] {
    // Nothing before a folder was chosen, in this run or (selected in the tree) in the last.
    if (FTaskRunning || (!FFolderChosen && !FRememberedFolderInTree)) return;
    KeepingFocus([this] { FFolderChosen ? ListFolderAgain() : FileTreeViewClick(); });
  });
  const auto turnPage = [this](int step) {
    const int count = MainControlBar->PageCount();
    if (FTaskRunning || count < 2) return;
    // The focus goes from the view leaving with its page to the view that comes.
    const QWidget* focus = QApplication::focusWidget();
    const bool inView = focus != nullptr && (focus == VisViewPanel || focus == FileListView ||
                                             FileListView->isAncestorOf(focus));
    MainControlBar->SetCurrentIndex((MainControlBar->CurrentIndex() + step + count) % count);
    if (!inView) return;
    QWidget* shown = FileListView->isVisible() ? static_cast<QWidget*>(FileListView) : VisViewPanel;
    if (shown->isVisible()) shown->setFocus(Qt::TabFocusReason);
  };
  windowKey(nextPageKey, [turnPage] { turnPage(1); });
  windowKey(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), [turnPage] { turnPage(-1); });
  // Escape belongs to the window only while a task runs, so that at rest every control keeps it.
  QShortcut* cancel = windowKey(cancelKey, [this] {
    if (FTaskRunning && StatusBar->OnClick) StatusBar->OnClick();
  });
  cancel->setEnabled(false);
  new TEnabledWatcher(MainPanel, [this, cancel] { cancel->setEnabled(!MainPanel->isEnabled()); });

  NameKeyInToolTip(selectAllBtn, KeyText(selectAllKey));
  NameKeyInToolTip(cpToClipboardBtn, KeyText(copyListKey));
  NameKeyInToolTip(deleteCheckedBtn, KeyText(deleteKey));
  NameKeyInToolTip(firstSrchBtn, QStringLiteral("Enter"));
  NameKeyInToolTip(nextSrchBtn, KeyText(findNextKey));
  NameKeyInToolTip(srchCombo, KeyText(searchKey), QStringLiteral("Search"));
  QTabBar* tabs = MainControlBar->TabBar();
  for (int page = 0; page < tabs->count(); ++page) {
    const QString tip =
        tabs->tabToolTip(page).isEmpty() ? tabs->tabText(page) : tabs->tabToolTip(page);
    tabs->setTabToolTip(page, tip + QStringLiteral(" (") + KeyText(nextPageKey) + QLatin1Char(')'));
  }
  if (auto* cancelPanel = StatusBar->findChild<QLabel*>(QStringLiteral("StatusPanel2")))
    NameKeyInToolTip(cancelPanel, KeyText(cancelKey), cancelPanel->text());

  // Tab goes from the drive box to the folder tree to the list (or the timeline panel), then on
  // to the page tabs and the controls of the page shown, left to right, and round to the drive
  // box again; Shift+Tab goes the other way. The whole ring is stated here rather than left to
  // the order the controls were made in.
  const std::vector<QWidget*> ring = {driveCombo,
                                      FileTreeView,
                                      FileListView,
                                      VisViewPanel,
                                      MainControlBar->TabBar(),
                                      rcFoldersBtn,
                                      showHiddenBtn,
                                      showProtectedBtn,
                                      showOSFoldersBtn,
                                      fileTypeFilterBtn,
                                      showHashesBtn,
                                      showThumbsBtn,
                                      selectDupesBtn,
                                      selectAllBtn,
                                      cpToClipboardBtn,
                                      copyCheckedBtn,
                                      deleteCheckedBtn,
                                      srchCombo,
                                      firstSrchBtn,
                                      nextSrchBtn,
                                      timelineScaleTrackBar,
                                      timelineSizeTrackbar};
  for (std::size_t i = 1; i < ring.size(); ++i) setTabOrder(ring[i - 1], ring[i]);
}

bool TUniversalExplorerForm::focusNextPrevChild(bool next) {
  // Where no control has the focus (the one that had it was hidden, say), Tab starts at the
  // drive box and Shift+Tab at the control before it, wherever the ring happens to be joined.
  if (focusWidget() == nullptr && driveCombo->isVisible() && driveCombo->isEnabled()) {
    driveCombo->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return next || QMainWindow::focusNextPrevChild(false);
  }
  return QMainWindow::focusNextPrevChild(next);
}
