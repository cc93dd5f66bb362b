// Where writers put what they make: pieces of a file, in order.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

namespace mefa {

using ByteSink = std::function<void(std::span<const std::uint8_t> piece)>;

}  // namespace mefa
