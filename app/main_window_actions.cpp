// The commands of the main window: the window's own actions with caption,
// shortcut, hint and icon, the controllers' actions made through
// ActionMaker (each controller owns its handlers), and the menus and
// toolbars that show them all.
#include "app/main_window.h"

#include "app/batch_controller.h"
#include "app/bookmarks_controller.h"
#include "app/camera_controller.h"
#include "app/catalogue_controller.h"
#include "app/folder_description_controller.h"
#include "app/glyph_icon.h"
#include "app/mail_controller.h"
#include "app/navigation_controller.h"
#include "app/orders_controller.h"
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

// Makes one window command and returns it, also writing it into field so the caller's member
// points at it. Each action is parented to the window, named after name, and gets its handler
// wrapped so that errors are shown rather than propagated. An empty shortcut leaves the action
// without one.
QAction* TwNorbelPixaLumeMain::MakeAction(QAction*& field, const char* name, const QString& caption,
                                          const QString& shortcut, const QString& hint, const QString& iconName,
                                          std::function<void()> handler) {
  // The window owns the action, so it is deleted with the window and never by the controller that
  // asked for it.
  auto* action = new QAction(caption, this);
  action->setObjectName(QLatin1String(name));
  // PortableText reads the string in Qt's English key names, so "Ctrl+E" or "F9" parses the same
  // in any locale.
  if (!shortcut.isEmpty()) action->setShortcut(QKeySequence(shortcut, QKeySequence::PortableText));
  action->setStatusTip(hint);
  // The object name doubles as the seed for the fallback icon, so each action keeps its own
  // generated icon even when captions repeat.
  action->setIcon(ActionIcon(iconName, caption, QLatin1String(name)));
  // An exception that ends a command shows its message once; the program goes on.
  connect(action, &QAction::triggered, this, [handler = std::move(handler)] { RunShowingErrors(handler); });
  // alActions gathers every action made through this method, the controllers' ones included, in
  // the order CreateActions makes them.
  alActions << action;
  // Adding the action to the window keeps its shortcut live even when the action sits only on a
  // hidden bar such as tbFolder.
  addAction(action);
  field = action;
  return action;
}

// Hands controllers a maker bound to this window, so their actions get the same icon, shortcut and
// error handling as the window's own. The lambda captures this and must not be kept past the
// window's lifetime.
TActionMaker TwNorbelPixaLumeMain::ActionMaker() {
  return [this](const char* Name, const QString& Caption, const QString& Shortcut, const QString& Hint,
                const QString& IconName, std::function<void()> Handler) {
    // This local only satisfies MakeAction's reference parameter; the controller keeps the
    // returned pointer itself.
    QAction* action = nullptr;
    return MakeAction(action, Name, Caption, Shortcut, Hint, IconName, std::move(Handler));
  };
}

// An action that changes files (or starts a command that does) is flagged
// as it is made: the command runner switches it off while a command runs.
void TwNorbelPixaLumeMain::CreateActions() {
  MakeAction(acExit, "acExit", QStringLiteral("&Beenden"), {}, QStringLiteral("Beendet das Programm"),
             QStringLiteral("application-exit"), [this] { acExitExecute(); });
  MakeAction(acViewFile, "acViewFile", QStringLiteral("B&ildbetrachter..."), QStringLiteral("F9"),
             QStringLiteral("Zeigt die markierten Fotos im Bildbetrachter an"), QStringLiteral("image-x-generic"),
             [this] { acViewFileExecute(); });
  TCommandRunner::ChangesFiles(acViewFile);
  // The icon text is what tbActions shows beside the icon, since that bar uses
  // ToolButtonTextBesideIcon: "Anzeige" instead of "B&ildbetrachter...".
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

  // Each controller must already be constructed here; its actions are inserted between the
  // window's own so alActions keeps this mixed order.
  FBatch->CreateActions(ActionMaker());
  MakeAction(acEffects, "acEffects", QStringLiteral("E&ffekte..."), QStringLiteral("Ctrl+E"),
             QStringLiteral("Wendet einen Effekt auf das markierte Foto an"), QStringLiteral("applications-graphics"),
             [this] { acEffectsExecute(); });
  TCommandRunner::ChangesFiles(acEffects);
  MakeAction(acSelectAll, "acSelectAll", QStringLiteral("Alles &markieren"), QStringLiteral("Ctrl+A"),
             QStringLiteral("Markiert alle Fotos des aktuellen Verzeichnisses"), QStringLiteral("edit-select-all"),
             [this] { acSelectAllExecute(); });
  FTransfer->CreateActions(ActionMaker());
  FCamera->CreateActions(ActionMaker());

  FOrders->CreateActions(ActionMaker());

  FLayoutControl->CreateActions(ActionMaker());
  MakeAction(acViewReadOnly, "acViewReadOnly", QStringLiteral("&Nur-Lesen-Modus"), {},
             QStringLiteral("Schaltet die Bearbeitungsmöglichkeiten (Löschen, Verschieben etc.) für den "
                            "Verzeichnisbaum und die Dateianzeige aus."),
             QStringLiteral("changes-prevent"), [this] { acViewReadOnlyExecute(); });
  // Qt flips the check state on each trigger before emitting triggered, so the menu entry shows
  // the mode as it now is.
  acViewReadOnly->setCheckable(true);

  FFolderDescriptions->CreateActions(ActionMaker());
  MakeAction(acViewOptions, "acViewOptions", QStringLiteral("&Einstellungen..."), {},
             QStringLiteral("Öffnet den Dialog mit den Programmeinstellungen"), QStringLiteral("preferences-system"),
             [this] { ExecuteOptions(-1); });
  FNavigationControl->CreateActions(ActionMaker());
  FMessageLogControl->CreateActions(ActionMaker());
  FCatalogueControl->CreateActions(ActionMaker());
  FBookmarkControl->CreateActions(ActionMaker());
  FMail->CreateActions(ActionMaker());

  // Gives the toolbar the short label "Effekte" in place of the caption "E&ffekte...".
  acEffects->setIconText(QStringLiteral("Effekte"));

  // Hides the message panel through acMessages under a caption of its own.
  miHideMessages = new QAction(QStringLiteral("&Mitteilungen ausblenden"), this);
  miHideMessages->setObjectName(QStringLiteral("miHideMessages"));
  // acMessages comes from FLayoutControl->CreateActions above; reading it earlier would give a
  // pointer not yet set.
  QAction* acMessages = FLayoutControl->acMessages;
  miHideMessages->setStatusTip(acMessages->statusTip());
  // miHideMessages has no handler of its own and is not made through MakeAction, so it is not in
  // alActions and has no shortcut or icon; triggering it simply triggers acMessages.
  connect(miHideMessages, &QAction::triggered, acMessages, &QAction::trigger);
}

// Must run after CreateActions, since every action pointer read here is set there; BuildToolbars
// and KeepMenuLetters rely on the menus made here.
void TwNorbelPixaLumeMain::BuildMenus() {
  tbMenu = new QMenuBar(this);
  tbMenu->setObjectName(QStringLiteral("tbMenu"));
  tbMenu->setWindowTitle(QStringLiteral("Menü"));
  setMenuBar(tbMenu);

  QMenu* file = tbMenu->addMenu(QStringLiteral("&Datei"));
  file->setObjectName(QStringLiteral("tiFile"));
  file->addAction(acViewFile);
  file->addAction(FMail->acMailFiles);
  // The "Senden an" sub-menu is created empty; nothing is added to it in this method.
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
  edit->addActions({FTransfer->acCut, FTransfer->acCopy, FTransfer->acPaste});
  edit->addSeparator();
  edit->addAction(acSelectAll);

  QMenu* catalogue = tbMenu->addMenu(QStringLiteral("&Katalog"));
  catalogue->setObjectName(QStringLiteral("tiCatalogue"));
  catalogue->addActions(
      {FCatalogueControl->acDbAddFolder, FCatalogueControl->acDbEdit, FCatalogueControl->acDbRefreshThumbnails});

  QMenu* order = tbMenu->addMenu(QStringLiteral("&Nachbestellen"));
  order->setObjectName(QStringLiteral("tiOrder"));
  // The same order actions appear here, in pmShellContext and on tbOrderFiles; one QAction in
  // several widgets keeps their enabled and checked states in step.
  order->addActions(FOrders->OrderActions());
  order->addSeparator();
  order->addAction(FOrders->acClearOrders);

  QMenu* view = tbMenu->addMenu(QStringLiteral("&Ansicht"));
  view->setObjectName(QStringLiteral("tiView"));
  view->addActions(FLayoutControl->ViewStyleActions());
  view->addSeparator();
  view->addActions(FLayoutControl->LayoutActions());
  view->addSeparator();
  view->addActions({FLayoutControl->acViewDetailsInThumbnail, acViewReadOnly});
  view->addSeparator();
  tiViewToolbars = view->addMenu(QStringLiteral("&Symbolleisten"));
  tiViewToolbars->setObjectName(QStringLiteral("tiViewToolbars"));
  tiViewToolbars->addActions(FLayoutControl->ToolbarActions());
  view->addSeparator();
  view->addAction(acViewOptions);

  // tiBookmarks and tiTools end with a separator and nothing after it in this method; tiBookmarks
  // is also the menu of the tbBookmarks button.
  tiBookmarks = tbMenu->addMenu(QStringLiteral("&Lesezeichen"));
  tiBookmarks->setObjectName(QStringLiteral("tiBookmarks"));
  tiBookmarks->addActions({FBookmarkControl->acBookmarksAdd, FBookmarkControl->acBookmarksEdit});
  tiBookmarks->addSeparator();

  tiTools = tbMenu->addMenu(QStringLiteral("&Tools"));
  tiTools->setObjectName(QStringLiteral("tiTools"));
  tiTools->addAction(FBookmarkControl->acEditTools);
  tiTools->addSeparator();

  QMenu* help = tbMenu->addMenu(QStringLiteral("&Hilfe"));
  help->setObjectName(QStringLiteral("tiHelp"));
  help->addActions({acHomepage, acUpdateCheck, acAbout});

  // These popup menus are parented to the window but not put on the menu bar; pmNewMenu is left
  // empty here.
  pmMessages = new QMenu(this);
  pmMessages->setObjectName(QStringLiteral("pmMessages"));
  pmMessages->addActions(FMessageLogControl->Actions());
  pmMessages->addSeparator();
  pmMessages->addAction(miHideMessages);

  pmShellContext = new QMenu(QStringLiteral("F&oto"), this);
  pmShellContext->setObjectName(QStringLiteral("pmShellContext"));
  pmShellContext->addActions(FBatch->TurnActions());
  pmShellContext->addSeparator();
  pmShellContext->addActions(FOrders->OrderActions());

  pmToolBars = new QMenu(this);
  pmToolBars->setObjectName(QStringLiteral("pmToolBars"));
  // This copies tiViewToolbars's action list as it is now; actions added to that sub-menu later do
  // not appear in pmToolBars.
  pmToolBars->addActions(tiViewToolbars->actions());

  pmNewMenu = new QMenu(QStringLiteral("&Neu"), this);
  pmNewMenu->setObjectName(QStringLiteral("pmNewMenu"));
}

// Must run after BuildMenus, because tbBookmarks takes tiBookmarks as its menu.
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
  tbActions->addActions({acViewFile, FMail->acMailFiles, FCamera->acCamera});

  makeBar(tbNavigate, "tbNavigate", QStringLiteral("Navigation"));
  tbNavigate->addActions(
      {FNavigationControl->acGoBack, FNavigationControl->acGoForward, FNavigationControl->acPrevFolder});
  // With InstantPopup a click only opens tiBookmarks; the button has no action of its own. The one
  // QMenu serves both the menu bar and this button.
  tbBookmarks = new QToolButton(tbNavigate);
  tbBookmarks->setObjectName(QStringLiteral("tbBookmarks"));
  tbBookmarks->setText(QStringLiteral("&Lesezeichen"));
  tbBookmarks->setStatusTip(QStringLiteral("Zeigt die Liste der Lesezeichen für häufig genutzte Verzeichnisse"));
  // The same fallback as ActionIcon, but the glyph is drawn from "L" with the button's own seed.
  tbBookmarks->setIcon(QIcon::hasThemeIcon(QStringLiteral("bookmark-new"))
                           ? QIcon::fromTheme(QStringLiteral("bookmark-new"))
                           : GlyphIcon(QStringLiteral("L"), QStringLiteral("tbBookmarks")));
  tbBookmarks->setMenu(tiBookmarks);
  tbBookmarks->setPopupMode(QToolButton::InstantPopup);
  tbNavigate->addWidget(tbBookmarks);
  tbNavigate->addSeparator();
  tbNavigate->addActions({FTransfer->acCut, FTransfer->acCopy, FTransfer->acPaste});
  tbNavigate->addSeparator();
  tbViewStyle = new QToolButton(tbNavigate);
  tbViewStyle->setObjectName(QStringLiteral("tbViewStyle"));
  tbViewStyle->setText(QStringLiteral("&Ansicht"));
  tbViewStyle->setIcon(GlyphIcon(QStringLiteral("A"), QStringLiteral("tbViewStyle")));
  // The view-style menu is a child of its button and is deleted with it; it shares
  // ViewStyleActions with the "Ansicht" menu.
  auto* viewMenu = new QMenu(tbViewStyle);
  viewMenu->addActions(FLayoutControl->ViewStyleActions());
  tbViewStyle->setMenu(viewMenu);
  tbViewStyle->setPopupMode(QToolButton::InstantPopup);
  tbNavigate->addWidget(tbViewStyle);

  makeBar(tbOrderFiles, "tbOrderFiles", QStringLiteral("Nachbestellen"));
  tbOrderFiles->addActions(FOrders->OrderActions());

  makeBar(tbFolder, "tbFolder", QStringLiteral("Aktuelles Verzeichnis"));
  txFolderDescription = new QLabel(tbFolder);
  txFolderDescription->setObjectName(QStringLiteral("txFolderDescription"));
  tbFolder->addWidget(txFolderDescription);
  tbFolder->addSeparator();
  tbFolder->addAction(FFolderDescriptions->acFolderDescription);
  // widgetForAction returns the tool button Qt made for the action, or null if there is none; the
  // check keeps a null from being named.
  if (QWidget* button = tbFolder->widgetForAction(FFolderDescriptions->acFolderDescription))
    button->setObjectName(QStringLiteral("tbFolderDescription"));
  // tbFolder holds a label beside its button, so it is kept to horizontal areas.
  tbFolder->setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);

  addToolBar(Qt::TopToolBarArea, tbActions);
  // The break leaves tbActions alone on the first row; the three bars after it share the next one.
  addToolBarBreak(Qt::TopToolBarArea);
  addToolBar(Qt::TopToolBarArea, tbNavigate);
  addToolBar(Qt::TopToolBarArea, tbOrderFiles);
  addToolBar(Qt::TopToolBarArea, tbFolder);
  // tbFolder is placed in the layout but starts hidden, so it has its spot once it is shown.
  tbFolder->hide();
}

void TwNorbelPixaLumeMain::KeepMenuLetters() {
  // A button whose caption marks a menu's letter ("&Ansicht", "&Lesezeichen"
  // on the navigation bar, "&Kopie erstellen in:" on the settings panel)
  // would share Alt+letter with the menu, and the first press would only
  // move the focus to it. The caption stays; the letter opens the menu.
  QList<QKeySequence> letters;
  // QKeySequence::mnemonic gives Alt plus the letter after '&', or an empty sequence for a caption
  // without one: "&Ansicht" gives Alt+A, so tbViewStyle's own Alt+A is cleared.
  for (QAction* menu : tbMenu->actions())
    if (const QKeySequence letter = QKeySequence::mnemonic(menu->text()); !letter.isEmpty()) letters << letter;
  // findChildren searches the whole widget tree, toolbar buttons included, but only buttons that
  // exist when this runs; a button made later keeps its letter.
  for (QAbstractButton* button : findChildren<QAbstractButton*>())
    if (!button->shortcut().isEmpty() && letters.contains(button->shortcut())) button->setShortcut(QKeySequence());
}

// Qt calls this for the context menu of the tool bars; each call builds a new menu, which the
// caller takes.
QMenu* TwNorbelPixaLumeMain::createPopupMenu() {
  auto* menu = new QMenu(this);
  // The entries are pmToolBars's copy of the toolbar toggles, the same QAction objects as in the
  // Symbolleisten sub-menu, so checking one updates both.
  menu->addActions(pmToolBars->actions());
  FLayoutControl->tiViewToolbarsPopup();  // the toolbar list's checks, as when its sub-menu opens
  return menu;
}
