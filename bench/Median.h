#pragma once

#include <algorithm>
#include <vector>

namespace quarvel::bench {

// The middle of a run's timings (the upper one of an even count): one slow round of a noisy
// machine doesn't move it.
inline double median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

} // namespace quarvel::bench
