#include "fuzz/fuzz_support.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <sanitizer/common_interface_defs.h>
#endif

namespace vemo::fuzz {
namespace {

// Texts that stress number reading: beyond 64 bits, beyond the double range, subnormal, signed
// zero and digits without end.
// clang-format off
constexpr std::string_view kHugeNumbers[] = {
    "18446744073709551616", "18446744073709551615", "-9223372036854775809", "-9223372036854775808",
    "9223372036854775808", "123456789012345678901234567890123456789012", "1e999999999999",
    "-1e-999999999999", "1e309", "-1.8e308", "1.7976931348623157e308", "4.9e-324", "2e-324",
    "2.2250738585072014e-308", "-0", "-0.0", "0e0", "1E+2", "1e-7", "0.000000000000000000001",
    "1000000000000000000000000000000e-30", "1.5e", "--1", "01", "1.", ".5", "+1", "NaN", "-inf"};
// clang-format on

// Byte sequences that are not well-formed UTF-8 (overlong, surrogates, past U+10FFFF, cut
// short, stray continuation bytes), and a byte order mark.
// clang-format off
constexpr std::string_view kBrokenUtf8[] = {
    "\xC0\x80", "\xC1\xBF", "\xC3",     "\x80",     "\xBF\xBF", "\xE0\x80\xAF", "\xED\xA0\x80",
    "\xED\xBF\xBF", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xF8\x88\x80\x80\x80", "\xFE",
    "\xFF",     "\xE2\x82", "\xF0\x9F\x98", "\xEF\xBB\xBF"};
// clang-format on

struct Nest {
  std::string_view open;
  std::string_view close;
};

// Openers and closers of both languages; a mismatched pair is one more malformed input.
// clang-format off
constexpr Nest kNests[] = {{"[", "]"},     {"{\"a\":", "}"}, {"[{\"b\":[", "]}]"},
                           {"(", ")"},     {"NOT ", ""},     {"- ", ""},
                           {"LOWER(", ")"}, {"x IN (", ")"}, {"[", "}"}};
// clang-format on

// Around the filter's limit (50) and the JSON parser's (256), and far beyond either.
constexpr std::size_t kNestCounts[] = {50, 51, 255, 256, 257, 1000};
constexpr std::size_t kVeryDeep = 20000;

std::uint64_t mix(std::uint64_t x) {  // splitmix64's finaliser
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

std::uint64_t env_number(const char* name, std::uint64_t fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  return std::strtoull(text, nullptr, 10);
}

double env_seconds(const char* name, double fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  return std::strtod(text, nullptr);
}

// Calls put(c) for every character of the escaped form of `text`. Allocates nothing, so that
// the crash handler may use it.
template <typename Put>
void escape_bytes(std::string_view text, Put&& put) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '"' || byte == '\\') {
      put('\\');
      put(c);
    } else if (byte >= 0x20 && byte < 0x7F) {
      put(c);
    } else {
      put('\\');
      put(static_cast<char>('0' + (byte >> 6)));
      put(static_cast<char>('0' + ((byte >> 3) & 7)));
      put(static_cast<char>('0' + (byte & 7)));
    }
  }
}

// ---------------------------------------------------------------------------------------------
// What a crash handler or the hang watchdog prints: the running test, the input's number and the
// input itself. Written with write(2) only.

struct RunningInput {
  char test_name[256] = {};
  std::uint64_t seed = 0;
  std::atomic<std::uint64_t> index{0};
  std::atomic<const std::string*> input{nullptr};
  std::atomic<std::uint64_t> generation{0};  // bumped for every input, watched for hangs
};

RunningInput running;

void write_text(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
    if (written <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

void write_decimal(std::uint64_t value) {
  char digits[24];
  std::size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  char out[24];
  for (std::size_t i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
  write_text(std::string_view(out, n));
}

void write_running_input(std::string_view what) {
  const std::string* input = running.input.load();
  if (input == nullptr) return;
  write_text("\n*** fuzz ");
  write_text(what);
  write_text(" in ");
  write_text(running.test_name);
  write_text(" on input #");
  write_decimal(running.index.load());
  write_text(" of seed ");
  write_decimal(running.seed);
  write_text("\n*** replay: VEMO_FUZZ_SEED=");
  write_decimal(running.seed);
  write_text(" VEMO_FUZZ_REPLAY=");
  write_decimal(running.index.load());
  write_text(" fuzz_test --gtest_filter=");
  write_text(running.test_name);
  write_text("\n*** input (");
  write_decimal(input->size());
  write_text(" bytes): \"");
  char buffer[256];
  std::size_t used = 0;
  escape_bytes(*input, [&](char c) {
    if (used == sizeof buffer) {
      write_text(std::string_view(buffer, used));
      used = 0;
    }
    buffer[used++] = c;
  });
  write_text(std::string_view(buffer, used));
  write_text("\"\n");
}

void on_death() { write_running_input("crash"); }

#if !defined(__SANITIZE_ADDRESS__)
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void on_crash_signal(int signal_number) {
  on_death();
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}
#endif

// Installs the crash report once per process. Under the sanitizers their own handlers stay in
// place and call us back before the process dies.
void install_crash_report() {
  static std::once_flag once;
  std::call_once(once, [] {
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_set_death_callback(&on_death);
    // GCC links UBSan as a runtime of its own beside ASan's, with its own death callback.
    if (void* ubsan = ::dlopen("libubsan.so.1", RTLD_NOW | RTLD_NOLOAD)) {
      using SetDeathCallback = void (*)(void (*)());
      if (auto set = reinterpret_cast<SetDeathCallback>(
              ::dlsym(ubsan, "__sanitizer_set_death_callback"))) {
        set(&on_death);
      }
    }
#else
    for (const int signal_number : kCrashSignals) ::signal(signal_number, &on_crash_signal);
#endif
  });
}

// Ends the process when one input runs longer than the hang limit.
class HangWatchdog {
 public:
  explicit HangWatchdog(double hang_seconds)
      : limit_(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(hang_seconds))),
        thread_([this] { watch(); }) {}
  HangWatchdog(const HangWatchdog&) = delete;
  HangWatchdog& operator=(const HangWatchdog&) = delete;
  ~HangWatchdog() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }

 private:
  void watch() {
    std::uint64_t seen = running.generation.load();
    auto since = std::chrono::steady_clock::now();
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, std::chrono::milliseconds(200), [this] { return stop_; })) {
      const std::uint64_t now_at = running.generation.load();
      const auto now = std::chrono::steady_clock::now();
      if (now_at != seen) {
        seen = now_at;
        since = now;
      } else if (running.input.load() != nullptr && now - since > limit_) {
        write_running_input("hang");
        std::_Exit(EXIT_FAILURE);
      }
    }
  }

  std::chrono::steady_clock::duration limit_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace

FuzzSettings fuzz_settings(std::uint64_t default_seed, std::uint64_t default_iterations) {
#if defined(__SANITIZE_ADDRESS__) || !defined(NDEBUG)
  // The sanitizer build (unoptimised, every access checked) runs the first eighth of the
  // inputs, in about the time the optimised build takes for all of them.
  default_iterations = std::max<std::uint64_t>(1, default_iterations / 8);
#endif
  FuzzSettings settings;
  settings.seed = env_number("VEMO_FUZZ_SEED", default_seed);
  settings.seconds = env_seconds("VEMO_FUZZ_SECONDS", 0);
  const std::uint64_t unlimited = std::numeric_limits<std::uint64_t>::max();
  settings.iterations =
      env_number("VEMO_FUZZ_ITERATIONS", settings.seconds > 0 ? unlimited : default_iterations);
  if (const char* replay = std::getenv("VEMO_FUZZ_REPLAY"); replay != nullptr && *replay) {
    settings.replay = true;
    settings.replay_index = std::strtoull(replay, nullptr, 10);
  }
  settings.hang_seconds = env_seconds("VEMO_FUZZ_HANG_SECONDS", settings.hang_seconds);
  return settings;
}

Mutator::Mutator(std::span<const std::string> corpus, std::span<const std::string_view> dictionary)
    : corpus_(corpus), dictionary_(dictionary) {}

std::string Mutator::input(std::uint64_t seed, std::uint64_t index) const {
  if (index < corpus_.size()) return corpus_[index];
  std::mt19937_64 random(mix(seed ^ mix(index)));
  std::string text = corpus_[random() % corpus_.size()];
  for (std::uint64_t n = 1 + random() % 4; n > 0; --n) mutate(text, random);
  return text;
}

void Mutator::mutate(std::string& text, std::mt19937_64& random) const {
  auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  auto position = [&] { return below(text.size() + 1); };
  // A range [begin, begin + length) inside the text, usually short.
  auto range_length = [&](std::size_t begin) {
    const std::size_t room = text.size() - begin;
    return below(4) == 0 ? below(room + 1) : std::min(room, below(16));
  };
  auto pick = [&](auto& table) -> std::string_view { return table[below(std::size(table))]; };

  switch (below(13)) {
    case 0:  // flip one bit
      if (!text.empty()) text[below(text.size())] ^= static_cast<char>(1 << below(8));
      return;
    case 1: {  // set a byte to a value readers treat specially
      static constexpr char kBytes[] = {'\0', '"',  '\\', '{', '}',  '[',    ']',    ',',
                                        ':',  '\'', '(',  ')', '\n', '\x7F', '\x80', '\xFF'};
      if (!text.empty()) text[below(text.size())] = kBytes[below(std::size(kBytes))];
      return;
    }
    case 2: {  // insert random bytes
      std::string bytes(1 + below(8), '\0');
      for (char& c : bytes) c = static_cast<char>(random());
      text.insert(position(), bytes);
      return;
    }
    case 3: {  // delete a range
      const std::size_t begin = position();
      text.erase(begin, range_length(begin));
      return;
    }
    case 4: {  // repeat a range somewhere
      const std::size_t begin = position();
      const std::string copy = text.substr(begin, range_length(begin));
      for (std::size_t n = below(4) == 0 ? 1 + below(64) : 1; n > 0; --n) {
        text.insert(position(), copy);
      }
      return;
    }
    case 5: {  // splice: the head of this text and the tail of another seed
      const std::string& other = corpus_[below(corpus_.size())];
      text = text.substr(0, position()) + other.substr(below(other.size() + 1));
      return;
    }
    case 6:  // insert a token
      text.insert(position(), pick(dictionary_));
      return;
    case 7: {  // replace a range by a token
      const std::size_t begin = position();
      text.replace(begin, range_length(begin), pick(dictionary_));
      return;
    }
    case 8: {  // nest deeply: openers at one place, as many closers at a later one (or none)
      const Nest nest = kNests[below(std::size(kNests))];
      const std::size_t count =
          below(16) == 0 ? kVeryDeep : kNestCounts[below(std::size(kNestCounts))];
      const std::size_t begin = position();
      std::string opens, closes;
      for (std::size_t i = 0; i < count; ++i) opens += nest.open;
      if (below(4) != 0) {
        for (std::size_t i = 0; i < count; ++i) closes += nest.close;
      }
      const std::size_t end = begin + below(text.size() - begin + 1);
      text.insert(end, closes);
      text.insert(begin, opens);
      return;
    }
    case 9: {  // a huge, tiny or malformed number, or a long run of digits
      std::string number(pick(kHugeNumbers));
      if (below(4) == 0) number = std::string(1 + below(800), static_cast<char>('0' + below(10)));
      const std::size_t begin = position();
      text.replace(begin, below(2) == 0 ? 0 : range_length(begin), number);
      return;
    }
    case 10:  // broken UTF-8
      text.insert(position(), pick(kBrokenUtf8));
      return;
    case 11:  // NUL bytes
      text.insert(position(), std::string(1 + below(3), '\0'));
      return;
    default:  // cut the text short
      text.resize(position());
      return;
  }
}

void run_fuzz(const FuzzSettings& settings, const Mutator& mutator, const FuzzCheck& check) {
  run_fuzz(
      settings, [&](std::uint64_t seed, std::uint64_t index) { return mutator.input(seed, index); },
      check);
}

void run_fuzz(const FuzzSettings& settings, const InputSource& source, const FuzzCheck& check) {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string test_name = std::string(test->test_suite_name()) + "." + test->name();
  std::snprintf(running.test_name, sizeof running.test_name, "%s", test_name.c_str());
  running.seed = settings.seed;
  install_crash_report();
  HangWatchdog watchdog(settings.hang_seconds);

  const auto start = std::chrono::steady_clock::now();
  const std::uint64_t first = settings.replay ? settings.replay_index : 0;
  const std::uint64_t last = settings.replay ? first + 1 : settings.iterations;
  std::uint64_t index = first;
  for (; index < last; ++index) {
    if (settings.seconds > 0 && index % 64 == 0 &&
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >=
            settings.seconds) {
      break;
    }
    const std::string input = source(settings.seed, index);
    running.index = index;
    running.input = &input;
    ++running.generation;
    std::string failure;
    try {
      failure = check(input);
    } catch (const std::exception& e) {
      failure = std::string("an exception escaped: ") + e.what();
    }
    running.input = nullptr;
    if (!failure.empty()) {
      ADD_FAILURE() << failure << "\ninput #" << index << " of seed " << settings.seed
                    << "; replay: VEMO_FUZZ_SEED=" << settings.seed << " VEMO_FUZZ_REPLAY=" << index
                    << " fuzz_test --gtest_filter=" << test_name << "\ninput (" << input.size()
                    << " bytes): \"" << escape(input) << "\"";
      return;
    }
  }
  if (settings.seconds > 0 || settings.replay) {
    std::printf("%s: %llu inputs from seed %llu\n", test_name.c_str(),
                static_cast<unsigned long long>(index - first),
                static_cast<unsigned long long>(settings.seed));
  }
}

std::string escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  escape_bytes(text, [&](char c) { out.push_back(c); });
  return out;
}

}  // namespace vemo::fuzz
