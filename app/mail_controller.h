// "Als E-&Mail senden" (Ctrl+M) of the main window: its action and handler,
// the mail settings read from the settings file at each command, and the
// mail program started through QProcess (or the tests' hook). The work
// itself is the mail logic's (core/mail_sending.h); the window is reached
// through TMailWindow alone.
#pragma once

#include "app/action_maker.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class TIniFile;
class TWindowProgress;

// What the mail command asks of the main window.
class TMailWindow {
 public:
  virtual ~TMailWindow() = default;
  // The settings file, its section "Options" the mail's; nullptr when none is open.
  virtual const TIniFile* SettingsFile() const = 0;
  virtual QStringList SelectedPaths() const = 0;
  // The window's message panel (and progress) for one command.
  virtual std::unique_ptr<TWindowProgress> BeginProgress() = 0;
  // A started mail program ended in failure: the message panel and a warning.
  virtual void ReportProgramFailure(const QString& Headline, const QString& Text) = 0;
};

class TMailController : public QObject {
  Q_OBJECT

 public:
  explicit TMailController(TMailWindow& Window, QObject* Parent = nullptr);

  // Makes acMailFiles as the window's own.
  void CreateActions(const TActionMaker& Make);
  QAction* acMailFiles = nullptr;

  // Copies the selected photos into temporary "PXL" files of the private
  // temporary folder, unchanged or scaled by "EMailSize", and starts the
  // mail program with them, one argument per copy (Ctrl+M). An error is
  // shown once; nothing is thrown.
  void MailSelection();
  void acMailFilesExecute() { MailSelection(); }
  // The program to start, by section "Options" of the settings file.
  QString GetMailClientPath() const;

  // Replaces the start of the mail program, so that tests see the program
  // and its arguments without starting anything; an empty hook brings back
  // QProcess::startDetached.
  using TMailStartHook = std::function<bool(const QString& Program, const QStringList& Arguments)>;
  static void SetMailStartHook(TMailStartHook Hook);

 private:
  TMailWindow& FWindow;
};
