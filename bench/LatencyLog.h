#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace bench {

// The latencies of a run's requests (microseconds), kept by each client thread on its own
// and merged at the end, so that recording costs no lock.
class LatencyLog {
public:
    void add(int64_t micros) {
        values_.push_back(micros);
        sorted_ = false;
    }
    void merge(const LatencyLog& other) {
        values_.insert(values_.end(), other.values_.begin(), other.values_.end());
        sorted_ = false;
    }
    size_t count() const { return values_.size(); }

    // The q-quantile (0.5, 0.99) by the nearest rank; 0 for no requests. Sorts in place.
    double quantileMs(double q) {
        if (values_.empty()) {
            return 0;
        }
        if (!sorted_) {
            std::sort(values_.begin(), values_.end());
            sorted_ = true;
        }
        size_t rank = static_cast<size_t>(q * static_cast<double>(values_.size()) + 0.5);
        rank = std::clamp<size_t>(rank, 1, values_.size());
        return static_cast<double>(values_[rank - 1]) / 1000.0;
    }

private:
    std::vector<int64_t> values_;
    bool sorted_ = false;
};

} // namespace bench
