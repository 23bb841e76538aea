#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "core/Runtime_Error.h"
#include "core/World.h"
#include "traffic_simulator/services/Parking_Implementation.h"

namespace Parking_Components
{
namespace Types
{
PARKING_TYPE parkingTypeFromString(const std::string& text)
{
    static const std::map<std::string, PARKING_TYPE> types = {
        {"airport", PARKING_TYPE::GARAGE},   {"garage", PARKING_TYPE::GARAGE},
        {"lot", PARKING_TYPE::LOT},          {"transit", PARKING_TYPE::LOT},
        {"street", PARKING_TYPE::STREET},    {"meter", PARKING_TYPE::METER},
        {"location", PARKING_TYPE::LOCATION}, {"external", PARKING_TYPE::EXTERNAL},
        {"parking_sink", PARKING_TYPE::PARKING_SINK}};
    const auto found = types.find(text);
    if (found == types.end())
        RAISE_ERROR("libs/traffic_simulator/Traffic_Simulator_Types", 235,
                    "Error: undefined parking type code '" << text << "'");
    return found->second;
}
} // namespace Types

namespace Implementations
{
Parking_Implementation::Parking_Implementation()
{
    const auto* world = velmora::World::Instance();
    _close_time = velmora::End_Time_t().value();
    const auto end = static_cast<std::int64_t>(world->num_iterations()) -
                     static_cast<std::int64_t>(velmora::Time_To_Timestep(units::time::second_t(3.0f)));
    Load_Event<Parking_Implementation>(&unpark_at_end, static_cast<int>(std::max<std::int64_t>(end, 0)), 0);
}

float Parking_Implementation::_get_cost(const Vehicle*, float start, float duration) const
{
    if (!(duration > 0)) return 0;
    if (_rules.empty()) return no_price;

    float remaining = duration;
    float total = 0;
    std::vector<const Parking_Rule*> used;
    for (std::size_t pass = 0; pass < _rules.size(); ++pass)
    {
        const float t = (duration - remaining) * 3600 + start;
        float best_cost = no_price;
        float best_hours = 0;
        const Parking_Rule* best = nullptr;
        for (const auto& [priority, rule] : _rules)
        {
            if (std::find(used.begin(), used.end(), rule.get()) != used.end()) continue;
            const float hours = std::min(rule->max_duration, remaining);
            if (rule->min_duration > hours) continue;
            const Types::Price_Table& prices = _pricing.at(rule->parking_rule);
            const auto entry = std::find_if(prices.entries.begin(), prices.entries.end(),
                                            [t](const auto& e) { return e.start <= t && t < e.end; });
            if (entry == prices.entries.end()) continue;
            const float price = entry->value.value();
            float charge = 0;
            switch (static_cast<std::uint32_t>(rule->rule_type))
            {
            case 0:
            case 1: charge = price; break;
            case 2: charge = price * std::ceil(hours * 60); break;
            case 3: charge = price * std::ceil(hours); break;
            case 4: charge = price * std::ceil(hours / 24); break;
            case 5: charge = price / 30; break;
            case 6: charge = price / 365; break;
            default: THROW_EXCEPTION("Uknown parking rule type: " << rule->rule_type);
            }
            const float cost = std::max(rule->min_cost, charge);
            if (best_cost > cost)
            {
                best_cost = cost;
                best_hours = hours;
                best = rule.get();
            }
        }
        if (best_hours > 0)
        {
            used.push_back(best);
            remaining -= best_hours;
            total += best_cost;
        }
        if (remaining <= 0) return total;
    }
    return no_price;
}

void Parking_Implementation::unpark_at_end(Parking_Implementation*, velmora::Event_Response& response)
{
    // Done: never stepped again.
    response.next_sub_iteration = 0xFFFFFFFFu;
    response.next_iteration = velmora::World::Instance()->num_iterations();
}
} // namespace Implementations
} // namespace Parking_Components
