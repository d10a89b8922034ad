// Splits [0, n) into consecutive parts run side by side: the calling thread
// takes the first, helper threads the rest. A part whose helper could not
// start or threw is run again on the calling thread, so `fn` must give the
// same result when a part runs twice (write to the part's own slots).
#pragma once

#include <cstddef>
#include <functional>

// At most `max_parts` parts of at least `min_per_part` items; `fn(part,
// from, to)` gets the part's number and range.
void parallel_parts(size_t n, size_t min_per_part, size_t max_parts,
                    const std::function<void(size_t part, size_t from, size_t to)>& fn);
// How many parts parallel_parts makes for these figures.
size_t parallel_part_count(size_t n, size_t min_per_part, size_t max_parts);
