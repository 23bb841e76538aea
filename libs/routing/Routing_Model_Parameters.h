#pragma once
// Process-wide settings of the routers, read once at start-up from the routing model file: generalised-cost
// weights and limits of the multimodal search, walking and cycling speeds and limits, values of time and
// switches of the tree routers. Numbers are single precision whatever type the file value is read as.
class Options_File;

namespace velmora
{
struct Routing_Model_Parameters
{
    // Reads every key in the file's order of keys below, each absent key taking its default; every read is
    // recorded in the option file's usage log.
    void read(Options_File& options);

    float transferPenalty = 900.0f; // s
    float _waitWeight = 3.0f;
    float _walkWeight = 3.0f;
    float _bikeWeight = 3.0f;
    float _ivtWeight = 1.0f;
    float _rail_waitWeight = 2.0f;
    float _rail_walkWeight = 2.0f;
    float _rail_bikeWeight = 2.0f;
    float _rail_ivtWeight = 0.8f;
    float _rail_ivtWeight_ampeak = 0.7f;
    float _rail_ivtWeight_pmpeak = 0.6f;
    float _standWeight = 0.5f;
    float _capacityAlpha = 80.0f;
    float _capacityBeta = 0.6f;
    float _carWeight = 15.0f;
    float _tncWeight = 5.0f;
    float _scanThreshold = 15000.0f;
    float _costThreshold = 10800.0f;
    float _commuter_rail_costThreshold = 32400.0f;
    float waitThreshold = 1200.0f;      // s
    float walkThreshold = 2500.0f;      // m
    float rail_waitThreshold = 1800.0f; // s
    float rail_walkThreshold = 3750.0f; // m
    float bikeThreshold = 10000.0f;     // m
    float rail_bikeThreshold = 15000.0f; // m
    bool _multimodal_dijkstra = true;
    bool _multimodal_dijkstra_walk_to_transit = false;
    bool _multimodal_dijkstra_walk_truncated = false;
    bool _multimodal_dijkstra_drive = false;
    bool _real_time_load_estimation = false;
    bool _run_buses_in_traffic = false;
    float _boardDuration = 2.0f;
    float _alightDuration = 1.0f;
    float _dooropencloseDuration = 3.0f;
    float _tncWaitCountThreshold = 2.0f;
    float _transitWaitCountThreshold = 5.0f;
    float _fmlmMinDriveTimeSeconds = 180.0f; // s
    float _fmlmProportion = 2.0f;
    float VOT_sov = 18.0f;     // currency per hour
    float VOT_freight = 60.0f; // currency per hour
    float walkSpeed = 5.0f * 5.0f / 18.0f;  // m/s (5 km/h)
    float bikeSpeed = 10.0f * 5.0f / 18.0f; // m/s (10 km/h)
};
} // namespace velmora
