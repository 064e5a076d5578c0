// What a step that can fail hands back: what it made, or why it could not,
// in a library's words or ours. Loaders and image and video files answer
// this way; the layer above turns a failure into its own error (the
// command's CommandError), naming the file. Header-only, so that the image
// libraries and the decoder process use it without linking our host.
#pragma once

#include <concepts>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace sim {

// Why a step failed; becomes a failed Result of any type.
struct Failure {
  std::string why;
};

template <typename T>
class Result {
 public:
  // Copies and moves of a Result stay the Result's own: a Result<bool> is
  // not made from another's explicit bool.
  template <typename U>
  requires(std::constructible_from<T, U&&> && !std::same_as<std::remove_cvref_t<U>, Result>)
      Result(U&& made)
      : made_(std::in_place, std::forward<U>(made)) {}
  Result(Failure failure) : why_(std::move(failure.why)) {}

  // Whether the step succeeded; Error() says why not.
  explicit operator bool() const { return made_.has_value(); }
  const std::string& Error() const { return why_; }

  // What the step made; only after it succeeded. For a pointer, -> reaches
  // the object it points to.
  T& operator*() { return *made_; }
  const T& operator*() const { return *made_; }
  T& operator->() { return *made_; }
  const T& operator->() const { return *made_; }

 private:
  std::optional<T> made_;
  std::string why_;
};

}  // namespace sim
