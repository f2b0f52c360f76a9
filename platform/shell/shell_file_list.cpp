/*
 * A file-list widget: one model of a folder's entries is shown either by a list view (the icon,
 * small-icon, list and thumbnail styles) or by a tree view (the details style), stacked so that
 * one is visible at a time, and both share a single selection model so a selection survives a
 * style change. Paint, size and in-place rename pass through ShellItemDelegate, which reads the
 * list's thumbnail options and ThumbnailProvider and records the path being edited and whether the
 * edit was committed; closeEditor then turns an uncommitted edit into editCancelled. A directory
 * watcher feeds a 250 ms single-shot refresh that can be held and released, and scrolling,
 * resizing and model changes feed a 15 ms single-shot update that tells the provider which tiles
 * are on screen or next. Clipboard, drag and context-menu actions only gather the selected paths
 * and emit signals; the receivers do the file work.
 */
#include "platform/shell/shell_file_list.h"

#include "base/file_name_text.h"

#include "platform/shell/shell_clipboard.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QDrag>
#include <QFileInfo>
#include <QHeaderView>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QStackedLayout>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QToolTip>
#include <QTreeView>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <utility>
#include <memory>

// The stem ends at the last dot unless that dot is the first character. "IMG_0001.JPG" gives 8,
// "a.b.c" gives 3, while ".hidden" (dot at 0) and "README" (no dot, -1) give the whole length.
qsizetype fileNameStemLength(const QString& name) {
  // A leading dot (".hidden") starts no extension.
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot > 0 ? dot : name.size();
}

// The extension includes its dot ("IMG_0001.JPG" gives ".JPG") and is empty when the stem is the
// whole name, so ".hidden" has none.
QString fileNameExtension(const QString& name) { return name.mid(fileNameStemLength(name)); }

// Lays the name out in lines of at most width pixels, breaking at any character, and keeps at most
// maxLines of them. An empty name, a width of 0 or less, or fewer than one line returns the name
// unchanged.
QString iconCaptionText(const QString& name, const QFont& font, int width, int maxLines) {
  if (name.isEmpty() || width <= 0 || maxLines < 1) return name;
  // Anywhere: file names seldom have blanks, and each line holds what it can.
  QTextLayout layout(name, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAnywhere);
  layout.setTextOption(option);
  // Only each line's first character index is kept; line i then runs from starts[i] to starts[i +
  // 1], and the last line runs to the end of the name.
  QList<qsizetype> starts;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    starts << line.textStart();
  }
  layout.endLayout();
  QStringList lines;
  for (qsizetype i = 0; i < starts.size() && i < maxLines; ++i) {
    const qsizetype end = i + 1 < starts.size() ? starts[i + 1] : name.size();
    lines << name.mid(starts[i], end - starts[i]);
  }
  if (starts.size() > maxLines) {
    // The rest on the last line, its middle left out: the end (the number
    // before the extension, the extension) tells photos apart.
    const QFontMetrics metrics(font);
    lines.last() = metrics.elidedText(name.mid(starts[maxLines - 1]), Qt::ElideMiddle, width);
  }
  // QChar::LineSeparator breaks the line inside one paragraph, so the style draws these lines as
  // they are.
  return lines.join(QChar::LineSeparator);
}

namespace {

// The item views with the list's own drag start and a resize notification.
template <typename Base>
class ShellItemView : public Base {
 public:
  using Base::Base;
  // The callbacks are installed by ShellFileList's constructor. When onStartDrag is unset the base
  // view's own drag runs.
  std::function<void(QAbstractItemView*, Qt::DropActions)> onStartDrag;
  std::function<void()> onResize;
  // Unset, the view shows no menu at all: contextMenuEvent never passes the event on to the base
  // class.
  std::function<void(QAbstractItemView*, QContextMenuEvent*)> onContextMenu;
  // Unset, Delete goes to the base view's key handling like any other key.
  std::function<void()> onDeleteKey;

 protected:
  // A press on the one selected item may be the first half of a slow
  // rename click; a press on one of several selected items only narrows the
  // selection to it (on release), as file managers do.
  void mousePressEvent(QMouseEvent* event) override {
    // m_renameClick is worked out again on every press and read by edit() when the release asks
    // for a SelectedClicked edit.
    const QModelIndex index = this->indexAt(event->position().toPoint());
    QItemSelectionModel* sel = this->selectionModel();
    m_renameClick = false;
    if (index.isValid() && sel && sel->isSelected(index) && event->modifiers() == Qt::NoModifier) {
      const QModelIndexList rows = sel->selectedIndexes();
      // Rows are compared, not indexes: in the details view a selected row gives one index per
      // column, and all of them must still count as the one item.
      m_renameClick = std::all_of(rows.begin(), rows.end(),
                                  [&](const QModelIndex& i) { return i.row() == index.row(); });
    }
    Base::mousePressEvent(event);
  }
  // A slow click is refused unless the press before it was on the only selected item. Without this
  // check, a click on one of several selected items would open an editor instead of narrowing the
  // selection.
  bool edit(const QModelIndex& index, QAbstractItemView::EditTrigger trigger, QEvent* event) override {
    if (trigger == QAbstractItemView::SelectedClicked && !m_renameClick) return false;
    // F2 edits the row's name whichever column of the details holds the
    // focus; a slow click renames only on the name itself.
    if (index.isValid() && index.column() != ShellFileModel::NameColumn &&
        trigger != QAbstractItemView::SelectedClicked)
      return edit(index.siblingAtColumn(ShellFileModel::NameColumn), trigger, event);
    // The call above for the name column cannot recurse further, since the name column is never
    // redirected.
    if (!Base::edit(index, trigger, event)) return false;
    // The view selects the whole name; a file's extension stays out of the
    // selection, as in the file managers, so typing keeps it.
    if (auto* line = qobject_cast<QLineEdit*>(this->indexWidget(index)))
      if (!index.data(ShellFileModel::IsFolderRole).toBool()) {
        // For "IMG_0001.JPG" the first 8 characters are selected and ".JPG" is not. A name without
        // an extension (stem equal to its length) and any folder keep the view's full selection.
        const qsizetype stem = fileNameStemLength(line->text());
        if (stem < line->text().size()) line->setSelection(0, int(stem));
      }
    return true;
  }
  void startDrag(Qt::DropActions actions) override {
    if (onStartDrag)
      onStartDrag(this, actions);
    else
      Base::startDrag(actions);
  }
  // The callback runs after the base handler, so the viewport already has its new size when
  // visible tiles are worked out again.
  void resizeEvent(QResizeEvent* event) override {
    Base::resizeEvent(event);
    if (onResize) onResize();
  }
  void contextMenuEvent(QContextMenuEvent* event) override {
    if (onContextMenu) onContextMenu(this, event);
  }
  // KeypadModifier is masked off, so Delete and the menu keys count the same from the keypad.
  void keyPressEvent(QKeyEvent* event) override {
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    // Delete moves to the trash, as in a file manager.
    if (event->key() == Qt::Key_Delete && mods == Qt::NoModifier && onDeleteKey) {
      onDeleteKey();
      event->accept();
      return;
    }
    // The window system turns a menu key that no widget took into a context
    // menu event; taken here, it opens the menu once, also where it does not.
    if (((event->key() == Qt::Key_F10 && mods == Qt::ShiftModifier) ||
         (event->key() == Qt::Key_Menu && mods == Qt::NoModifier)) &&
        onContextMenu) {
      // The positions are left empty: showContextMenu works out the point itself for a
      // keyboard-reason event.
      QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(), QPoint());
      onContextMenu(this, &menu);
      event->accept();
      return;
    }
    Base::keyPressEvent(event);
  }

 private:
  // True only between a press on the single selected item and the edit it may trigger.
  bool m_renameClick = false;
};

using ShellListView = ShellItemView<QListView>;
using ShellDetailsView = ShellItemView<QTreeView>;

// The icon is built once, on first use. The theme's icon is used when there is one, otherwise the
// style's warning icon.
QIcon placeholderIcon() {
  static const QIcon icon = [] {
    QIcon i = QIcon::fromTheme(QStringLiteral("image-missing"));
    if (i.isNull()) i = QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
    return i;
  }();
  return icon;
}

}  // namespace

// Paints thumbnail tiles and reports in-place edits to the list.
class ShellItemDelegate : public QStyledItemDelegate {
 public:
  // The delegate keeps a pointer to the list to reach its thumbnail options, its thumbnail
  // provider and its editing state.
  ShellItemDelegate(ShellFileList* list, QObject* parent) : QStyledItemDelegate(parent), m_list(list) {}
  // Set by applyViewStyle, and only on the list view's delegate; the details delegate keeps the
  // default painting.
  bool thumbnailMode = false;
  // The icons view's cell: every name gets its lines, not only as many as
  // the first item's name needs (the view gives all items one size).
  QSize iconCell;

  // In thumbnail mode every item is one tile's content; in the icons style the fixed cell;
  // otherwise the base hint.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (thumbnailMode) return contentSize(option);
    if (iconCell.isValid()) return iconCell;
    return QStyledItemDelegate::sizeHint(option, index);
  }

  // Three cases: icon captions already broken into lines, plain base painting, or a thumbnail
  // tile.
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    if (!thumbnailMode && iconCell.isValid()) {
      // The style would wrap at blanks and dashes only and cut every line
      // in its middle, so that two long names could read alike: the name
      // comes broken into its lines already.
      QStyleOptionViewItem opt = option;
      initStyleOption(&opt, index);
      const QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
      // With a margin of m on each side, the caption lines get opt.rect.width() - 2m pixels, so
      // the style's text rectangle holds them without cutting them again.
      const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, opt.widget) + 1;
      opt.text = iconCaptionText(opt.text, opt.font, opt.rect.width() - 2 * margin, kIconCaptionLines);
      style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
      return;
    }
    if (!thumbnailMode) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    paintTile(painter, option, index);
  }

  // The path and the reset flag are read by the closeEditor handler in ShellFileList's
  // constructor, which emits editCancelled when no commit happened.
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    m_list->m_editingPath = index.data(ShellFileModel::PathRole).toString();
    m_list->m_editCommitted = false;
    emit m_list->editingStarted(m_list->m_editingPath);
    return editor;
  }

  // In thumbnail mode the editor sits over the caption, 2 px below the picture and as wide as the
  // tile's content; its height is the editor's own hint.
  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const override {
    if (!thumbnailMode) {
      QStyledItemDelegate::updateEditorGeometry(editor, option, index);
      return;
    }
    const QRect box = contentRect(option);
    const ShellThumbnailOptions& o = m_list->thumbnailOptions();
    const int h = editor->sizeHint().height();
    editor->setGeometry(box.x(), box.y() + o.tileSize.height() + 2, box.width(), h);
  }

  // Three outcomes: no rename (m_editCommitted stays false, so closeEditor reports a cancel), a
  // deferred extension check (flagged as committed, so finishExtensionRename alone reports the
  // outcome), or a direct setData on the model.
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    auto* line = qobject_cast<QLineEdit*>(editor);
    const QString text = line ? line->text() : QString();
    // An unchanged or empty name is no rename: the edit counts as cancelled.
    const QString old = index.data(Qt::EditRole).toString();
    if (!line || text.isEmpty() || text == old) return;
    m_list->m_editCommitted = true;
    // The check runs only when a check is set, the entry is no folder, and the extensions differ
    // without regard to case: renaming "a.JPG" to "b.jpg" asks nothing, "a.jpg" to "a.png" does.
    if (m_list->m_extensionCheck && !index.data(ShellFileModel::IsFolderRole).toBool() &&
        fileNameExtension(text).compare(fileNameExtension(old), Qt::CaseInsensitive) != 0) {
      // Another extension is asked about once the editor has closed: a
      // dialog opened while it commits would take its focus and commit again.
      const QString path = index.data(ShellFileModel::PathRole).toString();
      QTimer::singleShot(0, m_list, [list = m_list, path, text] { list->finishExtensionRename(path, text); });
      return;
    }
    model->setData(index, text, Qt::EditRole);
  }

  // Only tooltips in thumbnail mode are handled here. The details hook's '\r'-separated lines
  // become '\n' lines, and an empty or blank text falls back to the item's display name.
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override {
    if (!thumbnailMode || event->type() != QEvent::ToolTip)
      return QStyledItemDelegate::helpEvent(event, view, option, index);
    QString text = m_list->tileDetails(index.row(), true);
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (text.trimmed().isEmpty()) text = index.data(Qt::DisplayRole).toString();
    QToolTip::showText(event->globalPos(), text, view);
    return true;
  }

 private:
  // Font height plus 4 px, the same sum tileCellSize uses when it sets the grid.
  int captionHeight(const QStyleOptionViewItem& option) const {
    return m_list->thumbnailOptions().hideCaptions ? 0 : option.fontMetrics.height() + 4;
  }
  // For a 128 x 128 tile, a 16 px font and 40 px of details: 128 wide, 128 + 20 + 40 = 188 high.
  QSize contentSize(const QStyleOptionViewItem& option) const {
    const ShellThumbnailOptions& o = m_list->thumbnailOptions();
    return QSize(o.tileSize.width(),
                 o.tileSize.height() + captionHeight(option) + (o.details ? o.detailsHeight : 0));
  }
  // Centred in the cell horizontally. Vertically it is centred too, but never placed above the
  // cell's top when the content is taller than the cell.
  QRect contentRect(const QStyleOptionViewItem& option) const {
    const QSize c = contentSize(option);
    const QRect r = option.rect;
    return QRect(r.x() + (r.width() - c.width()) / 2, r.y() + qMax(0, (r.height() - c.height()) / 2),
                 c.width(), c.height());
  }

  // Painted in this order: selection fill, focus frame, picture or icon, caption, details lines.
  // The painter's state is saved and restored around all of it.
  void paintTile(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const ShellThumbnailOptions& o = m_list->thumbnailOptions();
    const QRect box = contentRect(option);
    const QRect thumbRect(box.topLeft(), o.tileSize);
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& pal = option.palette;
    painter->save();
    if (selected) {
      QColor c = pal.color(QPalette::Highlight);
      c.setAlpha(90);
      // The fill reaches 6 px beyond the content on every side, as wide as the caption and details
      // rectangles below; alpha 90 of 255 keeps the picture visible.
      painter->fillRect(box.adjusted(-6, -6, 6, 6), c);
    }
    if (option.state & QStyle::State_HasFocus) {
      painter->setPen(QPen(pal.color(QPalette::Highlight), 1, Qt::DotLine));
      painter->drawRect(box.adjusted(-6, -6, 5, 5));
    }

    const QString path = index.data(ShellFileModel::PathRole).toString();
    const bool isFolder = index.data(ShellFileModel::IsFolderRole).toBool();
    ThumbnailProvider* thumbs = m_list->thumbnails();
    // Folders never ask the provider; as Unknown they get their own decoration icon at full
    // opacity.
    const ThumbnailProvider::State state = isFolder ? ThumbnailProvider::State::Unknown : thumbs->state(path);
    if (state == ThumbnailProvider::State::Ready) {
      const QImage image = thumbs->thumbnail(path);
      // Drawn on a screen of another scale than it was made for (the window
      // moved, the scale changed): the tiles are made again for this one.
      if (!qFuzzyCompare(image.devicePixelRatio(), m_list->m_list->viewport()->devicePixelRatioF()))
        m_list->scheduleVisibleUpdate();
      drawThumbnail(painter, thumbRect, image, pal.color(QPalette::Mid));
    } else {
      const int side = qMin(48, qMin(thumbRect.width(), thumbRect.height()));
      const QRect iconRect(thumbRect.x() + (thumbRect.width() - side) / 2,
                           thumbRect.y() + (thumbRect.height() - side) / 2, side, side);
      if (state == ThumbnailProvider::State::Failed) {
        placeholderIcon().paint(painter, iconRect);
      } else {
        // A file whose thumbnail is not ready yet shows its type icon at half opacity; one that
        // failed shows the placeholder icon instead.
        if (!isFolder) painter->setOpacity(0.5);
        index.data(Qt::DecorationRole).value<QIcon>().paint(painter, iconRect);
        painter->setOpacity(1.0);
      }
    }

    // Text starts on the first pixel row below the picture.
    int y = thumbRect.bottom() + 1;
    const QColor textColor = pal.color(QPalette::Text);
    painter->setPen(textColor);
    const int capH = captionHeight(option);
    if (capH > 0) {
      const QRect capRect(box.x() - 6, y + 2, box.width() + 12, capH - 2);
      drawLine(painter, capRect.topLeft(), capRect.width(), index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle,
               option.font, option.fontMetrics);
      y += capH;
    }
    if (o.details) {
      const QRect detailRect(box.x() - 6, y + 2, box.width() + 12, o.detailsHeight - 2);
      QFont small = option.font;
      // A font sized in pixels reports a point size of -1 and keeps its size here.
      if (small.pointSizeF() > 0) small.setPointSizeF(small.pointSizeF() * 0.9);
      painter->setFont(small);
      const QFontMetrics fm(small);
      // The hook's text uses '\r' between lines. Lines that would run past detailsHeight are
      // dropped, not squeezed.
      const QStringList lines = m_list->tileDetails(index.row(), false).split(QLatin1Char('\r'));
      int ly = detailRect.y();
      for (const QString& line : lines) {
        if (ly + fm.height() > detailRect.bottom() + 1) break;
        drawLine(painter, QPoint(detailRect.x(), ly), detailRect.width(), line, Qt::ElideRight, small, fm);
        ly += fm.height();
      }
    }
    painter->restore();
  }

  // The thumbnail centred in Box. One made for this screen's scale is drawn
  // pixel for pixel at a whole device pixel; any other (while a new one is
  // made after the scale changed) is fitted smoothly.
  static void drawThumbnail(QPainter* painter, const QRect& Box, const QImage& image, const QColor& frame) {
    // The image's size in device-independent pixels, shrunk to the box (aspect kept) when larger
    // and never enlarged.
    QSizeF s = image.deviceIndependentSize();
    if (s.width() > Box.width() || s.height() > Box.height()) s.scale(Box.size(), Qt::KeepAspectRatio);
    QPointF at(Box.x() + (Box.width() - s.width()) / 2, Box.y() + (Box.height() - s.height()) / 2);
    const QTransform device = painter->deviceTransform();
    const qreal dpr = image.devicePixelRatio();
    // The exact path applies only when the painter does at most scaling and that scale equals the
    // image's ratio, for example a ratio-2 image on a 2x screen; the top-left is then rounded to a
    // whole device pixel.
    if (device.type() <= QTransform::TxScale && qFuzzyCompare(device.m11(), dpr) &&
        qFuzzyCompare(device.m22(), dpr)) {
      // At a whole device pixel, so that no pixel is resampled.
      const QPointF d = device.map(at);
      at = device.inverted().map(QPointF(std::round(d.x()), std::round(d.y())));
      painter->drawImage(at, image);
    } else {
      painter->setRenderHint(QPainter::SmoothPixmapTransform);
      painter->drawImage(QRectF(at, s), image);
    }
    painter->setPen(frame);
    // The aligned rectangle is shrunk by one pixel so the 1 px frame is drawn on the picture's own
    // border pixels, not one pixel outside it.
    painter->drawRect(QRectF(at, s).toAlignedRect().adjusted(0, 0, -1, -1));
  }

  // One line of a tile, cut to Width and centred under TopLeft's row. Laying
  // text out is the dearest part of a repaint, so each line is laid out once
  // per text, width and font and then only drawn.
  void drawLine(QPainter* painter, QPoint TopLeft, int Width, const QString& Text, Qt::TextElideMode Elide,
                const QFont& Font, const QFontMetrics& Metrics) const {
    // Lines are cached by font hash, width, elide mode and text, joined with NUL characters so
    // that different fields cannot run together ("12" and "3" versus "1" and "23").
    if (Text.isEmpty()) return;
    const QString key = QString::number(qHash(Font)) + QChar(0) + QString::number(Width) + QChar(0) + QString::number(int(Elide)) +
                        QChar(0) + Text;
    auto it = m_lines.constFind(key);
    if (it == m_lines.constEnd()) {
      // A bound, not a policy: a screenful is a few hundred lines.
      if (m_lines.size() > 4096) m_lines.clear();
      QStaticText line(Metrics.elidedText(Text, Elide, Width));
      line.setTextFormat(Qt::PlainText);
      // Preparing with the font does the layout once; later paints only draw the prepared text.
      line.prepare(QTransform(), Font);
      it = m_lines.insert(key, line);
    }
    // Centred using the prepared (elided) text's own width.
    const int x = TopLeft.x() + (Width - qRound(it->size().width())) / 2;
    painter->drawStaticText(QPoint(x, TopLeft.y()), *it);
  }

  ShellFileList* m_list;
  // Mutable because paint() is const. Cleared as a whole once it passes 4096 entries.
  mutable QHash<QString, QStaticText> m_lines;
};

// Both views show the same model through one selection model, so switching styles keeps the
// selection and the current item.
ShellFileList::ShellFileList(QWidget* parent)
    : QWidget(parent),
      m_model(new ShellFileModel(this)),
      m_selection(new QItemSelectionModel(m_model, this)),
      m_thumbs(new ThumbnailProvider(this)) {
  auto* list = new ShellListView(this);
  auto* details = new ShellDetailsView(this);
  m_list = list;
  m_details = details;
  m_listDelegate = new ShellItemDelegate(this, this);
  m_detailsDelegate = new ShellItemDelegate(this, this);

  for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(m_list),
                                  static_cast<QAbstractItemView*>(m_details)}) {
    view->setModel(m_model);
    QItemSelectionModel* own = view->selectionModel();
    view->setSelectionModel(m_selection);
    // setModel gave each view its own selection model; it is deleted once the shared one has
    // replaced it, since the view no longer refers to it.
    delete own;
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Whole rows in every style, so that an item picked in the icon or
    // thumbnail view is the same selection as its row in the details view.
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setDragEnabled(true);
    view->setDragDropMode(QAbstractItemView::DragOnly);
    view->setContextMenuPolicy(Qt::DefaultContextMenu);
    // Activation from either view leads to onActivated, which opens the file or enters the folder.
    connect(view, &QAbstractItemView::activated, this, &ShellFileList::onActivated);
  }
  list->onStartDrag = [this](QAbstractItemView* v, Qt::DropActions a) { startDrag(v, a); };
  details->onStartDrag = [this](QAbstractItemView* v, Qt::DropActions a) { startDrag(v, a); };
  list->onContextMenu = [this](QAbstractItemView* v, QContextMenuEvent* e) { showContextMenu(v, e); };
  details->onContextMenu = [this](QAbstractItemView* v, QContextMenuEvent* e) { showContextMenu(v, e); };
  list->onDeleteKey = [this] { deleteKeyPressed(); };
  details->onDeleteKey = [this] { deleteKeyPressed(); };
  // Only the list view reports resizes: thumbnails are shown only there.
  list->onResize = [this] { scheduleVisibleUpdate(); };
  m_list->setItemDelegate(m_listDelegate);
  m_details->setItemDelegate(m_detailsDelegate);
  for (ShellItemDelegate* d : {m_listDelegate, m_detailsDelegate}) {
    // An edit is reported as cancelled only once: the path is cleared before the signal, so a
    // second closeEditor for the same edit finds it empty.
    connect(d, &QAbstractItemDelegate::closeEditor, this, [this] {
      if (m_editingPath.isEmpty()) return;
      const QString path = m_editingPath;
      m_editingPath.clear();
      if (!m_editCommitted) emit editCancelled(path);
    });
  }

  m_details->setRootIsDecorated(false);
  m_details->setUniformRowHeights(true);
  m_details->setItemsExpandable(false);
  m_details->setAllColumnsShowFocus(true);
  m_details->setSortingEnabled(true);
  m_details->sortByColumn(ShellFileModel::NameColumn, Qt::AscendingOrder);
  m_details->header()->setStretchLastSection(false);
  m_details->header()->resizeSection(ShellFileModel::NameColumn, 220);
  // A width the user gives the Name column is his from then on; the list
  // stops fitting it to the names.
  connect(m_details->header(), &QHeaderView::sectionResized, this, [this](int column, int, int width) {
    // m_fittingNames is set while fitNameColumn resizes the column, so that only a resize made by
    // the user is kept as m_nameWidth.
    if (m_fittingNames || column != ShellFileModel::NameColumn) return;
    m_nameWidth = width;
  });
  m_list->setUniformItemSizes(true);
  m_list->setResizeMode(QListView::Adjust);
  m_list->setMovement(QListView::Static);
  // Batched layout places 500 items at a time, so a large folder shows its first items before all
  // are laid out.
  m_list->setLayoutMode(QListView::Batched);
  m_list->setBatchSize(500);

  m_stack = new QStackedLayout(this);
  m_stack->setContentsMargins(0, 0, 0, 0);
  m_stack->addWidget(m_list);
  m_stack->addWidget(m_details);

  connect(m_selection, &QItemSelectionModel::selectionChanged, this, [this] { emit selectionChanged(); });
  connect(m_selection, &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) { emit focusedRowChanged(current.isValid() ? current.row() : -1); });
  // The provider moves its thumbnail to the new path before receivers of edited act on the new
  // name.
  connect(m_model, &ShellFileModel::renamed, this, [this](const QString& from, const QString& to) {
    m_thumbs->rename(from, to);
    emit edited(from, to);
  });
  connect(m_model, &ShellFileModel::renameFailed, this, &ShellFileList::renameFailed);

  // A burst of changes gives one refresh 250 ms after its first change: onDirectoryChanged never
  // restarts a running timer.
  m_refreshTimer.setSingleShot(true);
  m_refreshTimer.setInterval(250);
  connect(&m_refreshTimer, &QTimer::timeout, this, &ShellFileList::refreshFromDisk);
  connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &ShellFileList::onDirectoryChanged);

  // Scroll, resize and model changes are gathered into one visible-tile update at most 15 ms after
  // the first of them.
  m_visibleTimer.setSingleShot(true);
  m_visibleTimer.setInterval(15);
  connect(&m_visibleTimer, &QTimer::timeout, this, &ShellFileList::updateVisibleThumbnails);
  connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, &ShellFileList::scheduleVisibleUpdate);
  connect(m_list->horizontalScrollBar(), &QScrollBar::valueChanged, this, &ShellFileList::scheduleVisibleUpdate);
  connect(m_model, &QAbstractItemModel::modelReset, this, &ShellFileList::scheduleVisibleUpdate);
  connect(m_model, &QAbstractItemModel::rowsInserted, this, &ShellFileList::scheduleVisibleUpdate);
  connect(m_model, &QAbstractItemModel::layoutChanged, this, &ShellFileList::scheduleVisibleUpdate);
  connect(m_thumbs, &ThumbnailProvider::thumbnailReady, this, &ShellFileList::onThumbnailReady);
  connect(m_thumbs, &ThumbnailProvider::thumbnailsReset, this, [this] {
    scheduleVisibleUpdate();
    m_list->viewport()->update();
  });

  // These two calls set the edit triggers and the initial view style before the widget is first
  // shown.
  setReadOnly(false);
  applyViewStyle();
}

ShellFileList::~ShellFileList() {
  // Leaving the folder saves its thumbnail cache file (under AutoSave). No
  // event is sent: the receivers may already be half destroyed.
  m_thumbs->setFolder(QString());
}

void ShellFileList::setEnumFilter(ShellEnumFilter filter) { m_model->setEnumFilter(std::move(filter)); }

QString ShellFileList::folder() const { return m_model->folder(); }

// A folder path shows that folder. An existing file shows its folder and selects the file,
// scrolling to it. Anything else returns false and changes nothing.
bool ShellFileList::browseTo(const QString& path) {
  // By its bytes: QFileInfo finds no name that is no UTF-8. Its path parts
  // only are taken from QFileInfo.
  const QFileInfo info(path);
  if (IsFolderPath(path)) {
    showFolder(info.absoluteFilePath());
    return true;
  }
  if (!PathExists(path)) return false;
  showFolder(info.absolutePath());
  // The file may have no row (for example when the enumeration filter leaves it out); the folder
  // is still shown and true is returned.
  const int row = rowOf(info.absoluteFilePath());
  if (row >= 0) {
    const QModelIndex index = m_model->index(row, 0);
    m_selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    currentView()->scrollTo(index);
  }
  return true;
}

// False at "/" or with no folder shown. For "/photos" the parent is "/", which is then shown.
bool ShellFileList::browseToParent() {
  const QString current = folder();
  if (current.isEmpty() || current == QLatin1String("/")) return false;
  const QString parent = QFileInfo(current).path();
  if (!IsFolderPath(parent)) return false;
  showFolder(parent);
  return true;
}

// Showing the folder already shown does nothing; rebuild() or refreshFromDisk() reload it. The
// signal order is rootChanging, updateStarted, updateFinished, rootChanged, then folderUnreadable
// when the folder could not be read.
void ShellFileList::showFolder(const QString& folderPath) {
  const QString clean = QDir::cleanPath(folderPath);
  const QString old = m_model->folder();
  if (clean == old) return;
  emit rootChanging(old, clean);
  if (!old.isEmpty()) m_watcher.removePath(old);
  m_thumbs->setFolder(clean);
  emit updateStarted();
  const bool readable = m_model->setFolder(clean);
  // The path is only watched when it is spelled without stray bytes, since the watcher cannot name
  // such a folder.
  if (!HasStrayBytes(clean)) m_watcher.addPath(clean);  // the watcher spells no other name
  fitNameColumn();
  emit updateFinished();
  emit rootChanged(clean);
  // An empty list alone would look like a folder without photos.
  if (!readable) emit folderUnreadable(clean);
  scheduleVisibleUpdate();
}

// A width the user set wins; otherwise the column is fitted to the names, with m_fittingNames
// keeping that resize from counting as the user's.
void ShellFileList::fitNameColumn() {
  m_fittingNames = true;
  if (m_nameWidth > 0)
    m_details->header()->resizeSection(ShellFileModel::NameColumn, m_nameWidth);
  else
    m_details->resizeColumnToContents(ShellFileModel::NameColumn);
  m_fittingNames = false;
}

// Rows are found by name, so the selection survives a reload that moved them. Names no longer
// present are skipped, and the current item is set with NoUpdate so the selection just built stays
// as it is.
void ShellFileList::restoreSelection(const QStringList& names, const QString& current) {
  QItemSelection sel;
  for (const QString& name : names) {
    const int row = m_model->rowOf(name);
    if (row >= 0) sel.select(m_model->index(row, 0), m_model->index(row, ShellFileModel::ColumnCount - 1));
  }
  m_selection->select(sel, QItemSelectionModel::ClearAndSelect);
  const int row = current.isEmpty() ? -1 : m_model->rowOf(current);
  if (row >= 0) {
    m_selection->setCurrentIndex(m_model->index(row, 0), QItemSelectionModel::NoUpdate);
    currentView()->scrollTo(m_model->index(row, 0));
  }
}

// Reloads the shown folder, keeping the selection and focused item by name. A thumbnail is
// invalidated only for a name that existed before with another size or modification time; new
// names had no thumbnail.
void ShellFileList::rebuild() {
  if (folder().isEmpty()) return;
  const QStringList names = selectedNames();
  const int focus = focusedRow();
  const QString current = focus >= 0 ? item(focus).name : QString();
  QHash<QString, QPair<qint64, qint64>> stamps;
  for (int i = 0; i < count(); ++i) stamps.insert(item(i).name, {item(i).size, item(i).mtimeNs});
  emit updateStarted();
  m_model->setFolder(folder());
  for (int i = 0; i < count(); ++i) {
    auto it = stamps.constFind(item(i).name);
    if (it != stamps.constEnd() && (it->first != item(i).size || it->second != item(i).mtimeNs))
      m_thumbs->invalidate(item(i).path);
  }
  restoreSelection(names, current);
  if (!m_watcher.directories().contains(folder())) m_watcher.addPath(folder());
  emit updateFinished();
  scheduleVisibleUpdate();
}

// Compares the entry's size and modification time before and after the model refreshes it; only a
// change invalidates its thumbnail.
void ShellFileList::refreshItem(const QString& path) {
  const int row = rowOf(path);
  if (row < 0) return;
  const qint64 size = item(row).size, mtime = item(row).mtimeNs;
  m_model->refreshItem(item(row).path);
  if (item(row).size != size || item(row).mtimeNs != mtime) m_thumbs->invalidate(item(row).path);
  scheduleVisibleUpdate();
}

// While refresh is held the change is only remembered; holdRefresh(false) runs it later.
void ShellFileList::onDirectoryChanged() {
  if (m_refreshHeld) {
    m_refreshPending = true;
    return;
  }
  // Changes come in bursts while files are written; one refresh covers a burst.
  if (!m_refreshTimer.isActive()) m_refreshTimer.start();
}

// Holding stops a running refresh timer and counts it as pending. Releasing with a change pending
// starts the 250 ms debounce again, so changes made during the hold give one refresh afterwards.
void ShellFileList::holdRefresh(bool hold) {
  m_refreshHeld = hold;
  if (hold) {
    m_refreshPending = m_refreshPending || m_refreshTimer.isActive();
    m_refreshTimer.stop();
  } else if (std::exchange(m_refreshPending, false)) {
    onDirectoryChanged();
  }
}

// The model's refresh returns the paths whose thumbnails are invalidated. The folder is watched
// again when the watcher no longer lists it, its name has no stray bytes and it is still a folder.
void ShellFileList::refreshFromDisk() {
  if (folder().isEmpty()) return;
  emit updateStarted();
  const QStringList changed = m_model->refresh();
  for (const QString& path : changed) m_thumbs->invalidate(path);
  if (!m_watcher.directories().contains(folder()) && !HasStrayBytes(folder()) && IsFolderPath(folder()))
    m_watcher.addPath(folder());
  emit updateFinished();
  scheduleVisibleUpdate();
  m_list->viewport()->update();
}

int ShellFileList::count() const { return m_model->count(); }
const ShellFileItem& ShellFileList::item(int row) const { return m_model->item(row); }
int ShellFileList::rowOf(const QString& pathOrName) const { return m_model->rowOf(pathOrName); }

// Row helpers use -1 for "none": nextRow of the last row, previousRow of row 0, and lastRow of an
// empty list are all -1.
int ShellFileList::focusedRow() const {
  const QModelIndex current = m_selection->currentIndex();
  return current.isValid() ? current.row() : -1;
}
int ShellFileList::firstRow() const { return count() > 0 ? 0 : -1; }
int ShellFileList::lastRow() const { return count() - 1; }
int ShellFileList::nextRow(int row) const { return row >= 0 && row + 1 < count() ? row + 1 : -1; }
int ShellFileList::previousRow(int row) const { return row > 0 && row < count() ? row - 1 : -1; }

QList<int> ShellFileList::selectedRows() const {
  // A row counts when any of its cells is selected: the icon views select
  // the name cell alone, the details view whole rows.
  QList<int> rows;
  for (const QModelIndex& index : m_selection->selectedIndexes()) rows << index.row();
  // The details view gives one index per column, so selecting row 3 yields (3,0), (3,1) and so on;
  // sorting and removing duplicates leaves [3].
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

QStringList ShellFileList::selectedNames() const {
  QStringList names;
  for (int row : selectedRows()) names << item(row).name;
  return names;
}

QStringList ShellFileList::selectedPaths() const {
  QStringList paths;
  for (int row : selectedRows()) paths << item(row).path;
  return paths;
}

QString ShellFileList::firstSelectedPath() const {
  const QList<int> rows = selectedRows();
  return rows.isEmpty() ? QString() : item(rows.first()).path;
}

// Adds every cell of every row to whatever is selected already.
void ShellFileList::selectAll() {
  if (count() == 0) return;
  m_selection->select(QItemSelection(m_model->index(0, 0),
                                     m_model->index(count() - 1, ShellFileModel::ColumnCount - 1)),
                      QItemSelectionModel::Select);
}

void ShellFileList::clearSelection() { m_selection->clearSelection(); }

// The Rows flag selects or deselects the whole row from its first cell. Rows out of range are
// ignored.
void ShellFileList::setSelected(int row, bool selected) {
  if (row < 0 || row >= count()) return;
  m_selection->select(m_model->index(row, 0),
                      (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                          QItemSelectionModel::Rows);
}

// Replaces the selection with the rows of the given paths; unknown paths are skipped, and an empty
// list clears the selection.
void ShellFileList::selectPaths(const QStringList& paths) {
  QItemSelection sel;
  for (const QString& path : paths) {
    const int row = rowOf(path);
    if (row >= 0) sel.select(m_model->index(row, 0), m_model->index(row, ShellFileModel::ColumnCount - 1));
  }
  m_selection->select(sel, QItemSelectionModel::ClearAndSelect);
}

// Moves the current item without touching the selection, and scrolls to it in the visible view.
void ShellFileList::setFocusedRow(int row) {
  if (row < 0 || row >= count()) return;
  const QModelIndex index = m_model->index(row, 0);
  m_selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
  currentView()->scrollTo(index);
}

QListView* ShellFileList::listView() const { return m_list; }
QTreeView* ShellFileList::detailsView() const { return m_details; }
// The list view serves every style except Details.
QAbstractItemView* ShellFileList::currentView() const {
  return m_style == ShellViewStyle::Details ? static_cast<QAbstractItemView*>(m_details)
                                            : static_cast<QAbstractItemView*>(m_list);
}

// Any value outside the five styles, such as a stored setting out of range, becomes Details. Focus
// follows to the new view when the old one had it.
void ShellFileList::setViewStyle(ShellViewStyle style) {
  switch (style) {
    case ShellViewStyle::Icons:
    case ShellViewStyle::List:
    case ShellViewStyle::Details:
    case ShellViewStyle::Thumbnails:
    case ShellViewStyle::SmallIcons:
      break;
    default:
      style = ShellViewStyle::Details;  // unknown stored values: the design style
  }
  const bool hadFocus = currentView()->hasFocus();
  m_style = style;
  applyViewStyle();
  if (hadFocus) currentView()->setFocus();
}

// An invalid or empty tile size becomes 128 x 128, and negative spacing or details height becomes
// 0. The provider gets the tile size before the grid is laid out again.
void ShellFileList::setThumbnailOptions(const ShellThumbnailOptions& options) {
  ShellThumbnailOptions o = options;
  if (!o.tileSize.isValid() || o.tileSize.isEmpty()) o.tileSize = QSize(128, 128);
  o.spacing = qMax(0, o.spacing);
  o.detailsHeight = qMax(0, o.detailsHeight);
  m_options = o;
  m_thumbs->setTileSize(o.tileSize);
  applyViewStyle();
}

void ShellFileList::setRenameCheck(ShellRenameCheck check) { m_model->setRenameCheck(std::move(check)); }

void ShellFileList::setRenameHandler(ShellRenameHandler handler) { m_model->setRenameHandler(std::move(handler)); }

// Existing tiles and tooltips pick up the new hook on the next repaint, which is asked for at
// once.
void ShellFileList::setTileDetailsHook(ShellTileDetailsHook hook) {
  m_detailsHook = std::move(hook);
  repaintItems();
}

// Empty without a hook or for a row out of range, so callers need no checks of their own.
QString ShellFileList::tileDetails(int row, bool forHint) const {
  if (!m_detailsHook || row < 0 || row >= count()) return {};
  return m_detailsHook(row, forHint);
}

void ShellFileList::repaintItems() {
  m_list->viewport()->update();
  m_details->viewport()->update();
}

// For a 128 x 128 tile, spacing 8, a 16 px font and 40 px of details: 136 x (128 + 20 + 40 + 8) =
// 136 x 196.
QSize ShellFileList::tileCellSize() const {
  const int caption = m_options.hideCaptions ? 0 : fontMetrics().height() + 4;
  return QSize(m_options.tileSize.width() + m_options.spacing,
               m_options.tileSize.height() + caption + (m_options.details ? m_options.detailsHeight : 0) +
                   m_options.spacing);
}

// Only the list view's delegate changes mode. iconCell is cleared first and is set again only for
// the icons style.
void ShellFileList::applyViewStyle() {
  const bool thumbs = m_style == ShellViewStyle::Thumbnails;
  m_listDelegate->thumbnailMode = thumbs;
  m_listDelegate->iconCell = QSize();
  switch (m_style) {
    case ShellViewStyle::Icons: {
      // Room for three lines of the name under the icon; long names wrap
      // (anywhere, since file names seldom have blanks) before they are elided.
      const int line = fontMetrics().height();
      m_list->setViewMode(QListView::IconMode);
      m_list->setIconSize(QSize(32, 32));
      // Width is 112 or 16 average characters, whichever is larger (a 7 px average gives 112).
      // Height is the 32 px icon, kIconCaptionLines font lines and 14 px; a 16 px line adds 16 per
      // caption line.
      const QSize grid(qMax(112, fontMetrics().averageCharWidth() * 16), 32 + kIconCaptionLines * line + 14);
      m_list->setGridSize(grid);
      // The delegate's cell is 4 px smaller each way than the grid.
      m_listDelegate->iconCell = grid - QSize(4, 4);
      m_list->setWordWrap(true);
      m_list->setTextElideMode(Qt::ElideMiddle);
      m_list->setFlow(QListView::LeftToRight);
      m_list->setWrapping(true);
      break;
    }
    case ShellViewStyle::SmallIcons:
      m_list->setViewMode(QListView::ListMode);
      m_list->setIconSize(QSize(16, 16));
      m_list->setGridSize(QSize());
      m_list->setWordWrap(false);
      m_list->setFlow(QListView::LeftToRight);
      m_list->setWrapping(true);
      break;
    case ShellViewStyle::List:
      m_list->setViewMode(QListView::ListMode);
      m_list->setIconSize(QSize(16, 16));
      m_list->setGridSize(QSize());
      m_list->setWordWrap(false);
      m_list->setFlow(QListView::TopToBottom);
      m_list->setWrapping(true);
      break;
    case ShellViewStyle::Thumbnails:
      m_list->setViewMode(QListView::IconMode);
      m_list->setIconSize(m_options.tileSize);
      m_list->setGridSize(tileCellSize());
      m_list->setWordWrap(false);
      m_list->setFlow(QListView::LeftToRight);
      m_list->setWrapping(true);
      break;
    case ShellViewStyle::Details:
      // The list view is left as it was; the stack below switches to the details view.
      break;
  }
  m_list->setMovement(QListView::Static);
  // A static list view turns dragging off; the photos are dragged away in
  // every style (a press on empty space still starts the rubber band).
  m_list->setDragEnabled(true);
  m_list->setDragDropMode(QAbstractItemView::DragOnly);
  m_list->setResizeMode(QListView::Adjust);
  // The list styles size each name by itself: with one size for all, every
  // name would be cut to the width of the first.
  const bool listStyle = m_style == ShellViewStyle::List || m_style == ShellViewStyle::SmallIcons;
  // Icons and thumbnails keep one size for all items, which makes layout of large folders cheaper.
  m_list->setUniformItemSizes(!listStyle);
  m_stack->setCurrentWidget(currentView());
  const QModelIndex current = m_selection->currentIndex();
  if (current.isValid()) currentView()->scrollTo(current);
  // The new grid, flow and wrapping only take effect after the items are laid out again.
  m_list->doItemsLayout();
  m_list->viewport()->update();
  // Leaving the thumbnail style cancels tiles still waiting, since none of them would be shown.
  if (thumbs)
    scheduleVisibleUpdate();
  else
    m_thumbs->cancelPending();
}

// Writable views rename on F2 or a slow click on the selected item; read-only views start no
// editor at all.
void ShellFileList::setReadOnly(bool on) {
  m_readOnly = on;
  m_model->setReadOnly(on);
  const QAbstractItemView::EditTriggers triggers =
      on ? QAbstractItemView::NoEditTriggers
         : (QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  m_list->setEditTriggers(triggers);
  m_details->setEditTriggers(triggers);
  m_list->setDefaultDropAction(Qt::CopyAction);
  m_details->setDefaultDropAction(Qt::CopyAction);
}

void ShellFileList::setExtensionChangeCheck(ShellExtensionChangeCheck check) {
  m_extensionCheck = std::move(check);
}

// Runs once the editor has closed. The row may be gone by then or the list turned read-only;
// either case, or a refusal by the check, is reported as a cancelled edit.
void ShellFileList::finishExtensionRename(const QString& path, const QString& newName) {
  const int row = rowOf(path);
  if (row < 0 || m_readOnly || !m_extensionCheck || !m_extensionCheck(path, newName)) {
    emit editCancelled(path);
    return;
  }
  m_model->setData(m_model->index(row, ShellFileModel::NameColumn), newName, Qt::EditRole);
}

// Selects just that row, then starts the editor. The default trigger is not a slow click, so
// edit() sends the request to the name column.
void ShellFileList::editItem(int row) {
  if (m_readOnly || row < 0 || row >= count()) return;
  const QModelIndex index = m_model->index(row, 0);
  m_selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  currentView()->edit(index);
}

// Receivers of shellExecute may set allow to false to take the action over; otherwise a folder is
// entered in this list and a file is opened by the desktop's default application.
void ShellFileList::onActivated(const QModelIndex& index) {
  if (!index.isValid()) return;
  const ShellFileItem& it = item(index.row());
  const QString path = it.path;
  const bool isFolder = it.isFolder;
  bool allow = true;
  emit shellExecute(path, &allow);
  if (!allow) return;
  if (isFolder)
    showFolder(path);
  else
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

// The selected rows go out as the model's drag data. A read-only list offers copying alone,
// whatever actions the view offers.
void ShellFileList::startDrag(QAbstractItemView* view, Qt::DropActions actions) {
  QModelIndexList rows;
  for (int row : selectedRows()) rows << m_model->index(row, 0);
  if (rows.isEmpty()) return;
  // Read-only: the photos may be copied elsewhere but never moved away.
  const Qt::DropActions allowed = m_readOnly ? Qt::DropActions(Qt::CopyAction) : actions;
  // A drag runner replaces QDrag entirely; the data stays owned here and is freed when the runner
  // returns.
  if (m_dragRunner) {
    std::unique_ptr<QMimeData> data(m_model->mimeData(rows));
    const Qt::DropAction result = m_dragRunner(data.get(), allowed);
    emit dragFinished(result);
    return;
  }
  // QDrag takes ownership of the mime data. The first selected item's icon at 32 px is the drag
  // image, and copy is the default action.
  auto* drag = new QDrag(view);
  drag->setMimeData(m_model->mimeData(rows));
  const QIcon icon = rows.first().data(Qt::DecorationRole).value<QIcon>();
  if (!icon.isNull()) drag->setPixmap(icon.pixmap(32, 32));
  const Qt::DropAction result = drag->exec(allowed, Qt::CopyAction);
  emit dragFinished(result);
}

void ShellFileList::setDragRunner(ShellDragRunner runner) { m_dragRunner = std::move(runner); }

// Emits the menu request with the selected paths, or with an empty list for the folder's own menu.
void ShellFileList::showContextMenu(QAbstractItemView* view, QContextMenuEvent* event) {
  QPoint global = event->globalPos();
  bool onItem = false;
  if (event->reason() == QContextMenuEvent::Keyboard) {
    // The menu key: the selection's menu at the focused (or first selected)
    // item, the folder's menu when nothing is selected.
    const QList<int> rows = selectedRows();
    onItem = !rows.isEmpty();
    QPoint at(8, 8);
    if (onItem) {
      const int focus = focusedRow();
      const int row = rows.contains(focus) ? focus : rows.first();
      const QModelIndex index = m_model->index(row, 0);
      view->scrollTo(index);
      const QRect rect = view->visualRect(index);
      // The menu opens at half the item's width, capped at 24 px from its left edge, on its
      // vertical centre; with nothing selected it opens at (8, 8) in the viewport.
      at = QPoint(rect.left() + qMin(rect.width() / 2, 24), rect.center().y());
    }
    global = view->viewport()->mapToGlobal(at);
  } else {
    // A click on an item outside the selection makes it the selection; one
    // on empty space leaves nothing selected, as in a file manager.
    const QModelIndex index = view->indexAt(event->pos());
    onItem = index.isValid();
    if (!onItem) {
      m_selection->clearSelection();
    } else if (!selectedRows().contains(index.row())) {
      m_selection->setCurrentIndex(m_model->index(index.row(), 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
  }
  event->accept();
  emit contextMenuRequested(global, onItem ? selectedPaths() : QStringList());
}

// Nothing happens in a read-only list or without a selection; receivers of deleteRequested move
// the files to the trash.
void ShellFileList::deleteKeyPressed() {
  const QStringList paths = selectedPaths();
  if (m_readOnly || paths.isEmpty()) return;
  emit deleteRequested(paths);
}

// Copying is allowed in a read-only list, cutting and pasting are not. The clipboard takes
// ownership of the new mime data.
bool ShellFileList::copyToClipboard() {
  const QStringList paths = selectedPaths();
  if (paths.isEmpty()) return false;
  QApplication::clipboard()->setMimeData(makeFileClipboardData(paths, false));
  emit clipboardCopied(paths);
  return true;
}

bool ShellFileList::cutToClipboard() {
  const QStringList paths = selectedPaths();
  if (m_readOnly || paths.isEmpty()) return false;
  QApplication::clipboard()->setMimeData(makeFileClipboardData(paths, true));
  emit clipboardCut(paths);
  return true;
}

// Only the request is emitted: the receivers copy or move the files into the shown folder. False
// when the clipboard holds no local files.
bool ShellFileList::pasteFromClipboard() {
  if (m_readOnly || folder().isEmpty()) return false;
  QStringList paths;
  bool cut = false;
  if (!readFileClipboardData(QApplication::clipboard()->mimeData(), &paths, &cut)) return false;
  emit pasteRequested(paths, cut, folder());
  return true;
}

// Only the thumbnail style needs visible tiles, so other styles start no timer.
void ShellFileList::scheduleVisibleUpdate() {
  if (m_style == ShellViewStyle::Thumbnails && !m_visibleTimer.isActive()) m_visibleTimer.start();
}

// Samples the viewport at half a cell, at least 8 px apart, asking the view which item each point
// hits. A 136 x 196 grid in an 800 x 600 viewport gives steps of 68 and 98, so 12 x 7 = 84 points.
QStringList ShellFileList::visiblePaths() const {
  QStringList paths;
  if (m_style != ShellViewStyle::Thumbnails || count() == 0) return paths;
  const QSize cell = m_list->gridSize().isValid() ? m_list->gridSize() : tileCellSize();
  const QRect vp = m_list->viewport()->rect();
  const int stepX = qMax(8, cell.width() / 2), stepY = qMax(8, cell.height() / 2);
  QSet<int> rows;
  for (int y = 0; y <= vp.height(); y += stepY)
    for (int x = 0; x <= vp.width(); x += stepX) {
      const QModelIndex index = m_list->indexAt(QPoint(x, y));
      if (index.isValid()) rows.insert(index.row());
    }
  // Sorted, so the paths come in the model's order and the last one is the lowest visible entry.
  QList<int> sorted(rows.begin(), rows.end());
  std::sort(sorted.begin(), sorted.end());
  for (int row : sorted) paths << item(row).path;
  return paths;
}

// Folders get no thumbnails. The visible files come first, then files among as many following rows
// as are visible: with 20 rows visible, the next 20 rows are looked at.
void ShellFileList::updateVisibleThumbnails() {
  if (m_style != ShellViewStyle::Thumbnails) return;
  // Thumbnails are made for the screen the list is on now.
  m_thumbs->setDevicePixelRatio(m_list->viewport()->devicePixelRatioF());
  QStringList wanted;
  const QStringList visible = visiblePaths();
  for (const QString& path : visible) {
    const int row = rowOf(path);
    if (row >= 0 && !item(row).isFolder) wanted << path;
  }
  // The next screenful follows, so scrolling on shows thumbnails at once.
  if (!visible.isEmpty()) {
    int row = rowOf(visible.last());
    for (qsizetype n = 0; n < visible.size() && (row = nextRow(row)) >= 0; ++n)
      if (!item(row).isFolder) wanted << item(row).path;
  }
  // What scrolled further away may leave memory; it comes back from disk.
  m_thumbs->keep(wanted);
  // keep() comes first, so the provider can drop what is not wanted before the wanted paths are
  // put in front of its queue.
  m_thumbs->prioritize(wanted);
}

// Repaints only that item's cell. Paths of another folder or of rows since removed are ignored.
void ShellFileList::onThumbnailReady(const QString& path) {
  if (m_style != ShellViewStyle::Thumbnails) return;
  const int row = rowOf(path);
  if (row < 0) return;
  m_list->update(m_model->index(row, 0));
}
