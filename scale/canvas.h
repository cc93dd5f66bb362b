// What the app platforms' icons do to a square beyond framing it: a wider
// canvas, a circle, a silhouette, a grey picture. Every picture is kBgra32,
// straight alpha.
#pragma once

#include "core/picture.h"

namespace mefa {

// The picture in the middle of a transparent canvas of width x height,
// cut where it is larger.
Picture Centred(const Picture& picture, int width, int height);

// Transparent outside the circle that fills the square, its edge smoothed
// by the share of each pixel inside it.
void KeepInsideCircle(Picture& square);

// White wherever the picture is, with its alpha: the shape alone.
void ToWhiteSilhouette(Picture& picture);

// Each pixel's luminance (in linear light) as grey, its alpha kept.
void ToLuminanceGrey(Picture& picture);

// `top` drawn over `canvas` (the same size), blended in linear light as
// backgrounds are.
void DrawOver(Picture& canvas, const Picture& top);

// Whether any pixel is less than opaque.
bool HasTransparency(const Picture& picture);

}  // namespace mefa
