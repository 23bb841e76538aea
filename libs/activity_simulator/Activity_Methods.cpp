/*
 * Defines the counter that gives every plan its unique id, the revision that marks a planning step
 * done, and the logging behind Display_Activity. log_activity writes the current world revision,
 * then one NOTICE entry for each field of the dump.
 */
#include <string>

#include "activity_simulator/Activity_Plan_Implementation.h"
#include "core/Logger.h"

namespace Activity_Components::Implementations
{
std::atomic<std::int32_t> activityCounter{0};

velmora::Revision done_revision()
{
    // The run's number of iterations goes in the high 32 bits and an all-ones sub-iteration in the
    // low 32. With 86400 iterations the value is (86400 << 32) | 0xFFFFFFFF. planned() then holds,
    // since the iteration reaches num_iterations, and this revision sorts after every step of an
    // earlier iteration.
    return velmora::Revision::from_value((std::uint64_t(velmora::World::Instance()->num_iterations()) << 32) |
                                         0xFFFFFFFFu);
}

void log_activity(const Activity_Dump& d)
{
    using velmora::to_string;
    using velmora::Velmora_Logging_Interface;
    const velmora::Revision& now = velmora::World::Instance()->current_revision();
    Velmora_Logging_Interface::noticeStream() << "current_step: "
                                              << "Step(" << now._iteration << ")"
                                              << "," << now._sub_iteration;
    Velmora_Logging_Interface::noticeStream() << "act_id:       " << d.sequence_number << "/" << d.unique_id;
    Velmora_Logging_Interface::noticeStream()
        << "type:         "
        << Types::activityTypeToString(static_cast<Types::ACTIVITY_TYPES>(d.activity_type));
    Velmora_Logging_Interface::noticeStream() << "valid:        " << d.active;
    Velmora_Logging_Interface::noticeStream() << "person:       " << to_string(d.involved_persons);
    // The lowercase labels print step revisions. The capitalised ones further down print the
    // plan's own values.
    Velmora_Logging_Interface::noticeStream() << "mode:         " << to_string(d.mode);
    Velmora_Logging_Interface::noticeStream() << "duration:     " << to_string(d.duration);
    Velmora_Logging_Interface::noticeStream() << "location:     " << to_string(d.location);
    Velmora_Logging_Interface::noticeStream() << "start:        " << to_string(d.start);
    Velmora_Logging_Interface::noticeStream() << "route:        " << to_string(d.route);
    Velmora_Logging_Interface::noticeStream() << "Duration:     " << d.duration_seconds << " s";
    Velmora_Logging_Interface::noticeStream() << "Start time:   " << d.start_seconds << " s";
    Velmora_Logging_Interface::noticeStream() << "Mode:         " << d.mode_code;
}
} // namespace Activity_Components::Implementations
