/*
 * Holds a static table of German and English texts keyed by form and key. Each TkxTranslator
 * registers itself in the process-wide list when it is built and leaves it when destroyed. Loaded
 * copies the list's language into the translator by name. Text looks entries up in the table, and
 * InstallGermanQtTranslations sets the default locale and installs Qt's German base texts once per
 * run.
 */
#include "components/translator.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {
struct TranslatedText {
  const char* form;
  const char* key;
  const char16_t* german;
  const char16_t* english;
};

const TranslatedText kTexts[] = {
    {"TwKxMessage", "BtnYes", u"&Ja", u"&Yes"},
    {"TwKxMessage", "BtnNo", u"&Nein", u"&No"},
    {"TwKxMessage", "BtnOk", u"Ok", u"Ok"},
    {"TwKxMessage", "BtnCancel", u"Abbrechen", u"Cancel"},
    {"TwKxMessage", "BtnAbort", u"Abbruch", u"Abort"},
    {"TwKxMessage", "BtnRetry", u"&Wiederholen", u"&Retry"},
    {"TwKxMessage", "BtnIgnore", u"&Ignorieren", u"&Ignore"},
    {"TwKxMessage", "BtnAll", u"&Alle", u"&All"},
    {"TwKxMessage", "BtnNoToAll", u"Nein für alle", u"No for all"},
    {"TwKxMessage", "BtnYesToAll", u"Ja für alle", u"Yes for all"},
    {"TwKxMessage", "BtnHelp", u"&Hilfe", u"Help"},
    {"TwKxMessage", "Warning", u"Warnung", u"Warning"},
    {"TwKxMessage", "Error", u"Fehler", u"Error"},
    {"TwKxMessage", "Information", u"Information", u"Information"},
    {"TwKxMessage", "Confirmation", u"Bestätigung", u"Confirmation"},
    {"TwKxMessage", "Custom", u"Nachricht", u"Message"},
    {"TwKxMessage", "txParameter", u"&Wert:", u"&Value:"},
    {"TwNorbelAbout", "About", u"Info über", u"About"},
    {"TwNorbelAbout", "Freeware", u"", u""},
};
}  // namespace

// Only indices 0 and 1 have names; SetLanguage finds an index by looping over these two.
void TkxTranslatorList::LanguageName(quint8 index, QString& name) {
  if (index == 0) name = QStringLiteral("Deutsch");
  else if (index == 1) name = QStringLiteral("English");
}

QString TkxTranslatorList::CurrentLanguageName() const {
  QString name;
  LanguageName(FLanguageIndex, name);
  return name;
}

void TkxTranslatorList::AddTranslator(TkxTranslator* translator) { FTranslators.append(translator); }

void TkxTranslatorList::RemoveTranslator(TkxTranslator* translator) { FTranslators.removeAll(translator); }

TkxTranslatorList& TranslatorList() {
  static TkxTranslatorList list;
  return list;
}

// The list holds raw pointers, so the destructor must remove this entry.
TkxTranslator::TkxTranslator(const QString& form) : FForm(form) { TranslatorList().AddTranslator(this); }

TkxTranslator::~TkxTranslator() {
  if (TranslatorList().Contains(this)) TranslatorList().RemoveTranslator(this);
}

// Goes through the name: with list index 2 the name stays "", SetLanguage returns false and the
// translator keeps its language.
void TkxTranslator::Loaded() { SetLanguage(TranslatorList().CurrentLanguageName()); }

bool TkxTranslator::SetLanguage(const QString& name) {
  for (quint8 i = 0; i < 2; ++i) {
    QString n;
    TkxTranslatorList::LanguageName(i, n);
    if (n == name) {
      FLanguage = i;
      return true;
    }
  }
  return false;
}

QString TkxTranslator::Language() const {
  QString name;
  TkxTranslatorList::LanguageName(FLanguage, name);
  return name;
}

// Linear scan in which the first entry matching both form and key wins; any language index other
// than 0 gives the English column.
QString TkxTranslator::Text(const QString& key) const {
  for (const TranslatedText& t : kTexts)
    if (FForm == QLatin1String(t.form) && key == QLatin1String(t.key))
      return QString::fromUtf16(FLanguage == 0 ? t.german : t.english);
  return QString();
}

bool InstallGermanQtTranslations() {
  const QLocale system = QLocale::system();
  // A German system locale such as de_AT is kept; a French one becomes de_DE. This runs on every
  // call, even without an application.
  QLocale::setDefault(system.language() == QLocale::German ? system : QLocale(QLocale::German, QLocale::Germany));
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return false;
  // Once per run: the translators live as long as the application.
  static QTranslator* qtbase = nullptr;
  // When loading fails qtbase stays null, so a later call tries again.
  if (qtbase) return true;
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  // The application is the parent, so it frees the translator; the delete below covers the failed
  // load.
  auto* base = new QTranslator(app);
  if (!base->load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
    delete base;
    return false;
  }
  QCoreApplication::installTranslator(base);
  qtbase = base;
  return true;
}
