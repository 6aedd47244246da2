#pragma once

#include <stdexcept>

// A listing run that cannot go on: a page count that is not a number, a page
// number past 32767, or an entry total too large for a 32-bit count.
class ScrapeError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
