/*
 * Lays the tab widget's tabs out in rows and draws them with the style's own tab control. Arrange
 * sizes each tab through the style, wraps tabs into rows at a given width and stretches the rows
 * when there are several. Refresh stores that layout in FRects and FRows and sets the minimum
 * height; it runs again on resize and on font or style change. Painting, hit tests and key steps
 * all read FRects, so they follow the last Refresh, while the current page stays in the QTabWidget
 * and each change of it repaints.
 */
#include "components/multi_row_tab_bar.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>

// The tab widget's own bar is hidden so only this one shows; the selection is drawn from
// FPages->currentIndex(), so a page change from anywhere needs the repaint.
TMultiRowTabBar::TMultiRowTabBar(QTabWidget* Pages, QWidget* Parent) : QWidget(Parent), FPages(Pages) {
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  FPages->tabBar()->hide();
  connect(FPages, &QTabWidget::currentChanged, this, [this] { update(); });
  Refresh();
}

// The text width, mnemonic included, plus the style's horizontal and vertical tab spaces, is
// handed to sizeFromContents as a north tab, so the style adds its own frame.
QSize TMultiRowTabBar::TabSize(int Index) const {
  QStyleOptionTab option;
  option.initFrom(this);
  option.shape = QTabBar::RoundedNorth;
  option.text = FPages->tabText(Index);
  const int hframe = style()->pixelMetric(QStyle::PM_TabBarTabHSpace, &option, this);
  const int vframe = style()->pixelMetric(QStyle::PM_TabBarTabVSpace, &option, this);
  const QSize content(fontMetrics().size(Qt::TextShowMnemonic, option.text).width() + hframe,
                      fontMetrics().height() + vframe);
  return style()->sizeFromContents(QStyle::CT_TabBarTab, &option, content, this);
}

QList<QRect> TMultiRowTabBar::Arrange(int Width, int* Rows) const {
  QList<QList<QSize>> rows;
  int x = 0;
  for (int i = 0; i < FPages->count(); ++i) {
    const QSize size = TabSize(i);
    // A tab opens a new row only when the row already holds a tab (x > 0); a tab wider than Width
    // therefore gets a row of its own instead of leaving an empty row before it.
    if (rows.isEmpty() || (x > 0 && x + size.width() > Width)) {
      rows.append(QList<QSize>());
      x = 0;
    }
    rows.last().append(size);
    x += size.width();
  }
  QList<QRect> rects;
  int y = 0;
  for (const QList<QSize>& row : rows) {
    int natural = 0, height = 0;
    for (const QSize& s : row) {
      natural += s.width();
      height = std::max(height, s.height());
    }
    // Several rows fill the width, as a page control's rows of tabs do.
    const int spare = rows.size() > 1 ? std::max(0, Width - natural) : 0;
    int left = 0;
    for (qsizetype i = 0; i < row.size(); ++i) {
      // Cumulative integer shares make the extras add up to exactly spare: 10 spare pixels over 3
      // tabs give 3, 3 and 4.
      const int extra = int(spare * (i + 1) / row.size() - spare * i / row.size());
      rects.append(QRect(left, y, row[i].width() + extra, height));
      left += row[i].width() + extra;
    }
    y += height;
  }
  // With no pages there are no rows, yet the count stays at least 1.
  if (Rows) *Rows = std::max<int>(1, int(rows.size()));
  return rects;
}

void TMultiRowTabBar::Refresh() {
  // Before the first layout the width can be 0; at width 1 each tab gets a row of its own.
  FRects = Arrange(std::max(1, width()), &FRows);
  // The last rectangle lies in the last row, and QRect::bottom is inclusive, hence the +1.
  const int height = FRects.isEmpty() ? 0 : FRects.last().bottom() + 1;
  // The panel around it does not ask for a height by width: the bar says
  // what it needs at the width it has.
  if (minimumHeight() != height) setMinimumHeight(height);
  updateGeometry();
  update();
}

QRect TMultiRowTabBar::TabRect(int Index) const {
  return Index >= 0 && Index < FRects.size() ? FRects[Index] : QRect();
}

int TMultiRowTabBar::heightForWidth(int Width) const {
  const QList<QRect> rects = Arrange(Width, nullptr);
  return rects.isEmpty() ? 0 : rects.last().bottom() + 1;
}

QSize TMultiRowTabBar::sizeHint() const {
  int width = 0;
  for (int i = 0; i < FPages->count(); ++i) width += TabSize(i).width();
  // All tabs in one row; the height never drops below the minimum that Refresh set.
  return QSize(width, std::max(minimumHeight(), heightForWidth(width)));
}

QSize TMultiRowTabBar::minimumSizeHint() const {
  int widest = 0;
  for (int i = 0; i < FPages->count(); ++i) widest = std::max(widest, TabSize(i).width());
  // The widest tab is the narrowest width at which each tab still fits in a row.
  return QSize(widest, minimumHeight());
}

int TMultiRowTabBar::TabAt(const QPoint& Pos) const {
  for (int i = 0; i < FRects.size(); ++i)
    if (FRects[i].contains(Pos)) return i;
  return -1;
}

void TMultiRowTabBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int current = FPages->currentIndex();
  // The selected tab last, so that its raised edges lie over its neighbours.
  QList<int> order;
  for (int i = 0; i < FRects.size(); ++i)
    if (i != current) order << i;
  // currentIndex is -1 when there are no pages, so the selected tab is appended only when it is in
  // range.
  if (current >= 0 && current < FRects.size()) order << current;
  for (int i : order) {
    QStyleOptionTab option;
    option.initFrom(this);
    option.shape = QTabBar::RoundedNorth;
    option.rect = FRects[i];
    option.text = FPages->tabText(i);
    option.state &= ~QStyle::State_HasFocus;
    if (!FPages->isTabEnabled(i)) option.state &= ~QStyle::State_Enabled;
    if (i == current) {
      option.state |= QStyle::State_Selected;
      if (hasFocus()) option.state |= QStyle::State_HasFocus;
    }
    // A change of y between neighbours marks a row break, which makes a tab the first or last of
    // its row.
    const bool first = i == 0 || FRects[i - 1].y() != FRects[i].y();
    const bool last = i + 1 == FRects.size() || FRects[i + 1].y() != FRects[i].y();
    option.position = first && last ? QStyleOptionTab::OnlyOneTab
                      : first       ? QStyleOptionTab::Beginning
                      : last        ? QStyleOptionTab::End
                                    : QStyleOptionTab::Middle;
    // Neighbour selection is reported only within the same row.
    if (!last && i + 1 == current) option.selectedPosition = QStyleOptionTab::NextIsSelected;
    else if (!first && i - 1 == current) option.selectedPosition = QStyleOptionTab::PreviousIsSelected;
    style()->drawControl(QStyle::CE_TabBarTab, &option, &painter, this);
  }
}

void TMultiRowTabBar::mousePressEvent(QMouseEvent* Event) {
  // Only a left press on an enabled tab selects a page; every other press goes to QWidget.
  const int index = Event->button() == Qt::LeftButton ? TabAt(Event->position().toPoint()) : -1;
  if (index < 0 || !FPages->isTabEnabled(index)) {
    QWidget::mousePressEvent(Event);
    return;
  }
  FPages->setCurrentIndex(index);
  Event->accept();
}

void TMultiRowTabBar::keyPressEvent(QKeyEvent* Event) {
  const int step = Event->key() == Qt::Key_Left ? -1 : Event->key() == Qt::Key_Right ? 1 : 0;
  if (step == 0 || Event->modifiers() != Qt::NoModifier) {
    QWidget::keyPressEvent(Event);
    return;
  }
  // The step skips disabled tabs and stops at either end without wrapping; the key is accepted
  // even when no page changes.
  for (int i = FPages->currentIndex() + step; i >= 0 && i < FPages->count(); i += step)
    if (FPages->isTabEnabled(i)) {
      FPages->setCurrentIndex(i);
      break;
    }
  Event->accept();
}

void TMultiRowTabBar::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  Refresh();
}

void TMultiRowTabBar::changeEvent(QEvent* Event) {
  QWidget::changeEvent(Event);
  // Font and style decide the tab sizes, so the layout is rebuilt.
  if (Event->type() == QEvent::FontChange || Event->type() == QEvent::StyleChange) Refresh();
}
