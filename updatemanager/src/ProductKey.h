#pragma once

#include <ostream>
#include <string>
#include <tuple>
#include <utility>

namespace Veltrix::UpdateManager
{
/// Names one product: its SKU (or numeric product id as decimal text) and its type ("soft" for
/// application products). Ordered by key, then type, each compared byte-wise; this order sorts
/// the product table and the scanner's records.
struct ProductKey
{
    std::string key;
    std::string type;

    ProductKey() = default;
    ProductKey(std::string keyText, std::string typeText) : key(std::move(keyText)), type(std::move(typeText))
    {
    }

    bool empty() const { return key.empty() && type.empty(); }

    friend bool operator<(const ProductKey& a, const ProductKey& b)
    {
        return std::tie(a.key, a.type) < std::tie(b.key, b.type);
    }
    friend bool operator==(const ProductKey& a, const ProductKey& b)
    {
        return a.key == b.key && a.type == b.type;
    }
    friend bool operator!=(const ProductKey& a, const ProductKey& b) { return !(a == b); }
    friend bool operator>(const ProductKey& a, const ProductKey& b) { return b < a; }
    friend bool operator<=(const ProductKey& a, const ProductKey& b) { return !(b < a); }
    friend bool operator>=(const ProductKey& a, const ProductKey& b) { return !(a < b); }

    /// "(key, type)", for log lines and test output.
    friend std::ostream& operator<<(std::ostream& out, const ProductKey& k)
    {
        return out << "(" << k.key << ", " << k.type << ")";
    }
};
}  // namespace Veltrix::UpdateManager
