/*
 * Draws the window's two pictures at run time with QPainter: the 32-pixel tray icon and the 281 x
 * 150 product picture. Both use DrawPrinter, which places every shape as a fraction of the box it
 * is given, so one drawing serves both sizes.
 */
#include "frame/WindowPictures.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

#include "kernel/Version.h"

namespace {

// A printer seen from the front: paper coming out of the top, the body, the output slot.
void DrawPrinter(QPainter& p, const QRectF& box) {
  const qreal w = box.width();
  const qreal h = box.height();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xF4, 0xF4, 0xF4));
  // The paper is the top 45% of the box at half its width, centred; the body drawn next starts at
  // 35% and covers its lower part.
  p.drawRect(QRectF(box.left() + w * 0.25, box.top(), w * 0.5, h * 0.45));
  p.setBrush(QColor(0x2E, 0x5C, 0x8A));
  p.drawRoundedRect(QRectF(box.left(), box.top() + h * 0.35, w, h * 0.45), w * 0.08, w * 0.08);
  p.setBrush(QColor(0x15, 0xC8, 0x6F));
  // Width and height both come from w, so the circle stays round whatever the box's proportions.
  p.drawEllipse(QRectF(box.left() + w * 0.78, box.top() + h * 0.45, w * 0.1, w * 0.1));
  p.setBrush(QColor(0xF4, 0xF4, 0xF4));
  p.drawRect(QRectF(box.left() + w * 0.2, box.top() + h * 0.7, w * 0.6, h * 0.3));
}

}  // namespace

QIcon TrayIconPicture() {
  QPixmap pixmap(32, 32);
  // Transparent first, so only the printer shows on the tray and not a filled square.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // A 2-pixel margin on each side of the 32-pixel icon.
  DrawPrinter(p, QRectF(2, 2, 28, 28));
  p.end();
  return QIcon(pixmap);
}

QPixmap ProductPicture() {
  QPixmap pixmap(281, 150);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, 150);
  sky.setColorAt(0, QColor(0x0B, 0x3D, 0x6E));
  sky.setColorAt(1, QColor(0x4A, 0x90, 0xC8));
  // The gradient covers the whole pixmap, so the pixmap needs no fill of its own.
  p.fillRect(pixmap.rect(), sky);
  DrawPrinter(p, QRectF(16, 30, 90, 90));
  p.setPen(Qt::white);
  // The name fits its room whatever font the system gives: smaller until it does.
  const QString name = QStringLiteral("Spoolwatch");
  const QRectF nameBox(112, 40, 165, 40);
  QFont title(QStringLiteral("Sans Serif"), 22, QFont::Bold);
  // The font shrinks one point at a time while the name is wider than 165 pixels, and never below
  // 6 points.
  while (title.pointSize() > 6 && QFontMetricsF(title).horizontalAdvance(name) > nameBox.width())
    title.setPointSize(title.pointSize() - 1);
  p.setFont(title);
  p.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter, name);
  QFont note(QStringLiteral("Sans Serif"), 10);
  p.setFont(note);
  // The note box starts at y 82, just below the name box, which ends at 80, and wraps within the
  // same 165-pixel width.
  p.drawText(
      QRectF(112, 82, 165, 40), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
      QStringLiteral("Unattended print server\nVersion ") + QString::fromLatin1(kProgramVersion));
  p.end();
  return pixmap;
}
