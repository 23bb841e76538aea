#include "routing/Routing_Model_Parameters.h"

#include "core/units.h"
#include "scenario_manager/Options_File.h"

namespace velmora
{
namespace
{
float as_float(double value) { return static_cast<float>(value); }
float seconds(Options_File& options, const char* key, float default_value)
{
    return options.get_parameter(key, units::time::second_t(default_value)).value();
}
float metres(Options_File& options, const char* key, float default_value)
{
    return options.get_parameter(key, units::length::meter_t(default_value)).value();
}
// Speeds are given in km/h and kept in m/s.
float metres_per_second(Options_File& options, const char* key, float default_value)
{
    return options.get_parameter(key, units::velocity::kilometers_per_hour_t(default_value)).value() * 5.0f / 18.0f;
}
} // namespace

void Routing_Model_Parameters::read(Options_File& options)
{
    transferPenalty = seconds(options, "transferPenalty", 900.0f);
    _waitWeight = as_float(options.get_parameter("waitWeight", 3.0));
    _walkWeight = as_float(options.get_parameter("walkWeight", 3.0));
    _bikeWeight = as_float(options.get_parameter("bikeWeight", 3.0));
    _ivtWeight = as_float(options.get_parameter("ivtWeight", 1.0));
    _rail_waitWeight = as_float(options.get_parameter("rail_waitWeight", 2.0));
    _rail_walkWeight = as_float(options.get_parameter("rail_walkWeight", 2.0));
    _rail_bikeWeight = as_float(options.get_parameter("rail_bikeWeight", 2.0));
    _rail_ivtWeight = options.get_parameter("rail_ivtWeight", 0.8f);
    _rail_ivtWeight_ampeak = options.get_parameter("rail_ivtWeight_ampeak", 0.7f);
    _rail_ivtWeight_pmpeak = options.get_parameter("rail_ivtWeight_pmpeak", 0.6f);
    _standWeight = options.get_parameter("standWeight", 0.5f);
    _capacityAlpha = static_cast<float>(options.get_parameter("capacityAlpha", 80));
    _capacityBeta = options.get_parameter("capacityBeta", 0.6f);
    _carWeight = as_float(options.get_parameter("carWeight", 15.0));
    _tncWeight = as_float(options.get_parameter("tncWeight", 5.0));
    _scanThreshold = as_float(options.get_parameter("scanThreshold", 15000.0));
    _costThreshold = as_float(options.get_parameter("costThreshold", 10800.0));
    _commuter_rail_costThreshold = static_cast<float>(options.get_parameter("commuter_rail_costThreshold", 32400));
    waitThreshold = seconds(options, "waitThreshold", 1200.0f);
    walkThreshold = metres(options, "walkThreshold", 2500.0f);
    rail_waitThreshold = seconds(options, "rail_waitThreshold", 1800.0f);
    rail_walkThreshold = metres(options, "rail_walkThreshold", 3750.0f);
    bikeThreshold = metres(options, "bikeThreshold", 10000.0f);
    rail_bikeThreshold = metres(options, "rail_bikeThreshold", 15000.0f);
    _multimodal_dijkstra = options.get_parameter("multimodal_dijkstra", true);
    _multimodal_dijkstra_walk_to_transit = options.get_parameter("multimodal_dijkstra_walk_to_transit", false);
    _multimodal_dijkstra_walk_truncated = options.get_parameter("multimodal_dijkstra_walk_truncated", false);
    _multimodal_dijkstra_drive = options.get_parameter("multimodal_dijkstra_drive", false);
    _real_time_load_estimation = options.get_parameter("real_time_load_estimation", false);
    _run_buses_in_traffic = options.get_parameter("run_buses_in_traffic", false);
    _boardDuration = as_float(options.get_parameter("boardDuration", 2.0));
    _alightDuration = as_float(options.get_parameter("alightDuration", 1.0));
    _dooropencloseDuration = as_float(options.get_parameter("dooropencloseDuration", 3.0));
    _tncWaitCountThreshold = options.get_parameter("tncWaitCountThreshold", 2.0f);
    _transitWaitCountThreshold = options.get_parameter("transitWaitCountThreshold", 5.0f);
    _fmlmMinDriveTimeSeconds = seconds(options, "fmlmMinDriveTimeSeconds", 180.0f);
    _fmlmProportion = options.get_parameter("fmlmProportion", 2.0f);
    VOT_sov = options.get_parameter("VOT", 18.0f);
    VOT_freight = options.get_parameter("VOT_freight", 60.0f);
    walkSpeed = metres_per_second(options, "walkSpeed", 5.0f);
    bikeSpeed = metres_per_second(options, "bikeSpeed", 10.0f);
}
} // namespace velmora
