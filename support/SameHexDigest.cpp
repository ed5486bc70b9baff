#include "support/SameHexDigest.h"

#include <boost/algorithm/string/predicate.hpp>

bool SameHexDigest(const std::string& a, const std::string& b)
{
    // The classic locale keeps the comparison to ASCII letters whatever the user's locale.
    return boost::algorithm::iequals(a, b, std::locale::classic());
}
