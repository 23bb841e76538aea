#pragma once
// The path records of a finished movement plan: its trajectory as the path writer's rows, buffered in the
// calling worker's buffers of the writer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "io/Path_Writer.h"
#include "traveler_simulator/Movement_Plan_Implementation.h"

namespace velmora::h5
{
using Movement_Plan = Movement_Plan_Components::Implementations::Movement_Plan_Implementation;

// The plan's road path: one link row per trajectory unit. Returns the path id, also stored in the plan's
// path_id, or -1 for an empty trajectory. An ABM trip recorded without a vehicle is logged at WARN.
std::int32_t add_path_record(PathWriter& writer, std::size_t thread_id, Movement_Plan& plan);

// The plan's multimodal path row and, with `detail`, one link row per unit. Only a completed plan (its
// current position on its last unit) is recorded; otherwise -1. `start_time` is the simulation start in
// seconds since midnight, added to absolute times.
std::int32_t add_mm_path_record(PathWriter& writer, std::size_t thread_id, const Movement_Plan& plan, bool detail,
                                float start_time);

// The rows themselves, path id unset.
Path_MM_H5_Record mm_path_row(const Movement_Plan& plan, float start_time);
std::vector<Path_MM_Link_H5_Record> mm_link_rows(const Movement_Plan& plan, float start_time);
} // namespace velmora::h5
