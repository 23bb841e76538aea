/*
 * Scores one option of a nested service choice for a ride-hailing request. A nest option returns
 * only a constant chosen by its pooled side and seating. A leaf option returns a linear utility
 * made of its constant, its cost coefficient times the fare, and its in-vehicle coefficient times
 * the travel minutes. A leaf reads its request from the chooser's slot for the calling thread, so
 * the chooser must fill that slot before it scores any leaf. All options of the class share the
 * static coefficients.
 */
#pragma once
// An option of the ride-hailing service choice: a nest of the pooled or solo side (seating -1), a seating
// nest of four or six seats under one side, or a leaf naming the service (0 standard, 1 luxury) with its
// seating.
//
// A leaf prices the request that the calling thread's chooser is evaluating, read through the master type:
//   MasterType  tnc_operators (the chooser, with _current_requests by thread id)
//   request     _operator (its chosen operator, priced by tnc_fare), _estimated_travel_time (s),
//               _straight_line_distance (straight-line miles)
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/Logger.h"
#include "core/Simulation_Thread.h"
#include "repository/Choice_Model_Methods.h"
#include "tnc_operator/TNC_Pooling_Mode_Chooser_Implementation.h"

namespace TNC_Operator_Components
{
namespace Implementations
{
template <class MasterType>
class TNC_Service_Choice_Option_Implementation
    : public Choice_Model_Components::Implementations::Nested_Choice_Option_Base<
          MasterType,
          velmora::TypeList<TNC_Service_Choice_Option_Implementation<MasterType>, velmora::NULLTYPE>>
{
public:
    // A service type of -1 makes the option a nest; the pooled flag and seating then pick its
    // constant.
    TNC_Service_Choice_Option_Implementation(bool pooled, int service_type, int seating_type)
        : _pooled(pooled), _service_type(service_type), _seating_type(seating_type)
    {
    }

    // Nests return before the per-thread request lookup, so only leaves need a current request.
    float _Calculate_Utility_Specific()
    {
        constexpr float lowest = Choice_Model_Components::Implementations::lowest_utility;
        if (_service_type == -1)
            return nest_constant();
        // A leaf whose seating is not 4 or 6, or whose service is not 0 or 1, has no row; it logs
        // an error and gets the lowest utility.
        const std::optional<std::array<float, 3>> row = leaf_coefficients();
        if (!row)
        {
            velmora::Velmora_Logging_Interface::error("Utilities for TNC service choice out of whack.");
            return lowest;
        }
        // at() throws std::out_of_range when the thread id is past the end of the chooser's
        // request vector, rather than reading out of bounds.
        auto& request =
            *MasterType::tnc_operators->_current_requests.at(static_cast<std::size_t>(velmora::__thread_id));
        // The fare comes from the request's own operator for this leaf's service type, so standard
        // and luxury leaves can get different prices for the same trip.
        const float fare = tnc_fare(*request._operator, request, _service_type,
                                    request._estimated_travel_time, request._straight_line_distance);
        // The time coefficients apply per minute, for example 900 s becomes 15 minutes.
        const float minutes = request._estimated_travel_time / 60.0f;
        // For example, a row of {0.5, -0.1, -0.05} with a fare of 12 and 15 minutes gives 0.5 -
        // 1.2 - 0.75 = -1.45.
        const float utility = (*row)[0] + (*row)[1] * fare + (*row)[2] * minutes;
        // A NaN or a value outside ±999 is only logged; the utility is returned unchanged and is
        // not clamped.
        if (std::isnan(utility))
            velmora::Velmora_Logging_Interface::error("Utilities for TNC service choice is invalid.");
        else if (utility < -999.0f || utility > 999.0f)
            velmora::Velmora_Logging_Interface::error("Utilities for TNC service choice out of whack.");
        return utility;
    }

    bool _pooled;
    int _service_type; // -1 for a nest
    int _seating_type; // -1, 4 or 6

    // Nest constants, one per pooled side (YES pooled, NO solo) and per seating nest under each
    // side.
    static inline float _ASC_DRS_YES = 0, _ASC_DRS_NO = 0, _ASC_DRS_YES_FOUR_SEATER = 0,
                        _ASC_DRS_YES_SIX_SEATER = 0, _ASC_DRS_NO_FOUR_SEATER = 0, _ASC_DRS_NO_SIX_SEATER = 0;
    // Constant, cost and in-vehicle minutes of each leaf.
    static inline float _ASC_DRS_YES_FOUR_SEATER_STANDARD = 0, _B_COST_DRS_YES_FOUR_SEATER_STANDARD = 0,
                        _B_IVTT_DRS_YES_FOUR_SEATER_STANDARD = 0;
    static inline float _ASC_DRS_YES_FOUR_SEATER_LUX = 0, _B_COST_DRS_YES_FOUR_SEATER_LUX = 0,
                        _B_IVTT_DRS_YES_FOUR_SEATER_LUX = 0;
    static inline float _ASC_DRS_YES_SIX_SEATER_STANDARD = 0, _B_COST_DRS_YES_SIX_SEATER_STANDARD = 0,
                        _B_IVTT_DRS_YES_SIX_SEATER_STANDARD = 0;
    static inline float _ASC_DRS_YES_SIX_SEATER_LUX = 0, _B_COST_DRS_YES_SIX_SEATER_LUX = 0,
                        _B_IVTT_DRS_YES_SIX_SEATER_LUX = 0;
    static inline float _ASC_DRS_NO_FOUR_SEATER_STANDARD = 0, _B_COST_DRS_NO_FOUR_SEATER_STANDARD = 0,
                        _B_IVTT_DRS_NO_FOUR_SEATER_STANDARD = 0;
    static inline float _ASC_DRS_NO_FOUR_SEATER_LUX = 0, _B_COST_DRS_NO_FOUR_SEATER_LUX = 0,
                        _B_IVTT_DRS_NO_FOUR_SEATER_LUX = 0;
    static inline float _ASC_DRS_NO_SIX_SEATER_STANDARD = 0, _B_COST_DRS_NO_SIX_SEATER_STANDARD = 0,
                        _B_IVTT_DRS_NO_SIX_SEATER_STANDARD = 0;
    static inline float _ASC_DRS_NO_SIX_SEATER_LUX = 0, _B_COST_DRS_NO_SIX_SEATER_LUX = 0,
                        _B_IVTT_DRS_NO_SIX_SEATER_LUX = 0;

private:
    // Seating -1 selects the top pooled or solo nest; any seating other than -1, 4 or 6 falls
    // through to the lowest utility.
    float nest_constant() const
    {
        if (_seating_type == -1)
            return _pooled ? _ASC_DRS_YES : _ASC_DRS_NO;
        if (_seating_type == 4)
            return _pooled ? _ASC_DRS_YES_FOUR_SEATER : _ASC_DRS_NO_FOUR_SEATER;
        if (_seating_type == 6)
            return _pooled ? _ASC_DRS_YES_SIX_SEATER : _ASC_DRS_NO_SIX_SEATER;
        return Choice_Model_Components::Implementations::lowest_utility;
    }

    // The leaf's row; none for a seating or service without one.
    std::optional<std::array<float, 3>> leaf_coefficients() const
    {
        // This check makes the selection below total, so each remaining option has exactly one of
        // the eight rows.
        if ((_seating_type != 4 && _seating_type != 6) || (_service_type != 0 && _service_type != 1))
            return std::nullopt;
        std::array<float, 3> row;
        const bool six = _seating_type == 6;
        const bool lux = _service_type == 1;
        // Pooled picks the YES coefficients and solo the NO ones; inside each, seating 6 and
        // service 1 choose the row, and four-seat standard is the case where neither holds.
        if (_pooled)
            row =
                six ? (lux ? std::array<float, 3>{_ASC_DRS_YES_SIX_SEATER_LUX, _B_COST_DRS_YES_SIX_SEATER_LUX,
                                                  _B_IVTT_DRS_YES_SIX_SEATER_LUX}
                           : std::array<float, 3>{_ASC_DRS_YES_SIX_SEATER_STANDARD,
                                                  _B_COST_DRS_YES_SIX_SEATER_STANDARD,
                                                  _B_IVTT_DRS_YES_SIX_SEATER_STANDARD})
                    : (lux ? std::array<float, 3>{_ASC_DRS_YES_FOUR_SEATER_LUX,
                                                  _B_COST_DRS_YES_FOUR_SEATER_LUX,
                                                  _B_IVTT_DRS_YES_FOUR_SEATER_LUX}
                           : std::array<float, 3>{_ASC_DRS_YES_FOUR_SEATER_STANDARD,
                                                  _B_COST_DRS_YES_FOUR_SEATER_STANDARD,
                                                  _B_IVTT_DRS_YES_FOUR_SEATER_STANDARD});
        else
            row =
                six ? (lux ? std::array<float, 3>{_ASC_DRS_NO_SIX_SEATER_LUX, _B_COST_DRS_NO_SIX_SEATER_LUX,
                                                  _B_IVTT_DRS_NO_SIX_SEATER_LUX}
                           : std::array<float, 3>{_ASC_DRS_NO_SIX_SEATER_STANDARD,
                                                  _B_COST_DRS_NO_SIX_SEATER_STANDARD,
                                                  _B_IVTT_DRS_NO_SIX_SEATER_STANDARD})
                    : (lux ? std::array<float, 3>{_ASC_DRS_NO_FOUR_SEATER_LUX, _B_COST_DRS_NO_FOUR_SEATER_LUX,
                                                  _B_IVTT_DRS_NO_FOUR_SEATER_LUX}
                           : std::array<float, 3>{_ASC_DRS_NO_FOUR_SEATER_STANDARD,
                                                  _B_COST_DRS_NO_FOUR_SEATER_STANDARD,
                                                  _B_IVTT_DRS_NO_FOUR_SEATER_STANDARD});
        return row;
    }
};
} // namespace Implementations
} // namespace TNC_Operator_Components
