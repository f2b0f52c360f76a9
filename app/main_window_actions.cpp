// The commands of the main window: every action of alActions with caption,
// shortcut, hint and icon, and the menus and toolbars that show them.
#include "app/main_window.h"

#include "app/batch_controller.h"
#include "app/camera_controller.h"
#include "app/catalogue_controller.h"
#include "app/glyph_icon.h"
#include "app/transfer_controller.h"
#include "components/error_box.h"

#include <QAbstractButton>
#include <QAction>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

namespace {

QIcon ActionIcon(const QString& themeName, const QString& caption, const QString& seed) {
  if (!themeName.isEmpty() && QIcon::hasThemeIcon(themeName)) return QIcon::fromTheme(themeName);
  return GlyphIcon(caption, seed);
}

}  // namespace

QAction* TwNorbelPixaLumeMain::MakeAction(QAction*& field, const char* name, const QString& caption,
                                          const QString& shortcut, const QString& hint, const QString& iconName,
                                          std::function<void()> handler) {
  auto* action = new QAction(caption, this);
  action->setObjectName(QLatin1String(name));
  if (!shortcut.isEmpty()) action->setShortcut(QKeySequence(shortcut, QKeySequence::PortableText));
  action->setStatusTip(hint);
  action->setIcon(ActionIcon(iconName, caption, QLatin1String(name)));
  // An exception that ends a command shows its message once; the program goes on.
  connect(action, &QAction::triggered, this, [handler = std::move(handler)] { RunShowingErrors(handler); });
  alActions << action;
  addAction(action);
  field = action;
  return action;
}

TActionMaker TwNorbelPixaLumeMain::ActionMaker() {
  return [this](const char* Name, const QString& Caption, const QString& Shortcut, const QString& Hint,
                const QString& IconName, std::function<void()> Handler) {
    QAction* action = nullptr;
    return MakeAction(action, Name, Caption, Shortcut, Hint, IconName, std::move(Handler));
  };
}

// An action that changes files (or starts a command that does) is flagged
// as it is made: the command lock switches it off while a command runs.
void TwNorbelPixaLumeMain::CreateActions() {
  const QString quote = QStringLiteral("\"");
  MakeAction(acExit, "acExit", QStringLiteral("&Beenden"), {}, QStringLiteral("Beendet das Programm"),
             QStringLiteral("application-exit"), [this] { acExitExecute(); });
  MakeAction(acViewFile, "acViewFile", QStringLiteral("B&ildbetrachter..."), QStringLiteral("F9"),
             QStringLiteral("Zeigt die markierten Fotos im Bildbetrachter an"), QStringLiteral("image-x-generic"),
             [this] { acViewFileExecute(); });
  TCommandLock::ChangesFiles(acViewFile);
  acViewFile->setIconText(QStringLiteral("Anzeige"));
  MakeAction(acAbout, "acAbout", QStringLiteral("&Info..."), {},
             QStringLiteral("Zeigt Informationen über das Programm an"), QStringLiteral("help-about"),
             [this] { acAboutExecute(); });
  MakeAction(acHomepage, "acHomepage", QStringLiteral("Homepage"), {},
             QStringLiteral("Öffnet die Homepage des Programms im Web-Browser"), QStringLiteral("go-home"),
             [this] { acHomepageExecute(); });
  MakeAction(acUpdateCheck, "acUpdateCheck", QStringLiteral("Nach Programm&updates suchen..."), {},
             QStringLiteral("Sucht auf der Homepage nach einer neueren Programmversion"),
             QStringLiteral("system-software-update"), [this] { acUpdateCheckExecute(); });

  FBatch->CreateActions(ActionMaker());
  MakeAction(acEffects, "acEffects", QStringLiteral("E&ffekte..."), QStringLiteral("Ctrl+E"),
             QStringLiteral("Wendet einen Effekt auf das markierte Foto an"), QStringLiteral("applications-graphics"),
             [this] { acEffectsExecute(); });
  TCommandLock::ChangesFiles(acEffects);
  MakeAction(acSelectAll, "acSelectAll", QStringLiteral("Alles &markieren"), QStringLiteral("Ctrl+A"),
             QStringLiteral("Markiert alle Fotos des aktuellen Verzeichnisses"), QStringLiteral("edit-select-all"),
             [this] { acSelectAllExecute(); });
  MakeAction(acCut, "acCut", QStringLiteral("&Ausschneiden"), {},
             QStringLiteral("Entfernt die markierten Fotos und kopiert sie in die Zwischenablage"),
             QStringLiteral("edit-cut"), [this] { FTransfer->acCutExecute(); });
  TCommandLock::OffWhenReadOnly(TCommandLock::ChangesFiles(acCut));
  MakeAction(acCopy, "acCopy", QStringLiteral("&Kopieren"), {},
             QStringLiteral("Kopiert die markierten Fotos in die Zwischenablage, die dann mit ") + quote +
                 QStringLiteral("Einfügen") + quote +
                 QStringLiteral(" wieder an der gewünschten Position eingefügt werden können"),
             QStringLiteral("edit-copy"), [this] { FTransfer->acCopyExecute(); });
  TCommandLock::OffWhenReadOnly(acCopy);
  MakeAction(acPaste, "acPaste", QStringLiteral("&Einfügen"), {},
             QStringLiteral("Fügt ausgeschnittene oder kopierte Fotos im aktuellen Verzeichnis wieder ein"),
             QStringLiteral("edit-paste"), [this] { FTransfer->acPasteExecute(); });
  TCommandLock::OffWhenReadOnly(TCommandLock::ChangesFiles(acPaste));
  FCamera->CreateActions(ActionMaker());

  QAction** orders[] = {&acOrder1, &acOrder2, &acOrder3, &acOrder4, &acOrder5};
  static const char* orderNames[] = {"acOrder1", "acOrder2", "acOrder3", "acOrder4", "acOrder5"};
  for (int n = 1; n <= 5; ++n) {
    MakeAction(*orders[n - 1], orderNames[n - 1], QStringLiteral("&%1 Ex. bestellen").arg(n),
               QStringLiteral("Ctrl+%1").arg(n),
               n == 1 ? QStringLiteral("Bestellt 1 Exemplar der aktuell markierten Fotos")
                      : QStringLiteral("Bestellt %1 Exemplare der aktuell markierten Fotos").arg(n),
               {},
             [this, n] { OrderSelection(n); });
    TCommandLock::ChangesFiles(*orders[n - 1]);
  }
  MakeAction(acOrderN, "acOrderN", QStringLiteral("E&xemplare bestellen"), QStringLiteral("Ctrl+0"),
             QStringLiteral("Bestellt eine beliebige Anzahl von Exemplaren der aktuell markierten Fotos"), {},
             [this] { acOrderNExecute(); });
  TCommandLock::ChangesFiles(acOrderN);
  MakeAction(acClearOrders, "acClearOrders", QStringLiteral("&Bestellverzeichnisse säubern..."), {},
             QStringLiteral("Löscht die Fotos einer früheren Bestellung im Bestellverzeichnis"),
             QStringLiteral("edit-clear"),
             [this] { acClearOrdersExecute(); });
  TCommandLock::ChangesFiles(acClearOrders);

  MakeAction(acViewIcons, "acViewIcons", QStringLiteral("&Symbole"), QStringLiteral("Ctrl+6"),
             QStringLiteral("Zeigt die Fotos als große Symbole an"), {},
             [this] { FLayoutControl->acViewIconsExecute(); });
  MakeAction(acViewList, "acViewList", QStringLiteral("&Liste"), QStringLiteral("Ctrl+7"),
             QStringLiteral("Zeigt die Fotos als Liste mit kleinen Symbolen an"), {},
             [this] { FLayoutControl->acViewListExecute(); });
  MakeAction(acViewDetails, "acViewDetails", QStringLiteral("&Details"), QStringLiteral("Ctrl+8"),
             QStringLiteral("Zeigt Informationen über jedes Foto an"), {},
             [this] { FLayoutControl->acViewDetailsExecute(); });
  MakeAction(acViewThumbnails, "acViewThumbnails", QStringLiteral("&Miniaturansicht"), QStringLiteral("Ctrl+9"),
             QStringLiteral("Zeigt die Fotos als Miniaturansichten"), {},
             [this] { FLayoutControl->acViewThumbnailsExecute(); });
  MakeAction(acViewLayoutSmallPreview, "acViewLayoutSmallPreview", QStringLiteral("Layout &1: kleine Vorschau"),
             QStringLiteral("Ctrl+F1"),
             QStringLiteral("Wechselt zum Layout mit kleiner Fotovorschau links unten und großer Dateiauswahl rechts"),
             {},
             [this] { FLayoutControl->acViewLayoutSmallPreviewExecute(); });
  MakeAction(acViewLayoutLargePreview, "acViewLayoutLargePreview", QStringLiteral("Layout &2: große Vorschau"),
             QStringLiteral("Ctrl+F2"),
             QStringLiteral("Wechselt zum Layout mit großer Fotovorschau rechts und kleiner Dateiauswahl links unten"),
             {},
             [this] { FLayoutControl->acViewLayoutLargePreviewExecute(); });
  MakeAction(acViewLayoutNoPreview, "acViewLayoutNoPreview", QStringLiteral("Layout &3: ohne Vorschau"),
             QStringLiteral("Ctrl+F3"), QStringLiteral("Wechselt zum Layout ohne Fotovorschau"), {},
             [this] { FLayoutControl->acViewLayoutNoPreviewExecute(); });
  for (QAction* a : {acViewIcons, acViewList, acViewDetails, acViewThumbnails, acViewLayoutSmallPreview,
                     acViewLayoutLargePreview, acViewLayoutNoPreview})
    a->setCheckable(true);
  MakeAction(acViewDetailsInThumbnail, "acViewDetailsInThumbnail", QStringLiteral("Details &in Miniaturansicht"), {},
             QStringLiteral("Blendet Detailinformationen in die Kacheln der Miniaturansicht ein"), {},
             [this] { FLayoutControl->acViewDetailsInThumbnailExecute(); });
  acViewDetailsInThumbnail->setCheckable(true);
  MakeAction(acViewReadOnly, "acViewReadOnly", QStringLiteral("&Nur-Lesen-Modus"), {},
             QStringLiteral("Schaltet die Bearbeitungsmöglichkeiten (Löschen, Verschieben etc.) für den "
                            "Verzeichnisbaum und die Dateianzeige aus."),
             QStringLiteral("changes-prevent"), [this] { acViewReadOnlyExecute(); });
  acViewReadOnly->setCheckable(true);

  MakeAction(acViewSettings, "acViewSettings", QStringLiteral("&Optionen"), {},
             QStringLiteral("Zeigt die Optionenleiste an bzw. verbirgt sie"), {},
             [this] { acViewSettingsExecute(); });
  MakeAction(acViewToolbar, "acViewToolbar", QStringLiteral("Standard-S&ymbolleiste"), {},
             QStringLiteral("Zeigt die Symbolleiste an bzw. verbirgt sie"), {},
             [this] { acViewToolbarExecute(); });
  MakeAction(acViewNavigation, "acViewNavigation", QStringLiteral("&Navigationsleiste"), {},
             QStringLiteral("Zeigt die Navigationsleiste an bzw. verbirgt sie"), {},
             [this] { acViewNavigationExecute(); });
  MakeAction(acViewEditor, "acViewEditor", QStringLiteral("Daten&bearbeitung"), {},
             QStringLiteral("Zeigt die Datenbearbeitungsleiste des Katalogs an bzw. verbirgt sie"), {},
             [this] { acViewEditorExecute(); });
  MakeAction(acViewOrderBar, "acViewOrderBar", QStringLiteral("Nach&bestellen"), {},
             QStringLiteral("Zeigt die Symbolleiste mit den Nachbestellaktionen an bzw. verbirgt sie"), {},
             [this] { acViewOrderBarExecute(); });
  MakeAction(acMessages, "acMessages", QStringLiteral("M&itteilungen"), {},
             QStringLiteral("Zeigt die Mitteilungsleiste an bzw. verbirgt sie"), {},
             [this] { acMessagesExecute(); });
  MakeAction(acViewFolderDescription, "acViewFolderDescription", QStringLiteral("&Verzeichnis-Beschreibung"), {},
             QStringLiteral("Zeigt die Verzeichnisbeschreibungs-Leiste an bzw. verbirgt sie"), {},
             [this] { acViewFolderDescriptionExecute(); });
  for (QAction* a : {acViewSettings, acViewToolbar, acViewNavigation, acViewEditor, acViewOrderBar, acMessages,
                     acViewFolderDescription})
    a->setCheckable(true);
  MakeAction(acFolderDescription, "acFolderDescription", QStringLiteral("Bearbeiten..."), {},
             QStringLiteral("Beschreibungstext des Verzeichnisses bearbeiten"), QStringLiteral("document-properties"),
             [this] { acFolderDescriptionExecute(); });
  TCommandLock::ChangesFiles(acFolderDescription);
  MakeAction(acViewOptions, "acViewOptions", QStringLiteral("&Einstellungen..."), {},
             QStringLiteral("Öffnet den Dialog mit den Programmeinstellungen"), QStringLiteral("preferences-system"),
             [this] { ExecuteOptions(-1); });
  MakeAction(acSelectDestinationFolder, "acSelectDestinationFolder", QStringLiteral("Zielverzeichnis..."), {},
             QStringLiteral("Wählt das Verzeichnis, in das die Kopien geschrieben werden"),
             QStringLiteral("folder-open"),
             [this] { acSelectDestinationFolderExecute(); });
  MakeAction(acSelectCameraPath, "acSelectCameraPath", QStringLiteral("Kamerapfad..."), {},
             QStringLiteral("Wählt das Verzeichnis der Kamera"), QStringLiteral("folder-open"),
             [this] { acSelectCameraPathExecute(); });
  MakeAction(acPrevFolder, "acPrevFolder", QStringLiteral("&Aufwärts"), {},
             QStringLiteral("Wechselt zum übergeordneten Verzeichnis"), QStringLiteral("go-up"),
             [this] { FNavigationControl->acPrevFolderExecute(); });
  MakeAction(acGoBack, "acGoBack", QStringLiteral("&Zurück"), {}, QStringLiteral("Wechselt zum vorigen Verzeichnis"),
             QStringLiteral("go-previous"),
             [this] { FNavigationControl->acGoBackExecute(); });
  MakeAction(acGoForward, "acGoForward", QStringLiteral("&Vor"), {},
             QStringLiteral("Wechselt zum nächsten Verzeichnis"), QStringLiteral("go-next"),
             [this] { FNavigationControl->acGoForwardExecute(); });
  MakeAction(acClearMessages, "acClearMessages", QStringLiteral("Mitteilungen &löschen"), {},
             QStringLiteral("Löscht die Mitteilungszeilen"), QStringLiteral("edit-clear"),
             [this] { acClearMessagesExecute(); });
  MakeAction(acExportMessages, "acExportMessages", QStringLiteral("&Speichern unter..."), {},
             QStringLiteral("Speichert die Mitteilungen in einer Datei"), QStringLiteral("document-save-as"),
             [this] { acExportMessagesExecute(); });
  MakeAction(acCopyMessages, "acCopyMessages", QStringLiteral("&Kopieren"), {},
             QStringLiteral("Kopiert die Mitteilungen in die Zwischenablage"), QStringLiteral("edit-copy"),
             [this] { acCopyMessagesExecute(); });
  MakeAction(acDbAddFolder, "acDbAddFolder", QStringLiteral("&Verzeichnis katalogisieren"), {},
             QStringLiteral("Fügt alle Dateien des aktuellen Verzeichnisses in den Katalog ein"),
             QStringLiteral("list-add"),
             [this] { FCatalogueControl->acDbAddFolderExecute(); });
  TCommandLock::ChangesFiles(acDbAddFolder);
  MakeAction(acDbEdit, "acDbEdit", QStringLiteral("&Katalog bearbeiten..."), QStringLiteral("Ctrl+K"),
             QStringLiteral("Zeigt den Dialog zum Bearbeiten der Katalogdaten"), QStringLiteral("document-properties"),
             [this] { FCatalogueControl->acDbEditExecute(); });
  TCommandLock::ChangesFiles(acDbEdit);
  MakeAction(acDbRefreshThumbnails, "acDbRefreshThumbnails", QStringLiteral("&Miniaturansichten aktualisieren"),
             QStringLiteral("Ctrl+Q"), QStringLiteral("Baut die Miniaturansichten neu auf"),
             QStringLiteral("view-refresh"), [this] { FCatalogueControl->acDbRefreshThumbnailsExecute(); });
  MakeAction(acBookmarksAdd, "acBookmarksAdd", QStringLiteral("Hin&zufügen"), {},
             QStringLiteral("Fügt das aktuelle Verzeichnis an die Lesezeichenliste an"), QStringLiteral("bookmark-new"),
             [this] { FBookmarkControl->acBookmarksAddExecute(); });
  MakeAction(acBookmarksEdit, "acBookmarksEdit", QStringLiteral("&Bearbeiten..."), {},
             QStringLiteral("Bearbeiten der Lesezeichenliste (Reihenfolge ändern und Lesezeichen löschen)"), {},
             [this] { ExecuteOptions(3); });
  MakeAction(acEditTools, "acEditTools", QStringLiteral("&Bearbeiten..."), {},
             QStringLiteral("Öffnet den Dialog zur Bearbeitung der externen Programme (") + quote +
                 QStringLiteral("Tools") + quote + QStringLiteral(")"),
             QStringLiteral("preferences-other"), [this] { ExecuteOptions(4); });
  MakeAction(acMailFiles, "acMailFiles", QStringLiteral("Als E-&Mail senden"), QStringLiteral("Ctrl+M"),
             QStringLiteral("Versendet die markierten Dateien per E-Mail mit dem voreingestellten Mailprogramm"),
             QStringLiteral("mail-send"),
             [this] { acMailFilesExecute(); });
  acMailFiles->setIconText(QStringLiteral("Mail"));

  acEffects->setIconText(QStringLiteral("Effekte"));

  // Hides the message panel through acMessages under a caption of its own.
  miHideMessages = new QAction(QStringLiteral("&Mitteilungen ausblenden"), this);
  miHideMessages->setObjectName(QStringLiteral("miHideMessages"));
  miHideMessages->setStatusTip(acMessages->statusTip());
  miHideMessages->setEnabled(acMessages->isEnabled());
  connect(acMessages, &QAction::changed, miHideMessages, [this] { miHideMessages->setEnabled(acMessages->isEnabled()); });
  connect(miHideMessages, &QAction::triggered, acMessages, &QAction::trigger);
}

void TwNorbelPixaLumeMain::BuildMenus() {
  tbMenu = new QMenuBar(this);
  tbMenu->setObjectName(QStringLiteral("tbMenu"));
  tbMenu->setWindowTitle(QStringLiteral("Menü"));
  setMenuBar(tbMenu);

  QMenu* file = tbMenu->addMenu(QStringLiteral("&Datei"));
  file->setObjectName(QStringLiteral("tiFile"));
  file->addAction(acViewFile);
  file->addAction(acMailFiles);
  tiSendTo = file->addMenu(QStringLiteral("&Senden an"));
  tiSendTo->setObjectName(QStringLiteral("tbSendTo"));
  file->addSeparator();
  file->addAction(FCamera->acCamera);
  file->addSeparator();
  file->addAction(acExit);

  QMenu* edit = tbMenu->addMenu(QStringLiteral("&Bearbeiten"));
  edit->setObjectName(QStringLiteral("tiEdit"));
  edit->addActions(FBatch->TransformActions());
  edit->addAction(acEffects);
  edit->addSeparator();
  edit->addAction(FBatch->acRename);
  edit->addSeparator();
  edit->addActions({acCut, acCopy, acPaste});
  edit->addSeparator();
  edit->addAction(acSelectAll);

  QMenu* catalogue = tbMenu->addMenu(QStringLiteral("&Katalog"));
  catalogue->setObjectName(QStringLiteral("tiCatalogue"));
  catalogue->addActions({acDbAddFolder, acDbEdit, acDbRefreshThumbnails});

  QMenu* order = tbMenu->addMenu(QStringLiteral("&Nachbestellen"));
  order->setObjectName(QStringLiteral("tiOrder"));
  order->addActions({acOrder1, acOrder2, acOrder3, acOrder4, acOrder5, acOrderN});
  order->addSeparator();
  order->addAction(acClearOrders);

  QMenu* view = tbMenu->addMenu(QStringLiteral("&Ansicht"));
  view->setObjectName(QStringLiteral("tiView"));
  view->addActions({acViewIcons, acViewList, acViewDetails, acViewThumbnails});
  view->addSeparator();
  view->addActions({acViewLayoutSmallPreview, acViewLayoutLargePreview, acViewLayoutNoPreview});
  view->addSeparator();
  view->addActions({acViewDetailsInThumbnail, acViewReadOnly});
  view->addSeparator();
  tiViewToolbars = view->addMenu(QStringLiteral("&Symbolleisten"));
  tiViewToolbars->setObjectName(QStringLiteral("tiViewToolbars"));
  tiViewToolbars->addActions({acViewToolbar, acViewNavigation, acViewSettings, acMessages, acViewEditor,
                              acViewOrderBar, acViewFolderDescription});
  view->addSeparator();
  view->addAction(acViewOptions);

  tiBookmarks = tbMenu->addMenu(QStringLiteral("&Lesezeichen"));
  tiBookmarks->setObjectName(QStringLiteral("tiBookmarks"));
  tiBookmarks->addActions({acBookmarksAdd, acBookmarksEdit});
  tiBookmarks->addSeparator();

  tiTools = tbMenu->addMenu(QStringLiteral("&Tools"));
  tiTools->setObjectName(QStringLiteral("tiTools"));
  tiTools->addAction(acEditTools);
  tiTools->addSeparator();

  QMenu* help = tbMenu->addMenu(QStringLiteral("&Hilfe"));
  help->setObjectName(QStringLiteral("tiHelp"));
  help->addActions({acHomepage, acUpdateCheck, acAbout});

  pmMessages = new QMenu(this);
  pmMessages->setObjectName(QStringLiteral("pmMessages"));
  pmMessages->addActions({acClearMessages, acExportMessages, acCopyMessages});
  pmMessages->addSeparator();
  pmMessages->addAction(miHideMessages);

  pmShellContext = new QMenu(QStringLiteral("F&oto"), this);
  pmShellContext->setObjectName(QStringLiteral("pmShellContext"));
  pmShellContext->addActions(FBatch->TurnActions());
  pmShellContext->addSeparator();
  pmShellContext->addActions({acOrder1, acOrder2, acOrder3, acOrder4, acOrder5, acOrderN});

  pmToolBars = new QMenu(this);
  pmToolBars->setObjectName(QStringLiteral("pmToolBars"));
  pmToolBars->addActions(tiViewToolbars->actions());

  pmNewMenu = new QMenu(QStringLiteral("&Neu"), this);
  pmNewMenu->setObjectName(QStringLiteral("pmNewMenu"));
}

void TwNorbelPixaLumeMain::BuildToolbars() {
  auto makeBar = [this](QToolBar*& bar, const char* name, const QString& caption) {
    bar = new QToolBar(caption, this);
    bar->setObjectName(QLatin1String(name));
    bar->setIconSize(QSize(22, 22));
  };
  makeBar(tbActions, "tbActions", QStringLiteral("Aktionen"));
  tbActions->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  tbActions->addActions(FBatch->TransformActions());
  tbActions->addActions({FBatch->acRename, acEffects});
  tbActions->addSeparator();
  tbActions->addActions({acViewFile, acMailFiles, FCamera->acCamera});

  makeBar(tbNavigate, "tbNavigate", QStringLiteral("Navigation"));
  tbNavigate->addActions({acGoBack, acGoForward, acPrevFolder});
  tbBookmarks = new QToolButton(tbNavigate);
  tbBookmarks->setObjectName(QStringLiteral("tbBookmarks"));
  tbBookmarks->setText(QStringLiteral("&Lesezeichen"));
  tbBookmarks->setStatusTip(QStringLiteral("Zeigt die Liste der Lesezeichen für häufig genutzte Verzeichnisse"));
  tbBookmarks->setIcon(QIcon::hasThemeIcon(QStringLiteral("bookmark-new"))
                           ? QIcon::fromTheme(QStringLiteral("bookmark-new"))
                           : GlyphIcon(QStringLiteral("L"), QStringLiteral("tbBookmarks")));
  tbBookmarks->setMenu(tiBookmarks);
  tbBookmarks->setPopupMode(QToolButton::InstantPopup);
  tbNavigate->addWidget(tbBookmarks);
  tbNavigate->addSeparator();
  tbNavigate->addActions({acCut, acCopy, acPaste});
  tbNavigate->addSeparator();
  tbViewStyle = new QToolButton(tbNavigate);
  tbViewStyle->setObjectName(QStringLiteral("tbViewStyle"));
  tbViewStyle->setText(QStringLiteral("&Ansicht"));
  tbViewStyle->setIcon(GlyphIcon(QStringLiteral("A"), QStringLiteral("tbViewStyle")));
  auto* viewMenu = new QMenu(tbViewStyle);
  viewMenu->addActions({acViewIcons, acViewList, acViewDetails, acViewThumbnails});
  tbViewStyle->setMenu(viewMenu);
  tbViewStyle->setPopupMode(QToolButton::InstantPopup);
  tbNavigate->addWidget(tbViewStyle);

  makeBar(tbOrderFiles, "tbOrderFiles", QStringLiteral("Nachbestellen"));
  tbOrderFiles->addActions({acOrder1, acOrder2, acOrder3, acOrder4, acOrder5, acOrderN});

  makeBar(tbFolder, "tbFolder", QStringLiteral("Aktuelles Verzeichnis"));
  txFolderDescription = new QLabel(tbFolder);
  txFolderDescription->setObjectName(QStringLiteral("txFolderDescription"));
  tbFolder->addWidget(txFolderDescription);
  tbFolder->addSeparator();
  tbFolder->addAction(acFolderDescription);
  if (QWidget* button = tbFolder->widgetForAction(acFolderDescription))
    button->setObjectName(QStringLiteral("tbFolderDescription"));
  tbFolder->setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);

  addToolBar(Qt::TopToolBarArea, tbActions);
  addToolBarBreak(Qt::TopToolBarArea);
  addToolBar(Qt::TopToolBarArea, tbNavigate);
  addToolBar(Qt::TopToolBarArea, tbOrderFiles);
  addToolBar(Qt::TopToolBarArea, tbFolder);
  tbFolder->hide();
}

void TwNorbelPixaLumeMain::KeepMenuLetters() {
  // A button whose caption marks a menu's letter ("&Ansicht", "&Lesezeichen"
  // on the navigation bar, "&Kopie erstellen in:" on the settings panel)
  // would share Alt+letter with the menu, and the first press would only
  // move the focus to it. The caption stays; the letter opens the menu.
  QList<QKeySequence> letters;
  for (QAction* menu : tbMenu->actions())
    if (const QKeySequence letter = QKeySequence::mnemonic(menu->text()); !letter.isEmpty()) letters << letter;
  for (QAbstractButton* button : findChildren<QAbstractButton*>())
    if (!button->shortcut().isEmpty() && letters.contains(button->shortcut())) button->setShortcut(QKeySequence());
}

QMenu* TwNorbelPixaLumeMain::createPopupMenu() {
  auto* menu = new QMenu(this);
  menu->addActions(pmToolBars->actions());
  tiViewToolbarsPopup();  // the toolbar list's checks, as when its sub-menu opens
  return menu;
}
