#pragma once

#include <span>

#include "api/faults/random_host.h"

namespace tavrel::test {

struct RandomCall {
  const char* name;
  int weight;  ///< How often it is made, beside the others.
  void (*make)(RandomHost& host);
};

/// Every call of the library but those that start or steer a preview.
std::span<const RandomCall> RandomCalls();

}  // namespace tavrel::test
