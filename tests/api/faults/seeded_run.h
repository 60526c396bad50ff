#pragma once

// Runs that are random, and the same again for the same seed. Each test has a few seeds of its own;
// TAVREL_FAULT_SEEDS=500:100 gives it the hundred from 500 on instead, and =517 only that one.

#include <functional>
#include <initializer_list>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

namespace tavrel::test {

/// Unlike the standard distributions, these give the same numbers with every standard library.
class Random {
 public:
  explicit Random(uint64_t seed) : engine_(seed) {}

  /// Both ends are included.
  int Between(int low, int high) { return low + static_cast<int>(Below(high - low + 1)); }
  size_t Below(size_t limit) { return engine_() % limit; }
  bool OneIn(size_t count) { return Below(count) == 0; }

  template <typename List>
  auto Pick(const List& list) {
    return std::data(list)[Below(std::size(list))];
  }
  template <typename Value>
  Value Pick(std::initializer_list<Value> list) {
    return list.begin()[Below(list.size())];
  }

 private:
  std::mt19937_64 engine_;
};

/// Runs `body` for each seed in a process of its own, whose working folder is also its host folder.
/// A seed that fails, crashes, leaks or hangs is reported with its last steps.
void ForEachSeed(int default_count, const std::function<void(Random&)>& body);

/// Notes what is done next. A step that does not end within minutes ends the process.
void Step(const std::string& text);

std::string Describe(const char* text);

template <typename Value>
std::string Describe(const Value& value) {
  if constexpr (std::is_convertible_v<Value, const char*>) {
    return Describe(static_cast<const char*>(value));
  } else {
    std::ostringstream text;
    if constexpr (std::is_pointer_v<Value>) {
      text << reinterpret_cast<const void*>(value);
    } else {
      text << value;
    }
    return text.str();
  }
}

/// Makes a call of the library a step, with its arguments and its result.
#define TRACED(function, ...) Traced(#function, function, std::tuple{__VA_ARGS__})

template <typename Function, typename... Arguments>
auto Traced(const char* name, Function function, const std::tuple<Arguments...>& arguments) {
  std::string list;
  const auto add = [&](const auto& value) { list += (list.empty() ? "" : ", ") + Describe(value); };
  std::apply([&](const auto&... values) { (add(values), ...); }, arguments);
  Step(std::string("\n") + name + "(" + list + ")");
  if constexpr (std::is_void_v<decltype(std::apply(function, arguments))>) {
    std::apply(function, arguments);
  } else {
    const auto result = std::apply(function, arguments);
    Step(" = " + Describe(result));
    return result;
  }
}

}  // namespace tavrel::test
