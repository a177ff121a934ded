#pragma once
// A value or the text of what went wrong. The bundle code never throws across its API.
#include <optional>
#include <string>
#include <utility>

namespace qm {

template <class T>
class BundleResult {
public:
    BundleResult(T value) : value_(std::move(value)) {}
    static BundleResult Fail(std::string error) {
        BundleResult result;
        result.error_ = std::move(error);
        return result;
    }

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    T& value() { return *value_; }
    const T& value() const { return *value_; }
    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }
    const std::string& error() const { return error_; }

private:
    BundleResult() = default;
    std::optional<T> value_;
    std::string error_;
};

}  // namespace qm
