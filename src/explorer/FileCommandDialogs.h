#pragma once

// The window's answers to the file commands' questions: modal dialogs over `parent`.

#include "explorer/FileCommandAsker.h"

class QWidget;

class TFileCommandDialogs : public TFileCommandAsker {
 public:
  explicit TFileCommandDialogs(QWidget* parent) : FParent(parent) {}

  QString AskCopyFolder() override;
  QString AskReferenceFolder(const QString& start) override;
  TClashAnswer AskCopyClash(int clashes, int total) override;
  bool ConfirmDelete(const TDeleteQuestion& question) override;
  // "Share Data", "Hard Link" and "Cancel"; Escape cancels.
  TLinkAnswer AskLink(const TLinkQuestion& question) override;
  // A warning when something went wrong (files not processed, a command refused); a cancel
  // without failures, which the user asked for, is only information.
  void ReportFileOperation(const TFileOpReport& report) override;

 private:
  QWidget* FParent;
};
