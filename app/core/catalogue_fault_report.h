// A catalogue that cannot be opened or read never stops a command: its
// readers treat it as absent and its error goes once per folder and run as
// one line into the message panel, instead of a box on every folder change
// or viewer step.
//
//   store.Faults().SetSink([this](const QString& line) { AddMessage(line); });
//   if (!store.TryOpenCatalogue(false)) return;          // absent or reported
//   store.GuardCatalogue([&] { ... read records ... });  // false when reported
#pragma once

#include <QSet>
#include <QString>

#include <functional>

class TCatalogueFaultReport {
 public:
  using TSink = std::function<void(const QString& Line)>;

  // Where the lines go (the main window's message panel); without a sink
  // nothing is shown, but the catalogue still counts as reported.
  void SetSink(TSink Sink) { FSink = std::move(Sink); }

  // Reports Error for the catalogue file CatalogueFile unless its folder
  // was reported before in this run. True when the line was written now.
  bool Report(const QString& CatalogueFile, const QString& Error);
  // Forgets what was reported, so each folder is reported once again.
  void Reset() { FReported.clear(); }

  // "Der Katalog <file> kann nicht gelesen werden und wird übergangen: <error>"
  static QString LineFor(const QString& CatalogueFile, const QString& Error);

 private:
  static QString Key(const QString& CatalogueFile);
  QSet<QString> FReported;
  TSink FSink;
};
