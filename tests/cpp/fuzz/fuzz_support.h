#pragma once

// A small deterministic mutation fuzzer for the readers of outside input. Each input is a seed of
// the corpus changed by a few random mutations (byte flips, inserted, deleted and repeated
// ranges, splices of two seeds, tokens of a dictionary, deep nesting, huge numbers, broken
// UTF-8, NUL bytes); input i depends only on the seed and i, so any one input can be replayed.
//
// The environment sets the budget (CI runs the defaults, a few seconds each):
//   VEMO_FUZZ_ITERATIONS  inputs per fuzz test (default: the test's own count, an eighth of it
//                         in an unoptimised or sanitizer build)
//   VEMO_FUZZ_SECONDS     run each fuzz test for this long instead, with no limit on inputs
//                         unless VEMO_FUZZ_ITERATIONS is set too
//   VEMO_FUZZ_SEED        the seed (default: the test's fixed one)
//   VEMO_FUZZ_REPLAY      run only input number N (as printed with a failure)
//   VEMO_FUZZ_HANG_SECONDS  an input still running after this long aborts the run as a hang,
//                         with the input printed (default 60; a hang detector, not a speed test)

#include <cstdint>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vemo::fuzz {

struct FuzzSettings {
  std::uint64_t seed = 0;
  std::uint64_t iterations = 0;
  double seconds = 0;  // 0: no time budget
  bool replay = false;
  std::uint64_t replay_index = 0;
  double hang_seconds = 60;
};

// The test's defaults, overridden by the environment; `default_iterations` is the count of the
// optimised build.
FuzzSettings fuzz_settings(std::uint64_t default_seed, std::uint64_t default_iterations);

// Derives the inputs from a corpus of seeds and a dictionary of tokens.
class Mutator {
 public:
  Mutator(std::span<const std::string> corpus, std::span<const std::string_view> dictionary);

  // Input number `index` of the run with seed `seed`. The first corpus.size() inputs are the
  // seeds themselves; the others a seed with one to four mutations.
  std::string input(std::uint64_t seed, std::uint64_t index) const;

 private:
  void mutate(std::string& text, std::mt19937_64& random) const;

  std::span<const std::string> corpus_;
  std::span<const std::string_view> dictionary_;
};

// Input number `index` of the run with seed `seed`; Mutator::input is one.
using InputSource = std::function<std::string(std::uint64_t seed, std::uint64_t index)>;

// Checks one input: empty when it behaved, otherwise what went wrong. An exception it lets
// escape is a failure too.
using FuzzCheck = std::function<std::string(const std::string& input)>;

// Runs `check` on the inputs the settings select. The first failure fails the test with the
// input, its number and the environment that replays it; a crash or a hang prints the same
// before the process ends.
void run_fuzz(const FuzzSettings& settings, const InputSource& source, const FuzzCheck& check);
void run_fuzz(const FuzzSettings& settings, const Mutator& mutator, const FuzzCheck& check);

// `text` as a C++ string literal body: printable ASCII as is, other bytes as octal escapes.
std::string escape(std::string_view text);

}  // namespace vemo::fuzz
