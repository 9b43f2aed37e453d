// Every command is one action: its toolbar button, its popup items and its key show that action's
// state and do what the action does, in every state of the window.

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "common/WindowControls.h"
#include "common/WindowFixture.h"
#include "common/WindowTasks.h"
#include "core/FileColumns.h"
#include "explorer/CommandActions.h"
#include "explorer/FileListView.h"
#include "explorer/StatusBar.h"
#include "explorer/UniversalExplorerForm.h"
#include "platform/IconTheme.h"

namespace {

// TaskRunning is never entered through Enter; it only shapes ExpectedState while
// whileATaskRunsOnlyCancelActs has a background task running.
enum class TWindowState { NothingListed, ListedNoneSelected, RowsSelected, TaskRunning };

// One way in to a command.
struct TSurface {
  // Shown in failure messages: a button's or popup item's objectName, a key's text, or "Enter".
  QString Name;
  std::function<bool()> Enabled;  // as the user sees it
  std::function<void()> Fire;     // as the user does it
};

// One entry per command; the entry's place in Commands() must equal the command's TCommand value,
// which everyCommandIsListedOnce checks.
struct TCommandCase {
  TCommand Command;
  // The popup items that stand for the command, by objectName.
  std::vector<const char*> Items;
  // Whether firing it compares what every surface did (commands with one surface, or whose
  // effect leaves the window, are checked for their state and wiring only).
  bool Fire;
};

// Built once as a function-local static, in TCommand order, so that Commands()[i].Command ==
// TCommand(i). A case marked Fire must also have at least two surfaces, or
// surfacesFollowAndDoWhatTheActionDoes fails.
const std::vector<TCommandCase>& Commands() {
  static const std::vector<TCommandCase> commands = {
      {TCommand::FlatView, {}, false},
      {TCommand::HiddenOrSystem, {}, false},
      {TCommand::ProtectedFiles, {}, false},
      {TCommand::OSFolders, {}, false},
      {TCommand::ShowHashes, {}, false},
      {TCommand::ShowThumbs, {"fileShowThumbnailsMnu", "visShowThumbnailsMnu"}, true},
      {TCommand::SelectDupes, {}, false},
      {TCommand::SelectUnique, {}, false},
      {TCommand::SelectDupeFolders, {"selectDupeFoldersBtn"}, false},
      {TCommand::SelectAll, {}, true},
      {TCommand::ListToClipboard, {"fileListToClipboardMnu", "visListToClipboardMnu"}, true},
      {TCommand::CopyFiles, {"fileCopyFilesMnu", "visCopyFilesMnu"}, true},
      {TCommand::LinkFiles, {"fileLinkFilesMnu", "visLinkFilesMnu"}, true},
      {TCommand::DeleteFiles, {"fileDelFilesMnu", "visDelFilesMnu"}, true},
      {TCommand::OpenContainingFolder, {"fileOpenFolderMnu"}, false},
      {TCommand::CopyPath, {"fileCopyPathMnu"}, false},
      {TCommand::Search, {}, false},
      {TCommand::FindFirst, {}, true},
      {TCommand::FindNext, {}, true},
      {TCommand::ListAgain, {}, false},
      {TCommand::ShowSelectedInTimeline, {"fileShowSelInTimelineViewMnu"}, false},
      {TCommand::ShowSelectedInList, {"visShowSelInListViewMnu"}, false},
      {TCommand::SelectItems, {"visSelectStartMnu"}, false},
      {TCommand::ZoomToFit, {"visZoomToFitMnu"}, false},
      {TCommand::Cancel, {}, false},
  };
  return commands;
}

}  // namespace

// FWindow, FDir and FAsker come from TWindowFixture, and every test below works through them.
class TCommandsTest : public QObject, TWindowFixture {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();

  void everyCommandIsListedOnce();
  void surfacesFollowAndDoWhatTheActionDoes_data();
  void surfacesFollowAndDoWhatTheActionDoes();
  void whileATaskRunsOnlyCancelActs();

 private:
  void Enter(TWindowState state);
  // The ways in to `command`: its buttons, its popup items, its key, and Enter in the search
  // box for "Find First".
  std::vector<TSurface> Surfaces(const TCommandCase& command);
  // What the window shows after a command, in words, for comparing two surfaces.
  QString Outcome(TCommand command, int triggered) const;
  // Puts the window back to `state` as it was entered.
  void Reset(TWindowState state);
  TCommandState ExpectedState(TWindowState state) const;

  TFileListView* List() const { return Control<TFileListView>(*FWindow, "FileListView"); }
};

// Runs once for the whole test program, before the first init.
void TCommandsTest::initTestCase() {
  SetUpIconTheme();
  QVERIFY(UseOwnDataHome());
}

// Runs before every test and every data row. Each gets a fresh window and a test folder holding
// a.txt, b.txt and c.txt of 1, 2 and 3 bytes, so the three files total 6 bytes.
void TCommandsTest::init() {
  QVERIFY(MakeWindow());
  QVERIFY(FDir->MakeFile("a.txt", "1") && FDir->MakeFile("b.txt", "22") &&
          FDir->MakeFile("c.txt", "333"));
  // Every question is answered no: the commands ask, and change no file.
  FAsker->OnCopyFolder = [] { return QString(); };
  FAsker->OnConfirmDelete = [](const TDeleteQuestion&) { return false; };
  FAsker->OnLink = [](const TLinkQuestion&) { return laCancel; };
  // The window is made active so that the shortcut keys sent by Surfaces reach it and its focus
  // widget.
  QVERIFY(ShowWindow());
  FWindow->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(FWindow.get()));
}

// CloseWindow returns an empty string when all is well; any text it returns fails the test and is
// shown.
void TCommandsTest::cleanup() { QCOMPARE(CloseWindow(), QString()); }

void TCommandsTest::everyCommandIsListedOnce() {
  // A command added to the window without a case here would go untested.
  QCOMPARE(int(Commands().size()), kCommandCount);
  // Walks every TCommand value. Each must map to its own case at the same index and to an action
  // with visible text.
  for (int command = 0; command < kCommandCount; ++command) {
    QCOMPARE(int(Commands()[std::size_t(command)].Command), command);
    const QAction* action = FWindow->Command(TCommand(command));
    QVERIFY(action != nullptr);
    QVERIFY2(!action->text().isEmpty(), qPrintable(action->objectName()));
  }
}

// NothingListed leaves the fresh window as it is. Any other state lists the test folder first and
// then sets up the rest through Reset.
void TCommandsTest::Enter(TWindowState state) {
  if (state == TWindowState::NothingListed) return;
  QVERIFY(ListTestFolder());
  // With rows ordered a.txt, b.txt, c.txt, the F3 check further on can expect b.txt as the match
  // that follows a.txt.
  List()->Model()->SortBy(fcName, Qt::AscendingOrder);
  Reset(state);
}

// Called before each surface is fired, so that every surface starts from the same window and
// compares like with like.
void TCommandsTest::Reset(TWindowState state) {
  // ShowThumbs toggles when fired, so a surface fired earlier may have left it checked; it is
  // switched back off here.
  if (FWindow->Command(TCommand::ShowThumbs)->isChecked())
    FWindow->Command(TCommand::ShowThumbs)->trigger();
  auto* search = Control<QComboBox>(*FWindow, "srchCombo");
  // ".txt" matches all three files.
  search->setEditText(QStringLiteral(".txt"));
  // "Find Next" resumes after the last match: every surface starts after the first one.
  if (state != TWindowState::NothingListed) FWindow->FindFirst();
  List()->clearSelection();
  // Two of the three rows are selected: b.txt and c.txt.
  if (state == TWindowState::RowsSelected) SelectNames(*FWindow, {"b.txt", "c.txt"});
  // These "before" markers let Outcome tell whether a surface changed the clipboard or the status
  // text.
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  FWindow->SetStatusText(QStringLiteral("before"));
  // The counters start at zero, so Outcome counts only the questions asked by this one firing.
  FAsker->CopyFolderAsked = FAsker->DeleteAsked = FAsker->LinkAsked = 0;
  // Keys go to the focus widget, so the list must hold focus for shortcuts to act as they would
  // for a user.
  List()->setFocus(Qt::OtherFocusReason);
}

// Gives the flags that CommandEnabled takes for each state. For example, RowsSelected sets
// FolderToListAgain, RowsListed and RowsSelected, and leaves TaskRunning false.
TCommandState TCommandsTest::ExpectedState(TWindowState state) const {
  TCommandState expected;
  expected.TaskRunning = state == TWindowState::TaskRunning;
  expected.FolderToListAgain = state != TWindowState::NothingListed;
  expected.RowsListed = state != TWindowState::NothingListed;
  expected.RowsSelected = state == TWindowState::RowsSelected;
  return expected;
}

std::vector<TSurface> TCommandsTest::Surfaces(const TCommandCase& command) {
  QAction* action = FWindow->Command(command.Command);
  std::vector<TSurface> surfaces;
  // Any tool button whose default action is this command counts as a surface, so a new button
  // bound to it is tested without being named here.
  for (QToolButton* button : FWindow->findChildren<QToolButton*>()) {
    if (button->defaultAction() != action) continue;
    surfaces.push_back({button->objectName(), [button] { return button->isEnabled(); },
                        [button] {
                          // Left of a menu part, where a click acts.
                          QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(12, 25));
                        }});
  }
  for (const char* name : command.Items) {
    QAction* item = Control<QAction>(*FWindow, name);
    surfaces.push_back(
        {QLatin1String(name), [item] { return item->isEnabled(); }, [item] { item->trigger(); }});
  }
  // One surface per shortcut of the action. The key goes to the focus widget, or to the window
  // when nothing has focus.
  for (const QKeySequence& key : action->shortcuts()) {
    surfaces.push_back({key.toString(), [action] { return action->isEnabled(); },
                        [this, key] {
                          QWidget* focus = QApplication::focusWidget();
                          QTest::keySequence(focus ? focus : FWindow.get(), key);
                        }});
  }
  // The combo is focused first so that Return lands on its edit field and not on the list.
  if (command.Command == TCommand::FindFirst) {
    auto* search = Control<QComboBox>(*FWindow, "srchCombo");
    surfaces.push_back({QStringLiteral("Enter"), [search] { return search->isEnabled(); },
                        [search] {
                          search->setFocus(Qt::OtherFocusReason);
                          QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                        }});
  }
  return surfaces;
}

// QString::arg fills the lowest-numbered placeholder left, and the two-argument call fills two at
// once. That is why LinkAsked, added last, fills %8. A result reads like: triggered 1, asked copy
// 0 delete 1 link 0, selected [b.txt,c.txt], clipboard "before", thumbs 0, rows 3.
QString TCommandsTest::Outcome(TCommand command, int triggered) const {
  QStringList selected;
  for (const TFileRecord* record : List()->SelectedRecords())
    selected += QString::fromUtf8(record->Name());
  QString outcome = QStringLiteral(
                        "triggered %1, asked copy %2 delete %3 link %8, selected [%4], "
                        "clipboard \"%5\", thumbs %6, rows %7")
                        .arg(triggered)
                        .arg(FAsker->CopyFolderAsked)
                        .arg(FAsker->DeleteAsked)
                        .arg(selected.join(QLatin1Char(',')), QGuiApplication::clipboard()->text())
                        .arg(FWindow->Command(TCommand::ShowThumbs)->isChecked())
                        .arg(List()->Model()->rowCount())
                        .arg(FAsker->LinkAsked);
  // The thumbnail workers report in the status bar when they come to it.
  if (command != TCommand::ShowThumbs)
    outcome += QStringLiteral(", status ") + FWindow->StatusText();
  return outcome;
}

// The state with a running task has its own test, whileATaskRunsOnlyCancelActs.
void TCommandsTest::surfacesFollowAndDoWhatTheActionDoes_data() {
  QTest::addColumn<int>("state");
  QTest::newRow("nothing listed") << int(TWindowState::NothingListed);
  QTest::newRow("listed, nothing selected") << int(TWindowState::ListedNoneSelected);
  QTest::newRow("rows selected") << int(TWindowState::RowsSelected);
}

// For each command, checks in order that the action's enabled state matches CommandEnabled, that
// every surface shows the same state, and that popup items copy its text and check mark. For cases
// marked Fire, it then fires each surface from a reset window and requires the same outcome every
// time.
void TCommandsTest::surfacesFollowAndDoWhatTheActionDoes() {
  QFETCH(int, state);
  const auto windowState = TWindowState(state);
  Enter(windowState);
  const TCommandState expected = ExpectedState(windowState);
  for (const TCommandCase& command : Commands()) {
    QAction* action = FWindow->Command(command.Command);
    const QString name = action->objectName();
    QCOMPARE(action->isEnabled(), CommandEnabled(command.Command, expected));
    std::vector<TSurface> surfaces = Surfaces(command);
    for (const TSurface& surface : surfaces)
      QVERIFY2(surface.Enabled() == action->isEnabled(), qPrintable(name + " " + surface.Name));
    for (const char* item : command.Items) {
      const QAction* popupItem = Control<QAction>(*FWindow, item);
      QCOMPARE(popupItem->text(), action->text());
      QCOMPARE(popupItem->isChecked(), action->isChecked());
    }
    // Cases not marked Fire are checked for state and wiring only.
    if (!command.Fire) continue;
    // "Delete Files" asks with nothing selected as well, from every surface.
    QVERIFY2(surfaces.size() >= 2, qPrintable(name));
    // The first surface's outcome is the reference that every later surface must match exactly.
    QString first;
    for (const TSurface& surface : surfaces) {
      Reset(windowState);
      QSignalSpy triggered(action, &QAction::triggered);
      surface.Fire();
      const QString outcome = Outcome(command.Command, int(triggered.count()));
      // Only the first surface is checked against the enabled state directly. The later ones
      // follow from it, because the trigger count is part of the outcome string.
      if (first.isEmpty()) {
        first = outcome;
        QVERIFY2(triggered.count() == (action->isEnabled() ? 1 : 0), qPrintable(name));
      }
      QVERIFY2(outcome == first, qPrintable(name + " " + surface.Name + ": " + outcome +
                                            " | first surface: " + first));
    }
  }
  if (windowState != TWindowState::NothingListed) {
    // Two cases spelt out, so that equal outcomes are not equally nothing.
    Reset(windowState);
    FWindow->Command(TCommand::DeleteFiles)->trigger();
    // The asker declines, so the question is counted once and all three rows remain.
    QCOMPARE(FAsker->DeleteAsked, 1);
    QCOMPARE(List()->Model()->rowCount(), 3);
    Reset(windowState);
    // Reset ran Find First, which matches a.txt, so the next match F3 finds is b.txt.
    QTest::keyClick(List(), Qt::Key_F3);
    QCOMPARE(List()->SelectedRecords().size(), std::size_t(1));
    QCOMPARE(List()->SelectedRecords().front()->Name(), QByteArray("b.txt"));
  }
}

// Starts with rows selected and runs a hashing pass that waits. The checks run inside that pass,
// from an event filter, while RunBackgroundTask has not yet returned.
void TCommandsTest::whileATaskRunsOnlyCancelActs() {
  Enter(TWindowState::RowsSelected);
  const TCommandState expected = ExpectedState(TWindowState::TaskRunning);
  std::atomic<bool> sawCancel{false};
  bool looked = false;
  // The lambda is called on the task's first progress, while the task is still running.
  TOnFirstProgress look([&] {
    looked = true;
    for (const TCommandCase& command : Commands()) {
      QAction* action = FWindow->Command(command.Command);
      const QString name = action->objectName();
      QVERIFY2(action->isEnabled() == CommandEnabled(command.Command, expected), qPrintable(name));
      // Cancel is left out of this loop, because firing it would end the task before the other
      // commands are tried.
      if (command.Command == TCommand::Cancel) continue;
      QSignalSpy triggered(action, &QAction::triggered);
      for (const TSurface& surface : Surfaces(command)) {
        QVERIFY2(!surface.Enabled(), qPrintable(name + " " + surface.Name));
        // Firing a disabled surface must neither trigger the action nor ask any question.
        surface.Fire();
      }
      QVERIFY2(triggered.isEmpty(), qPrintable(name));
    }
    QCOMPARE(FAsker->CopyFolderAsked + FAsker->DeleteAsked + FAsker->LinkAsked, 0);
    QVERIFY(!FWindow->CancelState()->Cancelled);
    QSignalSpy cancelled(FWindow->Command(TCommand::Cancel), &QAction::triggered);
    // Escape must trigger Cancel exactly once; the waiting pass then sees the cancel and sets
    // sawCancel.
    QTest::keyClick(FWindow.get(), Qt::Key_Escape);
    QCOMPARE(cancelled.count(), 1);
  });
  FWindow->installEventFilter(&look);
  FWindow->RunBackgroundTask(
      btmHashes, std::make_unique<TWaitingPass>(FWindow.get(), FWindow->CancelState(), &sawCancel),
      QStringLiteral("Getting MD5 Hashes..."));
  // Removed only after RunBackgroundTask has returned, so the filter stays in place for the whole
  // task.
  FWindow->removeEventFilter(&look);
  QVERIFY(looked);
  QVERIFY(sawCancel);
  // At rest again, every command is back.
  for (const TCommandCase& command : Commands()) {
    QCOMPARE(FWindow->Command(command.Command)->isEnabled(),
             CommandEnabled(command.Command, ExpectedState(TWindowState::RowsSelected)));
  }
}

QTEST_MAIN(TCommandsTest)
#include "tst_commands.moc"
