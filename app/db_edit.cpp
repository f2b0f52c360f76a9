#include "app/db_edit.h"

#include "app/core/capture_date.h"
#include "app/catalogue_editor_host.h"
#include "app/core/catalogue_store.h"
#include "platform/db/catalogue_collation.h"
#include "components/dialog_placement.h"
#include "components/error_box.h"
#include "components/kl_utils.h"
#include "components/mf_date_time_edit.h"
#include "platform/db/catalogue_date.h"

#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

#include "imaging/qt/image_scroll_box.h"

namespace {

QFrame* Panel(QWidget* parent, const char* name, const QRect& place) {
  auto* panel = new QFrame(parent);
  panel->setObjectName(QLatin1String(name));
  // A raised inner and a lowered outer bevel.
  panel->setFrameShape(QFrame::Panel);
  panel->setFrameShadow(QFrame::Sunken);
  panel->setLineWidth(1);
  panel->setMidLineWidth(1);
  panel->setGeometry(place);
  return panel;
}

QLabel* Label(QWidget* parent, const char* name, const QString& caption, QWidget* buddy, int left, int top) {
  auto* label = new QLabel(caption, parent);
  label->setObjectName(QLatin1String(name));
  label->setBuddy(buddy);
  label->move(left, top);
  label->adjustSize();
  return label;
}

TMFDateTimeEdit* DateEdit(QWidget* parent, const char* name, TDateTimeKind kind, const QRect& place) {
  auto* edit = new TMFDateTimeEdit(parent);
  edit->setObjectName(QLatin1String(name));
  edit->SetKind(kind);
  edit->setGeometry(place.x(), place.y(), place.width(), qMax(place.height(), edit->sizeHint().height()));
  return edit;
}

const QString kCaption = QStringLiteral("Katalog bearbeiten");
// The design's size and list width; the smallest size that still holds the
// fields, "Schließen" and a little of the photo.
constexpr int kWidth = 563, kHeight = 476, kListWidth = 165;
constexpr int kMinimumWidth = 440, kMinimumHeight = 300, kMinimumPanelWidth = 240;

}  // namespace

TwDbEdit::TwDbEdit(TCatalogueEditorHost* host) : QDialog(host ? host->Owner() : nullptr), FHost(host) {
  setObjectName(QStringLiteral("wDbEdit"));
  setWindowTitle(kCaption);
  setModal(true);
  setFixedSize(kWidth, kHeight);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  lbFotos = new QListWidget(this);
  lbFotos->setObjectName(QStringLiteral("lbFotos"));
  lbFotos->setGeometry(8, 4, 165, 421);
  lbFotos->setSelectionMode(QAbstractItemView::SingleSelection);
  lbFotos->setUniformItemSizes(true);
  // Names alike but for their ends (numbers, extensions) stay apart when cut.
  lbFotos->setTextElideMode(Qt::ElideMiddle);

  pnEdit = Panel(this, "pnEdit", QRect(184, 8, 373, 145));
  edDescription = new QLineEdit(pnEdit);
  edDescription->setObjectName(QStringLiteral("edDescription"));
  edDescription->setGeometry(8, 24, 357, qMax(21, edDescription->sizeHint().height()));
  edDescription->setMaxLength(256);  // the field's size
  txDescription = Label(pnEdit, "txDescription", QStringLiteral("&Beschreibung:"), edDescription, 8, 8);
  edDate = DateEdit(pnEdit, "edDate", dtkDate, QRect(8, 72, 101, 21));
  txDate = Label(pnEdit, "txDate", QStringLiteral("Aufnahme&datum:"), edDate, 8, 56);
  edTime = DateEdit(pnEdit, "edTime", dtkTime, QRect(124, 72, 101, 21));
  txTime = Label(pnEdit, "txTime", QStringLiteral("Aufnahme&zeit:"), edTime, 124, 56);
  btSave = new QPushButton(QStringLiteral("&Speichern"), pnEdit);
  btSave->setObjectName(QStringLiteral("btSave"));
  btSave->setGeometry(8, 112, 75, 25);

  pnPreview = Panel(this, "pnPreview", QRect(184, 160, 373, 265));
  auto* previewLayout = new QVBoxLayout(pnPreview);
  previewLayout->setContentsMargins(2, 2, 2, 2);
  imPreview = new TImageScrollBox(pnPreview);
  imPreview->SetZoomMode(zmFitToPage);
  imPreview->SetCentered(true);
  imPreview->SetScrollBarsVisible(false);
  imPreview->SetMouseMode(mmNone);
  imPreview->setObjectName(QStringLiteral("imPreview"));
  previewLayout->addWidget(imPreview);

  bvLine1 = new QFrame(this);
  bvLine1->setObjectName(QStringLiteral("bvLine1"));
  bvLine1->setFrameShape(QFrame::HLine);
  bvLine1->setFrameShadow(QFrame::Sunken);
  bvLine1->setGeometry(8, 432, 545, 9);
  btClose = new QPushButton(QStringLiteral("Schließen"), this);
  btClose->setObjectName(QStringLiteral("btClose"));
  btClose->setGeometry(480, 444, 75, 25);
  for (QPushButton* b : {btSave, btClose}) b->setAutoDefault(false);

  // A click or the arrow keys in the list move to another record. The
  // selection, not the current row: a click makes the row current before
  // it selects it.
  connect(lbFotos, &QListWidget::itemSelectionChanged, this, [this] {
    if (!FSelecting) RunShowingErrors([this] { SelectItem(); });
  });
  connect(btSave, &QPushButton::clicked, this, [this] {
    FShownIndex = SelectedIndex();
    RunShowingErrors([this] { SavePending(); });
  });
  connect(btClose, &QPushButton::clicked, this, [this] {
    if (RunShowingErrors([this] { SavePending(); })) done(QDialog::Accepted);
  });
  connect(edDate, &TMFDateTimeEdit::OnChange, this, [this] {
    if (!FFilling) FDateTag = 1;
  });
  connect(edTime, &TMFDateTimeEdit::OnChange, this, [this] {
    if (!FFilling) FTimeTag = 1;
  });

  // Key preview: the page keys reach the dialog before any control.
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
  installEventFilter(this);
  FArranging = true;
}

TwDbEdit::~TwDbEdit() = default;

bool TwDbEdit::Execute(const QString& FileName) {
  if (!FHost) return false;
  return Execute(FHost->Catalogue(), FHost->CatalogueFolder(), FileName);
}

bool TwDbEdit::Execute(TCatalogueStore& DataSet, const QString& Folder, const QString& FileName) {
  FShownIndex = -1;
  FDataSet = &DataSet;
  FFolder = AddTrailingBackslash(Folder);
  FReadOnly = DataSet.IsReadOnly();
  setWindowTitle(FReadOnly ? kCaption + QStringLiteral(" (schreibgeschützt)") : kCaption);
  edDescription->setReadOnly(FReadOnly);
  edDate->setReadOnly(FReadOnly);
  edTime->setReadOnly(FReadOnly);
  btSave->setEnabled(!FReadOnly);
  // The catalogue is the caller's again however the dialog ends.
  struct TRelease {
    TwDbEdit* d;
    ~TRelease() {
      d->ClearPhoto();
      d->FDataSet = nullptr;
    }
  } release{this};
  FillList(FileName);
  return exec() == QDialog::Accepted;
}

void TwDbEdit::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The list as wide as its names need, the dialog wider by as much, so
  // that the fields and the photo keep their room; then centred over the
  // window it belongs to and cut to the screen, where the photo gives way.
  const int names = lbFotos->sizeHintForColumn(0) + 2 * lbFotos->frameWidth() +
                    lbFotos->verticalScrollBar()->sizeHint().width() + 4;
  FListWidth = std::max(kListWidth, names);
  setFixedSize(kWidth + FListWidth - kListWidth, kHeight);
  QWidget* owner = FHost ? FHost->Owner() : parentWidget();
  if (owner && owner->isVisible()) {
    const QRect frame = owner->frameGeometry();
    move(frame.center() - QPoint(width() / 2, height() / 2));
  }
  FitToWorkArea(this, QSize(kMinimumWidth, kMinimumHeight));
  Arrange();
}

void TwDbEdit::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  Arrange();
}

void TwDbEdit::Arrange() {
  // The design's places at the design's size; a wider list moves the
  // panels right, a smaller dialog takes its room from the photo. The list
  // takes at most half the dialog.
  if (!FArranging) return;
  const int W = width(), H = height();
  const int list = std::min({FListWidth, W / 2, std::max(kListWidth, W - 25 - kMinimumPanelWidth)});
  const int right = W - list - 25;
  lbFotos->setGeometry(8, 4, list, H - 55);
  pnEdit->setGeometry(list + 19, 8, right, 145);
  edDescription->resize(right - 16, edDescription->height());
  pnPreview->setGeometry(list + 19, 160, right, H - 211);
  bvLine1->setGeometry(8, H - 44, W - 18, 9);
  btClose->move(W - 83, H - 32);
}

void TwDbEdit::Select(int index) {
  FSelecting = true;
  lbFotos->setCurrentRow(index);
  FSelecting = false;
}

int TwDbEdit::SelectedIndex() const {
  const QList<QListWidgetItem*> selected = lbFotos->selectedItems();
  return selected.isEmpty() ? -1 : lbFotos->row(selected.first());
}

void TwDbEdit::FillList(const QString& FileName) {
  FSelecting = true;
  lbFotos->clear();
  FSelecting = false;
  int selected = -1;
  if (FDataSet && FDataSet->IsOpen()) {
    FDataSet->Walk([&](CatalogueTable&) {
      const QString name = FDataSet->ReadFileName();
      auto* line = new QListWidgetItem(name, lbFotos);
      line->setToolTip(name);
      line->setData(Qt::UserRole, FDataSet->RecordNumber());
      if (selected < 0 && !FileName.isEmpty() && CompareCatalogueKeys(name, FileName) == 0)
        selected = lbFotos->count() - 1;
      return false;
    });
  }
  if (selected < 0 && lbFotos->count() > 0) selected = 0;
  if (selected >= 0) {
    Select(selected);
    lbFotos->scrollToItem(lbFotos->item(selected));
  }
  SelectItem();
}

bool TwDbEdit::IsModified() const {
  return SelectedIndex() >= 0 && (edDescription->isModified() || FDateTag != 0 || FTimeTag != 0);
}

void TwDbEdit::SavePending() {
  if (!IsModified() || FShownIndex < 0 || !FDataSet || FReadOnly) return;
  QListWidgetItem* line = lbFotos->item(FShownIndex);
  if (!line) return;
  FDataSet->SetRecordNumber(line->data(Qt::UserRole).toInt());
  CatalogueTable& table = FDataSet->tblFotos;
  table.Edit();
  try {
    if (edDescription->isModified()) table.FieldByName(QStringLiteral("Description")).SetAsString(edDescription->text());
    if (FDateTag != 0 || FTimeTag != 0)
      table.FieldByName(QStringLiteral("DateTime"))
          .SetAsDateTime(DateTimeToCatalogueDate(WholeSeconds(QDateTime(edDate->Date(), edTime->Time()))));
    table.Post();
  } catch (...) {
    // The fields still hold what was typed; a change left pending would be
    // written by the table's next move, into whatever record that is.
    table.Cancel();
    throw;
  }
}

void TwDbEdit::ShowSelected() {
  try {
    ShowSelectedRecord();
  } catch (...) {
    // Nothing new is shown: the list goes back to the line whose data the
    // fields hold, so that "Speichern" writes them into that record.
    FFilling = false;
    if (FShownIndex >= 0 && FShownIndex < lbFotos->count()) Select(FShownIndex);
    throw;
  }
}

void TwDbEdit::ShowSelectedRecord() {
  SavePending();
  const int index = SelectedIndex();
  QString photo;
  FFilling = true;
  if (index < 0 || !FDataSet) {
    edDescription->clear();
    for (QWidget* w : {static_cast<QWidget*>(edDescription), static_cast<QWidget*>(edDate),
                       static_cast<QWidget*>(edTime)})
      w->setEnabled(false);
  } else {
    FDataSet->SetRecordNumber(lbFotos->item(index)->data(Qt::UserRole).toInt());
    edDescription->setText(FDataSet->ReadDescription());
    photo = FFolder + lbFotos->item(index)->text();
    // A record not dated yet shows the date the photo has everywhere else.
    const QDateTime shown = PhotoDateTime(FDataSet->ReadDateTime(), photo);
    if (shown.isValid()) {
      edDate->SetDate(shown.date());
      edTime->SetTime(shown.time());
    } else {
      edDate->Clear();
      edTime->Clear();
    }
    edDescription->setModified(false);
    for (QWidget* w : {static_cast<QWidget*>(edDescription), static_cast<QWidget*>(edDate),
                       static_cast<QWidget*>(edTime)})
      w->setEnabled(true);
  }
  FDateTag = FTimeTag = 0;
  FFilling = false;
  if (!photo.isEmpty() && QFileInfo::exists(photo))
    LoadPhoto(photo);
  else
    ClearPhoto();
}

void TwDbEdit::SelectItem() {
  ShowSelected();
  FShownIndex = SelectedIndex();
}

void TwDbEdit::LoadPhoto(const QString& path) {
  try {
    imPreview->LoadFromFile(path, 0);
  } catch (const std::exception&) {
    // A photo that cannot be read leaves an empty preview; its data can
    // still be edited.
    ClearPhoto();
  }
}

void TwDbEdit::ClearPhoto() { imPreview->Clear(); }

bool TwDbEdit::PageKey(int key) {
  const int index = SelectedIndex();
  if (key == Qt::Key_PageUp) {
    if (index < 1) return true;
    Select(index - 1);
  } else {
    if (index < 0 || index >= lbFotos->count() - 1) return true;
    Select(index + 1);
  }
  RunShowingErrors([this] { SelectItem(); });
  return true;
}

bool TwDbEdit::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && isVisible()) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) return PageKey(key);
  }
  return QDialog::eventFilter(watched, event);
}

void TwDbEdit::reject() { done(QDialog::Accepted); }
