#pragma once

// What the file commands ask the user and tell them, behind one interface: the window answers
// with its dialogs (TFileCommandDialogs), tests and benchmarks with answers of their own. Every
// call comes from the interface thread and may block it, as a modal dialog does.

#include <QString>

#include "core/FileOperations.h"

class TFileCommandAsker {
 public:
  virtual ~TFileCommandAsker() = default;

  // The folder "Copy Files" copies into, as text; empty when the user cancels.
  virtual QString AskCopyFolder() = 0;
  // A reference folder for the duplicate commands, chosen from `start` on; empty when the user
  // cancels.
  virtual QString AskReferenceFolder(const QString& start) = 0;
  // What to do with the `clashes` of the `total` files to copy whose names are taken.
  virtual TClashAnswer AskCopyClash(int clashes, int total) = 0;
  // Whether "Delete Files" moves the selected files to the trash.
  virtual bool ConfirmDelete(const TDeleteQuestion& question) = 0;
  // How "Link Files" replaces the copies, or laCancel.
  virtual TLinkAnswer AskLink(const TLinkQuestion& question) = 0;
  // The outcome of a copy, delete or link that did not do everything, or a command refused before
  // it began.
  virtual void ReportFileOperation(const TFileOpReport& report) = 0;
};
