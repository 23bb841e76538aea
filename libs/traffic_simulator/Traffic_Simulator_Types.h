#pragma once
// Vocabulary of the network's places: the land use of activity locations.
#include <cstdint>
#include <string>

namespace Activity_Location_Components
{
namespace Types
{
enum LAND_USE : std::int32_t
{
    AGRICULTURE = 0,
    ALL = 1,
    BUSINESS = 2,
    CIVIC = 3,
    CULTURE = 4,
    DISTRIBUTION = 5,
    INTERMODAL = 6,
    EDUCATION_PREK = 7,
    EDUCATION_K_8 = 8,
    EDUCATION_9_12 = 9,
    HIGHER_EDUCATION = 10,
    HOTEL = 11,
    INDUSTRY = 12,
    MANUFACTURING = 13,
    MAJ_SHOP = 14,
    MEDICAL = 15,
    MIX = 16,
    NONE = 17,
    NON_RESIDENTIAL = 18,
    RES = 19,
    RESIDENTIAL_MULTI = 20,
    RECREATION = 21,
    SPECIAL_GEN = 22,
    TRANSIT_STOP = 23,
    SERVICES = 24,
    RETAIL = 25,
    RESTAURANT = 26,
    EXTERNAL = 27
};

// The land use of a "land_use" text (exact, case-sensitive); "RES" and "RESIDENTIAL-SINGLE" are one value.
LAND_USE landUseFromString(const std::string& text);
} // namespace Types
} // namespace Activity_Location_Components
