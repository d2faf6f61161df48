#pragma once
// The preview's sample pictures, drawn rather than shipped: a landscape scene and the same scene
// turned upright for a page printed in landscape orientation.
#include <QPixmap>

QPixmap SamplePicture();
// SamplePicture turned by a quarter turn: a portrait picture.
QPixmap TurnedSamplePicture();
