// Ride-hailing requests of the harness's persons on the integrated model: two operators with service areas
// and fake strategies, the operator and service choice, the operator's reception and pooling, and service
// choices on four workers at once (meant to be run under ThreadSanitizer as well).
#include <cmath>
#include <cstdint>
#include <memory>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "activity_simulator/Person_Harness.h"
#include "activity_simulator/fakes/Fake_TNC_Strategy.h"
#include "activity_simulator/fakes/Random_Draws.h"
#include "core/Simulation_Thread.h"
#include "routing/Multimodal_Neighbors.h"

namespace
{
using namespace person_test;
using Request = Model::tnc_request_type;
using Chooser = Model::tnc_operator_chooser_type;
using Option = Model::tnc_service_choice_option_type;
using Pooling = decltype(Model::tnc_operator_type::_pooling_chooser);
constexpr auto person_delivery = TNC_Operator_Components::Types::person;

// Operators A and B, made here with fake strategies, serve both zones of the harness network and are entered
// in its lists, A first. Ride-hailing is on; the chooser is the model's.
class Ride_Hailing : public ::testing::Test
{
protected:
    explicit Ride_Hailing(int workers = 1) : harness(workers)
    {
        harness.scenario->use_tnc_system = true;
        auto& network = *harness.network;
        zones = network.zones_by_index.size();
        A = std::make_unique<Fake_TNC_Operator>("A", zones, std::initializer_list<std::size_t>{0, 1});
        B = std::make_unique<Fake_TNC_Operator>("B", zones, std::initializer_list<std::size_t>{0, 1});
        network._add_tnc_operator(&A->op);
        network._add_tnc_operator(&B->op);
        Model::tnc_operators = &chooser;
        household = harness.household();
        person = harness.person(household, 35, 3);
        person->person_record = std::make_shared<velmora::io::Person>();
    }
    ~Ride_Hailing() override
    {
        for (Request* r : requests)
            velmora::Free(r);
        Model::tnc_operators = nullptr;
    }

    // A request of the person from location 1 (zone index 0) to location 2 (zone index 1), ten minutes and
    // two miles, with its record.
    Request* request_of(Person* p)
    {
        Request* r = velmora::Allocate<Request>();
        requests.push_back(r);
        r->_has_person = true;
        r->_person = p;
        r->_origin_location = harness.location(0);
        r->_destination_location = harness.location(1);
        r->_origin_zone = r->_origin_location->zone->internal_id;
        r->_destination_zone = r->_destination_location->zone->internal_id;
        r->_estimated_travel_time = 600;
        r->_straight_line_distance = 2;
        r->_initialize_request_record();
        return r;
    }

    Person_Harness harness;
    std::size_t zones = 0;
    std::unique_ptr<Fake_TNC_Operator> A;
    std::unique_ptr<Fake_TNC_Operator> B;
    Chooser chooser;
    Household* household = nullptr;
    Person* person = nullptr;
    std::vector<Request*> requests;
};

// Entered operators stand in the list of all and of person-carrying operators, in order, and the zone
// counters exist. The person's own operator A serves the trip: its cheaper service (luxury at 11.5 against
// standard at 12.0) is chosen whatever B costs; A receives the request as its first, queues its record and
// dispatches it.
TEST_F(Ride_Hailing, OwnOperatorsCheaperServiceIsRequestedFirstAndQueued)
{
    auto& network = *harness.network;
    using List = std::vector<Model::tnc_operator_type*>;
    EXPECT_EQ(network.tnc_operators[TNC_Operator_Components::Types::mixed], (List{&A->op, &B->op}));
    EXPECT_EQ(network.tnc_operators[person_delivery], (List{&A->op, &B->op}));
    ASSERT_NE(network.tnc_zone_statistics, nullptr);
    EXPECT_EQ(network.tnc_zone_statistics->_access_attempts.size(), zones);

    chooser._Initialize(false, 0.0f);
    A->fare.fares = {12.0f, 11.5f};
    B->fare.fares = {1.0f, 1.0f};
    person->tnc_operator = &A->op;
    Request* r = request_of(person);
    chooser._Choose_Operator(*r, person_delivery);
    EXPECT_EQ(r->_operator, &A->op);
    EXPECT_EQ(r->_service_type, 1);
    EXPECT_EQ(r->_seating_type, -1);

    r->_operator->_assign_TNC(r);
    EXPECT_EQ(r->_id, 1);
    EXPECT_FLOAT_EQ(r->_estimated_fare, 11.5f);
    ASSERT_EQ(A->op._request_queue.size(), 1u);
    EXPECT_EQ(A->op._request_queue.front(), r->_record);
    EXPECT_EQ(r->_record->person, person->person_record);
    EXPECT_EQ(r->_record->origin_zone, r->_origin_zone);
    EXPECT_EQ(A->op._requests_by_zone.at(static_cast<std::size_t>(r->_origin_zone)), 1);
    EXPECT_EQ(A->dispatch.assigned, std::vector<Request*>{r});
    EXPECT_TRUE(B->op._request_queue.empty());
}

// The willingness-to-pool model on the model's person, household and zone: pooled only when its utility is
// above 0, and only with use_TNC_pooling_model.
TEST_F(Ride_Hailing, PoolingOnTheModelsPersonAndZone)
{
    struct Row
    {
        bool pooling_model;
        float constant;
        bool pooled;
    };
    const Row rows[] = {{true, 1.0f, true}, {true, -1.0f, false}, {true, 0.0f, false}, {false, -1.0f, true}};
    Pooling::_model_name = "wtp";
    for (const Row& row : rows)
    {
        SCOPED_TRACE(::testing::Message() << row.pooling_model << " " << row.constant);
        harness.scenario->use_TNC_pooling_model = row.pooling_model;
        Pooling::_B_WTP_CONSTANT = row.constant;
        Request* r = request_of(person);
        r->_operator = &A->op;
        r->_service_type = 0;
        A->op._assign_TNC(r);
        EXPECT_EQ(r->_pooled, row.pooled);
    }
    Pooling::_B_WTP_CONSTANT = 0;
    Pooling::_model_name.clear();
}

// Under tnc_feedback the searches' hourly waits come from the person operators' request records: a request
// picked up 300 s after its reserve time in hour 1 at zone index 0, and one still waiting there for 200 s;
// zones and hours without a picked-up request keep twice their area-type wait.
TEST_F(Ride_Hailing, WaitSeriesFromTheOperatorsRecords)
{
    harness.scenario->tnc_feedback = true;
    Person_Harness::set_clock(3700);
    Request* served = request_of(person);
    A->op._assign_TNC(served);
    served->_record->pickup_time = 4000;
    Person_Harness::set_clock(3800);
    B->op._assign_TNC(request_of(person));
    Person_Harness::set_clock(4000);

    auto& network = *harness.network;
    network._update_tnc_wait_series();
    const auto zone = static_cast<std::size_t>(served->_origin_zone);
    const auto other = static_cast<std::size_t>(served->_destination_zone);
    for (const auto& series : network.tnc_wait_series)
        EXPECT_EQ(series.size(), zones);
    EXPECT_FLOAT_EQ(network.tnc_wait_series[0][zone][1], 300.0f);
    EXPECT_FLOAT_EQ(network.tnc_wait_series[1][zone][1], 200.0f);
    EXPECT_FLOAT_EQ(network.tnc_wait_series[0][other][1],
                    2.0f * network.zones_by_index[other]->tnc_wait_time);
    EXPECT_FLOAT_EQ(network.tnc_wait_series[0][zone][5], 2.0f * network.zones_by_index[zone]->tnc_wait_time);

    // The multimodal search reads them through its context.
    const auto context =
        Routing_Components::Implementations::multimodal_search_context(network, *harness.scenario);
    EXPECT_EQ(context.tnc_wait_series, &network.tnc_wait_series);
    EXPECT_FLOAT_EQ(velmora::tnc_wait_time(context, static_cast<std::int32_t>(zone), 3700.0f).value(), 300.0f);
}

// The service tree with its nest coefficients (sides 0.8, seating nests 0.6), leaf constants, a cost
// coefficient on every leaf and A's fares (standard 10, luxury 20); A alone serves the trip.
class Service_Tree : public Ride_Hailing
{
protected:
    explicit Service_Tree(int workers = 1) : Ride_Hailing(workers)
    {
        auto& network = *harness.network;
        network.tnc_operators[TNC_Operator_Components::Types::mixed] = {&A->op};
        network.tnc_operators[person_delivery] = {&A->op};
        chooser._Initialize(true, 0.5f, 0.8f, 0.6f);
        for (const Leaf& l : leaves)
        {
            *l.constant = l.value;
            *l.cost = cost_coefficient;
        }
        for (auto [c, v] : nests)
            *c = v;
    }
    ~Service_Tree() override
    {
        for (const Leaf& l : leaves)
            *l.constant = *l.cost = 0;
        for (auto [c, v] : nests)
            *c = 0;
    }

    struct Leaf
    {
        bool pooled;
        int seating;
        int service;
        float* constant;
        float* cost;
        float value;
    };
    using Answer = std::tuple<bool, int, int>;

    double leaf_utility(const Leaf& l) const
    {
        return l.value + cost_coefficient * (l.service == 1 ? 20.0 : 10.0);
    }
    static double logsum(double a, double b) { return std::log(std::exp(a) + std::exp(b)); }

    // By hand: each side's and each seating nest's probability and utility, in the tree's order (pooled then
    // solo, four then six seats).
    struct Tree
    {
        double side[2];
        double seat[2][2];     // given the side
        double standard[2][2]; // probability of the standard service in the seating nest
    };
    Tree by_hand() const
    {
        Tree t{};
        double seat_u[2][2];
        double side_u[2];
        for (int side = 0; side < 2; ++side)
        {
            for (int seat = 0; seat < 2; ++seat)
            {
                const double s = leaf_utility(leaves[side * 4 + seat * 2]);
                const double l = leaf_utility(leaves[side * 4 + seat * 2 + 1]);
                seat_u[side][seat] = *nests[2 + side * 2 + seat].first + 0.6 * logsum(s, l);
                t.standard[side][seat] = std::exp(s) / (std::exp(s) + std::exp(l));
            }
            side_u[side] = *nests[side].first + 0.8 * logsum(seat_u[side][0], seat_u[side][1]);
            for (int seat = 0; seat < 2; ++seat)
                t.seat[side][seat] =
                    std::exp(seat_u[side][seat]) / (std::exp(seat_u[side][0]) + std::exp(seat_u[side][1]));
        }
        for (int side = 0; side < 2; ++side)
            t.side[side] = std::exp(side_u[side]) / (std::exp(side_u[0]) + std::exp(side_u[1]));
        return t;
    }

    // The answer to a draw u: the seating nest whose cumulative share of the whole tree first exceeds u, then
    // in it the standard service when its probability in the nest exceeds u's position in the nest's band.
    Answer expected(double u) const
    {
        const Tree t = by_hand();
        double cumulative = 0;
        for (int side = 0; side < 2; ++side)
            for (int seat = 0; seat < 2; ++seat)
            {
                const double band = t.seat[side][seat] * t.side[side];
                cumulative += band;
                if (u < cumulative)
                {
                    const double position = (u - (cumulative - band)) / band;
                    const Leaf& leaf =
                        leaves[side * 4 + seat * 2 + (t.standard[side][seat] > position ? 0 : 1)];
                    return {leaf.pooled, leaf.seating, leaf.service};
                }
            }
        return {false, -1, -1};
    }

    static constexpr double cost_coefficient = -0.05;
    const std::vector<Leaf> leaves{
        {true, 4, 0, &Option::_ASC_DRS_YES_FOUR_SEATER_STANDARD,
         &Option::_B_COST_DRS_YES_FOUR_SEATER_STANDARD, 0.2f},
        {true, 4, 1, &Option::_ASC_DRS_YES_FOUR_SEATER_LUX, &Option::_B_COST_DRS_YES_FOUR_SEATER_LUX, 0.3f},
        {true, 6, 0, &Option::_ASC_DRS_YES_SIX_SEATER_STANDARD, &Option::_B_COST_DRS_YES_SIX_SEATER_STANDARD,
         0.1f},
        {true, 6, 1, &Option::_ASC_DRS_YES_SIX_SEATER_LUX, &Option::_B_COST_DRS_YES_SIX_SEATER_LUX, 0.9f},
        {false, 4, 0, &Option::_ASC_DRS_NO_FOUR_SEATER_STANDARD, &Option::_B_COST_DRS_NO_FOUR_SEATER_STANDARD,
         0.7f},
        {false, 4, 1, &Option::_ASC_DRS_NO_FOUR_SEATER_LUX, &Option::_B_COST_DRS_NO_FOUR_SEATER_LUX, 0.4f},
        {false, 6, 0, &Option::_ASC_DRS_NO_SIX_SEATER_STANDARD, &Option::_B_COST_DRS_NO_SIX_SEATER_STANDARD,
         0.0f},
        {false, 6, 1, &Option::_ASC_DRS_NO_SIX_SEATER_LUX, &Option::_B_COST_DRS_NO_SIX_SEATER_LUX, 0.8f},
    };
    // Sides, then the seating nests of the pooled and the solo side.
    const std::vector<std::pair<float*, float>> nests{
        {&Option::_ASC_DRS_YES, 0.1f},
        {&Option::_ASC_DRS_NO, -0.2f},
        {&Option::_ASC_DRS_YES_FOUR_SEATER, 0.05f},
        {&Option::_ASC_DRS_YES_SIX_SEATER, -0.05f},
        {&Option::_ASC_DRS_NO_FOUR_SEATER, 0.15f},
        {&Option::_ASC_DRS_NO_SIX_SEATER, 0.0f},
    };
};

// The model's probabilities are the hand-computed ones, and draws forced across the tree choose what the
// hand computation chooses for them.
TEST_F(Service_Tree, ForcedDrawsReproduceTheHandComputedTree)
{
    const Tree t = by_hand();
    Request* r = request_of(person);
    std::set<Answer> seen;
    for (const double target : {0.04, 0.2, 0.35, 0.5, 0.62, 0.75, 0.9, 0.97})
    {
        SCOPED_TRACE(target);
        seed_for_draw(person->random_engine, target, 0.005);
        auto probe = person->random_engine;
        const double u = static_cast<float>(probe.get_rand());
        chooser._Choose_Operator(*r, person_delivery);
        EXPECT_EQ(r->_operator, &A->op);
        const Answer answer{r->_pooled, r->_seating_type, r->_service_type};
        EXPECT_EQ(answer, expected(u)) << "u " << u;
        seen.insert(answer);
        EXPECT_EQ(chooser._current_requests.at(static_cast<std::size_t>(velmora::__thread_id)), nullptr);

        const auto& model = chooser._service_choice_models.at(static_cast<std::size_t>(velmora::__thread_id));
        ASSERT_EQ(model._probabilities.size(), 2u);
        for (int side = 0; side < 2; ++side)
        {
            EXPECT_NEAR(model._probabilities[side], t.side[side], 1e-6);
            const Option* nest = std::get<Option*>(model._choice_options[side]);
            for (int seat = 0; seat < 2; ++seat)
            {
                const Option* seating = nest->_sub_choice_options.at(seat);
                EXPECT_NEAR(seating->_probability, t.seat[side][seat], 1e-6);
                EXPECT_NEAR(seating->_sub_choice_options.at(0)->_probability, t.standard[side][seat], 1e-6);
            }
        }
    }
    EXPECT_GE(seen.size(), 5u);
}

class Service_Tree_On_Four_Workers : public Service_Tree
{
protected:
    Service_Tree_On_Four_Workers() : Service_Tree(4) {}
};

// Four workers choosing at once, each on its own model and current-request slot, answer what one worker
// answers for the same persons and draws.
TEST_F(Service_Tree_On_Four_Workers, AnswerWhatOneWorkerAnswers)
{
    constexpr int workers = 4;
    constexpr int choices = 40;
    std::vector<Person*> persons;
    std::vector<Request*> own;
    for (int t = 0; t < workers; ++t)
    {
        persons.push_back(harness.person(household, 30 + t, 1));
        own.push_back(request_of(persons.back()));
    }
    const auto run = [&](int thread, int worker, std::vector<Answer>& out)
    {
        const int saved = velmora::__thread_id;
        velmora::__thread_id = thread;
        for (int i = 0; i < choices; ++i)
        {
            persons[worker]->random_engine.seed(1000 * worker + i, 7, 7);
            chooser._Choose_Operator(*own[worker], person_delivery);
            out.emplace_back(own[worker]->_pooled, own[worker]->_seating_type, own[worker]->_service_type);
        }
        velmora::__thread_id = saved;
    };
    std::vector<std::vector<Answer>> alone(workers), together(workers);
    for (int t = 0; t < workers; ++t)
        run(0, t, alone[t]);
    std::vector<std::thread> threads;
    for (int t = 0; t < workers; ++t)
        threads.emplace_back([&, t] { run(t, t, together[t]); });
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < workers; ++t)
        EXPECT_EQ(together[t], alone[t]) << "worker " << t;
    EXPECT_NE(together[0], together[1]);
    for (const Request* request : chooser._current_requests)
        EXPECT_EQ(request, nullptr);
}
} // namespace
