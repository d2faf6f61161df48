#pragma once
// The window's pictures, drawn at run time: the tray icon and the product picture of the main
// tab.
#include <QIcon>
#include <QPixmap>

QIcon TrayIconPicture();
// The product picture, 281 x 150 pixels.
QPixmap ProductPicture();
