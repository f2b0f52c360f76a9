// The library dialogs' languages: a static table of German and English texts,
// one translator per dialog form, and one process-wide language index (German,
// 0, for the whole run of the program).
#pragma once

#include <QString>
#include <QVector>

class TkxTranslator;

// The live translators and the language index (0 German, 1 English).
class TkxTranslatorList {
 public:
  // "Deutsch" for 0, "English" for 1; any other index leaves name unchanged.
  static void LanguageName(quint8 index, QString& name);
  quint8 LanguageIndex() const { return FLanguageIndex; }
  QString CurrentLanguageName() const;
  void AddTranslator(TkxTranslator* translator);
  void RemoveTranslator(TkxTranslator* translator);
  bool Contains(const TkxTranslator* translator) const { return FTranslators.contains(translator); }
  // The program never changes it; tests use it to see the English texts.
  void SetLanguageIndex(quint8 index) { FLanguageIndex = index; }

 private:
  QVector<const TkxTranslator*> FTranslators;
  quint8 FLanguageIndex = 0;
};

// The one instance.
TkxTranslatorList& TranslatorList();

// The texts of one form ("TwKxMessage", "TwNorbelAbout"), keyed as the form keys them.
class TkxTranslator {
 public:
  explicit TkxTranslator(const QString& form);
  ~TkxTranslator();
  TkxTranslator(const TkxTranslator&) = delete;
  TkxTranslator& operator=(const TkxTranslator&) = delete;

  // Switches to the list's current language.
  void Loaded();
  // By name ("Deutsch" or "English"); false (language kept) for any other name.
  bool SetLanguage(const QString& name);
  QString Language() const;
  // The text of key in the current language; empty for an unknown key.
  QString Text(const QString& key) const;

 private:
  QString FForm;
  quint8 FLanguage = 0;
};

// Qt's own texts in German: loads "qtbase_de" from Qt's translations folder
// into the application (once per run), and makes the
// default locale the user's one when its language is German, "de_DE"
// otherwise, so that dates, times, numbers and sizes match the German
// program. True when Qt's German translation was found and installed.
bool InstallGermanQtTranslations();
