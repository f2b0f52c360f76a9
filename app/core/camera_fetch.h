// The camera fetch "von Kamera holen" without a window: every photo lying
// directly in the camera folder is copied (or moved) into the current folder,
// in name order, asking before an existing file is overwritten. The main
// window reads its settings panel into a TCameraFetchSettings value and
// implements the small interfaces below; tests script them.
//
//   TCameraFetch fetch(prompter, progress, folder, messages);
//   fetch.FetchFromCamera(settings, Ask);
//
// Safety: copies go through CopyFileReplacing (temporary file and rename,
// never onto the source itself); a photo is deleted from the camera only in
// move mode and only after its copy is complete and has the source's size;
// nothing else on the camera is touched. A camera folder that is the target
// folder itself is refused before anything is asked.
#pragma once

#include <QString>
#include <QStringList>

#include "app/core/command_seams.h"  // TCommandPrompter, TCommandProgressSink, TCommandMessageLog

// The main window's progress bar and status panel 1, and the progress dialog
// of one fetch.
class TCameraFetchProgress : public TCommandProgressSink {
 public:
  // Creates and shows the progress dialog (not modal).
  virtual void OpenDialog() = 0;
  virtual void SetCurrentFile(const QString& FileName) = 0;
  virtual void SetDialogProgress(int Percent) = 0;
  // Lets pending window messages run (the dialog's cancel button among them).
  virtual void ProcessMessages() = 0;
  // True once the dialog's cancel button was pressed.
  virtual bool Cancelled() const = 0;
  // Frees the dialog; called once after OpenDialog, also when the loop ends early.
  virtual void FreeDialog() = 0;
};

// What the fetch asks of the file list and the catalogue at its end.
class TCameraFetchFolder {
 public:
  virtual ~TCameraFetchFolder() = default;
  virtual void RebuildList() = 0;
  // Catalogues the current folder (only called when the option is on).
  virtual void CatalogueCurrentFolder() = 0;
};

// The settings panel as the fetch reads it once.
struct TCameraFetchSettings {
  QString CameraFolder;          // edCameraPath
  QString TargetFolder;          // the folder selected in the tree
  bool MoveFromCamera = false;   // rbMoveFromCamera
  bool LeaveLastFoto = false;    // cbLeaveLastFoto
  bool ScanCamera = false;       // cbScanCamera
};

enum class TCameraFetchOutcome {
  NoCamera,    // the camera folder does not exist: warning only
  Refused,     // no usable target folder, or it is the camera folder: warning only
  Declined,    // the opening question was answered with No
  NoPhotos,    // nothing to fetch; the list was rebuilt (and catalogued)
  Done,        // every photo handled
  Cancelled,   // the dialog's cancel button ended the loop early
};

struct TCameraFetchResult {
  TCameraFetchOutcome Outcome = TCameraFetchOutcome::NoCamera;
  int Handled = 0;  // photos the loop went through (copied or skipped)
  int Copied = 0;
  int Failed = 0;   // copies that failed: the photo stays on the camera
  int Deleted = 0;
};

namespace camera_texts {
extern const char* const NoCameraHeadline;    // "Kamera nicht angeschlossen?"
extern const char* const NoCameraText;        // "Das angegebene Kameraverzeichnis %s existiert nicht. ..."
extern const char* const MoveHeadline;        // "Achtung - Dateien werden von der Kamera gelöscht!"
extern const char* const MoveText;            // "Es werden jetzt alle Dateien ... verschoben."
extern const char* const CopyHeadline;        // "Dateien von der Kamera kopieren!"
extern const char* const CopyText;            // "Es werden jetzt alle Dateien ... kopiert."
extern const char* const GoOnQuestion;        // "Wollen Sie die Aktion jetzt durchführen?"
extern const char* const NoPhotosHeadline;    // "Keine Fotos gefunden"
extern const char* const NoPhotosText;        // "Im angegebenen Kameraverzeichnis wurden keine Fotos gefunden."
extern const char* const OverwriteHeadline;   // "Achtung - Dateien werden überschrieben!"
extern const char* const OverwriteText;       // "Die Datei %s existiert bereits. Wollen Sie die Datei überschreiben?"
extern const char* const NoTargetHeadline;    // "Kein Zielverzeichnis"
extern const char* const NoTargetText;        // the target folder is missing
extern const char* const SameFolderText;      // the camera folder is the target folder
extern const char* const CopyFailedHeadline;  // "Fehler beim Kopieren"
}  // namespace camera_texts

// "N Fotos konnten nicht kopiert werden." ("1 Foto konnte ..." for one).
QString CopyFailedText(int Count);

// The photos directly in CameraFolder (with a trailing "/"): for each entry of
// PhotoExtensions, in table order, the files matching "*" + entry without
// regard to letter case; no sub-folders, no folders, no hidden files (dot
// names or names listed in the folder's ".hidden"). Full paths, sorted by name
// without regard to case, without duplicates.
QStringList CollectCameraPhotos(const QString& CameraFolder);

// True when both name the same existing folder (links resolved).
bool IsSameFolder(const QString& a, const QString& b);

class TCameraFetch {
 public:
  TCameraFetch(TCommandPrompter& Prompter, TCameraFetchProgress& Progress, TCameraFetchFolder& Folder,
               TCommandMessageLog& Messages);

  // The fetch; Ask adds the opening question in copy mode (move mode always
  // asks). Copies that failed are named by count in one warning at the end. Never throws on its own; an exception of the catalogue scan at
  // the end goes to the caller (the dialog is freed by then).
  TCameraFetchResult FetchFromCamera(const TCameraFetchSettings& Settings, bool Ask);

 private:
  TCommandPrompter& FPrompter;
  TCameraFetchProgress& FProgress;
  TCameraFetchFolder& FFolder;
  TCommandMessageLog& FMessages;
};
