#pragma once

// The file commands' questions answered by a test: each question set here is answered by its
// function, and counted; a question left unset goes to the window's own dialog, so a test can
// drive that dialog. Reports are kept in Reports unless OnReport takes them.

#include <QWidget>

#include <functional>
#include <vector>

#include "explorer/FileCommandDialogs.h"

class TScriptedAsker : public TFileCommandDialogs {
 public:
  explicit TScriptedAsker(QWidget* window) : TFileCommandDialogs(window) {}

  std::function<QString()> OnCopyFolder;
  std::function<QString(const QString& start)> OnReferenceFolder;
  std::function<TClashAnswer(int clashes, int total)> OnCopyClash;
  std::function<bool(const TDeleteQuestion&)> OnConfirmDelete;
  std::function<TLinkAnswer(const TLinkQuestion&)> OnLink;
  std::function<void(const TFileOpReport&)> OnReport;

  int CopyFolderAsked = 0;
  int ReferenceFolderAsked = 0;
  int ClashAsked = 0;
  int DeleteAsked = 0;
  int LinkAsked = 0;
  std::vector<TFileOpReport> Reports;

  QString AskCopyFolder() override {
    ++CopyFolderAsked;
    return OnCopyFolder ? OnCopyFolder() : TFileCommandDialogs::AskCopyFolder();
  }
  QString AskReferenceFolder(const QString& start) override {
    ++ReferenceFolderAsked;
    return OnReferenceFolder ? OnReferenceFolder(start)
                             : TFileCommandDialogs::AskReferenceFolder(start);
  }
  TClashAnswer AskCopyClash(int clashes, int total) override {
    ++ClashAsked;
    return OnCopyClash ? OnCopyClash(clashes, total)
                       : TFileCommandDialogs::AskCopyClash(clashes, total);
  }
  bool ConfirmDelete(const TDeleteQuestion& question) override {
    ++DeleteAsked;
    return OnConfirmDelete ? OnConfirmDelete(question)
                           : TFileCommandDialogs::ConfirmDelete(question);
  }
  TLinkAnswer AskLink(const TLinkQuestion& question) override {
    ++LinkAsked;
    return OnLink ? OnLink(question) : TFileCommandDialogs::AskLink(question);
  }
  void ReportFileOperation(const TFileOpReport& report) override {
    if (OnReport)
      OnReport(report);
    else
      Reports.push_back(report);
  }
};
