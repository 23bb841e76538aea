// A seeded mutation loop over a fuzz target: `<target> <iterations> <random seed> <seed file>...`.
// Each input is a mutated copy of a seed file or of an earlier input; the run is fully determined by its
// arguments, so a failing iteration is replayed by running the same command again. The target is the
// libFuzzer entry point, so the same source can be linked with libFuzzer where clang provides it.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace
{
using Bytes = std::string;

// Texts that readers of delimited and JSON files treat specially.
const std::vector<Bytes> dictionary = {
    ",", "\t", ";", "\n", "\r", "\r\n", "\"", "\\", "{", "}", "[", "]", ":", " ", "\xEF\xBB\xBF", std::string(1, '\0'),
    "-", "+", ".", "e", "1e400", "-0", "NaN", "inf", "2147483647", "2147483648", "-2147483649",
    "9223372036854775807", "99999999999999999999", "0x10", "true", "null", "\"\":", "[[[[[[[[", "{\"a\":{\"b\":",
    "SOV", "TAXI", "WALK", "BOAT", "86400", "-1"};

class Mutator
{
public:
    explicit Mutator(std::uint64_t seed) : _random(seed) {}

    std::size_t below(std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(_random); }

    void mutate(Bytes& input)
    {
        const std::size_t rounds = 1 + below(8);
        for (std::size_t r = 0; r < rounds; ++r)
        {
            const std::size_t at = below(input.size() + 1);
            switch (below(7))
            {
            case 0: // flip a bit
                if (!input.empty()) input[std::min(at, input.size() - 1)] ^= static_cast<char>(1u << below(8));
                break;
            case 1: // a random byte
                input.insert(at, 1, static_cast<char>(below(256)));
                break;
            case 2: // erase a run
                if (!input.empty()) input.erase(std::min(at, input.size() - 1), 1 + below(16));
                break;
            case 3: // a dictionary word
                input.insert(at, dictionary[below(dictionary.size())]);
                break;
            case 4: // repeat a run many times
            {
                if (input.empty()) break;
                const std::size_t from = below(input.size());
                const Bytes run = input.substr(from, 1 + below(8));
                const std::size_t times = 1 + below(below(2) ? 8 : 2000);
                Bytes repeated;
                for (std::size_t i = 0; i < times; ++i) repeated += run;
                input.insert(at, repeated);
                break;
            }
            case 5: // copy a run elsewhere
            {
                if (input.empty()) break;
                const std::size_t from = below(input.size());
                input.insert(at, input.substr(from, 1 + below(64)));
                break;
            }
            default: // a digit run
                input.insert(at, std::to_string(std::uniform_int_distribution<std::int64_t>()(_random) >> below(64)));
                break;
            }
        }
        if (input.size() > max_size) input.resize(max_size);
    }

    static constexpr std::size_t max_size = 1 << 16;

private:
    std::mt19937_64 _random;
};
} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
    {
        std::cerr << "usage: " << argv[0] << " <iterations> <random seed> <seed file>...\n";
        return 2;
    }
    const long long iterations = std::atoll(argv[1]);
    Mutator mutator(std::strtoull(argv[2], nullptr, 10));
    std::vector<Bytes> corpus;
    for (int i = 3; i < argc; ++i)
    {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in)
        {
            std::cerr << "seed file " << argv[i] << " could not be read\n";
            return 2;
        }
        corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The seeds unchanged first, then mutants; every 16th mutant joins the corpus (at most 256 of them).
    long long ran = 0;
    for (const Bytes& seed : corpus)
    {
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(seed.data()), seed.size());
        ++ran;
    }
    const std::size_t seeds = corpus.size();
    for (long long i = 0; i < iterations; ++i, ++ran)
    {
        Bytes input = corpus[mutator.below(corpus.size())];
        mutator.mutate(input);
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
        if (i % 16 == 0)
        {
            if (corpus.size() < seeds + 256)
                corpus.push_back(std::move(input));
            else
                corpus[seeds + mutator.below(256)] = std::move(input);
        }
    }
    std::cout << "fuzz: " << ran << " inputs run, no crash\n";
    return 0;
}
