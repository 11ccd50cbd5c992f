// Many short stretches of sourced constraints (a family defined for each row of a model, each
// too short to be written in parts of its own) written at once: each stretch counted ahead on
// one of several threads, then every stretch written at its place, in id order as one thread
// writes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "ommx/constraint_source.h"

namespace bq::ommx {
class WireWriter;
}

namespace bq::ommx::v1 {

// Writes the segments from the first on while each is a stretch of a source shorter than a
// part, as fields `field`; `written(k, bytes)` is told of each segment k once it is written, in
// order. Returns how many segments it wrote: none when the first is listed or long. Under the
// general-road switch (support/fast_roads.h) each is written by its source in turn.
std::size_t write_short_segments(
    WireWriter& out, std::uint32_t field, std::span<const ConstraintSegment> segments,
    std::span<const std::shared_ptr<const ConstraintSource>> sources,
    const std::function<void(std::size_t segment, std::size_t bytes)>& written);

}  // namespace bq::ommx::v1
