/*
 * Turns an operator's delivery-type text into its enum value by exact, case-sensitive match;
 * missing text gets an error saying how to set it, and other unknown text gets an error quoting it
 * escaped.
 */
#include "core/Runtime_Error.h"
#include "core/Velmora_Utils.h"
#include "tnc_operator/TNC_Operator_Implementation.h"

namespace TNC_Operator_Components
{
namespace Types
{
TNC_Operator_Delivery_Types tnc_delivery_type_from_string(const std::string& text)
{
    static const char* const source_path = "libs/tnc_operator/TNC_Operator_Types";
    if (text == "person") return person;
    if (text == "meals_and_grocery") return meals_and_grocery;
    if (text == "relocator") return relocator;
    if (text == "mixed") return mixed;
    // Tested after the four names, so a missing setting gets its own message, apart from a
    // misspelling.
    if (text.empty())
        RAISE_ERROR(source_path, __LINE__,
                    "TNC Delivery Type not specified in input. Set the following variable in the file that "
                    "'tnc_fleet_model_file' points to:\n\t\t\"Operator_name_delivery_type\": \"person\"");
    RAISE_ERROR(source_path, __LINE__, "Unknown TNC Delivery Type: " << escape_for_message(text));
}
} // namespace Types
} // namespace TNC_Operator_Components
