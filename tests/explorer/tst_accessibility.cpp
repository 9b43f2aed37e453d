// What assistive technology reads of the window: a name for every control, a description for
// those without a caption, the list's cells and the status text.

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QTreeView>
#include <QtTest>

#include "common/TestDir.h"
#include "common/WindowControls.h"
#include "explorer/CommandLine.h"
#include "explorer/ControlPager.h"
#include "explorer/FileListModel.h"
#include "explorer/FileListView.h"
#include "explorer/StatusBar.h"
#include "explorer/UniversalExplorerForm.h"
#include "platform/IconTheme.h"

namespace {

// Gives an empty string when there is no accessible interface, so a control without one fails the
// same emptiness checks as one without a name.
QString Text(QObject* object, QAccessible::Text kind) {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object);
  return accessible != nullptr ? accessible->text(kind) : QString();
}

}  // namespace

class TAccessibilityTest : public QObject {
  Q_OBJECT

 private slots:
  // The icon theme is set up once, before any window is built.
  void initTestCase() { SetUpIconTheme(); }

  void everyControlIsNamed() {
    TUniversalExplorerForm window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    int controls = 0;
    // Walks every child widget and checks only the interactive kinds: buttons, sliders, combo
    // boxes and item views.
    for (QWidget* widget : window.findChildren<QWidget*>()) {
      const bool control =
          qobject_cast<QAbstractButton*>(widget) || qobject_cast<QAbstractSlider*>(widget) ||
          qobject_cast<QComboBox*>(widget) || qobject_cast<QAbstractItemView*>(widget);
      // Popups (a combo box's list) are windows of their own, named when they open.
      if (!control || widget->window() != &window) continue;
      // Scroll bars and header parts belong to the view they sit in.
      if (qobject_cast<QAbstractItemView*>(widget->parentWidget()) ||
          (qobject_cast<QAbstractSlider*>(widget) && widget->objectName().isEmpty()))
        continue;
      // Only widgets that pass both filters are counted.
      ++controls;
      // The failure message gives the class and object name so the unnamed control can be found.
      QVERIFY2(!Text(widget, QAccessible::Name).trimmed().isEmpty(),
               qPrintable(widget->metaObject()->className() + QStringLiteral(" ") +
                          widget->objectName()));
    }
    // A floor on the count keeps the loop from passing with almost nothing checked.
    QVERIFY(controls >= 20);
    // For these two controls the exact name matters, not just that one is present.
    QCOMPARE(Text(Control<TGlyphButton>(window, "showHiddenBtn"), QAccessible::Name),
             QStringLiteral("Hidden or System"));
    QCOMPARE(Text(Control<QSlider>(window, "timelineScaleTrackBar"), QAccessible::Name),
             QStringLiteral("Scale"));
    // These controls have no caption beside them, so each must also carry a description.
    for (QWidget* uncaptioned : std::initializer_list<QWidget*>{
             Control<QComboBox>(window, "srchCombo"), Control<QComboBox>(window, "driveCombo"),
             Control<QWidget>(window, "VisViewPanel")})
      QVERIFY(!Text(uncaptioned, QAccessible::Description).isEmpty());
    // The status bar's cancel panel is a label, yet it must read as "Cancel" and explain itself.
    auto* cancel = Control<TStatusBar>(window, "StatusBar")
                       ->findChild<QLabel*>(QStringLiteral("StatusPanel2"));
    QVERIFY(cancel != nullptr);
    QCOMPARE(Text(cancel, QAccessible::Name), QStringLiteral("Cancel"));
    QVERIFY(!Text(cancel, QAccessible::Description).isEmpty());
  }

  // The cells as the list shows them, and the status text as the status bar shows it.
  void cellsAndStatusAreReadable() {
    const TTestDir dir;
    // Files of 5 and 1 bytes, so the status line totals 6 bytes.
    QVERIFY(dir.MakeFile("alpha.txt", "12345") && dir.MakeFile("beta.csv", "1"));
    TUniversalExplorerForm window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Lists the folder the way a start-up folder argument would.
    ListFolderAtStart(window, dir.Path());
    TFileListModel* model = Control<TFileListView>(window, "FileListView")->Model();
    QCOMPARE(model->rowCount(), 2);

    QAccessibleInterface* list =
        QAccessible::queryAccessibleInterface(Control<TFileListView>(window, "FileListView"));
    QVERIFY(list != nullptr && list->tableInterface() != nullptr);
    QAccessibleTableInterface* table = list->tableInterface();
    QCOMPARE(table->rowCount(), 2);
    // In each row, the cells of the name, size, modified and path columns must read exactly as the
    // model displays them, and never as empty text.
    for (int row = 0; row < 2; ++row)
      for (int column : {int(fcName), int(fcSize), int(fcModified), int(fcPath)}) {
        QAccessibleInterface* cell = table->cellAt(row, column);
        QVERIFY(cell != nullptr);
        QCOMPARE(cell->text(QAccessible::Name),
                 model->data(model->index(row, column), Qt::DisplayRole).toString());
        QVERIFY(!cell->text(QAccessible::Name).isEmpty());
      }

    auto* status = Control<TStatusBar>(window, "StatusBar")
                       ->findChild<QLabel*>(QStringLiteral("StatusPanel0"));
    QVERIFY(status != nullptr);
    // Two files, 5 + 1 = 6 bytes.
    QCOMPARE(window.StatusText(), QStringLiteral("Viewing 2 files (6 bytes)."));
    // A screen reader must hear the same text the status bar shows.
    QCOMPARE(Text(status, QAccessible::Name), window.StatusText());
  }
};

// A full application is needed because the test shows widgets.
QTEST_MAIN(TAccessibilityTest)
#include "tst_accessibility.moc"
