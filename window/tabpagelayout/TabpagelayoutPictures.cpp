/*
 * Paints a 300 by 200 pixel scene into a pixmap with antialiasing: a vertical gradient sky, a disc
 * and two filled hill outlines, the nearer one drawn last so it covers the farther; the turned
 * variant is that pixmap rotated by a quarter turn.
 */
#include "tabpagelayout/TabpagelayoutPictures.h"

#include <QColor>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

QPixmap SamplePicture() {
  QPixmap picture(300, 200);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, 200);
  sky.setColorAt(0, QColor(0x3A, 0x7B, 0xC8));
  sky.setColorAt(1, QColor(0xCF, 0xE6, 0xF7));
  p.fillRect(picture.rect(), sky);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xFF, 0xD2, 0x3F));
  p.drawEllipse(QPointF(230, 55), 26, 26);
  QPainterPath far;
  far.moveTo(0, 140);
  far.cubicTo(60, 90, 120, 100, 170, 130);
  far.cubicTo(210, 110, 260, 95, 300, 120);
  // The two lines down to the bottom corners close the outline along the picture's bottom edge, so
  // the fill reaches it.
  far.lineTo(300, 200);
  far.lineTo(0, 200);
  p.setBrush(QColor(0x5C, 0x8A, 0x4E));
  p.drawPath(far);
  QPainterPath near;
  near.moveTo(0, 175);
  near.cubicTo(90, 140, 180, 150, 300, 170);
  near.lineTo(300, 200);
  near.lineTo(0, 200);
  p.setBrush(QColor(0x2F, 0x5E, 0x2A));
  p.drawPath(near);
  // Painting ends before the pixmap is returned.
  p.end();
  return picture;
}

QPixmap TurnedSamplePicture() {
  // The rotation swaps the sides, giving a 200 by 300 pixmap.
  return SamplePicture().transformed(QTransform().rotate(90));
}
