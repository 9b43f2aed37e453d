// Names for assistive technology: what a screen reader says for each control. Buttons and menu
// items are named by their captions; the controls without one get a name here, and those shown
// as a picture alone a description too.

#include <QAbstractButton>
#include <QComboBox>
#include <QSlider>
#include <QTreeView>

#include "controls/SplitterWnd.h"
#include "explorer/ControlPager.h"
#include "explorer/FileListView.h"
#include "explorer/StatusBar.h"
#include "explorer/UniversalExplorerForm.h"

void TUniversalExplorerForm::NameControlsForAccessibility() {
  // A caption broken over two lines under its glyph is read as one phrase.
  for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
    if (!button->accessibleName().isEmpty()) continue;
    const QString caption = button->text().simplified().remove(QLatin1Char('&'));
    if (!caption.isEmpty()) {
      button->setAccessibleName(caption);
    } else if (!button->toolTip().isEmpty()) {
      button->setAccessibleName(button->toolTip());
      button->setAccessibleDescription(button->toolTip());
    }
  }
  driveCombo->setAccessibleName(QStringLiteral("Drive"));
  driveCombo->setAccessibleDescription(QStringLiteral("The file system whose folders are shown"));
  FileTreeView->setAccessibleName(QStringLiteral("Folders"));
  FileListView->setAccessibleName(QStringLiteral("Files"));
  srchCombo->setAccessibleName(QStringLiteral("Search"));
  srchCombo->setAccessibleDescription(
      QStringLiteral("Text to find in the names and paths of the listed files"));
  timelineScaleTrackBar->setAccessibleName(QStringLiteral("Scale"));
  timelineSizeTrackbar->setAccessibleName(QStringLiteral("Item Size"));
  VisViewPanel->setAccessibleName(QStringLiteral("Timeline"));
  VisViewPanel->setAccessibleDescription(
      QStringLiteral("The listed files as tiles along the time of their last write"));
  MainSplitPanel->setAccessibleName(QStringLiteral("Folders and files"));
  StatusBar->setAccessibleName(QStringLiteral("Status"));
  // Tab reaches the page tabs after the list: they are read as what they are.
  MainControlBar->TabBar()->setAccessibleName(QStringLiteral("Pages"));
}
