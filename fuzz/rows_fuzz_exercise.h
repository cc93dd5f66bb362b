// The rows path of every decoder that can deliver rows: the same input
// decoded into a sink that reduces it for small icon entries. When the
// sink takes the picture, the decoder must give no picture of its own and
// the entries made from the reduced rows must be whole. Failures and
// refusals are expected outcomes; anything else thrown crashes.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <span>

#include "core/byte_source.h"
#include "core/failures.h"
#include "core/limits.h"
#include "core/picture.h"
#include "core/row_sink.h"
#include "scale/fit_square.h"

namespace mefa::fuzz {

// Small enough that pictures from 32 pixels a side on are taken.
inline constexpr int kRowsLargest = 8;

template <typename DecodeToSink>
void ExerciseRows(DecodeToSink decode, std::span<const std::uint8_t> bytes) {
  try {
    MemorySource source(bytes);
    ReducingSink sink(kRowsLargest);
    const Picture picture = decode(source, kIconPictureLimits, sink);
    if (!sink.Taken()) return;
    if (!picture.Empty()) std::abort();
    SquareFitter fitter(sink);
    for (const int size : {kRowsLargest, 3}) {
      const Picture entry = fitter.Fit(size);
      if (entry.Width() != size || entry.Height() != size || entry.Layout() != PixelLayout::kBgra32) std::abort();
    }
  } catch (const Failure&) {
  } catch (const PictureTooLarge&) {
  }
}

}  // namespace mefa::fuzz
