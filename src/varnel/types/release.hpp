#pragma once
// Giving a large value's memory back at once, where a scan of a million
// documents is done with it, rather than when its owner goes.
#include <utility>

namespace varnel {

// Moves `value` into a temporary that dies here, which leaves a vector, a
// string or a path list empty and without its buffers. Assigning an empty
// value instead would keep a vector's capacity.
template <typename T>
void release(T& value) {
  [[maybe_unused]] const T gone = std::move(value);
}

}  // namespace varnel
