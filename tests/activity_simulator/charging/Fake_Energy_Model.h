#pragma once
// An energy model for the electric vehicles' inference hook: it keeps the features it was given and answers a
// fixed energy.
#include <vector>

#include "traffic_simulator/network/Network_Implementation.h"

namespace person_test
{
class Fake_Energy_Model : public Network_Components::Types::Inference_Interpreter
{
public:
    explicit Fake_Energy_Model(float energy) : _energy(energy) {}

    float* input_data() override { return _input.data(); }
    bool invoke() override
    {
        calls.push_back(_input);
        return true;
    }
    const float* output_data() const override { return &_energy; }

    // The features of every call, in call order.
    std::vector<std::vector<float>> calls;

private:
    std::vector<float> _input = std::vector<float>(46, -1.0f);
    float _energy;
};
} // namespace person_test
