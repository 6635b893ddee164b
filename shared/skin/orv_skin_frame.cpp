/*
 * Draws a custom caption and border skin on a frameless owner widget and lets the user move or
 * resize it by dragging. Attach makes a top-level owner frameless, records its current size as the
 * minimum, installs SkinEventFilter and then runs OnInitDialog, which creates the close button,
 * grows the owner to the minimum and cuts its rounded mask. The filter turns the owner's paint,
 * mouse, resize and activation events into the On* handlers. A left press on the caption or border
 * starts a drag, moves show a rubber band, and the release applies the band's rectangle.
 * dragging_, dragCode_, dragStart_ and lastDrag_ carry a drag from press to release.
 */
#include "shared/skin/orv_skin_frame.h"

#include <QBrush>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRegion>
#include <QResizeEvent>
#include <QRubberBand>
#include <QWidget>
#include <algorithm>

#include "shared/buttons/button_host.h"
#include "shared/language/orv_language.h"

namespace tv::skin {

// Forwards the owner's events to the frame, as a dialog's message map would.
class SkinEventFilter : public QObject {
 public:
  // The frame owns this filter through filter_ and removes it from the owner in its destructor, so
  // the reference outlives the installation.
  explicit SkinEventFilter(COrv_SkinFrame& frame) : frame_(frame) {}

  bool eventFilter(QObject* watched, QEvent* e) override {
    // Only the owner's own events are translated; events of other watched objects pass on
    // unchanged.
    if (watched != frame_.owner_) return false;
    switch (e->type()) {
      case QEvent::Paint: {
        // Painted before the owner's own paint handler, which draws on top.
        QPainter painter(frame_.owner_);
        frame_.OnEraseBkgnd(painter);
        return false;
      }
      case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(e);
        if (m->button() != Qt::LeftButton) return false;
        const QPoint p = m->position().toPoint();
        // The returned value consumes the press only when it started a drag, so presses away from
        // the caption and border still reach the owner's own handler.
        frame_.OnLButtonDown(0, p.x(), p.y());
        return frame_.IsDragging();
      }
      case QEvent::MouseMove: {
        const QPoint p = static_cast<QMouseEvent*>(e)->position().toPoint();
        // Read before OnMouseMove so a move is consumed only if a drag was already running; hover
        // moves still reach the owner.
        const bool dragging = frame_.IsDragging();
        frame_.OnMouseMove(0, p.x(), p.y());
        return dragging;
      }
      case QEvent::MouseButtonRelease: {
        auto* m = static_cast<QMouseEvent*>(e);
        // A release is consumed only when it ends a drag this frame started.
        if (m->button() != Qt::LeftButton || !frame_.IsDragging()) return false;
        const QPoint p = m->position().toPoint();
        frame_.OnLButtonUp(0, p.x(), p.y());
        return true;
      }
      case QEvent::Resize: {
        auto* r = static_cast<QResizeEvent*>(e);
        // Passing the minimized code makes OnSize leave the close button and mask alone.
        frame_.OnSize(frame_.owner_->isMinimized() ? COrv_SkinFrame::kSizeMinimized : 0, r->size().width(),
                      r->size().height());
        return false;
      }
      case QEvent::WindowActivate:
        frame_.SetActive();
        return false;
      case QEvent::WindowDeactivate:
        frame_.SetInactive();
        return false;
      default:
        return false;
    }
  }

 private:
  COrv_SkinFrame& frame_;
};

QImage picture(int id) { return tv::buttons::LoadResourceImage(id, false); }

}  // namespace tv::skin


COrv_SkinFrame::COrv_SkinFrame() = default;

// The rubber band is made without a parent, so it is deleted here; the close button host has the
// owner as parent and goes with it.
COrv_SkinFrame::~COrv_SkinFrame() {
  if (owner_ != nullptr && filter_) owner_->removeEventFilter(filter_.get());
  delete band_;
}

// An unattached frame reports zero size, so every geometry helper gives empty or clamped
// rectangles.
int COrv_SkinFrame::ownerWidth() const { return owner_ ? owner_->width() : 0; }
int COrv_SkinFrame::ownerHeight() const { return owner_ ? owner_->height() : 0; }

// The owner's size at this moment becomes the minimum, so SetMinSize must come after Attach or it
// is overwritten here.
void COrv_SkinFrame::OnCreate(QWidget* owner) {
  owner_ = owner;
  if (owner_ == nullptr) return;
  minWidth_ = owner_->width();
  minHeight_ = owner_->height();
}

bool COrv_SkinFrame::OnInitDialog() {
  dragging_ = false;
  borderX_ = borderY_ = 2;
  resizable_ = true;
  dragCode_ = kNone;
  if (owner_ == nullptr) return true;

  // Guards against a second OnInitDialog creating a second close button.
  if (closeHost_ == nullptr) {
    closeButton_.SetBitmaps3(kClosePicture, 0, kCloseHoverPicture);
    closeButton_.SetToolTipText(COrv_Language(-1).LoadString(kCloseTooltip));
    closeButton_.SetHoverEnable(true, false);
    // The close button's clicks reach the owner as command 212.
    closeHost_ = new tv::buttons::ButtonHost(
        closeButton_,
        [this](int id) {
          // A set onCommand_ receives every command; only without it does the close button close
          // the owner itself.
          if (onCommand_)
            onCommand_(id);
          else if (id == kCloseButtonId && owner_ != nullptr)
            owner_->close();
        },
        owner_);
    // The close box belongs to the frame, as a caption's does: Escape
    // closes the dialog, and Tab goes through the dialog's own controls.
    closeHost_->setFocusPolicy(Qt::NoFocus);
    const QRect r = GetCloseButtonRect();
    closeHost_->CreateButton(kCloseButtonId, r.size());
    closeHost_->move(r.topLeft());
    closeHost_->show();
  }

  // A client area below the minimum grows to it, keeping its top-left corner.
  if (owner_->width() < minWidth_ || owner_->height() < minHeight_) {
    // For example an owner of 200 x 100 with a minimum of 250 x 80 becomes 250 x 100.
    owner_->resize(std::max(owner_->width(), minWidth_), std::max(owner_->height(), minHeight_));
  }
  ApplyWindowRegion();
  return true;
}

void COrv_SkinFrame::Attach(QWidget* owner) {
  // Only a top-level window gets the frameless flag; a child widget keeps its flags.
  if (owner != nullptr && owner->isWindow()) owner->setWindowFlag(Qt::FramelessWindowHint, true);
  OnCreate(owner);
  if (owner_ == nullptr) return;
  filter_ = std::make_unique<tv::skin::SkinEventFilter>(*this);
  owner_->installEventFilter(filter_.get());
  // Tracking lets button-less moves reach OnMouseMove, which sets the border cursor while
  // hovering.
  owner_->setMouseTracking(true);
  OnInitDialog();
}

QWidget* COrv_SkinFrame::CloseButtonWidget() const { return closeHost_; }

// Returns the old value so a caller can restore it later.
bool COrv_SkinFrame::SetResizable(bool resizable) {
  const bool previous = resizable_;
  resizable_ = resizable;
  return previous;
}

// Only clamps later drags; the owner is not resized now.
void COrv_SkinFrame::SetMinSize(int width, int height) {
  minWidth_ = width;
  minHeight_ = height;
}

void COrv_SkinFrame::UpdateLanguage() {
  closeButton_.SetToolTipText(COrv_Language(-1).LoadString(kCloseTooltip));
  if (owner_ != nullptr) owner_->repaint(GetCaptionRect());
}

void COrv_SkinFrame::SetActive() {
  active_ = true;
  if (owner_ != nullptr) owner_->update(GetCaptionRect());
}

void COrv_SkinFrame::SetInactive() {
  active_ = false;
  if (owner_ != nullptr) owner_->update(GetCaptionRect());
}

// ---- geometry ----

QRect COrv_SkinFrame::GetClientArea() const { return QRect(0, 0, ownerWidth(), ownerHeight()); }
// With an owner of 300 x 200, GetInnerRect gives (2, 26, 296, 163), since 200 - 26 - 11 = 163.
QRect COrv_SkinFrame::GetCaptionRect() const { return QRect(0, 0, ownerWidth(), kCaptionHeight); }
QRect COrv_SkinFrame::GetBodyRect() const {
  // Heights are clamped at zero for owners shorter than the caption.
  return QRect(0, kCaptionHeight, ownerWidth(), std::max(0, ownerHeight() - kCaptionHeight));
}
QRect COrv_SkinFrame::GetFrameFillRect() const {
  return QRect(0, kCaptionHeight, ownerWidth(), std::max(0, ownerHeight() - kCaptionHeight - kBottomStrip));
}
QRect COrv_SkinFrame::GetInnerRect() const {
  return QRect(2, 26, std::max(0, ownerWidth() - 4), std::max(0, ownerHeight() - 26 - 11));
}
QRect COrv_SkinFrame::GetCloseButtonRect() const {
  return QRect(ownerWidth() - kCloseButtonInset - kCloseButtonSize, kCloseButtonInset, kCloseButtonSize,
               kCloseButtonSize);
}
QRect COrv_SkinFrame::GetUpperRect() const {
  return QRect(0, 0, ownerWidth(), std::max(0, ownerHeight() - kBottomStrip));
}

// When resizable, the outer strip of borderX_ and borderY_ pixels is left out, so pressing there
// resizes instead of moving; with borders of 2 and width 300, x must lie in [2, 298).
int COrv_SkinFrame::HitTestCaption(int x, int y) const {
  int left = 0, top = 0, right = ownerWidth();
  if (resizable_) {
    left += borderX_;
    top += borderY_;
    right -= borderX_;
  }
  return (x >= left && x < right && y >= top && y < kCaptionHeight) ? kMove : kNone;
}

// Points inside the border strips give kNone; the top and bottom strips split into three by
// kCornerZone, while points in the side strips below the top corner zone count as right whenever x
// is past the left strip.
int COrv_SkinFrame::HitTestBorder(int x, int y) const {
  const int w = ownerWidth();
  const int h = ownerHeight();
  const int bx = borderX_;
  const int by = borderY_;
  if (!resizable_) return kNone;
  if (x >= bx && x < w - bx && y >= by && y < h - by) return kNone;
  if (y < by) return x >= w - kCornerZone ? kTopRight : x >= kCornerZone ? kTop : kTopLeft;
  if (y < kCornerZone) return x > bx ? kTopRight : kTopLeft;
  if (y < h - kCornerZone) return x > bx ? kRight : kLeft;
  if (y < h - by) return x > bx ? kBottomRight : kBottomLeft;
  return x >= w - kCornerZone ? kBottomRight : x >= kCornerZone ? kBottom : kBottomLeft;
}

Qt::CursorShape COrv_SkinFrame::CursorFor(int code) {
  switch (code) {
    case kTopRight:
    case kBottomLeft:
      return Qt::SizeBDiagCursor;
    case kTopLeft:
    case kBottomRight:
      return Qt::SizeFDiagCursor;
    case kLeft:
    case kRight:
      return Qt::SizeHorCursor;
    case kTop:
    case kBottom:
      return Qt::SizeVerCursor;
    default:
      return Qt::ArrowCursor;
  }
}

void COrv_SkinFrame::SetDragCursor(int code) {
  if (owner_ != nullptr) owner_->setCursor(CursorFor(code));
}

// ---- painting ----

bool COrv_SkinFrame::OnEraseBkgnd(QPainter& painter) {
  // Without an owner or with either texture missing, nothing is drawn.
  if (owner_ == nullptr) return true;
  const QImage frameTexture = tv::skin::picture(kFrameTexture);
  const QImage innerTexture = tv::skin::picture(kInnerTexture);
  if (frameTexture.isNull() || innerTexture.isNull()) return true;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  const qreal radius = kCornerEllipse / 2.0;
  painter.setPen(QPen(Qt::black, 2));
  painter.setBrush(QBrush(frameTexture));
  // Inset by one pixel so the two-pixel pen stays inside the window.
  painter.drawRoundedRect(QRectF(GetClientArea()).adjusted(1, 1, -1, -1), radius, radius);
  painter.setBrush(Qt::black);
  painter.drawRoundedRect(QRectF(GetBodyRect()).adjusted(1, 0, -1, -1), radius, radius);
  painter.setRenderHint(QPainter::Antialiasing, false);
  // This square fill covers the body's rounded top corners, so only its bottom corners remain
  // rounded.
  painter.fillRect(GetFrameFillRect(), Qt::black);
  painter.fillRect(GetInnerRect(), QBrush(innerTexture));
  if (!caption_.isEmpty()) {
    QFont font("Verdana");
    font.setPixelSize(18);
    font.setWeight(QFont::Black);
    font.setStyleHint(QFont::SansSerif);
    painter.setFont(font);
    painter.setPen(QColor(220, 220, 220));
    const QRect band = GetCaptionRect().adjusted(4, 2, -17, -2);
    // The caption is cut with an ellipsis to fit the band instead of running under the close
    // button.
    const QString text = QFontMetrics(font).elidedText(caption_, Qt::ElideRight, band.width());
    painter.drawText(band, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
  }
  painter.restore();
  return true;
}

void COrv_SkinFrame::ApplyWindowRegion() {
  if (owner_ == nullptr) return;
  // The client rectangle grown by one pixel to the right and bottom, its
  // corners cut by 17 x 17 ellipses.
  QPainterPath path;
  const QRect grown(0, 0, ownerWidth() + 1, ownerHeight() + 1);
  path.addRoundedRect(QRectF(grown), kCornerEllipse / 2.0, kCornerEllipse / 2.0);
  // The rounded path becomes a polygon region; intersecting with the grown rectangle keeps the
  // mask within it, e.g. 301 x 201 for a 300 x 200 owner.
  const QRegion round(path.toFillPolygon().toPolygon());
  owner_->setMask(round.intersected(QRegion(grown)));
}

// ---- dragging ----

void COrv_SkinFrame::startDrag(int code, QPoint clientPoint) {
  // A null lastDrag_ means no rubber band has been drawn yet for this drag.
  dragCode_ = code;
  dragging_ = true;
  lastDrag_ = QRect();
  // Kept in screen coordinates because the owner itself moves during the drag; callers have
  // already checked owner_.
  dragStart_ = owner_->mapToGlobal(clientPoint);
}

void COrv_SkinFrame::OnLButtonDown(int, int x, int y) {
  if (owner_ == nullptr) return;
  // The caption is tested first; when resizable it excludes the border strip, so edges still
  // resize.
  if (HitTestCaption(x, y) == kMove) {
    startDrag(kMove, QPoint(x, y));
    return;
  }
  const int code = HitTestBorder(x, y);
  if (code == kNone) return;
  SetDragCursor(code);
  startDrag(code, QPoint(x, y));
}

void COrv_SkinFrame::drawRubberBand(const QRect& screenRect) {
  // Made lazily and without a parent so it can be shown outside the owner.
  if (band_ == nullptr) band_ = new QRubberBand(QRubberBand::Rectangle);
  band_->setGeometry(screenRect);
  band_->show();
  lastDrag_ = screenRect;
}

void COrv_SkinFrame::OnMouseMove(int, int x, int y) {
  if (owner_ == nullptr) return;
  if (!dragging_) {
    if (resizable_) SetDragCursor(HitTestBorder(x, y));
    return;
  }
  const QPoint now = owner_->mapToGlobal(QPoint(x, y));
  // A first event at the press point with no band drawn does nothing.
  if (now == dragStart_ && lastDrag_.isNull()) return;
  const int dx = now.x() - dragStart_.x();
  const int dy = now.y() - dragStart_.y();
  const QRect g = owner_->frameGeometry();
  int left = g.x(), top = g.y(), right = g.x() + g.width(), bottom = g.y() + g.height();
  // The code is used as bits: with only kRight, a frame at x 100 of width 300 dragged by dx 40
  // gets right 440 and width 340; with both side bits the rectangle shifts.
  if (dragCode_ & kLeft) left += dx;
  if (dragCode_ & kRight) right += dx;
  if (dragCode_ & kTop) top += dy;
  if (dragCode_ & kBottom) bottom += dy;
  // Shrinking below the minimum pins the dragged edge: with minimum width 250 and the left edge
  // dragged to leave 200, left becomes right - 250.
  if (right - left < minWidth_) {
    if (dragCode_ & kLeft)
      left = right - minWidth_;
    else
      right = left + minWidth_;
  }
  if (bottom - top < minHeight_) {
    if (dragCode_ & kTop)
      top = bottom - minHeight_;
    else
      bottom = top + minHeight_;
  }
  // Only a rectangle of positive size is shown.
  if (right > left && bottom > top) drawRubberBand(QRect(left, top, right - left, bottom - top));
}

void COrv_SkinFrame::OnLButtonUp(int, int x, int y) {
  if (!dragging_ || owner_ == nullptr) return;
  dragging_ = false;
  if (band_ != nullptr) band_->hide();
  const QPoint now = owner_->mapToGlobal(QPoint(x, y));
  // A release without any drawn band or without movement leaves the geometry as it was.
  if (now != dragStart_ && !lastDrag_.isNull()) {
    owner_->setGeometry(lastDrag_);
    ApplyWindowRegion();
  }
  dragCode_ = kNone;
  // Resets the cursor to the arrow after a resize drag.
  SetDragCursor(kNone);
}

void COrv_SkinFrame::OnSize(int sizeType, int, int) {
  // Before OnInitDialog there is no close button to move, and a minimized owner keeps its mask.
  if (sizeType == kSizeMinimized || closeHost_ == nullptr) return;
  closeHost_->move(GetCloseButtonRect().topLeft());
  // Whatever changed the size (a drag, or the owner itself), the corners
  // are cut at the new size; a mask of the old size would cut the window.
  ApplyWindowRegion();
}
