#pragma once
// A ride-hailing strategy of the integrated model for the harness: it prices a service at the fare the test
// sets for it, keeps the requests handed to its dispatch, and decides no charging, service or repositioning.
// Operators made here are entered in the harness network's lists.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "batch_router/MasterType_IntegratedModel.h"

namespace person_test
{
class Fake_TNC_Strategy : public MasterType_IntegratedModel::tnc_strategy_type
{
public:
    using Request = MasterType_IntegratedModel::tnc_request_type;

    void _assign(Request* request) override { assigned.push_back(request); }
    // Thread-safe as long as the fares are not changed while workers choose.
    float _get_fare(Request*, std::int32_t service_type, float, float) override
    {
        return service_type == 1 ? fares[1] : fares[0];
    }
    bool _charging_decision(float, bool, bool, bool) override { return false; }
    bool _service_due(std::int32_t, std::int32_t, std::int32_t) override { return false; }
    void _reposition(Vehicle*) override {}

    std::array<float, 2> fares{10.0f, 20.0f}; // standard, luxury
    std::vector<Request*> assigned;
};

// An operator with its dispatch and fare strategies, serving the zones of the given indexes with the
// standard and the luxury service.
struct Fake_TNC_Operator
{
    using Operator = MasterType_IntegratedModel::tnc_operator_type;

    Fake_TNC_Operator(const std::string& name, std::size_t zone_count,
                      std::initializer_list<std::size_t> served)
    {
        op._name = name;
        op._service_area.resize(zone_count);
        for (const std::size_t zone : served)
            op._service_area.set(zone);
        op._services = {0, 1};
        op._strategies = {nullptr, &dispatch, &fare};
    }

    Operator op;
    Fake_TNC_Strategy dispatch;
    Fake_TNC_Strategy fare;
};
} // namespace person_test
