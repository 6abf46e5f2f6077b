// Runs the deep module self-test over the registry at a few sample rates and prints how
// long the whole test took at each, with the report itself on standard error.
// Usage: bench_module_self_test [rate ...]   (default 8000 22050 44100 48000)

#include "core/module_registry.h"
#include "object/module_self_test.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main (int argc, char** argv)
{
    std::vector<int> rates;
    for (int i = 1; i < argc; ++i)
        rates.push_back (std::atoi (argv[i]));
    if (rates.empty())
        rates = { 8000, 22050, 44100, 48000 };

    for (int rate : rates)
    {
        const auto start = std::chrono::steady_clock::now();
        const int result = vantelo::runModuleSelfTest (
            vantelo::ModuleRegistry::allModuleNames(), &vantelo::ModuleRegistry::create, rate, nullptr, nullptr);
        const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        std::printf ("self-test at %6d Hz: %.2f s, result %d\n", rate, seconds, result);
    }
    return 0;
}
