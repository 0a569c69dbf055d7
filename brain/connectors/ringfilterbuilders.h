#pragma once

#include "advertisement.h"

#include <functional>

// Advertisement filters built from a description of what the ring must
// advertise.
namespace RingFilterBuilders {

// The ring advertises type N.
template<int N>
struct Advertises
{
    static bool matches(const Advertisement &advertisement) { return int(advertisement.type()) == N; }
};

template<typename Condition>
std::function<bool(const Advertisement &)> makeFilter(Condition = {})
{
    return [](const Advertisement &advertisement) { return Condition::matches(advertisement); };
}

} // namespace RingFilterBuilders
