#pragma once
// Small option kinds for the choice engine, in the three shapes an option takes: a plain option that prints
// its terms, a nest that prints its terms, and a nest without a printout. The specific utility is a given
// number.
#include <variant>

#include "repository/Choice_Model_Methods.h"

namespace choice_test
{
class Plain_Option;
class Printed_Nest;
class Silent_Nest;
using velmora::NULLTYPE;
using velmora::TypeList;

struct Master
{
    using choice_option_variant_type = std::variant<Plain_Option*, Printed_Nest*, Silent_Nest*>;
};

using MNL_Model = Choice_Model_Components::Implementations::MNL_Model_Implementation<Master>;
using NL_Model = Choice_Model_Components::Implementations::NL_Model_Implementation<Master>;

// A specific utility that counts its printouts.
struct Printed_Utility
{
    float __Calculate_Utility_Specific(bool print)
    {
        if (print)
            ++prints;
        return specific;
    }
    float specific;
    int prints = 0;
};

class Plain_Option
    : public Choice_Model_Components::Implementations::Choice_Option_Base<Master,
                                                                          TypeList<Plain_Option, NULLTYPE>>,
      public Printed_Utility
{
public:
    explicit Plain_Option(float specific = 0.0f) : Printed_Utility{specific} {}
};

class Printed_Nest : public Choice_Model_Components::Implementations::Nested_Choice_Option_Base<
                         Master, TypeList<Printed_Nest, NULLTYPE>>,
                     public Printed_Utility
{
public:
    explicit Printed_Nest(float specific = 0.0f) : Printed_Utility{specific} {}
};

class Silent_Nest : public Choice_Model_Components::Implementations::Nested_Choice_Option_Base<
                        Master, TypeList<Silent_Nest, NULLTYPE>>
{
public:
    explicit Silent_Nest(float specific = 0.0f) : specific(specific) {}
    float _Calculate_Utility_Specific() { return specific; }
    float specific;
};
} // namespace choice_test
