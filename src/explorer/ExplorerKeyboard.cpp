// The keyboard: a key for every command a person looks for one, the tooltips that name those
// keys, and the tab order of the panes.
//
// Commands on the listed files (select all, copy the list, delete, the popup menu) belong to the
// two views, the list and the timeline panel, and act only while one of them has the focus: the
// search box keeps its own Ctrl+A, Ctrl+C and Delete, and the folder tree its own keys. Commands
// of the whole window (search, list again, switch pages, cancel) act wherever the focus is.
//
// A command's key is the shortcut of the command's one action (ExplorerCommands.cpp), the action
// its button and popup items trigger too, so the key asks the same questions and takes the same
// paths in every state (a deletion goes to the trash after the question, with nothing selected
// as well); while a long task runs only Escape acts, as a click on the Cancel panel.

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

#include "explorer/CommandActions.h"
#include "explorer/ControlPager.h"
#include "explorer/FileListView.h"
#include "explorer/StatusBar.h"
#include "explorer/UniversalExplorerForm.h"

namespace {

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

  // A command's key, on its action: `view` keys act while the list or the timeline panel (or
  // the command's own button) has the focus, the others wherever the focus is in the window.
  const auto setKey = [this](TCommand command, const QKeySequence& key, bool view) {
    QAction* action = Command(command);
    action->setShortcut(key);
    if (view) {
      action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
      FileListView->addAction(action);
      VisViewPanel->addAction(action);
    } else {
      action->setShortcutContext(Qt::WindowShortcut);
      addAction(action);
    }
    // The buttons' tooltips name the key.
    action->setToolTip(action->iconText() + QStringLiteral(" (") + KeyText(key) + QLatin1Char(')'));
  };
  const QKeySequence searchKey(Qt::CTRL | Qt::Key_F);
  const QKeySequence nextPageKey(Qt::CTRL | Qt::Key_Tab);
  const QKeySequence cancelKey(Qt::Key_Escape);
  setKey(TCommand::SelectAll, QKeySequence(Qt::CTRL | Qt::Key_A), true);
  setKey(TCommand::ListToClipboard, QKeySequence(Qt::CTRL | Qt::Key_C), true);
  setKey(TCommand::DeleteFiles, QKeySequence(Qt::Key_Delete), true);
  setKey(TCommand::Search, searchKey, false);
  setKey(TCommand::FindNext, QKeySequence(Qt::Key_F3), false);
  setKey(TCommand::ListAgain, QKeySequence(Qt::Key_F5), false);
  // Escape belongs to the window only while a task runs (the command is off at rest), so that
  // at rest every control keeps it.
  setKey(TCommand::Cancel, cancelKey, false);
  // Enter in the search box is "Find First": the box's own key, not one of the window.
  Command(TCommand::FindFirst)->setToolTip(QStringLiteral("Find First (Enter)"));
  connect(srchCombo->lineEdit(), &QLineEdit::returnPressed, Command(TCommand::FindFirst),
          &QAction::trigger);

  // The popup of the view that has the focus, at the current row while it is in sight.
  auto* popupKey = new QAction(QStringLiteral("Show Menu"), this);
  popupKey->setObjectName(QStringLiteral("viewPopupKey"));
  popupKey->setShortcuts({QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)});
  popupKey->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  FileListView->addAction(popupKey);
  VisViewPanel->addAction(popupKey);
  connect(popupKey, &QAction::triggered, this, [this] {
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

  // Turning the toolbar's pages is not a command: Ctrl+Tab and Ctrl+Shift+Tab are keys alone.
  const auto windowKey = [this](const QKeySequence& keys, std::function<void()> command) {
    auto* shortcut = new QShortcut(keys, this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, std::move(command));
  };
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
                                      selectUniqueBtn,
                                      selectAllBtn,
                                      cpToClipboardBtn,
                                      copyCheckedBtn,
                                      linkCheckedBtn,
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
