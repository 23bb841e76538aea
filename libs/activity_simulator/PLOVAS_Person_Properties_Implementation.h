#pragma once
// What the attribute model of planned activities knows of an activity type on average: how often persons take
// it up and for how long. Nothing in the model fills it; a type that is missing reads 0 for both.
#include <cstdint>
#include <map>

namespace Person_Components::Implementations
{
struct Activity_Frequency_And_Duration
{
    float frequency = 0;
    float duration = 0; // minutes
};

class PLOVAS_Person_Properties_Implementation
{
public:
    // Activity type -> its averages; filled before the run, read by every worker.
    static inline std::map<std::int32_t, Activity_Frequency_And_Duration>
        _average_activity_frequency_and_duration_container;

    static Activity_Frequency_And_Duration averages(std::int32_t activity_type)
    {
        const auto found = _average_activity_frequency_and_duration_container.find(activity_type);
        return found == _average_activity_frequency_and_duration_container.end() ? Activity_Frequency_And_Duration{}
                                                                                  : found->second;
    }
};
} // namespace Person_Components::Implementations
