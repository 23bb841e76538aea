#pragma once
// The outside traffic controller's vehicle callbacks: told the id of each vehicle loaded into an origin queue
// and of each vehicle under its control that leaves the network. Null until a controller registers them.
#include <cstdint>

namespace API_Components::Implementations
{
struct Vehicle_Callbacks
{
    static inline void (*load_callback)(std::int32_t api_id) = nullptr;
    static inline void (*unload_callback)(std::int32_t api_id) = nullptr;
};
} // namespace API_Components::Implementations
