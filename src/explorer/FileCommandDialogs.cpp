/*
 * Shows the file commands' questions to the user as modal dialogs over FParent: two folder
 * choices, a copy clash, a delete confirmation, a link choice and a report. Each method builds its
 * dialog on the stack and runs it with exec, which blocks until the dialog closes. It then maps
 * the button clicked to an answer, and any close that is not one of the listed accept buttons ends
 * in the cancel answer. Both folder choices go through TFolderDialog, which also accepts a chosen
 * text that names no existing folder when RawFolderPathOf finds a folder from it or finds it
 * ambiguous.
 */
#include "explorer/FileCommandDialogs.h"

#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include "platform/ShownPath.h"

namespace {

// The folder dialog. Qt's own dialog checks the chosen folder by its text, which for a name
// that is not UTF-8 names another, missing folder: such a choice is taken when the text leads
// back to a folder (RawFolderPathOf). A desktop's native dialog gives the same text.
class TFolderDialog : public QFileDialog {
 public:
  TFolderDialog(QWidget* parent, const QString& title, const QString& name,
                const QString& start = {})
      : QFileDialog(parent, title, start) {
    setObjectName(name);
    setFileMode(QFileDialog::Directory);
    setOption(QFileDialog::ShowDirsOnly);
  }

  // Calling QDialog::accept directly skips QFileDialog's own check of the text. This happens only
  // when exactly one entry is chosen, that text is not a directory, and RawFolderPathOf either
  // finds a folder or reports several.
  void accept() override {
    const QStringList chosen = selectedFiles();
    // Several folders that read as the choice: the window says so once the dialog is closed.
    bool ambiguous = false;
    if (chosen.size() == 1 && !QFileInfo(chosen.first()).isDir() &&
        (!RawFolderPathOf(chosen.first(), &ambiguous).isEmpty() || ambiguous)) {
      QDialog::accept();
      return;
    }
    QFileDialog::accept();
  }
};

}  // namespace

QString TFileCommandDialogs::AskCopyFolder() {
  TFolderDialog dialog(FParent, QStringLiteral("Copy Files To..."),
                       QStringLiteral("CopyFolderDialog"));
  // Returns the text as chosen, including one that only RawFolderPathOf resolves. An empty string
  // means cancel, and value(0) also gives an empty string when nothing is selected.
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.selectedFiles().value(0);
}

QString TFileCommandDialogs::AskReferenceFolder(const QString& start) {
  TFolderDialog dialog(FParent, QStringLiteral("Keep Copies in Folder"),
                       QStringLiteral("ReferenceFolderDialog"), start);
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.selectedFiles().value(0);
}

TClashAnswer TFileCommandDialogs::AskCopyClash(int clashes, int total) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("Copy Files"),
                  QStringLiteral("%1 of the %2 files to copy have the same name as a file in the "
                                 "destination folder or as another file being copied.")
                      .arg(clashes)
                      .arg(total),
                  QMessageBox::NoButton, FParent);
  box.setInformativeText(
      QStringLiteral("Replace moves the files that would be replaced to the trash. Keep Both gives "
                     "the new copies numbered names. Skip copies only the files whose names are "
                     "free."));
  QPushButton* replace = box.addButton(QStringLiteral("Replace"), QMessageBox::AcceptRole);
  QPushButton* keepBoth = box.addButton(QStringLiteral("Keep Both"), QMessageBox::AcceptRole);
  QPushButton* skip = box.addButton(QStringLiteral("Skip"), QMessageBox::AcceptRole);
  QPushButton* cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
  // Enter picks Keep Both, the choice that replaces and skips nothing. Escape maps to Cancel, and
  // a close by any other means also falls through to caCancel.
  box.setDefaultButton(keepBoth);
  box.setEscapeButton(cancel);
  box.exec();
  const QAbstractButton* clicked = box.clickedButton();
  if (clicked == replace) return caReplace;
  if (clicked == keepBoth) return caKeepBoth;
  if (clicked == skip) return caSkip;
  return caCancel;
}

bool TFileCommandDialogs::ConfirmDelete(const TDeleteQuestion& question) {
  QMessageBox box(QMessageBox::Question, question.Title, question.Text,
                  QMessageBox::Yes | QMessageBox::No, FParent);
  // No is the default, so pressing Enter alone never moves files to the trash.
  box.setDefaultButton(QMessageBox::No);
  box.setInformativeText(question.Informative);
  return box.exec() == QMessageBox::Yes;
}

TLinkAnswer TFileCommandDialogs::AskLink(const TLinkQuestion& question) {
  QMessageBox box(QMessageBox::Question, question.Title, question.Text, QMessageBox::NoButton,
                  FParent);
  box.setObjectName(QStringLiteral("LinkFilesQuestion"));
  box.setInformativeText(question.Informative);
  QPushButton* share = box.addButton(QStringLiteral("Share Data"), QMessageBox::AcceptRole);
  QPushButton* hard = box.addButton(QStringLiteral("Hard Link"), QMessageBox::AcceptRole);
  QPushButton* cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
  // The question decides which of the two link answers Enter gives.
  box.setDefaultButton(question.ShareDataDefault ? share : hard);
  box.setEscapeButton(cancel);
  box.exec();
  const QAbstractButton* clicked = box.clickedButton();
  if (clicked == share) return laShareData;
  if (clicked == hard) return laHardLink;
  return laCancel;
}

void TFileCommandDialogs::ReportFileOperation(const TFileOpReport& report) {
  // For example, a report that is Cancelled with two failures gives a warning, while one that is
  // Cancelled with no failures gives information. The details appear only when the report has
  // some.
  const bool onlyCancelled = report.Cancelled && report.Failures.empty();
  QMessageBox box(onlyCancelled ? QMessageBox::Information : QMessageBox::Warning, report.Title,
                  report.Text, QMessageBox::Ok, FParent);
  if (!report.Details.isEmpty()) box.setDetailedText(report.Details);
  box.exec();
}
