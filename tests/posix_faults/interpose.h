#pragma once
// Planned failures of send(), recv() and accept(), as the platform library meets them, and a
// count of its poll() calls. Each
// call asks the rule of its kind what to do; without a rule a call goes to libc unchanged. The
// test's own far end uses read() and write(), so only the backend's calls are affected.
#include <cstddef>
#include <functional>

namespace faults {

enum class Call { send, recv, accept, poll };

struct Outcome {
  int error = 0;          // nonzero: the call fails with this errno and does nothing
  std::size_t limit = 0;  // nonzero: at most this many bytes move (send, recv)
};

// The rule gets the number of the call, from 1, counted since the rule was set.
using Rule = std::function<Outcome(int call)>;

void set_rule(Call call, Rule rule);
void clear_rules();
// Calls of the kind made since its rule was set (or cleared).
int calls(Call call);

}  // namespace faults
