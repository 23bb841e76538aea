/*
 * Fills Routing_Model_Parameters from an options file one key at a time, each numeric key passing
 * through a helper that reads it with its default, checks it against a plausible range and returns
 * it in single precision. The helpers differ only in the default's type handed to get_parameter: a
 * plain number of the default's own type, seconds, metres, or km/h. Speeds are checked in km/h and
 * only then converted to m/s, so their ranges stay in the file's units. Boolean switches are read
 * directly, with no range check.
 */
#include "routing/Routing_Model_Parameters.h"

#include <type_traits>

#include "core/Value_Range.h"
#include "core/Velmora_Utils.h"
#include "core/units.h"
#include "scenario_manager/Options_File.h"

namespace velmora
{
namespace
{
// Each read names its key's plausible range, in the file's units; a value outside stops the start-up naming
// the file and the key. A value read as a float is compared with the range's ends as floats.
template <class T> void check(const Options_File& options, const char* key, T value, Value_Range range)
{
    // Rounding the ends to float keeps a file value written exactly at an end inside: 0.1 read as
    // 0.1f is slightly above 0.1 as a double, so an unrounded upper end of 0.1 would reject it.
    if constexpr (std::is_same_v<T, float>)
        range = {static_cast<float>(range.low), static_cast<float>(range.high)};
    // One entry per call, so a failure names just this key.
    check_ranges(::quoted(options.file_path()), {{key, static_cast<double>(value), range}});
}
// Read as the type of the default, as the file has always been read.
template <class T> float number(Options_File& options, const char* key, T default_value, Value_Range range)
{
    // The default's type picks the read: 3.0 reads a double, 80 an int and 0.8f a float, and that
    // value, not yet narrowed, is what the range check sees.
    const T value = options.get_parameter(key, default_value);
    check(options, key, value, range);
    return static_cast<float>(value);
}
float seconds(Options_File& options, const char* key, float default_value, Value_Range range)
{
    // A default wrapped as seconds selects the unit-typed read; .value() returns the plain number
    // in seconds.
    const float value = options.get_parameter(key, units::time::second_t(default_value)).value();
    check(options, key, value, range);
    return value;
}
float metres(Options_File& options, const char* key, float default_value, Value_Range range)
{
    const float value = options.get_parameter(key, units::length::meter_t(default_value)).value();
    check(options, key, value, range);
    return value;
}
// Speeds are given in km/h and kept in m/s.
float metres_per_second(Options_File& options, const char* key, float default_value, Value_Range range)
{
    const float value =
        options.get_parameter(key, units::velocity::kilometers_per_hour_t(default_value)).value();
    check(options, key, value, range);
    // km/h to m/s is x × 1000 / 3600 = x × 5 / 18, so 5 km/h becomes about 1.389 m/s; the range
    // was already checked in km/h.
    return value * 5.0f / 18.0f;
}

constexpr Value_Range weight{0.0, 100.0};           // multiplies a cost
constexpr Value_Range duration{0.0, 86400.0};       // s
// From 1 up to 604800, which is seven days in generalised seconds.
constexpr Value_Range cost_limit{1.0, 7.0 * 86400}; // generalised seconds
constexpr Value_Range distance{0.0, 1.0e6};         // m
constexpr Value_Range value_of_time{0.01, 10000.0}; // currency per hour: costs are divided by it
} // namespace

void Routing_Model_Parameters::read(Options_File& options)
{
    transferPenalty = seconds(options, "transferPenalty", 900.0f, duration);
    _waitWeight = number(options, "waitWeight", 3.0, weight);
    _walkWeight = number(options, "walkWeight", 3.0, weight);
    _bikeWeight = number(options, "bikeWeight", 3.0, weight);
    _ivtWeight = number(options, "ivtWeight", 1.0, weight);
    _rail_waitWeight = number(options, "rail_waitWeight", 2.0, weight);
    _rail_walkWeight = number(options, "rail_walkWeight", 2.0, weight);
    _rail_bikeWeight = number(options, "rail_bikeWeight", 2.0, weight);
    _rail_ivtWeight = number(options, "rail_ivtWeight", 0.8f, weight);
    _rail_ivtWeight_ampeak = number(options, "rail_ivtWeight_ampeak", 0.7f, weight);
    _rail_ivtWeight_pmpeak = number(options, "rail_ivtWeight_pmpeak", 0.6f, weight);
    _standWeight = number(options, "standWeight", 0.5f, weight);
    // An int default, so capacityAlpha is read as an int.
    _capacityAlpha = number(options, "capacityAlpha", 80, {0.0, 1000.0});
    _capacityBeta = number(options, "capacityBeta", 0.6f, {0.0, 100.0});
    _carWeight = number(options, "carWeight", 15.0, weight);
    _tncWeight = number(options, "tncWeight", 5.0, weight);
    // Read as a double, as its default 15000.0 is.
    _scanThreshold = number(options, "scanThreshold", 15000.0, {1.0, 1.0e9}); // labels scanned
    _costThreshold = number(options, "costThreshold", 10800.0, cost_limit);
    // An int default, so this limit is read as an int, unlike costThreshold above.
    _commuter_rail_costThreshold = number(options, "commuter_rail_costThreshold", 32400, cost_limit);
    waitThreshold = seconds(options, "waitThreshold", 1200.0f, duration);
    walkThreshold = metres(options, "walkThreshold", 2500.0f, distance);
    rail_waitThreshold = seconds(options, "rail_waitThreshold", 1800.0f, duration);
    rail_walkThreshold = metres(options, "rail_walkThreshold", 3750.0f, distance);
    bikeThreshold = metres(options, "bikeThreshold", 10000.0f, distance);
    rail_bikeThreshold = metres(options, "rail_bikeThreshold", 15000.0f, distance);
    // Switches take any value the file gives; no range applies.
    _multimodal_dijkstra = options.get_parameter("multimodal_dijkstra", true);
    _multimodal_dijkstra_walk_to_transit = options.get_parameter("multimodal_dijkstra_walk_to_transit", false);
    _multimodal_dijkstra_walk_truncated = options.get_parameter("multimodal_dijkstra_walk_truncated", false);
    _multimodal_dijkstra_drive = options.get_parameter("multimodal_dijkstra_drive", false);
    _real_time_load_estimation = options.get_parameter("real_time_load_estimation", false);
    _run_buses_in_traffic = options.get_parameter("run_buses_in_traffic", false);
    _boardDuration = number(options, "boardDuration", 2.0, {0.0, 3600.0});
    _alightDuration = number(options, "alightDuration", 1.0, {0.0, 3600.0});
    _dooropencloseDuration = number(options, "dooropencloseDuration", 3.0, {0.0, 3600.0});
    _tncWaitCountThreshold = number(options, "tncWaitCountThreshold", 2.0f, {0.0, 1000.0});
    _transitWaitCountThreshold = number(options, "transitWaitCountThreshold", 5.0f, {0.0, 1000.0});
    _fmlmMinDriveTimeSeconds = seconds(options, "fmlmMinDriveTimeSeconds", 180.0f, duration);
    _fmlmProportion = number(options, "fmlmProportion", 2.0f, {0.0, 100.0});
    // The key "VOT" fills VOT_sov.
    VOT_sov = number(options, "VOT", 18.0f, value_of_time);
    VOT_freight = number(options, "VOT_freight", 60.0f, value_of_time);
    // Ranges in km/h: 0.1 to 50 km/h is kept as about 0.028 to 13.9 m/s.
    walkSpeed = metres_per_second(options, "walkSpeed", 5.0f, {0.1, 50.0});   // km/h
    bikeSpeed = metres_per_second(options, "bikeSpeed", 10.0f, {0.1, 100.0}); // km/h
}
} // namespace velmora
