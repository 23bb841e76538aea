// A traffic controller for the tests, loaded at run time: it finds the program's entry among the symbols of the
// process by name, as an outside controller does, and works through the table the entry fills.
#include <dlfcn.h>

#include <atomic>
#include <cstdint>

#include "traffic_simulator/api/Traffic_API.h"

namespace
{
velmora::TrafficAPIFunctions table{};
std::atomic<std::int32_t> loads{0};
std::atomic<std::int32_t> unloads{0};
std::atomic<std::int32_t> last_unloaded{-1};
float speed_cap = 0;

void count_load(std::int32_t) { ++loads; }
void count_unload(std::int32_t vehicle)
{
    ++unloads;
    last_unloaded = vehicle;
}
// Caps the model's speed; a slower model speed is left alone.
float capped_speed(float, float, float model_speed, std::int32_t, std::int32_t)
{
    return model_speed > speed_cap ? speed_cap : -1.0f;
}
} // namespace

extern "C"
{
// Resolves the entry, receives the table and registers the counting callbacks; false without the entry.
__attribute__((visibility("default"))) bool controller_connect()
{
    auto entry = reinterpret_cast<velmora::Register_Calls_Entry>(dlsym(RTLD_DEFAULT, "register_calls"));
    if (entry == nullptr) return false;
    entry(&table);
    table.register_load_callback(&count_load);
    table.register_unload_callback(&count_unload);
    return true;
}

__attribute__((visibility("default"))) const velmora::TrafficAPIFunctions* controller_table() { return &table; }

// Puts the vehicle under the controller's speed control with the given cap (m/s).
__attribute__((visibility("default"))) void controller_cap_speed(std::int32_t vehicle, float cap)
{
    speed_cap = cap;
    table.enable_vehicle_control(vehicle, &capped_speed);
}

__attribute__((visibility("default"))) std::int32_t controller_loads() { return loads; }
__attribute__((visibility("default"))) std::int32_t controller_unloads() { return unloads; }
__attribute__((visibility("default"))) std::int32_t controller_last_unloaded() { return last_unloaded; }
__attribute__((visibility("default"))) void controller_reset_counts()
{
    loads = 0;
    unloads = 0;
    last_unloaded = -1;
}
}
