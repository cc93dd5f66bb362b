/* Where a document's viewport of width x height goes in a square of side
   `side`: the longer side fills it, the shorter is rounded (at least 1),
   centred on whole pixels. Shared by the programs and the drawing program. */
#ifndef MEFA_SVG_PLACEMENT_H
#define MEFA_SVG_PLACEMENT_H

#include <math.h>

typedef struct MefaSvgPlace {
  int x, y, width, height;
} MefaSvgPlace;

static inline MefaSvgPlace MefaPlaceSvgViewport(double width, double height, int side) {
  const int wide = width >= height;
  const double ratio = wide ? height / width : width / height;
  long shorter = lround(ratio * side);
  if (shorter < 1) shorter = 1;
  if (shorter > side) shorter = side;
  const int w = wide ? side : (int)shorter;
  const int h = wide ? (int)shorter : side;
  const MefaSvgPlace place = {(side - w) / 2, (side - h) / 2, w, h};
  return place;
}

#endif
