/*
 * Runs the program's open and save dialogs on Qt's non-native QFileDialog, plus a standalone
 * folder picker. Execute parses the pipe-separated Filter into description/pattern pairs, and
 * PrepareDialog sets up a read-only dialog with German labels, the places sidebar, the view mode
 * and, for save dialogs, a replacement new-folder button that calls a single process-wide maker.
 * Execute first offers a DialogRequest to AskDialogAnswerer and shows the real dialog only when no
 * answer comes back. Either way the names are completed against the shown folder, mapped through
 * FileDialogAnswerPath and given the default extension. TakeResult then stores the files, the
 * filter index and the ofExtensionDifferent flag.
 */
#include "components/file_dialogs.h"

#include "base/file_name_text.h"
#include "components/dialog_seam.h"
#include "components/error_box.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QListView>
#include <QSet>
#include <QLayout>
#include <QSortFilterProxyModel>
#include <QStandardPaths>
#include <QToolButton>
#include <QUrl>

#include <exception>

namespace {

struct FilterPair {
  QString Description;  // as the user sees it
  QString QtFilter;     // "Description (*.a *.b)"
};

// Reads the filter as alternating description and pattern parts: "Bilder|*.jpg;*.jpeg|Alle|*"
// gives ("Bilder", "Bilder (*.jpg *.jpeg)") and ("Alle", "Alle (*)"). A pattern part left empty
// becomes "*", and an empty description is replaced by the joined patterns.
QList<FilterPair> ParseFilter(const QString& filter) {
  QList<FilterPair> result;
  if (filter.isEmpty()) return result;
  const QStringList parts = filter.split(QLatin1Char('|'));
  // Stepping by two with i + 1 < size drops a trailing description that has no pattern part, so
  // "A|*.a|B" yields only A.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns;
    for (const QString& p : parts[i + 1].split(QLatin1Char(';'))) {
      const QString trimmed = p.trimmed();
      if (!trimmed.isEmpty()) patterns << trimmed;
    }
    if (patterns.isEmpty()) patterns << QStringLiteral("*");
    const QString joined = patterns.join(QLatin1Char(' '));
    QString description = parts[i].simplified();
    if (description.isEmpty()) description = joined;
    // The patterns go into a trailing group of their own; the dialog hides that
    // group (HideNameFilterDetails), so the description shows exactly as given,
    // even when it carries "(*.jpg;*.jpeg)" itself.
    result.append({description, description + QStringLiteral(" (") + joined + QLatin1Char(')')});
  }
  return result;
}

// Narrows the listing to folders, executable files and desktop entries while
// the chosen filter is the program filter.
class ExecutableFilterModel : public QSortFilterProxyModel {
 public:
  using QSortFilterProxyModel::QSortFilterProxyModel;
  // Re-runs filterAcceptsRow over the listing only when the state actually changes.
  void setActive(bool on) {
    if (on == m_active) return;
    m_active = on;
    invalidateFilter();
  }

 protected:
  // Passes every row when the filter is off or the source is not a QFileSystemModel, so a listing
  // that is not a file system is never emptied.
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
    if (!m_active) return true;
    auto* fs = qobject_cast<QFileSystemModel*>(sourceModel());
    if (!fs) return true;
    const QFileInfo info = fs->fileInfo(fs->index(row, 0, parent));
    if (info.isDir()) return true;
    return info.isExecutable() || info.suffix().compare(QLatin1String("desktop"), Qt::CaseInsensitive) == 0;
  }

 private:
  bool m_active = false;
};

// One maker shared by every dialog in the process, replaced through SetNewFolderMaker. While it is
// empty, AddNewFolderButton adds no button.
TNewFolderMaker& NewFolderMaker() {
  static TNewFolderMaker maker;
  return maker;
}

// A save dialog's own "Neuer Ordner": Qt's button is off in a read-only
// dialog, and the folder is made by the program's maker, never by the dialog.
void AddNewFolderButton(QFileDialog& Dialog) {
  // Qt's own button is found by its object name. Without it, its parent or a maker, the dialog
  // keeps Qt's button unchanged.
  auto* qtButton = Dialog.findChild<QToolButton*>(QStringLiteral("newFolderButton"));
  if (!qtButton || !qtButton->parentWidget() || !NewFolderMaker()) return;
  auto* button = new QToolButton(qtButton->parentWidget());
  button->setObjectName(QStringLiteral("npl_newFolderButton"));
  button->setIcon(qtButton->icon());
  button->setAutoRaise(qtButton->autoRaise());
  button->setText(QStringLiteral("Neuer Ordner"));
  button->setToolTip(QStringLiteral("Legt im gezeigten Ordner einen neuen Ordner an"));
  // Beside Qt's button, in the row of tool buttons that holds it.
  const std::function<bool(QLayout*)> placeBeside = [&](QLayout* layout) {
    if (!layout) return false;
    if (auto* box = qobject_cast<QBoxLayout*>(layout); box && box->indexOf(qtButton) >= 0) {
      box->insertWidget(box->indexOf(qtButton) + 1, button);
      return true;
    }
    for (int i = 0; i < layout->count(); ++i)
      if (placeBeside(layout->itemAt(i)->layout())) return true;
    return false;
  };
  placeBeside(qtButton->parentWidget()->layout());
  qtButton->hide();
  QObject::connect(button, &QToolButton::clicked, &Dialog, [&Dialog] {
    try {
      // The maker gets the shown folder mapped by FileDialogAnswerPath, and a non-empty result
      // becomes the shown folder. Exceptions are shown in a box so they never leave the clicked
      // handler.
      const QString made = NewFolderMaker()(FileDialogAnswerPath(Dialog.directory().absolutePath()));
      if (!made.isEmpty()) Dialog.setDirectory(made);
    } catch (const std::exception& e) {
      ShowExceptionBox(e);
    }
  });
}

// Uses the top-level window of a widget owner, otherwise the active window, which may be null.
QWidget* DialogParent(QObject* owner) {
  if (auto* widget = qobject_cast<QWidget*>(owner)) return widget->window();
  return QApplication::activeWindow();
}

}  // namespace

TkxOpenDialog::TkxOpenDialog(QObject* Owner) : QObject(Owner), FPlaces(DefaultPlaces()) {}

TkxOpenDialog::~TkxOpenDialog() = default;

QStringList TkxOpenDialog::DefaultPlaces() {
  return {QDir::homePath(), QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
          QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)};
}

QStringList TkxOpenDialog::QtNameFilters(const QString& Filter) {
  QStringList result;
  for (const FilterPair& pair : ParseFilter(Filter)) result << pair.QtFilter;
  return result;
}

// Leading dots of Ext are stripped first. With Ext ".png": "/tmp/a" becomes "/tmp/a.png", while
// "/tmp/a.jpg" and "/tmp/a." stay as given. "/tmp/.rc" becomes "/tmp/.rc.png", because a dot at
// position 0 does not count as an extension.
QString TkxOpenDialog::WithDefaultExt(const QString& Name, const QString& Ext) {
  QString ext = Ext;
  while (ext.startsWith(QLatin1Char('.'))) ext.remove(0, 1);
  if (ext.isEmpty() || Name.isEmpty() || Name.endsWith(QLatin1Char('/'))) return Name;
  const QString last = Name.mid(Name.lastIndexOf(QLatin1Char('/')) + 1);
  // A name ending in a dot asks for no extension at all.
  if (last.isEmpty() || last.endsWith(QLatin1Char('.'))) return Name;
  if (last.lastIndexOf(QLatin1Char('.')) > 0) return Name;
  return Name + QLatin1Char('.') + ext;
}

QString TkxOpenDialog::DefaultTitle() const { return QStringLiteral("Öffnen"); }

// For FFileName "/home/u/pic.jpg" it uses "/home/u" when that is a folder, and for "/pic.jpg" it
// uses "/". Otherwise it falls back to InitialDir and then to the current directory.
QString TkxOpenDialog::StartFolder() const {
  // A folder in FileName wins over InitialDir, as users of these dialogs expect.
  const qsizetype slash = FFileName.lastIndexOf(QLatin1Char('/'));
  if (slash >= 0) {
    const QString folder = slash == 0 ? QStringLiteral("/") : FFileName.left(slash);
    if (IsFolderPath(folder)) return QDir(folder).absolutePath();
  }
  if (!FInitialDir.isEmpty() && IsFolderPath(FInitialDir)) return QDir(FInitialDir).absolutePath();
  return QDir::currentPath();
}

// Skips empty entries and entries that are not folders. It compares absolute paths, so two
// spellings of one folder give a single sidebar entry.
void TkxOpenDialog::ApplyPlacesBar(QFileDialog& Dialog) {
  QList<QUrl> urls;
  QSet<QString> seen;
  for (const QString& place : FPlaces) {
    if (place.isEmpty() || !IsFolderPath(place)) continue;
    const QString clean = QDir(place).absolutePath();
    if (seen.contains(clean)) continue;
    seen.insert(clean);
    urls << QUrl::fromLocalFile(clean);
  }
  // The sidebar is found by object name; without it only the URLs are set.
  QWidget* sidebar = Dialog.findChild<QWidget*>(QStringLiteral("sidebar"));
  if (FShowPlacesBar) {
    Dialog.setSidebarUrls(urls);
    if (sidebar) sidebar->setVisible(true);
  } else {
    Dialog.setSidebarUrls({});
    if (sidebar) sidebar->setVisible(false);
  }
}

void TkxOpenDialog::ApplyDefaultView(QFileDialog& Dialog) {
  // Only ovReport uses the detail view. Icon sizes follow: 96 for thumbnails, 48 for tiles and 32
  // for large icons.
  Dialog.setViewMode(FDefaultView == ovReport ? QFileDialog::Detail : QFileDialog::List);
  if (auto* list = Dialog.findChild<QListView*>(QStringLiteral("listView"))) {
    switch (FDefaultView) {
      case ovLargeIcon:
      case ovThumbnails:
      case ovTile: {
        const int size = FDefaultView == ovThumbnails ? 96 : (FDefaultView == ovTile ? 48 : 32);
        list->setViewMode(QListView::IconMode);
        list->setIconSize(QSize(size, size));
        list->setFlow(QListView::LeftToRight);
        list->setWrapping(true);
        list->setResizeMode(QListView::Adjust);
        list->setWordWrap(true);
        break;
      }
      case ovSmallIcon:
        list->setViewMode(QListView::ListMode);
        list->setFlow(QListView::LeftToRight);
        list->setWrapping(true);
        break;
      case ovList:
      case ovReport:
        break;
    }
  }
  // Set even when the list view was not found, which leaves only the view mode applied.
  FViewApplied = true;
}

// Reads the file and accept modes, so it must run after they are set, as PrepareDialog does.
void SetGermanFileDialogLabels(QFileDialog& Dialog) {
  const bool folder = Dialog.fileMode() == QFileDialog::Directory;
  const bool save = Dialog.acceptMode() == QFileDialog::AcceptSave;
  Dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Suchen in:"));
  Dialog.setLabelText(QFileDialog::FileName, folder ? QStringLiteral("Verzeichnis:") : QStringLiteral("Dateiname:"));
  Dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Dateityp:"));
  Dialog.setLabelText(QFileDialog::Accept, folder ? QStringLiteral("Auswählen")
                                                  : (save ? QStringLiteral("Speichern") : QStringLiteral("Öffnen")));
  Dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Abbrechen"));
}

void TkxOpenDialog::PrepareDialog(QFileDialog& Dialog, const QStringList& NameFilters) {
  // Non-native, so that the sidebar can carry the places bar.
  Dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  Dialog.setOption(QFileDialog::HideNameFilterDetails, true);
  MakeFileDialogReadOnly(Dialog);
  const bool save = IsSaveDialog();
  Dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // Multi-select takes precedence over ofFileMustExist, and a save dialog ignores both.
  if (save) Dialog.setFileMode(QFileDialog::AnyFile);
  else if (FOptions & ofAllowMultiSelect) Dialog.setFileMode(QFileDialog::ExistingFiles);
  else if (FOptions & ofFileMustExist) Dialog.setFileMode(QFileDialog::ExistingFile);
  else Dialog.setFileMode(QFileDialog::AnyFile);
  Dialog.setOption(QFileDialog::DontConfirmOverwrite, !(FOptions & ofOverwritePrompt));
  Dialog.setOption(QFileDialog::DontResolveSymlinks, (FOptions & ofNoDereferenceLinks) != 0);
  if (FOptions & ofForceShowHidden) Dialog.setFilter(Dialog.filter() | QDir::Hidden);
  Dialog.setSizeGripEnabled((FOptions & ofEnableSizing) != 0);
  Dialog.setWindowTitle(FTitle.isEmpty() ? DefaultTitle() : FTitle);
  SetGermanFileDialogLabels(Dialog);
  Dialog.setDefaultSuffix(FDefaultExt);
  if (!NameFilters.isEmpty()) {
    Dialog.setNameFilters(NameFilters);
    // FFilterIndex is 1-based, and any out-of-range value picks the first filter; with three
    // filters, 0 or 5 both select filter 1.
    const int index = FFilterIndex >= 1 && FFilterIndex <= NameFilters.size() ? FFilterIndex : 1;
    Dialog.selectNameFilter(NameFilters[index - 1]);
  }
  // The folder is set before selectFile, which receives only the bare file name and is therefore
  // taken relative to that folder.
  Dialog.setDirectory(StartFolder());
  if (!FFileName.isEmpty()) Dialog.selectFile(QFileInfo(FFileName).fileName());
  ApplyPlacesBar(Dialog);
  ApplyDefaultView(Dialog);
  if (save) AddNewFolderButton(Dialog);
}

// ChosenFilter 0 (no match) keeps the earlier FFilterIndex.
void TkxOpenDialog::TakeResult(const QStringList& Chosen, int ChosenFilter) {
  FFiles = Chosen;
  FFileName = Chosen.isEmpty() ? QString() : Chosen.first();
  if (ChosenFilter >= 1) FFilterIndex = ChosenFilter;
  QString ext = FDefaultExt;
  while (ext.startsWith(QLatin1Char('.'))) ext.remove(0, 1);
  const QString suffix = QFileInfo(FFileName).suffix();
  // With DefaultExt ".png", "a.PNG" clears the flag and "a.jpg" sets it; an empty DefaultExt
  // always clears it.
  if (!ext.isEmpty() && suffix.compare(ext, Qt::CaseInsensitive) != 0) FOptions |= ofExtensionDifferent;
  else FOptions &= ~TOpenOptions(ofExtensionDifferent);
}

bool TkxOpenDialog::Execute() {
  FViewApplied = false;
  const QList<FilterPair> pairs = ParseFilter(FFilter);
  QStringList nameFilters;
  for (const FilterPair& pair : pairs) nameFilters << pair.QtFilter;

  QFileDialog dialog(DialogParent(parent()));
  PrepareDialog(dialog, nameFilters);
  // FExecutableFilterIndex is 1-based like FFilterIndex. The proxy is a child of the dialog and is
  // destroyed with it.
  if (FExecutableFilterIndex >= 1 && FExecutableFilterIndex <= nameFilters.size()) {
    auto* programs = new ExecutableFilterModel(&dialog);
    dialog.setProxyModel(programs);
    // With the patterns hidden the dialog names a filter by its description
    // alone ("Programme"), elsewhere with them ("Programme (*)").
    const FilterPair program = pairs[FExecutableFilterIndex - 1];
    auto isProgramFilter = [program](const QString& filter) {
      return filter == program.QtFilter || filter == program.Description;
    };
    programs->setActive(isProgramFilter(dialog.selectedNameFilter()));
    QObject::connect(&dialog, &QFileDialog::filterSelected, programs,
                     [programs, isProgramFilter](const QString& filter) { programs->setActive(isProgramFilter(filter)); });
  }

  // Gives the 1-based position of the selected filter, or 0 when neither form matches.
  auto chosenFilter = [&]() {
    const QString selected = dialog.selectedNameFilter();
    for (qsizetype i = 0; i < pairs.size(); ++i)
      if (pairs[i].QtFilter == selected || pairs[i].Description == selected) return int(i + 1);
    return 0;
  };
  // Blank names are dropped. Each remaining name is resolved against the dialog's current folder,
  // cleaned so "../b" in "/home/u" becomes "/home/b", and then mapped and given the default
  // extension.
  auto complete = [&](const QStringList& names) {
    QStringList chosen;
    const QDir folder = dialog.directory();
    for (const QString& name : names) {
      if (name.trimmed().isEmpty()) continue;
      chosen << WithDefaultExt(FileDialogAnswerPath(QDir::cleanPath(folder.absoluteFilePath(name))), FDefaultExt);
    }
    return chosen;
  };

  // The request is filled from the prepared dialog, so an answerer sees the same caption, labels,
  // folder and prefilled name as the user would.
  DialogRequest request;
  request.Kind = IsSaveDialog() ? TDialogKind::FileSave : TDialogKind::FileOpen;
  request.Caption = dialog.windowTitle();
  request.Text = dialog.directory().absolutePath();
  request.FieldLabel = dialog.labelText(QFileDialog::FileName);
  request.FieldText = FFileName.isEmpty() ? QString() : QFileInfo(FFileName).fileName();
  request.ButtonCaptions << dialog.labelText(QFileDialog::Accept) << dialog.labelText(QFileDialog::Reject);
  request.Position = dialog.pos();
  request.Dialog = &dialog;
  if (std::optional<DialogAnswer> answer = AskDialogAnswerer(request)) {
    if (answer->ModalResult != mrOk) return false;
    // An answer without field text accepts the prefilled name. Only a multi-select open dialog
    // splits the text into names at line breaks.
    const QString typed = answer->FieldText ? *answer->FieldText : request.FieldText;
    QStringList names;
    if (!IsSaveDialog() && (FOptions & ofAllowMultiSelect)) names = typed.split(QLatin1Char('\n'));
    else names << typed;
    const QStringList chosen = complete(names);
    if (chosen.isEmpty()) return false;  // nothing to confirm: the dialog stays as cancelled
    TakeResult(chosen, chosenFilter());
    return true;
  }
  if (dialog.exec() != QDialog::Accepted) return false;
  const QStringList chosen = complete(dialog.selectedFiles());
  if (chosen.isEmpty()) return false;
  TakeResult(chosen, chosenFilter());
  return true;
}

// The flag is added in the constructor, so a caller can still clear it through SetOptions
// afterwards.
TkxSaveDialog::TkxSaveDialog(QObject* Owner) : TkxOpenDialog(Owner) {
  // Replacing an existing file is asked about unless a caller turns it off.
  SetOptions(Options() | ofOverwritePrompt);
}

QString TkxSaveDialog::DefaultTitle() const { return QStringLiteral("Speichern unter"); }

void MakeFileDialogReadOnly(QFileDialog& Dialog) { Dialog.setOption(QFileDialog::ReadOnly, true); }

void SetNewFolderMaker(TNewFolderMaker Maker) { NewFolderMaker() = std::move(Maker); }

// Returns the path unchanged when it is empty, relative or already exists. Otherwise it walks the
// components, keeping each one that exists or whose parent is not a folder.
QString FileDialogAnswerPath(const QString& Chosen) {
  if (Chosen.isEmpty() || !Chosen.startsWith(QLatin1Char('/')) || PathExists(Chosen)) return Chosen;
  const QStringList parts = Chosen.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  QString path;
  for (qsizetype i = 0; i < parts.size(); ++i) {
    const QString next = path + QLatin1Char('/') + parts[i];
    if (PathExists(next) || !IsFolderPath(path.isEmpty() ? QStringLiteral("/") : path)) {
      path = next;
      continue;
    }
    // The entry Qt's reading of the bytes spells as the dialog answered.
    QString found;
    int matches = 0;
    // Looks for the entry whose NativeFileName bytes, decoded by QFile::decodeName, equal the
    // component the dialog returned.
    for (const QString& entry : FolderEntryNames(path.isEmpty() ? QStringLiteral("/") : path))
      if (QFile::decodeName(NativeFileName(entry)) == parts[i]) {
        found = entry;
        ++matches;
      }
    // With zero or several matches, the rest of the path is appended as given, and a trailing
    // slash is kept; exactly one match uses that entry's own name.
    if (matches != 1) {
      path = next;
      for (qsizetype j = i + 1; j < parts.size(); ++j) path += QLatin1Char('/') + parts[j];
      return Chosen.endsWith(QLatin1Char('/')) ? path + QLatin1Char('/') : path;
    }
    path += QLatin1Char('/') + found;
  }
  return path.isEmpty() ? QStringLiteral("/") : path;
}

// Folder is written only on acceptance with a non-empty choice; on a cancel it keeps its value.
bool ChooseFolderDialog(QWidget* Parent, const QStringList& Places, const QString& StartFolder, QString& Folder) {
  // Not the desktop's own dialog: only Qt's lets the sidebar be set.
  QFileDialog dialog(Parent, QStringLiteral("Verzeichnis auswählen"));
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  MakeFileDialogReadOnly(dialog);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  SetGermanFileDialogLabels(dialog);
  QList<QUrl> places;
  for (const QString& path : Places) {
    if (path.isEmpty() || !IsFolderPath(path)) continue;
    // Places are compared after cleanPath, so "/a/" and "/a" become one sidebar entry.
    const QUrl url = QUrl::fromLocalFile(QDir::cleanPath(path));
    if (!places.contains(url)) places << url;
  }
  dialog.setSidebarUrls(places);
  dialog.setDirectory(StartFolder);
  if (dialog.exec() != QDialog::Accepted) return false;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty() || chosen.first().isEmpty()) return false;
  Folder = FileDialogAnswerPath(QDir::cleanPath(chosen.first()));
  return true;
}
