// The camera fetch over a fake camera folder and a target folder in a
// temporary folder, with the questions, progress, dialog and message panel
// scripted.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <deque>
#include <string>
#include <vector>

#include "app/core/camera_fetch.h"
#include "tests/app/native_files.h"

namespace {

// One object serves all four interfaces the fetch takes: the questions, the progress, the folder
// and the message log. Each call is recorded in order, so the tests can check both what was done
// and in which sequence. Questions are answered from Answers.
class TFetchRecorder : public TCommandPrompter,
                       public TCameraFetchProgress,
                       public TCameraFetchFolder,
                       public TCommandMessageLog {
 public:
  struct Question {
    QString Headline, Text;
    TMessageButtons Buttons;
  };
  std::vector<Question> Questions;
  std::deque<int> Answers;  // in turn; mrYes when empty
  std::vector<std::string> Events;
  QStringList Messages;
  std::vector<int> Positions, Percents;
  QStringList Files, Statuses;
  int Max = -1;
  int CancelAfter = -1;  // the cancel button is "pressed" during this many-th message run
  // Counts the calls to ProcessMessages. Cancelled compares this count with CancelAfter.
  int MessageRuns = 0;
  bool DialogOpen = false;

  // The message kind is ignored. Each question pops the next scripted answer, so a test that
  // scripts nothing agrees to every question.
  int ShowMessage(const QString& Headline, const QString& Text, TMessageKind, TMessageButtons Buttons) override {
    Questions.push_back({Headline, Text, Buttons});
    Events.push_back("ask");
    if (Answers.empty()) return mrYes;
    const int a = Answers.front();
    Answers.pop_front();
    return a;
  }
  void SetProgressMax(int M) override { Max = M; }
  void SetProgressPosition(int P) override { Positions.push_back(P); }
  void SetStatusText(const QString& T) override { Statuses << T; }
  // The EXPECT checks in OpenDialog, SetCurrentFile and FreeDialog require one open before any
  // current file is set. They also require one matching free, with no second open in between.
  void OpenDialog() override {
    EXPECT_FALSE(DialogOpen);
    DialogOpen = true;
    Events.push_back("open dialog");
  }
  void SetCurrentFile(const QString& F) override {
    EXPECT_TRUE(DialogOpen);
    Files << F;
  }
  void SetDialogProgress(int P) override { Percents.push_back(P); }
  void ProcessMessages() override { ++MessageRuns; }
  // With CancelAfter 2 this is false after the first message run (1 < 2) and true from the second
  // run on. The default of -1 never cancels.
  bool Cancelled() const override { return CancelAfter >= 0 && MessageRuns >= CancelAfter; }
  void FreeDialog() override {
    EXPECT_TRUE(DialogOpen);
    DialogOpen = false;
    Events.push_back("free dialog");
  }
  void RebuildList() override { Events.push_back("rebuild"); }
  void CatalogueCurrentFolder() override { Events.push_back("catalogue"); }
  void ClearMessages() override { Messages.clear(); }
  void AddMessage(const QString& T) override { Messages << T; }
};

class CameraFetchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    // The canonical path has no symbolic links in it, so the expected paths built from Camera and
    // Target can be compared as plain strings with the paths the fetch reports.
    const QString root = QDir(FDir.path()).canonicalPath();
    QDir(root).mkpath("DCIM");
    QDir(root).mkpath("Fotos");
    Camera = root + "/DCIM";
    Target = root + "/Fotos";
    Settings.CameraFolder = Camera;
    Settings.TargetFolder = Target;
  }

  static void Write(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(data);
  }
  static QByteArray Read(const QString& path) {
    QFile f(path);
    // A file that cannot be opened reads as "<missing>" rather than as empty, so a missing target
    // file fails a content check visibly instead of matching an empty expectation.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }
  void OnCamera(const QStringList& names) {
    // Each photo's content is "camera " plus its own name, so reading a target file shows which
    // camera file landed there and whether an older file was overwritten.
    for (const QString& n : names) Write(Camera + "/" + n, "camera " + n.toUtf8());
  }
  TCameraFetchResult Fetch(bool Ask = false) {
    // The fixture's recorder is passed for all four roles. Each call builds a new fetch over the
    // current Settings. Ask is the "ask before copying" flag.
    TCameraFetch fetch(R, R, R, R);
    return fetch.FetchFromCamera(Settings, Ask);
  }
  QString C(const QString& n) const { return Camera + "/" + n; }
  QString T(const QString& n) const { return Target + "/" + n; }

  QTemporaryDir FDir;
  QString Camera, Target;
  TCameraFetchSettings Settings;
  TFetchRecorder R;
};

TEST_F(CameraFetchTest, CollectsPhotosDirectlyInTheFolderInCaseBlindNameOrder) {
  // Only .jpg, .jpeg and .png count, in any case, so notes.txt and e.jpgx are left out. The dot
  // file .thumb.jpg is left out too, and so is secret.jpg, because the .hidden file written below
  // names it.
  OnCamera({"IMG_0002.JPG", "img_0001.jpg", "c.jpeg", "d.Png", "notes.txt", ".thumb.jpg", "secret.jpg", "e.jpgx"});
  // Folders are never collected, even with a photo's extension. Nothing is collected from
  // subfolders either.
  QDir(Camera).mkpath("sub.jpg");  // a folder with a photo's name
  QDir(Camera).mkpath("sub");
  Write(Camera + "/sub/x.jpg", "x");
  Write(Camera + "/.hidden", "secret.jpg\n");
  // The order ignores case: c, d, img_0001, IMG_0002, even though the uppercase name would sort
  // first by bytes.
  EXPECT_EQ(CollectCameraPhotos(Camera),
            (QStringList{C("c.jpeg"), C("d.Png"), C("img_0001.jpg"), C("IMG_0002.JPG")}));
  // A trailing slash on the folder does not change the paths in the result.
  EXPECT_EQ(CollectCameraPhotos(Camera + "/"), CollectCameraPhotos(Camera));
}

TEST_F(CameraFetchTest, CopyModeByHandAsksNothingAndLeavesTheCameraAlone) {
  OnCamera({"IMG_0002.JPG", "img_0001.jpg", "IMG_0003.jpg"});
  const TCameraFetchResult r = Fetch(false);
  EXPECT_EQ(r.Outcome, TCameraFetchOutcome::Done);
  EXPECT_EQ(r.Copied, 3);
  EXPECT_TRUE(R.Questions.empty());
  for (const QString n : {"img_0001.jpg", "IMG_0002.JPG", "IMG_0003.jpg"}) {
    EXPECT_EQ(Read(T(n)), "camera " + n.toUtf8());
    EXPECT_TRUE(QFileInfo::exists(C(n)));
  }
  EXPECT_EQ(R.Messages, (QStringList{"Kopiere " + C("img_0001.jpg") + " nach " + T("img_0001.jpg"),
                                     "Kopiere " + C("IMG_0002.JPG") + " nach " + T("IMG_0002.JPG"),
                                     "Kopiere " + C("IMG_0003.jpg") + " nach " + T("IMG_0003.jpg")}));
  EXPECT_EQ(R.Max, 3);
  // The progress position rises once per photo to the count, 3, and is reset to 0 at the end.
  EXPECT_EQ(R.Positions, (std::vector<int>{0, 1, 2, 3, 0}));
  // The share handled before each photo: never 100.
  EXPECT_EQ(R.Percents, (std::vector<int>{0, 33, 67}));
  EXPECT_EQ(R.Files, (QStringList{C("img_0001.jpg"), C("IMG_0002.JPG"), C("IMG_0003.jpg")}));
  EXPECT_EQ(R.Statuses.first(), "Verarbeite " + C("img_0001.jpg") + "...");
  EXPECT_EQ(R.Statuses.last(), "");
  // The recorder's messages are processed once per photo.
  EXPECT_EQ(R.MessageRuns, 3);
  // There is no "ask" because copy mode without Ask asks nothing. There is no "catalogue" because
  // ScanCamera is off.
  EXPECT_EQ(R.Events, (std::vector<std::string>{"open dialog", "free dialog", "rebuild"}));
}

TEST_F(CameraFetchTest, MoveLeavingTheLastPhotoDeletesOnlyAfterEachCopy) {
  OnCamera({"a.jpg", "b.jpg", "c.jpg"});
  Settings.MoveFromCamera = true;
  // The last photo in order, c.jpg, is still copied but is never deleted from the camera.
  Settings.LeaveLastFoto = true;
  Settings.ScanCamera = true;
  const TCameraFetchResult r = Fetch(false);
  EXPECT_EQ(r.Outcome, TCameraFetchOutcome::Done);
  ASSERT_EQ(R.Questions.size(), 1u);  // move mode always asks first
  EXPECT_EQ(R.Questions[0].Headline, "Achtung - Dateien werden von der Kamera gelöscht!");
  EXPECT_EQ(R.Questions[0].Text,
            "Es werden jetzt alle Dateien von der Kamera in das aktuelle Verzeichnis verschoben.\n\n"
            "Wollen Sie die Aktion jetzt durchführen?");
  EXPECT_EQ(R.Questions[0].Buttons, mbsYesNo);
  EXPECT_EQ(R.Messages, (QStringList{"Kopiere " + C("a.jpg") + " nach " + T("a.jpg"), "Lösche " + C("a.jpg"),
                                     "Kopiere " + C("b.jpg") + " nach " + T("b.jpg"), "Lösche " + C("b.jpg"),
                                     "Kopiere " + C("c.jpg") + " nach " + T("c.jpg"),
                                     "Belasse " + C("c.jpg") + " auf Kamera"}));
  EXPECT_EQ(QDir(Camera).entryList(QDir::Files), QStringList{"c.jpg"});
  for (const QString n : {"a.jpg", "b.jpg", "c.jpg"}) EXPECT_EQ(Read(T(n)), "camera " + n.toUtf8());
  // "catalogue" comes last here because ScanCamera is on.
  EXPECT_EQ(R.Events, (std::vector<std::string>{"ask", "open dialog", "free dialog", "rebuild", "catalogue"}));
}

TEST_F(CameraFetchTest, OpeningQuestionEndsOnlyOnNo) {
  struct Case {
    bool Move, Ask;
    int Answer;
    size_t Questions;
    TCameraFetchOutcome Outcome;
    const char* Headline;
  };
  // In copy mode without Ask, no question is shown, so the scripted mrNo is never read. Only mrNo
  // declines; mrCancel goes on as a yes. Move mode asks even when Ask is false.
  const Case cases[] = {
      {false, false, mrNo, 0, TCameraFetchOutcome::Done, nullptr},
      {false, true, mrYes, 1, TCameraFetchOutcome::Done, "Dateien von der Kamera kopieren!"},
      {false, true, mrNo, 1, TCameraFetchOutcome::Declined, "Dateien von der Kamera kopieren!"},
      {false, true, mrCancel, 1, TCameraFetchOutcome::Done, "Dateien von der Kamera kopieren!"},
      {true, false, mrNo, 1, TCameraFetchOutcome::Declined, "Achtung - Dateien werden von der Kamera gelöscht!"},
      {true, true, mrYes, 1, TCameraFetchOutcome::Done, "Achtung - Dateien werden von der Kamera gelöscht!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "move " << c.Move << " ask " << c.Ask << " answer " << c.Answer);
    // The target is emptied and the camera photo is rewritten in every case, because an earlier
    // move case deletes it from the camera.
    QDir(Target).removeRecursively();
    QDir().mkpath(Target);
    OnCamera({"a.jpg"});
    // A fresh recorder per case, so Questions and Events hold this case's calls only.
    R = TFetchRecorder();
    R.Answers = {c.Answer};
    Settings.MoveFromCamera = c.Move;
    EXPECT_EQ(Fetch(c.Ask).Outcome, c.Outcome);
    ASSERT_EQ(R.Questions.size(), c.Questions);
    if (c.Headline) {
      EXPECT_EQ(R.Questions[0].Headline, QString::fromUtf8(c.Headline));
    }
    const bool went = c.Outcome == TCameraFetchOutcome::Done;
    EXPECT_EQ(QFileInfo::exists(T("a.jpg")), went);
    // The camera photo is gone only when a move actually ran.
    EXPECT_EQ(QFileInfo::exists(C("a.jpg")), !(went && c.Move));
    if (!went) {
      EXPECT_TRUE(R.Messages.isEmpty());
      EXPECT_TRUE(R.Events == std::vector<std::string>{"ask"});  // not even the list is rebuilt
    }
  }
  // The copy question, as shown.
  R = TFetchRecorder();
  // This call passes Ask true with no scripted answers, so the copy question is answered with the
  // default mrYes.
  Settings.MoveFromCamera = false;
  Fetch(true);
  ASSERT_FALSE(R.Questions.empty());
  EXPECT_EQ(R.Questions[0].Text,
            "Es werden jetzt alle Dateien von der Kamera in das aktuelle Verzeichnis kopiert.\n\n"
            "Wollen Sie die Aktion jetzt durchführen?");
  EXPECT_EQ(R.Questions[0].Buttons, mbsYesNo);
}

TEST_F(CameraFetchTest, OverwriteQuestionPerFileAndForAll) {
  struct Case {
    std::deque<int> Answers;
    size_t Questions;
    bool AOverwritten, BOverwritten;
  };
  // mrNoToAll and mrYesToAll each settle both files after one question. mrCancel from the close
  // box counts as a no for a.jpg, and b.jpg is still asked about.
  const Case cases[] = {
      {{mrNoToAll}, 1, false, false},
      {{mrYesToAll}, 1, true, true},
      {{mrNo, mrYes}, 2, false, true},
      {{mrCancel, mrNo}, 2, false, false},  // the close box skips the file
  };
  OnCamera({"a.jpg", "b.jpg", "c.jpg"});
  Settings.MoveFromCamera = true;  // skipped photos must stay on the camera
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "first answer " << c.Answers.front());
    OnCamera({"a.jpg", "b.jpg", "c.jpg"});
    // c.jpg is kept out of the target, so it is always copied without a question.
    QFile::remove(T("c.jpg"));
    Write(T("a.jpg"), "old a");
    Write(T("b.jpg"), "old b");
    R = TFetchRecorder();
    R.Answers = c.Answers;
    // The first answer goes to the opening move question. The case's answers then go to a.jpg and
    // b.jpg in turn.
    R.Answers.push_front(mrYes);  // the move question
    EXPECT_EQ(Fetch().Outcome, TCameraFetchOutcome::Done);
    ASSERT_EQ(R.Questions.size(), 1 + c.Questions);
    EXPECT_EQ(R.Questions[1].Headline, "Achtung - Dateien werden überschrieben!");
    EXPECT_EQ(R.Questions[1].Text,
              "Die Datei " + T("a.jpg") + " existiert bereits. Wollen Sie die Datei überschreiben?");
    EXPECT_EQ(R.Questions[1].Buttons, mbsYesNoAll);
    EXPECT_EQ(Read(T("a.jpg")), c.AOverwritten ? "camera a.jpg" : "old a");
    EXPECT_EQ(Read(T("b.jpg")), c.BOverwritten ? "camera b.jpg" : "old b");
    EXPECT_EQ(QFileInfo::exists(C("a.jpg")), !c.AOverwritten);
    EXPECT_EQ(QFileInfo::exists(C("b.jpg")), !c.BOverwritten);
    EXPECT_FALSE(QFileInfo::exists(C("c.jpg")));
    EXPECT_EQ(Read(T("c.jpg")), "camera c.jpg");
    // Skipped photos get no line.
    EXPECT_EQ(R.Messages.size(), 2 * (1 + int(c.AOverwritten) + int(c.BOverwritten)));
  }
}

TEST_F(CameraFetchTest, FailedCopyNeverDeletesThePhoto) {
  OnCamera({"a.jpg", "b.jpg"});
  Write(T("a.jpg"), "protected");
  // The existing target a.jpg is made read-only, so its overwrite, agreed to by the default mrYes,
  // fails.
  ASSERT_EQ(chmod(T("a.jpg").toLocal8Bit().constData(), 0444), 0);
  Settings.MoveFromCamera = true;
  const TCameraFetchResult r = Fetch();
  EXPECT_EQ(r.Outcome, TCameraFetchOutcome::Done);
  // Only b.jpg counts as copied and deleted. a.jpg is counted in Failed, and its camera copy is
  // kept.
  EXPECT_EQ(r.Copied, 1);
  EXPECT_EQ(r.Deleted, 1);
  EXPECT_EQ(Read(T("a.jpg")), "protected");
  EXPECT_EQ(Read(C("a.jpg")), "camera a.jpg");
  EXPECT_FALSE(QFileInfo::exists(C("b.jpg")));
  EXPECT_EQ(R.Messages, (QStringList{"Kopiere " + C("a.jpg") + " nach " + T("a.jpg"),
                                     "Fehler beim Kopieren von " + C("a.jpg"),
                                     "Kopiere " + C("b.jpg") + " nach " + T("b.jpg"), "Lösche " + C("b.jpg")}));
  // One warning names the count, after the list was rebuilt.
  EXPECT_EQ(r.Failed, 1);
  // The failure warning is shown last, after the rebuild, as a single OK notice.
  ASSERT_EQ(R.Questions.size(), 3u);  // move, overwrite a.jpg, the warning
  EXPECT_EQ(R.Questions[2].Headline, "Fehler beim Kopieren");
  EXPECT_EQ(R.Questions[2].Text, "1 Foto konnte nicht kopiert werden.");
  EXPECT_EQ(R.Questions[2].Buttons, mbsOK);
  EXPECT_EQ(R.Events.back(), "ask");
  EXPECT_EQ(R.Events[R.Events.size() - 2], "rebuild");
  // With more than one failed photo the wording is plural.
  EXPECT_EQ(CopyFailedText(3), "3 Fotos konnten nicht kopiert werden.");
}

TEST_F(CameraFetchTest, MissingCameraOrUnusableTargetOnlyWarns) {
  OnCamera({"a.jpg"});
  struct Case {
    QString Camera, Target, Headline, Text;
    TCameraFetchOutcome Outcome;
  };
  // A missing or empty camera folder gives NoCamera. The message shows the path with a trailing
  // slash. An empty or missing target gives Refused, and so does a target that names the camera
  // folder, whether written with a trailing slash or through "..".
  const Case cases[] = {
      {Camera + "/nope", Target, "Kamera nicht angeschlossen?",
       "Das angegebene Kameraverzeichnis " + Camera +
           "/nope/ existiert nicht. Prüfen Sie ob die Kamera korrekt angeschlossen ist und das angegebenen "
           "Verzeichnis korrekt ist.",
       TCameraFetchOutcome::NoCamera},
      {"", Target, "Kamera nicht angeschlossen?", {}, TCameraFetchOutcome::NoCamera},
      {Camera, "", "Kein Zielverzeichnis", {}, TCameraFetchOutcome::Refused},
      {Camera, Target + "/gone", "Kein Zielverzeichnis", {}, TCameraFetchOutcome::Refused},
      {Camera, Camera + "/", "Kein Zielverzeichnis", {}, TCameraFetchOutcome::Refused},
      {Camera + "/../DCIM", Camera, "Kein Zielverzeichnis", {}, TCameraFetchOutcome::Refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Camera.toStdString() + " -> " + c.Target.toStdString());
    R = TFetchRecorder();
    Settings.CameraFolder = c.Camera;
    Settings.TargetFolder = c.Target;
    Settings.MoveFromCamera = true;
    EXPECT_EQ(Fetch(true).Outcome, c.Outcome);
    ASSERT_EQ(R.Questions.size(), 1u);
    EXPECT_EQ(R.Questions[0].Headline, c.Headline);
    EXPECT_EQ(R.Questions[0].Buttons, mbsOK);
    if (!c.Text.isEmpty()) {
      EXPECT_EQ(R.Questions[0].Text, c.Text);
    }
    // Each refusal shows only its notice: no dialog, no rebuild, no progress or status change. The
    // camera photo is kept, even in move mode with Ask on.
    EXPECT_EQ(R.Events, std::vector<std::string>{"ask"});
    EXPECT_TRUE(R.Statuses.isEmpty());
    EXPECT_TRUE(R.Positions.empty());
    EXPECT_EQ(Read(C("a.jpg")), "camera a.jpg");
  }
}

// With nothing to fetch, the notice comes first, and the list is still rebuilt and catalogued.
TEST_F(CameraFetchTest, NoPhotosNoticeStillRebuildsAndCatalogues) {
  OnCamera({"notes.txt"});
  Settings.ScanCamera = true;
  EXPECT_EQ(Fetch().Outcome, TCameraFetchOutcome::NoPhotos);
  ASSERT_EQ(R.Questions.size(), 1u);
  EXPECT_EQ(R.Questions[0].Headline, "Keine Fotos gefunden");
  EXPECT_EQ(R.Questions[0].Text, "Im angegebenen Kameraverzeichnis wurden keine Fotos gefunden.");
  EXPECT_EQ(R.Events, (std::vector<std::string>{"ask", "rebuild", "catalogue"}));
  // The progress is still reset to 0 and the status text cleared.
  EXPECT_EQ(R.Positions, std::vector<int>{0});
  EXPECT_EQ(R.Statuses, QStringList{""});
}

TEST_F(CameraFetchTest, CancelAfterTheSecondOfFivePhotos) {
  OnCamera({"1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg"});
  Settings.MoveFromCamera = true;
  Settings.ScanCamera = true;
  // Cancelled turns true at the second message run. Since the fetch stops with two photos handled,
  // it checks Cancelled after each photo's run.
  R.CancelAfter = 2;
  const TCameraFetchResult r = Fetch();
  EXPECT_EQ(r.Outcome, TCameraFetchOutcome::Cancelled);
  EXPECT_EQ(r.Handled, 2);
  EXPECT_EQ(QDir(Target).entryList(QDir::Files), (QStringList{"1.jpg", "2.jpg"}));
  EXPECT_EQ(QDir(Camera).entryList(QDir::Files), (QStringList{"3.jpg", "4.jpg", "5.jpg"}));
  EXPECT_EQ(R.Events, (std::vector<std::string>{"ask", "open dialog", "free dialog", "rebuild", "catalogue"}));
  // The last progress position is 0, so the progress is reset after a cancel too.
  EXPECT_EQ(R.Positions.back(), 0);
}

}  // namespace

// Names of other bytes than UTF-8 (an old camera's Latin-1 "caf\xE9.jpg", a
// folder of such a name at either end) are fetched and moved as any other:
// found, asked about before one is overwritten, copied under their bytes and
// deleted from the camera only once copied.
TEST_F(CameraFetchTest, NamesThatAreNoUtf8AreFetchedAndMoved) {
  using namespace native_files;
  // The three cases are: plain folders, a camera folder whose name has a byte that is not UTF-8,
  // and a target with such a name.
  const struct {
    const char* Camera;
    const char* Target;
  } cases[] = {{"DCIM", "Fotos"}, {"DCIM_\xE9", "Fotos"}, {"DCIM", "Fotos \xF6"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Camera) + " -> " + c.Target);
    // Each case gets its own folder beside the fixture's DCIM, named after both ends. It is built
    // from native bytes rather than from a decoded string.
    const QString root = Odd(NativeFileName(Camera) + "/../" + c.Camera + "-" + c.Target);
    ASSERT_TRUE(MakeFolder(root));
    Settings.CameraFolder = Odd(NativeFileName(root) + "/" + c.Camera);
    Settings.TargetFolder = Odd(NativeFileName(root) + "/" + c.Target);
    Settings.MoveFromCamera = true;
    ASSERT_TRUE(MakeFolder(Settings.CameraFolder) && MakeFolder(Settings.TargetFolder));
    const QByteArrayList photos = {"IMG\xE4.JPG", "a.jpg", "caf\xE9.jpg"};
    // The photos are written under their raw byte names, and each one's content names it, as in
    // OnCamera.
    for (const QByteArray& n : photos) ASSERT_TRUE(native_files::Write(Settings.CameraFolder + "/" + Odd(n), "camera " + n));
    // An existing target file with one of the odd names forces exactly one overwrite question.
    ASSERT_TRUE(native_files::Write(Settings.TargetFolder + "/" + Odd("caf\xE9.jpg"), "old"));
    R = TFetchRecorder();
    R.Answers = {mrYes, mrNo};  // go on; keep the one already there
    const TCameraFetchResult r = Fetch(false);
    EXPECT_EQ(r.Outcome, TCameraFetchOutcome::Done);
    // The kept target file is skipped, so only two photos are copied and deleted.
    EXPECT_EQ(r.Copied, 2);
    EXPECT_EQ(r.Deleted, 2);
    EXPECT_EQ(r.Failed, 0);
    EXPECT_EQ(R.Questions.size(), 2u);
    EXPECT_EQ(R.Questions.back().Text, "Die Datei " + Settings.TargetFolder + "/" + Odd("caf\xE9.jpg") +
                                       " existiert bereits. Wollen Sie die Datei überschreiben?");
    // The target holds all three names, the skipped one among them, with their bytes unchanged.
    EXPECT_EQ(Names(Settings.TargetFolder), photos);
    EXPECT_EQ(native_files::Read(Settings.TargetFolder + "/" + Odd("IMG\xE4.JPG")), "camera IMG\xE4.JPG");
    EXPECT_EQ(native_files::Read(Settings.TargetFolder + "/" + Odd("caf\xE9.jpg")), "old");
    // Only the skipped photo stays on the camera.
    EXPECT_EQ(Names(Settings.CameraFolder), QByteArrayList{"caf\xE9.jpg"});
    // The case's folder is removed, so the next case starts without leftovers.
    RemoveTree(root);
  }
}
