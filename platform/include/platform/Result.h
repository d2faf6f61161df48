#pragma once
// The outcome of a platform call: its value, or the Error it ran into. Asking a result for the
// alternative it does not hold is a programming error and throws std::logic_error.
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>

#include "platform/Error.h"

namespace platform {

template <class T>
class [[nodiscard]] Result {
  static_assert(!std::is_same_v<std::decay_t<T>, Error>, "a result holds a value or an Error");

 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(Checked(true)); }
  const T& value() const& { return std::get<0>(Checked(true)); }
  T&& value() && { return std::get<0>(std::move(Checked(true))); }
  const Error& error() const { return std::get<1>(Checked(false)); }
  // The value, as value() checks it.
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  // The value, or `fallback` when the call failed.
  T value_or(T fallback) const& { return ok() ? std::get<0>(state_) : std::move(fallback); }
  T value_or(T fallback) && { return ok() ? std::get<0>(std::move(state_)) : std::move(fallback); }

 private:
  std::variant<T, Error>& Checked(bool wantValue) {
    if (ok() != wantValue) Wrong(wantValue);
    return state_;
  }
  const std::variant<T, Error>& Checked(bool wantValue) const {
    if (ok() != wantValue) Wrong(wantValue);
    return state_;
  }
  [[noreturn]] static void Wrong(bool wantValue) {
    throw std::logic_error(wantValue ? "Result::value() of a failed call"
                                     : "Result::error() of a call that succeeded");
  }

  std::variant<T, Error> state_;
};

// The outcome of an operation that has no value: success, or an Error.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)) {}

  bool ok() const { return !error_; }
  explicit operator bool() const { return ok(); }

  const Error& error() const {
    if (!error_) throw std::logic_error("Result::error() of a call that succeeded");
    return *error_;
  }

 private:
  std::optional<Error> error_;
};

// The error of a result, or nothing when it succeeded.
template <class T>
std::optional<Error> ErrorOf(const Result<T>& result) {
  if (result) return std::nullopt;
  return result.error();
}

}  // namespace platform
