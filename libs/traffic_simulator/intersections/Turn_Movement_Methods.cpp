/*
 * Builds the constant right-hand and left-hand driving conflict tables from short text codes, and
 * on each call to configure_conflicting_matrix fills the shared Conflicting_matrix from three of
 * them: the through table, the driving-side turn table and the other turn table. The same call
 * sets Turn_On_Red and which turn counts as the driving-side one. A movement takes the
 * non-driving-side turn as its type when it is constructed, so a movement built before
 * configuration takes the right-hand-driving default, LEFT_TURN.
 */
#include <array>
#include <initializer_list>
#include <sstream>
#include <string>

#include "traffic_simulator/intersections/Turn_Movement_Implementation.h"

namespace Turn_Movement_Components
{
namespace Types
{
namespace
{
// "T-E" is the through movement of direction EASTBOUND; L and R are the left and right turns.
Turn_And_Direction parse(const std::string& code)
{
    // Any first character other than L or T counts as a right turn, so "R-N" gives (RIGHT_TURN,
    // NORTHBOUND).
    const std::int32_t turn = code[0] == 'L' ? LEFT_TURN : (code[0] == 'T' ? THROUGH_TURN : RIGHT_TURN);
    // The code needs at least three characters; index 2 is the letter after the dash.
    const char d = code[2];
    // Any letter other than N, W or E falls through to SOUTHBOUND.
    const std::int32_t direction = d == 'N' ? NORTHBOUND : (d == 'W' ? WESTBOUND : (d == 'E' ? EASTBOUND : SOUTHBOUND));
    return {turn, direction};
}

// operator[] creates the key's list on first use, so a key given twice would have both conflict
// strings appended to one list.
Conflict_Table table(std::initializer_list<std::pair<const char*, const char*>> rows)
{
    Conflict_Table result;
    for (const auto& [key, conflicts] : rows)
    {
        auto& list = result[parse(key)];
        std::istringstream words(conflicts);
        // Stream extraction splits on whitespace, so "T-S L-W" yields two entries.
        for (std::string code; words >> code;) list.push_back(parse(code));
    }
    return result;
}
} // namespace

Conflict_Table Conflicting_matrix;

const Conflict_Table RHD_Through_Turns = table({{"T-E", "T-S L-S L-W R-N T-N L-N"},
                                                {"T-W", "T-N L-N L-E R-S T-S L-S"},
                                                {"T-N", "T-E L-E L-S R-W T-W L-W"},
                                                {"T-S", "T-W L-W L-N R-E T-E L-E"}});
const Conflict_Table RHD_Left_Turns = table({{"L-E", "T-S L-S T-W R-W T-N L-N"},
                                             {"L-W", "T-N L-N T-E R-E T-S L-S"},
                                             {"L-N", "T-E L-E R-S T-S L-W T-W"},
                                             {"L-S", "T-W L-W R-N T-N L-E T-E"}});
const Conflict_Table RHD_Right_Turns = table({{"R-E", "T-S L-S L-W R-N T-N L-N"},
                                              {"R-W", "T-N L-N L-E R-S T-S L-S"},
                                              {"R-N", "T-E L-E L-S R-W T-W L-W"},
                                              {"R-S", "T-W L-W L-N R-E T-E L-E"}});
// With turn on red, a driving-side right turn conflicts with only two movements, such as R-E with
// T-S and L-W, instead of six.
const Conflict_Table RHD_TOR_Right_Turns =
    table({{"R-E", "T-S L-W"}, {"R-W", "T-N L-E"}, {"R-N", "T-E L-S"}, {"R-S", "T-W L-N"}});
const Conflict_Table LHD_Through_Turns = table({{"T-E", "T-S R-S R-W L-N T-N R-N"},
                                                {"T-W", "T-N R-N R-E L-S T-S R-S"},
                                                {"T-N", "T-E R-E R-S L-W T-W R-W"},
                                                {"T-S", "T-W R-W R-N L-E T-E R-E"}});
const Conflict_Table LHD_Right_Turns = table({{"R-E", "T-S R-S T-W L-W T-N R-N"},
                                              {"R-W", "T-N R-N T-E L-E T-S R-S"},
                                              {"R-N", "T-E R-E L-S T-S R-W T-W"},
                                              {"R-S", "T-W R-W L-N T-N R-E T-E"}});
const Conflict_Table LHD_Left_Turns = table({{"L-E", "T-S R-S R-W L-N T-N R-N"},
                                             {"L-W", "T-N R-N R-E L-S T-S R-S"},
                                             {"L-N", "T-E R-E R-S L-W T-W R-W"},
                                             {"L-S", "T-W R-W R-N L-E T-E R-E"}});
const Conflict_Table LHD_TOR_Left_Turns =
    table({{"L-W", "T-S R-E"}, {"L-E", "T-N R-W"}, {"L-N", "T-W R-S"}, {"L-S", "T-E R-N"}});

void configure_conflicting_matrix(bool left_hand_driving, bool turn_on_red)
{
    // Cleared first because insert never overwrites an existing key, so entries from an earlier
    // configuration would otherwise survive.
    Conflicting_matrix.clear();
    Turn_On_Red = turn_on_red;
    driving_side_turn = left_hand_driving ? LEFT_TURN : RIGHT_TURN;
    non_driving_side_turn = left_hand_driving ? RIGHT_TURN : LEFT_TURN;
    // Turn on red swaps in the reduced table for the driving-side turn only: right turns under
    // right-hand driving, left turns under left-hand driving.
    const std::array<const Conflict_Table*, 3> tables =
        left_hand_driving
            ? std::array<const Conflict_Table*, 3>{&LHD_Through_Turns, &LHD_Right_Turns,
                                                   turn_on_red ? &LHD_TOR_Left_Turns : &LHD_Left_Turns}
            : std::array<const Conflict_Table*, 3>{&RHD_Through_Turns, &RHD_Left_Turns,
                                                   turn_on_red ? &RHD_TOR_Right_Turns : &RHD_Right_Turns};
    // The first value of a key is kept.
    for (const Conflict_Table* t : tables) Conflicting_matrix.insert(t->begin(), t->end());
}
} // namespace Types

namespace Implementations
{
// Shared by every movement and only incremented, so the serial numbers count constructions.
std::int32_t Movement_Implementation::movementCount = 0;

// The first movement constructed gets serial 1.
Movement_Implementation::Movement_Implementation()
    : movement_type(static_cast<Types::Turn_Movement_Type_Keys>(Types::non_driving_side_turn)),
      movement_serial(++movementCount)
{
}
} // namespace Implementations
} // namespace Turn_Movement_Components
