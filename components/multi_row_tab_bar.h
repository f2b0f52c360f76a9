// A tab bar over the pages of a QTabWidget that stands its tabs in as many
// rows as its width needs, so that no page hides behind scroll arrows in a
// narrow panel. The tab widget's own bar is hidden; the tab widget keeps the
// pages and the current page, and this bar follows and sets it.
#pragma once

#include <QList>
#include <QRect>
#include <QWidget>

class QTabWidget;

class TMultiRowTabBar : public QWidget {
  Q_OBJECT

 public:
  explicit TMultiRowTabBar(QTabWidget* Pages, QWidget* Parent = nullptr);

  // The rectangle of tab Index at the bar's width; empty outside the tabs.
  QRect TabRect(int Index) const;
  int RowCount() const { return FRows; }
  // Lays the tabs out again, after pages were added or renamed.
  void Refresh();

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int Width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void changeEvent(QEvent* Event) override;

 private:
  QSize TabSize(int Index) const;
  // The tabs' rectangles at Width, row after row, each row of several rows
  // stretched to the whole width; Rows gets the number of rows.
  QList<QRect> Arrange(int Width, int* Rows) const;
  int TabAt(const QPoint& Pos) const;

  QTabWidget* FPages;
  QList<QRect> FRects;
  int FRows = 1;
};
