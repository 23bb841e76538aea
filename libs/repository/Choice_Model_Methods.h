#pragma once
// Multinomial and nested logit models over a variant of non-owning option pointers.
//
// The model type names the variant: MasterType::choice_option_variant_type, a std::variant of pointers to
// option kinds. Every step that depends on the kind is a visitor over it. An option kind derives from
// Choice_Option_Base (a plain option) or Nested_Choice_Option_Base (an option that may be a nest of options
// of its own kind), naming itself first in its inheritance list, and supplies its specific utility as one of:
//   float __Calculate_Utility_Specific(bool print)  print true logs its terms and leaves _utility alone
//   float _Calculate_Utility_Specific()             has no printout
// A model neither owns its options nor draws its random value: the chooser creates and frees the options and
// passes a uniform value in [0, 1) to the draw, in double precision. Every valid draw chooses when some option
// has a positive probability: float probabilities may add up to a little under 1, and a draw above their sum
// takes the last option with a positive probability.
//
// Exponentials are taken relative to the largest utility of their set, so large utilities do not overflow and
// very negative ones do not underflow to an empty sum. A utility at or below the lowest finite float (a NaN
// utility at the top level counts as that) has no weight; a set in which every option has none is empty.
#include <cmath>
#include <cstddef>
#include <limits>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/Memory_Allocation.h"

namespace Choice_Model_Components
{
namespace Implementations
{
constexpr float lowest_utility = std::numeric_limits<float>::lowest();

// exp(utility - largest): the utility's weight beside the largest of its set. NaN stays NaN.
inline float relative_weight(float utility, float largest)
{
    if (utility <= lowest_utility)
        return 0.0f;
    return utility == largest ? 1.0f : std::exp(utility - largest);
}

// The largest of the utilities; NaN values are passed over, an empty range gives -infinity.
template <class Range, class Utility> float largest_utility(const Range& options, Utility utility)
{
    float largest = -std::numeric_limits<float>::infinity();
    for (const auto& option : options)
        if (const float u = utility(option); u > largest)
            largest = u;
    return largest;
}

// log of the summed exponentials of the options' utilities; -infinity when none has weight.
template <class Range, class Utility> float log_sum_of_exponentials(const Range& options, Utility utility)
{
    const float largest = largest_utility(options, utility);
    float sum = 0.0f;
    for (const auto& option : options)
        sum += relative_weight(utility(option), largest);
    return largest + std::log(sum);
}

// One draw over candidates offered in order with their probabilities: the first whose running sum (in double
// precision) exceeds u is chosen; a u the sum never exceeds chooses the last candidate with a positive
// probability; none is chosen when no probability is positive.
template <class Candidate> class Cumulative_Draw
{
public:
    explicit Cumulative_Draw(double u) : _u(u) {}

    // True once the candidate offered is chosen; offer no further candidate then.
    bool offer(Candidate candidate, double probability)
    {
        if (!(probability > 0.0))
            return false;
        _chosen = candidate;
        _band_start = _cumulative;
        _band_width = probability;
        _cumulative += probability;
        return _u < _cumulative;
    }
    // The candidate chosen, or the last one with a positive probability; Candidate{} when none had one.
    Candidate chosen() const { return _chosen; }

    // Where u lies in the chosen candidate's band, as a share of its width: uniform in [0, 1) again when u
    // is, so it can draw below the chosen candidate. Kept below 1 against rounding and for a u above every
    // band.
    double position_in_band() const
    {
        const double position = (_u - _band_start) / _band_width;
        return position < 1.0 ? position : std::nextafter(1.0, 0.0);
    }

private:
    double _u;
    double _cumulative = 0.0;
    double _band_start = 0.0;
    double _band_width = 1.0;
    Candidate _chosen{};
};

[[noreturn]] void raise_no_option_selected();
// The printout of an option kind that has none.
void log_unprintable_utility();

template <class Option, class = void> struct prints_its_utility : std::false_type
{
};
template <class Option>
struct prints_its_utility<Option,
                          std::void_t<decltype(std::declval<Option&>().__Calculate_Utility_Specific(true))>>
    : std::true_type
{
};

template <class Option, class = void> struct is_nested_kind : std::false_type
{
};
template <class Option>
struct is_nested_kind<Option, std::void_t<decltype(std::declval<Option&>()._sub_choice_options)>>
    : std::true_type
{
};

template <class Option> float specific_utility(Option& option)
{
    if constexpr (prints_its_utility<Option>::value)
        return option.__Calculate_Utility_Specific(false);
    else
        return option._Calculate_Utility_Specific();
}

template <class MasterType, class InheritanceList>
class Choice_Option_Base
    : public velmora::Velmora_Component<MasterType, InheritanceList, velmora::Data_Object>
{
public:
    ~Choice_Option_Base() override = default;

    float _utility = 0.0f;
    // Inside a nest: the probability given the nest.
    float _probability = 0.0f;
};

template <class MasterType, class InheritanceList>
class Nested_Choice_Option_Base : public Choice_Option_Base<MasterType, InheritanceList>
{
public:
    using Option = typename InheritanceList::head;

    ~Nested_Choice_Option_Base() override = default;

    // A leaf: its specific utility. A nest: its members' utilities first, then its specific utility plus
    // _nest_coefficient times the log of their summed exponentials. No NaN is replaced here.
    float _Calculate_Utility()
    {
        Option& self = static_cast<Option&>(*this);
        if (_sub_choice_options.empty())
            return this->_utility = specific_utility(self);
        for (Option* member : _sub_choice_options)
            member->_Calculate_Utility();
        const float logsum = log_sum_of_exponentials(_sub_choice_options, member_utility);
        return this->_utility = specific_utility(self) + _nest_coefficient * logsum;
    }

    // The members' probabilities given the nest, down the tree. A member that is alone in its nest gets 1
    // without an exponential; a nest whose members have no weight keeps their probabilities as they were.
    void _Evaluate_Probabilities()
    {
        Option* nest = static_cast<Option*>(this);
        if (nest->_sub_choice_options.empty())
            return;
        while (nest->_sub_choice_options.size() == 1)
        {
            nest = nest->_sub_choice_options.front();
            nest->_probability = 1.0f;
            if (nest->_sub_choice_options.empty())
                return;
        }
        const auto& members = nest->_sub_choice_options;
        const float largest = largest_utility(members, member_utility);
        float total = 0.0f;
        for (const Option* member : members)
            total += relative_weight(member->_utility, largest);
        if (total == 0.0f)
            return;
        for (Option* member : members)
        {
            const float p = relative_weight(member->_utility, largest) / total;
            member->_probability = std::isnan(p) ? 0.0f : p;
            if (!member->_sub_choice_options.empty())
                member->_Evaluate_Probabilities();
        }
    }

    std::vector<Option*> _sub_choice_options;
    float _nest_coefficient = 0.0f;

private:
    static float member_utility(const Option* member) { return member->_utility; }
};

namespace Visitors
{
// Computes and stores the option's utility.
struct Calculate_Utility
{
    template <class Option> float operator()(Option* option) const
    {
        if constexpr (is_nested_kind<Option>::value)
            return option->_Calculate_Utility();
        else
            return option->_utility = specific_utility(*option);
    }
};

struct Print_Utility
{
    template <class Option> void operator()(Option* option) const
    {
        if constexpr (prints_its_utility<Option>::value)
            option->__Calculate_Utility_Specific(true);
        else
            log_unprintable_utility();
    }
};

struct Set_Choice_Probability
{
    float value;
    template <class Option> void operator()(Option* option) const { option->_probability = value; }
};

struct Is_Nest
{
    template <class Option> bool operator()(const Option* option) const
    {
        if constexpr (is_nested_kind<Option>::value)
            return !option->_sub_choice_options.empty();
        else
            return false;
    }
};

struct Evaluate_Probabilities
{
    template <class Option> void operator()(Option* option) const
    {
        if constexpr (is_nested_kind<Option>::value)
            option->_Evaluate_Probabilities();
    }
};
} // namespace Visitors

template <class MasterType, class InheritanceList>
class Choice_Model_Base_Implementation
    : public velmora::Velmora_Component<MasterType, InheritanceList, velmora::Data_Object>
{
public:
    using choice_option_variant_type = typename MasterType::choice_option_variant_type;

    ~Choice_Model_Base_Implementation() override = default;

    // Fills _utilities and _probabilities (top level) and returns the logsum. A model whose options all lack
    // weight prints their utilities, is emptied and returns 0.
    float _Evaluate_Utilities()
    {
        _utilities.clear();
        _probabilities.clear();
        if (_choice_options.empty())
            return 0.0f;
        _utilities.reserve(_choice_options.size());
        _probabilities.reserve(_choice_options.size());
        for (auto& option : _choice_options)
        {
            const float u = std::visit(Visitors::Calculate_Utility{}, option);
            _utilities.push_back(std::isnan(u) ? lowest_utility : u);
        }
        const float largest = largest_utility(_utilities, [](float u) { return u; });
        float sum = 0.0f;
        for (const float u : _utilities)
        {
            _probabilities.push_back(relative_weight(u, largest));
            sum += _probabilities.back();
        }
        if (sum == 0.0f)
        {
            for (auto& option : _choice_options)
                std::visit(Visitors::Print_Utility{}, option);
            _choice_options.clear();
            _utilities.clear();
            _probabilities.clear();
            return 0.0f;
        }
        for (float& p : _probabilities)
        {
            p /= sum;
            if (std::isnan(p))
                p = 0.0f;
        }
        return largest + std::log(sum);
    }

    // Gives every top-level option its probability from _Evaluate_Utilities and evaluates the nests below.
    void _Evaluate_Probabilities()
    {
        for (std::size_t i = 0; i < _choice_options.size(); ++i)
        {
            auto& option = _choice_options[i];
            std::visit(Visitors::Set_Choice_Probability{_probabilities[i]}, option);
            if (std::visit(Visitors::Is_Nest{}, option))
                std::visit(Visitors::Evaluate_Probabilities{}, option);
        }
    }

    std::vector<choice_option_variant_type> _choice_options;
    std::vector<float> _utilities;
    std::vector<float> _probabilities;
};

template <class MasterType>
class MNL_Model_Implementation
    : public Choice_Model_Base_Implementation<
          MasterType, velmora::TypeList<MNL_Model_Implementation<MasterType>, velmora::NULLTYPE>>
{
public:
    // The option drawn with u (see Cumulative_Draw); null when no option has a positive probability. An option
    // of another kind than Option raises std::bad_variant_access.
    template <class Option> Option* _Choose(double u) const
    {
        Cumulative_Draw<const typename MasterType::choice_option_variant_type*> draw(u);
        for (std::size_t i = 0; i < this->_probabilities.size(); ++i)
            if (draw.offer(&this->_choice_options[i], this->_probabilities[i]))
                break;
        return draw.chosen() == nullptr ? nullptr : std::get<Option*>(*draw.chosen());
    }
};

template <class MasterType, class InheritanceList>
class Nested_Choice_Model_Base_Implementation
    : public Choice_Model_Base_Implementation<MasterType, InheritanceList>
{
public:
    ~Nested_Choice_Model_Base_Implementation() override = default;
};

template <class MasterType>
class NL_Model_Implementation
    : public Nested_Choice_Model_Base_Implementation<
          MasterType, velmora::TypeList<NL_Model_Implementation<MasterType>, velmora::NULLTYPE>>
{
public:
    // One u for the whole tree: top-level leaves are offered with their probability, the members of a
    // top-level nest with their probability given the nest times the nest's (see Cumulative_Draw); the member
    // drawn is descended by _Recursive_Choose with u's position in its band. Null when no probability is
    // positive. Every top-level option must be of kind Option (else std::bad_variant_access).
    template <class Option> Option* _Choose(double u) const
    {
        Cumulative_Draw<Option*> draw(u);
        bool drawn = false;
        for (std::size_t i = 0; i < this->_choice_options.size() && !drawn; ++i)
        {
            Option* option = std::get<Option*>(this->_choice_options[i]);
            const double p = this->_probabilities[i];
            if (option->_sub_choice_options.empty())
            {
                drawn = draw.offer(option, p);
                continue;
            }
            for (Option* member : option->_sub_choice_options)
                if ((drawn = draw.offer(member, double(member->_probability) * p)))
                    break;
        }
        return draw.chosen() == nullptr ? nullptr : _Recursive_Choose(draw.chosen(), draw.position_in_band());
    }

    // Below a chosen node, u uniform in [0, 1): in each nest the member drawn with u over the probabilities
    // given the nest, then u's position in that member's band for the next nest, down to a leaf. A nest none
    // of whose members has a positive probability raises "Needs to select some option, right?.".
    template <class Option> static Option* _Recursive_Choose(Option* node, double u)
    {
        while (!node->_sub_choice_options.empty())
        {
            Cumulative_Draw<Option*> draw(u);
            for (Option* member : node->_sub_choice_options)
                if (draw.offer(member, member->_probability))
                    break;
            if (draw.chosen() == nullptr)
                raise_no_option_selected();
            node = draw.chosen();
            u = draw.position_in_band();
        }
        return node;
    }
};
} // namespace Implementations
} // namespace Choice_Model_Components
